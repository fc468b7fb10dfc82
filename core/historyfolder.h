// The history folder: its entries listed and read, its bounds, and the entry files themselves.
// The last part (entry files named, listed, measured and read, the next id, what the bounds
// remove) is for the history's own sources.
#pragma once

#include "historyentry.h"
#include "mfile.h"
#include "mobject.h"

#include <cstdint>
#include <string>
#include <vector>

// The history folder is kHistoryDir (configfiles.h), in the program directory. Its settings file,
// holding the bounds (section History, keys MaxEntries and MaxMegabytes).
extern const char* const kHistorySettings; // "rovexset.history\history.ini"

// The bounds when the settings file does not set them: the last 50 entries, 20 MB at most.
constexpr int32_t kHistoryDefaultEntries = 50;
constexpr int32_t kHistoryDefaultMegabytes = 20;

// Why a file of the history folder is no entry.
enum class HistoryFault {
    Damaged,    // named as an entry, but its bytes are no complete entry
    Foreign,    // a file or folder the history never makes
    Unreadable, // cannot be read
    // A complete entry that names a file no save of this transcoder writes (foreignHistoryFile):
    // never restored, settled or trimmed.
    ForeignFiles,
};

struct HistorySkipped {
    std::string name; // in the history folder (GBK)
    HistoryFault fault = HistoryFault::Foreign;
};

// The entries of the history folder of the current directory, newest first, and the files it
// skipped. An empty list, no skipped file, when there is no folder; also when something else
// stands there or the folder cannot be listed, and listFailure then says so.
struct HistoryList {
    std::vector<HistoryEntry> entries;
    std::vector<HistorySkipped> skipped;
    // The file layer's code of listing the folder when it is there but cannot be listed (a file,
    // a FIFO, no permission); 1 otherwise.
    MRESULT listFailure = 1;
};
HistoryList listHistory();
// The entry with that id. false when there is none; why then names a damaged or unreadable one
// (Foreign when there is no entry of that id at all). An entry naming a file that is not the
// transcoder's is decoded into entry, and false with ForeignFiles.
bool readHistoryEntry(uint32_t id, HistoryEntry& entry, HistoryFault* why = nullptr);

// The first file of entry that no save of this transcoder writes, empty when there is none. A
// save writes rovex.ini, the gateway file and the driver settings file of the driver path that
// rovex.ini holds: the entry's own rovex.ini bytes (before or after its save), or the rovex.ini
// of the current directory when the entry holds none (its save left rovex.ini as it was). Paths
// compare as the passes name them, byte for byte.
std::string foreignHistoryFile(const HistoryEntry& entry);

// The bounds of the history: the settings file's keys when they are positive, else the defaults.
struct HistoryLimits {
    int32_t entries = kHistoryDefaultEntries;
    int64_t bytes = int64_t(kHistoryDefaultMegabytes) * 1024 * 1024;
};
HistoryLimits historyLimits();

// What follows is for the history's own sources: every function of it that takes folder works on
// that history folder, as the passes name it (kHistoryDir for the program directory's history).

// An entry file of the history folder, as listed.
struct EntryFile {
    uint32_t id;
    bool pending;
    std::string name;
    int64_t size;
};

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
