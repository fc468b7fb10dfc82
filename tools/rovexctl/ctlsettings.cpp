// The name table: the settings table's named rows in the form's order, each group row once per
// market.
#include "ctlsettings.h"

#include "ctltext.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace {

// Turns the listed rows of kSettings into one flat vector of named definitions and answers lookups
// by name, by position, and by row with market. settingDefs builds the vector on its first call
// and leaves it unchanged afterwards, so pointers handed out by findSetting and settingOf stay
// valid and settingIndex can subtract addresses. buildDefs sorts and groups the rows, and expand
// fills in each definition, with label and choice texts converted from GBK to UTF-8.
std::string utf8(const char* gbk) {
    std::string text;
    gbkToUtf8(gbk, text);
    return text;
}

// The label beside the row's control in the row's layout: the Shenzhen Level-2 layout relabels
// some of its group's controls.
std::string labelOf(const SettingRow& row) {
    const ControlDef* control = findControl(row.control);
    if (!control)
        return std::string();
    if (row.group == MarketGroup::Level2 && row.market == 1) {
        for (const Level2LabelDef& label : kLevel2Labels) {
            if (label.id == control->labelId)
                return utf8(label.shenzhen);
        }
    }
    // Also reached by a Level-2 row of market 1 whose label id has no entry in kLevel2Labels.
    return utf8(control->text);
}

ValueKind valueKind(SettingKind kind) {
    switch (kind) {
    case SettingKind::Text:
    case SettingKind::Constant:
        return ValueKind::Text;
    case SettingKind::Flag:
        return ValueKind::Flag;
    case SettingKind::Integer:
        return ValueKind::Integer;
    case SettingKind::Choice:
        return ValueKind::Selector;
    }
    return ValueKind::Text;
}

// Keeps the address of row, which settingOf later compares, so row must be the table's own element
// and not a copy.
SettingDef expand(const SettingRow& row, std::string name, int market) {
    SettingDef def{std::move(name),
                   valueKind(row.kind),
                   row.group,
                   market,
                   row.text,
                   row.number,
                   nullptr,
                   0,
                   {},
                   row.control,
                   labelOf(row),
                   row.secret,
                   &row};
    // Other kinds keep null choices and a count of 0. choiceLabels runs parallel to choices, so
    // one index serves both.
    if (row.kind == SettingKind::Choice) {
        def.choices = row.choices;
        def.choiceCount = row.choiceCount;
        for (int i = 0; i < row.choiceCount; ++i)
            def.choiceLabels.push_back(utf8(row.choices[i].text));
    }
    return def;
}

// Where a row stands in the list: the form's reading order of its control (the controls outside
// the group boxes, then box by box in the boxes' order, each top to bottom and left to right),
// except that in a box the rows of no market come before a group's rows, which are listed
// market by market, one layout after the other.
struct ListPlace {
    int box;
    int ofGroup;
    int market;
    int top;
    int left;

    bool operator<(const ListPlace& other) const {
        return std::tie(box, ofGroup, market, top, left) <
               std::tie(other.box, other.ofGroup, other.market, other.top, other.left);
    }
};

ListPlace listPlace(const SettingRow& row) {
    const ControlDef* control = findControl(row.control);
    const int ofGroup = row.group == MarketGroup::None ? 0 : 1;
    if (!control)
        return {kGroupNotice + 1, ofGroup, row.market, 0, 0};
    return {control->group, ofGroup, row.market, control->rect.y, control->rect.x};
}

// Rows of a group that follow each other in the list and hold for the same markets are one block,
// listed market by market ("openClose.sh.*", then "openClose.sz.*", ...).
std::vector<SettingDef> buildDefs() {
    std::vector<const SettingRow*> rows;
    for (const SettingRow& row : kSettings) {
        if (row.name)
            rows.push_back(&row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const SettingRow* a, const SettingRow* b) {
        return listPlace(*a) < listPlace(*b);
    });
    std::vector<SettingDef> defs;
    for (std::size_t first = 0; first < rows.size();) {
        const SettingRow& head = *rows[first];
        if (head.group == MarketGroup::None) {
            defs.push_back(expand(head, head.name, 0));
            ++first;
            continue;
        }
        std::size_t end = first + 1;
        while (end < rows.size() && rows[end]->group == head.group &&
               rows[end]->market == head.market)
            ++end;
        const SettingRow* markets = marketRow(head.group);
        for (int m = 0; m < markets->choiceCount; ++m) {
            if (!rowOfMarket(head, m))
                continue;
            for (std::size_t r = first; r < end; ++r)
                defs.push_back(expand(*rows[r], settingName(*rows[r], m), m));
        }
        first = end;
    }
    return defs;
}

} // namespace

const std::vector<SettingDef>& settingDefs() {
    static const std::vector<SettingDef> defs = buildDefs();
    return defs;
}

// def must be an element of settingDefs() itself; the address of a copy gives a meaningless index.
std::size_t settingIndex(const SettingDef& def) {
    return static_cast<std::size_t>(&def - settingDefs().data());
}

const SettingDef* findSetting(const std::string& name) {
    static const std::unordered_map<std::string, const SettingDef*> index = [] {
        std::unordered_map<std::string, const SettingDef*> byName;
        // emplace keeps the first definition if a name occurs twice.
        for (const SettingDef& def : settingDefs())
            byName.emplace(def.name, &def);
        return byName;
    }();
    const auto found = index.find(name);
    return found == index.end() ? nullptr : found->second;
}

// A linear search by row address. market is ignored for a row without a group.
const SettingDef* settingOf(const SettingRow* row, int market) {
    for (const SettingDef& def : settingDefs()) {
        if (row && def.row == row && (def.group == MarketGroup::None || def.market == market))
            return &def;
    }
    return nullptr;
}
