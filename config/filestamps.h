// Versions of the configuration files: which one the form's values were read from.
#pragma once

#include "mfilestamp.h"

#include <map>
#include <set>
#include <string>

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
// as unknown. A path that the stage set holds is opened from the stage and not recorded. bytes,
// when given, gets the bytes parsed when they were stamped (empty otherwise).
MRESULT openRecorded(MIniFile& doc, const std::string& path, ReadStamps* reads,
                     std::string* bytes = nullptr);
