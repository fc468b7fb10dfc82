// Restoring an entry of the history through the guarded save.
#include "historyrestore.h"

RestoreResult restoreHistoryEntry(uint32_t id, const SavePolicy& policy) {
    RestoreResult result;
    if (!readHistoryEntry(id, result.entry, &result.why)) {
        if (result.why == HistoryFault::ForeignFiles) {
            result.outcome = RestoreOutcome::Foreign;
            result.path = foreignHistoryFile(result.entry);
            return result;
        }
        result.outcome = result.why == HistoryFault::Foreign ? RestoreOutcome::NotFound
                                                             : RestoreOutcome::Damaged;
        return result;
    }
    for (const HistoryFile& file : result.entry.files) {
        if (file.before == HistoryBefore::Unreadable) {
            result.outcome = RestoreOutcome::Unrestorable;
            result.path = file.path;
            return result;
        }
    }
    SavePolicy restore = policy;
    restore.history.source = HistorySource::Restore;
    restore.history.restores = id;
    const HistoryEntry& entry = result.entry;
    result.save = guardedSave(
        [&entry](SaveRound& round) {
            for (const HistoryFile& file : entry.files) {
                FileContent content;
                content.path = file.path;
                content.present = file.before == HistoryBefore::Present;
                content.bytes = file.beforeBytes;
                // A file put back where none is now is no more open than the entry that kept
                // it, which is no more open than the most private file it holds.
                content.like = entry.file;
                content.permissions = file.permissions;
                round.contents.push_back(content);
                // The version the restore expects: what that save wrote.
                round.read[file.path] = file.afterPresent ? MFileStamp::OfBytes(file.afterBytes)
                                                          : MFileStamp::Missing();
            }
            return true;
        },
        restore);
    return result;
}

SavePolicy restorePolicy(const RestoreChoices& choices) {
    SavePolicy policy;
    policy.dryRun = choices.dryRun;
    policy.lockWaitMs = choices.lockWaitMs;
    policy.history.keep = choices.keepHistory;
    if (choices.withoutLock)
        policy.withoutLock = [](const LockFailure&) { return true; };
    if (choices.overwrite)
        policy.overwrite = [](const std::vector<std::string>&) { return true; };
    return policy;
}
