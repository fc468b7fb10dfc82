// Class records and error tables: both lists complete before main, in start-up order.
#include "mcounter.h"
#include "mdatetime.h"
#include "mfilelock.h"
#include "minifile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One expected class record. The size is an int like the record's own field, and the base is null
// for the root class.
struct ClassRow {
    const char* name;
    int size;
    MClassInfo* base;
};

// Walks the linked list of class records and compares it row by row. The order is that of
// registration, newest first, and not of inheritance: MCounter stands before its base MObject, and
// MIniFile after its base MFile. A class added to or removed from the program needs the same
// change in the rows.
TEST(ClassList, HoldsEveryClassNewestFirst) {
    const std::vector<ClassRow> expected = {
        {"MDateTime", sizeof(MDateTime), &MObject::s_ClassInfo},
        {"MCounter", sizeof(MCounter), &MObject::s_ClassInfo},
        {"MObject", sizeof(MObject), nullptr},
        {"MFile", sizeof(MFile), &MObject::s_ClassInfo},
        {"MIniFile", sizeof(MIniFile), &MFile::s_ClassInfo},
    };
    std::vector<MClassInfo*> list;
    for (MClassInfo* info = MClassInfo::GetFirst(); info != nullptr; info = info->m_Next)
        list.push_back(info);
    // Stops the test on a different count, since the loop below uses one index for both lists.
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(list[i]->m_ClassName, expected[i].name);
        EXPECT_EQ(list[i]->m_ObjectSize, expected[i].size);
        // Compares addresses, so the base has to be the very record of that class and not one with
        // equal content.
        EXPECT_EQ(list[i]->m_Base, expected[i].base);
        EXPECT_NE(list[i]->m_CreateObject, nullptr);
    }
}

// GetClassInfo is called through an MObject pointer and still gives the record of the real class.
// From there m_Base leads up to the root, whose base is null.
TEST(ClassList, IniFileChainEndsAtObject) {
    std::unique_ptr<MObject> object(new MIniFile);
    std::vector<std::string> chain;
    for (MClassInfo* info = object->GetClassInfo(); info != nullptr; info = info->m_Base)
        chain.push_back(info->m_ClassName);
    EXPECT_EQ(chain, (std::vector<std::string>{"MIniFile", "MFile", "MObject"}));
}

// Goes from record to object and back. A class that reused its base's creation function or did not
// override GetClassInfo would return another record here.
TEST(ClassList, EveryRecordCreatesAnObjectOfItsClass) {
    for (MClassInfo* info = MClassInfo::GetFirst(); info != nullptr; info = info->m_Next) {
        SCOPED_TRACE(info->m_ClassName);
        std::unique_ptr<MObject> object(info->m_CreateObject());
        // Must stop here on null, because the next line calls through the pointer.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClassInfo(), info);
    }
}

TEST(ClassList, CreatedCounterAndDateTimeStartAtZero) {
    std::unique_ptr<MObject> counter(MCounter::s_ClassInfo.m_CreateObject());
    // Makes the static_cast below valid: it checks nothing itself, so the class has to be certain
    // first.
    ASSERT_EQ(counter->GetClassInfo(), &MCounter::s_ClassInfo);
    EXPECT_EQ(static_cast<MCounter*>(counter.get())->GetValue(), 0);
    std::unique_ptr<MObject> time(MDateTime::s_ClassInfo.m_CreateObject());
    ASSERT_EQ(time->GetClassInfo(), &MDateTime::s_ClassInfo);
    EXPECT_EQ(static_cast<MDateTime*>(time.get())->GetTime(), 0);
}

struct ErrorRow {
    uint32_t code;
    const char* owner;
    const char* message;
};

// Ends every table, so its code 0 is not available for a real error. A table made of this row
// alone defines no errors.
const ErrorRow kEnd = {0, "MObject", "错误代码定义表结束标志"};

// Checks the chain of tables newest first, and each table down to its end row. Finding the end row
// at the expected place also shows that the table has no further entries before it. Rows keep the
// order of the table, which need not follow the codes: 0xA000001F and 0xA0000020 come before
// 0xA000001E.
TEST(ErrorTableList, HoldsEveryUnitsTableNewestFirst) {
    const std::vector<std::vector<ErrorRow>> expected = {
        {kEnd}, // MDateTime
        {kEnd}, // MCounter
        {
            {0xA0000024u, "MHashTableSt", "队列中没有发现匹配的数据"},
            {0xA0000023u, "MHashTableSt", "队列为空，不能进行查询操作"},
            {0xA0000022u, "MHashTableSt", "队列已满，不能加入任何数据"},
            {0xA0000021u, "MHashTableSt", "没有足够的空间可以分配"},
            {0xA000001Fu, "MLoopGroupSt", "队列已满，不能加入任何数据"},
            {0xA0000020u, "MLoopGroupSt", "队列已空，不能获取任何数据"},
            {0xA000001Eu, "MLoopGroupSt", "没有足够的空间可以分配"},
            {0xA0000000u, "MString", "没有匹配的子串"},
            {0xA0000001u, "MString", "无效的字符偏移量"},
            kEnd,
        },
        {
            {0xA0000032u, "MFile", "打开文件发生错误[不是普通文件]"},
            {0xA0000033u, "MFile", "读取文件发生错误[文件超过64MB]"},
            {0xA0000034u, "MFileLock", "保存文件发生错误[另一个程序正在保存]"},
            kEnd,
        },
        {
            {0xA0000046u, "MIniFile", "解析INI文件发生错误[无效的内部状态]"},
            {0xA0000047u, "MIniFile", "解析INI文件发生错误[没有足够的内存可以分配]"},
            {0xA0000048u, "MIniFile", "解析INI文件发生错误[文件长度小于等于0]"},
            {0xA0000049u, "MIniFile", "保存INI文件发生错误[文件为只读，不能写入]"},
            {0xA000004Au, "MIniFile", "保存INI文件发生错误[文件已被其他程序修改]"},
            kEnd,
        },
    };
    std::vector<const MErrorEntry*> tables;
    for (MErrorTable* table = MErrorTable::GetFirst(); table != nullptr; table = table->m_Next)
        tables.push_back(table->m_Table);
    // The table index below is used on both lists, so a different count has to stop the test.
    ASSERT_EQ(tables.size(), expected.size());
    for (size_t t = 0; t < tables.size(); ++t) {
        // The row count comes from the expected rows, whose last one is the end row.
        for (size_t r = 0; r < expected[t].size(); ++r) {
            SCOPED_TRACE("table " + std::to_string(t) + " row " + std::to_string(r));
            EXPECT_EQ(tables[t][r].m_Code, expected[t][r].code);
            EXPECT_STREQ(tables[t][r].m_Owner, expected[t][r].owner);
            EXPECT_STREQ(tables[t][r].m_Message, expected[t][r].message);
        }
    }
}

// The test above compares literals with literals and would pass in whatever encoding they share.
// Here the bytes are spelled out: 22 bytes for 11 characters, two for each.
TEST(ErrorTableList, MessagesAreGbkBytes) {
    // The newest table holds only the end row, so m_Table points straight at it.
    const MErrorEntry* end = MErrorTable::GetFirst()->m_Table;
    EXPECT_STREQ(end->m_Message, "\xB4\xED\xCE\xF3\xB4\xFA\xC2\xEB\xB6\xA8\xD2\xE5\xB1\xED\xBD\xE1"
                                 "\xCA\xF8\xB1\xEA\xD6\xBE");
}

// The constants and the table rows are written down separately, so a changed number on one side
// shows up here. The codes have the top bit set and turn negative as MRESULT: 0xA0000046 becomes
// -1610612666, which is why callers can test for a result below 0.
TEST(ErrorCodes, MatchTheirTableRows) {
    EXPECT_EQ(MINI_ERR_BAD_STATE, static_cast<MRESULT>(0xA0000046u));
    EXPECT_EQ(MINI_ERR_NO_MEMORY, static_cast<MRESULT>(0xA0000047u));
    EXPECT_EQ(MINI_ERR_FILE_SIZE, static_cast<MRESULT>(0xA0000048u));
    EXPECT_EQ(MINI_ERR_READ_ONLY, static_cast<MRESULT>(0xA0000049u));
    EXPECT_EQ(MINI_ERR_CHANGED, static_cast<MRESULT>(0xA000004Au));
    EXPECT_EQ(MFILE_ERR_NOT_REGULAR, static_cast<MRESULT>(0xA0000032u));
    EXPECT_EQ(MFILE_ERR_TOO_LARGE, static_cast<MRESULT>(0xA0000033u));
    EXPECT_EQ(MLOCK_ERR_BUSY, static_cast<MRESULT>(0xA0000034u));
    EXPECT_LT(MINI_ERR_BAD_STATE, 0);
    // A system error keeps its number in the low bits under the top bit, so 2 gives 0x80000002.
    EXPECT_EQ(MSystemError(2), static_cast<MRESULT>(0x80000002u));
}

} // namespace
