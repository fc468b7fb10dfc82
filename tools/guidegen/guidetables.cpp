// The operator's guide's settings tables: one table per group of the form, a row per control
// and storage place, each row's description kept from the guide by its label.
#include "guidetables.h"

#include "configfiles.h"
#include "controltable.h"
#include "mgbk.h"
#include "settingstable.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Rewrites the settings tables of a guide text from the form's tables, leaving the text around
// them as it was. writeGuideTables walks the marker pairs and passes each table's old body through
// descriptions to tableOf. That builds its rows with rowsOfControl, which gathers the settings
// rows of a control into Places and has the cells written by placeText, valuesText and nameText.
// The label is the only link between an old row and its new one, so a description lasts only as
// long as its label stays the same. Problems are collected in the caller's vector beside the text.
const char* const kBegin = "<!-- BEGIN SETTINGS ";
const char* const kEnd = "<!-- END SETTINGS -->";
const char* const kTopName = "窗口顶部"; // the controls outside the group boxes
// The dashes give the columns' widths in the rendered page.
const char* const kHeader =
    "| 标签 | 作用 | 保存位置 | 取值 | rovexctl 名称 |\n"
    "| ---------- | ------------------------------ | ------------------------- | --------------- | "
    "-------------------- |\n";

// Null gives an empty string, and text that does not convert comes back with its bytes unchanged.
std::string utf8(const char* gbk) {
    std::string text;
    if (!gbk || !MGbkToUtf8(gbk, std::strlen(gbk), text))
        return gbk ? gbk : "";
    return text;
}

std::string code(const std::string& text) {
    return "`" + text + "`";
}

// The markets a row is stored for: its own, or every market of its group.
std::vector<int> marketsOf(const SettingRow& row) {
    // A row of no group has no market to list, so kAnyMarket stands as its single entry.
    if (row.group == MarketGroup::None)
        return {kAnyMarket};
    if (row.market != kAnyMarket)
        return {row.market};
    std::vector<int> markets;
    const SettingRow* selector = marketRow(row.group);
    // A market's number is its index among the selector's choices: three choices give the markets
    // 0, 1 and 2.
    for (int m = 0; selector && m < selector->choiceCount; ++m)
        markets.push_back(m);
    return markets;
}

std::string marketText(MarketGroup group, int market) {
    const SettingRow* selector = marketRow(group);
    if (!selector || market < 0 || market >= selector->choiceCount)
        return "";
    return utf8(selector->choices[market].text);
}

std::string marketToken(MarketGroup group, int market) {
    const SettingRow* selector = marketRow(group);
    if (!selector || market < 0 || market >= selector->choiceCount)
        return "";
    return selector->choices[market].token;
}

// One table row: the rows of a control that share a file and key (one per market).
struct Place {
    // The texts of a place are written from the front row alone, so rows sharing a file and key
    // must also agree in section, group, kind and rule.
    std::vector<const SettingRow*> rows;
    // Not parallel to rows: one row stored for a whole group adds all the markets of that group
    // here.
    std::vector<int> markets;
};

std::string placeText(const Place& place) {
    const SettingRow& row = *place.rows.front();
    switch (row.file) {
    case SettingFile::None:
        return "不保存";
    case SettingFile::Driver:
        return "驱动设置文件，节 " + code(std::string("[") + kCommunicationSection + "]") +
               "，键 " + code(row.key);
    case SettingFile::Gateway:
        return code(kGatewayIni) + "，节 " + code(std::string("[") + kGatewaySection + "]") +
               "，键 " + code(row.key);
    case SettingFile::Rovex:
        break;
    }
    std::string sections;
    // A fixed section is named once. Without one, each market of the place has its own section,
    // listed with the market's name in brackets behind it.
    if (row.section) {
        sections = code(std::string("[") + row.section + "]");
    } else {
        for (std::size_t i = 0; i < place.markets.size(); ++i) {
            const int m = place.markets[i];
            if (i > 0)
                sections += "、";
            sections += code(std::string("[") + marketSection(row.group, m) + "]") + "（" +
                        marketText(row.group, m) + "）";
        }
    }
    return code(kRovexIni) + "，节 " + sections + "，键 " + code(row.key);
}

std::string choicesText(const Choice* choices, int count, bool withCodes) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += "、";
        text += utf8(choices[i].text);
        if (withCodes)
            text += " = " + std::to_string(choices[i].code);
    }
    return text;
}

std::string valuesText(const SettingRow& row) {
    switch (row.kind) {
    case SettingKind::Flag:
        return "勾选 = 1，不勾选 = 0";
    case SettingKind::Choice:
        return choicesText(row.choices, row.choiceCount, true);
    case SettingKind::Integer:
        return "整数；文件中没有此键时为 " + std::to_string(row.def);
    case SettingKind::Constant:
        // The market selector is of the Constant kind yet has choices, so these are listed,
        // without codes, in place of a fixed value.
        if (row.role == SettingRole::MarketIndex)
            return choicesText(row.choices, row.choiceCount, false);
        return std::string("固定为 ") + (row.constant ? row.constant : "");
    // Text leaves the switch because its wording depends on the rule below.
    case SettingKind::Text:
        break;
    }
    switch (row.rule) {
    case SettingRule::Port:
        return "1 到 65535 的整数";
    case SettingRule::Count:
        return "不小于 0 的整数";
    case SettingRule::Time:
        return "3 到 6 位数字";
    case SettingRule::None:
        break;
    }
    // Reached only when no rule applies, so a secret with a rule shows the rule's wording instead.
    if (row.secret)
        return "文字，显示为 *";
    return "文字";
}

std::string nameText(const Place& place) {
    const SettingRow& row = *place.rows.front();
    if (!row.name)
        return "—";
    if (row.group == MarketGroup::None)
        return code(row.name);
    std::string tokens;
    // The tokens are joined without spaces, as they go between braces in the name.
    for (std::size_t i = 0; i < place.markets.size(); ++i)
        tokens += (i > 0 ? "," : "") + marketToken(row.group, place.markets[i]);
    // The name is made for the first market, then that market's token is widened to the list. With
    // the tokens x and y, a.x.b becomes a.{x,y}.b. The dots are part of the search so that the
    // token is not matched inside a longer word; when it is not found, the first market's name
    // stands.
    std::string name = settingName(row, place.markets.front());
    const std::string first = "." + marketToken(row.group, place.markets.front()) + ".";
    const std::size_t at = name.find(first);
    if (place.markets.size() > 1 && at != std::string::npos)
        name.replace(at, first.size(), ".{" + tokens + "}.");
    return code(name);
}

// The label a control shows for the Level-2 market of row (the Shenzhen layout renames some).
std::string labelOf(const ControlDef& control, const SettingRow* row) {
    // Market 1 is the one whose layout takes the Shenzhen labels; a control absent from
    // kLevel2Labels falls through to its own text.
    if (row && row->group == MarketGroup::Level2 && row->market == 1) {
        for (const Level2LabelDef& label : kLevel2Labels) {
            if (label.id == control.labelId)
                return utf8(label.shenzhen);
        }
    }
    return utf8(control.text);
}

// The cells are finished text except for the description, which tableOf looks up by label. The
// market serves only to sort the rows.
struct TableRow {
    int market; // the one market whose layout stores the row; kAnyMarket for every layout
    std::string label;
    std::string place;
    std::string values;
    std::string name;
};

std::vector<TableRow> rowsOfControl(const ControlDef& control) {
    std::vector<Place> places;
    for (const SettingRow& row : kSettings) {
        if (row.control != control.id)
            continue;
        Place* same = nullptr;
        for (Place& place : places) {
            const SettingRow& first = *place.rows.front();
            // Keys are compared by content, not by pointer. Two null keys count as the same, and
            // strcmp is reached only when both are set.
            const bool sameKey = (first.key == nullptr && row.key == nullptr) ||
                                 (first.key && row.key && std::strcmp(first.key, row.key) == 0);
            if (first.file == row.file && sameKey)
                same = &place;
        }
        if (!same) {
            places.push_back({});
            // Taken anew after push_back, which may move the elements; the pointer is not kept
            // beyond this settings row.
            same = &places.back();
        }
        same->rows.push_back(&row);
        for (int m : marketsOf(row))
            same->markets.push_back(m);
    }
    std::vector<TableRow> rows;
    // A control with no settings row stores nothing and is listed as a button.
    if (places.empty()) {
        rows.push_back({kAnyMarket, utf8(control.text), "不保存", "按钮", "—"});
        return rows;
    }
    for (const Place& place : places) {
        const SettingRow& row = *place.rows.front();
        std::string label = labelOf(control, &row);
        // Several places mean that the layouts store the control apart. The market's name then
        // goes into the label, which keeps the labels distinct for the lookup of descriptions. A
        // control with one key for market 0 and another for market 1 gives two rows; with one
        // shared key it gives a single row without a market name.
        const int market = places.size() > 1 ? row.market : kAnyMarket;
        if (market != kAnyMarket)
            label += "（" + marketText(row.group, market) + "）";
        rows.push_back({market, label, placeText(place), valuesText(row), nameText(place)});
    }
    return rows;
}

std::string groupName(int group) {
    // kNoGroup must not reach the index into kGroupBoxes. The names returned here are also what
    // the begin markers are compared with, so a changed caption needs its marker in the guide
    // changed too.
    if (group == kNoGroup)
        return kTopName;
    return utf8(kGroupBoxes[group].caption);
}

// The descriptions of a table's rows, by label.
std::map<std::string, std::string> descriptions(const std::string& table) {
    std::map<std::string, std::string> found;
    std::size_t at = 0;
    while (at < table.size()) {
        std::size_t end = table.find('\n', at);
        // The last line may lack its newline; at then passes the end of the table and the loop
        // stops.
        if (end == std::string::npos)
            end = table.size();
        const std::string line = table.substr(at, end - at);
        at = end + 1;
        // The header and the dashes pass this test as well and are stored under their own first
        // cells, where only a control of that very label would find them.
        if (line.rfind("| ", 0) != 0)
            continue;
        // In "| A | text | ..." the label ends at 3, the description starts at 6 and ends at 10,
        // which gives "A" and the four characters "text". A description therefore ends at the
        // first " | " in it.
        const std::size_t labelEnd = line.find(" | ", 2);
        if (labelEnd == std::string::npos)
            continue;
        const std::size_t textEnd = line.find(" | ", labelEnd + 3);
        if (textEnd == std::string::npos)
            continue;
        // When a label occurs twice, the later line's description replaces the earlier one.
        found[line.substr(2, labelEnd - 2)] = line.substr(labelEnd + 3, textEnd - labelEnd - 3);
    }
    return found;
}

std::string tableOf(int group, const std::map<std::string, std::string>& known,
                    std::vector<std::string>& problems) {
    std::vector<TableRow> rows;
    for (const ControlDef& control : kControls) {
        if (control.group != group || control.id == ControlId::Ok ||
            control.id == ControlId::Cancel)
            continue;
        for (TableRow& row : rowsOfControl(control))
            rows.push_back(std::move(row));
    }
    // The rows of every market first, then each market's own, in the form's order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TableRow& a, const TableRow& b) { return a.market < b.market; });
    std::string table = kHeader;
    {
        for (const TableRow& row : rows) {
            const auto description = known.find(row.label);
            std::string text = description == known.end() ? "" : description->second;
            // The dash is what a missing description is written as, so it counts as missing on the
            // next run too and the problem is reported until someone fills it in.
            if (text.empty() || text == "-") {
                problems.push_back(groupName(group) + ": no description for " + row.label);
                text = "-";
            }
            // The first two cells must keep this exact spacing, since descriptions finds them by
            // it on the next run.
            table += "| " + row.label + " | " + text + " | " + row.place + " | " + row.values +
                     " | " + row.name + " |\n";
        }
    }
    return table;
}

} // namespace

std::string writeGuideTables(const std::string& guide, std::vector<std::string>& problems) {
    std::map<std::string, bool> seen;
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t begin = guide.find(kBegin, at);
        if (begin == std::string::npos)
            break;
        const std::size_t nameEnd = guide.find(" -->\n", begin);
        const std::size_t end = guide.find(kEnd, begin);
        // Stopping here leaves at before the broken marker, so the rest of the guide is copied
        // unchanged after the loop.
        if (nameEnd == std::string::npos || end == std::string::npos || end < nameEnd) {
            problems.push_back("a settings table without its end marker");
            break;
        }
        const std::string name =
            guide.substr(begin + std::strlen(kBegin), nameEnd - begin - std::strlen(kBegin));
        // 5 is the length of " -->\n", so the body starts on the line after the marker.
        const std::size_t bodyStart = nameEnd + 5;
        out += guide.substr(at, bodyStart - at);
        // -2 means that no group has matched; kNoGroup cannot say so, as it is itself a group with
        // a table.
        int group = -2;
        for (int g = kNoGroup; g < static_cast<int>(kGroupBoxes.size()); ++g) {
            if (groupName(g) == name)
                group = g;
        }
        const std::string body = guide.substr(bodyStart, end - bodyStart);
        if (group == -2) {
            problems.push_back("a settings table of no group: " + name);
            // The old body is kept, so a mistyped marker name does not cost the descriptions under
            // it.
            out += body;
        } else {
            // A repeated table is reported but still written, with the descriptions from its own
            // body.
            if (seen[name])
                problems.push_back("a second settings table of " + name);
            seen[name] = true;
            out += tableOf(group, descriptions(body), problems);
        }
        // The end marker is not yet copied: it goes out with the text before the next table, or
        // with the tail.
        at = end;
    }
    out += guide.substr(at);
    // The check starts at kNoGroup so that the controls outside the group boxes need their table
    // too.
    for (int g = kNoGroup; g < static_cast<int>(kGroupBoxes.size()); ++g) {
        if (!seen[groupName(g)])
            problems.push_back("no settings table of " + groupName(g) + " (" + kBegin +
                               groupName(g) + " -->)");
    }
    return out;
}
