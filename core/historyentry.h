// A history entry: what one save changed, the versions of its files, and its file's format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What made a save.
enum class HistorySource {
    Form,     // the form's "设定"
    Rovexctl, // rovexctl set or apply
    Restore,  // a restore of an earlier entry (from the form or rovexctl)
};

// The word an entry file and rovexctl give a source: "form", "rovexctl", "restore".
const char* historySourceWord(HistorySource source);

// A file as a save found it before writing.
enum class HistoryBefore {
    Missing,    // there was no file: a restore removes it
    Present,    // its bytes are kept
    Unreadable, // there, but its bytes could not be read: it cannot be restored
};

// One file a save changes.
struct HistoryFile {
    std::string path; // as the passes name it, relative to the program directory (GBK)
    HistoryBefore before = HistoryBefore::Missing;
    std::string beforeBytes;
    bool afterPresent = true; // false: the save removes the file
    std::string afterBytes;
    // The file's permissions before the save (MFile::PermissionsOf), which a restore that creates
    // it again gives it; empty when unknown (no file, Windows, an entry of an earlier version).
    std::string permissions;
};

// One setting a save changes, as a reader sees it: its name and the values before and after
// (GBK; a password as "********", an absent key as the empty text).
struct HistoryChange {
    std::string name;
    std::string before;
    std::string after;
};

enum class HistoryState {
    Done,    // the save ended and wrote every file
    Pending, // kept before the writes and never settled: the save was killed, lost power or
             // failed part way; its files may hold the old bytes, the new ones or a mix
};

struct HistoryEntry {
    uint32_t id = 0;  // 1, 2, ...: a later save has a larger id
    int64_t time = 0; // seconds since 1970 UTC
    HistorySource source = HistorySource::Form;
    std::string user; // GBK
    std::string host;
    uint32_t restores = 0; // for a restore, the entry it put back
    HistoryState state = HistoryState::Done;
    std::vector<HistoryFile> files;
    std::vector<HistoryChange> changes;
    int64_t size = 0; // bytes of the entry's file
    std::string file; // the entry's file, relative to the program directory (GBK)
    // Pending only: its save ended part way and recorded the files it wrote (written, in the
    // order it wrote them); the others kept their bytes. false when the save was killed.
    bool partial = false;
    std::vector<std::string> written;
};

// The entry file's bytes, and an entry from them (false: not a complete entry). For tests and
// the fuzz target.
std::string encodeHistoryEntry(const HistoryEntry& entry);
bool decodeHistoryEntry(const std::string& bytes, HistoryEntry& entry);

// A decimal number of 19 digits at most, digits only (no sign, no space); for the history's
// own sources, which name entry files by their ids.
bool parseNumber(const std::string& text, uint64_t& value);
