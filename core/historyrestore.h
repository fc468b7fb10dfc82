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

// What a caller that asks nothing decides where the form would ask.
struct RestoreChoices {
    bool overwrite = false;   // restore even over files written since that save
    bool dryRun = false;      // the trial only: no lock is taken and nothing is written
    bool keepHistory = true;  // keep the restore's own entry; when it cannot be kept, NoHistory
    bool withoutLock = false; // save without the lock when none can be taken (lockFailure)
    int32_t lockWaitMs = kSaveLockWaitMs;
};
// The restore's policy for such a caller: without overwrite another program's change stops the
// restore (Declined), and the lock is taken before the first read.
SavePolicy restorePolicy(const RestoreChoices& choices);
