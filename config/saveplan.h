// The trial run of a save and its guard: which files a save changes, and whether another program
// wrote them since they were read.
#pragma once

#include "filestamps.h"
#include "mfilestamp.h"
#include "minifile.h"
#include "settingsfields.h"

#include <string>
#include <vector>

// A file put back as it stands rather than written by a saving pass: its bytes, or no file.
struct FileContent {
    std::string path;    // as the passes name it, relative to the program directory
    bool present = true; // false: the file is removed
    std::string bytes;
    // A file to create takes the permissions of this file when given (MIniFile::SaveBytes's like),
    // else those of a new file; then, once written, those permissions records
    // (MFile::ApplyPermissions, capped by like).
    std::string like;
    std::string permissions;
};

// One file that the saving passes write, as a trial run found it.
struct PlannedFile {
    std::string path;
    std::string bytes;              // what the last pass writes (empty when it removes the file)
    std::vector<std::string> steps; // what each pass leaves in it, in order (the last is bytes)
    bool removes = false;           // the last step removes the file (a content not present)
    MFileStamp disk;                // the file on the disk right after the trial
    std::string before;             // its bytes then (empty when missing or unreadable)
    bool existed = false;           // the disk held a file there (readable or not)
    bool readable = false;          // ... whose bytes could be read (or there was none)
    MRESULT readResult = 1;         // the read's result: the code of its failure when unreadable
    bool changes = false;           // the disk does not hold bytes yet
};

// A trial run built pass by pass on one stage: the caller runs each saving pass (and whatever it
// reads for the next) with the stage set (MIniStageScope), then notes it. planSave is one.
class SaveTrial {
  public:
    MIniStage stage;
    // After a pass: what it left in each file of the stage.
    void notePass();
    // A file put back as it stands, after the passes.
    void noteContent(const FileContent& content);
    // The files the passes write, in the order first written, each with the disk's stamp and
    // bytes taken now.
    std::vector<PlannedFile> plan();

  private:
    std::vector<PlannedFile> m_plan;
};

// Runs the saving pass for each fields of passes in turn on one stage (each pass sees the files
// as the passes before it left them): nothing is written and no warning shown (the warnings the
// passes give go to warnings when given, each text once). The files they would write, in the
// order first written, each with the disk's stamp and bytes taken after the trial.
std::vector<PlannedFile> planSave(const std::vector<SettingsFields>& passes,
                                  std::vector<std::string>* warnings = nullptr);
// planSave, then contents as further steps, each after the passes (a file the passes write as
// well ends with its content).
std::vector<PlannedFile> planSave(const std::vector<SettingsFields>& passes,
                                  const std::vector<FileContent>& contents,
                                  std::vector<std::string>* warnings);

// The files the plan changes whose disk version is not the one read: another program wrote them
// (or removed or created them) since. Files without a stamp in read were never shown and are not
// named; a file whose disk version cannot be told now is not named (nothing is known of it).
std::vector<std::string> changedSinceRead(const std::vector<PlannedFile>& plan,
                                          const FileStamps& read);

// The planned files that are in none of their versions now: the trial's disk version or what a
// pass leaves (written by this save, or by someone else the same; missing, for a file the save
// removes). A file that cannot be read now counts as moved. Empty: the saving passes' guard lets
// them write.
std::vector<std::string> movedSincePlan(const std::vector<PlannedFile>& plan);

// After the saving passes: the stamp of each planned file that holds the bytes the last pass
// writes becomes the version read. A file that another program wrote after the trial gets an
// unknown stamp, so the next save asks; a file still as the trial found it (its write failed)
// keeps its stamp.
void restampAfterSave(const std::vector<PlannedFile>& plan, FileStamps& read);
