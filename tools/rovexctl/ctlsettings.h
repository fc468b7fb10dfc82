// The settings rovexctl shows and changes: the settings table's rows, named per market.
#pragma once

#include "configfiles.h"
#include "controltable.h"
#include "settingsfields.h"
#include "settingstable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ValueKind {
    Text,     // GBK bytes, written as they stand
    Flag,     // 0 or 1
    Selector, // an entry of a drop-down list, by index
    Integer,  // a 32-bit integer
};

// One listed row of the settings table for one market of its group.
struct SettingDef {
    std::string name; // "level1.sz.serverIp"
    ValueKind kind;
    MarketGroup group;
    int market; // index in its group's market selector; 0 for MarketGroup::None
    TextField text;
    NumberField number;
    const Choice* choices; // Selector: its entries in list order
    int choiceCount;
    std::vector<std::string> choiceLabels; // the entries' texts in the form (UTF-8)
    ControlId controlId;                   // the form's control
    std::string label;                     // the form's label in the row's layout (UTF-8)
    bool secret;                           // a password: masked in the readable table
    const SettingRow* row;
};

// Every setting, in the form's order (top row, open/close, data, Level-1, proxy, Level-2,
// service, network, notices).
const std::vector<SettingDef>& settingDefs();
// The place of def in settingDefs().
std::size_t settingIndex(const SettingDef& def);
// The setting of that name, or null.
const SettingDef* findSetting(const std::string& name);
// The setting of row for market (0 for a row of no group); null for none (a null row).
const SettingDef* settingOf(const SettingRow* row, int market);
