// Versions of the configuration files: stamped reads, the trial run of a save and its guard.
#include "filestamps.h"

#include "minifile.h"
#include "settingssave.h"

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

MRESULT openRecorded(MIniFile& doc, const std::string& path, ReadStamps* reads) {
    MIniStage* const outer = MIniFileStage();
    if (!reads || (outer && outer->m_Files.count(path) != 0))
        return doc.Open(path.c_str());
    MFileStamp stamp;
    std::string bytes;
    if (stamp.Take(path.c_str(), &bytes) < 0 || stamp.IsMissing()) {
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
    const MRESULT opened = doc.OpenBytes(path.c_str(), bytes);
    reads->record(path, stamp);
    return opened;
}

std::vector<PlannedFile> planSave(const SettingsFields& fields,
                                  std::vector<std::string>* warnings) {
    MIniStage stage;
    {
        const MIniStageScope staged(&stage);
        saveSettingsFiles(fields, [warnings](const std::string& text) {
            if (warnings)
                warnings->push_back(text);
        });
    }
    std::vector<PlannedFile> plan;
    for (auto& file : stage.m_Files) {
        PlannedFile planned;
        planned.path = file.first;
        planned.bytes = std::move(file.second);
        std::string disk;
        planned.disk.Take(planned.path.c_str(), &disk);
        planned.changes =
            !planned.disk.IsKnown() || planned.disk.IsMissing() || disk != planned.bytes;
        plan.push_back(std::move(planned));
    }
    return plan;
}

std::vector<std::string> changedSinceRead(const std::vector<PlannedFile>& plan,
                                          const FileStamps& read) {
    std::vector<std::string> changed;
    for (const PlannedFile& planned : plan) {
        const auto found = read.find(planned.path);
        if (!planned.changes || found == read.end() || !planned.disk.IsKnown())
            continue;
        if (!found->second.IsSameContent(planned.disk))
            changed.push_back(planned.path);
    }
    return changed;
}

bool stillAsPlanned(const std::vector<PlannedFile>& plan) {
    for (const PlannedFile& planned : plan) {
        MFileStamp now;
        now.Take(planned.path.c_str());
        if (!now.IsSameContent(planned.disk) && !now.HoldsBytes(planned.bytes))
            return false;
    }
    return true;
}

void restampAfterSave(const std::vector<PlannedFile>& plan, FileStamps& read) {
    for (const PlannedFile& planned : plan) {
        MFileStamp now;
        now.Take(planned.path.c_str());
        if (now.HoldsBytes(planned.bytes)) {
            read[planned.path] = now;
            continue;
        }
        if (now.IsSameContent(planned.disk))
            continue;
        read[planned.path].Forget();
    }
}
