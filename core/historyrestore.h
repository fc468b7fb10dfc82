// Restoring an entry of the history: every file of that save put back as it was before it, as
// one guarded save.
#pragma once

#include "guardedsave.h"
#include "history.h"

#include <cstdint>

enum class RestoreOutcome {
    Saved,        // the guarded save ran (save.stop and save.status say how it went)
    NotFound,     // no entry has that id
    Damaged,      // the entry's file is damaged or cannot be read (why)
    Unrestorable, // a file's bytes before the save could not be read then (path)
    Foreign,      // the entry names a file no save of this transcoder writes (path): nothing is
                  // touched
};

struct RestoreResult {
    RestoreOutcome outcome = RestoreOutcome::Saved;
    HistoryFault why = HistoryFault::Damaged;
    std::string path;
    HistoryEntry entry; // the entry restored
    SaveOutcome save;
};

// Puts back the files of entry id in the current directory (the program directory): each file's
// bytes before that save, or no file where there was none. The versions read are the versions
// that save wrote, so a file written since is overwritten only when policy.overwrite says so
// (absent: the restore stops, SaveStop::Declined, naming the files in save.moved). The policy's
// history, when it keeps one, is the restore's own entry (source Restore, restores id): a
// restore can be undone like any save. A restore that changes nothing writes and keeps nothing.
RestoreResult restoreHistoryEntry(uint32_t id, const SavePolicy& policy);
