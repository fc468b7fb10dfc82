// rovexctl's shared pieces: its options, an edit of one setting, messages and file names.
#pragma once

#include "ctlsettings.h"
#include "savelock.h"
#include "settingsbatch.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

struct Options {
    std::vector<std::string> dirs;
    bool json = false;
    bool dryRun = false;
    bool force = false;
    double lockWait = kSaveLockWaitMs / 1000.0; // seconds
    bool noHistory = false;                     // keep no history entry of a change
    bool noLock = false;                        // save without the save lock when none can be taken
    bool maskPasswords = false;                 // documents and diffs give no password
    std::string historyId;                      // history show, restore: the entry
    std::vector<std::string> names;
    std::vector<std::string> assignments;
    std::string applyFile;
    std::string against; // diff's reference document; empty: the first directory
};

// A setting and the value a command line or a document gives it.
struct Edit {
    const SettingDef* def;
    std::string text; // Text: GBK bytes
    int32_t number;   // Flag, Selector (the entry's index), Integer
};

// "rovexctl: text" on standard error.
void complain(const std::string& text);

// Collects what complain says while it lives (the innermost one collects), so that a directory's
// messages can go into its JSON document as well.
class Complaints {
  public:
    Complaints();
    ~Complaints();
    Complaints(const Complaints&) = delete;
    Complaints& operator=(const Complaints&) = delete;

    const std::vector<std::string>& messages() const { return m_messages; }

  private:
    friend void complain(const std::string& text);
    std::vector<std::string> m_messages;
    Complaints* m_outer;
};
// A GBK text of the core as the operator reads it (UTF-8).
std::string utf8Of(const std::string& gbk);
// A file name of the core (GBK, relative to the directory) as the operator reads it.
std::string displayPath(const std::string& dir, const std::string& gbkPath);
// Files of the core (GBK) as the operator reads them, separated by ", ".
std::string pathList(const std::string& dir, const std::vector<std::string>& paths);
// Why a file of a save was not written, in words ("read-only", "disk full", ...); "written" for
// one that was.
std::string fateWords(const FileReport& report);

// A failed save, file by file as the form lists it: each file written, and each not with its
// reason, as messages; with json also as the directory's document (files: path, written,
// reason; exitCode 1).
void reportFiles(const std::string& dir, const std::vector<FileReport>& reports, bool json,
                 Json& doc);

// Another writer held the save lock of dir (holder: its process, 0 when unknown).
std::string busyText(const std::string& dir, uint32_t holder);
// Why a change wrote nothing because its history entry could not be kept.
std::string historyFailureText(const std::string& dir, const HistoryKept& failure);
// No save lock could be taken in dir, the current directory (failure: the lock file and why):
// nothing written, or with wentOn the warning of a save done without it.
std::string noLockText(const std::string& dir, const LockFailure& failure, bool wentOn);
// A file the core refuses to take values from (FileUnreadable, FileEmpty, RovexUnreadable), as
// the operator reads it.
std::string fileRefusalText(const std::string& dir, const BatchRefusal& refusal);

// What differs between the words of a change's save and a restore's, each after "FILE: ".
struct SaveWords {
    std::string declined;     // a file that moved before the writes, not to be overwritten
    std::string cannotCreate; // NoFolder
    std::string cannotRead;   // Unreadable
    std::string refused;      // after "DIR: " when the save was refused; empty: nothing said
};
// Says what became of a save in rovexctl's words (the outcome's stop and, for a save stopped
// while it wrote or a failed write, each file: written, or not and why; with json also into
// doc), and a save done without the lock; the exit code: kExitDone for a save that wrote every
// file it set out to (the caller then says what changed), kExitWriteFailed otherwise.
int saveStopped(const std::string& dir, const SaveOutcome& save, const SaveWords& words, bool json,
                Json& doc);
