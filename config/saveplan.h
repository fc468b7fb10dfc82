// The trial run of a save and its guard: which files a save changes, and whether another program
// wrote them since they were read.
#pragma once

#include "filestamps.h"
#include "mfilestamp.h"
#include "settingsfields.h"

#include <string>
#include <vector>

// One file that the saving pass writes, as a trial run found it.
struct PlannedFile {
    std::string path;
    std::string bytes;    // what the pass writes
    MFileStamp disk;      // the file on the disk right after the trial
    bool changes = false; // the disk does not hold those bytes yet
};

// Runs the saving pass for fields on a stage: nothing is written and no warning shown (the
// warnings the pass gives go to warnings when given). The files it would write, each with the
// disk's stamp taken after the trial.
std::vector<PlannedFile> planSave(const SettingsFields& fields,
                                  std::vector<std::string>* warnings = nullptr);

// The files the plan changes whose disk version is not the one read: another program wrote them
// (or removed or created them) since. Files without a stamp in read were never shown and are not
// named; a file whose disk version cannot be told now is not named (nothing is known of it).
std::vector<std::string> changedSinceRead(const std::vector<PlannedFile>& plan,
                                          const FileStamps& read);

// true while every planned file is still the version the trial found, or holds the bytes the
// save writes (written by this save, or by someone else the same): the saving pass's guard.
// A file that cannot be read now counts as moved.
bool stillAsPlanned(const std::vector<PlannedFile>& plan);

// After the saving pass: the stamp of each planned file that holds the bytes the pass writes
// becomes the version read. A file that another program wrote after the trial gets an unknown
// stamp, so the next save asks; a file still as the trial found it (its write failed) keeps
// its stamp.
void restampAfterSave(const std::vector<PlannedFile>& plan, FileStamps& read);
