// Layout of the transcoder's configuration files: names, the market readers, the driver file.
#pragma once

#include "settingsfields.h"
#include "settingstable.h"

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
// The history of our own saves (core/history.h), a folder in the program directory; the
// transcoder reads nothing of that name.
extern const char* const kHistoryDir; // "rovexset.history"

// Drive and directory of a program file's path, ending with its separator ("C:\x\y.exe" gives
// "C:\x\", "D:\set.exe" gives "D:\", "/x/y" gives "/x/"). Only the drive ("C:") or the empty
// text when the path has no separator. Paths are GBK bytes: a separator byte that is the second
// byte of a double-byte character is part of that character. A save looks at the folder of each
// file it creates with it.
std::string programDirOf(const std::string& programFile);

// Where a file of the form stands in every listing of them: rovex.ini first (0), a driver
// settings file (1), the gateway file last (2).
int listingRank(const std::string& path);

// Reads row from section of doc into fields, by the row's kind; a Constant row takes its
// constant. Nothing else changes.
void readSetting(MIniFile& doc, const SettingRow& row, const char* section, SettingsFields& fields);

// What a market selector shows for market: opens rovex.ini and reads the rovex.ini rows of the
// group's layout for market from the market's section; a layout with driver rows (Level-2
// Shenzhen) then reads the driver settings file of its driver path (readDriverCommunication).
// Missing keys give "" or 0. The remembered market index is the caller's to set. With reads, the
// version of each file read is recorded (openRecorded).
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

// The driver settings file named by the driver path that rovex.ini's bytes hold (the Level-2
// Shenzhen market's), as a save derives it; empty when they hold none or cannot be parsed.
std::string driverSettingsPathIn(const std::string& rovexBytes);

// Whether path, relative to the program directory or absolute, names rovex.ini, the gateway file
// or netdrv.ini: after "." and "name\.." steps, compared by the separator-free names (without
// regard to ASCII letter case on Windows), an absolute path through the current directory; or,
// whatever its names, when it reaches one of those files (MFile::IsSameFile: through the
// directory's parent, a link, a hard link). A driver whose settings file is one of them would
// have its Communication keys written into that file.
bool isTranscoderSettingsFile(const std::string& path);

// Reads the driver rows (ServerIP_0, ServerPort_0, LoginName_0, LoginPWD_0) of the driver
// settings file of driverPath into their fields (missing keys give ""). When the file cannot be
// opened or parsed those fields become "" and the result is false. With
// reads, the file's version is recorded (openRecorded).
bool readDriverCommunication(const std::string& driverPath, SettingsFields& fields,
                             ReadStamps* reads = nullptr);
