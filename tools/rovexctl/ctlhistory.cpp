// rovexctl's history commands: listing, one entry's diff, and restoring an entry.
#include "ctlhistory.h"

#include "configfiles.h"
#include "ctlcommands.h"
#include "ctlshow.h"
#include "ctlsystem.h"
#include "ctltext.h"
#include "ctlvalues.h"
#include "historychanges.h"
#include "historyrestore.h"
#include "mfile.h"
#include "mhost.h"

#include <CLI/CLI.hpp>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The words are finished phrases, because reportSkipped and entryProblem put them straight into a
// message and listEntries gives them as "problem" in JSON. A new fault needs its own case here, or
// its message ends without a reason.
const char* faultName(HistoryFault fault) {
    switch (fault) {
    case HistoryFault::Damaged:
        return "damaged";
    case HistoryFault::Foreign:
        return "not an entry";
    case HistoryFault::Unreadable:
        return "cannot be read";
    case HistoryFault::ForeignFiles:
        return "names files that are not the transcoder's; never restored";
    }
    return "";
}

// UTC as ISO 8601, from the days since 1970 (civil calendar), whatever the system's time zone.
std::string utcTime(int64_t seconds) {
    // Division in C++ rounds toward zero, so a time before 1970 is shifted first to round down.
    // For -1 this gives day -1 and leaves 86399 seconds, which is 23:59:59 on 1969-12-31.
    const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const int64_t rest = seconds - days * 86400;
    // Days are counted from 1 March of year 0 from here on, so that a leap day is the last day of
    // its year. Second 0 gives z 719468, era 4 and doe 135080.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The year within the 400-year era, with the leap days taken out before dividing by 365. For
    // doe 135080 it is (135080 - 92 + 3) / 365 = 369, and the day of that year is 306.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March as 0, whose lengths follow a pattern of 153 days in five
    // months. Day 306 gives mp 10 and day 1, so the month is January.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so they need one more:
    // 369 + 4 * 400 + 1 = 1970.
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[160];
    std::snprintf(text, sizeof text,
                  "%04" PRId64 "-%02" PRId64 "-%02" PRId64 "T%02" PRId64 ":%02" PRId64 ":%02" PRId64
                  "Z",
                  year, month, day, rest / 3600, rest / 60 % 60, rest % 60);
    return text;
}

// A name an entry or the history folder gives, for a terminal: a forged one may hold control
// characters.
std::string terminalPath(const std::string& dir, const std::string& gbkPath) {
    return utf8ForTerminal(displayPath(dir, gbkPath));
}

// Takes the bare file name the history list gives and shows it below the history folder of dir,
// already escaped for a message.
std::string entryFileName(const std::string& dir, const std::string& name) {
    return terminalPath(dir, std::string(kHistoryDir) + "\\" + name);
}

// These lines are only notices: a skipped file does not change the exit code, and the entries that
// could be read are still listed.
void reportSkipped(const std::string& dir, const std::vector<HistorySkipped>& skipped) {
    for (const HistorySkipped& file : skipped)
        complain(entryFileName(dir, file.name) + ": " + faultName(file.fault) + "; skipped");
}

// Why the history folder cannot be listed.
std::string listFailureText(MRESULT code) {
    // The kind of file is asked before the code is looked at, since a plain file in the folder's
    // place explains the failure better than an error number. The path is relative, so the current
    // directory must already be dir.
    if (!MFile::IsDirectory(kHistoryDir))
        return "not a folder";
    if (MFile::FailureKind(code) == MFILE_FAILURE_NO_PERMISSION)
        return "no permission to list it";
    // The code is negative when listing fails, and as unsigned it prints as eight hex digits: -1
    // becomes 0xFFFFFFFF. The longest text takes 36 bytes with its end.
    char text[48];
    std::snprintf(text, sizeof text, "cannot be listed (error 0x%08X)",
                  static_cast<unsigned>(code));
    return text;
}

// The files' names; for a terminal, control characters escaped.
std::vector<std::string> fileNames(const std::vector<HistoryFile>& files, bool terminal = false) {
    std::vector<std::string> names;
    // The empty directory keeps the names relative to the transcoder's directory. JSON takes them
    // without terminal escapes, while the table of listEntries asks for the escaped form.
    for (const HistoryFile& file : files)
        names.push_back(terminal ? terminalPath(std::string(), file.path)
                                 : displayPath(std::string(), file.path));
    return names;
}

// The separator goes between items only: "a" and "b" with ", " give "a, b", and no items give an
// empty text.
std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : separator) + item;
    return text;
}

// Name and values are escaped one by one, as they come from the entry's file and end up in a
// terminal table. entryJson converts the same three texts with utf8Of instead.
std::string changeText(const HistoryChange& change) {
    return gbkForTerminal(change.name) + ": " + gbkForTerminal(change.before) + " -> " +
           gbkForTerminal(change.after);
}

// The object both history and history show give for an entry; showEntry adds the directory and the
// diff to it. Members that may be absent are "restores", when the entry restores no other, and
// "written", when the entry is not partial.
Json entryJson(const HistoryEntry& entry) {
    Json item;
    item["id"] = entry.id;
    item["time"] = utcTime(entry.time);
    item["source"] = historySourceWord(entry.source);
    item["user"] = utf8Of(entry.user);
    item["host"] = utf8Of(entry.host);
    item["state"] = entry.state == HistoryState::Done ? "done" : "pending";
    if (entry.restores != 0)
        item["restores"] = entry.restores;
    item["files"] = fileNames(entry.files);
    // An empty "written" list is still given, so a reader can tell "nothing was written" from an
    // entry that does not say.
    if (entry.partial) {
        Json written = Json::array();
        for (const std::string& path : entry.written)
            written.push_back(displayPath(std::string(), path));
        item["written"] = written;
    }
    Json& summary = item["summary"];
    // Made an array before the loop, so an entry without shown changes gives [] and not null.
    summary = Json::array();
    for (const HistoryChange& change : shownChanges(entry))
        summary.push_back({{"setting", utf8Of(change.name)},
                           {"before", utf8Of(change.before)},
                           {"after", utf8Of(change.after)}});
    return item;
}

// Columns padded by their width on a terminal (a CJK character takes two).
std::string padded(const std::string& text, std::size_t width) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The first byte of a UTF-8 character tells its length. Characters of three or four bytes
        // count as two columns, shorter ones as one.
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        used += length >= 3 ? 2 : 1;
        i += length;
    }
    // A text that fills its column or is longer still gets one space, so it never runs into the
    // next. Two CJK characters in a column of 6 take 4 and get 2 spaces.
    return text + std::string(used < width ? width - used : 1, ' ');
}

int listEntries(const std::string& dir, const Options& options, Json& out) {
    const HistoryList list = listHistory();
    if (list.listFailure < 0) {
        complain(terminalPath(dir, kHistoryDir) + ": " + listFailureText(list.listFailure) +
                 "; no history listed");
        return kExitUsage;
    }
    // Said before the output form is chosen, so the notices come with --json too, where the
    // document also lists the skipped files.
    reportSkipped(dir, list.skipped);
    if (options.json) {
        Json doc;
        doc["dir"] = dir;
        Json& entries = doc["entries"];
        entries = Json::array();
        for (const HistoryEntry& entry : list.entries)
            entries.push_back(entryJson(entry));
        Json& skipped = doc["skipped"];
        skipped = Json::array();
        for (const HistorySkipped& file : list.skipped)
            skipped.push_back({{"file", utf8Of(file.name)}, {"problem", faultName(file.fault)}});
        out = std::move(doc);
        return kExitDone;
    }
    // The widths of the heading and of the rows below must stay the same, or the columns no longer
    // line up.
    std::string table = dir + "\n";
    table += "  " + padded("ID", 6) + padded("TIME", 21) + padded("SOURCE", 10) +
             padded("USER", 14) + padded("HOST", 14) + padded("FILES", 28) + "SUMMARY\n";
    for (const HistoryEntry& entry : list.entries) {
        std::vector<std::string> changes;
        for (const HistoryChange& change : shownChanges(entry))
            changes.push_back(changeText(change));
        // The prefixes are put in front one after the other, so the state of the save comes first:
        // "(not completed) restores 5: name: 1 -> 2".
        std::string summary = changes.empty() ? "(no setting; layout only)" : joined(changes, "; ");
        if (entry.restores != 0)
            summary = "restores " + std::to_string(entry.restores) + ": " + summary;
        // Only a partial entry says which files were written before the save stopped. Any other
        // pending entry gets the plain "(not completed)", as its written files are not known.
        if (entry.state == HistoryState::Pending && entry.partial) {
            std::vector<std::string> written;
            for (const std::string& path : entry.written)
                written.push_back(terminalPath(std::string(), path));
            summary = "(not completed; " +
                      (written.empty() ? std::string("nothing written")
                                       : "written: " + joined(written, ", ") + ", no other file") +
                      ") " + summary;
        } else if (entry.state == HistoryState::Pending) {
            summary = "(not completed) " + summary;
        }
        // The table takes its time from MHostLocalTime, whereas entryJson gives UTC.
        table += "  " + padded(std::to_string(entry.id), 6) +
                 padded(MHostLocalTime(entry.time), 21) +
                 padded(historySourceWord(entry.source), 10) +
                 padded(gbkForTerminal(entry.user), 14) + padded(gbkForTerminal(entry.host), 14) +
                 padded(joined(fileNames(entry.files, true), ", "), 28) + summary + "\n";
    }
    writeOut(table);
    return kExitDone;
}

// The entry id of the command line; 0, said, when it is none.
uint32_t entryId(const std::string& text) {
    uint64_t id = 0;
    for (const char c : text) {
        // The limit is tested before the next digit is added, so id stays below about 43 thousand
        // million and cannot overflow 64 bits. A last digit that passes the limit is caught after
        // the loop: 4294967296 is refused there.
        if (c < '0' || c > '9' || id > 0xFFFFFFFFu) {
            id = 0;
            break;
        }
        id = id * 10 + static_cast<uint64_t>(c - '0');
    }
    // 0 is refused as an id because callers take it for failure. Leading zeros do no harm: "007"
    // is 7.
    if (text.empty() || id == 0 || id > 0xFFFFFFFFu) {
        complain(text + ": no history entry id (rovexctl history lists them)");
        return 0;
    }
    return static_cast<uint32_t>(id);
}

// Says why entry id cannot be read; the exit code.
int entryProblem(const std::string& dir, uint32_t id, HistoryFault why) {
    // Foreign here means that the history has no such entry, so the message points to the list
    // instead of using the words of faultName.
    if (why == HistoryFault::Foreign) {
        complain(dir + ": no history entry " + std::to_string(id) +
                 " (rovexctl history lists them)");
        return kExitUsage;
    }
    complain(dir + ": history entry " + std::to_string(id) + " " + faultName(why));
    return kExitUsage;
}

int showEntry(const std::string& dir, const Options& options, Json& out) {
    const uint32_t id = entryId(options.historyId);
    if (id == 0)
        return kExitUsage;
    HistoryEntry entry;
    // Starts as Foreign, so a failed read that sets no reason is reported as an entry that does
    // not exist.
    HistoryFault why = HistoryFault::Foreign;
    if (!readHistoryEntry(id, entry, &why))
        return entryProblem(dir, id, why);
    // Built once from the entry's own files, for the terminal and for the "diff" member alike; the
    // files in the directory now play no part in it.
    const std::string diff = gbkForDisplay(historyDiff(entry.files));
    if (options.json) {
        Json doc = entryJson(entry);
        doc["dir"] = dir;
        doc["diff"] = diff;
        out = std::move(doc);
        return kExitDone;
    }
    writeOut(diff);
    return kExitDone;
}

int restoreEntry(const std::string& dir, const Options& options, Json& out) {
    const uint32_t id = entryId(options.historyId);
    if (id == 0)
        return kExitUsage;
    // --force is the form's "Yes" to overwriting what was written since; without it another
    // program's change stops the restore, and the lock is taken before the first read.
    RestoreChoices choices;
    choices.overwrite = options.force;
    choices.dryRun = options.dryRun;
    // The option is negative and the choice positive, hence the inversion; with --no-history the
    // result may carry no entry number, which the output below allows for.
    choices.keepHistory = !options.noHistory;
    choices.withoutLock = options.noLock;
    // Seconds become milliseconds, so 2 gives 2000. The product must fit 32 bits, which limits the
    // wait to about 2.1 million seconds.
    choices.lockWaitMs = static_cast<int32_t>(options.lockWait * 1000);
    const RestoreResult result = restoreHistoryEntry(id, restorePolicy(choices));
    // Every outcome but Saved ends here with a message. Saved only means that the save has a
    // result of its own to look at, which saveStopped does next.
    switch (result.outcome) {
    case RestoreOutcome::Saved:
        break;
    case RestoreOutcome::NotFound:
        return entryProblem(dir, id, HistoryFault::Foreign);
    case RestoreOutcome::Damaged:
        return entryProblem(dir, id, result.why);
    case RestoreOutcome::Foreign:
        complain(terminalPath(dir, result.path) + ": no settings file of the transcoder; entry " +
                 std::to_string(id) + " is not restored, nothing written");
        return kExitUsage;
    case RestoreOutcome::Unrestorable:
        complain(terminalPath(dir, result.path) + ": could not be read when entry " +
                 std::to_string(id) + " was kept; nothing restored");
        return kExitUsage;
    }
    const SaveOutcome& save = result.save;
    // The texts saveStopped uses for a save that did not go through, worded for a restore and
    // naming the entry.
    SaveWords words;
    words.declined = "changed since entry " + std::to_string(id) +
                     " was saved; nothing restored (--force restores anyway)";
    words.cannotCreate = "cannot be written; nothing written";
    words.cannotRead = words.cannotCreate;
    words.refused = "nothing restored";
    // Must come before the changed files are reported, as a stopped save may not be described as a
    // restore.
    const int stopped = saveStopped(dir, save, words, options.json, out);
    if (stopped != kExitDone)
        return stopped;
    std::vector<std::string> changed;
    for (const PlannedFile& planned : save.changedFiles())
        changed.push_back(displayPath(std::string(), planned.path));
    // A dry run shows its diff from the planned files; a real restore leaves it empty and prints
    // only the closing line.
    const std::string diff =
        options.dryRun ? gbkForDisplay(historyDiff(historyFiles(save.plan))) : std::string();
    if (options.json) {
        Json doc;
        doc["dir"] = dir;
        doc["restored"] = id;
        doc["changed"] = !changed.empty();
        doc["files"] = changed;
        // 0 means that this restore has no history entry of its own, so the member is left out, as
        // is the closing line's second number.
        if (save.historyEntry != 0)
            doc["entry"] = save.historyEntry;
        if (options.dryRun) {
            doc["dryRun"] = true;
            doc["diff"] = diff;
        }
        out = std::move(doc);
        return kExitDone;
    }
    if (options.dryRun)
        writeOut(diff);
    // Nothing to change is a success, in a dry run as well.
    if (changed.empty()) {
        writeOut(dir + ": unchanged\n");
        return kExitDone;
    }
    // For example "dir: restored a.ini as before entry 7 (entry 9)", where 9 is the entry this
    // restore made.
    writeOut(dir + (options.dryRun ? ": would restore " : ": restored ") + joined(changed, ", ") +
             " as before entry " + std::to_string(id) +
             (save.historyEntry != 0 ? " (entry " + std::to_string(save.historyEntry) + ")" : "") +
             "\n");
    return kExitDone;
}

} // namespace

bool HistoryCommands::parsed() const {
    // show needs no test of its own, because it is a subcommand of history, which is parsed
    // whenever show is. The null tests let a default HistoryCommands answer false.
    return (history && history->parsed()) || (restore && restore->parsed());
}

// The options are bound by reference and filled during parsing, so options must live until app has
// parsed. The pointers returned belong to app. show and restore can share historyId, as each run
// handles one of them.
HistoryCommands addHistoryCommands(CLI::App& app, Options& options) {
    HistoryCommands commands;
    commands.history = app.add_subcommand(
        "history", "list the saves kept in the history, newest first (show ID: one save's diff)");
    commands.show = commands.history->add_subcommand("show", "print what one save changed, as a "
                                                             "unified diff");
    commands.show->add_option("ID", options.historyId, "the entry, as history lists it")
        ->required();
    commands.restore = app.add_subcommand(
        "restore", "put back the files of one saved entry as they were before that save");
    commands.restore->add_option("ID", options.historyId, "the entry, as history lists it")
        ->required();
    addWriteOptions(*commands.restore, options, "restore even over files changed since that save");
    return commands;
}

int runHistoryCommand(const HistoryCommands& commands, const std::string& dir,
                      const Options& options, Json& doc) {
    // Comes first because the checks and the history calls below use paths relative to the current
    // directory.
    if (!enterDirectory(dir))
        return kExitUsage;
    // A restore may have removed rovex.ini (the save it undid created it): the history still
    // says where a transcoder is.
    if (!MFile::Exists(kRovexIni) && !MFile::Exists(kHistoryDir)) {
        complain(displayPath(dir, kRovexIni) + ": no such file (not a transcoder directory?)");
        return kExitUsage;
    }
    if (commands.restore->parsed())
        return restoreEntry(dir, options, doc);
    // Asked before the listing, since history counts as parsed for history show as well.
    if (commands.show->parsed())
        return showEntry(dir, options, doc);
    return listEntries(dir, options, doc);
}
