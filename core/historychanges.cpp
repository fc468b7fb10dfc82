// What a save changes: its settings read from the files' bytes before and after, and the diff.
#include "historychanges.h"

#include "configfiles.h"
#include "controltable.h"
#include "mfile.h"
#include "minifile.h"
#include "settingstable.h"
#include "textdiff.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

// Derives what the history records and shows from the bytes of each file before and after a save.
// historyFiles() picks the changing files out of a save's plan; historyChanges() and historyDiff()
// take such a list and compare its two sides. Both rely on storedSettings(), which maps the
// settings table to sections and keys, so a row marked secret there is masked in the change list
// and in the diff alike. Only the texts for display are masked: the HistoryFile bytes keep the
// real values.
const char* const kMaskedValue = "********";

namespace {

// A value no key holds: ReadString gives it back for an absent key.
const char* const kAbsent = "\x01";

// Any path other than the two known names counts as a driver file. The comparison is exact,
// including case.
SettingFile fileKind(const std::string& path) {
    if (path == kRovexIni)
        return SettingFile::Rovex;
    return path == kGatewayIni ? SettingFile::Gateway : SettingFile::Driver;
}

// A section of the file and the row stored there, for one market of the row's group.
struct Stored {
    const SettingRow* row;
    // The row's own market in a driver file, an index into the group's market choices in
    // rovex.ini, and 0 where no market applies.
    int market;
    const char* section;
};

// Every place of kind's file that holds a setting, in table order.
std::vector<Stored> storedSettings(SettingFile kind) {
    std::vector<Stored> places;
    for (const SettingRow& row : kSettings) {
        if (row.file != kind || !row.key)
            continue;
        if (kind == SettingFile::Driver) {
            places.push_back({&row, row.market, kCommunicationSection});
            continue;
        }
        if (kind == SettingFile::Gateway) {
            places.push_back({&row, 0, kGatewaySection});
            continue;
        }
        if (row.group == MarketGroup::None) {
            places.push_back({&row, 0, row.section});
            continue;
        }
        // A grouped row is stored once per market, each in its own section. With three market
        // choices of which the row applies to two, it yields two places; a group without a market
        // row yields none.
        const SettingRow* markets = marketRow(row.group);
        for (int m = 0; markets && m < markets->choiceCount; ++m) {
            if (rowOfMarket(row, m) && marketSection(row.group, m))
                places.push_back({&row, m, marketSection(row.group, m)});
        }
    }
    return places;
}

// An absent key and an empty one both give the empty text. That test comes before the mask, so a
// password that was never set does not appear as set.
std::string shownValue(const Stored& place, const std::string& stored) {
    if (stored == kAbsent || stored.empty())
        return std::string();
    if (place.row->secret)
        return kMaskedValue;
    if (place.row->kind == SettingKind::Choice) {
        char* end = nullptr;
        // The whole text must be a number: "2" becomes the text of the choice with code 2, while
        // "2x" stops at the x and is shown as stored. Empty text has returned above; here it would
        // count as code 0.
        const long code = std::strtol(stored.c_str(), &end, 10);
        for (int i = 0; i < place.row->choiceCount; ++i) {
            if (end && *end == '\0' && place.row->choices[i].code == code)
                return place.row->choices[i].text;
        }
    }
    return stored;
}

// A side without a file becomes a new document, so its keys read as kAbsent and the comparison
// needs no special case.
bool loadSide(const std::string& path, bool present, const std::string& bytes, MIniFile& doc) {
    if (!present)
        return doc.New(path.c_str()) >= 0;
    return doc.OpenBytes(path.c_str(), bytes) >= 0;
}

// Folds only the ASCII letters A to Z, independent of the locale. The sizes are compared first, so
// the loop can index both texts.
bool equalFolded(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// Strips spaces and tabs only; a CR would stay, which is why readableLines() removes it
// beforehand.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isSecretKey(const std::vector<Stored>& places, const std::string& section,
                 const std::string& key) {
    for (const Stored& place : places) {
        if (place.row->secret && equalFolded(section, place.section) &&
            equalFolded(key, place.row->key))
            return true;
    }
    return false;
}

std::string escapedLine(const std::string& line) {
    std::string shown;
    for (const char c : line) {
        // Without the unsigned type, a GBK byte such as 0xB0 would be negative where char is
        // signed, fall below 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[8];
        if (c == '\t')
            std::snprintf(escaped, sizeof escaped, "\\t");
        else if (c == '\r')
            std::snprintf(escaped, sizeof escaped, "\\r");
        else
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += escaped;
    }
    return shown;
}

// The values that bytes give a password key, and where the parser reads them: a file read by
// the INI document, not by the look of its lines (a TAB ends a value and starts another key; a
// line that is no header leaves the section as it was).
struct SecretRuns {
    bool parsed = false;                                 // false: the bytes could not be parsed
    std::vector<std::pair<std::size_t, std::size_t>> at; // offset and length of each value
};

SecretRuns secretRuns(const std::string& bytes, SettingFile kind,
                      std::vector<std::string>* values) {
    SecretRuns secrets;
    const std::vector<Stored> places = storedSettings(kind);
    std::vector<MIniValueRun> runs;
    MIniFile doc;
    secrets.parsed = doc.OpenBytes("", bytes, runs) >= 0;
    for (const MIniValueRun& run : runs) {
        if (run.m_Length == 0 || !isSecretKey(places, run.m_Section, run.m_Key))
            continue;
        secrets.at.emplace_back(run.m_Offset, run.m_Length);
        if (!values)
            continue;
        // The whole value, and the part before a NUL byte, which is what the key reads as.
        const std::string whole = trimmed(bytes.substr(run.m_Offset, run.m_Length));
        values->push_back(whole);
        values->push_back(trimmed(whole.substr(0, whole.find('\0'))));
    }
    if (!values || !secrets.parsed)
        return secrets;
    for (const Stored& place : places) {
        if (place.row->secret)
            values->push_back(doc.ReadString(place.section, place.row->key, "").c_str());
    }
    return secrets;
}

// text with every occurrence of each secret masked.
std::string maskedSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + std::strlen(kMaskedValue)))
            text.replace(at, secret.size(), kMaskedValue);
    }
    return text;
}

// The file's lines as a reader sees them: no CR of a CR LF line end, control characters escaped
// (such a byte is never part of a GBK character); in shown, a password key's value masked where
// the parser reads one, on a line that looks like one, and wherever a password of the save's
// files appears.
struct Readable {
    // Both lists have the same length, and one index names the same line of the file in each.
    std::vector<std::string> lines;
    std::vector<std::string> shown;
};

Readable readableLines(const std::string& bytes, SettingFile kind, const SecretRuns& runs,
                       const std::vector<std::string>& secrets) {
    Readable readable;
    const std::vector<Stored> places = storedSettings(kind);
    std::size_t next = 0; // the first run not yet passed
    std::size_t lineStart = 0;
    std::string section;
    for (std::string line : splitLines(bytes)) {
        const std::size_t lineEnd = lineStart + line.size();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A value never holds a line end, so each run lies in one line: masked from the back,
        // the offsets of the runs before stay good.
        std::string shown = line;
        const std::size_t first = next;
        while (next < runs.at.size() && runs.at[next].first < lineEnd)
            ++next;
        for (std::size_t r = next; r > first; --r) {
            const std::size_t at = runs.at[r - 1].first - lineStart;
            shown.replace(at, std::min(runs.at[r - 1].second, shown.size() - at), kMaskedValue);
        }
        lineStart = lineEnd + 1;
        const std::string item = trimmed(line);
        const std::size_t equals = line.find('=');
        if (!runs.parsed && equals != std::string::npos) {
            shown = line.substr(0, equals + 1) + " " + kMaskedValue;
        } else if (!item.empty() && item[0] == '[') {
            section = trimmed(item.substr(1, item.find(']') - 1));
        } else if (equals != std::string::npos && item[0] != ';') {
            if (isSecretKey(places, section, trimmed(line.substr(0, equals))))
                shown = line.substr(0, equals + 1) + " " + kMaskedValue;
        }
        readable.lines.push_back(escapedLine(line));
        readable.shown.push_back(escapedLine(maskedSecrets(shown, secrets)));
    }
    return readable;
}

// values without empty ones and repeats, longest first (a password that holds another is masked
// whole).
std::vector<std::string> orderedSecrets(std::vector<std::string> values) {
    values.erase(std::remove(values.begin(), values.end(), std::string()), values.end());
    std::sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Every value a password key has in the files' bytes before and after (orderedSecrets).
std::vector<std::string> historySecrets(const std::vector<HistoryFile>& files) {
    std::vector<std::string> values;
    for (const HistoryFile& file : files) {
        const SettingFile kind = fileKind(file.path);
        secretRuns(file.beforeBytes, kind, &values);
        secretRuns(file.afterBytes, kind, &values);
    }
    return orderedSecrets(std::move(values));
}

} // namespace

std::vector<HistoryFile> historyFiles(const std::vector<PlannedFile>& plan) {
    std::vector<HistoryFile> files;
    for (const PlannedFile& planned : plan) {
        if (!planned.changes)
            continue;
        HistoryFile file;
        file.path = planned.path;
        file.before = !planned.existed   ? HistoryBefore::Missing
                      : planned.readable ? HistoryBefore::Present
                                         : HistoryBefore::Unreadable;
        file.beforeBytes = planned.before;
        file.afterPresent = !planned.removes;
        file.afterBytes = planned.bytes;
        if (planned.existed)
            file.permissions = MFile::PermissionsOf(planned.path.c_str());
        files.push_back(file);
    }
    std::stable_sort(files.begin(), files.end(), [](const HistoryFile& a, const HistoryFile& b) {
        return listingRank(a.path) < listingRank(b.path);
    });
    return files;
}

std::vector<HistoryChange> historyChanges(const std::vector<HistoryFile>& files) {
    const std::vector<std::string> secrets = historySecrets(files);
    std::vector<HistoryChange> changes;
    for (const HistoryFile& file : files) {
        MIniFile before;
        MIniFile after;
        if (!loadSide(file.path, file.before == HistoryBefore::Present, file.beforeBytes, before) ||
            !loadSide(file.path, file.afterPresent, file.afterBytes, after))
            continue;
        for (const Stored& place : storedSettings(fileKind(file.path))) {
            const std::string oldStored =
                before.ReadString(place.section, place.row->key, kAbsent).c_str();
            const std::string nowStored =
                after.ReadString(place.section, place.row->key, kAbsent).c_str();
            const std::string old = shownValue(place, oldStored);
            const std::string now = shownValue(place, nowStored);
            if (oldStored == nowStored || (old.empty() && now.empty()))
                continue;
            std::string name = settingName(*place.row, place.market);
            if (name.empty())
                name = std::string("[") + place.section + "] " + place.row->key;
            changes.push_back({maskedSecrets(name, secrets), maskedSecrets(old, secrets),
                               maskedSecrets(now, secrets)});
        }
    }
    return changes;
}

std::vector<HistoryChange> shownChanges(const HistoryEntry& entry) {
    const std::vector<std::string> secrets = historySecrets(entry.files);
    std::vector<HistoryChange> changes;
    for (const HistoryChange& change : entry.changes)
        changes.push_back({maskedSecrets(change.name, secrets),
                           maskedSecrets(change.before, secrets),
                           maskedSecrets(change.after, secrets)});
    return changes;
}

std::string formSettingName(const std::string& name) {
    for (const SettingRow& row : kSettings) {
        const ControlDef* control = findControl(row.control);
        if (!row.key || !control)
            continue;
        const SettingRow* markets = marketRow(row.group);
        for (int m = 0; m < (markets ? markets->choiceCount : 1); ++m) {
            if (!rowOfMarket(row, m) || settingName(row, m) != name)
                continue;
            std::string label = control->text;
            for (const Level2LabelDef& layout : kLevel2Labels) {
                // The Level-2 group labels its Shenzhen rows as a driver's.
                if (control->labelId != ControlId::None && layout.id == control->labelId)
                    label = m == 1 ? layout.shenzhen : layout.shanghai;
            }
            const char* caption =
                control->group == kNoGroup ? nullptr : kGroupBoxes[control->group].caption;
            if (markets && caption)
                return std::string(caption) + " " + markets->choices[m].text + " " + label;
            const bool shared = std::any_of(
                std::begin(kControls), std::end(kControls), [control](const ControlDef& other) {
                    return &other != control && std::strcmp(other.text, control->text) == 0;
                });
            return shared && caption ? std::string(caption) + " " + label : label;
        }
    }
    return std::string();
}

namespace {

// Each file's lines before and after, as read and as shown; each side parsed once, for where its
// passwords stand and for every password of the save.
std::vector<std::pair<Readable, Readable>> readableFiles(const std::vector<HistoryFile>& files) {
    std::vector<std::string> values;
    std::vector<std::pair<SecretRuns, SecretRuns>> runs;
    for (const HistoryFile& file : files) {
        const SettingFile kind = fileKind(file.path);
        runs.emplace_back(secretRuns(file.beforeBytes, kind, &values),
                          secretRuns(file.afterBytes, kind, &values));
    }
    const std::vector<std::string> secrets = orderedSecrets(std::move(values));
    std::vector<std::pair<Readable, Readable>> readable;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const HistoryFile& file = files[f];
        const SettingFile kind = fileKind(file.path);
        readable.emplace_back(readableLines(file.beforeBytes, kind, runs[f].first, secrets),
                              readableLines(file.afterBytes, kind, runs[f].second, secrets));
    }
    return readable;
}

} // namespace

std::vector<ShownFile> shownFiles(const std::vector<HistoryFile>& files) {
    std::vector<ShownFile> shown;
    for (std::pair<Readable, Readable>& sides : readableFiles(files))
        shown.push_back({std::move(sides.first.shown), std::move(sides.second.shown)});
    return shown;
}

std::string historyDiff(const std::vector<HistoryFile>& files) {
    const std::vector<std::pair<Readable, Readable>> readable = readableFiles(files);
    std::string diff;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const HistoryFile& file = files[f];
        const bool existed = file.before != HistoryBefore::Missing;
        const Readable& before = readable[f].first;
        const Readable& after = readable[f].second;
        // The path as an entry names it: a forged one may hold control characters.
        const std::string path = escapedLine(file.path);
        diff += unifiedDiff(existed ? path : "/dev/null", file.afterPresent ? path : "/dev/null",
                            before.lines, after.lines, before.shown, after.shown);
    }
    return diff;
}
