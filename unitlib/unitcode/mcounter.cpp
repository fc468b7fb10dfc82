// Counter class: its class record and its empty error table.
#include "mcounter.h"

#include "munit.h"

#include <new>

namespace {
// Describes a class holding one 32-bit value: the static record carries its name, its object size
// and this factory, which returns null instead of throwing when memory runs out.
MObject* CreateMCounter() {
    return new (std::nothrow) MCounter;
}

const MErrorEntry s_MCounterErrors[] = {MERROR_TABLE_END};
} // namespace

MCounter::MCounter() : m_Value(0) {}

MCounter::~MCounter() = default;

// Virtual, so a call through an MObject pointer yields this class's record.
MClassInfo* MCounter::GetClassInfo() const {
    return &s_ClassInfo;
}

MClassInfo MCounter::s_ClassInfo MUNIT_INIT(MUNIT_MCOUNTER_CLASS)("MCounter", sizeof(MCounter),
                                                                  CreateMCounter,
                                                                  &MObject::s_ClassInfo);
static MErrorTable s_MCounterTable MUNIT_INIT(MUNIT_MCOUNTER_TABLE)(s_MCounterErrors);
