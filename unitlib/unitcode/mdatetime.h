// Date-time class of the unit library: registered with its record and empty table only.
#pragma once

#include "mobject.h"

#include <cstdint>

class MDateTime : public MObject {
  public:
    MDateTime();
    ~MDateTime() override;
    MClassInfo* GetClassInfo() const override;
    static MClassInfo s_ClassInfo;

    int32_t GetTime() const { return m_Time; }

  protected:
    int32_t m_Time; // initially 0
};
