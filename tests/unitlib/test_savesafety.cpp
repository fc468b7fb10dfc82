// Saving next to other writers and hostile files: the check right before the rename, temporary
// files no more open than their target, only regular files of a bounded size read, the lock.
#include "mfile.h"
#include "mfilefault.h"
#include "mfilelock.h"
#include "mfilestamp.h"
#include "minifile.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using testfiles::ReadBytes;
using testfiles::ScratchDir;
using testfiles::WriteBytes;

namespace {

const std::string kOld = "[S]\r\nk = old\r\n";
const std::string kOther = "[S]\r\nk = other program\r\n";

// What the hook saw, in order: the backend operations and, marked as Check, the save check.
struct Trace {
    std::vector<std::string> steps;
    std::string target; // written as another program would, at the first step of writeAt
    MFileOp writeAt = MFileOp::Open;
    bool armed = false;
};
Trace g_Trace;

int TraceHook(MFileOp op, const char*) {
    if (g_Trace.armed && op == g_Trace.writeAt) {
        g_Trace.armed = false;
        WriteBytes(g_Trace.target, kOther);
    }
    static const char* const names[] = {"Open",    "Create", "Read",        "Write",
                                        "Flush",   "Rename", "Truncate",    "Delete",
                                        "MakeDir", "Seek",   "Permissions", "FlushDir"};
    g_Trace.steps.push_back(names[static_cast<int>(op)]);
    return 0;
}

// No temporary file can be made (a read-only folder, say): the file is rewritten in place.
int RefuseCreate(MFileOp op, const char* path) {
    const int traced = TraceHook(op, path);
    return op == MFileOp::Create ? 13 : traced;
}

struct CheckCase {
    const char* name;
    MFileFaultHook hook;
    MFileOp otherWritesAt;       // the step before which another program writes the file
    const char* lastBeforeCheck; // the backend step the check follows
    const char* firstAfterCheck; // the step that would put the bytes in place
};

class IniSaveCheck : public testing::TestWithParam<CheckCase> {};

// Another program writes the file while the save prepares its bytes (while the new bytes are
// flushed): the check, asked after that, sees it, and nothing is written over it.
TEST_P(IniSaveCheck, ComesLastAndStopsTheSave) {
    const CheckCase& row = GetParam();
    for (bool otherWrites : {false, true}) {
        SCOPED_TRACE(otherWrites ? "another program writes during the flush" : "no other writer");
        ScratchDir dir;
        const std::string path = dir.File("a.ini");
        WriteBytes(path, kOld);
        MIniFile doc;
        ASSERT_EQ(doc.Open(path.c_str()), 1);
        doc.WriteString("S", "k", "new");
        doc.SetSaveCheck([&](const char* checked) {
            EXPECT_EQ(std::string(checked), path);
            g_Trace.steps.push_back("Check");
            return ReadBytes(path) == kOld;
        });
        g_Trace = Trace{};
        g_Trace.target = path;
        g_Trace.writeAt = row.otherWritesAt;
        g_Trace.armed = otherWrites;
        MFileSetFaultHook(row.hook);
        const MRESULT saved = doc.Save();
        MFileSetFaultHook(nullptr);

        const auto check = std::find(g_Trace.steps.begin(), g_Trace.steps.end(), "Check");
        ASSERT_NE(check, g_Trace.steps.end());
        EXPECT_EQ(std::count(g_Trace.steps.begin(), g_Trace.steps.end(), "Check"), 1);
        ASSERT_NE(check, g_Trace.steps.begin());
        EXPECT_EQ(*(check - 1), row.lastBeforeCheck);
        if (otherWrites) {
            EXPECT_EQ(saved, MINI_ERR_CHANGED);
            EXPECT_EQ(ReadBytes(path), kOther);
            EXPECT_TRUE(doc.IsModified());
        } else {
            EXPECT_EQ(saved, 1);
            EXPECT_EQ(ReadBytes(path), "[S]\r\nk = new\r\n");
            ASSERT_NE(check + 1, g_Trace.steps.end());
            EXPECT_EQ(*(check + 1), row.firstAfterCheck);
        }
        EXPECT_EQ(dir.List(), std::vector<std::string>{"a.ini"});
    }
}

// Replaced: the temporary file is flushed, given its bits and flushed again, then checked, then
// renamed. In place: the old bytes are read, then checked, then the file is rewritten.
const CheckCase kCheckCases[] = {
    {"Replaced", TraceHook, MFileOp::Flush, "Flush", "Rename"},
    {"InPlace", RefuseCreate, MFileOp::Read, "Read", "Seek"},
};

INSTANTIATE_TEST_SUITE_P(Paths, IniSaveCheck, testing::ValuesIn(kCheckCases),
                         [](const testing::TestParamInfo<CheckCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(IniSaveCheck, IsNotAskedWhenTheFileHoldsTheBytes) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, kOld);
    MIniFile doc;
    ASSERT_EQ(doc.Open(path.c_str()), 1);
    doc.WriteString("S", "k", "other");
    doc.WriteString("S", "k", "old");
    int asked = 0;
    doc.SetSaveCheck([&asked](const char*) { return ++asked, false; });
    EXPECT_EQ(doc.Save(), 1);
    EXPECT_EQ(asked, 0);
}

// A file that names a FIFO, a device, a directory or a huge file is refused at once: nothing
// hangs, nothing reads as blank values, nothing fills the memory.
TEST(HostileFiles, OnlyRegularFilesOfBoundedSizeAreRead) {
    ScratchDir dir;
    struct Row {
        const char* name;
        MRESULT code;
    };
    std::vector<Row> rows = {{"directory", 0}, {"huge.ini", MFILE_ERR_TOO_LARGE}};
    fs::create_directory(dir.Path() / "directory");
    {
        // Sparse: one byte past the limit costs no disk.
        MFile huge;
        ASSERT_EQ(huge.Create(dir.File("huge.ini").c_str()), 1);
        ASSERT_EQ(huge.Seek(static_cast<int32_t>(MFILE_MAX_READ), MFILE_BEGIN),
                  static_cast<MRESULT>(MFILE_MAX_READ));
        ASSERT_EQ(huge.Write("x", 1), 1);
    }
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.Path() / "zero.ini");
    fs::create_symlink("/dev/null", dir.Path() / "null.ini");
    fs::create_symlink("/dev/urandom", dir.Path() / "urandom.ini");
    for (const char* name : {"fifo.ini", "zero.ini", "null.ini", "urandom.ini"})
        rows.push_back({name, MFILE_ERR_NOT_REGULAR});
#else
    rows.push_back({"NUL", MFILE_ERR_NOT_REGULAR});
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = row.name == std::string("NUL") ? "NUL" : dir.File(row.name);
        MIniFile doc;
        const MRESULT opened = doc.Open(path.c_str());
        EXPECT_LT(opened, 0);
        if (row.code != 0) {
            EXPECT_EQ(opened, row.code);
        }
        MFileStamp stamp;
        std::string bytes;
        const MRESULT taken = stamp.Take(path.c_str(), &bytes);
        EXPECT_LT(taken, 0);
        if (row.code != 0) {
            EXPECT_EQ(taken, row.code);
        }
        EXPECT_FALSE(stamp.IsKnown());
        EXPECT_TRUE(bytes.size() <= static_cast<size_t>(MFILE_MAX_READ));
    }
}

#ifndef _WIN32
// A save never puts a file in the place of a FIFO or a device, nor writes into one.
TEST(HostileFiles, SpecialFilesAreNeverReplacedNorWritten) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
    MIniFile doc;
    doc.New(dir.File("fifo.ini").c_str());
    doc.WriteString("S", "k", "v");
    EXPECT_EQ(doc.Save(), MFILE_ERR_NOT_REGULAR);
    struct stat st;
    ASSERT_EQ(::lstat(dir.File("fifo.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"fifo.ini"});
}

// While the new bytes are written, the temporary file lets group and others in no more than
// the file it replaces does, and never at all: it holds passwords.
TEST(IniSavePrivacy, TemporaryFileIsPrivateFromItsFirstByte) {
    for (mode_t mode : {0644, 0666, 0640, 0600}) {
        SCOPED_TRACE("file mode " + std::to_string(mode));
        ScratchDir dir;
        const std::string path = dir.File("a.ini");
        WriteBytes(path, kOld);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        static std::vector<mode_t> s_Seen;
        static std::string s_Dir;
        static bool s_Given; // the complete file was given its own bits (and is flushed again)
        s_Seen.clear();
        s_Dir = dir.Path().string();
        s_Given = false;
        MFileSetFaultHook([](MFileOp op, const char*) {
            s_Given = s_Given || op == MFileOp::Permissions;
            if ((op != MFileOp::Write && op != MFileOp::Flush) || s_Given)
                return 0;
            for (const auto& entry : fs::directory_iterator(s_Dir)) {
                struct stat st;
                if (entry.path().extension() == ".tmp" && ::stat(entry.path().c_str(), &st) == 0)
                    s_Seen.push_back(st.st_mode & 07777);
            }
            return 0;
        });
        MIniFile doc;
        ASSERT_EQ(doc.Open(path.c_str()), 1);
        doc.WriteString("S", "k", "secret");
        EXPECT_EQ(doc.Save(), 1);
        MFileSetFaultHook(nullptr);
        ASSERT_FALSE(s_Seen.empty());
        for (mode_t seen : s_Seen)
            EXPECT_EQ(seen & 077, 0u) << std::oct << seen;
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

// A new file gets the bits any new file gets, not the temporary file's.
TEST(IniSavePrivacy, NewFileGetsTheUsualBits) {
    ScratchDir dir;
    const mode_t mask = ::umask(022);
    MIniFile doc;
    doc.New(dir.File("new.ini").c_str());
    doc.WriteString("S", "k", "v");
    EXPECT_EQ(doc.Save(), 1);
    ::umask(mask);
    struct stat st;
    ASSERT_EQ(::stat(dir.File("new.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A new file root saves in another user's folder is that user's, who can save it next; in its
// own folder it stays root's.
TEST(IniSavePrivacy, NewFileMadeByRootBelongsToTheFoldersOwner) {
    const auto nobody = testfiles::OtherUserIfRoot();
    if (!nobody)
        GTEST_SKIP() << "needs root to act as another user";
    ScratchDir dir;
    fs::permissions(dir.Path(), fs::perms(0755));
    fs::create_directory(dir.Path() / "theirs");
    ASSERT_EQ(::chown((dir.Path() / "theirs").c_str(), nobody->uid, nobody->gid), 0);
    struct Case {
        std::string file;
        unsigned owner;
    };
    const Case cases[] = {{dir.File("theirs/new.ini"), nobody->uid}, {dir.File("new.ini"), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MIniFile doc;
        doc.New(c.file.c_str());
        doc.WriteString("S", "k", "v");
        EXPECT_EQ(doc.Save(), 1);
        struct stat st;
        ASSERT_EQ(::stat(c.file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
    }
    const std::string theirs = cases[0].file;
    EXPECT_EQ(testfiles::RunAs(*nobody,
                               [&theirs] {
                                   MIniFile doc;
                                   if (doc.Open(theirs.c_str()) < 0)
                                       return 1;
                                   doc.WriteString("S", "k", "w");
                                   return doc.Save() == 1 ? 0 : 2;
                               }),
              0);
    EXPECT_EQ(ReadBytes(theirs), "[S]\r\nk = w\r\n");
}
#endif

TEST(MFileLock, SecondHolderWaitsThenIsToldWhoHoldsIt) {
    ScratchDir dir;
    const std::string path = dir.File("x.lock");
    MFileLock first;
    ASSERT_EQ(first.Lock(path.c_str(), 0), 1);
    EXPECT_TRUE(first.IsLocked());
    MFileLock second;
    uint32_t holder = 0;
    EXPECT_EQ(second.Lock(path.c_str(), 60, &holder), MLOCK_ERR_BUSY);
    EXPECT_FALSE(second.IsLocked());
#ifdef _WIN32
    EXPECT_EQ(holder, static_cast<uint32_t>(GetCurrentProcessId()));
#else
    EXPECT_EQ(holder, static_cast<uint32_t>(::getpid()));
#endif
    first.Unlock();
    EXPECT_EQ(second.Lock(path.c_str(), 0), 1);
    // The file stays for the next writer.
    second.Unlock();
    EXPECT_TRUE(fs::exists(path));
}

TEST(MFileLock, LockFileThatCannotBeMadeIsAFailureNotABusyLock) {
    ScratchDir dir;
    MFileLock lock;
    const MRESULT locked = lock.Lock(dir.File("missing/x.lock").c_str(), 0);
    EXPECT_LT(locked, 0);
    EXPECT_NE(locked, MLOCK_ERR_BUSY);
}

#ifndef _WIN32
// What stands at the lock file's path when it cannot be taken at all: the lock fails at once (no
// wait, no busy holder), and nothing is written through the path.
struct NotALockFile {
    const char* name;
    void (*make)(const fs::path& lock, const fs::path& target);
    MRESULT code;
};

const NotALockFile kNotLockFiles[] = {
    {"Folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); },
     MFILE_ERR_NOT_REGULAR},
    {"SymlinkToAFile",
     [](const fs::path& lock, const fs::path& target) { fs::create_symlink(target, lock); },
     MLOCK_ERR_LINK},
    {"SymlinkToNothing",
     [](const fs::path& lock, const fs::path& target) {
         fs::create_symlink(target.string() + ".missing", lock);
     },
     MLOCK_ERR_LINK},
    {"Fifo", [](const fs::path& lock, const fs::path&) { ::mkfifo(lock.c_str(), 0644); },
     MFILE_ERR_NOT_REGULAR},
};

class MFileLockRefuses : public ::testing::TestWithParam<NotALockFile> {};

TEST_P(MFileLockRefuses, WhatIsNoLockFile) {
    ScratchDir dir;
    const fs::path lock = dir.Path() / "x.lock";
    const fs::path target = dir.Path() / "target";
    WriteBytes(target, kOld);
    GetParam().make(lock, target);
    MFileLock taken;
    EXPECT_EQ(taken.Lock(lock.string().c_str(), 2000), GetParam().code);
    EXPECT_FALSE(taken.IsLocked());
    EXPECT_EQ(ReadBytes(target), kOld);
    EXPECT_FALSE(fs::exists(target.string() + ".missing"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, MFileLockRefuses, ::testing::ValuesIn(kNotLockFiles),
                         [](const ::testing::TestParamInfo<NotALockFile>& row) {
                             return std::string(row.param.name);
                         });

// A lock file with a second name is locked, but the id is not written through it.
TEST(MFileLock, HardLinkedLockFileIsLockedWithoutWritingIntoIt) {
    ScratchDir dir;
    const fs::path other = dir.Path() / "elsewhere.txt";
    WriteBytes(other, kOld);
    const fs::path lock = dir.Path() / "x.lock";
    fs::create_hard_link(other, lock);
    MFileLock first;
    ASSERT_EQ(first.Lock(lock.string().c_str(), 0), 1);
    EXPECT_EQ(ReadBytes(other), kOld);
    // It still keeps a second writer out, which learns no id from it.
    MFileLock second;
    uint32_t holder = 1;
    EXPECT_EQ(second.Lock(lock.string().c_str(), 20, &holder), MLOCK_ERR_BUSY);
    EXPECT_EQ(holder, 0u);
}

// A user who may only read the lock file locks it through a read-only descriptor, and a holder
// keeps that user waiting; a file that user cannot even read is no lock at all for them.
TEST(MFileLock, ReadOnlyLockFileLocksForAnotherUser) {
    const auto nobody = testfiles::OtherUserIfRoot();
    if (!nobody)
        GTEST_SKIP() << "needs root to act as another user";
    ScratchDir dir;
    fs::permissions(dir.Path(), fs::perms(0755));
    const std::string lock = dir.File("x.lock");
    const std::string secret = dir.File("secret.lock");
    WriteBytes(lock, "");
    WriteBytes(secret, "");
    fs::permissions(lock, fs::perms(0644));
    fs::permissions(secret, fs::perms(0600));
    // Free: taken read-only, and the root-owned file stays unwritten.
    EXPECT_EQ(testfiles::RunAs(*nobody, [&lock] { return MFileLock().Lock(lock.c_str(), 0); }), 1);
    EXPECT_EQ(ReadBytes(lock), "");
    MFileLock held;
    ASSERT_EQ(held.Lock(lock.c_str(), 0), 1);
    EXPECT_EQ(testfiles::RunAs(
                  *nobody,
                  [&lock] { return MFileLock().Lock(lock.c_str(), 50) == MLOCK_ERR_BUSY ? 2 : 0; }),
              2);
    EXPECT_EQ(testfiles::RunAs(*nobody,
                               [&secret] {
                                   const MRESULT got = MFileLock().Lock(secret.c_str(), 50);
                                   return got == MSystemError(EACCES) ? 3 : 0;
                               }),
              3);
}

// A holder that cannot write its id (another user's lock file, opened read-only) leaves the id
// of an earlier holder in the file: a waiter names that one only while it still runs.
TEST(MFileLock, AnIdLeftByAnEndedHolderNamesNoOne) {
    ScratchDir dir;
    const std::string lock = dir.File("x.lock");
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(ended, &status, 0), ended);
    struct Case {
        const char* name;
        pid_t written;
        uint32_t named;
    };
    const Case cases[] = {
        {"an ended process", ended, 0},
        {"a running one", ::getpid(), static_cast<uint32_t>(::getpid())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(lock, std::to_string(c.written) + "\n");
        const int holder = ::open(lock.c_str(), O_RDONLY);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        uint32_t named = 7;
        EXPECT_EQ(MFileLock().Lock(lock.c_str(), 0, &named), MLOCK_ERR_BUSY);
        EXPECT_EQ(named, c.named);
        ::close(holder);
    }
}

// A lock file root makes belongs to the folder's owner and is readable by all whatever the
// umask, so that the owner's own saves can take it afterwards.
TEST(MFileLock, LockFileMadeByRootBelongsToTheFoldersOwner) {
    const auto nobody = testfiles::OtherUserIfRoot();
    if (!nobody)
        GTEST_SKIP() << "needs root to act as another user";
    ScratchDir dir;
    const fs::path folder = dir.Path() / "prog";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), nobody->uid, nobody->gid), 0);
    const std::string lock = (folder / "x.lock").string();
    const mode_t umask = ::umask(077);
    MFileLock taken;
    const MRESULT locked = taken.Lock(lock.c_str(), 0);
    ::umask(umask);
    ASSERT_EQ(locked, 1);
    struct stat info;
    ASSERT_EQ(::stat(lock.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(info.st_uid, nobody->uid);
    EXPECT_EQ(info.st_gid, nobody->gid);
    taken.Unlock();
    fs::permissions(dir.Path(), fs::perms(0755));
    EXPECT_EQ(testfiles::RunAs(*nobody, [&lock] { return MFileLock().Lock(lock.c_str(), 0); }), 1);
}
#endif

#ifndef _WIN32
// A holder that is killed frees the lock: no stale lock blocks the next save.
TEST(MFileLock, KilledHolderFreesIt) {
    ScratchDir dir;
    const std::string path = dir.File("x.lock");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        MFileLock lock;
        const char done = lock.Lock(path.c_str(), 0) == 1 ? 'y' : 'n';
        if (::write(ready[1], &done, 1) != 1)
            _exit(1);
        ::pause();
        _exit(0);
    }
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ASSERT_EQ(done, 'y');
    MFileLock lock;
    uint32_t holder = 0;
    EXPECT_EQ(lock.Lock(path.c_str(), 20, &holder), MLOCK_ERR_BUSY);
    EXPECT_EQ(holder, static_cast<uint32_t>(child));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(lock.Lock(path.c_str(), 1000), 1);
    ::close(ready[0]);
    ::close(ready[1]);
}
#endif

} // namespace
