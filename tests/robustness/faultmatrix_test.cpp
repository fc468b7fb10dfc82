// Fault matrix: each backend step of a full save fails in turn; every file stays whole, old or
// new, no temporary file is left, and the operator is told whenever a file was not written.
#include "mfilefault.h"
#include "savescene.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* opName(MFileOp op) {
    switch (op) {
    case MFileOp::Open:
        return "open";
    case MFileOp::Create:
        return "create";
    case MFileOp::Read:
        return "read";
    case MFileOp::Write:
        return "write";
    case MFileOp::Flush:
        return "flush";
    case MFileOp::Rename:
        return "rename";
    case MFileOp::Truncate:
        return "truncate";
    case MFileOp::Delete:
        return "delete";
    case MFileOp::MakeDirectory:
        return "mkdir";
    case MFileOp::Seek:
        return "seek";
    case MFileOp::Permissions:
        return "permissions";
    case MFileOp::FlushDirectory:
        return "flush directory";
    case MFileOp::List:
        return "list";
    }
    return "?";
}

struct BackendCall {
    MFileOp op;
    std::string path;
};

// How the fault behaves after it struck.
enum class FaultKind {
    Once,       // only that call fails
    Persistent, // every later call of the same operation fails too (a full disk, a bad sector)
    // Every rename is refused besides (as Windows refuses while the transcoder holds a file
    // open), so each file is rewritten in place.
    RenameRefused,
};

// What the hook does: fail call number failAt (counted from 0 since it was installed) with
// error, then as kind says.
struct FaultPlan {
    int failAt = -1;
    int error = 0;
    FaultKind kind = FaultKind::Once;
};

struct HookState {
    FaultPlan plan;
    std::vector<BackendCall> calls;
    bool tripped = false;
    MFileOp failedOp = MFileOp::Open;
};
HookState g_hook;

// The start of the form's question when the history entry cannot be kept.
const char* const kNoHistoryQuestion = "无法写入历史记录";

int faultHook(MFileOp op, const char* path) {
    const int n = static_cast<int>(g_hook.calls.size());
    g_hook.calls.push_back({op, path ? path : ""});
    if (n == g_hook.plan.failAt) {
        g_hook.tripped = true;
        g_hook.failedOp = op;
        return g_hook.plan.error;
    }
    if (g_hook.tripped && g_hook.plan.kind == FaultKind::Persistent && op == g_hook.failedOp)
        return g_hook.plan.error;
    if (g_hook.plan.kind == FaultKind::RenameRefused && op == MFileOp::Rename)
        return EACCES;
    return 0;
}

struct SaveOutcome {
    std::vector<std::string> messages;
    FileSet files;
    std::vector<BackendCall> calls;
};

// Resets the scene, opens the form and types kTypingA with no fault, then confirms under plan.
SaveOutcome confirmUnder(const SaveScene& scene, const FaultPlan& plan) {
    scene.reset();
    MemorySurface surface;
    surface.programFile = scene.programFile();
    SettingsForm form(surface);
    prepareForm(form, surface, kTypingA);
    surface.messages.clear();
    // A fault in keeping the history entry makes the form ask whether to save without it: Yes,
    // so the save goes on and its own files meet the fault as before.
    surface.onQuestion = [&surface](const std::string& question) {
        if (question.rfind(kNoHistoryQuestion, 0) == 0)
            surface.yesNoAnswers.insert(surface.yesNoAnswers.begin(), true);
    };

    g_hook = HookState{};
    g_hook.plan = plan;
    MFileSetFaultHook(faultHook);
    form.onOK();
    MFileSetFaultHook(nullptr);
    return {surface.messages, scene.snapshot(), g_hook.calls};
}

std::string describe(const std::optional<std::string>& bytes, const std::optional<std::string>& old,
                     const std::string& fresh) {
    if (!bytes)
        return "missing";
    if (bytes == old)
        return "old";
    if (*bytes == fresh)
        return "new";
    if (bytes->empty())
        return "empty";
    return "mixed (" + std::to_string(bytes->size()) + " bytes)";
}

struct MatrixCase {
    const char* name;
    SceneKind scene;
    FaultKind kind;
};

class FaultMatrix : public testing::TestWithParam<MatrixCase> {};

TEST_P(FaultMatrix, EveryFileStaysOldOrNewAndFailureIsReported) {
    const MatrixCase& param = GetParam();
    SaveScene scene(param.scene);

    // The fault-free save: the new bytes, and the backend steps to fail one by one.
    const SaveOutcome clean = confirmUnder(scene, FaultPlan{-1, 0, param.kind});
    ASSERT_FALSE(clean.messages.empty());
    ASSERT_EQ(clean.messages.back(), kSavedMessage);
    FileSet expectedNew = scene.initial();
    for (const char* f : kWrittenFiles) {
        const auto now = fileIn(clean.files, f);
        ASSERT_TRUE(now) << f << " was not written";
        // A save of what the files already hold must leave them as they are; any other case
        // changes every file, or it would show nothing.
        if (param.scene == SceneKind::Saved)
            ASSERT_EQ(now, fileIn(scene.initial(), f)) << f << " changed without an edit";
        else
            ASSERT_NE(now, fileIn(scene.initial(), f))
                << f << " is unchanged: the case shows nothing";
        expectedNew[f] = *now;
    }
    ASSERT_EQ(clean.files, expectedNew) << "the clean save left other files";
    // A save that finds nothing to write still reads the files it would write.
    ASSERT_GT(clean.calls.size(), param.scene == SceneKind::Saved ? 3u : 10u);

    int reported = 0;
    for (int error : {ENOSPC, EIO, EACCES}) {
        for (size_t step = 0; step < clean.calls.size(); ++step) {
            const SaveOutcome run =
                confirmUnder(scene, FaultPlan{static_cast<int>(step), error, param.kind});
            std::ostringstream where;
            where << "step " << step << " (" << opName(clean.calls[step].op) << " "
                  << clean.calls[step].path << ") fails with " << strerror(error);

            bool allNew = true;
            std::ostringstream states;
            for (const char* f : kWrittenFiles) {
                const auto now = fileIn(run.files, f);
                const auto old = fileIn(scene.initial(), f);
                const std::string& fresh = expectedNew.at(f);
                states << " " << f << ": " << describe(now, old, fresh) << ";";
                allNew = allNew && now == fresh;
                if (now != old && now != fresh && reported < 20) {
                    ++reported;
                    ADD_FAILURE() << where.str() << ": " << f << " is "
                                  << describe(now, old, fresh);
                }
            }
            EXPECT_EQ(fileIn(run.files, kNetdrvFile), fileIn(scene.initial(), kNetdrvFile))
                << where.str();

            // A temporary file whose removal failed may stay behind: junk, not lost data.
            const bool leftoverAllowed = clean.calls[step].op == MFileOp::Delete;
            for (const auto& [relative, bytes] : run.files) {
                const bool known = expectedNew.count(relative) != 0;
                if (!known && !leftoverAllowed && reported < 20) {
                    ++reported;
                    ADD_FAILURE() << where.str() << ": left " << relative << " behind";
                }
            }

            // A failure is "保存设定失败!", with the files not written named below it.
            const std::string message = run.messages.empty() ? "" : run.messages.back();
            const bool failed = message.rfind(kNotSavedMessage, 0) == 0;
            const std::size_t notWritten = message.find("未保存");
            for (const char* f : kWrittenFiles) {
                const std::string name = std::filesystem::path(f).filename().string();
                if (!failed || fileIn(run.files, f) == expectedNew.at(f) || reported >= 20)
                    continue;
                if (notWritten == std::string::npos ||
                    message.find(name, notWritten) == std::string::npos) {
                    ++reported;
                    ADD_FAILURE() << where.str() << ": " << f
                                  << " was not written but is not named: \"" << message << "\"";
                }
            }
            if (!allNew && !failed && reported < 20) {
                ++reported;
                ADD_FAILURE() << where.str() << ": a file was not written (" << states.str()
                              << ") but the form said \"" << message << "\"";
            }
            if (allNew && message != kSavedMessage && !failed && reported < 20) {
                ++reported;
                ADD_FAILURE() << where.str() << ": no result message";
            }
        }
    }
}

// The scenes together reach every backend operation, so the matrix fails each kind of step.
TEST(FaultMatrixScenes, ReachEveryBackendOperation) {
    std::set<MFileOp> reached;
    for (SceneKind kind : {SceneKind::Existing, SceneKind::Fresh}) {
        SaveScene scene(kind);
        for (FaultKind faults : {FaultKind::Once, FaultKind::RenameRefused}) {
            for (const BackendCall& call : confirmUnder(scene, FaultPlan{-1, 0, faults}).calls)
                reached.insert(call.op);
        }
    }
    for (MFileOp op :
         {MFileOp::Open, MFileOp::Create, MFileOp::Read, MFileOp::Write, MFileOp::Flush,
          MFileOp::Rename, MFileOp::Truncate, MFileOp::Delete, MFileOp::MakeDirectory,
          MFileOp::Seek, MFileOp::Permissions, MFileOp::FlushDirectory, MFileOp::List})
        EXPECT_EQ(reached.count(op), 1u) << opName(op) << " is never reached";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FaultMatrix,
    testing::Values(
        MatrixCase{"ExistingFilesOneFault", SceneKind::Existing, FaultKind::Once},
        MatrixCase{"ExistingFilesFaultPersists", SceneKind::Existing, FaultKind::Persistent},
        MatrixCase{"ExistingFilesRewrittenInPlace", SceneKind::Existing, FaultKind::RenameRefused},
        MatrixCase{"FreshFilesOneFault", SceneKind::Fresh, FaultKind::Once},
        MatrixCase{"FreshFilesFaultPersists", SceneKind::Fresh, FaultKind::Persistent},
        MatrixCase{"FreshFilesRewrittenInPlace", SceneKind::Fresh, FaultKind::RenameRefused},
        // The same values saved again: no fault may damage a file that keeps its bytes.
        MatrixCase{"SavedFilesOneFault", SceneKind::Saved, FaultKind::Once},
        MatrixCase{"SavedFilesFaultPersists", SceneKind::Saved, FaultKind::Persistent},
        MatrixCase{"SavedFilesRewrittenInPlace", SceneKind::Saved, FaultKind::RenameRefused}),
    [](const testing::TestParamInfo<MatrixCase>& matrixCase) { return matrixCase.param.name; });

} // namespace
