// The settings table: stored codes read back as their entries, and every row reaches a control.
#include "controltable.h"
#include "settingstable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Ties a stored number to the list position it must read back as. The row comes from
// settingOfControl and may be null, so the loop asserts it before the dereference; name is printed
// if a case fails.
struct CodeCase {
    const char* name;
    const SettingRow* row;
    int32_t stored;
    int32_t index;
};

const SettingRow* rowOf(ControlId id) {
    return settingOfControl(id);
}

TEST(SettingsTable, StoredCodesReadAsTheirEntries) {
    // Position and code differ for the proxy: entry 2 carries code 3, so stored 3 must give 2.
    // Stored 2 equals no such code and is taken as the position itself. Values without an entry,
    // such as -1 or send mode 7, come back unchanged, so a caller has to check the range before it
    // indexes choices.
    const CodeCase cases[] = {
        {"proxy 3 is USB代理", rowOf(ControlId::ProxyMode), 3, 2},
        {"proxy 2 indexes directly", rowOf(ControlId::ProxyMode), 2, 2},
        {"proxy 1 is 普通代理", rowOf(ControlId::ProxyMode), 1, 1},
        {"proxy -1 is no entry", rowOf(ControlId::ProxyMode), -1, -1},
        {"protocol 1 is SPX", rowOf(ControlId::Protocol), 1, 1},
        {"send mode 7 is no entry", rowOf(ControlId::SendMode), 7, 7},
    };
    for (const CodeCase& c : cases) {
        ASSERT_NE(c.row, nullptr) << c.name;
        EXPECT_EQ(choiceIndexOf(*c.row, c.stored), c.index) << c.name;
    }
    // The entry the form shows as USB代理 is written back as 3.
    EXPECT_EQ(rowOf(ControlId::ProxyMode)->choices[2].code, 3);
}

TEST(SettingsTable, EveryRowHasAControlOfTheFormAndStoredRowsAKey) {
    for (const SettingRow& row : kSettings) {
        EXPECT_NE(findControl(row.control), nullptr) << (row.key ? row.key : "constant");
        // A row with no file may lack a key; a row that names a file must have one.
        EXPECT_TRUE(row.file == SettingFile::None || row.key != nullptr);
    }
}

// The exchange moves the field of every control that has a place in it; a control that has one
// but no setting would be skipped without a word.
TEST(SettingsTable, EveryExchangedControlHasASettingAndNoButtonHasOne) {
    for (const ControlDef& control : kControls) {
        const bool exchanged = control.exchange != kNotExchanged;
        EXPECT_EQ(settingOfControl(control.id) != nullptr, exchanged) << control.text;
    }
}

TEST(SettingsTable, TheLayoutShownPicksTheRowOfAControl) {
    SettingsFields fields;
    fields.l2Market = 0;
    EXPECT_EQ(std::string(settingOfControl(ControlId::L2ServerIp, fields)->key), "SERVERIP");
    EXPECT_EQ(settingOfControl(ControlId::L2ServerPort, fields)->rule, SettingRule::Port);
    fields.l2Market = 1;
    EXPECT_EQ(settingOfControl(ControlId::L2ServerIp, fields)->role, SettingRole::DriverPath);
    EXPECT_EQ(settingOfControl(ControlId::L2ServerPort, fields)->file, SettingFile::Driver);
    EXPECT_EQ(settingOfControl(ControlId::L2ServerPort, fields)->rule, SettingRule::None);
}

} // namespace
