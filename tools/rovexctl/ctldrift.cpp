// rovexctl's diff: every setting of every market, compared with the reference's value.
#include "ctldrift.h"

#include "ctlcommands.h"
#include "ctlmask.h"
#include "ctlsettings.h"
#include "ctlshow.h"
#include "ctlsystem.h"
#include "ctlvalues.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

// A value in the table: passwords masked, an empty text and a selector without an entry named.
std::string tableValue(const Edit& value) {
    // The table masks passwords whatever --mask-passwords says; that option governs the JSON
    // document only. An empty password is still shown as "", so a password set on one side only
    // can be told from one that differs.
    const std::string plain = plainOf(value);
    if (value.def->secret && !plain.empty())
        return "********";
    if (!plain.empty())
        return plain;
    return value.def->kind == ValueKind::Selector ? "(no entry)" : "\"\"";
}

// In each pair the first is the reference's value, pointed to and not copied, so reference must
// outlive the list; the second is this directory's own value.
void writeDifferences(const std::string& dir, const Reference& reference,
                      const std::vector<std::pair<const Edit*, Edit>>& differences) {
    if (differences.empty()) {
        writeOut(dir + ": no difference from " + reference.name + "\n");
        return;
    }
    const std::size_t count = differences.size();
    std::string table = dir + ": " + std::to_string(count) +
                        (count == 1 ? " setting differs from " : " settings differ from ") +
                        reference.name + "\n  " + padded("setting", 34) + padded("reference", 26) +
                        "this directory\n";
    // Two different passwords both show as ********: the row itself says that they differ.
    for (const auto& difference : differences)
        table += "  " + padded(difference.second.def->name, 34) +
                 padded(tableValue(*difference.first), 26) + tableValue(difference.second) + "\n";
    writeOut(table);
}

} // namespace

// Each value sits at its setting's position in settingDefs(), as diffDirectory looks it up by that
// index.
bool referenceOfDocument(const std::string& file, Reference& reference) {
    reference.name = file == "-" ? "standard input" : file;
    return readReference(file, reference.values);
}

bool referenceOfDirectory(const std::string& dir, Reference& reference) {
    Snapshot snapshot;
    // The directory is read before reference is touched, so a failed read leaves the former name
    // and values in place.
    if (!readDirectory(dir, snapshot))
        return false;
    reference.name = dir;
    reference.values.clear();
    // Fills a value for every setting, in the order of settingDefs(), so a directory as reference
    // leaves nothing out of the comparison.
    for (const SettingDef& def : settingDefs())
        reference.values.emplace_back(valueOf(def, snapshot.of(def)));
    return true;
}

int diffDirectory(const std::string& dir, const Reference& reference, const Options& options,
                  Json& doc) {
    Snapshot snapshot;
    if (!readDirectory(dir, snapshot))
        return kExitUsage;
    std::vector<std::pair<const Edit*, Edit>> differences;
    const std::vector<SettingDef>& defs = settingDefs();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        // No value here means that the reference says nothing about the setting, which is then
        // skipped and not counted as a difference. A document with two settings compares just
        // those two.
        const std::optional<Edit>& wanted = reference.values[i];
        if (!wanted)
            continue;
        Edit value = valueOf(defs[i], snapshot.of(defs[i]));
        if (!sameValue(*wanted, value))
            differences.emplace_back(&*wanted, std::move(value));
    }
    if (!options.json) {
        writeDifferences(dir, reference, differences);
    } else {
        doc["dir"] = dir;
        doc["reference"] = reference.name;
        doc["differs"] = !differences.empty();
        // Set to an object first, so that no differences print as {} and not as null. The ordered
        // Json keeps its members in a vector, so adding another member to doc while this reference
        // is in use could leave it dangling; the other three are set before it.
        Json& members = doc["differences"];
        members = Json::object();
        for (const auto& difference : differences) {
            // Masking hides both values, but the setting is still listed and still leads to
            // kExitDifferences.
            const bool masked = options.maskPasswords && difference.second.def->secret;
            members[difference.second.def->name] = {
                {"reference", masked ? maskJson() : jsonOf(*difference.first)},
                {"value", masked ? maskJson() : jsonOf(difference.second)}};
        }
    }
    return differences.empty() ? kExitDone : kExitDifferences;
}

void reportReference(const Reference& reference, const Options& options, Json& doc) {
    if (!options.json) {
        writeOut(reference.name + ": the reference\n");
        return;
    }
    // Has the same members as diffDirectory's document, so a reader of the array can treat every
    // element alike; here "dir" and "reference" are the same name.
    doc["dir"] = reference.name;
    doc["reference"] = reference.name;
    doc["differs"] = false;
    doc["differences"] = Json::object();
}
