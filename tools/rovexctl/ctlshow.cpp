// rovexctl's show, get and check: every market of every group as the form shows it.
#include "ctlshow.h"

#include "configfiles.h"
#include "ctlcommands.h"
#include "ctlmask.h"
#include "ctlsettings.h"
#include "ctlsystem.h"
#include "ctltext.h"
#include "ctlvalues.h"
#include "fieldchecks.h"
#include "settingssession.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Changes the working directory of the whole process, which the later reads rely on for their
// relative paths. A failure is said here, so callers only return their exit code.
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

namespace {

// Every market of every group, each refusal of a file that gives no values said.
bool takeSnapshot(const std::string& dir, Snapshot& snapshot) {
    // All refusals are said before giving up, so one run names every unusable file. One is enough
    // to make the read fail, and the snapshot must then not be used.
    const std::vector<BatchRefusal> unusable = readEveryMarket(snapshot);
    for (const BatchRefusal& why : unusable)
        complain(fileRefusalText(dir, why));
    return unusable.empty();
}

} // namespace

bool readDirectory(const std::string& dir, Snapshot& snapshot) {
    // The order matters: the files are read from the current directory, which must be dir by then.
    return enterDirectory(dir) && takeSnapshot(dir, snapshot);
}

namespace {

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

} // namespace

std::string padded(const std::string& text, std::size_t width) {
    // Width is counted in columns, not bytes: a name of 18 ASCII characters in a column of 34 gets
    // 16 spaces, and a text too long for its column gets one.
    const std::size_t used = displayWidth(text);
    return text + std::string(used < width ? width - used : 1, ' ');
}

int showDirectory(const std::string& dir, const Options& options, Json& doc) {
    Snapshot snapshot;
    if (!readDirectory(dir, snapshot))
        return kExitUsage;
    if (options.json) {
        doc["dir"] = dir;
        for (const SettingDef& def : settingDefs()) {
            // Each dot opens a nested object, created on first use: "level1.sz.serverIp" ends up
            // as serverIp in sz in level1. No setting's name may therefore be the beginning of
            // another's path.
            Json* node = &doc;
            std::size_t start = 0;
            for (std::size_t dot; (dot = def.name.find('.', start)) != std::string::npos;
                 start = dot + 1)
                node = &(*node)[def.name.substr(start, dot - start)];
            (*node)[def.name.substr(start)] =
                options.maskPasswords && def.secret ? maskJson() : jsonValue(def, snapshot.of(def));
        }
        return kExitDone;
    }
    std::string table = dir + "\n";
    for (const SettingDef& def : settingDefs()) {
        const SettingsFields& fields = snapshot.of(def);
        std::string value = plainValue(def, fields);
        // An empty text from plainValue stands for an index without an entry. The label is looked
        // up only otherwise, as choiceLabels has no element for such an index.
        if (def.kind == ValueKind::Selector) {
            const int32_t index = fields.*def.number;
            value = value.empty() ? "(no entry)" : value + " (" + def.choiceLabels[index] + ")";
        }
        // The stars are eight whatever the length, so they do not give it away, while an empty
        // password stays visibly empty. The table does this without asking maskPasswords, which
        // matters only to the JSON form.
        if (def.secret && !value.empty())
            value = "********";
        table += "  " + padded(def.name, 34) + padded(value, 26) + def.label + "\n";
    }
    writeOut(table);
    return kExitDone;
}

int getDirectory(const std::string& dir, const std::vector<const SettingDef*>& defs,
                 const Options& options, Json& doc) {
    Snapshot snapshot;
    if (!readDirectory(dir, snapshot))
        return kExitUsage;
    if (options.json) {
        doc["dir"] = dir;
        Json& values = doc["values"];
        // Made an object first, so that no settings give {} and not null. The full dotted name is
        // the key here, without the nesting of showDirectory.
        values = Json::object();
        for (const SettingDef* def : defs)
            values[def->name] = jsonValue(*def, snapshot.of(*def));
        return kExitDone;
    }
    // Values only, one a line in the order of defs, so a script can match them to the names it
    // asked for.
    std::string lines;
    for (const SettingDef* def : defs)
        lines += plainValue(*def, snapshot.of(*def)) + "\n";
    writeOut(lines);
    return kExitDone;
}

int checkDirectory(const std::string& dir, const Options& options, Json& doc) {
    Snapshot snapshot;
    if (!readDirectory(dir, snapshot))
        return kExitUsage;
    std::vector<std::pair<const SettingDef*, std::string>> problems;
    // Problems are collected before any output, as both forms and the exit code need them.
    // settingOf gives null for a problem tied to no listed setting: JSON then has an empty
    // "setting", and the text line leaves the name out.
    for (const MarketProblem& problem : checkEveryMarket(snapshot))
        problems.emplace_back(settingOf(problem.row, problem.market), problem.problem.message);
    if (options.json) {
        doc["dir"] = dir;
        Json& list = doc["problems"];
        list = Json::array();
        for (const auto& problem : problems)
            list.push_back({{"setting", problem.first ? problem.first->name : std::string()},
                            {"message", utf8Of(problem.second)}});
    } else if (problems.empty()) {
        writeOut(dir + ": no problems\n");
    } else {
        std::string lines;
        for (const auto& problem : problems)
            lines += dir + ": " + (problem.first ? problem.first->name + ": " : std::string()) +
                     gbkForTerminal(problem.second) + "\n";
        writeOut(lines);
    }
    // The same for both forms: a script can rely on the exit code without reading the output.
    return problems.empty() ? kExitDone : kExitProblems;
}
