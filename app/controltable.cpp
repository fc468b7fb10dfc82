// The settings form's window as data: every control of form resource 102 with its label.
#include "controltable.h"

// Describes the settings window as constant tables: its texts, group boxes, controls, selector
// entries and the Level-2 labels that change with the market. Control rows point at group boxes by
// index, while selector and label rows are tied to controls by id, so the tables have to agree
// with each other. The settings form walks them to fill lists, mark read-only boxes and swap
// labels; the field checks look up group and label names here for their messages. The two lookups
// at the end search by id and return pointers into the tables.
const char* const kFormCaption = "TolvarL2数据转码机设定程序(B016)";
// dialogFont passes this name through fromGbk, so the bytes of the literal have to be GBK in the
// built program.
const char* const kFormFontName = "宋体";
const char* const kAboutCaption = "关于 ROVEXSet";
const char* const kAboutText = "TolvarL2数据转码机设定程序(B004)";
const char* const kAboutOk = "确定";
// The ampersand makes A the access key of the menu entry.
const char* const kAboutMenuText = "关于 ROVEXSet(&A)...";

// A row's position is its key: the group number of a control row indexes this table, so moving a
// row puts controls under another caption. A control with group -1 has no box and must not be used
// as an index. Rectangles are x, y, width and height in dialog units: {12, 46, 135, 101} runs from
// x 12 to 147 and from y 46 to 147.
const GroupBoxDef kGroupBoxes[8] = {
    {"开收盘设定", {12, 46, 135, 101}}, {"数据设定", {12, 152, 136, 185}},
    {"L1流配置", {157, 32, 138, 136}},  {"数据流代理", {157, 170, 138, 102}},
    {"L2数据源", {306, 32, 140, 135}},  {"服务设定", {305, 170, 140, 102}},
    {"网络配置", {157, 274, 138, 63}},  {"公告信息配置", {305, 274, 139, 63}},
};

// id, kind, group, text, label id, label rectangle, control rectangle, flags
const ControlDef kControls[53] = {
    {1, ControlKind::DefaultButton, -1, "设定", -1, {0, 0, 0, 0}, {306, 343, 60, 14}, 0},
    {2, ControlKind::PushButton, -1, "取消", -1, {0, 0, 0, 0}, {380, 343, 60, 14}, 0},
    {1000, ControlKind::CheckBox, 0, "收日线", -1, {0, 0, 0, 0}, {20, 112, 58, 10}, 0},
    {1001, ControlKind::CheckBox, 0, "收分钟线", -1, {0, 0, 0, 0}, {20, 129, 58, 10}, 0},
    {1002, ControlKind::Edit, 0, "开盘时间", -1, {20, 79, 64, 8}, {86, 77, 53, 12}, 0},
    {1003, ControlKind::Edit, 0, "收盘时间", -1, {20, 96, 64, 8}, {86, 94, 53, 12}, 0},
    {1004, ControlKind::Selector, 0, "市场", -1, {20, 62, 64, 8}, {86, 60, 53, 12}, 0},
    {1005, ControlKind::CheckBox, 1, "转换港股", -1, {0, 0, 0, 0}, {20, 167, 58, 10}, 0},
    {1006, ControlKind::CheckBox, 1, "转换特别转让", -1, {0, 0, 0, 0}, {80, 167, 64, 10}, 0},
    {1007, ControlKind::Selector, 1, "转码机发包方式", -1, {20, 202, 64, 8}, {86, 200, 54, 12}, 0},
    {1008, ControlKind::Selector, 1, "港股接受方式", -1, {20, 219, 64, 8}, {86, 217, 54, 12}, 0},
    {1009, ControlKind::Edit, 1, "港股延时分钟数", -1, {20, 236, 64, 8}, {86, 234, 54, 12}, 0},
    {1010, ControlKind::Edit, 1, "扫库速度调整", -1, {20, 253, 64, 8}, {86, 251, 54, 12}, 0},
    {1011, ControlKind::Edit, 1, "保留走势天数", -1, {20, 270, 64, 8}, {86, 268, 54, 12}, 0},
    {1013, ControlKind::Selector, 2, "市场", -1, {165, 48, 64, 8}, {231, 46, 56, 12}, 0},
    {1015, ControlKind::CheckBox, 2, "启用Level1流", -1, {0, 0, 0, 0}, {165, 64, 122, 10}, 0},
    {1014, ControlKind::Edit, 2, "数据源地址", -1, {165, 82, 64, 8}, {231, 80, 56, 12}, 0},
    {1016,
     ControlKind::Edit,
     2,
     "请求端口",
     -1,
     {165, 99, 64, 8},
     {231, 97, 56, 12},
     kControlDigits},
    {1017,
     ControlKind::Edit,
     2,
     "推送端口",
     -1,
     {165, 116, 64, 8},
     {231, 114, 56, 12},
     kControlDigits},
    {1018, ControlKind::Edit, 2, "用户名", -1, {165, 133, 64, 8}, {231, 131, 56, 12}, 0},
    {1019, ControlKind::Edit, 2, "密码", -1, {165, 150, 64, 8}, {231, 148, 56, 12}, kControlMasked},
    {1020, ControlKind::Selector, 3, "代理模式", -1, {165, 186, 64, 8}, {231, 184, 56, 12}, 0},
    {1021, ControlKind::Edit, 3, "服务器地址", -1, {165, 203, 64, 8}, {231, 201, 56, 12}, 0},
    {1022,
     ControlKind::Edit,
     3,
     "代理端口",
     -1,
     {165, 220, 64, 8},
     {231, 218, 56, 12},
     kControlDigits},
    {1023, ControlKind::Edit, 3, "用户名", -1, {165, 237, 64, 8}, {231, 235, 56, 12}, 0},
    {1024, ControlKind::Edit, 3, "密码", -1, {165, 254, 64, 8}, {231, 252, 56, 12}, kControlMasked},
    {1027, ControlKind::Edit, 4, "数据源地址", 1056, {314, 82, 64, 8}, {380, 80, 58, 12}, 0},
    {1028, ControlKind::Edit, 4, "请求端口", 1057, {314, 99, 64, 8}, {380, 97, 58, 12}, 0},
    {1029,
     ControlKind::Edit,
     4,
     "推送端口",
     1058,
     {314, 116, 64, 8},
     {380, 114, 58, 12},
     kControlDigits},
    {1030, ControlKind::Edit, 4, "用户名", 1059, {314, 133, 64, 8}, {380, 131, 58, 12}, 0},
    {1031,
     ControlKind::Edit,
     4,
     "密码",
     1060,
     {314, 150, 64, 8},
     {380, 148, 58, 12},
     kControlMasked},
    {1033,
     ControlKind::Edit,
     5,
     "服务端口",
     -1,
     {313, 203, 64, 8},
     {379, 201, 58, 12},
     kControlDigits},
    {1034,
     ControlKind::Edit,
     5,
     "同时处理单元数",
     -1,
     {313, 220, 64, 8},
     {379, 218, 58, 12},
     kControlDigits},
    {1035,
     ControlKind::Edit,
     5,
     "通讯单元个数",
     -1,
     {313, 237, 64, 8},
     {379, 235, 58, 12},
     kControlDigits},
    {1036,
     ControlKind::Edit,
     5,
     "最大连接数",
     -1,
     {313, 254, 64, 8},
     {379, 252, 58, 12},
     kControlDigits},
    {1038,
     ControlKind::Edit,
     -1,
     "数据主路径",
     -1,
     {12, 14, 44, 8},
     {58, 12, 180, 12},
     kControlReadOnly},
    {1039, ControlKind::PushButton, -1, "浏览", -1, {0, 0, 0, 0}, {242, 11, 40, 14}, 0},
    {1040, ControlKind::Selector, 5, "通讯协议", -1, {313, 186, 64, 8}, {379, 184, 58, 12}, 0},
    {1041,
     ControlKind::Edit,
     -1,
     "市场数量",
     -1,
     {12, 30, 44, 8},
     {58, 28, 40, 12},
     kControlReadOnly},
    {1048, ControlKind::CheckBox, 1, "启动短线精灵", -1, {0, 0, 0, 0}, {20, 184, 120, 10}, 0},
    {1049, ControlKind::Edit, 1, "保留1分钟线天数", -1, {20, 287, 64, 8}, {86, 285, 54, 12}, 0},
    {1050, ControlKind::Edit, 6, "网络号", -1, {165, 306, 64, 8}, {231, 304, 56, 12}, 0},
    {1051, ControlKind::Edit, 6, "节点地址", -1, {165, 290, 64, 8}, {231, 288, 56, 12}, 0},
    {1052, ControlKind::Edit, 6, "端口号", -1, {165, 322, 64, 8}, {231, 320, 56, 12}, 0},
    {1012, ControlKind::CheckBox, 0, "计算历史波幅", -1, {0, 0, 0, 0}, {80, 112, 63, 10}, 0},
    {1054, ControlKind::Selector, 4, "市场", -1, {314, 48, 64, 8}, {380, 46, 58, 12}, 0},
    {1055, ControlKind::CheckBox, 4, "启用Level2", -1, {0, 0, 0, 0}, {314, 64, 58, 10}, 0},
    {1061,
     ControlKind::PushButton,
     4,
     "选择驱动",
     -1,
     {0, 0, 0, 0},
     {380, 62, 50, 14},
     kControlHidden},
    {1062, ControlKind::Edit, 1, "保留5分钟线天线", -1, {20, 304, 64, 8}, {86, 302, 54, 12}, 0},
    {1063,
     ControlKind::CheckBox,
     7,
     "文件个数超限弹出提示",
     -1,
     {0, 0, 0, 0},
     {313, 289, 123, 10},
     0},
    {1064, ControlKind::Edit, 7, "超限文件个数", -1, {313, 306, 64, 8}, {379, 304, 57, 12}, 0},
    {1065, ControlKind::Edit, 7, "公告信息保留天数", -1, {313, 322, 64, 8}, {379, 320, 57, 12}, 0},
    {1066,
     ControlKind::CheckBox,
     -1,
     "上海市场使用MKTDT行情",
     -1,
     {0, 0, 0, 0},
     {306, 13, 120, 10},
     0},
};

namespace {
// List position is the stored number: choosing 联交所 gives marketIndex 2. Reordering the names would
// change what existing numbers mean.
const char* const kMarkets3[] = {"上交所", "深交所", "联交所"};
const char* const kProxyModes[] = {"不用代理", "普通代理", "USB代理"};
// Shared by the Level-1 and Level-2 market selectors. 深交所 has to stay at index 1, because the
// Level-2 handler and labelOf both compare the market with 1.
const char* const kMarkets2[] = {"上交所", "深交所"};
// TCP is stored as protocol 0 and SPX as 1.
const char* const kProtocols[] = {"TCP", "SPX"};
const char* const kHkModes[] = {"播报", "读库"};
// UDP is stored as sendMode 0 and IPX as 1.
const char* const kSendModes[] = {"UDP", "IPX"};
} // namespace

// One row for each control of kind Selector. The count is written by hand and bounds the loop in
// onInitDialog, so it must match the array's length: a larger number reads past the end, a smaller
// one hides the last entries.
const SelectorDef kSelectors[7] = {
    {1004, kMarkets3, 3}, {1020, kProxyModes, 3}, {1013, kMarkets2, 2}, {1040, kProtocols, 2},
    {1008, kHkModes, 2},  {1007, kSendModes, 2},  {1054, kMarkets2, 2},
};

// The ids are those of the static labels, found as label id in the control rows: 1056 stands
// beside edit 1027, 1057 beside 1028 and 1058 beside 1029. The first text is for Shanghai, the
// second for Shenzhen. Labels 1059 and 1060 have no row, so user name and password read the same
// for both markets.
const Level2LabelDef kLevel2Labels[3] = {
    {1056, "数据源地址", "驱动路径"},
    {1057, "请求端口", "上级源地址"},
    {1058, "推送端口", "上级源端口"},
};

// Scans the table from the start. The result points into static data, so it stays valid and must
// not be freed.
const ControlDef* findControl(int id) {
    // Iterating by reference matters: a copy would make the returned address dangle.
    for (const ControlDef& control : kControls) {
        if (control.id == id)
            return &control;
    }
    // Label ids such as 1056 also end here, since they are not controls of their own. Callers have
    // to test for null.
    return nullptr;
}

// Gives null for a control without a list, for example edit 1002, as well as for an unknown id.
const SelectorDef* findSelector(int id) {
    for (const SelectorDef& selector : kSelectors) {
        if (selector.id == id)
            return &selector;
    }
    return nullptr;
}
