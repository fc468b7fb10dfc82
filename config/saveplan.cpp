// The trial run of a save on a stage, and the checks of its files against the disk.
#include "saveplan.h"

#include "minifile.h"
#include "settingssave.h"

#include <algorithm>
#include <utility>

namespace {

// Finds the entry of path or appends an empty one, so the plan keeps the order in which paths were
// first noted. The reference holds only until the next append, which may move the vector's
// storage.
PlannedFile& plannedFile(std::vector<PlannedFile>& plan, const std::string& path) {
    auto planned = std::find_if(plan.begin(), plan.end(),
                                [&path](const PlannedFile& p) { return p.path == path; });
    if (planned != plan.end())
        return *planned;
    plan.emplace_back();
    plan.back().path = path;
    return plan.back();
}

} // namespace

std::vector<PlannedFile> planSave(const std::vector<SettingsFields>& passes,
                                  std::vector<std::string>* warnings) {
    return planSave(passes, std::vector<FileContent>(), warnings);
}

// Goes through every file on the stage, whether or not the last pass touched it. Bytes equal to
// the newest step add nothing: passes leaving A, A, B give the steps A, B, while A, B, A keeps all
// three.
void SaveTrial::notePass() {
    for (const auto& file : stage.m_Files) {
        PlannedFile& planned = plannedFile(m_plan, file.first);
        if (planned.steps.empty() || planned.steps.back() != file.second)
            planned.steps.push_back(file.second);
    }
}

void SaveTrial::noteContent(const FileContent& content) {
    PlannedFile& planned = plannedFile(m_plan, content.path);
    // The last content noted for a path decides: a present one after a removal clears the flag
    // again. A removal leaves the earlier steps in place, so movedSincePlan still accepts them.
    planned.removes = !content.present;
    if (content.present && (planned.steps.empty() || planned.steps.back() != content.bytes))
        planned.steps.push_back(content.bytes);
}

std::vector<PlannedFile> SaveTrial::plan() {
    for (PlannedFile& planned : m_plan) {
        planned.bytes =
            planned.removes || planned.steps.empty() ? std::string() : planned.steps.back();
        planned.readResult = planned.disk.Take(planned.path.c_str(), &planned.before);
        planned.readable = planned.readResult >= 0;
        planned.existed = !planned.disk.IsMissing();
        if (!planned.readable)
            planned.before.clear();
        if (planned.removes) {
            // A disk state that cannot be told counts as a change, here and for written files
            // below.
            planned.changes = !planned.disk.IsKnown() || !planned.disk.IsMissing();
            continue;
        }
        planned.changes =
            !planned.disk.IsKnown() || planned.disk.IsMissing() || planned.before != planned.bytes;
    }
    // The plan is moved out, so call this once, after the last note.
    return std::move(m_plan);
}

std::vector<PlannedFile> planSave(const std::vector<SettingsFields>& passes,
                                  const std::vector<FileContent>& contents,
                                  std::vector<std::string>* warnings) {
    SaveTrial trial;
    const SaveWarning collect = [warnings](const std::string& text) {
        if (warnings && std::find(warnings->begin(), warnings->end(), text) == warnings->end())
            warnings->push_back(text);
    };
    for (const SettingsFields& fields : passes) {
        {
            // The stage is set only for this block; the scope ends before the pass is noted and
            // before plan() reads the disk.
            const MIniStageScope staged(&trial.stage);
            saveSettingsFiles(fields, collect);
        }
        trial.notePass();
    }
    for (const FileContent& content : contents)
        trial.noteContent(content);
    return trial.plan();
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
        // A file the save removes may already be gone, even though the trial found it there.
        if (now.IsSameContent(planned.disk) || (planned.removes && now.IsMissing()))
            continue;
        // Any step will do, not just the last: with steps A, B a file holding A is a save halfway
        // through. Without steps none_of is true, so a differing file counts as moved.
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
        // Tested before the comparison with the trial's stamp, so a file that already held the
        // final bytes is stamped afresh too.
        if (planned.removes ? now.IsMissing() : now.HoldsBytes(planned.bytes)) {
            read[planned.path] = now;
            continue;
        }
        if (now.IsSameContent(planned.disk))
            continue;
        // Also reached when the file holds only an earlier step. The index adds an entry for a
        // file never read, so changedSinceRead no longer skips it as unlisted.
        read[planned.path].Forget();
    }
}
