// The trial run of a save on a stage, and the checks of its files against the disk.
#include "saveplan.h"

#include "minifile.h"
#include "settingssave.h"

#include <utility>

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
