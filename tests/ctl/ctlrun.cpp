// Child processes of rovexctl with their output collected, and sample directory copies.
#include "ctlrun.h"
#include "configfiles.h"
#include "savelock.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

// Runs a command-line program as a child process for tests and checks what it printed, how it
// exited and what it did to a directory. runCtlCase ties the parts together: it ages the sample's
// files, takes a snapshot, spawns the child through runCtl, then compares a second snapshot with
// the first. Standard input, output and error go through files in a scratch folder, so the parent
// can simply wait for the child without draining pipes.
extern char** environ;

namespace fs = std::filesystem;

namespace {
// Output a run did not produce reads as empty.
std::string slurp(const fs::path& path) {
    return testfiles::ReadBytesIfAny(path).value_or("");
}
} // namespace

CtlRun runCtl(const std::vector<std::string>& args, const std::string& stdinBytes,
              CtlStdout stdoutTo) {
    const testfiles::ScratchDir scratch("rovexctl-io");
    const fs::path io = scratch.Path();
    testfiles::WriteBytes(io / "in", stdinBytes);
    std::vector<std::string> all = {ROVEXCTL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so all must not grow or change until the spawn is done.
    for (std::string& arg : all)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    // These actions run in the child only; the test process keeps its own descriptors.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (io / "in").c_str(), O_RDONLY, 0);
    switch (stdoutTo) {
    case CtlStdout::Captured:
        posix_spawn_file_actions_addopen(&actions, 1, (io / "out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
    case CtlStdout::Full:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    case CtlStdout::Closed:
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
    }
    posix_spawn_file_actions_addopen(&actions, 2, (io / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CtlRun run;
    pid_t child = 0;
    // A failed spawn leaves exitCode at -1, the value a child killed by a signal also gets.
    if (posix_spawn(&child, ROVEXCTL_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read only after waitpid, when the child has finished writing. With stdout Full or Closed no
    // "out" file was created, so this gives "".
    run.out = slurp(io / "out");
    run.err = slurp(io / "err");
    return run;
}

SampleCopy::SampleCopy() : m_scratch("rovexctl-test"), root(m_scratch.Path()), bin(root / "bin") {
    fs::copy(ROVEX_EXAMPLES_DIR "/transcoder", root, fs::copy_options::recursive);
}

SampleCopy::~SampleCopy() {
    std::error_code ignored;
    // Runs before m_scratch is destroyed, so a test that took away rights on root does not stop
    // the removal. The error code keeps a failure from throwing out of the destructor.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
}

std::string SampleCopy::read(const std::string& name) const {
    return testfiles::ReadBytesIfAny(bin / name).value_or("");
}

void SampleCopy::write(const std::string& name, const std::string& bytes) const {
    testfiles::WriteBytes(bin / name, bytes);
}

SampleCopy::State SampleCopy::state() const {
    // The save lock's file holds only the last writer's process id.
    return testfiles::Snapshot(root, {kSaveLockFile, kHistoryDir});
}

void SampleCopy::ageFiles() const {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            fs::last_write_time(entry.path(),
                                fs::last_write_time(entry.path()) - std::chrono::hours(1));
    }
}

std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
    std::string result = text;
    std::size_t at = result.find(from);
    EXPECT_NE(at, std::string::npos) << "missing: " << from;
    while (at != std::string::npos) {
        result.replace(at, from.size(), to);
        // Resumes behind the inserted text, so a replacement containing from ends: "a" to "aa" on
        // "a" gives "aa", with the next search at 2. from must not be empty, as that matches
        // everywhere.
        at = result.find(from, at + to.size());
    }
    return result;
}

CtlRun runCtlCase(const SampleCopy& sample, const std::vector<std::string>& args,
                  const std::string& input, int exitCode, const std::vector<std::string>& outHas,
                  const std::vector<std::string>& errHas, Files files) {
    sample.ageFiles();
    const SampleCopy::State before = sample.state();
    const CtlRun run = runCtl(args, input);
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    for (const std::string& text : outHas)
        EXPECT_NE(run.out.find(text), std::string::npos) << "stdout lacks " << text << ":\n"
                                                         << run.out;
    for (const std::string& text : errHas)
        EXPECT_NE(run.err.find(text), std::string::npos) << "stderr lacks " << text << ":\n"
                                                         << run.err;
    // A failure prints nothing, but the document of a save that failed part way, which lists
    // its files.
    const bool failedSaveDocument = exitCode == 1 && run.out.rfind("{", 0) == 0 &&
                                    run.out.find("\"files\"") != std::string::npos;
    if (exitCode != 0 && exitCode != 3 && !failedSaveDocument) {
        EXPECT_EQ(run.out, "");
    }
    const SampleCopy::State after = sample.state();
    if (files == Files::Untouched) {
        EXPECT_EQ(after.bytes, before.bytes);
        EXPECT_EQ(after.times, before.times);
    } else if (files == Files::Changed) {
        EXPECT_NE(after.bytes, before.bytes);
    }
    return run;
}
