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

// The passes and the contents of round on the disk, each file checked right before it is
// replaced; then the history entry kept for them (kept.id 0: none) is settled.
SaveOutcome writeRound(const SaveRound& round, SaveOutcome outcome, const HistoryKept& kept,
                       const std::vector<HistoryFile>& files) {
    // The guard looks at every file again right before each one is replaced: a program that
    // takes no lock and writes meanwhile stops the save there.
    const std::vector<PlannedFile>& planned = outcome.plan;
    std::vector<std::string>& written = outcome.written;
    const SaveGuard guard = [&planned, &written](const std::string& path) {
        if (!movedSincePlan(planned).empty())
            return false;
        if (std::find(written.begin(), written.end(), path) == written.end())
            written.push_back(path);
        return true;
    };
    for (const SettingsFields& fields : round.passes) {
        for (const std::string& path : savedFilePaths(fields)) {
            if (std::find(outcome.intended.begin(), outcome.intended.end(), path) ==
                outcome.intended.end())
                outcome.intended.push_back(path);
        }
    }
    for (const SettingsFields& fields : round.passes) {
        outcome.status |= saveSettingsFiles(fields, SaveWarning(), guard, &outcome.failures);
        if (outcome.status & kSaveChangedMeanwhile)
            break;
    }
    if (!(outcome.status & kSaveChangedMeanwhile))
        outcome.status |= saveFileContents(round.contents, guard, &outcome.failures);
    if (outcome.status & kSaveChangedMeanwhile)
        outcome.moved = movedSincePlan(outcome.plan);
    // A save that wrote every file completely needs no second look at them.
    bool complete = outcome.status == 0;
    for (const HistoryFile& file : files)
        complete =
            complete && std::find(written.begin(), written.end(), file.path) != written.end();
    // What the save wrote: the files the guard let through whose write did not fail.
    std::vector<std::string> wrote;
    for (const std::string& path : written) {
        if (std::none_of(outcome.failures.begin(), outcome.failures.end(),
                         [&path](const SaveFileFailure& f) { return f.path == path; }))
            wrote.push_back(path);
    }
    if (kept.id != 0 && settleHistoryEntry(kept, files, complete, wrote))
        outcome.historyEntry = kept.id;
    return outcome;
}

} // namespace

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
        if (!policy.withoutLock || !policy.withoutLock(failure))
            return SaveStop::NoLock;
        noLock = failure;
        return SaveStop::None;
    };
    const auto lockStop = [&lock](SaveStop stop) {
        SaveOutcome outcome = stopped(stop);
        outcome.lockHolder = stop == SaveStop::Busy ? lock.holder() : 0;
        if (stop == SaveStop::NoLock)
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
        std::vector<std::string> warnings;
        plan = planSave(round.passes, round.contents, &warnings);
        std::vector<std::string> changed = round.moved;
        for (const std::string& path : changedSinceRead(plan, accepted)) {
            if (std::find(changed.begin(), changed.end(), path) == changed.end())
                changed.push_back(path);
        }
        if (!changed.empty()) {
            if (locked && attempt > kPlanAttempts) {
                SaveOutcome unsettled = stopped(SaveStop::Unsettled);
                unsettled.moved = changed;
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
            SaveOutcome declined = stopped(SaveStop::NoHistory);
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

std::vector<FileReport> fileReports(const SaveOutcome& outcome) {
    std::vector<FileReport> reports;
    const auto failureOf = [&outcome](const std::string& path) {
        return std::find_if(outcome.failures.begin(), outcome.failures.end(),
                            [&path](const SaveFileFailure& f) { return f.path == path; });
    };
    for (const PlannedFile& planned : outcome.plan) {
        if (!planned.changes)
            continue;
        FileReport report;
        report.path = planned.path;
        const auto failure = failureOf(planned.path);
        MFileStamp now;
        now.Take(planned.path.c_str());
        if (failure != outcome.failures.end()) {
            report.fate = fileFate(failure->code, planned.path);
            report.code = failure->code;
        } else if (now.HoldsBytes(planned.bytes)) {
            report.fate = FileFate::Written;
        } else if (std::find(outcome.moved.begin(), outcome.moved.end(), planned.path) !=
                   outcome.moved.end()) {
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
    for (const SaveFileFailure& failure : outcome.failures) {
        if (std::none_of(reports.begin(), reports.end(),
                         [&failure](const FileReport& r) { return r.path == failure.path; }))
            reports.push_back({failure.path, fileFate(failure.code, failure.path), failure.code});
    }
    for (const std::string& path : outcome.intended) {
        const bool planned = std::any_of(outcome.plan.begin(), outcome.plan.end(),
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
