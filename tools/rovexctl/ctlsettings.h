// The settings rovexctl shows and changes: stable names over the form's field set.
#pragma once

#include "configfiles.h"
#include "controltable.h"
#include "settingsfields.h"

#include <cstdint>
#include <string>
#include <vector>

enum class ValueKind {
    Text,     // GBK bytes, written as they stand
    Flag,     // 0 or 1
    Selector, // an entry of a drop-down list, by index
    Integer,  // a 32-bit integer
};

// An entry of a selector: its name here, the form's text (UTF-8) and the value stored in the
// file (the index, except the proxy's third entry, stored as 3).
struct Choice {
    const char* token;
    const char* label;
    int32_t code;
};

// Which market view of the form a setting needs: none for settings the form always shows.
enum class SettingGroup { None, OpenClose, Level1, Level2 };

struct SettingDef {
    std::string name; // "level1.sz.serverIp"
    ValueKind kind;
    SettingGroup group;
    int market; // index in its group's market selector; 0 for SettingGroup::None
    TextField text;
    NumberField number;
    const Choice* choices; // Selector: its entries in list order
    int choiceCount;
    ControlId controlId; // the form's control
    const char* label;   // the form's label (UTF-8)
    bool secret;         // a password: masked in the readable table
};

// Every setting, in the form's order (top row, open/close, data, Level-1, proxy, Level-2,
// service, network, notices).
const std::vector<SettingDef>& settingDefs();
// The setting of that name, or null.
const SettingDef* findSetting(const std::string& name);
// The market group of the form's selectors for a setting group (None has none).
MarketGroup marketGroupOf(SettingGroup group);
// Number of markets of a group's selector (1 for None).
int marketCount(SettingGroup group);
