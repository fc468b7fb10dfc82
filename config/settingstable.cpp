// The settings table: one row per setting and layout, and the market sections of the groups.
#include "settingstable.h"

#include <iterator>

// Builds, at compile time, one constant array that ties each form field to its file, section, key,
// kind, control and command-line name, and answers lookups on it. Small constexpr builders turn a
// Place and a pointer to a SettingsFields member into a SettingRow, so an entry of the array
// states just what differs. Group rows carry no section: the group's selector row tells which
// market is shown, and marketSection turns that index into a section name. Lookups scan from the
// front, so where rows share a control, their order decides. The table is constant, so the lookups
// need no order of calls.
constexpr Choice kSendModeChoices[2] = {{"udp", "UDP", 0}, {"ipx", "IPX", 1}};
// An entry's position is its index in the form, and its last value is the code stored in the file.
// The extern declarations in the header give these arrays external linkage; constexpr alone would
// keep them local to this file.
constexpr Choice kHkModeChoices[2] = {{"broadcast", "播报", 0}, {"database", "读库", 1}};
constexpr Choice kProtocolChoices[2] = {{"tcp", "TCP", 0}, {"spx", "SPX", 1}};
// The one selector here whose codes do not follow the positions: "usb" sits at index 2 but is
// stored as 3. Code that moves between form and file must therefore map the index to the code and
// back, as choiceIndexOf does for reading.
constexpr Choice kProxyModeChoices[3] = {
    {"none", "不用代理", 0}, {"ordinary", "普通代理", 1}, {"usb", "USB代理", 3}};
// The order must match kOpenCloseSections, since the same index picks the entry here and the
// section there: index 2 is "hk" and MARKET2.
constexpr Choice kMarkets3[3] = {{"sh", "上交所", 0}, {"sz", "深交所", 1}, {"hk", "联交所", 2}};
// Shared by the Level-1 and Level-2 selectors. Index 1, "sz", is the market number that the driver
// rows and the Shenzhen Level-2 rows carry, so reordering the entries would attach those rows to
// the wrong layout.
constexpr Choice kMarkets2[2] = {{"sh", "上交所", 0}, {"sz", "深交所", 1}};

namespace {

using F = SettingsFields;
using G = MarketGroup;
using C = ControlId;
using R = SettingRule;

// Where a row is stored: file, section (null: the market's, or the file's one section), key;
// and which group and market layout it belongs to.
struct Place {
    SettingFile file;
    const char* section;
    const char* key;
    MarketGroup group;
    // An index into the group's market entries, or kAnyMarket when one row serves them all.
    int market;
};

// For a setting with a fixed section: with group None the row is shown whatever the market
// selectors say.
constexpr Place rovex(const char* section, const char* key) {
    return {SettingFile::Rovex, section, key, G::None, kAnyMarket};
}
// The section stays null because it depends on the market; marketSection supplies it from the
// group and the index. With kAnyMarket one row serves several sections, so STARTTIME is found in
// MARKET0, MARKET1 or MARKET2.
constexpr Place market(G group, int market, const char* key) {
    return {SettingFile::Rovex, nullptr, key, group, market};
}
// Tied to market 1 of Level2, so these rows belong to the form only while its Level-2 selector
// shows 深交所.
constexpr Place driver(const char* key) {
    return {SettingFile::Driver, nullptr, key, G::Level2, 1};
}
constexpr Place gateway(const char* key) {
    return {SettingFile::Gateway, nullptr, key, G::None, kAnyMarket};
}

constexpr SettingRow row(const char* name, Place at, SettingKind kind, TextField text,
                         NumberField number, ControlId control) {
    return {name,    at.file, at.section, at.key,   kind,      text,    number,  0,
            nullptr, nullptr, 0,          at.group, at.market, control, R::None, SettingRole::Plain,
            false};
}
constexpr SettingRow text(const char* name, Place at, TextField field, ControlId control,
                          R rule = R::None) {
    SettingRow r = row(name, at, SettingKind::Text, field, nullptr, control);
    r.rule = rule;
    return r;
}
constexpr SettingRow secret(const char* name, Place at, TextField field, ControlId control) {
    SettingRow r = text(name, at, field, control);
    r.secret = true;
    return r;
}
constexpr SettingRow flag(const char* name, Place at, NumberField field, ControlId control,
                          SettingRole role = SettingRole::Plain) {
    SettingRow r = row(name, at, SettingKind::Flag, nullptr, field, control);
    r.role = role;
    return r;
}
constexpr SettingRow integer(const char* name, Place at, NumberField field, int32_t def,
                             ControlId control) {
    SettingRow r = row(name, at, SettingKind::Integer, nullptr, field, control);
    r.def = def;
    return r;
}
template <std::size_t N>
constexpr SettingRow choice(const char* name, Place at, NumberField field,
                            const Choice (&choices)[N], ControlId control) {
    SettingRow r = row(name, at, SettingKind::Choice, nullptr, field, control);
    r.choices = choices;
    r.choiceCount = static_cast<int>(N);
    return r;
}
// A proxy text: written only while the proxy mode has an entry chosen, in every mode.
constexpr SettingRow proxyText(const char* name, const char* key, TextField field,
                               ControlId control, bool isSecret = false, R rule = R::None) {
    SettingRow r = text(name, rovex("Proxy", key), field, control, rule);
    r.number = &F::proxyMode;
    r.choices = kProxyModeChoices;
    r.choiceCount = 3;
    r.secret = isSecret;
    return r;
}
constexpr SettingRow driverPath(const char* name, Place at, TextField field, ControlId control) {
    SettingRow r = text(name, at, field, control);
    r.role = SettingRole::DriverPath;
    return r;
}
constexpr SettingRow constantText(TextField field, const char* constant, ControlId control) {
    SettingRow r = row(nullptr, {SettingFile::None, nullptr, nullptr, G::None, kAnyMarket},
                       SettingKind::Constant, field, nullptr, control);
    r.constant = constant;
    return r;
}
template <std::size_t N>
constexpr SettingRow marketIndex(G group, NumberField field, const Choice (&markets)[N],
                                 ControlId control) {
    SettingRow r = row(nullptr, {SettingFile::None, nullptr, nullptr, group, kAnyMarket},
                       SettingKind::Constant, nullptr, field, control);
    r.choices = markets;
    r.choiceCount = static_cast<int>(N);
    r.role = SettingRole::MarketIndex;
    return r;
}

// Indexed by the market number of the group's selector; each list must keep the order of the
// matching kMarkets array.
const char* const kOpenCloseSections[] = {"MARKET0", "MARKET1", "MARKET2"};
const char* const kLevel1Sections[] = {"SHDRV", "SZDRV"};
const char* const kLevel2Sections[] = {"SHL2", "SZL2"};

template <std::size_t N> const char* pick(const char* const (&names)[N], int index) {
    // The sign is tested before the cast, because -1, the value for no selection, would turn into
    // a huge unsigned number. For kLevel1Sections, indexes 0 and 1 pass while 2 gives null.
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return nullptr;
    return names[index];
}

} // namespace

// clang-format off
constexpr SettingRow kSettingRows[] = {
    // rovex.ini, in writing order.
    text("dataPath",                     rovex("PATH", "DATA"),                 &F::dataPath,           C::DataPath),
    flag("openClose.enableWriteHisWave", rovex("SETTING", "EnableWriteHisWave"), &F::enableWriteHisWave, C::EnableWriteHisWave),
    flag("enableDay",                    market(G::OpenClose, kAnyMarket, "ENABLE_DAY"), &F::enableDay, C::EnableDay),
    flag("enableMin",                    market(G::OpenClose, kAnyMarket, "ENABLE_MIN"), &F::enableMin, C::EnableMin),
    text("startTime",                    market(G::OpenClose, kAnyMarket, "STARTTIME"),  &F::startTime, C::StartTime, R::Time),
    text("endTime",                      market(G::OpenClose, kAnyMarket, "ENDTIME"),    &F::endTime,   C::EndTime,   R::Time),
    flag("data.enableTbzr",              rovex("SETTING", "ENABLE_TBZR"),       &F::enableTbzr,         C::EnableTbzr),
    flag("data.enableHk",                rovex("SETTING", "ENABLEHK"),          &F::enableHk,           C::EnableHk),
    flag("data.enableShort",             rovex("SETTING", "EnableShort"),       &F::enableShort,        C::EnableShort),
    choice("data.sendMode",              rovex("SETTING", "USE_IPX"),           &F::sendMode, kSendModeChoices, C::SendMode),
    choice("data.hkMode",                rovex("SETTING", "HKMODE"),            &F::hkMode,   kHkModeChoices,   C::HkMode),
    text("data.hkDelay",                 rovex("SETTING", "hkdelay"),           &F::hkDelay,            C::HkDelay,      R::Count),
    text("data.recordsOnce",             rovex("SETTING", "RecordsOnce"),       &F::recordsOnce,        C::RecordsOnce,  R::Count),
    text("data.backupDays",              rovex("SETTING", "BACKUPDAYS"),        &F::backupDays,         C::BackupDays,   R::Count),
    text("data.keep1MinDays",            rovex("SETTING", "Keep1MinDays"),      &F::keep1MinDays,       C::Keep1MinDays, R::Count),
    text("data.fiveMinData",             rovex("SETTING", "5MinData"),          &F::fiveMinData,        C::FiveMinData,  R::Count),
    flag("enable",                       market(G::Level1, kAnyMarket, "Enable"),     &F::l1Enable,     C::L1Enable),
    text("serverIp",                     market(G::Level1, kAnyMarket, "SERVERIP"),   &F::l1ServerIp,   C::L1ServerIp),
    text("serverPort",                   market(G::Level1, kAnyMarket, "SERVERPORT"), &F::l1ServerPort, C::L1ServerPort, R::Port),
    text("pushPort",                     market(G::Level1, kAnyMarket, "PUSHPORT"),   &F::l1PushPort,   C::L1PushPort,   R::Port),
    text("user",                         market(G::Level1, kAnyMarket, "USER"),       &F::l1User,       C::L1User),
    secret("password",                   market(G::Level1, kAnyMarket, "PSW"),        &F::l1Password,   C::L1Password),
    // The proxy's address and credentials go with its mode, in every mode.
    choice("proxy.mode",                 rovex("Proxy", "Enable"),              &F::proxyMode, kProxyModeChoices, C::ProxyMode),
    proxyText("proxy.ip",                "IP",   &F::proxyIp,       C::ProxyIp),
    proxyText("proxy.port",              "Port", &F::proxyPort,     C::ProxyPort, false, R::Port),
    proxyText("proxy.user",              "User", &F::proxyUser,     C::ProxyUser),
    proxyText("proxy.password",          "Psw",  &F::proxyPassword, C::ProxyPassword, true),
    // Shanghai Level-2 is a data source.
    flag("enable",                       market(G::Level2, 0, "Enable"),        &F::l2Enable,           C::L2Enable),
    text("serverIp",                     market(G::Level2, 0, "SERVERIP"),      &F::l2ServerIp,         C::L2ServerIp),
    text("serverPort",                   market(G::Level2, 0, "SERVERPORT"),    &F::l2ServerPort,       C::L2ServerPort, R::Port),
    text("pushPort",                     market(G::Level2, 0, "PUSHPORT"),      &F::l2PushPort,         C::L2PushPort,   R::Port),
    text("user",                         market(G::Level2, 0, "USER"),          &F::l2User,             C::L2User),
    secret("password",                   market(G::Level2, 0, "PSW"),           &F::l2Password,         C::L2Password),
    // Shenzhen Level-2 goes through a driver: rovex.ini holds its path, the driver's own file
    // the upstream source.
    flag("enable",                       market(G::Level2, 1, "Enable"),        &F::l2Enable,           C::L2Enable),
    // Written "Dll", as the transcoder's own files spell it; a file that spells it "DLL" keeps
    // its spelling, as names match ignoring case. Do not "fix" either spelling.
    driverPath("driver",                 market(G::Level2, 1, "Dll"),           &F::l2ServerIp,         C::L2ServerIp),
    // The driver settings file, section Communication, in writing order.
    text("upstreamAddress",              driver("ServerIP_0"),                  &F::l2ServerPort,       C::L2ServerPort),
    text("upstreamPort",                 driver("ServerPort_0"),                &F::l2PushPort,         C::L2PushPort,   R::Port),
    text("user",                         driver("LoginName_0"),                 &F::l2User,             C::L2User),
    secret("password",                   driver("LoginPWD_0"),                  &F::l2Password,         C::L2Password),
    // Service and notices.
    choice("service.protocol",           rovex("SERVICE", "TCPSPX"),            &F::protocol, kProtocolChoices, C::Protocol),
    text("service.port",                 rovex("SERVICE", "PORT"),              &F::servicePort,        C::ServicePort,   R::Port),
    text("service.dataUnitCount",        rovex("SERVICE", "DataUnitCount"),     &F::dataUnitCount,      C::DataUnitCount, R::Count),
    text("service.comUnitCount",         rovex("SERVICE", "ComUnitCount"),      &F::comUnitCount,       C::ComUnitCount,  R::Count),
    text("service.maxConnect",           rovex("SERVICE", "MaxConnect"),        &F::maxConnect,         C::MaxConnect,    R::Count),
    flag("notice.msgPopUp",              rovex("SETTING", "MsgPopUp"),          &F::msgPopUp,           C::MsgPopUp),
    integer("notice.msgLimit",           rovex("SETTING", "MsgLimit"),          &F::msgLimit, 1500,     C::MsgLimit),
    integer("notice.keepInfoDays",       rovex("SETTING", "KeepInfoDays"),      &F::keepInfoDays, 0,    C::KeepInfoDays),
    flag("enableMktdt",                  rovex("SETTING", "EnableMKTDT"),       &F::enableMktdt,        C::EnableMktdt, SettingRole::MktdtSwitch),
    // The gateway file, in writing order.
    text("network.networkNumber",        gateway("NetworkNumber"),              &F::networkNumber,      C::NetworkNumber),
    text("network.nodeAddress",          gateway("NodeAddress"),                &F::nodeAddress,        C::NodeAddress),
    text("network.socket",               gateway("Socket"),                     &F::gatewaySocket,      C::GatewaySocket),
    // Not stored.
    constantText(&F::marketCount, "3", C::MarketCount),
    marketIndex(G::OpenClose, &F::marketIndex, kMarkets3, C::Market),
    marketIndex(G::Level1,    &F::l1Market,    kMarkets2, C::L1Market),
    marketIndex(G::Level2,    &F::l2Market,    kMarkets2, C::L2Market),
};
// clang-format on
constexpr TableRows<SettingRow> kSettings{kSettingRows};

namespace {

// Every row has its key or its constant, and rovexctl names each row it lists.
constexpr bool everyRowWritten() {
    for (const SettingRow& r : kSettingRows) {
        if (r.key == nullptr && r.kind != SettingKind::Constant)
            return false;
        if ((r.name == nullptr) != (r.kind == SettingKind::Constant))
            return false;
    }
    return true;
}

} // namespace

// Stops the build when a row is missing or a listed place is wrong, so a new setting needs a
// larger kSettingCount and a free place in the list. This check is why kSettings must be
// constexpr.
static_assert(everyRowWritten());

const char* marketSection(MarketGroup group, int market) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a group is added. The return after the switch covers values outside the
    // enumeration.
    switch (group) {
    case MarketGroup::None:
        return nullptr;
    case MarketGroup::OpenClose:
        return pick(kOpenCloseSections, market);
    case MarketGroup::Level1:
        return pick(kLevel1Sections, market);
    case MarketGroup::Level2:
        return pick(kLevel2Sections, market);
    }
    return nullptr;
}

const SettingRow* marketRow(MarketGroup group) {
    for (const SettingRow& r : kSettings) {
        // Each group except None has one selector row at the end of the table; None matches
        // nothing and gives null.
        if (r.role == SettingRole::MarketIndex && r.group == group)
            return &r;
    }
    return nullptr;
}

int shownMarket(MarketGroup group, const SettingsFields& fields) {
    const SettingRow* r = marketRow(group);
    // Applies the row's member pointer to the caller's fields. The value is returned unchecked and
    // may name no entry, so users of it must handle an index such as -1.
    return r ? fields.*r->number : 0;
}

bool rowOfMarket(const SettingRow& row, int market) {
    // A kAnyMarket row matches even a market number that names no entry. That is why rowShown also
    // asks for a section.
    return row.group == MarketGroup::None || row.market == kAnyMarket || row.market == market;
}

bool rowShown(const SettingRow& row, const SettingsFields& fields) {
    // Must come first: group None has no section, so the test below would hide these rows.
    if (row.group == MarketGroup::None)
        return true;
    const int market = shownMarket(row.group, fields);
    // With the Level-2 selector at -1, rows tied to market 0 or 1 fail the first test; for the
    // Level-1 group at -1, kAnyMarket rows pass it and are hidden by the second. Driver rows pass
    // when market 1 is shown, although "SZL2" is not the section they are stored in.
    return rowOfMarket(row, market) && marketSection(row.group, market) != nullptr;
}

const SettingRow* settingOfControl(ControlId control) {
    for (const SettingRow& r : kSettings) {
        // For a Level-2 control with two rows this finds the Shanghai one, as it stands earlier in
        // the table.
        if (r.control == control)
            return &r;
    }
    return nullptr;
}

const SettingRow* settingOfControl(ControlId control, const SettingsFields& fields) {
    for (const SettingRow& r : kSettings) {
        if (r.control != control)
            continue;
        // With 深交所 shown, L2ServerPort skips the Shanghai "serverPort" row and yields
        // "upstreamAddress". A row of no group matches at once, whatever the fields hold.
        if (rowOfMarket(r, shownMarket(r.group, fields)))
            return &r;
    }
    // A group that shows no market of its own shows the first layout.
    return settingOfControl(control);
}

namespace {

// The index of the one row with role DriverPath; the table's size when there is none.
constexpr std::size_t driverPathIndex() {
    for (std::size_t i = 0; i < std::size(kSettingRows); ++i) {
        if (kSettingRows[i].role == SettingRole::DriverPath)
            return i;
    }
    return std::size(kSettingRows);
}
constexpr std::size_t kDriverPathIndex = driverPathIndex();
static_assert(kDriverPathIndex < std::size(kSettingRows), "the table has a driver path row");

} // namespace

const SettingRow& driverPathRow() {
    return kSettings[kDriverPathIndex];
}

int32_t choiceIndexOf(const SettingRow& row, int32_t stored) {
    for (int i = 0; i < row.choiceCount; ++i) {
        // Compares codes, not positions: for the proxy mode a stored 3 matches the third entry and
        // gives index 2.
        if (row.choices[i].code == stored)
            return i;
    }
    // An unknown code is passed on, not replaced by a default: a stored 7 stays 7, which names no
    // entry of the selector.
    return stored;
}

std::string settingName(const SettingRow& row, int market) {
    // Has to precede any use of the name, since building a std::string from a null pointer is
    // undefined.
    if (!row.name)
        return std::string();
    const char* prefix = "";
    switch (row.group) {
    case MarketGroup::None:
        // These names are complete as they stand, including those with a dot such as
        // "openClose.enableWriteHisWave", which belongs to no group; market is ignored.
        return row.name;
    case MarketGroup::OpenClose:
        prefix = "openClose";
        break;
    case MarketGroup::Level1:
        prefix = "level1";
        break;
    case MarketGroup::Level2:
        prefix = "level2";
        break;
    }
    const SettingRow* markets = marketRow(row.group);
    // The bounds come from the selector's entries, so market 2 is valid for OpenClose but gives an
    // empty name for Level1. The row's own market is not compared; a caller walking markets pairs
    // them with rowOfMarket.
    if (!markets || market < 0 || market >= markets->choiceCount)
        return std::string();
    // For example, the STARTTIME row with market 2 becomes "openClose.hk.startTime".
    return std::string(prefix) + "." + markets->choices[market].token + "." + row.name;
}
