// The batch change: passes planned as an operator would save them, tried on a stage and written
// through the guarded save.
#include "settingsbatch.h"

#include "configfiles.h"
#include "filestamps.h"
#include "guardedsave.h"
#include "mfilestamp.h"
#include "minifile.h"
#include "settingssave.h"
#include "settingssession.h"

#include <algorithm>
#include <map>
#include <memory>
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

// The problem with its row in the layout fields show; the row's market is view's for its group.
MarketProblem marketProblem(const FieldProblem& problem, const SettingsFields& fields,
                            const int view[kBatchGroupCount]) {
    MarketProblem located;
    located.problem = problem;
    located.row = settingOfControl(problem.id, fields);
    const int g = located.row ? batchGroupIndex(located.row->group) : -1;
    located.market = g < 0 ? 0 : view[g];
    return located;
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

int marketCount(MarketGroup group) {
    const SettingRow* markets = marketRow(group);
    return markets ? markets->choiceCount : 1;
}

const SettingsFields& EveryMarket::of(const SettingRow& row, int market) const {
    const int g = batchGroupIndex(row.group);
    return g < 0 ? base : views[g][market];
}

std::vector<BatchRefusal> readEveryMarket(EveryMarket& markets) {
    ReadStamps reads;
    SettingsSession session;
    if (!session.load(&reads).rovexOpened)
        return {fileRefusal(BatchRefusal::Kind::RovexUnreadable, kRovexIni)};
    markets.base = session.fields;
    for (int g = 0; g < kBatchGroupCount; ++g) {
        const MarketGroup group = kBatchGroups[g];
        for (int m = 0; m < marketCount(group) && m < kMostMarkets; ++m) {
            SettingsFields& view = markets.views[g][m];
            view = markets.base;
            if (m == 0)
                continue;
            SettingsSession shown = session;
            if (shown.switchMarket(group, m, &reads) != MarketRead::Read)
                return {fileRefusal(BatchRefusal::Kind::RovexUnreadable, kRovexIni)};
            view = shown.fields;
        }
    }
    return unusableReads(reads);
}

std::vector<MarketProblem> checkEveryMarket(const EveryMarket& markets) {
    std::vector<MarketProblem> problems;
    const int base[kBatchGroupCount] = {0, 0, 0};
    for (const FieldProblem& problem : checkFields(markets.base))
        problems.push_back(marketProblem(problem, markets.base, base));
    for (int g = 0; g < kBatchGroupCount; ++g) {
        for (int m = 1; m < marketCount(kBatchGroups[g]) && m < kMostMarkets; ++m) {
            int view[kBatchGroupCount] = {0, 0, 0};
            view[g] = m;
            for (const FieldProblem& problem : checkFields(markets.views[g][m])) {
                const MarketProblem located = marketProblem(problem, markets.views[g][m], view);
                if (located.row && batchGroupIndex(located.row->group) == g)
                    problems.push_back(located);
            }
        }
    }
    return problems;
}

namespace {

struct PassResult {
    bool refused = false;
    std::vector<BatchRefusal> why;
};

// One save as the form makes it, on the stage set: reads records the version of every file read
// from the disk, the fields saved go to saved and the pass's warnings to warnings (each once).
PassResult runPass(const std::vector<BatchEdit>& edits, const Pass& pass, bool force,
                   ReadStamps* reads, SettingsFields& saved, std::vector<std::string>& warnings) {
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
    // Before the edits' refusals: nothing of this pass means anything then.
    std::vector<BatchRefusal> unusable = unusableReads(*reads);
    if (!unusable.empty()) {
        result.refused = true;
        result.why = std::move(unusable);
        return result;
    }
    if (result.refused)
        return result;
    if (!force) {
        for (const FieldProblem& problem : checkFields(session.fields)) {
            result.refused = true;
            BatchRefusal why;
            why.kind = BatchRefusal::Kind::Field;
            why.problem = marketProblem(problem, session.fields, pass.view);
            result.why.push_back(why);
        }
        if (result.refused)
            return result;
    }
    saved = session.fields;
    std::vector<SaveFileFailure> failures;
    const SaveWarning collect = [&warnings](const std::string& text) {
        if (std::find(warnings.begin(), warnings.end(), text) == warnings.end())
            warnings.push_back(text);
    };
    if (saveSettingsFiles(session.fields, collect, SaveGuard(), &failures) == 0)
        return result;
    // The form's own save would fail here: nothing of the batch is written.
    result.refused = true;
    for (const SaveFileFailure& failure : failures)
        result.why.push_back(fileRefusal(BatchRefusal::Kind::Unwritable, failure.path));
    if (result.why.empty())
        result.why.push_back(fileRefusal(BatchRefusal::Kind::Unwritable, std::string()));
    return result;
}

// The form's save of each pass, tried on a stage in order (a pass reads what the ones before it
// left): the fields each pass saves, the plan and warnings of that one trial, the versions of the
// files read from the disk, and why a pass refuses.
struct Trial {
    std::vector<SettingsFields> passes;
    std::vector<PlannedFile> plan;
    std::vector<std::string> warnings;
    ReadStamps reads;
    bool refused = false;
    std::vector<BatchRefusal> why;
};

// The values stored in the files, each file read once and its version recorded.
class StoredValues {
  public:
    explicit StoredValues(ReadStamps* reads) : m_reads(reads) {}

    // Whether the save of fields, showing market of row's group, would store for row a value
    // other than the one the files hold: a key the files lack, or a value in another form (a
    // flag stored as 5, an integer with leading zeros, a selector's entry by another code).
    // false for a row the save does not write there.
    bool differ(const SettingRow& row, int market, const SettingsFields& fields) {
        // The fields as the save of that market holds them: its group's selector on it.
        SettingsFields saved = fields;
        if (const SettingRow* index = marketRow(row.group))
            saved.*index->number = market;
        std::string value;
        std::string path;
        const char* section = nullptr;
        if (!savedValue(row, saved, value) || !savedPlace(row, saved, path, section))
            return false;
        MIniFile* doc = open(path);
        if (!doc)
            return true;
        // A missing key reads as either default; a present one reads as itself.
        const MString stored = doc->ReadString(section, row.key, "0");
        if (std::string(doc->ReadString(section, row.key, "1").c_str()) != stored.c_str())
            return true;
        return value != stored.c_str();
    }

  private:
    // The document of path; null when the file cannot be opened (a missing one included).
    MIniFile* open(const std::string& path) {
        auto found = m_docs.find(path);
        if (found == m_docs.end()) {
            auto doc = std::make_unique<MIniFile>();
            if (openRecorded(*doc, path, m_reads) < 0)
                doc.reset();
            found = m_docs.emplace(path, std::move(doc)).first;
        }
        return found->second.get();
    }

    ReadStamps* m_reads;
    std::map<std::string, std::unique_ptr<MIniFile>> m_docs;
};

// The edits (indices) of every market whose settings they change. An edit goes when the save
// would store for its setting the very value the files hold (the value and its form), unless
// another edit changes the same market: a market's settings are saved together, and a new driver
// brings its own values that the edits after it replace. Files that give no values keep every
// edit, for the passes to refuse.
std::vector<std::size_t> changingEdits(const std::vector<BatchEdit>& edits, ReadStamps* reads) {
    std::vector<std::size_t> all(edits.size());
    for (std::size_t e = 0; e < edits.size(); ++e)
        all[e] = e;
    SettingsSession session;
    if (!session.load(reads).rovexOpened || !unusableReads(*reads).empty())
        return all;
    StoredValues stored(reads);
    struct Unit {
        MarketGroup group;
        int market;
        bool changes;
    };
    std::vector<Unit> units;
    for (const BatchEdit& edit : edits) {
        const MarketGroup group = edit.row->group;
        const int market = batchGroupIndex(group) < 0 ? 0 : edit.market;
        auto unit = std::find_if(units.begin(), units.end(), [&](const Unit& u) {
            return u.group == group && u.market == market;
        });
        if (unit == units.end()) {
            units.push_back({group, market, false});
            unit = units.end() - 1;
        }
        if (unit->changes)
            continue;
        SettingsFields shown = session.fields;
        if (batchGroupIndex(group) >= 0) {
            const MarketView view = session.readMarketView(group, market);
            if (view.read != MarketRead::Read)
                return all;
            shown = view.fields;
        }
        unit->changes = isText(*edit.row) ? shown.*edit.row->text != edit.text
                                          : shown.*edit.row->number != edit.number;
        // The value shown: the save may still store it in another form than the files hold.
        if (!unit->changes)
            unit->changes = stored.differ(*edit.row, market, shown);
    }
    std::vector<std::size_t> kept;
    for (std::size_t e = 0; e < edits.size(); ++e) {
        const MarketGroup group = edits[e].row->group;
        const int market = batchGroupIndex(group) < 0 ? 0 : edits[e].market;
        for (const Unit& unit : units) {
            if (unit.group == group && unit.market == market && unit.changes)
                kept.push_back(e);
        }
    }
    return kept;
}

// The form's save of each pass of the edits that change something, tried on a stage in order
// (a pass reads what the ones before it left).
Trial tryPasses(const std::vector<BatchEdit>& edits, bool force) {
    Trial trial;
    const std::vector<std::size_t> kept = changingEdits(edits, &trial.reads);
    if (kept.empty())
        return trial;
    std::vector<BatchEdit> changing;
    for (std::size_t e : kept)
        changing.push_back(edits[e]);
    SaveTrial staged;
    for (const Pass& pass : planPasses(changing)) {
        SettingsFields fields;
        PassResult result;
        {
            const MIniStageScope scope(&staged.stage);
            result = runPass(changing, pass, force, &trial.reads, fields, trial.warnings);
        }
        if (result.refused) {
            trial.refused = true;
            trial.why = std::move(result.why);
            for (BatchRefusal& why : trial.why) {
                if (why.kind == BatchRefusal::Kind::Text)
                    why.edit = kept[why.edit];
            }
            return trial;
        }
        staged.notePass();
        trial.passes.push_back(fields);
    }
    trial.plan = staged.plan();
    return trial;
}

} // namespace

BatchResult runBatch(const std::vector<BatchEdit>& edits, const BatchPolicy& policy) {
    // The batch asks nothing: another program's change stops it, and the save lock (unless a dry
    // run) is taken before the first read, so another writer of ours is waited for.
    Trial trial;
    SavePolicy save;
    save.warn = policy.warn;
    save.lockWaitMs = policy.lockWaitMs;
    if (policy.withoutLock)
        save.withoutLock = [](const LockFailure&) { return true; };
    save.dryRun = policy.dryRun;
    save.refuseDoomedWrites = true;
    save.history.keep = policy.keepHistory;
    save.history.source = HistorySource::Rovexctl;
    BatchResult result;
    result.save = guardedSave(
        [&](SaveRound& round) {
            // One trial per round, its plan the guarded save's; each file read once in it.
            {
                const ReadOnceScope once;
                trial = tryPasses(edits, policy.force);
            }
            if (trial.refused)
                return false;
            round.passes = trial.passes;
            round.read = trial.reads.files;
            // A file read twice in different versions: another program wrote it meanwhile.
            round.moved.assign(trial.reads.reread.begin(), trial.reads.reread.end());
            round.tried = true;
            round.plan = std::move(trial.plan);
            round.warnings = std::move(trial.warnings);
            return true;
        },
        save);
    if (result.save.stop == SaveStop::Refused)
        result.refusals = std::move(trial.why);
    for (const PlannedFile& planned : result.save.changedFiles())
        result.files.push_back(
            BatchFile{planned.path, planned.existed, planned.before, planned.bytes});
    return result;
}
