// The guarded save: rounds of trial and question, then the passes on the disk under the lock.
#include "guardedsave.h"

#include "configfiles.h"
#include "historychanges.h"
#include "mfile.h"
#include "mfilestamp.h"
#include "minifile.h"
#include "settingssave.h"

#include <algorithm>
#include <map>

namespace {

// How often a save starts over when a file moves between its trial and its first write (a
// question may stay open a long time); after that the guard refuses the write.
constexpr int kPlanAttempts = 3;

SaveOutcome stopped(SaveStop stop) {
    SaveOutcome outcome;
    outcome.stop = stop;
    return outcome;
}

// The saving pass creates the gateway file's folder but no other: a new driver settings file in
// a folder that does not exist would fail after rovex.ini was written.
SaveStop doomedWrite(const std::vector<PlannedFile>& plan, std::string& at) {
    for (const PlannedFile& planned : plan) {
        const std::string folder = programDirOf(planned.path);
        if (planned.path == kGatewayIni || folder.empty() || planned.existed ||
            MFile::Exists(folder.c_str()))
            continue;
        at = planned.path;
        return SaveStop::NoFolder;
    }
    for (const PlannedFile& planned : plan) {
        if (planned.existed && !planned.readable) {
            at = planned.path;
            return SaveStop::Unreadable;
        }
    }
    return SaveStop::None;
}

} // namespace

namespace {

// The files of a plan in the order of every listing of them.
void inListingOrder(std::vector<PlannedFile>& plan) {
    std::stable_sort(plan.begin(), plan.end(), [](const PlannedFile& a, const PlannedFile& b) {
        return listingRank(a.path) < listingRank(b.path);
    });
}

// What the writes of a round left of each file, from the writes themselves: the files the guard
// let through (passed), those it stopped at (stopped: the check found files moved), and the
// failures. Only a save stopped part way looks at its files again, to tell a file written by an
// earlier pass from one the stop caught.
std::vector<FileReport> reportFiles(const std::vector<PlannedFile>& plan,
                                    const std::vector<std::string>& passed, bool stopped,
                                    const std::vector<std::string>& moved,
                                    const std::vector<SaveFileFailure>& failures,
                                    const std::vector<std::string>& intended) {
    const auto contains = [](const std::vector<std::string>& list, const std::string& path) {
        return std::find(list.begin(), list.end(), path) != list.end();
    };
    std::vector<FileReport> reports;
    for (const PlannedFile& planned : plan) {
        if (!planned.changes)
            continue;
        FileReport report;
        report.path = planned.path;
        const auto failure =
            std::find_if(failures.begin(), failures.end(),
                         [&planned](const SaveFileFailure& f) { return f.path == planned.path; });
        bool written = contains(passed, planned.path);
        if (written && stopped) {
            MFileStamp now;
            now.Take(planned.path.c_str());
            written = planned.removes ? now.IsMissing() : now.HoldsBytes(planned.bytes);
        }
        if (failure != failures.end()) {
            report.fate = fileFate(failure->code, planned.path);
            report.code = failure->code;
        } else if (written) {
            report.fate = FileFate::Written;
        } else if (contains(moved, planned.path)) {
            // A file that could not be read at the trial stops the save as one that moved; its
            // reason is the read's.
            report.fate =
                planned.readable ? FileFate::Changed : fileFate(planned.readResult, planned.path);
            report.code = planned.readable ? 0 : planned.readResult;
        } else {
            report.fate = FileFate::NotReached;
        }
        reports.push_back(report);
    }
    for (const SaveFileFailure& failure : failures) {
        if (std::none_of(reports.begin(), reports.end(),
                         [&failure](const FileReport& r) { return r.path == failure.path; }))
            reports.push_back({failure.path, fileFate(failure.code, failure.path), failure.code});
    }
    for (const std::string& path : intended) {
        const bool planned = std::any_of(plan.begin(), plan.end(),
                                         [&path](const PlannedFile& p) { return p.path == path; });
        if (!planned && std::none_of(reports.begin(), reports.end(),
                                     [&path](const FileReport& r) { return r.path == path; }))
            reports.push_back({path, FileFate::NotReached, 0});
    }
    std::stable_sort(reports.begin(), reports.end(), [](const FileReport& a, const FileReport& b) {
        return listingRank(a.path) < listingRank(b.path);
    });
    return reports;
}

// The passes and the contents of round on the disk, each file checked right before it is
// replaced; then the history entry kept for them (kept.id 0: none) is settled.
SaveOutcome writeRound(const SaveRound& round, SaveOutcome outcome, const HistoryKept& kept,
                       const std::vector<HistoryFile>& files) {
    // The guard looks at every file again right before each one is replaced: a program that
    // takes no lock and writes meanwhile stops the save there.
    const std::vector<PlannedFile>& planned = outcome.plan;
    std::vector<std::string> passed;
    const SaveGuard guard = [&planned, &passed](const std::string& path) {
        if (!movedSincePlan(planned).empty())
            return false;
        if (std::find(passed.begin(), passed.end(), path) == passed.end())
            passed.push_back(path);
        return true;
    };
    std::vector<std::string> intended;
    for (const SettingsFields& fields : round.passes) {
        for (const std::string& path : savedFilePaths(fields)) {
            if (std::find(intended.begin(), intended.end(), path) == intended.end())
                intended.push_back(path);
        }
    }
    std::vector<SaveFileFailure> failures;
    int status = 0;
    for (const SettingsFields& fields : round.passes) {
        status |= saveSettingsFiles(fields, SaveWarning(), guard, &failures);
        if (status & kSaveChangedMeanwhile)
            break;
    }
    if (!(status & kSaveChangedMeanwhile))
        status |= saveFileContents(round.contents, guard, &failures);
    const bool stopped = (status & kSaveChangedMeanwhile) != 0;
    if (stopped)
        outcome.moved = movedSincePlan(outcome.plan);
    outcome.files = reportFiles(outcome.plan, passed, stopped, outcome.moved, failures, intended);
    outcome.stop = stopped  ? SaveStop::ChangedMeanwhile
                   : status ? SaveStop::WriteFailed
                            : SaveStop::None;
    // A save that wrote every file completely needs no second look at them.
    bool complete = status == 0;
    for (const HistoryFile& file : files)
        complete = complete && std::find(passed.begin(), passed.end(), file.path) != passed.end();
    if (kept.id != 0 && settleHistoryEntry(kept, files, complete, outcome.writtenFiles()))
        outcome.historyEntry = kept.id;
    return outcome;
}

} // namespace

bool SaveOutcome::wrote() const {
    return std::any_of(files.begin(), files.end(),
                       [](const FileReport& f) { return f.fate == FileFate::Written; });
}

std::vector<std::string> SaveOutcome::writtenFiles() const {
    std::vector<std::string> paths;
    for (const FileReport& file : files) {
        if (file.fate == FileFate::Written)
            paths.push_back(file.path);
    }
    return paths;
}

std::vector<PlannedFile> SaveOutcome::changedFiles() const {
    std::vector<PlannedFile> changed;
    for (const PlannedFile& planned : plan) {
        if (planned.changes)
            changed.push_back(planned);
    }
    return changed;
}

SaveOutcome guardedSave(const SavePrepare& prepare, const SavePolicy& policy) {
    // Our own writers wait for the lock; with questions to ask it is held from the last trial to
    // the last write, never while a question or a warning is open.
    SaveLock lock;
    bool locked = false; // the lock is held, or the save goes on without one
    LockFailure noLock;  // why no lock could be taken, when the save goes on without one
    // Takes the lock: None when it is held or the save was let go on without one.
    const auto takeLock = [&lock, &noLock, &policy]() {
        if (noLock.code != 0)
            return SaveStop::None;
        switch (lock.take(policy.lockWaitMs)) {
        case SaveLockState::Held:
            return SaveStop::None;
        case SaveLockState::Busy:
            return SaveStop::Busy;
        case SaveLockState::Unavailable:
            break;
        }
        const LockFailure failure{kSaveLockFile, lock.failure()};
        if (!policy.withoutLock)
            return SaveStop::NoLock;
        if (!policy.withoutLock(failure))
            return SaveStop::Declined;
        noLock = failure;
        return SaveStop::None;
    };
    const auto lockStop = [&lock](SaveStop stop) {
        SaveOutcome outcome = stopped(stop);
        outcome.lockHolder = stop == SaveStop::Busy ? lock.holder() : 0;
        if (stop == SaveStop::NoLock || stop == SaveStop::Declined)
            outcome.lockFailure = LockFailure{kSaveLockFile, lock.failure()};
        return outcome;
    };
    if (!policy.overwrite && !policy.dryRun) {
        const SaveStop stop = takeLock();
        if (stop != SaveStop::None)
            return lockStop(stop);
        locked = true;
    }
    // The versions agreed to be overwritten join those read.
    std::map<std::string, MFileStamp> agreed;
    bool warned = false;
    bool keepHistory = policy.history.keep;
    HistoryKept withoutHistory; // why the save goes on without its entry
    SaveRound round;
    std::vector<PlannedFile> plan;
    for (int attempt = 1;; ++attempt) {
        round = SaveRound();
        if (!prepare(round))
            return stopped(SaveStop::Refused);
        FileStamps accepted = round.read;
        for (const auto& file : agreed)
            accepted[file.first] = file.second;
        std::vector<std::string> warnings = std::move(round.warnings);
        plan =
            round.tried ? std::move(round.plan) : planSave(round.passes, round.contents, &warnings);
        std::vector<std::string> changed = round.moved;
        for (const std::string& path : changedSinceRead(plan, accepted)) {
            if (std::find(changed.begin(), changed.end(), path) == changed.end())
                changed.push_back(path);
        }
        if (!changed.empty()) {
            if (locked && attempt > kPlanAttempts) {
                SaveOutcome unsettled = stopped(SaveStop::ChangedMeanwhile);
                unsettled.moved = changed;
                for (const std::string& path : changed)
                    unsettled.files.push_back({path, FileFate::Changed, 0});
                return unsettled;
            }
            lock.release();
            locked = false;
            if (!policy.overwrite || !policy.overwrite(changed)) {
                SaveOutcome declined = stopped(SaveStop::Declined);
                declined.moved = changed;
                return declined;
            }
            for (const PlannedFile& planned : plan) {
                if (std::find(changed.begin(), changed.end(), planned.path) != changed.end())
                    agreed[planned.path] = planned.disk;
            }
        }
        // The warnings come while every file is still unwritten.
        if (!warned) {
            for (const std::string& warning : warnings) {
                if (policy.warn)
                    policy.warn(warning);
            }
            warned = true;
        }
        if (!locked && !policy.dryRun) {
            const SaveStop stop = takeLock();
            if (stop != SaveStop::None)
                return lockStop(stop);
            locked = true;
            continue;
        }

        // The trial holds under the lock (or it is all a dry run does).
        SaveOutcome outcome;
        outcome.historyFailure = withoutHistory;
        outcome.lockFailure = noLock;
        if (policy.refuseDoomedWrites)
            outcome.stop = doomedWrite(plan, outcome.stoppedAt);
        outcome.plan = std::move(plan);
        inListingOrder(outcome.plan);
        if (outcome.stop != SaveStop::None || policy.dryRun)
            return outcome;
        const std::vector<HistoryFile> files =
            keepHistory ? historyFiles(outcome.plan) : std::vector<HistoryFile>();
        if (files.empty())
            return writeRound(round, std::move(outcome), HistoryKept(), files);
        // The entry is complete and flushed before the first file is replaced: a save killed
        // after it leaves an entry that says the save may not have happened.
        HistoryDraft draft;
        draft.source = policy.history.source;
        draft.restores = policy.history.restores;
        draft.files = files;
        draft.changes = historyChanges(files);
        const HistoryKept kept = keepHistoryEntry(draft, lock.held());
        if (kept.id != 0)
            return writeRound(round, std::move(outcome), kept, files);
        if (!policy.history.withoutHistory) {
            outcome.stop = SaveStop::NoHistory;
            outcome.historyFailure = kept;
            return outcome;
        }
        lock.release();
        locked = false;
        if (!policy.history.withoutHistory(kept)) {
            SaveOutcome declined = stopped(SaveStop::Declined);
            declined.historyFailure = kept;
            return declined;
        }
        // A new round without the entry: the files may have moved while the question was open.
        keepHistory = false;
        withoutHistory = kept;
    }
}

FileFate fileFate(MRESULT code, const std::string& path) {
    // Windows refuses a folder as access denied: look at what stands there.
    if (MFile::IsDirectory(path.c_str()))
        return FileFate::NotRegular;
    if (code == MINI_ERR_READ_ONLY)
        return FileFate::ReadOnly;
    switch (MFile::FailureKind(code)) {
    case MFILE_FAILURE_NO_FOLDER:
        return FileFate::NoFolder;
    case MFILE_FAILURE_NO_PERMISSION:
        return FileFate::NoPermission;
    case MFILE_FAILURE_READ_ONLY:
        return FileFate::ReadOnly;
    case MFILE_FAILURE_DISK_FULL:
        return FileFate::DiskFull;
    case MFILE_FAILURE_NOT_REGULAR:
        return FileFate::NotRegular;
    }
    return FileFate::Failed;
}
