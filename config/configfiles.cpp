// Layout of the configuration files and the readers that the market selectors and pickers share.
#include "configfiles.h"

#include "filestamps.h"
#include "mfile.h"
#include "mgbk.h"
#include "minifile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

// Reads one market's settings from the main file and, where its layout has driver rows, from a
// second file beside the driver library. readMarket picks the rows of the shared table that fit
// the group and market, and readSetting stores each through the row's member pointer into the
// caller's fields. The driver path is itself one of those fields, so the main file has to be read
// first; driverSettingsPath then turns it into the file that readDriverCommunication opens.
const char* const kRovexIni = "rovex.ini";
const char* const kNetdrvIni = "netdrv.ini";
const char* const kGatewayIni = "..\\syscfg\\cfg\\l2.ini";
const char* const kGatewayDir = "..\\syscfg\\cfg";
const char* const kGatewaySection = "Gateway";
const char* const kCommunicationSection = "Communication";
const char* const kHistoryDir = "rovexset.history";

void readSetting(MIniFile& doc, const SettingRow& row, const char* section,
                 SettingsFields& fields) {
    switch (row.kind) {
    case SettingKind::Text:
        fields.*row.text = doc.ReadString(section, row.key, "").c_str();
        return;
    case SettingKind::Flag:
        // Any stored number but 0 becomes 1, so 7 and -1 both count as set.
        fields.*row.number = doc.ReadInteger(section, row.key, row.def) != 0 ? 1 : 0;
        return;
    case SettingKind::Integer:
        fields.*row.number = doc.ReadInteger(section, row.key, row.def);
        return;
    case SettingKind::Choice:
        // The default goes through choiceIndexOf as well, so row.def is a stored value, not an
        // index.
        fields.*row.number = choiceIndexOf(row, doc.ReadInteger(section, row.key, row.def));
        return;
    case SettingKind::Constant:
        // A null text member pointer marks a constant that is a number, held in def.
        if (row.text)
            fields.*row.text = row.constant;
        else
            fields.*row.number = row.def;
        return;
    }
}

MarketRead readMarket(MarketGroup group, int market, SettingsFields& fields, ReadStamps* reads) {
    MIniFile doc;
    // Both early returns come before the first row is read, so fields keeps its old values.
    if (openRecorded(doc, kRovexIni, reads) < 0)
        return MarketRead::Unreadable;
    const char* section = marketSection(group, market);
    if (!section)
        return MarketRead::NoMarket;
    bool driverRows = false;
    for (const SettingRow& row : kSettings) {
        if (row.group != group || row.role == SettingRole::MarketIndex || !rowOfMarket(row, market))
            continue;
        if (row.file == SettingFile::Rovex)
            readSetting(doc, row, section, fields);
        // Driver rows are only noted here, since their file is known once the loop has filled the
        // driver path.
        driverRows = driverRows || row.file == SettingFile::Driver;
    }
    doc.Close();
    if (driverRows)
        readDriverCommunication(fields.*driverPathRow().text, fields, reads);
    return MarketRead::Read;
}

std::string driverSettingsPath(const std::string& driverPath) {
    // The last name starts after the last separator; GBK trail bytes are skipped in pairs.
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < driverPath.size(); ++i) {
        const auto c = static_cast<unsigned char>(driverPath[i]);
        if (MGbkCharLength(driverPath.data(), i, driverPath.size()) == 2) {
            // Together with the loop's own step this passes both bytes of the character.
            ++i;
            continue;
        }
        if (c == '/' || c == '\\')
            nameStart = i + 1;
    }
    const std::string name = driverPath.substr(nameStart);
    if (name.empty() || name == "." || name == "..")
        return std::string();
    // A dot that starts the name is no extension ('.' is never a GBK trail byte).
    const std::size_t dot = name.rfind('.');
    // For "./drv/l2drv.dll" the name starts at 6 and its dot is at 5, giving "./drv/l2drv.ini",
    // which the loop below cuts to "drv/l2drv.ini".
    std::string path = driverPath.substr(0, nameStart) +
                       (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".ini";
    // Relative paths name the same file with and without the picker's leading "./".
    while (path.size() > 2 && path[0] == '.' && (path[1] == '/' || path[1] == '\\'))
        path.erase(0, 2);
    return path;
}

std::string driverSettingsPathIn(const std::string& rovexBytes) {
    const SettingRow& row = driverPathRow();
    const char* section = marketSection(row.group, row.market);
    MIniFile doc;
    if (!section || doc.OpenBytes(kRovexIni, rovexBytes) < 0)
        return std::string();
    return driverSettingsPath(doc.ReadString(section, row.key, "").c_str());
}

namespace {

// The names of path after "." and "name\.." steps; a leading ".." stays. GBK: a trail byte 0x5C
// is no separator.
std::vector<std::string> lexicalNames(const std::string& path) {
    std::vector<std::string> names;
    std::string name;
    const auto endName = [&names, &name]() {
        if (name == ".." && !names.empty() && names.back() != "..")
            names.pop_back();
        else if (!name.empty() && name != ".")
            names.push_back(name);
        name.clear();
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (MGbkCharLength(path.data(), i, path.size()) == 2) {
            name += path.substr(i, 2);
            ++i;
            continue;
        }
        if (path[i] == '/' || path[i] == '\\') {
            endName();
            continue;
        }
#if defined(_WIN32)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(path[i])));
#else
        name += path[i];
#endif
    }
    endName();
    return names;
}

bool isAbsolutePath(const std::string& path) {
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
           (path.size() > 1 && path[1] == ':');
}

} // namespace

bool isTranscoderSettingsFile(const std::string& path) {
    // Another route to one of them (the program directory through its parent or a link, a hard
    // link) is one of them too.
    for (const char* file : {kRovexIni, kGatewayIni, kNetdrvIni}) {
        if (!path.empty() && MFile::IsSameFile(path.c_str(), file))
            return true;
    }
    std::string full = path;
    if (isAbsolutePath(path)) {
        // The program directory's own names, as the path names it.
        std::error_code unknown;
        std::string here;
#if defined(_WIN32)
        const std::wstring wide = std::filesystem::current_path(unknown).wstring();
        if (!MGbkFromWide(wide.data(), wide.size(), here))
            return false;
#else
        const std::string native = std::filesystem::current_path(unknown).string();
        if (!MGbkFromUtf8(native.data(), native.size(), here))
            here = native;
#endif
        std::vector<std::string> names = lexicalNames(path);
        const std::vector<std::string> dir = lexicalNames(here);
        if (here.empty() || names.size() < dir.size() ||
            !std::equal(dir.begin(), dir.end(), names.begin()))
            return false;
        full.clear();
        for (std::size_t i = dir.size(); i < names.size(); ++i)
            full += (full.empty() ? "" : "/") + names[i];
        if (full.empty())
            return false;
    }
    const std::vector<std::string> names = lexicalNames(full);
    for (const char* file : {kRovexIni, kGatewayIni, kNetdrvIni}) {
        if (names == lexicalNames(file))
            return true;
    }
    return false;
}

bool readDriverCommunication(const std::string& driverPath, SettingsFields& fields,
                             ReadStamps* reads) {
    MIniFile doc;
    // The path is worked out before any field is written, as readMarket passes a member of fields
    // as driverPath.
    const std::string path = driverSettingsPath(driverPath);
    const bool opened = !path.empty() && openRecorded(doc, path, reads) >= 0;
    for (const SettingRow& row : kSettings) {
        if (row.file != SettingFile::Driver)
            continue;
        // Without a file the fields are cleared, so values of a previously read driver do not
        // linger.
        if (opened)
            readSetting(doc, row, kCommunicationSection, fields);
        else
            (fields.*row.text).clear();
    }
    if (opened)
        doc.Close();
    return opened;
}

std::string programDirOf(const std::string& programFile) {
    std::size_t end = std::string::npos;
    for (std::size_t i = 0; i < programFile.size();) {
        const std::size_t len = MGbkCharLength(programFile.data(), i, programFile.size());
        if (len == 1 && (programFile[i] == '/' || programFile[i] == '\\'))
            end = i + 1;
        i += len;
    }
    if (end != std::string::npos)
        return programFile.substr(0, end);
    const bool drive = programFile.size() >= 2 &&
                       ((programFile[0] | 0x20) >= 'a' && (programFile[0] | 0x20) <= 'z') &&
                       programFile[1] == ':';
    return drive ? programFile.substr(0, 2) : std::string();
}

int listingRank(const std::string& path) {
    if (path == kRovexIni)
        return 0;
    return path == kGatewayIni ? 2 : 1;
}
