// Versions of the configuration files: stamped reads.
#include "filestamps.h"

#include "minifile.h"

#include <utility>

void ReadStamps::record(const std::string& path, const MFileStamp& stamp) {
    const auto found = files.find(path);
    if (found == files.end()) {
        files.emplace(path, stamp);
        return;
    }
    if (!found->second.IsSameContent(stamp))
        reread.insert(path);
}

namespace {
ReadOnceScope* g_readOnce = nullptr;
} // namespace

ReadOnceScope::ReadOnceScope() : m_outer(g_readOnce) {
    g_readOnce = this;
}

ReadOnceScope::~ReadOnceScope() {
    g_readOnce = m_outer;
}

MRESULT openHeld(MIniFile& doc, const std::string& path) {
    MIniStage* const outer = MIniFileStage();
    if (g_readOnce && !(outer && outer->m_Files.count(path) != 0)) {
        // A file read as missing that the pass finds there now was created meanwhile: the pass
        // opens it, and the trial's look at the disk names the change.
        const auto held = g_readOnce->m_files.find(path);
        if (held != g_readOnce->m_files.end() && !held->second.missing)
            return doc.OpenBytes(path.c_str(), held->second.bytes);
    }
    return doc.Open(path.c_str());
}

MRESULT openRecorded(MIniFile& doc, const std::string& path, ReadStamps* reads,
                     std::string* bytes) {
    MIniStage* const outer = MIniFileStage();
    if (!reads || (outer && outer->m_Files.count(path) != 0))
        return doc.Open(path.c_str());
    if (g_readOnce) {
        const auto held = g_readOnce->m_files.find(path);
        if (held != g_readOnce->m_files.end()) {
            const MRESULT opened = held->second.missing
                                       ? held->second.missing
                                       : doc.OpenBytes(path.c_str(), held->second.bytes);
            reads->record(path, held->second.stamp);
            if (bytes)
                *bytes = held->second.bytes;
            return opened;
        }
    }
    MFileStamp stamp;
    std::string read;
    if (stamp.Take(path.c_str(), &read) < 0 || stamp.IsMissing()) {
        // Opened as always, so a failure reads as it always did. A file that opens all the same
        // (it appeared meanwhile) was parsed in a version nobody stamped.
        const MRESULT opened = doc.Open(path.c_str());
        if (opened >= 0)
            stamp.Forget();
        reads->record(path, stamp);
        if (g_readOnce && opened < 0 && stamp.IsMissing())
            g_readOnce->m_files[path] = ReadOnceScope::Read{stamp, std::string(), opened};
        return opened;
    }
    // The document parses exactly the stamped bytes: a writer between a second read and the
    // stamp cannot slip in.
    const MRESULT opened = doc.OpenBytes(path.c_str(), read);
    reads->record(path, stamp);
    if (g_readOnce)
        g_readOnce->m_files[path] = ReadOnceScope::Read{stamp, read, 0};
    if (bytes)
        *bytes = std::move(read);
    return opened;
}
