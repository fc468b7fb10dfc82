// The trial run of a save on a stage, and the checks of its files against the disk.
#include "saveplan.h"

#include "minifile.h"
#include "settingssave.h"

#include <algorithm>
#include <utility>

std::vector<PlannedFile> planSave(const std::vector<SettingsFields>& passes,
                                  std::vector<std::string>* warnings) {
    MIniStage stage;
    std::vector<PlannedFile> plan;
    const SaveWarning collect = [warnings](const std::string& text) {
        if (warnings && std::find(warnings->begin(), warnings->end(), text) == warnings->end())
            warnings->push_back(text);
    };
    for (const SettingsFields& fields : passes) {
        {
            const MIniStageScope staged(&stage);
            saveSettingsFiles(fields, collect);
        }
        for (const auto& file : stage.m_Files) {
            auto planned = std::find_if(plan.begin(), plan.end(), [&file](const PlannedFile& p) {
                return p.path == file.first;
            });
            if (planned == plan.end()) {
                plan.emplace_back();
                planned = plan.end() - 1;
                planned->path = file.first;
            }
            if (planned->steps.empty() || planned->steps.back() != file.second)
                planned->steps.push_back(file.second);
        }
    }
    for (PlannedFile& planned : plan) {
        planned.bytes = planned.steps.back();
        planned.readResult = planned.disk.Take(planned.path.c_str(), &planned.before);
        planned.readable = planned.readResult >= 0;
        planned.existed = !planned.disk.IsMissing();
        if (!planned.readable)
            planned.before.clear();
        planned.changes =
            !planned.disk.IsKnown() || planned.disk.IsMissing() || planned.before != planned.bytes;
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

std::vector<std::string> movedSincePlan(const std::vector<PlannedFile>& plan) {
    std::vector<std::string> moved;
    for (const PlannedFile& planned : plan) {
        MFileStamp now;
        now.Take(planned.path.c_str());
        if (now.IsSameContent(planned.disk))
            continue;
        if (std::none_of(planned.steps.begin(), planned.steps.end(),
                         [&now](const std::string& bytes) { return now.HoldsBytes(bytes); }))
            moved.push_back(planned.path);
    }
    return moved;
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
