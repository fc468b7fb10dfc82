// rovexctl's set and apply: the core's batch change, and its outcome in rovexctl's words.
#include "ctlchange.h"

#include "configfiles.h"
#include "ctlcommands.h"
#include "ctlhistory.h"
#include "ctlmask.h"
#include "ctlsettings.h"
#include "ctlshow.h"
#include "ctlsystem.h"
#include "ctltext.h"
#include "ctlvalues.h"
#include "fieldchecks.h"
#include "mfile.h"
#include "settingsbatch.h"
#include "textdiff.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// A refusal of the batch as rovexctl names it, after "DIR: ".
std::string refusalText(const std::string& dir, const std::vector<Edit>& edits,
                        const BatchRefusal& refusal) {
    switch (refusal.kind) {
    case BatchRefusal::Kind::RovexUnreadable:
    case BatchRefusal::Kind::FileUnreadable:
    case BatchRefusal::Kind::FileEmpty:
        return fileRefusalText(dir, refusal);
    case BatchRefusal::Kind::Text:
        // refusal.edit is an index into edits, which holds because changeSettings builds the batch
        // from them one for one and in the same order.
        return edits[refusal.edit].def->name + ": " + utf8Of(textRefusalMessage(refusal.text));
    case BatchRefusal::Kind::Field: {
        // The problem may be in a row that has no setting of its own; the message then stands
        // without a name.
        const SettingDef* def = settingOf(refusal.problem.row, refusal.problem.market);
        return (def ? def->name + ": " : std::string()) +
               gbkForTerminal(refusal.problem.problem.message);
    }
    // changeSettings reports these itself, gathered into one line, and returns before it would ask
    // for a text here.
    case BatchRefusal::Kind::Unwritable:
        break;
    }
    return std::string();
}

// The file's lines for the diff, control characters escaped but for the CR of a CR LF line end.
std::string decodedText(const std::string& bytes) {
    std::string text;
    for (const std::string& line : splitLines(bytes)) {
        const bool crlf = !line.empty() && line.back() == '\r';
        // The CR is cut off before the escaping and put back after it: "a=1\r" becomes "a=1"
        // followed by CR LF, while a CR inside the line is still escaped.
        text +=
            gbkForTerminal(crlf ? line.substr(0, line.size() - 1) : line) + (crlf ? "\r\n" : "\n");
    }
    return text;
}

void reportChange(const std::string& dir, bool changed, const std::vector<BatchFile>& changes,
                  const Options& options, const std::string& diff, uint32_t entry, Json& doc) {
    std::vector<std::string> files;
    for (const BatchFile& change : changes)
        files.push_back(displayPath(std::string(), change.path));
    // With JSON everything goes into doc and nothing is written out here.
    if (options.json) {
        doc["dir"] = dir;
        doc["changed"] = changed;
        doc["files"] = files;
        // The history entry that keeps the files as they were: what undoes this change.
        if (entry != 0)
            doc["entry"] = entry;
        // What a fleet tool shows as its own diff: each file's decoded text, escaped as in the
        // unified diff.
        Json& texts = doc["texts"];
        // Set before the loop so that a run without changes still gives an empty array. The
        // reference is used only until the loop ends, and doc gets no new key in that time.
        texts = Json::array();
        // Runs parallel to changes when passwords are masked and is empty otherwise, so it may be
        // indexed only under maskPasswords.
        const std::vector<MaskedLines> masked =
            options.maskPasswords ? maskedLines(changes) : std::vector<MaskedLines>();
        for (std::size_t i = 0; i < changes.size(); ++i) {
            texts.push_back({{"file", files[i]},
                             {"existed", changes[i].existed},
                             {"before", options.maskPasswords ? joinedLines(masked[i].before)
                                                              : decodedText(changes[i].before)},
                             {"after", options.maskPasswords ? joinedLines(masked[i].after)
                                                             : decodedText(changes[i].after)}});
            // Masked texts hide a change of a password alone; the file's diff shows its lines.
            if (options.maskPasswords)
                texts.back()["diff"] = unifiedDiff(
                    changes[i].existed ? files[i] : "/dev/null", files[i],
                    splitLines(decodedText(changes[i].before)),
                    splitLines(decodedText(changes[i].after)), masked[i].before, masked[i].after);
        }
        if (options.dryRun) {
            doc["dryRun"] = true;
            doc["diff"] = diff;
        }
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

} // namespace

int changeSettings(const std::string& dir, const std::vector<Edit>& edits, const Options& options,
                   Json& doc) {
    // The directory is entered first because kRovexIni is then looked up by its bare name; dir
    // serves only for messages from here on.
    if (!enterDirectory(dir))
        return kExitUsage;
    if (!MFile::Exists(kRovexIni)) {
        complain(displayPath(dir, kRovexIni) + ": no such file (not a transcoder directory?)");
        return kExitUsage;
    }
    std::vector<BatchEdit> batch;
    // The order of edits must be kept, since a refusal points back to its edit by index.
    for (const Edit& edit : edits)
        batch.push_back(BatchEdit{edit.def->row, edit.def->market, edit.text, edit.number});
    BatchPolicy policy;
    policy.force = options.force;
    policy.dryRun = options.dryRun;
    // The option is in seconds and the policy in milliseconds: 2 becomes 2000.
    policy.lockWaitMs = static_cast<int32_t>(options.lockWait * 1000);
    policy.keepHistory = !options.noHistory;
    policy.withoutLock = options.noLock;
    // Captures dir by reference, which is enough as the policy does not outlive this call.
    policy.warn = [&dir](const std::string& text) { complain(dir + ": warning: " + utf8Of(text)); };
    const BatchResult result = runBatch(batch, policy);

    // Refusals are handled ahead of saveStopped because they carry their own list of reasons and
    // exit codes.
    if (result.save.stop == SaveStop::Refused) {
        // The form's own save would fail: the files it could not write, nothing written.
        std::string unwritable;
        // The order of this table is the order of the names in the message; the number is the rank
        // that listingRank gives a path.
        const std::pair<int, std::string> kinds[] = {
            {1, "the driver settings file"},
            {0, displayPath(dir, kRovexIni)},
            {2, displayPath(dir, kGatewayIni)},
        };
        for (const auto& kind : kinds) {
            // Asking once per kind names a file a single time, however many refusals concern it.
            const bool named = std::any_of(result.refusals.begin(), result.refusals.end(),
                                           [&kind](const BatchRefusal& r) {
                                               return r.kind == BatchRefusal::Kind::Unwritable &&
                                                      listingRank(r.path) == kind.first;
                                           });
            if (named)
                unwritable += (unwritable.empty() ? "" : ", ") + kind.second;
        }
        // Files that cannot be written take precedence: they end the run with their own exit code,
        // and the other refusals are not listed.
        if (!unwritable.empty()) {
            complain(dir + ": " + unwritable +
                     ": cannot be written as the form would; nothing written");
            return kExitWriteFailed;
        }
        for (const BatchRefusal& refusal : result.refusals)
            complain(dir + ": " + refusalText(dir, edits, refusal));
        // The closing line is left out under force, and when there was no refusal to list.
        if (!options.force && !result.refusals.empty())
            complain(dir + ": nothing written");
        return kExitUsage;
    }
    SaveWords words;
    words.declined = "changed on disk while rovexctl worked; nothing written, run again";
    words.cannotCreate = "cannot be created, its folder does not exist; nothing written";
    words.cannotRead = "cannot be read";
    // Deals with the remaining ways a save can stop; kExitDone means that none of them happened
    // and the result can be reported.
    const int stopped = saveStopped(dir, result.save, words, options.json, doc);
    if (stopped != kExitDone)
        return stopped;
    if (options.dryRun) {
        std::string diff;
        const std::vector<MaskedLines> masked =
            options.maskPasswords ? maskedLines(result.files) : std::vector<MaskedLines>();
        for (std::size_t i = 0; i < result.files.size(); ++i) {
            const BatchFile& change = result.files[i];
            const std::string name = displayPath(dir, change.path);
            // The real texts are compared even when passwords are masked, with the masked lines
            // passed beside them, so a change of a password alone still appears in the diff.
            const std::vector<std::string> before = splitLines(decodedText(change.before));
            const std::vector<std::string> after = splitLines(decodedText(change.after));
            diff += options.maskPasswords
                        ? unifiedDiff(change.existed ? name : "/dev/null", name, before, after,
                                      masked[i].before, masked[i].after)
                        : unifiedDiff(change.existed ? name : "/dev/null", name, before, after);
        }
        // Entry 0 keeps "entry" out of the JSON, as a dry run has no history entry to undo.
        reportChange(dir, !result.files.empty(), result.files, options, diff, 0, doc);
        return kExitDone;
    }
    // The diff is passed empty because reportChange uses it only for a dry run.
    reportChange(dir, !result.files.empty(), result.files, options, std::string(),
                 result.save.historyEntry, doc);
    return kExitDone;
}
