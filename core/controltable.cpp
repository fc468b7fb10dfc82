// The settings form's window as data: every control of form resource 102 with its label.
#include "controltable.h"

#include <iterator>

const char* const kFormCaption = "TolvarL2数据转码机设定程序(B016)";
const char* const kFormFontName = "宋体";
const char* const kAboutCaption = "关于 ROVEXSet";
const char* const kAboutText = "TolvarL2数据转码机设定程序(B004)";
const char* const kAboutOk = "确定";
const char* const kAboutMenuText = "关于 ROVEXSet(&A)...";
const char* const kHistoryMenuText = "历史版本(&H)...";

// clang-format off
constexpr GroupBoxDef kGroupBoxRows[] = {
    {"开收盘设定",   {12, 46, 135, 101}},
    {"数据设定",     {12, 152, 136, 185}},
    {"L1流配置",     {157, 32, 138, 136}},
    {"数据流代理",   {157, 170, 138, 102}},
    {"L2数据源",     {306, 32, 140, 135}},
    {"服务设定",     {305, 170, 140, 102}},
    {"网络配置",     {157, 274, 138, 63}},
    {"公告信息配置", {305, 274, 139, 63}},
};
// clang-format on

// clang-format off
// id, kind, group, text, label id, label rectangle, control rectangle, flags, exchange place
constexpr ControlDef kControlRows[] = {
    {ControlId::Ok,                 ControlKind::DefaultButton, kNoGroup,        "设定",                  ControlId::None,              {0, 0, 0, 0},      {306, 343, 60, 14},  0, kNotExchanged},
    {ControlId::Cancel,             ControlKind::PushButton,    kNoGroup,        "取消",                  ControlId::None,              {0, 0, 0, 0},      {380, 343, 60, 14},  0, kNotExchanged},
    {ControlId::EnableDay,          ControlKind::CheckBox,      kGroupOpenClose, "收日线",                ControlId::None,              {0, 0, 0, 0},      {20, 112, 58, 10},   0,  2},
    {ControlId::EnableMin,          ControlKind::CheckBox,      kGroupOpenClose, "收分钟线",              ControlId::None,              {0, 0, 0, 0},      {20, 129, 58, 10},   0,  3},
    {ControlId::StartTime,          ControlKind::Edit,          kGroupOpenClose, "开盘时间",              ControlId::None,              {20, 79, 64, 8},   {86, 77, 53, 12},    0,  0},
    {ControlId::EndTime,            ControlKind::Edit,          kGroupOpenClose, "收盘时间",              ControlId::None,              {20, 96, 64, 8},   {86, 94, 53, 12},    0,  1},
    {ControlId::Market,             ControlKind::Selector,      kGroupOpenClose, "市场",                  ControlId::None,              {20, 62, 64, 8},   {86, 60, 53, 12},    0, 30},
    {ControlId::EnableHk,           ControlKind::CheckBox,      kGroupData,      "转换港股",              ControlId::None,              {0, 0, 0, 0},      {20, 167, 58, 10},   0,  4},
    {ControlId::EnableTbzr,         ControlKind::CheckBox,      kGroupData,      "转换特别转让",          ControlId::None,              {0, 0, 0, 0},      {80, 167, 64, 10},   0,  5},
    {ControlId::SendMode,           ControlKind::Selector,      kGroupData,      "转码机发包方式",        ControlId::None,              {20, 202, 64, 8},  {86, 200, 54, 12},   0, 31},
    {ControlId::HkMode,             ControlKind::Selector,      kGroupData,      "港股接受方式",          ControlId::None,              {20, 219, 64, 8},  {86, 217, 54, 12},   0, 35},
    {ControlId::HkDelay,            ControlKind::Edit,          kGroupData,      "港股延时分钟数",        ControlId::None,              {20, 236, 64, 8},  {86, 234, 54, 12},   0,  6},
    {ControlId::RecordsOnce,        ControlKind::Edit,          kGroupData,      "扫库速度调整",          ControlId::None,              {20, 253, 64, 8},  {86, 251, 54, 12},   0,  7},
    {ControlId::BackupDays,         ControlKind::Edit,          kGroupData,      "保留走势天数",          ControlId::None,              {20, 270, 64, 8},  {86, 268, 54, 12},   0,  8},
    {ControlId::L1Market,           ControlKind::Selector,      kGroupLevel1,    "市场",                  ControlId::None,              {165, 48, 64, 8},  {231, 46, 56, 12},   0, 34},
    {ControlId::L1Enable,           ControlKind::CheckBox,      kGroupLevel1,    "启用Level1流",          ControlId::None,              {0, 0, 0, 0},      {165, 64, 122, 10},  0, 10},
    {ControlId::L1ServerIp,         ControlKind::Edit,          kGroupLevel1,    "数据源地址",            ControlId::None,              {165, 82, 64, 8},  {231, 80, 56, 12},   0,  9},
    {ControlId::L1ServerPort,       ControlKind::Edit,          kGroupLevel1,    "请求端口",              ControlId::None,              {165, 99, 64, 8},  {231, 97, 56, 12},   kControlDigits, 11},
    {ControlId::L1PushPort,         ControlKind::Edit,          kGroupLevel1,    "推送端口",              ControlId::None,              {165, 116, 64, 8}, {231, 114, 56, 12},  kControlDigits, 12},
    {ControlId::L1User,             ControlKind::Edit,          kGroupLevel1,    "用户名",                ControlId::None,              {165, 133, 64, 8}, {231, 131, 56, 12},  0, 13},
    {ControlId::L1Password,         ControlKind::Edit,          kGroupLevel1,    "密码",                  ControlId::None,              {165, 150, 64, 8}, {231, 148, 56, 12},  kControlMasked, 14},
    {ControlId::ProxyMode,          ControlKind::Selector,      kGroupProxy,     "代理模式",              ControlId::None,              {165, 186, 64, 8}, {231, 184, 56, 12},  0, 33},
    {ControlId::ProxyIp,            ControlKind::Edit,          kGroupProxy,     "服务器地址",            ControlId::None,              {165, 203, 64, 8}, {231, 201, 56, 12},  0, 15},
    {ControlId::ProxyPort,          ControlKind::Edit,          kGroupProxy,     "代理端口",              ControlId::None,              {165, 220, 64, 8}, {231, 218, 56, 12},  kControlDigits, 16},
    {ControlId::ProxyUser,          ControlKind::Edit,          kGroupProxy,     "用户名",                ControlId::None,              {165, 237, 64, 8}, {231, 235, 56, 12},  0, 17},
    {ControlId::ProxyPassword,      ControlKind::Edit,          kGroupProxy,     "密码",                  ControlId::None,              {165, 254, 64, 8}, {231, 252, 56, 12},  kControlMasked, 18},
    {ControlId::L2ServerIp,         ControlKind::Edit,          kGroupLevel2,    "数据源地址",            ControlId::L2ServerIpLabel,   {314, 82, 64, 8},  {380, 80, 58, 12},   0, 19},
    {ControlId::L2ServerPort,       ControlKind::Edit,          kGroupLevel2,    "请求端口",              ControlId::L2ServerPortLabel, {314, 99, 64, 8},  {380, 97, 58, 12},   0, 20},
    {ControlId::L2PushPort,         ControlKind::Edit,          kGroupLevel2,    "推送端口",              ControlId::L2PushPortLabel,   {314, 116, 64, 8}, {380, 114, 58, 12},  kControlDigits, 21},
    {ControlId::L2User,             ControlKind::Edit,          kGroupLevel2,    "用户名",                ControlId::L2UserLabel,       {314, 133, 64, 8}, {380, 131, 58, 12},  0, 22},
    {ControlId::L2Password,         ControlKind::Edit,          kGroupLevel2,    "密码",                  ControlId::L2PasswordLabel,   {314, 150, 64, 8}, {380, 148, 58, 12},  kControlMasked, 23},
    {ControlId::ServicePort,        ControlKind::Edit,          kGroupService,   "服务端口",              ControlId::None,              {313, 203, 64, 8}, {379, 201, 58, 12},  kControlDigits, 24},
    {ControlId::DataUnitCount,      ControlKind::Edit,          kGroupService,   "同时处理单元数",        ControlId::None,              {313, 220, 64, 8}, {379, 218, 58, 12},  kControlDigits, 25},
    {ControlId::ComUnitCount,       ControlKind::Edit,          kGroupService,   "通讯单元个数",          ControlId::None,              {313, 237, 64, 8}, {379, 235, 58, 12},  kControlDigits, 26},
    {ControlId::MaxConnect,         ControlKind::Edit,          kGroupService,   "最大连接数",            ControlId::None,              {313, 254, 64, 8}, {379, 252, 58, 12},  kControlDigits, 27},
    {ControlId::DataPath,           ControlKind::Edit,          kNoGroup,        "数据主路径",            ControlId::None,              {12, 14, 44, 8},   {58, 12, 180, 12},   kControlReadOnly, 29},
    {ControlId::BrowseDataPath,     ControlKind::PushButton,    kNoGroup,        "浏览",                  ControlId::None,              {0, 0, 0, 0},      {242, 11, 40, 14},   0, kNotExchanged},
    {ControlId::Protocol,           ControlKind::Selector,      kGroupService,   "通讯协议",              ControlId::None,              {313, 186, 64, 8}, {379, 184, 58, 12},  0, 32},
    {ControlId::MarketCount,        ControlKind::Edit,          kNoGroup,        "市场数量",              ControlId::None,              {12, 30, 44, 8},   {58, 28, 40, 12},    kControlReadOnly, 28},
    {ControlId::EnableShort,        ControlKind::CheckBox,      kGroupData,      "启动短线精灵",          ControlId::None,              {0, 0, 0, 0},      {20, 184, 120, 10},  0, 36},
    {ControlId::Keep1MinDays,       ControlKind::Edit,          kGroupData,      "保留1分钟线天数",       ControlId::None,              {20, 287, 64, 8},  {86, 285, 54, 12},   0, 37},
    {ControlId::NetworkNumber,      ControlKind::Edit,          kGroupNetwork,   "网络号",                ControlId::None,              {165, 306, 64, 8}, {231, 304, 56, 12},  0, 38},
    {ControlId::NodeAddress,        ControlKind::Edit,          kGroupNetwork,   "节点地址",              ControlId::None,              {165, 290, 64, 8}, {231, 288, 56, 12},  0, 39},
    {ControlId::GatewaySocket,      ControlKind::Edit,          kGroupNetwork,   "端口号",                ControlId::None,              {165, 322, 64, 8}, {231, 320, 56, 12},  0, 40},
    {ControlId::EnableWriteHisWave, ControlKind::CheckBox,      kGroupOpenClose, "计算历史波幅",          ControlId::None,              {0, 0, 0, 0},      {80, 112, 63, 10},   0, 41},
    {ControlId::L2Market,           ControlKind::Selector,      kGroupLevel2,    "市场",                  ControlId::None,              {314, 48, 64, 8},  {380, 46, 58, 12},   0, 42},
    {ControlId::L2Enable,           ControlKind::CheckBox,      kGroupLevel2,    "启用Level2",            ControlId::None,              {0, 0, 0, 0},      {314, 64, 58, 10},   0, 43},
    {ControlId::SelectDriver,       ControlKind::PushButton,    kGroupLevel2,    "选择驱动",              ControlId::None,              {0, 0, 0, 0},      {380, 62, 50, 14},   kControlHidden, kNotExchanged},
    {ControlId::FiveMinData,        ControlKind::Edit,          kGroupData,      "保留5分钟线天线",       ControlId::None,              {20, 304, 64, 8},  {86, 302, 54, 12},   0, 44},
    {ControlId::MsgPopUp,           ControlKind::CheckBox,      kGroupNotice,    "文件个数超限弹出提示",  ControlId::None,              {0, 0, 0, 0},      {313, 289, 123, 10}, 0, 45},
    {ControlId::MsgLimit,           ControlKind::Edit,          kGroupNotice,    "超限文件个数",          ControlId::None,              {313, 306, 64, 8}, {379, 304, 57, 12},  0, 46},
    {ControlId::KeepInfoDays,       ControlKind::Edit,          kGroupNotice,    "公告信息保留天数",      ControlId::None,              {313, 322, 64, 8}, {379, 320, 57, 12},  0, 47},
    {ControlId::EnableMktdt,        ControlKind::CheckBox,      kNoGroup,        "上海市场使用MKTDT行情", ControlId::None,              {0, 0, 0, 0},      {306, 13, 120, 10},  0, 48},
};
// clang-format on

namespace {
template <std::size_t N> constexpr SelectorDef selector(ControlId id, const Choice (&entries)[N]) {
    return {id, entries, static_cast<int>(N)};
}
} // namespace

// clang-format off
constexpr SelectorDef kSelectorRows[] = {
    selector(ControlId::Market,    kMarkets3),
    selector(ControlId::ProxyMode, kProxyModeChoices),
    selector(ControlId::L1Market,  kMarkets2),
    selector(ControlId::Protocol,  kProtocolChoices),
    selector(ControlId::HkMode,    kHkModeChoices),
    selector(ControlId::SendMode,  kSendModeChoices),
    selector(ControlId::L2Market,  kMarkets2),
};

constexpr Level2LabelDef kLevel2LabelRows[] = {
    {ControlId::L2ServerIpLabel,   "数据源地址", "驱动路径"},
    {ControlId::L2ServerPortLabel, "请求端口",   "上级源地址"},
    {ControlId::L2PushPortLabel,   "推送端口",   "上级源端口"},
};
// clang-format on

constexpr TableRows<GroupBoxDef> kGroupBoxes{kGroupBoxRows};
constexpr TableRows<ControlDef> kControls{kControlRows};
constexpr TableRows<SelectorDef> kSelectors{kSelectorRows};
constexpr TableRows<Level2LabelDef> kLevel2Labels{kLevel2LabelRows};

namespace {

// How many rows of rows have id as their member.
template <typename Row, std::size_t N>
constexpr int rowsWith(const Row (&rows)[N], ControlId Row::*member, ControlId id) {
    int found = 0;
    for (const Row& row : rows)
        found += row.*member == id ? 1 : 0;
    return found;
}

// Each control has its id once, each selector control its one list of entries and nothing
// else one, and each relabelled label belongs to a control.
constexpr bool controlsAgree() {
    for (const ControlDef& control : kControlRows) {
        if (rowsWith(kControlRows, &ControlDef::id, control.id) != 1)
            return false;
        const int lists = rowsWith(kSelectorRows, &SelectorDef::id, control.id);
        if (lists != (control.kind == ControlKind::Selector ? 1 : 0))
            return false;
    }
    for (const SelectorDef& selector : kSelectorRows) {
        if (rowsWith(kControlRows, &ControlDef::id, selector.id) != 1)
            return false;
    }
    for (const Level2LabelDef& label : kLevel2LabelRows) {
        if (rowsWith(kControlRows, &ControlDef::labelId, label.id) != 1)
            return false;
    }
    return true;
}

// Every control but the buttons has its place in the exchange, and each place is taken once.
constexpr bool exchangePlacesTakenOnce() {
    int exchanged = 0;
    for (const ControlDef& control : kControlRows) {
        const bool button =
            control.kind == ControlKind::PushButton || control.kind == ControlKind::DefaultButton;
        if (button != (control.exchange == kNotExchanged))
            return false;
        exchanged += button ? 0 : 1;
    }
    for (int place = 0; place < exchanged; ++place) {
        int controls = 0;
        for (const ControlDef& control : kControlRows)
            controls += control.exchange == place ? 1 : 0;
        if (controls != 1)
            return false;
    }
    return true;
}

} // namespace

static_assert(std::size(kGroupBoxRows) == kGroupNotice + 1, "one group box per GroupBoxIndex");
static_assert(controlsAgree());
static_assert(exchangePlacesTakenOnce(),
              "every control but the buttons has one place in the exchange");

const ControlDef* findControl(ControlId id) {
    for (const ControlDef& control : kControls) {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

const SelectorDef* findSelector(ControlId id) {
    for (const SelectorDef& selector : kSelectors) {
        if (selector.id == id)
            return &selector;
    }
    return nullptr;
}
