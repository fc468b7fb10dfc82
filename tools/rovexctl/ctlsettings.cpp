// The name table: the form's groups, their markets and rows, expanded once into every setting.
#include "ctlsettings.h"

#include <unordered_map>

namespace {

using F = SettingsFields;

const Choice kSendModes[] = {{"udp", "UDP", 0}, {"ipx", "IPX", 1}};
const Choice kHkModes[] = {{"broadcast", "播报", 0}, {"database", "读库", 1}};
const Choice kProtocols[] = {{"tcp", "TCP", 0}, {"spx", "SPX", 1}};
// "USB代理" is the third entry and is stored as 3.
const Choice kProxyModes[] = {
    {"none", "不用代理", 0}, {"ordinary", "普通代理", 1}, {"usb", "USB代理", 3}};

struct Row {
    const char* name;
    ValueKind kind;
    TextField text;
    NumberField number;
    const Choice* choices;
    int choiceCount;
    ControlId id;
    const char* label;
    bool secret;
};

constexpr Row text(const char* name, TextField field, ControlId id, const char* label) {
    return {name, ValueKind::Text, field, nullptr, nullptr, 0, id, label, false};
}
constexpr Row secret(const char* name, TextField field, ControlId id, const char* label) {
    return {name, ValueKind::Text, field, nullptr, nullptr, 0, id, label, true};
}
constexpr Row flag(const char* name, NumberField field, ControlId id, const char* label) {
    return {name, ValueKind::Flag, nullptr, field, nullptr, 0, id, label, false};
}
constexpr Row integer(const char* name, NumberField field, ControlId id, const char* label) {
    return {name, ValueKind::Integer, nullptr, field, nullptr, 0, id, label, false};
}
template <int N>
constexpr Row selector(const char* name, NumberField field, const Choice (&choices)[N],
                       ControlId id, const char* label) {
    return {name, ValueKind::Selector, nullptr, field, choices, N, id, label, false};
}

const Row kTopRows[] = {
    text("dataPath", &F::dataPath, ControlId::DataPath, "数据主路径"),
    flag("enableMktdt", &F::enableMktdt, ControlId::EnableMktdt, "上海市场使用MKTDT行情"),
    flag("openClose.enableWriteHisWave", &F::enableWriteHisWave, ControlId::EnableWriteHisWave,
         "计算历史波幅"),
};

const Row kOpenCloseRows[] = {
    text("startTime", &F::startTime, ControlId::StartTime, "开盘时间"),
    text("endTime", &F::endTime, ControlId::EndTime, "收盘时间"),
    flag("enableDay", &F::enableDay, ControlId::EnableDay, "收日线"),
    flag("enableMin", &F::enableMin, ControlId::EnableMin, "收分钟线"),
};

const Row kDataRows[] = {
    flag("data.enableHk", &F::enableHk, ControlId::EnableHk, "转换港股"),
    flag("data.enableTbzr", &F::enableTbzr, ControlId::EnableTbzr, "转换特别转让"),
    flag("data.enableShort", &F::enableShort, ControlId::EnableShort, "启动短线精灵"),
    selector("data.sendMode", &F::sendMode, kSendModes, ControlId::SendMode, "转码机发包方式"),
    selector("data.hkMode", &F::hkMode, kHkModes, ControlId::HkMode, "港股接受方式"),
    text("data.hkDelay", &F::hkDelay, ControlId::HkDelay, "港股延时分钟数"),
    text("data.recordsOnce", &F::recordsOnce, ControlId::RecordsOnce, "扫库速度调整"),
    text("data.backupDays", &F::backupDays, ControlId::BackupDays, "保留走势天数"),
    text("data.keep1MinDays", &F::keep1MinDays, ControlId::Keep1MinDays, "保留1分钟线天数"),
    text("data.fiveMinData", &F::fiveMinData, ControlId::FiveMinData, "保留5分钟线天线"),
};

const Row kLevel1Rows[] = {
    flag("enable", &F::l1Enable, ControlId::L1Enable, "启用Level1流"),
    text("serverIp", &F::l1ServerIp, ControlId::L1ServerIp, "数据源地址"),
    text("serverPort", &F::l1ServerPort, ControlId::L1ServerPort, "请求端口"),
    text("pushPort", &F::l1PushPort, ControlId::L1PushPort, "推送端口"),
    text("user", &F::l1User, ControlId::L1User, "用户名"),
    secret("password", &F::l1Password, ControlId::L1Password, "密码"),
};

const Row kProxyRows[] = {
    selector("proxy.mode", &F::proxyMode, kProxyModes, ControlId::ProxyMode, "代理模式"),
    text("proxy.ip", &F::proxyIp, ControlId::ProxyIp, "服务器地址"),
    text("proxy.port", &F::proxyPort, ControlId::ProxyPort, "代理端口"),
    text("proxy.user", &F::proxyUser, ControlId::ProxyUser, "用户名"),
    secret("proxy.password", &F::proxyPassword, ControlId::ProxyPassword, "密码"),
};

// Shanghai Level-2 is a data source; Shenzhen a driver whose own file names the upstream.
const Row kShanghaiL2Rows[] = {
    flag("enable", &F::l2Enable, ControlId::L2Enable, "启用Level2"),
    text("serverIp", &F::l2ServerIp, ControlId::L2ServerIp, "数据源地址"),
    text("serverPort", &F::l2ServerPort, ControlId::L2ServerPort, "请求端口"),
    text("pushPort", &F::l2PushPort, ControlId::L2PushPort, "推送端口"),
    text("user", &F::l2User, ControlId::L2User, "用户名"),
    secret("password", &F::l2Password, ControlId::L2Password, "密码"),
};

const Row kShenzhenL2Rows[] = {
    flag("enable", &F::l2Enable, ControlId::L2Enable, "启用Level2"),
    text("driver", &F::l2ServerIp, ControlId::L2ServerIp, "驱动路径"),
    text("upstreamAddress", &F::l2ServerPort, ControlId::L2ServerPort, "上级源地址"),
    text("upstreamPort", &F::l2PushPort, ControlId::L2PushPort, "上级源端口"),
    text("user", &F::l2User, ControlId::L2User, "用户名"),
    secret("password", &F::l2Password, ControlId::L2Password, "密码"),
};

const Row kServiceRows[] = {
    selector("service.protocol", &F::protocol, kProtocols, ControlId::Protocol, "通讯协议"),
    text("service.port", &F::servicePort, ControlId::ServicePort, "服务端口"),
    text("service.dataUnitCount", &F::dataUnitCount, ControlId::DataUnitCount, "同时处理单元数"),
    text("service.comUnitCount", &F::comUnitCount, ControlId::ComUnitCount, "通讯单元个数"),
    text("service.maxConnect", &F::maxConnect, ControlId::MaxConnect, "最大连接数"),
    text("network.nodeAddress", &F::nodeAddress, ControlId::NodeAddress, "节点地址"),
    text("network.networkNumber", &F::networkNumber, ControlId::NetworkNumber, "网络号"),
    text("network.socket", &F::gatewaySocket, ControlId::GatewaySocket, "端口号"),
    flag("notice.msgPopUp", &F::msgPopUp, ControlId::MsgPopUp, "文件个数超限弹出提示"),
    integer("notice.msgLimit", &F::msgLimit, ControlId::MsgLimit, "超限文件个数"),
    integer("notice.keepInfoDays", &F::keepInfoDays, ControlId::KeepInfoDays, "公告信息保留天数"),
};

struct Market {
    const char* token;
    int index;
};

const Market kOpenCloseMarkets[] = {{"sh", 0}, {"sz", 1}, {"hk", 2}};
const Market kLevel1Markets[] = {{"sh", 0}, {"sz", 1}};
const Market kShanghai[] = {{"sh", 0}};
const Market kShenzhen[] = {{"sz", 1}};

// One block of rows: general rows (no markets), or rows repeated for each market under
// "<prefix>.<market>.".
struct Block {
    const char* prefix;
    SettingGroup group;
    const Market* markets;
    int marketCount;
    const Row* rows;
    int rowCount;
};

template <int M, int R>
constexpr Block perMarket(const char* prefix, SettingGroup group, const Market (&markets)[M],
                          const Row (&rows)[R]) {
    return {prefix, group, markets, M, rows, R};
}
template <int R> constexpr Block general(const Row (&rows)[R]) {
    return {nullptr, SettingGroup::None, nullptr, 0, rows, R};
}

const Block kBlocks[] = {
    general(kTopRows),
    perMarket("openClose", SettingGroup::OpenClose, kOpenCloseMarkets, kOpenCloseRows),
    general(kDataRows),
    perMarket("level1", SettingGroup::Level1, kLevel1Markets, kLevel1Rows),
    general(kProxyRows),
    perMarket("level2", SettingGroup::Level2, kShanghai, kShanghaiL2Rows),
    perMarket("level2", SettingGroup::Level2, kShenzhen, kShenzhenL2Rows),
    general(kServiceRows),
};

SettingDef expand(const Row& row, std::string name, SettingGroup group, int market) {
    return {std::move(name), row.kind,        group,  market,    row.text,  row.number,
            row.choices,     row.choiceCount, row.id, row.label, row.secret};
}

std::vector<SettingDef> buildDefs() {
    std::vector<SettingDef> defs;
    for (const Block& block : kBlocks) {
        if (!block.prefix) {
            for (int r = 0; r < block.rowCount; ++r)
                defs.push_back(expand(block.rows[r], block.rows[r].name, SettingGroup::None, 0));
            continue;
        }
        for (int m = 0; m < block.marketCount; ++m) {
            const Market& market = block.markets[m];
            for (int r = 0; r < block.rowCount; ++r) {
                const std::string name =
                    std::string(block.prefix) + "." + market.token + "." + block.rows[r].name;
                defs.push_back(expand(block.rows[r], name, block.group, market.index));
            }
        }
    }
    return defs;
}

} // namespace

const std::vector<SettingDef>& settingDefs() {
    static const std::vector<SettingDef> defs = buildDefs();
    return defs;
}

const SettingDef* findSetting(const std::string& name) {
    static const std::unordered_map<std::string, const SettingDef*> index = [] {
        std::unordered_map<std::string, const SettingDef*> byName;
        for (const SettingDef& def : settingDefs())
            byName.emplace(def.name, &def);
        return byName;
    }();
    const auto found = index.find(name);
    return found == index.end() ? nullptr : found->second;
}

MarketGroup marketGroupOf(SettingGroup group) {
    switch (group) {
    case SettingGroup::None:
    case SettingGroup::OpenClose:
        return MarketGroup::OpenClose;
    case SettingGroup::Level1:
        return MarketGroup::Level1;
    case SettingGroup::Level2:
        return MarketGroup::Level2;
    }
    return MarketGroup::OpenClose;
}

int marketCount(SettingGroup group) {
    switch (group) {
    case SettingGroup::None:
        return 1;
    case SettingGroup::OpenClose:
        return 3;
    case SettingGroup::Level1:
    case SettingGroup::Level2:
        return 2;
    }
    return 1;
}
