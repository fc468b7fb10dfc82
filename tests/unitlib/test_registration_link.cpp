// A program that uses only MIniFile still gets every class record and error table.
#include "minifile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RegistrationLink, UnitsNobodyCallsAreRegisteredToo) {
    MIniFile ini; // the only library class this program names
    std::vector<std::string> classes;
    for (MClassInfo* info = MClassInfo::GetFirst(); info != nullptr; info = info->m_Next)
        classes.push_back(info->m_ClassName);
    EXPECT_EQ(classes,
              (std::vector<std::string>{"MDateTime", "MCounter", "MObject", "MFile", "MIniFile"}));
    int tables = 0;
    for (MErrorTable* table = MErrorTable::GetFirst(); table != nullptr; table = table->m_Next)
        ++tables;
    EXPECT_EQ(tables, 5);
}

} // namespace
