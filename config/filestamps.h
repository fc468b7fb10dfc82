// Versions of the configuration files: which one the form's values were read from, and the
// check that a save overwrites no other program's change without being told to.
#pragma once

#include "mfilestamp.h"
#include "settingsfields.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class MIniFile;

// Stamps by the names the passes give the files ("rovex.ini", "..\syscfg\cfg\l2.ini", the
// driver settings file's path).
using FileStamps = std::map<std::string, MFileStamp>;

// What readers read: the version of the first read of each file, and the files that a later
// read found with other bytes. Versions are compared by their bytes throughout: a file written
// again with the same bytes holds no change of another program that could be lost.
struct ReadStamps {
    FileStamps files;
    std::set<std::string> reread;

    void record(const std::string& path, const MFileStamp& stamp);
};

// MIniFile::Open of path. With reads, the stamp of exactly the bytes parsed is recorded: a
// missing file as missing, a file whose version cannot be told (it cannot be read as a whole)
// as unknown. A path that the stage set holds is opened from the stage and not recorded.
MRESULT openRecorded(MIniFile& doc, const std::string& path, ReadStamps* reads);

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
