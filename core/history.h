// The history of saves: before a save replaces a file, the versions it replaces and writes, one
// entry per save, in a folder of the program directory.
#pragma once

#include "historyentry.h"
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

// What a save hands the history before its first write.
struct HistoryDraft {
    HistorySource source = HistorySource::Form;
    uint32_t restores = 0;
    std::vector<HistoryFile> files;
    std::vector<HistoryChange> changes;
};

// An entry kept, or why not.
struct HistoryKept {
    uint32_t id = 0;  // 0: no entry was kept
    MRESULT code = 1; // the file layer's code of the step that failed
    std::string path; // the file or folder it failed on
    // The oldest entries to remove once the save is over, so that the bounds hold with this one.
    std::vector<std::string> prune;
};

// Keeps draft as a new entry, complete and flushed, in the state Pending, with the time, the
// user and the computer of now; the folder is made when missing. Call it before the first file
// of the save is replaced, with the program directory's save lock held: when tidy is set, it
// first settles the Pending entries that killed saves left (as settleHistoryEntry does) and
// removes those that killed writes left unfinished (and the temporary entry files that earlier
// versions wrote). The folder is listed once.
HistoryKept keepHistoryEntry(const HistoryDraft& draft, bool tidy);
// After the save's writes, for the entry kept with files: when every file still holds the bytes
// it had before, the entry is removed (the save did not happen); when every file holds the
// bytes the save wrote, it becomes Done; otherwise it stays Pending and records wrote, the files
// the save wrote (partial). written: the save reports every file written completely, so the
// files are not read again. Then the entries kept.prune names are removed. true when the entry
// stays.
bool settleHistoryEntry(const HistoryKept& kept, const std::vector<HistoryFile>& files,
                        bool written, const std::vector<std::string>& wrote);
