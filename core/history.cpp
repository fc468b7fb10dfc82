// Keeping a save's history entry: kept before its writes, settled after them, tidied at the next.
#include "history.h"
#include "historyfolder.h"

#include "configfiles.h"
#include "mfile.h"
#include "mfilelock.h"
#include "mfilestamp.h"
#include "mhost.h"

#include <string>
#include <vector>

namespace {

// Whether the disk holds, for every file of entry, its bytes before the save (Before) or those
// the save wrote (After); each file is read once.
enum class DiskHolds { Before, After, Neither };

// Both answers start true and one differing file rules an answer out. With two files of which only
// the first was replaced, the second denies After and the first denies Before, so the result is
// Neither.
DiskHolds diskHolds(const HistoryEntry& entry) {
    bool before = true;
    bool after = true;
    for (const HistoryFile& file : entry.files) {
        MFileStamp now;
        // A file that cannot be read proves nothing about the save, so the whole entry stays
        // undecided.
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
            // The old bytes were never known, so Before can no longer be shown and such an entry
            // is never removed as a save that did not happen.
            before = false;
            break;
        }
    }
    // Before wins when both hold, as when the recorded bytes are the same on both sides or the
    // entry names no file.
    return before ? DiskHolds::Before : after ? DiskHolds::After : DiskHolds::Neither;
}

enum class Settled { Removed, Done, Pending };

// Settles the Pending entry of name whose files are entry's: removed when its save did not
// happen, Done when it did, Pending when that cannot be told.
Settled settle(const std::string& folder, const std::string& name, uint32_t id,
               const HistoryEntry& entry) {
    const std::string path = inFolder(folder, name);
    const DiskHolds holds = diskHolds(entry);
    if (holds == DiskHolds::Before)
        return MFile::Delete(path.c_str()) < 0 ? Settled::Pending : Settled::Removed;
    // The new name is not flushed: lost by a power failure, the entry stays Pending, which
    // claims no more than is known.
    if (holds == DiskHolds::After &&
        MFile::Replace(path.c_str(), inFolder(folder, entryName(id, false)).c_str()) >= 0)
        return Settled::Done;
    return Settled::Pending;
}

} // namespace

namespace {

// Writes entry as a new file at path, flushed: before its first byte it is open to nobody more
// than the most private file it holds (it holds their bytes, passwords included). bytes gets the
// entry's bytes. 1, or the code of the step that failed, and then no file is left at path.
MRESULT writeEntryFile(const std::string& folder, const std::string& path,
                       const HistoryEntry& entry, std::string& bytes) {
    std::vector<std::string> sources;
    for (const HistoryFile& file : entry.files)
        sources.push_back(file.path);
    // A restore's entry holds the bytes of the entry it puts back: no more open than that one,
    // also when none of its files is there any more.
    if (entry.restores != 0) {
        sources.push_back(inFolder(folder, entryName(entry.restores, false)));
        sources.push_back(inFolder(folder, entryName(entry.restores, true)));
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

// Tidies folder before a save keeps its entry: settles the Pending entries that killed saves
// left, removes those that killed writes left unfinished and the temporary entry files of killed
// writes. files becomes the entry files that remain.
void tidyFolder(const std::string& folder, std::vector<EntryFile>& files,
                const std::vector<MFileEntry>& others) {
    // Every writer of ours holds the lock while its entry is Pending: one found now was left
    // by a save that ended without settling it.
    std::vector<EntryFile> remaining;
    for (EntryFile& file : files) {
        HistoryEntry entry;
        HistoryFault why = HistoryFault::Damaged;
        if (file.pending && readEntryFile(folder, file, entry, why)) {
            const Settled settled = settle(folder, file.name, file.id, entry);
            if (settled == Settled::Removed)
                continue;
            if (settled == Settled::Done)
                file.name = entryName(file.id, false);
        } else if (isUnfinished(file, why) &&
                   MFile::Delete(inFolder(folder, file.name).c_str()) >= 0) {
            continue; // cut short by a kill (see isUnfinished)
        }
        remaining.push_back(file);
    }
    files.swap(remaining);
    for (const MFileEntry& other : others) {
        std::string entry;
        if (isEntryTemporary(other.m_Name, &entry))
            MFile::RemoveStaleTemporaries(inFolder(folder, entry).c_str());
        // An earlier version left the settings of saves it could not begin under this name.
        else if (!other.m_Directory && other.m_Name == entryName(0, true))
            MFile::Delete(inFolder(folder, other.m_Name).c_str());
    }
}

} // namespace

HistoryKept keepHistoryEntry(const HistoryDraft& draft, bool tidy) {
    const std::string folder = kHistoryDir;
    HistoryKept kept;
    // A link would carry the entries, with the passwords they hold, and what tidying removes
    // into another folder: no history is kept through one.
    if (MFile::IsLink(folder.c_str())) {
        kept.code = MLOCK_ERR_LINK;
        kept.path = folder;
        return kept;
    }
    if (!MFile::Exists(folder.c_str())) {
        // No more open than the program directory, and its owner's (history.h).
        MRESULT made = MFile::MakeDirectoryLike(folder.c_str(), ".");
        // The new folder is an entry of the program directory: flushed, so that a crash keeping
        // a file the save replaces keeps the folder with the entry that undoes it.
        if (made >= 0)
            made = MFile::FlushDirectoryOf(folder.c_str());
        if (made < 0 && !MFile::Exists(folder.c_str())) {
            kept.code = made;
            kept.path = folder;
            return kept;
        }
    }
    std::vector<MFileEntry> others;
    std::vector<EntryFile> files = entryFiles(folder, &others);
    if (tidy)
        tidyFolder(folder, files, others);
    HistoryEntry entry;
    entry.id = nextEntryId(folder, files);
    entry.time = MHostNow();
    entry.source = draft.source;
    entry.user = MHostUserName();
    entry.host = MHostComputerName();
    entry.restores = draft.restores;
    entry.files = draft.files;
    entry.changes = draft.changes;
    // Written in place under the lock, no temporary file: a Pending file that is no complete
    // entry is one whose save never began to replace a file, since the entry is flushed first.
    const std::string path = inFolder(folder, entryName(entry.id, true));
    std::string bytes;
    MRESULT saved = writeEntryFile(folder, path, entry, bytes);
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
    noteEntrySize(folder, entryName(entry.id, true), static_cast<int64_t>(bytes.size()));
    // The bounds with this entry: the oldest go first, this one never.
    kept.prune = entriesToPrune(folder, files, static_cast<int64_t>(bytes.size()));
    return kept;
}

namespace {

// Rewrites the Pending entry id, which a save left part way, with the files that save wrote: a
// new file put in its place in one step, so the entry is whole whatever happens. Nothing changes
// when it cannot be read or written.
void recordWritten(const std::string& folder, uint32_t id, const std::vector<std::string>& wrote) {
    const EntryFile file{id, true, entryName(id, true), -1};
    HistoryEntry entry;
    HistoryFault why = HistoryFault::Damaged;
    if (!readEntryFile(folder, file, entry, why))
        return;
    entry.partial = true;
    entry.written = wrote;
    const std::string path = inFolder(folder, file.name);
    const std::string temporary = MFile::TemporaryPath(path, 0);
    std::string bytes;
    if (writeEntryFile(folder, temporary, entry, bytes) >= 0 &&
        MFile::Replace(temporary.c_str(), path.c_str()) < 0)
        MFile::Delete(temporary.c_str());
}

} // namespace

bool settleHistoryEntry(const HistoryKept& kept, const std::vector<HistoryFile>& files,
                        bool written, const std::vector<std::string>& wrote) {
    const std::string folder = kHistoryDir;
    HistoryEntry entry;
    entry.files = files;
    const std::string pending = entryName(kept.id, true);
    bool stays = true;
    if (written)
        MFile::Replace(inFolder(folder, pending).c_str(),
                       inFolder(folder, entryName(kept.id, false)).c_str());
    else if (const Settled settled = settle(folder, pending, kept.id, entry);
             settled == Settled::Removed)
        stays = false;
    else if (settled == Settled::Pending)
        recordWritten(folder, kept.id, wrote);
    for (const std::string& name : kept.prune)
        MFile::Delete(inFolder(folder, name).c_str());
    return stays;
}
