// Object base of the unit library: class records, error tables and the result convention.
#pragma once

#include <cstdint>

// Result convention of every library operation that can fail: zero or positive is success
// (1 unless the result is a count or a position), negative is the error code. Library codes
// are 0xA0000000 plus a per-class number; system failures are 0x80000000 plus the system's
// error number (the last-error value on Windows, errno elsewhere).
typedef int32_t MRESULT;

constexpr MRESULT MErrorCode(uint32_t code) {
    return static_cast<MRESULT>(code);
}

// System failure code for a platform error number.
constexpr MRESULT MSystemError(uint32_t systemError) {
    return static_cast<MRESULT>(0x80000000u + systemError);
}

// Codes of the library-wide table (owners MString, MLoopGroupSt, MHashTableSt).
constexpr MRESULT MSTR_ERR_NO_MATCH = MErrorCode(0xA0000000u);
constexpr MRESULT MSTR_ERR_BAD_OFFSET = MErrorCode(0xA0000001u);
constexpr MRESULT MLOOP_ERR_NO_SPACE = MErrorCode(0xA000001Eu);
constexpr MRESULT MLOOP_ERR_FULL = MErrorCode(0xA000001Fu);
constexpr MRESULT MLOOP_ERR_EMPTY = MErrorCode(0xA0000020u);
constexpr MRESULT MHASH_ERR_NO_SPACE = MErrorCode(0xA0000021u);
constexpr MRESULT MHASH_ERR_FULL = MErrorCode(0xA0000022u);
constexpr MRESULT MHASH_ERR_EMPTY = MErrorCode(0xA0000023u);
constexpr MRESULT MHASH_ERR_NOT_FOUND = MErrorCode(0xA0000024u);

class MObject;

// Description record of one library class. Constructing one links it at the head of the
// process-wide class list; records are never unlinked.
class MClassInfo {
  public:
    typedef MObject* (*CreateFunc)();

    MClassInfo(const char* className, int objectSize, CreateFunc createObject, MClassInfo* base);
    virtual ~MClassInfo();

    // Head of the class list (newest first), null while empty.
    static MClassInfo* GetFirst();

    const char* m_ClassName;
    int m_ObjectSize;
    CreateFunc m_CreateObject; // returns null when the allocation fails
    MClassInfo* m_Next;
    MClassInfo* m_Base; // null for MObject
};

// One row of an error table. Every table ends with the end-of-table row
// {0, "MObject", "错误代码定义表结束标志"}.
struct MErrorEntry {
    uint32_t m_Code;
    const char* m_Owner;
    const char* m_Message; // Chinese, GBK
};

// Registration of one unit's error table. Constructing one links it at the head of the
// process-wide error-table list; registrations are never unlinked.
class MErrorTable {
  public:
    explicit MErrorTable(const MErrorEntry* table);
    virtual ~MErrorTable();

    // Head of the error-table list (newest first), null while empty.
    static MErrorTable* GetFirst();

    MErrorTable* m_Next;
    const MErrorEntry* m_Table;
};

// Root of the library's class tree.
class MObject {
  public:
    virtual ~MObject();
    // The record of the object's most derived class.
    virtual MClassInfo* GetClassInfo() const;

    static MClassInfo s_ClassInfo;
};
