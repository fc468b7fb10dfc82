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

// While one lives, each file that openRecorded reads with reads given is read from the disk once:
// a later read parses the same bytes again and records the same version, so every value comes
// from one version of each file; a missing file stays missing. One that cannot be read is looked
// at again.
// The innermost one holds; not thread-safe.
class ReadOnceScope {
  public:
    ReadOnceScope();
    ~ReadOnceScope();
    ReadOnceScope(const ReadOnceScope&) = delete;
    ReadOnceScope& operator=(const ReadOnceScope&) = delete;

  private:
    friend MRESULT openRecorded(MIniFile& doc, const std::string& path, ReadStamps* reads,
                                std::string* bytes);
    friend MRESULT openHeld(MIniFile& doc, const std::string& path);
    struct Read {
        MFileStamp stamp;
        std::string bytes;
        MRESULT missing = 0; // a missing file: the failure its open gave
    };
    std::map<std::string, Read> m_files;
    ReadOnceScope* m_outer;
};

// MIniFile::Open of path for a saving pass: under a ReadOnceScope that read path's bytes (and
// with no stage holding it) those bytes, else the file (or the stage's bytes).
MRESULT openHeld(MIniFile& doc, const std::string& path);

// MIniFile::Open of path. With reads, the stamp of exactly the bytes parsed is recorded: a
// missing file as missing, a file whose version cannot be told (it cannot be read as a whole)
// as unknown. A path that the stage set holds is opened from the stage and not recorded. bytes,
// when given, gets the bytes parsed when they were stamped (empty otherwise). Under a
// ReadOnceScope a file read before is not read again.
MRESULT openRecorded(MIniFile& doc, const std::string& path, ReadStamps* reads,
                     std::string* bytes = nullptr);
