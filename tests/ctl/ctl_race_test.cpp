// rovexctl and another program writing the same file: a change made between rovexctl's read and
// its write is never overwritten. The other program's write is injected at each opening of the
// file in turn, through the file layer's test hook, so that no timing decides the outcome.
#include "ctlcommands.h"
#include "ctlrun.h"
#include "mfilefault.h"
#include "savelock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Call {
    MFileOp op;
    std::string path;
};

// The hook's state in the process that runs rovexctl.
struct Injection {
    int at = -1; // the backend call before which the other program writes
    fs::path file;
    std::string bytes;
    std::vector<Call> calls;
};
Injection g_injection;

int injectingHook(MFileOp op, const char* path) {
    if (static_cast<int>(g_injection.calls.size()) == g_injection.at)
        testfiles::WriteBytes(g_injection.file, g_injection.bytes);
    g_injection.calls.push_back({op, path ? path : ""});
    return 0;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Outcome {
    int exitCode = -1;
    std::string err;
    std::vector<Call> calls; // every backend call of the run, with the injection at
};

// Runs `rovexctl --dir <bin> set <assignment>` in a child process with the hook installed;
// before backend call number at, bytes are written into file as another program would.
Outcome runInjected(const SampleCopy& sample, int at, const fs::path& file,
                    const std::string& bytes, const std::string& assignment = "service.port=9100") {
    const fs::path err = sample.root / "err";
    const fs::path calls = sample.root / "calls";
    const pid_t child = fork();
    if (child == 0) {
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nullFd = open("/dev/null", O_WRONLY);
        if (errFd < 0 || nullFd < 0 || dup2(errFd, 2) < 0 || dup2(nullFd, 1) < 0)
            _exit(99);
        g_injection = {at, file, bytes, {}};
        MFileSetFaultHook(injectingHook);
        const int code = runRovexctl({"rovexctl", "--dir", sample.bin.string(), "set", assignment});
        MFileSetFaultHook(nullptr);
        std::fflush(nullptr);
        std::ofstream list(calls, std::ios::binary);
        for (const Call& call : g_injection.calls)
            list << static_cast<int>(call.op) << ' ' << call.path << '\n';
        list.close();
        _exit(code);
    }
    Outcome outcome;
    int status = 0;
    waitpid(child, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.err = testfiles::ReadBytesIfAny(err).value_or("");
    std::ifstream list(calls, std::ios::binary);
    std::string line;
    while (std::getline(list, line)) {
        const std::size_t space = line.find(' ');
        outcome.calls.push_back(
            {static_cast<MFileOp>(std::stoi(line.substr(0, space))), line.substr(space + 1)});
    }
    return outcome;
}

// Another program's change to one file, in a key rovexctl's saving pass writes too (from what it
// read), so a write based on a stale read would revert it.
struct OtherWriter {
    const char* name;
    const char* file; // relative to the program directory, as the hook sees it at its end
    const char* from;
    const char* to;
};

const OtherWriter kWriters[] = {
    {"RovexIni", "rovex.ini", "hkdelay = 15", "hkdelay = 99"},
    {"GatewayFile", "../syscfg/cfg/l2.ini", "Socket = 6001", "Socket = 6099"},
};

class CtlRaceTest : public ::testing::TestWithParam<OtherWriter> {};

TEST_P(CtlRaceTest, AChangeBetweenReadAndWriteIsNeverOverwritten) {
    const OtherWriter& writer = GetParam();
    const std::string name = fs::path(writer.file).filename().string();

    // Where the file is opened before rovexctl writes its first byte (creates its first file):
    // its reads, and the trial's look at the disk right before the writes begin. From the first
    // write on, the check after each flush watches (the next test).
    std::vector<int> points;
    {
        SampleCopy sample;
        const Outcome plain = runInjected(sample, -1, fs::path(), std::string());
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        for (const Call& call : plain.calls) {
            if (call.op == MFileOp::Create)
                break;
            const int i = static_cast<int>(&call - plain.calls.data());
            if (call.op == MFileOp::Open && endsWith(call.path, name))
                points.push_back(i);
        }
    }
    ASSERT_GE(points.size(), 2u);

    int refused = 0;
    int merged = 0;
    bool mergedAfterRefusal = false;
    for (int at : points) {
        SCOPED_TRACE("the other program writes before call " + std::to_string(at));
        SampleCopy sample;
        const std::string gateway = sample.read("../syscfg/cfg/l2.ini");
        const std::string other = replaced(sample.read(writer.file), writer.from, writer.to);
        const Outcome run = runInjected(sample, at, sample.bin / writer.file, other);
        if (run.exitCode == 1) {
            // Stopped, named the file, and wrote nothing.
            ++refused;
            EXPECT_NE(run.err.find(name + ": changed on disk while rovexctl worked"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(sample.read(writer.file), other);
            if (std::string(writer.file) != "../syscfg/cfg/l2.ini") {
                EXPECT_EQ(sample.read("../syscfg/cfg/l2.ini"), gateway);
            }
            EXPECT_EQ(sample.read("rovex.ini").find("PORT = 9100"), std::string::npos);
            continue;
        }
        // Written before rovexctl's first read: both changes are there.
        ++merged;
        mergedAfterRefusal = mergedAfterRefusal || refused > 0;
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(sample.read(writer.file).find(writer.to), std::string::npos);
        EXPECT_NE(sample.read("rovex.ini").find("PORT = 9100"), std::string::npos);
    }
    // Only openings before the first read let the change in; every later one stops rovexctl.
    EXPECT_GE(merged, 1);
    EXPECT_GE(refused, 1);
    EXPECT_FALSE(mergedAfterRefusal);
}

// The other program writes while the new bytes are flushed, the longest step of a save: the
// check right before the rename sees it, and its change stays.
TEST_P(CtlRaceTest, AChangeDuringTheFlushIsNeverOverwritten) {
    const OtherWriter& writer = GetParam();
    const std::string name = fs::path(writer.file).filename().string();
    std::vector<int> flushes;
    {
        SampleCopy sample;
        const Outcome plain = runInjected(sample, -1, fs::path(), std::string());
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        for (int i = 0; i < static_cast<int>(plain.calls.size()); ++i) {
            if (plain.calls[i].op == MFileOp::Flush)
                flushes.push_back(i);
        }
    }
    ASSERT_FALSE(flushes.empty());
    for (int at : flushes) {
        SCOPED_TRACE("the other program writes during flush call " + std::to_string(at));
        SampleCopy sample;
        const std::string other = replaced(sample.read(writer.file), writer.from, writer.to);
        const Outcome run = runInjected(sample, at, sample.bin / writer.file, other);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(name + ": changed on disk while rovexctl worked"), std::string::npos)
            << run.err;
        EXPECT_EQ(sample.read(writer.file), other);
        EXPECT_EQ(sample.read("rovex.ini").find("PORT = 9100"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CtlRaceTest, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<OtherWriter>& param) {
                             return param.param.name;
                         });

// Another writer of ours holds the directory's save lock: rovexctl waits up to --lock-wait, then
// writes nothing and names the holder's process; a dry run does not wait.
TEST(CtlLock, AHeldLockIsWaitedForThenNamed) {
    SampleCopy sample;
    const std::string before = sample.read("rovex.ini");
    SaveLock lock;
    {
        testfiles::CurrentDir inProgram(sample.bin);
        ASSERT_EQ(lock.take(0), SaveLockState::Held);
    }

    const CtlRun refused =
        runCtl({"--dir", sample.bin.string(), "set", "--lock-wait", "0.1", "service.port=9100"});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("nothing written"), std::string::npos) << refused.err;
    EXPECT_EQ(sample.read("rovex.ini"), before);

    const CtlRun dry =
        runCtl({"--dir", sample.bin.string(), "set", "--dry-run", "service.port=9100"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;

    lock.release();
    const CtlRun saved =
        runCtl({"--dir", sample.bin.string(), "set", "--lock-wait", "0.1", "service.port=9100"});
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_NE(sample.read("rovex.ini").find("PORT = 9100"), std::string::npos);
}

// Another user's lock file: one that user can read is locked read-only, so a holder keeps the
// change waiting; one that user cannot open stops the change at once, unless --no-lock.
TEST(CtlLock, AnotherUsersLockFileIsWaitedForOrStopsTheChange) {
    const auto nobody = testfiles::OtherUserIfRoot();
    if (!nobody)
        GTEST_SKIP() << "needs root to act as another user";
    SampleCopy sample;
    for (const auto& entry : fs::recursive_directory_iterator(sample.root))
        ASSERT_EQ(::lchown(entry.path().c_str(), nobody->uid, nobody->gid), 0);
    ASSERT_EQ(::chown(sample.root.c_str(), nobody->uid, nobody->gid), 0);
    const fs::path lockFile = sample.bin / "rovexset.lock";
    const std::string before = sample.read("rovex.ini");
    const auto setAsNobody = [&](const std::vector<std::string>& options) {
        std::vector<std::string> args = {"--dir", sample.bin.string(), "set", "--lock-wait", "1"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("service.port=7710");
        return testfiles::RunAs(*nobody, [&args] {
            const CtlRun run = runCtl(args);
            std::fprintf(stderr, "%s", run.err.c_str());
            return run.exitCode;
        });
    };

    // Root's lock file, readable by all, held by root: waited for, then nothing written.
    testfiles::WriteBytes(lockFile, "");
    fs::permissions(lockFile, fs::perms(0644));
    {
        SaveLock lock;
        testfiles::CurrentDir inProgram(sample.bin);
        ASSERT_EQ(lock.take(0), SaveLockState::Held);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(setAsNobody({}), 1);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
        EXPECT_EQ(sample.read("rovex.ini"), before);
    }

    // Root's private lock file: no lock can be taken, and the change stops at once.
    fs::permissions(lockFile, fs::perms(0600));
    const std::string rootsId = testfiles::ReadBytes(lockFile);
    EXPECT_EQ(setAsNobody({}), 1);
    EXPECT_EQ(sample.read("rovex.ini"), before);
    EXPECT_EQ(setAsNobody({"--no-lock"}), 0);
    EXPECT_NE(sample.read("rovex.ini").find("PORT = 7710"), std::string::npos);
    EXPECT_EQ(testfiles::ReadBytes(lockFile), rootsId);
}

// Another program writes a file while rovexctl saves, at every backend call from rovexctl's
// first write on. The messages name only files this run wrote, and a file it did not write is
// no failure once the files it writes are saved.
struct WriterDuringSave {
    const char* name;
    const char* assignment; // what rovexctl writes
    const char* written;    // the one file that changes, relative to the program directory
    const char* from;       // in written: the line before
    const char* to;         //   and after rovexctl's save
    const char* other;      // the file the other program writes
    const char* otherFrom;
    const char* otherTo;
};

const WriterDuringSave kDuringSave[] = {
    {"GatewayWrittenRovexIniMoves", "network.socket=6002", "../syscfg/cfg/l2.ini", "Socket = 6001",
     "Socket = 6002", "rovex.ini", "hkdelay = 15", "hkdelay = 99"},
    {"RovexIniWrittenGatewayMoves", "service.port=9100", "rovex.ini", "PORT = 7709", "PORT = 9100",
     "../syscfg/cfg/l2.ini", "Socket = 6001", "Socket = 6099"},
    {"RovexIniWrittenRovexIniMoves", "service.port=9100", "rovex.ini", "PORT = 7709", "PORT = 9100",
     "rovex.ini", "hkdelay = 15", "hkdelay = 99"},
};

void PrintTo(const WriterDuringSave& c, std::ostream* out) {
    *out << c.name;
}

class CtlDuringSaveTest : public ::testing::TestWithParam<WriterDuringSave> {};

TEST_P(CtlDuringSaveTest, MessagesNameWhatWasWritten) {
    const WriterDuringSave& c = GetParam();
    const std::string written = fs::path(c.written).filename().string();
    const std::string other = fs::path(c.other).filename().string();
    const bool sameFile = std::string(c.written) == c.other;

    // Up to the injection a run makes the calls of a plain run: its save of the written file is
    // the rename onto it.
    int firstWrite = -1;
    int savedAt = -1;
    int lastRename = -1;
    int calls = 0;
    {
        SampleCopy sample;
        const Outcome plain = runInjected(sample, -1, fs::path(), std::string(), c.assignment);
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        calls = static_cast<int>(plain.calls.size());
        for (int i = 0; i < calls; ++i) {
            const Call& call = plain.calls[i];
            if (call.op == MFileOp::Create && firstWrite < 0)
                firstWrite = i;
            // The last file of the save replaced; settling its history entry follows.
            if (call.op == MFileOp::Rename &&
                call.path.find("rovexset.history") == std::string::npos)
                lastRename = i;
            if (call.op == MFileOp::Rename && endsWith(call.path, written))
                savedAt = i;
        }
    }
    ASSERT_GE(firstWrite, 0);
    ASSERT_GT(savedAt, firstWrite);

    int afterSave = 0;
    for (int at = firstWrite; at < calls; ++at) {
        SCOPED_TRACE("the other program writes before call " + std::to_string(at));
        SampleCopy sample;
        const std::string changed = replaced(sample.read(c.written), c.from, c.to);
        const std::string otherBytes = replaced(sample.read(c.other), c.otherFrom, c.otherTo);
        const Outcome run = runInjected(sample, at, sample.bin / c.other, otherBytes, c.assignment);
        // The same file: written when the other program's bytes came after the rename.
        const bool wasWritten = sameFile ? at > savedAt : sample.read(c.written) == changed;
        // A file rovexctl did not write never "holds other bytes than were written".
        if (!sameFile) {
            EXPECT_EQ(run.err.find(other + ": holds other bytes"), std::string::npos) << run.err;
        }
        if (run.exitCode == 1 &&
            run.err.find("changed on disk while rovexctl worked") != std::string::npos) {
            // Stopped by the guard: what was written, exactly.
            EXPECT_NE(run.err.find(wasWritten ? "written before: " : "nothing written"),
                      std::string::npos)
                << run.err;
            if (wasWritten) {
                EXPECT_NE(run.err.find(written + "; run again"), std::string::npos) << run.err;
            }
            if (!sameFile) {
                EXPECT_EQ(run.err.find(other + "; run again"), std::string::npos) << run.err;
            }
            continue;
        }
        if (at <= lastRename)
            continue; // inside a save's own step: the one window no check can see
        // After the last save: the save succeeded, and what another program writes afterwards
        // is that program's, no failure of the save.
        ++afterSave;
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("holds other bytes"), std::string::npos) << run.err;
        if (!sameFile) {
            EXPECT_EQ(sample.read(c.written), changed);
        }
    }
    EXPECT_GE(afterSave, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, CtlDuringSaveTest, ::testing::ValuesIn(kDuringSave),
                         [](const ::testing::TestParamInfo<WriterDuringSave>& param) {
                             return param.param.name;
                         });

} // namespace
