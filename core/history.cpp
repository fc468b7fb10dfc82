// The history of saves: entry files in the history folder, their format, listing and bounds.
#include "history.h"
#include "historyfiles.h"

#include "configfiles.h"
#include "mfile.h"
#include "mfilelock.h"
#include "mfilestamp.h"
#include "mhost.h"
#include "minifile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

const char* const kHistorySettings = "rovexset.history\\history.ini";

namespace fs = std::filesystem;

namespace {

const char* const kSettingsName = "history.ini";
const char* const kDoneSuffix = ".entry";
const char* const kPendingSuffix = ".pending";
// Ids have nine digits at most, so the next one never wraps.
constexpr uint32_t kMaxEntryId = 999999999;

} // namespace

std::string inFolder(const std::string& name) {
    return std::string(kHistoryDir) + "\\" + name;
}

std::string entryName(uint32_t id, bool pending) {
    char name[32];
    std::snprintf(name, sizeof name, "%06u%s", static_cast<unsigned>(id),
                  pending ? kPendingSuffix : kDoneSuffix);
    return name;
}

namespace {

bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

} // namespace

uint32_t entryIdOf(const std::string& name, bool* pending) {
    const bool isPending = endsWith(name, kPendingSuffix);
    const bool isDone = endsWith(name, kDoneSuffix);
    if (!isPending && !isDone)
        return 0;
    const std::string digits =
        name.substr(0, name.size() - std::strlen(isPending ? kPendingSuffix : kDoneSuffix));
    uint64_t id = 0;
    if (!parseNumber(digits, id) || id == 0 || id > kMaxEntryId ||
        entryName(static_cast<uint32_t>(id), isPending) != name)
        return 0;
    if (pending)
        *pending = isPending;
    return static_cast<uint32_t>(id);
}

// What follows "<entry file>." in the name of a temporary file of a write of an entry.
bool isEntryTemporary(const std::string& name, std::string* entry) {
    if (!endsWith(name, ".tmp"))
        return false;
    for (const char* suffix : {kDoneSuffix, kPendingSuffix}) {
        const std::size_t at = name.find(std::string(suffix) + ".");
        if (at == std::string::npos)
            continue;
        const std::string file = name.substr(0, at + std::strlen(suffix));
        if (entryIdOf(file) == 0)
            continue;
        if (entry)
            *entry = file;
        return true;
    }
    return false;
}

namespace {

// The sizes of the entry files seen, by folder and name. An entry's bytes never change once it
// is written (settling renames it), so a save of the form measures only the entries that are
// new since its last save; the listing itself is one call.
using Sizes = std::unordered_map<std::string, int64_t>; // by the name's id part

Sizes& knownSizes(const std::string& folder) {
    static std::unordered_map<std::string, Sizes> folders;
    return folders[folder];
}

std::string sizeKey(const std::string& name) {
    return name.substr(0, name.find('.'));
}

} // namespace

void noteEntrySize(const std::string& name, int64_t size) {
    std::error_code unknown;
    knownSizes(fs::current_path(unknown).string())[sizeKey(name)] = size;
}

std::vector<EntryFile> entryFiles(std::vector<MFileEntry>* others, MRESULT* listed) {
    std::vector<MFileEntry> items;
    std::vector<EntryFile> files;
    std::error_code unknown;
    const std::string folder = fs::current_path(unknown).string();
    Sizes& sizes = knownSizes(folder);
    const auto measure = [&](const std::string& name) {
        return entryIdOf(name) == 0 || sizes.count(sizeKey(name)) == 0;
    };
    const MRESULT result = MFile::List(kHistoryDir, items, measure);
    if (listed)
        *listed = result;
    if (result < 0)
        return files;
    for (const MFileEntry& item : items) {
        bool pending = false;
        const uint32_t id = item.m_Directory ? 0 : entryIdOf(item.m_Name, &pending);
        if (id == 0) {
            if (others)
                others->push_back(item);
            continue;
        }
        int64_t size = item.m_Size;
        if (size < 0)
            size = sizes[sizeKey(item.m_Name)];
        else
            sizes[sizeKey(item.m_Name)] = size;
        files.push_back({id, pending, item.m_Name, size});
    }
    std::sort(files.begin(), files.end(), [](const EntryFile& a, const EntryFile& b) {
        return a.id != b.id ? a.id < b.id : a.pending < b.pending;
    });
    return files;
}

bool isUnfinished(const EntryFile& file, HistoryFault why) {
    return file.pending && why == HistoryFault::Damaged;
}

bool readFile(const std::string& path, std::string& bytes) {
    MFileStamp stamp;
    return stamp.Take(path.c_str(), &bytes) >= 0 && !stamp.IsMissing();
}

bool readEntryFile(const EntryFile& file, HistoryEntry& entry, HistoryFault& why) {
    // Larger than any file is read whole: no entry of ours, and not worth reading to say so.
    if (file.size > MFILE_MAX_READ) {
        why = HistoryFault::Damaged;
        return false;
    }
    std::string bytes;
    if (!readFile(inFolder(file.name), bytes)) {
        why = HistoryFault::Unreadable;
        return false;
    }
    if (!decodeHistoryEntry(bytes, entry) || entry.id != file.id) {
        why = HistoryFault::Damaged;
        return false;
    }
    if (!foreignHistoryFile(entry).empty()) {
        why = HistoryFault::ForeignFiles;
        return false;
    }
    entry.state = file.pending ? HistoryState::Pending : HistoryState::Done;
    entry.size = static_cast<int64_t>(bytes.size());
    entry.file = inFolder(file.name);
    return true;
}

namespace {

// Whether the disk holds, for every file of entry, its bytes before the save (Before) or those
// the save wrote (After); each file is read once.
enum class DiskHolds { Before, After, Neither };

DiskHolds diskHolds(const HistoryEntry& entry) {
    bool before = true;
    bool after = true;
    for (const HistoryFile& file : entry.files) {
        MFileStamp now;
        if (now.Take(file.path.c_str()) < 0)
            return DiskHolds::Neither;
        after = after && (file.afterPresent ? now.HoldsBytes(file.afterBytes) : now.IsMissing());
        switch (file.before) {
        case HistoryBefore::Missing:
            before = before && now.IsMissing();
            break;
        case HistoryBefore::Present:
            before = before && now.HoldsBytes(file.beforeBytes);
            break;
        case HistoryBefore::Unreadable:
            before = false;
            break;
        }
    }
    return before ? DiskHolds::Before : after ? DiskHolds::After : DiskHolds::Neither;
}

enum class Settled { Removed, Done, Pending };

// Settles the Pending entry of name whose files are entry's: removed when its save did not
// happen, Done when it did, Pending when that cannot be told.
Settled settle(const std::string& name, uint32_t id, const HistoryEntry& entry) {
    const std::string path = inFolder(name);
    const DiskHolds holds = diskHolds(entry);
    if (holds == DiskHolds::Before)
        return MFile::Delete(path.c_str()) < 0 ? Settled::Pending : Settled::Removed;
    // The new name is not flushed: lost by a power failure, the entry stays Pending, which
    // claims no more than is known.
    if (holds == DiskHolds::After &&
        MFile::Replace(path.c_str(), inFolder(entryName(id, false)).c_str()) >= 0)
        return Settled::Done;
    return Settled::Pending;
}

} // namespace

HistoryList listHistory() {
    HistoryList list;
    std::vector<MFileEntry> others;
    MRESULT listed = 1;
    const std::vector<EntryFile> files = entryFiles(&others, &listed);
    // No folder is an empty history; one there that cannot be listed is a failure.
    if (listed < 0 && MFile::Exists(kHistoryDir))
        list.listFailure = listed;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        HistoryEntry entry;
        HistoryFault why = HistoryFault::Damaged;
        if (readEntryFile(*file, entry, why)) {
            list.entries.push_back(std::move(entry));
            continue;
        }
        // A save running meanwhile settles a pending entry (renamed) or trims an old one: a file
        // gone since the folder was listed is no fault.
        if (why == HistoryFault::Unreadable && !MFile::Exists(inFolder(file->name).c_str())) {
            const EntryFile settled{file->id, false, entryName(file->id, false), file->size};
            if (file->pending && readEntryFile(settled, entry, why))
                list.entries.push_back(std::move(entry));
            continue;
        }
        if (!isUnfinished(*file, why))
            list.skipped.push_back({file->name, why});
    }
    for (const MFileEntry& other : others) {
        // The settings file and the leftovers of killed writes are the history's own.
        if (other.m_Name == kSettingsName || isEntryTemporary(other.m_Name))
            continue;
        list.skipped.push_back({other.m_Name, HistoryFault::Foreign});
    }
    return list;
}

bool readHistoryEntry(uint32_t id, HistoryEntry& entry, HistoryFault* why) {
    HistoryFault fault = HistoryFault::Foreign;
    for (const EntryFile& file : entryFiles()) {
        if (file.id != id)
            continue;
        if (readEntryFile(file, entry, fault))
            return true;
    }
    if (why)
        *why = fault;
    return false;
}

HistoryLimits historyLimits() {
    HistoryLimits limits;
    MIniFile settings;
    if (!MFile::Exists(kHistorySettings) || settings.Open(kHistorySettings) < 0)
        return limits;
    const int32_t entries = settings.ReadInteger("History", "MaxEntries", 0);
    const int32_t megabytes = settings.ReadInteger("History", "MaxMegabytes", 0);
    if (entries > 0)
        limits.entries = entries;
    if (megabytes > 0)
        limits.bytes = int64_t(megabytes) * 1024 * 1024;
    return limits;
}

namespace {

// Writes entry as a new file at path, flushed: before its first byte it is open to nobody more
// than the most private file it holds (it holds their bytes, passwords included). bytes gets the
// entry's bytes. 1, or the code of the step that failed, and then no file is left at path.
MRESULT writeEntryFile(const std::string& path, const HistoryEntry& entry, std::string& bytes) {
    std::vector<std::string> sources;
    for (const HistoryFile& file : entry.files)
        sources.push_back(file.path);
    // A restore's entry holds the bytes of the entry it puts back: no more open than that one,
    // also when none of its files is there any more.
    if (entry.restores != 0) {
        sources.push_back(inFolder(entryName(entry.restores, false)));
        sources.push_back(inFolder(entryName(entry.restores, true)));
    }
    bytes = encodeHistoryEntry(entry);
    MFile file;
    const MRESULT made = file.CreatePrivate(path.c_str(), sources, ".");
    MRESULT saved = made;
    if (saved >= 0)
        saved = file.WriteAll(bytes.data(), bytes.size());
    if (saved >= 0)
        saved = file.Flush();
    file.Close();
    if (saved < 0 && made >= 0)
        MFile::Delete(path.c_str());
    return saved;
}

} // namespace

uint32_t nextEntryId(const std::vector<EntryFile>& files) {
    if (files.empty() || files.back().id < kMaxEntryId)
        return files.empty() ? 1 : files.back().id + 1;
    uint32_t newest = 0;
    for (auto file = files.rbegin(); file != files.rend() && newest == 0; ++file) {
        HistoryEntry entry;
        HistoryFault why = HistoryFault::Damaged;
        if (readEntryFile(*file, entry, why))
            newest = file->id;
    }
    const auto taken = [&files](uint32_t id) {
        return std::any_of(files.begin(), files.end(),
                           [id](const EntryFile& file) { return file.id == id; });
    };
    uint32_t id = newest + 1;
    while (id <= kMaxEntryId && taken(id))
        ++id;
    if (id <= kMaxEntryId)
        return id;
    for (id = 1; taken(id); ++id) {
    }
    return id;
}

std::vector<std::string> entriesToPrune(const std::vector<EntryFile>& files, int64_t bytes) {
    const HistoryLimits limits = historyLimits();
    std::vector<std::string> prune;
    int64_t total = bytes;
    std::size_t count = 1;
    for (const EntryFile& old : files) {
        total += old.size;
        ++count;
    }
    if (count <= static_cast<std::size_t>(limits.entries) && total <= limits.bytes)
        return prune;
    std::vector<const EntryFile*> good;
    for (const EntryFile& old : files) {
        HistoryEntry entry;
        HistoryFault why = HistoryFault::Damaged;
        if (readEntryFile(old, entry, why)) {
            good.push_back(&old);
            continue;
        }
        total -= old.size;
        --count;
    }
    for (const EntryFile* old : good) {
        if (count <= static_cast<std::size_t>(limits.entries) && total <= limits.bytes)
            break;
        prune.push_back(old->name);
        total -= old->size;
        --count;
    }
    return prune;
}

std::string foreignHistoryFile(const HistoryEntry& entry) {
    std::vector<std::string> drivers;
    bool holdsRovex = false;
    const auto addDriver = [&drivers](const std::string& rovexBytes) {
        const std::string driver = driverSettingsPathIn(rovexBytes);
        // A driver file in the place of another settings file is never the save's.
        if (!driver.empty() && !isTranscoderSettingsFile(driver))
            drivers.push_back(driver);
    };
    for (const HistoryFile& file : entry.files) {
        if (file.path != kRovexIni)
            continue;
        holdsRovex = true;
        addDriver(file.beforeBytes);
        addDriver(file.afterBytes);
    }
    std::string current;
    if (!holdsRovex && readFile(kRovexIni, current))
        addDriver(current);
    for (const HistoryFile& file : entry.files) {
        if (file.path != kRovexIni && file.path != kGatewayIni &&
            std::find(drivers.begin(), drivers.end(), file.path) == drivers.end())
            return file.path;
    }
    return std::string();
}

HistoryKept keepHistoryEntry(const HistoryDraft& draft, bool tidy) {
    HistoryKept kept;
    // A link would carry the entries, with the passwords they hold, and what tidying removes
    // into another folder: no history is kept through one.
    if (MFile::IsLink(kHistoryDir)) {
        kept.code = MLOCK_ERR_LINK;
        kept.path = kHistoryDir;
        return kept;
    }
    if (!MFile::Exists(kHistoryDir)) {
        // No more open than the program directory, and its owner's (history.h).
        MRESULT made = MFile::MakeDirectoryLike(kHistoryDir, ".");
        // The new folder is an entry of the program directory: flushed, so that a crash keeping
        // a file the save replaces keeps the folder with the entry that undoes it.
        if (made >= 0)
            made = MFile::FlushDirectoryOf(kHistoryDir);
        if (made < 0 && !MFile::Exists(kHistoryDir)) {
            kept.code = made;
            kept.path = kHistoryDir;
            return kept;
        }
    }
    std::vector<MFileEntry> others;
    std::vector<EntryFile> files = entryFiles(&others);
    if (tidy) {
        // Every writer of ours holds the lock while its entry is Pending: one found now was left
        // by a save that ended without settling it.
        std::vector<EntryFile> remaining;
        for (EntryFile& file : files) {
            HistoryEntry entry;
            HistoryFault why = HistoryFault::Damaged;
            if (file.pending && readEntryFile(file, entry, why)) {
                const Settled settled = settle(file.name, file.id, entry);
                if (settled == Settled::Removed)
                    continue;
                if (settled == Settled::Done)
                    file.name = entryName(file.id, false);
            } else if (isUnfinished(file, why) && MFile::Delete(inFolder(file.name).c_str()) >= 0) {
                continue; // cut short by a kill (see isUnfinished)
            }
            remaining.push_back(file);
        }
        files.swap(remaining);
        for (const MFileEntry& other : others) {
            std::string entry;
            if (isEntryTemporary(other.m_Name, &entry))
                MFile::RemoveStaleTemporaries(inFolder(entry).c_str());
            // An earlier version left the settings of saves it could not begin under this name.
            else if (!other.m_Directory && other.m_Name == entryName(0, true))
                MFile::Delete(inFolder(other.m_Name).c_str());
        }
    }
    HistoryEntry entry;
    entry.id = nextEntryId(files);
    entry.time = MHostNow();
    entry.source = draft.source;
    entry.user = MHostUserName();
    entry.host = MHostComputerName();
    entry.restores = draft.restores;
    entry.files = draft.files;
    entry.changes = draft.changes;
    // Written in place under the lock, no temporary file: a Pending file that is no complete
    // entry is one whose save never began to replace a file, since the entry is flushed first.
    const std::string path = inFolder(entryName(entry.id, true));
    std::string bytes;
    MRESULT saved = writeEntryFile(path, entry, bytes);
    if (saved >= 0) {
        saved = MFile::FlushDirectoryOf(path.c_str());
        if (saved < 0)
            MFile::Delete(path.c_str());
    }
    if (saved < 0) {
        kept.code = saved;
        kept.path = path;
        return kept;
    }
    kept.id = entry.id;
    noteEntrySize(entryName(entry.id, true), static_cast<int64_t>(bytes.size()));
    // The bounds with this entry: the oldest go first, this one never.
    kept.prune = entriesToPrune(files, static_cast<int64_t>(bytes.size()));
    return kept;
}

namespace {

// Rewrites the Pending entry id, which a save left part way, with the files that save wrote: a
// new file put in its place in one step, so the entry is whole whatever happens. Nothing changes
// when it cannot be read or written.
void recordWritten(uint32_t id, const std::vector<std::string>& wrote) {
    const EntryFile file{id, true, entryName(id, true), -1};
    HistoryEntry entry;
    HistoryFault why = HistoryFault::Damaged;
    if (!readEntryFile(file, entry, why))
        return;
    entry.partial = true;
    entry.written = wrote;
    const std::string path = inFolder(file.name);
    const std::string temporary = MFile::TemporaryPath(path, 0);
    std::string bytes;
    if (writeEntryFile(temporary, entry, bytes) >= 0 &&
        MFile::Replace(temporary.c_str(), path.c_str()) < 0)
        MFile::Delete(temporary.c_str());
}

} // namespace

bool settleHistoryEntry(const HistoryKept& kept, const std::vector<HistoryFile>& files,
                        bool written, const std::vector<std::string>& wrote) {
    HistoryEntry entry;
    entry.files = files;
    const std::string pending = entryName(kept.id, true);
    bool stays = true;
    if (written)
        MFile::Replace(inFolder(pending).c_str(), inFolder(entryName(kept.id, false)).c_str());
    else if (const Settled settled = settle(pending, kept.id, entry); settled == Settled::Removed)
        stays = false;
    else if (settled == Settled::Pending)
        recordWritten(kept.id, wrote);
    for (const std::string& name : kept.prune)
        MFile::Delete(inFolder(name).c_str());
    return stays;
}
