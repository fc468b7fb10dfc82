// The transcoder's settings as one table: where each one is stored, how it is read, written,
// shown, checked and named on the command line. Every pass walks this table.
#pragma once

#include "controlid.h"
#include "settingsfields.h"
#include "tablerows.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The groups of the form that show one market at a time; None for a setting of no market.
enum class MarketGroup {
    None,
    OpenClose, // the open/close market selector: MARKET0, MARKET1, MARKET2
    Level1,    // the Level-1 market selector: SHDRV, SZDRV
    Level2,    // the Level-2 market selector: SHL2, SZL2 (the latter through a driver)
};

// What a market reader (configfiles.h) found.
enum class MarketRead {
    Unreadable, // rovex.ini cannot be opened or parsed: no field changed
    NoMarket,   // market names no entry of the group: no field changed
    Read,       // the group's fields hold market's stored values
};

// A row of a group that holds for every market of the group, in the market's section.
constexpr int kAnyMarket = -1;

enum class SettingFile {
    None,    // not stored: the loading pass sets the row's constant once rovex.ini is read
    Rovex,   // rovex.ini
    Driver,  // the driver settings file named by the driver path, section Communication
    Gateway, // ..\syscfg\cfg\l2.ini, section Gateway, written anew by every save
};

enum class SettingKind {
    Text,     // GBK bytes as they stand; a missing key reads as ""
    Flag,     // 0 or 1; stored "1" or "0", any non-zero number reads as 1
    Integer,  // the integer box: a 32-bit integer, stored in decimal; a missing key reads as def
    Choice,   // a selector: the entry's index in the form, its code in the file; nothing is
              // written while no entry is chosen
    Constant, // not stored: text takes constant, a number takes def
};

// What the field checks ask of a value (an empty one always passes).
enum class SettingRule {
    None,
    Port,  // an integer 1-65535
    Count, // a non-negative integer
    Time,  // 3 to 6 digits
};

enum class SettingRole {
    Plain,
    MarketIndex, // the market a group shows (its selector), set to the first by the loading pass
    DriverPath,  // names the driver settings file; a new one brings that file's values
    MktdtSwitch, // when set, the save seeds MKTDTCONFIG and looks for netdrv.ini's MKTDT path
};

// An entry of a selector, index 0 first.
struct Choice {
    const char* token; // rovexctl's name of the entry
    const char* text;  // the entry's text in the form (GBK)
    int32_t code;      // the value stored in the file
};

// One setting as one layout of its group shows it. Fields named for the Shanghai layout of the
// Level-2 group hold other values in the Shenzhen layout: l2ServerIp the driver path,
// l2ServerPort and l2PushPort the upstream address and port of the driver settings file.
struct SettingRow {
    const char* name; // rovexctl's name; for a group row the part after "<group>.<market>.";
                      // null for a row rovexctl does not list (a constant). rovexctl lists the
                      // rows in the form's reading order of their controls
    SettingFile file;
    const char* section; // null for a group row (the market's section) and for the Driver and
                         // Gateway files (their one section)
    const char* key;
    SettingKind kind;
    TextField text;     // Text, a text Constant
    NumberField number; // Flag, Integer, Choice, a number Constant; a Text row with choices is
                        // written only while this selector has an entry chosen
    int32_t def;
    const char* constant;
    const Choice* choices; // Choice (and MarketIndex: the markets); see number for Text
    int choiceCount;
    MarketGroup group;
    int market; // kAnyMarket, or the one market whose layout the row belongs to
    ControlId control;
    SettingRule rule;
    SettingRole role;
    bool secret; // a password: masked in readable listings
};

// Every setting: rovex.ini's rows in the order the saving pass writes them (the order in which a
// file that lacks keys gets them), the driver settings file's and the gateway file's rows in
// their writing order, then the constants.
extern const TableRows<SettingRow> kSettings;

// The entries of the selectors that are no market selector, and of the market selectors.
extern const Choice kSendModeChoices[2];
extern const Choice kHkModeChoices[2];
extern const Choice kProtocolChoices[2];
extern const Choice kProxyModeChoices[3]; // "USB代理", the third entry, is stored as 3
extern const Choice kMarkets3[3];         // 上交所, 深交所, 联交所
extern const Choice kMarkets2[2];         // 上交所, 深交所

// The rovex.ini section that holds market of group; null when market names no entry.
const char* marketSection(MarketGroup group, int market);
// The row that remembers the market group shows (role MarketIndex); null for None.
const SettingRow* marketRow(MarketGroup group);
// The market fields show for group (0 for None).
int shownMarket(MarketGroup group, const SettingsFields& fields);
// Whether row is one of the layout fields show: a row of no group, or of the market its group
// shows (kAnyMarket rows as long as the market has a section).
bool rowShown(const SettingRow& row, const SettingsFields& fields);
// Whether row belongs to market of its group (always for a row of no group).
bool rowOfMarket(const SettingRow& row, int market);
// The first row of control (both layouts of a Level-2 control move the same field); null when
// no setting has that control.
const SettingRow* settingOfControl(ControlId control);
// The row of control in the layout fields show (the Shanghai layout while the Level-2 group shows
// no market); null when none.
const SettingRow* settingOfControl(ControlId control, const SettingsFields& fields);
// The row with role DriverPath.
const SettingRow& driverPathRow();
// rovexctl's full name of row for market: the row's name for a row of no group,
// "<group>.<market>.<name>" ("level1.sz.serverPort") for a group row; empty for a row without a
// name or a market that names no entry of its group.
std::string settingName(const SettingRow& row, int market);

// The form's index of the value stored in a Choice row's file: the entry with that code when
// the entry sits elsewhere (the proxy's 3), the value itself otherwise.
int32_t choiceIndexOf(const SettingRow& row, int32_t stored);
