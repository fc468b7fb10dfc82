// Layout of the configuration files and the readers that the market selectors and pickers share.
#include "configfiles.h"

#include "configrows.h"
#include "filestamps.h"
#include "mgbk.h"
#include "minifile.h"

const char* const kRovexIni = "rovex.ini";
const char* const kNetdrvIni = "netdrv.ini";
const char* const kGatewayIni = "..\\syscfg\\cfg\\l2.ini";
const char* const kGatewayDir = "..\\syscfg\\cfg";
const char* const kGatewaySection = "Gateway";
const char* const kCommunicationSection = "Communication";

const ReadRow kCommunicationRows[4] = {
    textRow(nullptr, "ServerIP_0", &SettingsFields::l2ServerPort),
    textRow(nullptr, "ServerPort_0", &SettingsFields::l2PushPort),
    textRow(nullptr, "LoginName_0", &SettingsFields::l2User),
    textRow(nullptr, "LoginPWD_0", &SettingsFields::l2Password),
};

namespace {

const char* const kOpenCloseSections[] = {"MARKET0", "MARKET1", "MARKET2"};
const char* const kLevel1Sections[] = {"SHDRV", "SZDRV"};
const char* const kLevel2Sections[] = {"SHL2", "SZL2"};

// The keys each market selector reads from its market's section, in reading order.
const ReadRow kOpenCloseRows[] = {
    textRow(nullptr, "STARTTIME", &SettingsFields::startTime),
    textRow(nullptr, "ENDTIME", &SettingsFields::endTime),
    flagRow(nullptr, "ENABLE_DAY", &SettingsFields::enableDay),
    flagRow(nullptr, "ENABLE_MIN", &SettingsFields::enableMin),
};

const ReadRow kLevel1Rows[] = {
    flagRow(nullptr, "Enable", &SettingsFields::l1Enable),
    textRow(nullptr, "SERVERIP", &SettingsFields::l1ServerIp),
    textRow(nullptr, "SERVERPORT", &SettingsFields::l1ServerPort),
    textRow(nullptr, "PUSHPORT", &SettingsFields::l1PushPort),
    textRow(nullptr, "USER", &SettingsFields::l1User),
    textRow(nullptr, "PSW", &SettingsFields::l1Password),
};

const ReadRow kShanghaiL2Rows[] = {
    flagRow(nullptr, "Enable", &SettingsFields::l2Enable),
    textRow(nullptr, "SERVERIP", &SettingsFields::l2ServerIp),
    textRow(nullptr, "SERVERPORT", &SettingsFields::l2ServerPort),
    textRow(nullptr, "PUSHPORT", &SettingsFields::l2PushPort),
    textRow(nullptr, "USER", &SettingsFields::l2User),
    textRow(nullptr, "PSW", &SettingsFields::l2Password),
};

// Shenzhen Level-2 goes through a driver: rovex.ini holds its path, the driver's own file the
// upstream source.
const ReadRow kShenzhenL2Rows[] = {
    flagRow(nullptr, "Enable", &SettingsFields::l2Enable),
    // Read "DLL", written "Dll" (settingssave.cpp): one key, names match ignoring case.
    textRow(nullptr, "DLL", &SettingsFields::l2ServerIp),
};

template <std::size_t N> const char* pick(const char* const (&names)[N], int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return nullptr;
    return names[index];
}

} // namespace

void readRows(MIniFile& doc, const ReadRow* rows, std::size_t count, const char* section,
              SettingsFields& fields) {
    for (std::size_t i = 0; i < count; ++i) {
        const ReadRow& row = rows[i];
        const char* sectionName = row.section ? row.section : section;
        switch (row.kind) {
        case ReadKind::Text:
            fields.*row.text = doc.ReadString(sectionName, row.key, "").c_str();
            break;
        case ReadKind::Flag:
            fields.*row.number = doc.ReadInteger(sectionName, row.key, row.def) != 0 ? 1 : 0;
            break;
        case ReadKind::Index:
        case ReadKind::Integer:
            fields.*row.number = doc.ReadInteger(sectionName, row.key, row.def);
            break;
        case ReadKind::ProxyIndex: {
            // "USB代理" is stored as 3 but is the third entry; other values index directly.
            const int32_t stored = doc.ReadInteger(sectionName, row.key, row.def);
            fields.*row.number = stored == 3 ? 2 : stored;
            break;
        }
        case ReadKind::ConstantText:
            fields.*row.text = row.constant;
            break;
        case ReadKind::ConstantNumber:
            fields.*row.number = row.def;
            break;
        }
    }
}

const char* marketSection(MarketGroup group, int market) {
    switch (group) {
    case MarketGroup::OpenClose:
        return pick(kOpenCloseSections, market);
    case MarketGroup::Level1:
        return pick(kLevel1Sections, market);
    case MarketGroup::Level2:
        return pick(kLevel2Sections, market);
    }
    return nullptr;
}

MarketRead readMarket(MarketGroup group, int market, SettingsFields& fields, ReadStamps* reads) {
    MIniFile doc;
    if (openRecorded(doc, kRovexIni, reads) < 0)
        return MarketRead::Unreadable;
    const char* section = marketSection(group, market);
    if (!section)
        return MarketRead::NoMarket;
    switch (group) {
    case MarketGroup::OpenClose:
        readRows(doc, kOpenCloseRows, section, fields);
        break;
    case MarketGroup::Level1:
        readRows(doc, kLevel1Rows, section, fields);
        break;
    case MarketGroup::Level2:
        if (market == 0) {
            readRows(doc, kShanghaiL2Rows, section, fields);
            break;
        }
        readRows(doc, kShenzhenL2Rows, section, fields);
        doc.Close();
        readDriverCommunication(fields.l2ServerIp, fields, reads);
        return MarketRead::Read;
    }
    doc.Close();
    return MarketRead::Read;
}

std::string driverSettingsPath(const std::string& driverPath) {
    // The last name starts after the last separator; GBK trail bytes are skipped in pairs.
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < driverPath.size(); ++i) {
        const auto c = static_cast<unsigned char>(driverPath[i]);
        if (MGbkCharLength(driverPath.data(), i, driverPath.size()) == 2) {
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
    std::string path = driverPath.substr(0, nameStart) +
                       (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".ini";
    // Relative paths name the same file with and without the picker's leading "./".
    while (path.size() > 2 && path[0] == '.' && (path[1] == '/' || path[1] == '\\'))
        path.erase(0, 2);
    return path;
}

bool readDriverCommunication(const std::string& driverPath, SettingsFields& fields,
                             ReadStamps* reads) {
    MIniFile doc;
    const std::string path = driverSettingsPath(driverPath);
    if (path.empty() || openRecorded(doc, path, reads) < 0) {
        for (const ReadRow& row : kCommunicationRows)
            (fields.*row.text).clear();
        return false;
    }
    readRows(doc, kCommunicationRows, kCommunicationSection, fields);
    doc.Close();
    return true;
}
