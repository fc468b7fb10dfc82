// The history of saves: before a save replaces a file, the versions it replaces and writes, one
// entry per save, in a folder of the program directory. The entry is historyentry.h, the folder
// historyfolder.h; here, keeping a save's entry and settling it after the writes.
#pragma once

#include "historyfolder.h"
#include "mobject.h"

#include <cstdint>
#include <string>
#include <vector>

// What a save hands the history before its first write.
struct HistoryDraft {
    HistorySource source = HistorySource::Form;
    uint32_t restores = 0;
    std::vector<HistoryFile> files;
    std::vector<HistoryChange> changes;
};

// An entry kept, or why not.
struct HistoryKept {
    uint32_t id = 0;  // 0: no entry was kept
    MRESULT code = 1; // the file layer's code of the step that failed
    std::string path; // the file or folder it failed on
    // The oldest entries to remove once the save is over, so that the bounds hold with this one.
    std::vector<std::string> prune;
};

// Keeps draft as a new entry, complete and flushed, in the state Pending, with the time, the
// user and the computer of now; the folder is made when missing. Call it before the first file
// of the save is replaced, with the program directory's save lock held: when tidy is set, it
// first settles the Pending entries that killed saves left (as settleHistoryEntry does) and
// removes those that killed writes left unfinished (and the temporary entry files that earlier
// versions wrote). The folder is listed once.
HistoryKept keepHistoryEntry(const HistoryDraft& draft, bool tidy);
// After the save's writes, for the entry kept with files: when every file still holds the bytes
// it had before, the entry is removed (the save did not happen); when every file holds the
// bytes the save wrote, it becomes Done; otherwise it stays Pending and records wrote, the files
// the save wrote (partial). written: the save reports every file written completely, so the
// files are not read again. Then the entries kept.prune names are removed. true when the entry
// stays.
bool settleHistoryEntry(const HistoryKept& kept, const std::vector<HistoryFile>& files,
                        bool written, const std::vector<std::string>& wrote);
