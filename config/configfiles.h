// Layout of the transcoder's configuration files: names, per-market sections, the driver file.
#pragma once

#include "settingsfields.h"

#include <cstddef>
#include <string>

class MIniFile;
struct ReadStamps;

// File names, relative to the program directory (the form keeps it current).
extern const char* const kRovexIni;             // "rovex.ini"
extern const char* const kNetdrvIni;            // "netdrv.ini"
extern const char* const kGatewayIni;           // "..\syscfg\cfg\l2.ini"
extern const char* const kGatewayDir;           // "..\syscfg\cfg"
extern const char* const kGatewaySection;       // "Gateway"
extern const char* const kCommunicationSection; // "Communication", driver settings file

// The three groups of the form that show one market at a time.
enum class MarketGroup {
    OpenClose, // the open/close market selector: MARKET0, MARKET1, MARKET2
    Level1,    // the Level-1 market selector: SHDRV, SZDRV
    Level2,    // the Level-2 market selector: SHL2, SZL2 (the latter through a driver)
};

// The rovex.ini section that holds market of group; null when market names no entry.
const char* marketSection(MarketGroup group, int market);

enum class MarketRead {
    Unreadable, // rovex.ini cannot be opened or parsed: no field changed
    NoMarket,   // market names no entry of the group: no field changed
    Read,       // the group's fields hold market's stored values
};

// What a market selector shows for market: opens rovex.ini and reads the group's keys from the
// market's section (open/close STARTTIME, ENDTIME, ENABLE_DAY, ENABLE_MIN; Level-1 Enable and
// the five texts; Level-2 Shanghai Enable and the five texts). Level-2 Shenzhen reads Enable
// and DLL (the driver path, into l2ServerIp) and then the driver settings file
// (readDriverCommunication). Missing keys give "" or 0. The remembered market index is the
// caller's to set. With reads, the version of each file read is recorded (openRecorded).
MarketRead readMarket(MarketGroup group, int market, SettingsFields& fields,
                      ReadStamps* reads = nullptr);

// The driver settings file of a driver path: the file beside the driver library, named like it
// with the extension "ini" (put in place of the last name's extension, added when it has none).
// A relative driver path gives a path relative to the program directory, without a leading
// "./" (./drv/l2drv.dll gives drv/l2drv.ini, ../l2x.dll gives ../l2x.ini, ./drv/x.so gives
// drv/x.ini); an absolute one stays absolute. Empty, naming no file, when the driver path names
// no file (empty, ".", "..", or ending with a separator). Paths are GBK bytes: a trail byte
// 0x5C is no separator.
std::string driverSettingsPath(const std::string& driverPath);

// Reads ServerIP_0, ServerPort_0, LoginName_0, LoginPWD_0 of the driver settings file of
// driverPath into l2ServerPort, l2PushPort, l2User, l2Password (missing keys give ""). When
// the file cannot be opened or parsed the four fields become "" and the result is false. With
// reads, the file's version is recorded (openRecorded).
bool readDriverCommunication(const std::string& driverPath, SettingsFields& fields,
                             ReadStamps* reads = nullptr);
