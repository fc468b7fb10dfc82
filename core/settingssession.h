// The headless editing core: the settings as read, edited and saved, which the settings form and
// rovexctl both drive.
#pragma once

#include "fieldchecks.h"
#include "filestamps.h"
#include "guardedsave.h"
#include "historyrestore.h"
#include "savelock.h"
#include "settingsfields.h"
#include "settingsload.h"
#include "settingstable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a market selector would show, read without changing the session.
struct MarketView {
    MarketRead read = MarketRead::Unreadable;
    SettingsFields fields; // the session's fields with the group's rows of the market
    ReadStamps reads;      // the versions of the files read for it
};

// The questions a guarded save asks on its way; every file is still unwritten when they come.
struct SaveQuestions {
    // Files the save would change that another program wrote since they were read: true to
    // overwrite them. Absent: never overwrite.
    std::function<bool(const std::vector<std::string>& files)> overwrite;
    // A warning of the saving pass (the MKTDT path), shown once before the lock is taken.
    std::function<void(const std::string& text)> warn;
    // The save's history entry cannot be kept (history.h): true to save without it. Absent: the
    // save writes nothing (NoHistory).
    std::function<bool(const HistoryKept& failure)> withoutHistory;
    // No save lock can be taken in the directory (guardedsave.h, LockFailure): true to save
    // without it. Absent: the save writes nothing (NoLock).
    std::function<bool(const LockFailure& failure)> withoutLock;
};

// The fields, the values last read or saved and the versions of the files they came from. Every
// file is opened relative to the current directory, which the caller keeps at the program
// directory. Calls that take also record the versions they read there too (ReadStamps::record:
// first versions kept, a later read in other bytes noted).
class SettingsSession {
  public:
    // Loading pass (settingsload.h); the fields read become the stored values and their versions
    // the versions read.
    LoadReport load(ReadStamps* also = nullptr);

    // What group shows for market (readMarket), from the files, on a copy of the fields.
    MarketView readMarketView(MarketGroup group, int market) const;
    // Shows a view read for market: the group's rows of the fields and of the stored values come
    // from it and the group remembers market. rovex.ini keeps the version read first (the other
    // groups still show it); other files take the view's version.
    void showMarket(MarketGroup group, int market, const MarketView& view);
    // readMarketView and, when it read, showMarket.
    MarketRead switchMarket(MarketGroup group, int market, ReadStamps* also = nullptr);

    // A new driver path: the driver settings file's values come with it (readDriverCommunication)
    // and their version is the one read.
    void setDriverPath(const std::string& path, ReadStamps* also = nullptr);

    // An edit of a text row: the same bytes leave the field as stored, whatever they hold;
    // otherwise a text an INI value cannot hold is refused (the field stays) and a new driver
    // path brings its driver settings file's values.
    TextRefusal setText(const SettingRow& row, const std::string& value,
                        ReadStamps* also = nullptr);

    // The field checks of the fields (checkFields).
    std::vector<FieldProblem> check() const { return checkFields(fields); }

    // The guarded save (guardedsave.h) of the fields, source Form: a trial tells which files
    // change; files another program wrote since they were read are overwritten only when
    // questions.overwrite says so (Declined otherwise, nothing written). The last trial and the
    // writes run under the directory's save lock, taken after the questions (Busy when another
    // writer of ours keeps it for lockWaitMs); a file that moves before the lock is held makes it
    // ask again, three rounds at most (then ChangedMeanwhile). Right before each file is
    // replaced it is checked again (ChangedMeanwhile). Afterwards the versions written are the
    // versions read, and when every file was written the fields are the stored values. Unless
    // keepHistory is false, a save that changes files keeps its history entry before its first
    // write; one that cannot be kept is saved without it only when questions.withoutHistory says
    // so (NoHistory without the question). A save lock that cannot be taken at all is gone
    // without only when questions.withoutLock says so (NoLock without the question).
    SaveOutcome save(const SaveQuestions& questions);
    // Restores history entry id (restoreHistoryEntry) with the same questions, keeping the
    // restore's own entry unless keepHistory is false. The fields stay: the caller loads the
    // files again when it wrote.
    RestoreResult restore(uint32_t id, const SaveQuestions& questions);

    SettingsFields fields;
    // How long a save waits for another writer's save lock.
    int32_t lockWaitMs = kSaveLockWaitMs;
    // Whether saves and restores keep their history entries.
    bool keepHistory = true;
    // The fields as last read from or saved to the files.
    const SettingsFields& stored() const { return m_stored; }
    // The version of each file the fields show values from, as read or last saved.
    const FileStamps& readVersions() const { return m_read; }

  private:
    SettingsFields m_stored;
    FileStamps m_read;
};
