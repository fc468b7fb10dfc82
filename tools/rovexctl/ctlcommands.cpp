// rovexctl's commands: reads through sessions of the editing core, changes through its batch
// (settingsbatch.h), with rovexctl's arguments, messages and exit codes.
#include "ctlcommands.h"

#include "configfiles.h"
#include "ctldiff.h"
#include "ctljson.h"
#include "ctlsettings.h"
#include "ctlsystem.h"
#include "ctltext.h"
#include "fieldchecks.h"
#include "filestamps.h"
#include "mfile.h"
#include "mfilestamp.h"
#include "settingsbatch.h"
#include "settingsload.h"
#include "settingssave.h"
#include "settingssession.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#ifndef ROVEX_VERSION
#define ROVEX_VERSION "unknown"
#endif

namespace {

using Json = nlohmann::ordered_json;
using F = SettingsFields;

#ifdef _WIN32
const char kSeparator = '\\';
#else
const char kSeparator = '/';
#endif

const char* const kExitCodes =
    "Exit codes:\n"
    "  0  done, or nothing to change (\"unchanged\")\n"
    "  1  a file could not be written, or changed on disk meanwhile; or the output\n"
    "     could not be written\n"
    "  2  usage error, refused input, or a directory that cannot be read\n"
    "  3  check found problems\n"
    "See rovexctl(1) for the setting names and examples.";

struct Options {
    std::vector<std::string> dirs;
    bool json = false;
    bool dryRun = false;
    bool force = false;
    double lockWait = kSaveLockWaitMs / 1000.0; // seconds
    std::vector<std::string> names;
    std::vector<std::string> assignments;
    std::string applyFile;
};

void complain(const std::string& text) {
    writeErr("rovexctl: " + text + "\n");
}

std::string utf8Of(const std::string& gbk) {
    return gbkForDisplay(gbk);
}

// A file name of the core (GBK, relative to the directory) as the operator reads it.
std::string displayPath(const std::string& dir, const std::string& gbkPath) {
    std::string path = utf8Of(gbkPath);
    std::replace(path.begin(), path.end(), kSeparator == '/' ? '\\' : '/', kSeparator);
    if (dir.empty())
        return path;
    return dir.back() == kSeparator || dir.back() == '/' ? dir + path : dir + kSeparator + path;
}

// ---- values -------------------------------------------------------------------------------

struct Edit {
    const SettingDef* def;
    std::string text; // Text: GBK bytes
    int32_t number;   // Flag, Selector (the entry's index), Integer
};

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool parseFlagText(const std::string& value, int32_t& flag) {
    const std::string word = lower(value);
    if (word == "1" || word == "true") {
        flag = 1;
        return true;
    }
    if (word == "0" || word == "false") {
        flag = 0;
        return true;
    }
    return false;
}

// An entry by its name here, its text in the form, or its stored code.
bool parseChoice(const SettingDef& def, const std::string& value, int32_t& index) {
    for (int i = 0; i < def.choiceCount; ++i) {
        const Choice& choice = def.choices[i];
        if (lower(value) == choice.token || value == def.choiceLabels[i] ||
            value == std::to_string(choice.code)) {
            index = i;
            return true;
        }
    }
    return false;
}

std::string choiceList(const SettingDef& def) {
    std::string list;
    for (int i = 0; i < def.choiceCount; ++i) {
        const Choice& choice = def.choices[i];
        list += (i ? ", " : "") + std::string(choice.token) + " (" + def.choiceLabels[i] + ", " +
                std::to_string(choice.code) + ")";
    }
    return list;
}

std::string notGbkMessage() {
    return utf8Of(textRefusalMessage(TextRefusal::NotGbk));
}

// The value of NAME=VALUE; an error text naming what is wrong, empty when it is taken.
std::string parseTextValue(const SettingDef& def, const std::string& value, Edit& edit) {
    edit.def = &def;
    edit.number = 0;
    switch (def.kind) {
    case ValueKind::Text:
        if (!utf8ToGbk(value, edit.text))
            return notGbkMessage();
        return std::string();
    case ValueKind::Flag:
        if (!parseFlagText(value, edit.number))
            return "expects 1 or 0 (true or false)";
        return std::string();
    case ValueKind::Selector:
        if (!parseChoice(def, value, edit.number))
            return "expects one of " + choiceList(def);
        return std::string();
    case ValueKind::Integer:
        if (!parseInteger(value, edit.number))
            return "请键入一个整数。 (expects an integer)";
        return std::string();
    }
    return std::string();
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool fromHex(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// A value of an applied document. skip: null for a selector, which leaves it as it is.
std::string parseJsonValue(const SettingDef& def, const Json& value, Edit& edit, bool& skip) {
    edit.def = &def;
    edit.number = 0;
    skip = false;
    switch (def.kind) {
    case ValueKind::Text:
        if (value.is_string())
            return parseTextValue(def, value.get<std::string>(), edit);
        if (value.is_object() && value.size() == 1 && value.contains("hex") &&
            value["hex"].is_string() && fromHex(value["hex"].get<std::string>(), edit.text))
            return std::string();
        return "expects a string (or {\"hex\": \"...\"} for bytes that are no GBK text)";
    case ValueKind::Flag:
        if (value.is_boolean()) {
            edit.number = value.get<bool>() ? 1 : 0;
            return std::string();
        }
        if (value.is_number_integer() && (value.get<int64_t>() == 0 || value.get<int64_t>() == 1)) {
            edit.number = static_cast<int32_t>(value.get<int64_t>());
            return std::string();
        }
        return "expects true or false (or 1 or 0)";
    case ValueKind::Selector:
        if (value.is_null()) {
            skip = true;
            return std::string();
        }
        if (value.is_string() && parseChoice(def, value.get<std::string>(), edit.number))
            return std::string();
        if (value.is_number_integer() && parseChoice(def, value.dump(), edit.number))
            return std::string();
        return "expects one of " + choiceList(def);
    case ValueKind::Integer:
        if (value.is_number_integer() && value.get<int64_t>() >= INT32_MIN &&
            value.get<int64_t>() <= INT32_MAX) {
            edit.number = static_cast<int32_t>(value.get<int64_t>());
            return std::string();
        }
        return "expects an integer";
    }
    return std::string();
}

// The JSON value of a setting: texts as UTF-8, or {"hex": ...} when they are no GBK text.
Json jsonValue(const SettingDef& def, const SettingsFields& fields) {
    switch (def.kind) {
    case ValueKind::Text: {
        const std::string& bytes = fields.*def.text;
        std::string utf8;
        if (gbkToUtf8(bytes, utf8))
            return Json(utf8);
        return Json{{"hex", toHex(bytes)}};
    }
    case ValueKind::Flag:
        return Json(fields.*def.number != 0);
    case ValueKind::Selector: {
        const int32_t index = fields.*def.number;
        if (index < 0 || index >= def.choiceCount)
            return Json(nullptr);
        return Json(def.choices[index].token);
    }
    case ValueKind::Integer:
        return Json(fields.*def.number);
    }
    return Json(nullptr);
}

// A document as rovexctl prints it. The writer escapes the control characters below 0x20 and
// leaves DEL (0x7F) as it stands; in its output that byte can only be inside a string, where
// it gets its escape as well, so no control character reaches a terminal.
std::string jsonText(const Json& doc) {
    const std::string raw = doc.dump(2, ' ', false, Json::error_handler_t::replace);
    std::string text;
    for (char c : raw) {
        if (c == '\x7f') {
            text += "\\u007f";
            continue;
        }
        text += c;
    }
    return text + "\n";
}

// The value as get prints it and set takes it; a selector without an entry is empty. A stored
// text's control characters are shown escaped: the terminal gets none of them.
std::string plainValue(const SettingDef& def, const SettingsFields& fields) {
    switch (def.kind) {
    case ValueKind::Text:
        return gbkForTerminal(fields.*def.text);
    case ValueKind::Flag:
        return fields.*def.number != 0 ? "1" : "0";
    case ValueKind::Selector: {
        const int32_t index = fields.*def.number;
        if (index < 0 || index >= def.choiceCount)
            return std::string();
        return def.choices[index].token;
    }
    case ValueKind::Integer:
        return std::to_string(fields.*def.number);
    }
    return std::string();
}

// ---- directories and what the form shows ----------------------------------------------------

const MarketGroup kGroups[] = {MarketGroup::OpenClose, MarketGroup::Level1, MarketGroup::Level2};
constexpr int kGroupCount = kBatchGroupCount;
constexpr int kMostMarkets = 3;

int groupIndex(MarketGroup group) {
    switch (group) {
    case MarketGroup::None:
        return -1;
    case MarketGroup::OpenClose:
        return 0;
    case MarketGroup::Level1:
        return 1;
    case MarketGroup::Level2:
        return 2;
    }
    return -1;
}

bool enterDirectory(const std::string& dir) {
    if (!isDirectory(dir)) {
        complain(dir + ": no such directory");
        return false;
    }
    if (!changeDirectory(dir)) {
        complain(dir + ": cannot be made the current directory");
        return false;
    }
    return true;
}

// Every market of every group as the form shows it after the loading pass and a switch of that
// group's selector.
struct Snapshot {
    SettingsFields base;
    SettingsFields views[kGroupCount][kMostMarkets];

    const SettingsFields& of(const SettingDef& def) const {
        const int g = groupIndex(def.group);
        return g < 0 ? base : views[g][def.market];
    }
};

// The files read that no value may be taken from, a message each: one that is there but could
// not be read (a missing one gives blank values, as in the form; an unreadable one would show,
// or be copied elsewhere, as blanks too), and an empty rovex.ini (another program cut it to
// write it anew; the form would take it for a file of defaults and save them over that
// program's work, and rovexctl never creates rovex.ini). The reads record an unreadable file
// as a version unknown.
std::vector<std::string> unusableReads(const std::string& dir, const ReadStamps& reads) {
    std::vector<std::string> why;
    for (const auto& file : reads.files) {
        const MFileStamp& stamp = file.second;
        if (!stamp.IsKnown()) {
            why.push_back(displayPath(dir, file.first) + ": cannot be read");
            continue;
        }
        if (file.first == kRovexIni && !stamp.IsMissing() && stamp.GetSize() == 0)
            why.push_back(displayPath(dir, kRovexIni) +
                          ": is empty (another program writing it?); nothing taken from it");
    }
    return why;
}

bool takeSnapshot(const std::string& dir, Snapshot& snapshot) {
    ReadStamps reads;
    SettingsSession session;
    if (!session.load(&reads).rovexOpened) {
        complain(displayPath(dir, kRovexIni) + ": cannot be read");
        return false;
    }
    snapshot.base = session.fields;
    for (int g = 0; g < kGroupCount; ++g) {
        const MarketGroup group = kGroups[g];
        for (int m = 0; m < marketCount(group); ++m) {
            SettingsFields& view = snapshot.views[g][m];
            view = snapshot.base;
            if (m == 0)
                continue;
            SettingsSession shown = session;
            if (shown.switchMarket(group, m, &reads) != MarketRead::Read) {
                complain(displayPath(dir, kRovexIni) + ": cannot be read");
                return false;
            }
            view = shown.fields;
        }
    }
    const std::vector<std::string> unusable = unusableReads(dir, reads);
    for (const std::string& why : unusable)
        complain(why);
    return unusable.empty();
}

// ---- changes: the core's batch, its messages ---------------------------------------------

// The setting a field problem of the form names, given the markets shown.
const SettingDef* settingOfControl(ControlId id, const int view[kGroupCount]) {
    for (const SettingDef& def : settingDefs()) {
        if (def.controlId != id)
            continue;
        const int g = groupIndex(def.group);
        if (g < 0 || def.market == view[g])
            return &def;
    }
    return nullptr;
}

// A refusal of the batch as rovexctl names it, after "DIR: ".
std::string refusalText(const std::string& dir, const std::vector<Edit>& edits,
                        const BatchRefusal& refusal) {
    switch (refusal.kind) {
    case BatchRefusal::Kind::RovexUnreadable:
    case BatchRefusal::Kind::FileUnreadable:
        return displayPath(dir, refusal.path) + ": cannot be read";
    case BatchRefusal::Kind::FileEmpty:
        return displayPath(dir, refusal.path) +
               ": is empty (another program writing it?); nothing taken from it";
    case BatchRefusal::Kind::Text:
        return edits[refusal.edit].def->name + ": " + utf8Of(textRefusalMessage(refusal.text));
    case BatchRefusal::Kind::Field: {
        const SettingDef* def = settingOfControl(refusal.problem.id, refusal.view);
        return (def ? def->name + ": " : std::string()) + gbkForTerminal(refusal.problem.message);
    }
    }
    return std::string();
}

// The file's lines for the diff, control characters escaped but for the CR of a CR LF line end.
std::string decodedText(const std::string& bytes) {
    std::string text;
    for (const std::string& line : splitLines(bytes)) {
        const bool crlf = !line.empty() && line.back() == '\r';
        text +=
            gbkForTerminal(crlf ? line.substr(0, line.size() - 1) : line) + (crlf ? "\r\n" : "\n");
    }
    return text;
}

void reportChange(const std::string& dir, bool changed, const std::vector<BatchFile>& changes,
                  const Options& options, const std::string& diff) {
    std::vector<std::string> files;
    for (const BatchFile& change : changes)
        files.push_back(displayPath(std::string(), change.path));
    if (options.json) {
        Json out;
        out["dir"] = dir;
        out["changed"] = changed;
        out["files"] = files;
        if (options.dryRun) {
            out["dryRun"] = true;
            out["diff"] = diff;
        }
        writeOut(jsonText(out));
        return;
    }
    if (options.dryRun)
        writeOut(diff);
    if (!changed) {
        writeOut(dir + ": unchanged\n");
        return;
    }
    std::string list;
    for (const std::string& file : files)
        list += (list.empty() ? "" : ", ") + file;
    writeOut(dir + (options.dryRun ? ": would change " : ": changed ") + list + "\n");
}

std::string failedFiles(int status, const std::string& dir) {
    std::string list;
    const std::pair<int, std::string> bits[] = {
        {kSaveDriverFailed, "the driver settings file"},
        {kSaveRovexFailed, displayPath(dir, kRovexIni)},
        {kSaveGatewayFailed, displayPath(dir, kGatewayIni)},
    };
    for (const auto& bit : bits) {
        if (status & bit.first)
            list += (list.empty() ? "" : ", ") + bit.second;
    }
    return list;
}

std::string pathList(const std::string& dir, const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths)
        list += (list.empty() ? "" : ", ") + displayPath(dir, path);
    return list;
}

int changeSettings(const std::string& dir, const std::vector<Edit>& edits, const Options& options) {
    if (!enterDirectory(dir))
        return kExitUsage;
    if (!MFile::Exists(kRovexIni)) {
        complain(displayPath(dir, kRovexIni) + ": no such file (not a transcoder directory?)");
        return kExitUsage;
    }
    std::vector<BatchEdit> batch;
    for (const Edit& edit : edits)
        batch.push_back(BatchEdit{edit.def->row, edit.def->market, edit.text, edit.number});
    BatchPolicy policy;
    policy.force = options.force;
    policy.dryRun = options.dryRun;
    policy.lockWaitMs = static_cast<int32_t>(options.lockWait * 1000);
    policy.warn = [&dir](const std::string& text) { complain(dir + ": warning: " + utf8Of(text)); };
    const BatchResult result = runBatch(batch, policy);

    const std::string changedMeanwhile = ": changed on disk while rovexctl worked; ";
    for (const BatchRefusal& refusal : result.writeRefusals)
        complain(dir + ": " + refusalText(dir, edits, refusal));
    switch (result.outcome) {
    case BatchOutcome::Busy:
        complain(
            dir + ": another writer" +
            (result.lockHolder != 0 ? " (process " + std::to_string(result.lockHolder) + ")" : "") +
            " is saving this directory; nothing written, run again");
        return kExitWriteFailed;
    case BatchOutcome::Refused:
        for (const BatchRefusal& refusal : result.refusals)
            complain(dir + ": " + refusalText(dir, edits, refusal));
        if (!options.force && !result.refusals.empty())
            complain(dir + ": nothing written");
        return kExitUsage;
    case BatchOutcome::TrialFailed:
        complain(dir + ": " + failedFiles(result.status, dir) +
                 ": cannot be written as the form would; nothing written");
        return kExitWriteFailed;
    case BatchOutcome::ReadTwice:
    case BatchOutcome::MovedBeforeWrite:
        for (const std::string& path : result.moved)
            complain(displayPath(dir, path) + changedMeanwhile + "nothing written, run again");
        return kExitWriteFailed;
    case BatchOutcome::NoFolder:
        complain(displayPath(dir, result.stoppedAt) +
                 ": cannot be created, its folder does not exist; nothing written");
        return kExitWriteFailed;
    case BatchOutcome::Unreadable:
        complain(displayPath(dir, result.stoppedAt) + ": cannot be read");
        return kExitWriteFailed;
    case BatchOutcome::StoppedMeanwhile: {
        const std::string written = pathList(dir, result.written);
        for (const std::string& path : result.moved)
            complain(displayPath(dir, path) + changedMeanwhile + "it was not overwritten");
        complain(dir + (written.empty() ? ": nothing written" : ": written before: " + written) +
                 "; run again");
        return kExitWriteFailed;
    }
    case BatchOutcome::WriteFailed:
        complain(failedFiles(result.status, dir) + ": could not be written completely");
        return kExitWriteFailed;
    case BatchOutcome::NotAsWritten:
        complain(displayPath(dir, result.stoppedAt) +
                 ": holds other bytes than were written (another program wrote it?)");
        complain(dir + ": written: " + pathList(dir, result.written));
        return kExitWriteFailed;
    case BatchOutcome::Done:
        break;
    }
    if (options.dryRun) {
        std::string diff;
        for (const BatchFile& change : result.files) {
            const std::string name = displayPath(dir, change.path);
            diff += unifiedDiff(change.existed ? name : "/dev/null", name,
                                splitLines(decodedText(change.before)),
                                splitLines(decodedText(change.after)));
        }
        reportChange(dir, !result.files.empty(), result.files, options, diff);
        return kExitDone;
    }
    reportChange(dir, !result.files.empty(), result.files, options, std::string());
    return kExitDone;
}

// ---- commands -------------------------------------------------------------------------------

// Columns of a terminal a UTF-8 text takes: CJK and other wide characters take two.
std::size_t displayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        i += length;
    }
    return width;
}

std::string padded(const std::string& text, std::size_t width) {
    const std::size_t used = displayWidth(text);
    return text + std::string(used < width ? width - used : 1, ' ');
}

int showDirectory(const std::string& dir, const Options& options) {
    Snapshot snapshot;
    if (!enterDirectory(dir) || !takeSnapshot(dir, snapshot))
        return kExitUsage;
    if (options.json) {
        Json doc;
        doc["dir"] = dir;
        for (const SettingDef& def : settingDefs()) {
            Json* node = &doc;
            std::size_t start = 0;
            for (std::size_t dot; (dot = def.name.find('.', start)) != std::string::npos;
                 start = dot + 1)
                node = &(*node)[def.name.substr(start, dot - start)];
            (*node)[def.name.substr(start)] = jsonValue(def, snapshot.of(def));
        }
        writeOut(jsonText(doc));
        return kExitDone;
    }
    std::string table = dir + "\n";
    for (const SettingDef& def : settingDefs()) {
        const SettingsFields& fields = snapshot.of(def);
        std::string value = plainValue(def, fields);
        if (def.kind == ValueKind::Selector) {
            const int32_t index = fields.*def.number;
            value = value.empty() ? "(no entry)" : value + " (" + def.choiceLabels[index] + ")";
        }
        if (def.secret && !value.empty())
            value = "********";
        table += "  " + padded(def.name, 34) + padded(value, 26) + def.label + "\n";
    }
    writeOut(table);
    return kExitDone;
}

int getDirectory(const std::string& dir, const std::vector<const SettingDef*>& defs,
                 const Options& options) {
    Snapshot snapshot;
    if (!enterDirectory(dir) || !takeSnapshot(dir, snapshot))
        return kExitUsage;
    if (options.json) {
        Json doc;
        doc["dir"] = dir;
        Json& values = doc["values"];
        values = Json::object();
        for (const SettingDef* def : defs)
            values[def->name] = jsonValue(*def, snapshot.of(*def));
        writeOut(jsonText(doc));
        return kExitDone;
    }
    std::string lines;
    for (const SettingDef* def : defs)
        lines += plainValue(*def, snapshot.of(*def)) + "\n";
    writeOut(lines);
    return kExitDone;
}

int checkDirectory(const std::string& dir, const Options& options) {
    Snapshot snapshot;
    if (!enterDirectory(dir) || !takeSnapshot(dir, snapshot))
        return kExitUsage;
    // Every market the form can show: the loading pass's view, then each other market of each
    // group, whose problems are that market's own.
    std::vector<std::pair<const SettingDef*, std::string>> problems;
    const int base[kGroupCount] = {0, 0, 0};
    for (const FieldProblem& problem : checkFields(snapshot.base))
        problems.emplace_back(settingOfControl(problem.id, base), problem.message);
    for (int g = 0; g < kGroupCount; ++g) {
        for (int m = 1; m < marketCount(kGroups[g]); ++m) {
            int view[kGroupCount] = {0, 0, 0};
            view[g] = m;
            for (const FieldProblem& problem : checkFields(snapshot.views[g][m])) {
                const SettingDef* def = settingOfControl(problem.id, view);
                if (def && groupIndex(def->group) == g)
                    problems.emplace_back(def, problem.message);
            }
        }
    }
    if (options.json) {
        Json doc;
        doc["dir"] = dir;
        Json& list = doc["problems"];
        list = Json::array();
        for (const auto& problem : problems)
            list.push_back({{"setting", problem.first ? problem.first->name : std::string()},
                            {"message", utf8Of(problem.second)}});
        writeOut(jsonText(doc));
    } else if (problems.empty()) {
        writeOut(dir + ": no problems\n");
    } else {
        std::string lines;
        for (const auto& problem : problems)
            lines += dir + ": " + (problem.first ? problem.first->name + ": " : std::string()) +
                     gbkForTerminal(problem.second) + "\n";
        writeOut(lines);
    }
    return problems.empty() ? kExitDone : kExitProblems;
}

// The settings of an applied document: members by the names of show --json, nested or
// dotted; "dir" is ignored.
bool collectJson(const Json& node, const std::string& prefix, std::vector<Edit>& edits) {
    for (const auto& member : node.items()) {
        const std::string name = prefix.empty() ? member.key() : prefix + "." + member.key();
        if (prefix.empty() && name == "dir")
            continue;
        if (const SettingDef* def = findSetting(name)) {
            Edit edit{};
            bool skip = false;
            const std::string error = parseJsonValue(*def, member.value(), edit, skip);
            if (!error.empty()) {
                complain(name + ": " + error);
                return false;
            }
            if (!skip)
                edits.push_back(edit);
            continue;
        }
        const bool isGroup =
            std::any_of(settingDefs().begin(), settingDefs().end(), [&name](const SettingDef& def) {
                return def.name.rfind(name + ".", 0) == 0;
            });
        if (!isGroup || !member.value().is_object()) {
            complain(name + ": no such setting (rovexctl show lists them)");
            return false;
        }
        if (!collectJson(member.value(), name, edits))
            return false;
    }
    return true;
}

bool readEdits(const Options& options, bool apply, std::vector<Edit>& edits) {
    if (apply) {
        std::string bytes;
        const std::string source = options.applyFile == "-" ? "standard input" : options.applyFile;
        if (!readInput(options.applyFile, bytes)) {
            complain(source + ": cannot be read");
            return false;
        }
        Json doc;
        if (!parseOrderedJson(bytes, doc) || !doc.is_object()) {
            complain(source + ": not a JSON object of the shape of show --json");
            return false;
        }
        return collectJson(doc, std::string(), edits);
    }
    for (const std::string& assignment : options.assignments) {
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos) {
            complain("'" + assignment + "': expected NAME=VALUE");
            return false;
        }
        const std::string name = assignment.substr(0, equals);
        const SettingDef* def = findSetting(name);
        if (!def) {
            complain(name + ": no such setting (rovexctl show lists them)");
            return false;
        }
        Edit edit{};
        const std::string error = parseTextValue(*def, assignment.substr(equals + 1), edit);
        if (!error.empty()) {
            complain(name + ": " + error);
            return false;
        }
        edits.push_back(edit);
    }
    return true;
}

} // namespace

int runRovexctl(std::vector<std::string> args) {
    Options options;
    CLI::App app{"Shows, checks and changes the settings of ROVEX Level-2 transcoders, with the "
                 "result the settings editor (rovexset) gives.",
                 "rovexctl"};
    app.set_version_flag("--version", ROVEX_VERSION);
    app.add_option("--dir", options.dirs,
                   "transcoder program directory (repeatable; default: this program's own)")
        ->type_name("DIR")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--json", options.json, "JSON output (UTF-8)");
    app.require_subcommand(1);
    app.fallthrough();
    app.footer(kExitCodes);

    CLI::App* show = app.add_subcommand("show", "print every setting of every market");
    CLI::App* get = app.add_subcommand("get", "print values, one a line");
    get->add_option("NAME", options.names, "setting names, as show lists them")->required();
    CLI::App* set = app.add_subcommand("set", "change settings as the form would");
    set->add_option("NAME=VALUE", options.assignments, "settings and their new values")->required();
    CLI::App* apply = app.add_subcommand("apply", "change settings from a show --json document");
    apply->add_option("FILE", options.applyFile, "the document, or - for standard input")
        ->required();
    for (CLI::App* command : {set, apply}) {
        command->add_flag("--dry-run", options.dryRun,
                          "print what would change as a unified diff; write nothing");
        command->add_flag("--force", options.force,
                          "save even when the form's field checks find problems");
        command
            ->add_option("--lock-wait", options.lockWait,
                         "seconds to wait for another writer of this directory (default 10)")
            ->type_name("SECONDS")
            ->check(CLI::Range(0.0, 3600.0));
    }
    CLI::App* check = app.add_subcommand("check", "list values the form's checks refuse");

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    if (!reversed.empty())
        reversed.pop_back(); // the program's name
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        writeOut(app.help());
        return kExitDone;
    } catch (const CLI::CallForVersion&) {
        writeOut(std::string(ROVEX_VERSION) + "\n");
        return kExitDone;
    } catch (const CLI::ParseError& error) {
        complain(std::string(error.what()) + " (rovexctl --help tells more)");
        return kExitUsage;
    }

    if (options.dirs.empty()) {
        const std::string own = programDirectory();
        if (own.empty()) {
            complain("the program's own directory is unknown; name one with --dir");
            return kExitUsage;
        }
        options.dirs.push_back(own);
    }

    std::vector<Edit> edits;
    std::vector<const SettingDef*> names;
    if (get->parsed()) {
        for (const std::string& name : options.names) {
            const SettingDef* def = findSetting(name);
            if (!def) {
                complain(name + ": no such setting (rovexctl show lists them)");
                return kExitUsage;
            }
            names.push_back(def);
        }
    }
    if ((set->parsed() || apply->parsed()) && !readEdits(options, apply->parsed(), edits))
        return kExitUsage;

    // Each directory is made current in turn; relative names are taken from where the program
    // started.
    const std::string startDir = currentDirectory();
    int code = kExitDone;
    for (const std::string& dir : options.dirs) {
        if (!startDir.empty())
            changeDirectory(startDir);
        int result = kExitDone;
        if (show->parsed())
            result = showDirectory(dir, options);
        else if (get->parsed())
            result = getDirectory(dir, names, options);
        else if (check->parsed())
            result = checkDirectory(dir, options);
        else
            result = changeSettings(dir, edits, options);
        code = std::max(code, result);
    }
    return code;
}
