// The editing core's one guarded save: trial on a stage, questions, the save lock, the check
// right before each write. The form's save and the batch change both run it.
#pragma once

#include "filestamps.h"
#include "history.h"
#include "savelock.h"
#include "saveplan.h"
#include "settingsfields.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a round of the save writes: the fields of each saving pass, in order, then the files put
// back as they stand, and what they were read from.
struct SaveRound {
    std::vector<SettingsFields> passes;
    std::vector<FileContent> contents; // after the passes (settingssave.h, saveFileContents)
    FileStamps read;                   // the version of each file the values came from
    // Files already known to have moved while they were read (read twice in two versions).
    std::vector<std::string> moved;
    // A trial the caller already ran on a stage for these passes (SaveTrial): its plan and the
    // warnings its passes gave, each once. The guarded save then runs no trial of its own.
    bool tried = false;
    std::vector<PlannedFile> plan;
    std::vector<std::string> warnings;
};

// Fills a round from the files as they are now: false when it refuses to save (nothing written,
// the caller knows why).
using SavePrepare = std::function<bool(SaveRound& round)>;

// The history entry of a save (history.h).
struct SaveHistory {
    bool keep = false; // keep an entry before the first write when the save changes a file
    HistorySource source = HistorySource::Form;
    uint32_t restores = 0; // a restore: the entry it puts back
    // The entry cannot be kept (a full disk, a read-only folder; failure says where): true to
    // save without it, asked outside the lock like every question. Absent: the save stops
    // (SaveStop::NoHistory) before its first write; false: SaveStop::Declined.
    std::function<bool(const HistoryKept& failure)> withoutHistory;
};

struct SavePolicy {
    // Files the save would change that another program wrote since they were read: true to
    // overwrite them. Absent: never overwrite, and with no question to wait for the save lock
    // is taken before the first round is read.
    std::function<bool(const std::vector<std::string>& files)> overwrite;
    // Each warning of the saving passes (the MKTDT path), once, while every file is unwritten
    // and before the lock is taken when there are questions.
    std::function<void(const std::string& text)> warn;
    int32_t lockWaitMs = kSaveLockWaitMs;
    // No save lock can be taken in the directory (a lock file that is a folder, a link, another
    // user's private file; a read-only folder): true to save without it, asked once, while no
    // lock is held. Absent: the save stops (SaveStop::NoLock) with nothing written; false:
    // SaveStop::Declined.
    std::function<bool(const LockFailure& failure)> withoutLock;
    bool dryRun = false; // the trial only: no lock is taken and nothing is written
    // Stop before the first write when a file to write cannot be: one to create in a folder that
    // does not exist (the gateway file's folder is made by the pass), or one there but unreadable.
    bool refuseDoomedWrites = false;
    SaveHistory history;
};

// What became of a file a save set out to change.
enum class FileFate {
    Written,
    NoFolder,     // its folder is missing (or a file) and could not be made
    NoPermission, // access denied
    ReadOnly,     // a read-only file, file system or medium
    DiskFull,     // no space left
    NotRegular,   // a folder or special file stands at its path
    Changed,      // another program wrote it meanwhile: not overwritten
    NotReached,   // not written: the save stopped before it
    Failed,       // any other failure (code)
};
struct FileReport {
    std::string path; // as the passes name it
    FileFate fate = FileFate::Written;
    MRESULT code = 0;
};
// What the file layer's code of a failed write of path means to the operator: NotRegular when a
// folder stands at path (Windows refuses one as access denied), Failed for a code of no kind.
FileFate fileFate(MRESULT code, const std::string& path);

// Why a save ended where it did. Every stop but ChangedMeanwhile and WriteFailed comes before
// the first write: nothing is written then.
enum class SaveStop {
    None,       // every file of the plan written (a dry run: the trial ran)
    Refused,    // prepare refused
    Declined,   // a question was answered no: files moved since they were read were not to be
                // overwritten (moved; also their answer when there is no question), or the save
                // was not to go on without its history entry or without the lock
    Busy,       // another writer of ours held the lock for the whole wait (lockHolder)
    NoFolder,   // a file to create lies in a folder that does not exist (stoppedAt)
    Unreadable, // a file to change cannot be read (stoppedAt)
    NoHistory,  // the history entry could not be kept (historyFailure), with no question asked
    NoLock,     // no save lock could be taken (lockFailure), with no question asked
    ChangedMeanwhile, // another program wrote a file after the lock was held (moved): three
                      // rounds before the writes (nothing written), or found by the check right
                      // before a write (files say what was written before it)
    WriteFailed,      // a file could not be written (files say which and why)
};

// The one result of a guarded save, built under the lock: every caller words this.
struct SaveOutcome {
    SaveStop stop = SaveStop::None;
    // Each file the save set out to change, written or not and why, and each file it meant to
    // write that the trial could not plan (NotReached), rovex.ini first, the gateway file last
    // (listingRank). Empty for a stop before the writes, but for ChangedMeanwhile: the files
    // that kept moving (Changed). A dry run: empty (plan says what it would change).
    std::vector<FileReport> files;
    uint32_t historyEntry = 0;      // the entry kept for the save, 0 for none
    uint32_t lockHolder = 0;        // Busy: the process that held the lock, 0 when unknown
    std::vector<std::string> moved; // Declined and ChangedMeanwhile: the files that moved
    std::string stoppedAt;          // NoFolder, Unreadable: the file
    // What the last trial found of each file (bytes before and after), in the order of files.
    std::vector<PlannedFile> plan;
    HistoryKept historyFailure; // NoHistory, or a save the caller let go on without its entry
    LockFailure lockFailure;    // NoLock, or a save the caller let go on without the lock

    // Whether a file was written; the files written, in order.
    bool wrote() const;
    std::vector<std::string> writtenFiles() const;
    // The planned files the save changes (PlannedFile::changes), in order.
    std::vector<PlannedFile> changedFiles() const;
};

// Runs a guarded save in the current directory (the program directory). Each round prepares
// the passes, runs them on a stage and compares the files with the versions read: files another
// program wrote meanwhile are overwritten only when policy.overwrite says so. The last round and
// the writes run under the directory's save lock; a file that moves before the lock is held
// makes it ask again, three rounds at most. A lock that cannot be taken at all stops the save
// before anything is written unless policy.withoutLock says to go on. The passes then run on
// the disk, and right before each file is replaced every planned file is checked again
// (ChangedMeanwhile: that file and the rest are not written). The outcome's report of the files
// comes from the writes themselves, under the lock; a save that wrote every file reads none
// back. A dry run ends after the trial. With policy.history.keep, a save
// that changes files keeps its history entry under the lock, complete and flushed, before its
// first write (history.h), and settles it after the writes; the history is then bounded.
SaveOutcome guardedSave(const SavePrepare& prepare, const SavePolicy& policy);
