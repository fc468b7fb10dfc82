// Date-time class: its class record and its empty error table.
#include "mdatetime.h"

#include "munit.h"

#include <new>

namespace {
// Ties a class holding one 32-bit time to its static record, which carries the name, the object
// size and this factory; when memory runs out the factory returns null instead of throwing.
MObject* CreateMDateTime() {
    return new (std::nothrow) MDateTime;
}

const MErrorEntry s_MDateTimeErrors[] = {MERROR_TABLE_END};
} // namespace

MDateTime::MDateTime() : m_Time(0) {}

MDateTime::~MDateTime() = default;

// Overrides the base method, so an MObject pointer still leads to this record.
MClassInfo* MDateTime::GetClassInfo() const {
    return &s_ClassInfo;
}

MClassInfo MDateTime::s_ClassInfo MUNIT_INIT(MUNIT_MDATETIME_CLASS)("MDateTime", sizeof(MDateTime),
                                                                    CreateMDateTime,
                                                                    &MObject::s_ClassInfo);
static MErrorTable s_MDateTimeTable MUNIT_INIT(MUNIT_MDATETIME_TABLE)(s_MDateTimeErrors);
