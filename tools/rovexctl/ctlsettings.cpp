// The name table: the form's groups, their markets and rows, expanded once into every setting.
#include "ctlsettings.h"

#include <unordered_map>

namespace {

using F = SettingsFields;
using TextField = std::string SettingsFields::*;
using NumberField = int32_t SettingsFields::*;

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
    int id;
    const char* label;
    bool secret;
};

constexpr Row text(const char* name, TextField field, int id, const char* label) {
    return {name, ValueKind::Text, field, nullptr, nullptr, 0, id, label, false};
}
constexpr Row secret(const char* name, TextField field, int id, const char* label) {
    return {name, ValueKind::Text, field, nullptr, nullptr, 0, id, label, true};
}
constexpr Row flag(const char* name, NumberField field, int id, const char* label) {
    return {name, ValueKind::Flag, nullptr, field, nullptr, 0, id, label, false};
}
constexpr Row integer(const char* name, NumberField field, int id, const char* label) {
    return {name, ValueKind::Integer, nullptr, field, nullptr, 0, id, label, false};
}
template <int N>
constexpr Row selector(const char* name, NumberField field, const Choice (&choices)[N], int id,
                       const char* label) {
    return {name, ValueKind::Selector, nullptr, field, choices, N, id, label, false};
}

const Row kTopRows[] = {
    text("dataPath", &F::dataPath, 1038, "数据主路径"),
    flag("enableMktdt", &F::enableMktdt, 1066, "上海市场使用MKTDT行情"),
    flag("openClose.enableWriteHisWave", &F::enableWriteHisWave, 1012, "计算历史波幅"),
};

const Row kOpenCloseRows[] = {
    text("startTime", &F::startTime, 1002, "开盘时间"),
    text("endTime", &F::endTime, 1003, "收盘时间"),
    flag("enableDay", &F::enableDay, 1000, "收日线"),
    flag("enableMin", &F::enableMin, 1001, "收分钟线"),
};

const Row kDataRows[] = {
    flag("data.enableHk", &F::enableHk, 1005, "转换港股"),
    flag("data.enableTbzr", &F::enableTbzr, 1006, "转换特别转让"),
    flag("data.enableShort", &F::enableShort, 1048, "启动短线精灵"),
    selector("data.sendMode", &F::sendMode, kSendModes, 1007, "转码机发包方式"),
    selector("data.hkMode", &F::hkMode, kHkModes, 1008, "港股接受方式"),
    text("data.hkDelay", &F::hkDelay, 1009, "港股延时分钟数"),
    text("data.recordsOnce", &F::recordsOnce, 1010, "扫库速度调整"),
    text("data.backupDays", &F::backupDays, 1011, "保留走势天数"),
    text("data.keep1MinDays", &F::keep1MinDays, 1049, "保留1分钟线天数"),
    text("data.fiveMinData", &F::fiveMinData, 1062, "保留5分钟线天线"),
};

const Row kLevel1Rows[] = {
    flag("enable", &F::l1Enable, 1015, "启用Level1流"),
    text("serverIp", &F::l1ServerIp, 1014, "数据源地址"),
    text("serverPort", &F::l1ServerPort, 1016, "请求端口"),
    text("pushPort", &F::l1PushPort, 1017, "推送端口"),
    text("user", &F::l1User, 1018, "用户名"),
    secret("password", &F::l1Password, 1019, "密码"),
};

const Row kProxyRows[] = {
    selector("proxy.mode", &F::proxyMode, kProxyModes, 1020, "代理模式"),
    text("proxy.ip", &F::proxyIp, 1021, "服务器地址"),
    text("proxy.port", &F::proxyPort, 1022, "代理端口"),
    text("proxy.user", &F::proxyUser, 1023, "用户名"),
    secret("proxy.password", &F::proxyPassword, 1024, "密码"),
};

// Shanghai Level-2 is a data source; Shenzhen a driver whose own file names the upstream.
const Row kShanghaiL2Rows[] = {
    flag("enable", &F::l2Enable, 1055, "启用Level2"),
    text("serverIp", &F::l2ServerIp, 1027, "数据源地址"),
    text("serverPort", &F::l2ServerPort, 1028, "请求端口"),
    text("pushPort", &F::l2PushPort, 1029, "推送端口"),
    text("user", &F::l2User, 1030, "用户名"),
    secret("password", &F::l2Password, 1031, "密码"),
};

const Row kShenzhenL2Rows[] = {
    flag("enable", &F::l2Enable, 1055, "启用Level2"),
    text("driver", &F::l2ServerIp, 1027, "驱动路径"),
    text("upstreamAddress", &F::l2ServerPort, 1028, "上级源地址"),
    text("upstreamPort", &F::l2PushPort, 1029, "上级源端口"),
    text("user", &F::l2User, 1030, "用户名"),
    secret("password", &F::l2Password, 1031, "密码"),
};

const Row kServiceRows[] = {
    selector("service.protocol", &F::protocol, kProtocols, 1040, "通讯协议"),
    text("service.port", &F::servicePort, 1033, "服务端口"),
    text("service.dataUnitCount", &F::dataUnitCount, 1034, "同时处理单元数"),
    text("service.comUnitCount", &F::comUnitCount, 1035, "通讯单元个数"),
    text("service.maxConnect", &F::maxConnect, 1036, "最大连接数"),
    text("network.nodeAddress", &F::nodeAddress, 1051, "节点地址"),
    text("network.networkNumber", &F::networkNumber, 1050, "网络号"),
    text("network.socket", &F::gatewaySocket, 1052, "端口号"),
    flag("notice.msgPopUp", &F::msgPopUp, 1063, "文件个数超限弹出提示"),
    integer("notice.msgLimit", &F::msgLimit, 1064, "超限文件个数"),
    integer("notice.keepInfoDays", &F::keepInfoDays, 1065, "公告信息保留天数"),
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
