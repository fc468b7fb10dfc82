// Object base: class records, error-table registrations and the library-wide error table.
#include "mobject.h"

#include "mcounter.h"
#include "mdatetime.h"
#include "minifile.h"
#include "munit.h"

#include <new>

namespace {
MClassInfo* s_FirstClass = nullptr;
MErrorTable* s_FirstTable = nullptr;

MObject* CreateMObject() {
    return new (std::nothrow) MObject;
}

// Codes of MString, MLoopGroupSt and MHashTableSt, in their stored order.
const MErrorEntry s_ObjectErrors[] = {
    {0xA0000024u, "MHashTableSt", "队列中没有发现匹配的数据"},
    {0xA0000023u, "MHashTableSt", "队列为空，不能进行查询操作"},
    {0xA0000022u, "MHashTableSt", "队列已满，不能加入任何数据"},
    {0xA0000021u, "MHashTableSt", "没有足够的空间可以分配"},
    {0xA000001Fu, "MLoopGroupSt", "队列已满，不能加入任何数据"},
    {0xA0000020u, "MLoopGroupSt", "队列已空，不能获取任何数据"},
    {0xA000001Eu, "MLoopGroupSt", "没有足够的空间可以分配"},
    {0xA0000000u, "MString", "没有匹配的子串"},
    {0xA0000001u, "MString", "无效的字符偏移量"},
    MERROR_TABLE_END,
};
} // namespace

MClassInfo::MClassInfo(const char* className, int objectSize, CreateFunc createObject,
                       MClassInfo* base)
    : m_ClassName(className), m_ObjectSize(objectSize), m_CreateObject(createObject),
      m_Next(s_FirstClass), m_Base(base) {
    s_FirstClass = this;
}

MClassInfo::~MClassInfo() = default;

MClassInfo* MClassInfo::GetFirst() {
    return s_FirstClass;
}

MErrorTable::MErrorTable(const MErrorEntry* table) : m_Next(s_FirstTable), m_Table(table) {
    s_FirstTable = this;
}

MErrorTable::~MErrorTable() = default;

MErrorTable* MErrorTable::GetFirst() {
    return s_FirstTable;
}

MObject::~MObject() = default;

MClassInfo* MObject::GetClassInfo() const {
    return &s_ClassInfo;
}

MClassInfo MObject::s_ClassInfo MUNIT_INIT(MUNIT_MOBJECT_CLASS)("MObject", sizeof(MObject),
                                                                CreateMObject, nullptr);
static MErrorTable s_ObjectTable MUNIT_INIT(MUNIT_MOBJECT_TABLE)(s_ObjectErrors);

// Referenced here so that linking the object base links every unit: a static library would
// otherwise leave out the units nobody calls (MCounter, MDateTime) and their registrations.
extern MClassInfo* const MUnitClasses[];
MClassInfo* const MUnitClasses[] = {&MIniFile::s_ClassInfo, &MFile::s_ClassInfo,
                                    &MObject::s_ClassInfo, &MCounter::s_ClassInfo,
                                    &MDateTime::s_ClassInfo};
