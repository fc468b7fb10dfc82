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

MRESULT openRecorded(MIniFile& doc, const std::string& path, ReadStamps* reads,
                     std::string* bytes) {
    MIniStage* const outer = MIniFileStage();
    if (!reads || (outer && outer->m_Files.count(path) != 0))
        return doc.Open(path.c_str());
    MFileStamp stamp;
    std::string read;
    if (stamp.Take(path.c_str(), &read) < 0 || stamp.IsMissing()) {
        // Opened as always, so a failure reads as it always did. A file that opens all the same
        // (it appeared meanwhile) was parsed in a version nobody stamped.
        const MRESULT opened = doc.Open(path.c_str());
        if (opened >= 0)
            stamp.Forget();
        reads->record(path, stamp);
        return opened;
    }
    // The document parses exactly the stamped bytes: a writer between a second read and the
    // stamp cannot slip in.
    const MRESULT opened = doc.OpenBytes(path.c_str(), read);
    reads->record(path, stamp);
    if (bytes)
        *bytes = std::move(read);
    return opened;
}
