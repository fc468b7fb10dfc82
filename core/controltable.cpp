// The settings form's window as data: every control of form resource 102 with its label.
#include "controltable.h"

#include <iterator>

// Holds the settings form as constant tables and answers two lookups by control id. The form's
// captions come first, then the group boxes, the controls, the drop-down lists and the Level-2
// labels whose text depends on the market. Tables refer to each other by value: a control's group
// is an index into kGroupBoxes, and its id or label id finds its row in kSelectors or
// kLevel2Labels. Compile-time checks stop the build when a table has fewer written rows than the
// header's count. Nothing here changes at run time, so the pointers that findControl and
// findSelector return stay valid for the whole run.
const char* const kFormCaption = "TolvarL2数据转码机设定程序(B016)";
// A const at namespace scope is private to its source file by default. The extern declarations in
// the header are what make these texts and the tables below visible to other files, so the header
// must stay included here.
const char* const kFormFontName = "宋体";
const char* const kAboutCaption = "关于 ROVEXSet";
// A separate text from kFormCaption, ending in its own number. Changing one does not change the
// other, and the header repeats both in comments that have to be kept in step.
const char* const kAboutText = "TolvarL2数据转码机设定程序(B004)";
const char* const kAboutOk = "确定";
// In a Windows menu text the ampersand makes the next letter the access key, here A. The history
// entry of the same menu uses H, so the two do not compete for one key.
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

// The rows are written in formcontrols.def, with the ids they define.
constexpr ControlDef kControlRows[] = {
#define ROVEX_CONTROL(id, number, kind, group, text, labelId, ...)                                 \
    {ControlId::id, ControlKind::kind, group, text, ControlId::labelId, __VA_ARGS__},
#include "formcontrols.def"
};

namespace {
// Builds one row of kSelectors. N is deduced from the array itself, so the count follows when
// entries are added to or removed from a choice list, and no number has to be edited here. The
// parameter is a reference to an array, so passing a plain pointer, whose length is unknown, does
// not compile.
template <std::size_t N> constexpr SelectorDef selector(ControlId id, const Choice (&entries)[N]) {
    // The row keeps only the address of the entries, not a copy. The choice arrays must therefore
    // have static storage, which the constexpr table below requires anyway. Two rows may share one
    // array: L1Market and L2Market both use kMarkets2, so a change to that list shows in both.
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

// The resource numbers of the controls and of the labels with ids of their own.
constexpr int kIdNumbers[] = {
#define ROVEX_CONTROL(id, number, ...) number,
#define ROVEX_LABEL(id, number) number,
#include "formcontrols.def"
};

// No two controls or labels share a resource number (an enum takes two names for one value
// without a word).
constexpr bool idNumbersDistinct() {
    for (std::size_t i = 0; i < std::size(kIdNumbers); ++i) {
        for (std::size_t j = i + 1; j < std::size(kIdNumbers); ++j) {
            if (kIdNumbers[i] == kIdNumbers[j])
                return false;
        }
    }
    return true;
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
static_assert(idNumbersDistinct(), "each resource number names one control or label");
static_assert(controlsAgree());
static_assert(exchangePlacesTakenOnce(),
              "every control but the buttons has one place in the exchange");

// Searches by the control's own id, never by labelId, so asking for L2ServerIpLabel gives null
// although a row mentions it. For StartTime the result is the row with rectangle {86, 77, 53, 12}.
// Positions are measured from the form and not from the group box, whose corner is at 12, 46.
const ControlDef* findControl(ControlId id) {
    // The loop variable must stay a reference. The function returns its address, and a copy would
    // be gone when the function ends.
    for (const ControlDef& control : kControls) {
        // The first match wins, so ids have to be unique in the table; a second row with the same
        // id would never be found.
        if (control.id == id)
            return &control;
    }
    // Reached for ControlId::None and for label ids, which no row has as its own id. Callers must
    // test for null before using the result, as labelOf and groupOf do.
    return nullptr;
}

// Finds a list by id because the rows of kSelectors do not follow the tab order of kControls:
// ProxyMode is second here but comes after SendMode, HkMode and L1Market there. A position in one
// table must not be used in the other.
const SelectorDef* findSelector(ControlId id) {
    for (const SelectorDef& selector : kSelectors) {
        // The entries and the count belong together: valid indexes run from 0 to count - 1.
        if (selector.id == id)
            return &selector;
    }
    // The answer for edits, check boxes and buttons, which have no entries.
    return nullptr;
}
