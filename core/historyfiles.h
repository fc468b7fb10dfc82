// The history's own parts, shared by its sources: the entry files of the history folder, their
// names and sizes, how they are read, the next id and the entries the bounds remove.
#pragma once

#include "history.h"
#include "mfile.h"

#include <cstdint>
#include <string>
#include <vector>

// An entry file of the history folder, as listed.
struct EntryFile {
    uint32_t id;
    bool pending;
    std::string name;
    int64_t size;
};

// Every function below that takes folder works on that history folder, as the passes name it
// (kHistoryDir for the program directory's history); nothing takes it from elsewhere.

// name in folder, as the passes name it.
std::string inFolder(const std::string& folder, const std::string& name);
// The name of entry id's file: "000042.entry", or "000042.pending" when pending.
std::string entryName(uint32_t id, bool pending);
// The id of an entry file's name ("000042.entry", "000042.pending"); 0 for another name. Only the
// names this program gives count: "42.entry", "0000042.entry" or an id past the last id are
// foreign.
uint32_t entryIdOf(const std::string& name, bool* pending = nullptr);
// Whether name is that of a temporary file of a write of an entry; entry gets the entry's name.
bool isEntryTemporary(const std::string& name, std::string* entry = nullptr);

// The entry files of folder, oldest first; everything else goes to others. listed, when given,
// gets the listing's result (a missing folder is 0x80000002). The sizes of the entry files seen
// are kept by folder (its absolute path) and name: an entry's bytes never change once it is
// written (settling renames it), so a listing measures only the entries new since the last one.
std::vector<EntryFile> entryFiles(const std::string& folder,
                                  std::vector<MFileEntry>* others = nullptr,
                                  MRESULT* listed = nullptr);
// Tells the listing of folder the size of its entry file name, just written, so it is not
// measured again.
void noteEntrySize(const std::string& folder, const std::string& name, int64_t size);
// Whether file, which readEntryFile refused for why, is an entry still being written or one a
// kill cut short: it is written in place and flushed before its save replaces any file, so it
// names no save that happened and is no damage to report. The next save's tidy removes it.
bool isUnfinished(const EntryFile& file, HistoryFault why);

// The whole file at path; false when it is missing or cannot be read.
bool readFile(const std::string& path, std::string& bytes);
// The entry of file of folder, read and decoded; false, with why, when it is no entry of this
// history.
bool readEntryFile(const std::string& folder, const EntryFile& file, HistoryEntry& entry,
                   HistoryFault& why);

// The id after the largest there. When that is the last id (a forged or damaged name), the id
// after the newest complete entry, an id that another file holds being in the way and skipped;
// past the last id the lowest free id. A save never stops for a name.
uint32_t nextEntryId(const std::string& folder, const std::vector<EntryFile>& files);
// The bounds that folder's settings file (history.ini) sets, as historyLimits says.
HistoryLimits historyLimitsIn(const std::string& folder);
// The entries to remove so that folder's bounds hold with a new entry of size bytes, oldest first.
// Only entries read whole and identified count against the bounds and are removed: a damaged or
// foreign file is left for the listing to name.
std::vector<std::string> entriesToPrune(const std::string& folder,
                                        const std::vector<EntryFile>& files, int64_t bytes);
