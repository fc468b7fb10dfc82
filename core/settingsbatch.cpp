// The batch change: passes planned as an operator would save them, their trial on a stage, and
// the guarded write.
#include "settingsbatch.h"

#include "configfiles.h"
#include "filestamps.h"
#include "formpaths.h"
#include "mfile.h"
#include "mfilestamp.h"
#include "minifile.h"
#include "settingssave.h"
#include "settingssession.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

const MarketGroup kBatchGroups[kBatchGroupCount] = {MarketGroup::OpenClose, MarketGroup::Level1,
                                                    MarketGroup::Level2};

int batchGroupIndex(MarketGroup group) {
    switch (group) {
    case MarketGroup::None:
        return -1;
    case MarketGroup::OpenClose:
        return 0;
    case MarketGroup::Level1:
        return 1;
    case MarketGroup::Level2:
        return 2;
    }
    return -1;
}

namespace {

bool isText(const SettingRow& row) {
    return row.kind == SettingKind::Text || row.kind == SettingKind::Constant;
}

// One save of the form: the market each group shows and the edits typed for it (indices).
struct Pass {
    int view[kBatchGroupCount] = {0, 0, 0};
    std::vector<std::size_t> edits;
};

std::vector<Pass> planPasses(const std::vector<BatchEdit>& edits) {
    std::vector<int> markets[kBatchGroupCount];
    for (const BatchEdit& edit : edits) {
        const int g = batchGroupIndex(edit.row->group);
        if (g >= 0 &&
            std::find(markets[g].begin(), markets[g].end(), edit.market) == markets[g].end())
            markets[g].push_back(edit.market);
    }
    std::size_t count = 1;
    for (const auto& list : markets)
        count = std::max(count, list.size());
    std::vector<Pass> passes(count);
    for (std::size_t i = 0; i < count; ++i) {
        for (int g = 0; g < kBatchGroupCount; ++g) {
            if (!markets[g].empty())
                passes[i].view[g] = markets[g][std::min(i, markets[g].size() - 1)];
        }
    }
    for (std::size_t e = 0; e < edits.size(); ++e) {
        const int g = batchGroupIndex(edits[e].row->group);
        std::size_t i = 0;
        if (g >= 0)
            i = static_cast<std::size_t>(
                std::find(markets[g].begin(), markets[g].end(), edits[e].market) -
                markets[g].begin());
        passes[i].edits.push_back(e);
    }
    return passes;
}

BatchRefusal fileRefusal(BatchRefusal::Kind kind, const std::string& path) {
    BatchRefusal refusal;
    refusal.kind = kind;
    refusal.path = path;
    return refusal;
}

} // namespace

std::vector<BatchRefusal> unusableReads(const ReadStamps& reads) {
    std::vector<BatchRefusal> why;
    for (const auto& file : reads.files) {
        const MFileStamp& stamp = file.second;
        if (!stamp.IsKnown()) {
            why.push_back(fileRefusal(BatchRefusal::Kind::FileUnreadable, file.first));
            continue;
        }
        if (file.first == kRovexIni && !stamp.IsMissing() && stamp.GetSize() == 0)
            why.push_back(fileRefusal(BatchRefusal::Kind::FileEmpty, kRovexIni));
    }
    return why;
}

namespace {

struct PassResult {
    bool refused = false;
    int status = 0;
    std::vector<BatchRefusal> why;
};

// One save as the form makes it. reads, when given, records the version of every file read from
// the disk; guard is the saving pass's.
PassResult runPass(const std::vector<BatchEdit>& edits, const Pass& pass, bool force,
                   const SaveWarning& warn, ReadStamps* reads, const SaveGuard& guard) {
    PassResult result;
    SettingsSession session;
    if (!session.load(reads).rovexOpened) {
        result.refused = true;
        result.why.push_back(fileRefusal(BatchRefusal::Kind::RovexUnreadable, kRovexIni));
        return result;
    }
    for (int g = 0; g < kBatchGroupCount; ++g) {
        if (pass.view[g] == 0)
            continue;
        if (session.switchMarket(kBatchGroups[g], pass.view[g], reads) != MarketRead::Read) {
            result.refused = true;
            result.why.push_back(fileRefusal(BatchRefusal::Kind::RovexUnreadable, kRovexIni));
            return result;
        }
    }
    // A new driver brings its own upstream values, as the driver picker does; the other
    // edits of the group come after it.
    std::vector<std::size_t> ordered = pass.edits;
    std::stable_partition(ordered.begin(), ordered.end(), [&edits](std::size_t e) {
        return edits[e].row->role == SettingRole::DriverPath;
    });
    for (std::size_t e : ordered) {
        const BatchEdit& edit = edits[e];
        if (!isText(*edit.row)) {
            session.fields.*edit.row->number = edit.number;
            continue;
        }
        const TextRefusal refusal = session.setText(*edit.row, edit.text, reads);
        if (refusal != TextRefusal::None) {
            result.refused = true;
            BatchRefusal why;
            why.kind = BatchRefusal::Kind::Text;
            why.edit = e;
            why.text = refusal;
            result.why.push_back(why);
        }
    }
    if (reads) {
        // Before the edits' refusals: nothing of this pass means anything then.
        std::vector<BatchRefusal> unusable = unusableReads(*reads);
        if (!unusable.empty()) {
            result.refused = true;
            result.why = std::move(unusable);
            return result;
        }
    }
    if (result.refused)
        return result;
    if (!force) {
        for (const FieldProblem& problem : checkFields(session.fields)) {
            result.refused = true;
            BatchRefusal why;
            why.kind = BatchRefusal::Kind::Field;
            why.problem = problem;
            std::copy(pass.view, pass.view + kBatchGroupCount, why.view);
            result.why.push_back(why);
        }
        if (result.refused)
            return result;
    }
    result.status = saveSettingsFiles(session.fields, warn, guard);
    return result;
}

// A file as the trial read it, and the bytes each save leaves in it: the versions it may hold
// while the batch writes, unless another program wrote it.
struct ExpectedFile {
    MFileStamp read;
    std::vector<std::string> written;
};
using ExpectedFiles = std::map<std::string, ExpectedFile>;

// The files that are in none of their expected versions now (a file that cannot be read counts).
std::vector<std::string> movedFiles(const ExpectedFiles& expected) {
    std::vector<std::string> moved;
    for (const auto& file : expected) {
        MFileStamp now;
        now.Take(file.first.c_str());
        if (now.IsSameContent(file.second.read))
            continue;
        const std::vector<std::string>& written = file.second.written;
        if (std::none_of(written.begin(), written.end(),
                         [&now](const std::string& bytes) { return now.HoldsBytes(bytes); }))
            moved.push_back(file.first);
    }
    return moved;
}

// rovex.ini first, the gateway file last: the order of the form's files in a listing.
int rank(const std::string& path) {
    if (path == kRovexIni)
        return 0;
    return path == kGatewayIni ? 2 : 1;
}

// The changed files that the saving pass wrote (those the guard let it write), in change order.
std::vector<std::string> writtenFiles(const std::vector<BatchFile>& files,
                                      const std::vector<std::string>& allowed) {
    std::vector<std::string> written;
    for (const BatchFile& file : files) {
        if (std::find(allowed.begin(), allowed.end(), file.path) != allowed.end())
            written.push_back(file.path);
    }
    return written;
}

BatchResult stopped(BatchOutcome outcome) {
    BatchResult result;
    result.outcome = outcome;
    return result;
}

} // namespace

BatchResult runBatch(const std::vector<BatchEdit>& edits, const BatchPolicy& policy) {
    // Another writer of ours (the form, another batch) saving this directory is waited for; the
    // lock is held from the first read to the last check. A dry run writes nothing.
    SaveLock lock;
    if (!policy.dryRun && lock.take(policy.lockWaitMs) == SaveLockState::Busy) {
        BatchResult result = stopped(BatchOutcome::Busy);
        result.lockHolder = lock.holder();
        return result;
    }
    const std::vector<Pass> passes = planPasses(edits);

    // The trial: every pass on a stage in memory, so refusals and failures come before any
    // write and the result can be compared with the disk.
    std::set<std::string> warnings;
    const SaveWarning collect = [&warnings](const std::string& text) { warnings.insert(text); };
    MIniStage stage;
    ReadStamps reads;
    ExpectedFiles expected;
    std::optional<MIniStageScope> staged(std::in_place, &stage);
    for (const Pass& pass : passes) {
        PassResult trial = runPass(edits, pass, policy.force, collect, &reads, SaveGuard());
        if (trial.refused || trial.status) {
            BatchResult result =
                stopped(trial.refused ? BatchOutcome::Refused : BatchOutcome::TrialFailed);
            result.refusals = std::move(trial.why);
            result.status = trial.status;
            return result;
        }
        for (const auto& file : stage.m_Files)
            expected[file.first].written.push_back(file.second);
    }
    staged.reset();
    // The trial read a file twice in different versions: another program wrote it meanwhile.
    if (!reads.reread.empty()) {
        BatchResult result = stopped(BatchOutcome::ReadTwice);
        result.moved.assign(reads.reread.begin(), reads.reread.end());
        return result;
    }
    // Every file is checked against the version the trial read, up to each write.
    for (const auto& file : reads.files)
        expected[file.first].read = file.second;
    for (auto& file : expected) {
        if (reads.files.count(file.first) == 0)
            file.second.read.Take(file.first.c_str());
    }
    for (const std::string& warning : warnings) {
        if (policy.warn)
            policy.warn(warning);
    }

    // The saving pass creates the gateway file's folder but no other: a new driver settings
    // file in a folder that does not exist would fail after rovex.ini was written.
    for (const auto& file : stage.m_Files) {
        const std::string folder = programDirOf(file.first);
        if (file.first == kGatewayIni || folder.empty() || MFile::Exists(folder.c_str()) ||
            MFile::Exists(file.first.c_str()))
            continue;
        BatchResult result = stopped(BatchOutcome::NoFolder);
        result.stoppedAt = file.first;
        return result;
    }

    BatchResult result;
    for (const auto& file : stage.m_Files) {
        BatchFile change;
        change.path = file.first;
        change.after = file.second;
        MFileStamp stamp;
        const bool readable = stamp.Take(file.first.c_str(), &change.before) >= 0;
        change.existed = !stamp.IsMissing();
        if (change.existed && !readable) {
            result.outcome = BatchOutcome::Unreadable;
            result.stoppedAt = file.first;
            result.files.clear();
            return result;
        }
        if (!change.existed || change.before != change.after)
            result.files.push_back(std::move(change));
    }
    std::stable_sort(
        result.files.begin(), result.files.end(),
        [](const BatchFile& a, const BatchFile& b) { return rank(a.path) < rank(b.path); });
    if (policy.dryRun || result.files.empty())
        return result;

    // Another writer since the trial read the files: its change would be overwritten or mixed
    // in. Nothing is written; running again takes it into account. The saving pass checks again
    // right before each file it writes.
    result.moved = movedFiles(expected);
    if (!result.moved.empty()) {
        result.outcome = BatchOutcome::MovedBeforeWrite;
        return result;
    }
    // The files the guard let the saving pass write, in order.
    std::vector<std::string> allowed;
    const SaveGuard guard = [&expected, &allowed](const std::string& path) {
        if (!movedFiles(expected).empty())
            return false;
        if (std::find(allowed.begin(), allowed.end(), path) == allowed.end())
            allowed.push_back(path);
        return true;
    };
    for (const Pass& pass : passes) {
        PassResult write = runPass(edits, pass, true, SaveWarning(), nullptr, guard);
        result.status |= write.status;
        for (BatchRefusal& why : write.why)
            result.writeRefusals.push_back(std::move(why));
        if (write.status & kSaveChangedMeanwhile)
            break;
    }
    // A file the guard let through but that the save left as it was is not written.
    result.written = writtenFiles(result.files, allowed);
    if (result.status & kSaveChangedMeanwhile) {
        result.outcome = BatchOutcome::StoppedMeanwhile;
        result.moved = movedFiles(expected);
        return result;
    }
    if (result.status) {
        result.outcome = BatchOutcome::WriteFailed;
        return result;
    }
    // Only the files this batch wrote: one it left alone is another program's to write meanwhile.
    for (const BatchFile& file : result.files) {
        MFileStamp stamp;
        std::string now;
        stamp.Take(file.path.c_str(), &now);
        if (stamp.IsMissing() || now != file.after) {
            result.outcome = BatchOutcome::NotAsWritten;
            result.stoppedAt = file.path;
            return result;
        }
    }
    return result;
}
