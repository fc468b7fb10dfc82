// The editing core's batch change: edits of any markets saved as an operator would, tried on a
// stage first and then written under the directory's save lock.
#pragma once

#include "fieldchecks.h"
#include "guardedsave.h"
#include "history.h"
#include "savelock.h"
#include "settingstable.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ReadStamps;

// The groups with a market selector, in the order of BatchRefusal::view.
constexpr int kBatchGroupCount = 3; // OpenClose, Level1, Level2
// The groups in that order, and the index of a group among them (-1 for a setting of no market).
extern const MarketGroup kBatchGroups[kBatchGroupCount];
int batchGroupIndex(MarketGroup group);

// One edit: a row of the settings table, for one market of its group.
struct BatchEdit {
    const SettingRow* row = nullptr;
    int market = 0;     // the market of the row's group; 0 for a row of no group
    std::string text;   // a Text (or text Constant) row: GBK bytes
    int32_t number = 0; // any other row: the field's value (a selector's entry index)
};

// What the caller decides where the form would ask.
struct BatchPolicy {
    bool force = false;  // save even when the field checks find problems
    bool dryRun = false; // the trial only: no lock is taken and nothing is written
    int32_t lockWaitMs = kSaveLockWaitMs;
    // When no save lock can be taken in the directory (a lock file that is a folder, a link,
    // another user's private file): true saves without it (lockFailure says why), false writes
    // nothing (NoLock).
    bool withoutLock = false;
    // Each warning of the saving pass (GBK), once, after a trial that refused nothing and before
    // any write.
    std::function<void(const std::string& text)> warn;
    // Keep the history entry of the change (source Rovexctl) before its first write; when it
    // cannot be kept, nothing is written (NoHistory).
    bool keepHistory = true;
};

// A field check's problem (checkFields) with the setting it names: the row in the layout shown
// and the market of the row's group (0 for a row of no group; null row: no setting).
struct MarketProblem {
    FieldProblem problem{};
    const SettingRow* row = nullptr;
    int market = 0;
};

// Why a pass took nothing: the value or the file it names.
struct BatchRefusal {
    enum class Kind {
        RovexUnreadable, // rovex.ini could not be opened (path)
        FileUnreadable,  // a file read is there but could not be read (path)
        FileEmpty,       // rovex.ini is empty: another program is writing it (path)
        Text,            // an edit's text no INI value can hold (edit, text)
        Field,           // a field check's problem (problem)
        Unwritable,      // the form's own save would fail to write this file (path; empty for a
                         // driver path that names no file): nothing is written
    };
    Kind kind = Kind::RovexUnreadable;
    std::string path;
    std::size_t edit = 0; // index in the edits
    TextRefusal text = TextRefusal::None;
    MarketProblem problem;
};

// The files read that no value may be taken from: one that is there but could not be read (a
// missing one gives blank values, as in the form; an unreadable one would give blanks too), and
// an empty rovex.ini (another program cut it to write it anew; taken for a file of defaults, they
// would be saved over that program's work). The reads record an unreadable file as a version
// unknown. Kinds FileUnreadable and FileEmpty.
std::vector<BatchRefusal> unusableReads(const ReadStamps& reads);

// The markets of a group: its selector's entries, 1 for a group without a selector.
int marketCount(MarketGroup group);
constexpr int kMostMarkets = 3;

// Every market of every group as the form shows it after the loading pass and a switch of that
// group's selector.
struct EveryMarket {
    SettingsFields base; // as loaded: each group shows its first market
    SettingsFields views[kBatchGroupCount][kMostMarkets];
    // The fields that hold the value of row for market (a row of no group: base).
    const SettingsFields& of(const SettingRow& row, int market) const;
};
// Reads every market from the files in the current directory. Empty when every file gave its
// values; otherwise why not (RovexUnreadable, or unusableReads' refusals).
std::vector<BatchRefusal> readEveryMarket(EveryMarket& markets);
// The field checks of every market the form can show: the loading pass's view, then each other
// market of each group, whose problems are those of that market's own rows.
std::vector<MarketProblem> checkEveryMarket(const EveryMarket& markets);

// A file the edits change: its bytes on the disk before and the bytes the save writes.
struct BatchFile {
    std::string path; // as the passes name it (GBK)
    bool existed = false;
    std::string before;
    std::string after;
};

// A batch change: why it was refused, or the guarded save's one result.
struct BatchResult {
    std::vector<BatchRefusal> refusals; // save.stop Refused: the refusing pass's
    SaveOutcome save;
    // The files the save changes (or, for a dry run, would change), rovex.ini first, the
    // gateway file last; empty when nothing changes or the save stopped before its trial held.
    std::vector<BatchFile> files;
};

// Saves edits in the current directory (the program directory, holding rovex.ini) as an
// operator would: one save per market of a group that has edits, each group's selector staying
// on its last edited market, settings without a market with the first save; a new driver path
// comes before the other edits of its save. An edit that would store for its setting the very
// value the files hold, in the same form, is dropped unless another edit changes its market. The
// saves go through the guarded save (guardedsave.h), which asks nothing: unless dryRun the save
// lock is taken first and held to the end, and a file another program wrote since it was read
// stops it. The saves are tried on a stage once per round of the guarded save, and that trial
// is the save's own: refusals (the files read that give no values, an edit's text, unless force
// the field checks, a file the form's save could not write) or a file read in two versions stop
// there; then warn gets the warnings, a file in a missing folder or an unreadable file to change
// stops it. A dry run or no change ends there. Otherwise the saves run on the disk, each file
// checked right before it is replaced; save says per file what was written and why not.
BatchResult runBatch(const std::vector<BatchEdit>& edits, const BatchPolicy& policy);
