// The history folder: its entry files listed, named, read and measured, the bounds and the next id.
#include "historyfolder.h"

#include "configfiles.h"
#include "mfile.h"
#include "mfilestamp.h"
#include "minifile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder + "\\" + name;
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

// Keyed by the folder's absolute path: the same name in another program directory is another
// folder.
Sizes& knownSizes(const std::string& folder) {
    static std::unordered_map<std::string, Sizes> folders;
    std::error_code unknown;
    return folders[fs::absolute(folder, unknown).string()];
}

std::string sizeKey(const std::string& name) {
    return name.substr(0, name.find('.'));
}

} // namespace

void noteEntrySize(const std::string& folder, const std::string& name, int64_t size) {
    knownSizes(folder)[sizeKey(name)] = size;
}

std::vector<EntryFile> entryFiles(const std::string& folder, std::vector<MFileEntry>* others,
                                  MRESULT* listed) {
    std::vector<MFileEntry> items;
    std::vector<EntryFile> files;
    Sizes& sizes = knownSizes(folder);
    const auto measure = [&](const std::string& name) {
        return entryIdOf(name) == 0 || sizes.count(sizeKey(name)) == 0;
    };
    const MRESULT result = MFile::List(folder.c_str(), items, measure);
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

bool readEntryFile(const std::string& folder, const EntryFile& file, HistoryEntry& entry,
                   HistoryFault& why) {
    // Larger than any file is read whole: no entry of ours, and not worth reading to say so.
    if (file.size > MFILE_MAX_READ) {
        why = HistoryFault::Damaged;
        return false;
    }
    std::string bytes;
    if (!readFile(inFolder(folder, file.name), bytes)) {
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
    entry.file = inFolder(folder, file.name);
    return true;
}

HistoryList listHistory() {
    const std::string folder = kHistoryDir;
    HistoryList list;
    std::vector<MFileEntry> others;
    MRESULT listed = 1;
    const std::vector<EntryFile> files = entryFiles(folder, &others, &listed);
    // No folder is an empty history; one there that cannot be listed is a failure.
    if (listed < 0 && MFile::Exists(folder.c_str()))
        list.listFailure = listed;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        HistoryEntry entry;
        HistoryFault why = HistoryFault::Damaged;
        if (readEntryFile(folder, *file, entry, why)) {
            list.entries.push_back(std::move(entry));
            continue;
        }
        // A save running meanwhile settles a pending entry (renamed) or trims an old one: a file
        // gone since the folder was listed is no fault.
        if (why == HistoryFault::Unreadable &&
            !MFile::Exists(inFolder(folder, file->name).c_str())) {
            const EntryFile settled{file->id, false, entryName(file->id, false), file->size};
            if (file->pending && readEntryFile(folder, settled, entry, why))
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
    const std::string folder = kHistoryDir;
    HistoryFault fault = HistoryFault::Foreign;
    for (const EntryFile& file : entryFiles(folder)) {
        if (file.id != id)
            continue;
        if (readEntryFile(folder, file, entry, fault))
            return true;
    }
    if (why)
        *why = fault;
    return false;
}

HistoryLimits historyLimits() {
    return historyLimitsIn(kHistoryDir);
}

HistoryLimits historyLimitsIn(const std::string& folder) {
    HistoryLimits limits;
    const std::string path = inFolder(folder, kSettingsName);
    MIniFile settings;
    if (!MFile::Exists(path.c_str()) || settings.Open(path.c_str()) < 0)
        return limits;
    const int32_t entries = settings.ReadInteger("History", "MaxEntries", 0);
    const int32_t megabytes = settings.ReadInteger("History", "MaxMegabytes", 0);
    if (entries > 0)
        limits.entries = entries;
    if (megabytes > 0)
        limits.bytes = int64_t(megabytes) * 1024 * 1024;
    return limits;
}

uint32_t nextEntryId(const std::string& folder, const std::vector<EntryFile>& files) {
    if (files.empty() || files.back().id < kMaxEntryId)
        return files.empty() ? 1 : files.back().id + 1;
    uint32_t newest = 0;
    for (auto file = files.rbegin(); file != files.rend() && newest == 0; ++file) {
        HistoryEntry entry;
        HistoryFault why = HistoryFault::Damaged;
        if (readEntryFile(folder, *file, entry, why))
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

std::vector<std::string> entriesToPrune(const std::string& folder,
                                        const std::vector<EntryFile>& files, int64_t bytes) {
    const HistoryLimits limits = historyLimitsIn(folder);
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
        if (readEntryFile(folder, old, entry, why)) {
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
        if (!driver.empty())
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
        if (file.path == kRovexIni || file.path == kGatewayIni)
            continue;
        // A driver file in the place of another settings file is never the save's. Asked only
        // for a file the entry holds: the question looks at the disk, and a listing asks it for
        // every entry.
        if (std::find(drivers.begin(), drivers.end(), file.path) == drivers.end() ||
            isTranscoderSettingsFile(file.path))
            return file.path;
    }
    return std::string();
}
