// Counter class of the unit library: registered with its record and empty table only.
#pragma once

#include "mobject.h"

#include <cstdint>

class MCounter : public MObject {
  public:
    MCounter();
    ~MCounter() override;
    MClassInfo* GetClassInfo() const override;
    static MClassInfo s_ClassInfo;

    int32_t GetValue() const { return m_Value; }

  protected:
    int32_t m_Value; // initially 0
};
