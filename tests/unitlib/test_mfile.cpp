// MFile: results and codes, positions, cutting, directories, "\" paths and the fault hook.
#include "mfile.h"
#include "mfilefault.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using testfiles::ReadBytes;
using testfiles::ScratchDir;
using testfiles::WriteBytes;

namespace {

// Runs MFile against real files in scratch directories and checks the outcome on the disk with
// std::filesystem, ReadBytes or stat. A call gives 1, a byte count or a position when it succeeds
// and a value below zero when it fails, with MSystemError(n) carrying the system's error number.
// Tests that use relative paths hold a CurrentDir object for the length of the test. The fault
// hook is global, so a test that installs one sets it back to nullptr straight after the call it
// watches, before its checks.
constexpr MRESULT kFileNotFound = MSystemError(2); // the same number on Windows and POSIX

TEST(MFile, OpenOfAMissingFileFailsWithFileNotFound) {
    ScratchDir dir;
    MFile file;
    // Open and Delete must give the same code for a missing file, so a caller can tell this case
    // from other failures.
    EXPECT_EQ(file.Open(dir.File("missing.ini").c_str(), MFILE_READ), kFileNotFound);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(MFile::Delete(dir.File("missing.ini").c_str()), kFileNotFound);
}

TEST(MFile, OpenOfADirectoryFails) {
    ScratchDir dir;
    MFile file;
    // Only the sign is checked, because systems report different error numbers for opening a
    // directory as a file.
    EXPECT_LT(file.Open(dir.Path().string().c_str(), MFILE_READ), 0);
    EXPECT_FALSE(file.IsOpen());
}

TEST(MFile, CreateRefusesAnExistingFileAndLeavesIt) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, "keep");
    MFile file;
    // The result is kept in a variable because it is checked twice. A second Create would be
    // another attempt, not the same result.
    MRESULT result = file.Create(path.c_str());
    EXPECT_LT(result, 0);
#ifndef _WIN32
    EXPECT_EQ(result, MSystemError(EEXIST));
#endif
    EXPECT_FALSE(file.IsOpen());
    // Proves that the refused Create did not empty or rewrite the file that was there.
    EXPECT_EQ(ReadBytes(path), "keep");
}

TEST(MFile, WriteSeekReadAndTruncate) {
    ScratchDir dir;
    const std::string path = dir.File("a.bin");
    MFile file;
    ASSERT_EQ(file.Create(path.c_str()), 1);
    EXPECT_TRUE(file.IsOpen());
    // Seek returns the new position counted from the start, so a seek to the end also gives the
    // file's size.
    EXPECT_EQ(file.Seek(0, MFILE_END), 0); // empty file
    EXPECT_EQ(file.Write("0123456789", 10), 10);
    EXPECT_EQ(file.Seek(0, MFILE_END), 10);
    // The position is 10 after the seek to the end, and 10 - 4 = 6, so the next read finds just
    // the bytes 6 to 9.
    EXPECT_EQ(file.Seek(-4, MFILE_CURRENT), 6);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 16), 4); // fewer at the end
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(file.Read(buffer, 16), 0); // at the end
    EXPECT_EQ(file.Seek(0, MFILE_BEGIN), 0);
    // Overwrites two of the ten bytes and leaves the position at 2. Without the Truncate that
    // follows, "23456789" would still stand behind "ab".
    EXPECT_EQ(file.Write("ab", 2), 2);
    EXPECT_EQ(file.Truncate(), 1); // cuts the old tail at the current position
    EXPECT_EQ(file.Flush(), 1);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadBytes(path), "ab");
}

TEST(MFile, OpenGivesTheAccessOfItsFlags) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, "abc");
    MFile file;
    ASSERT_EQ(file.Open(path.c_str(), MFILE_READ | MFILE_SHARE_READ | MFILE_SHARE_WRITE), 1);
    // A file opened without MFILE_WRITE must refuse to write.
    EXPECT_LT(file.Write("x", 1), 0);
    // The object is still open for reading here. Open must succeed all the same, and from then on
    // the access is that of the new flags.
    ASSERT_EQ(file.Open(path.c_str(), MFILE_WRITE | MFILE_SHARE_READ | MFILE_SHARE_WRITE), 1);
    EXPECT_EQ(file.Write("x", 1), 1);
    char buffer[4];
    EXPECT_LT(file.Read(buffer, 1), 0);
    file.Close();
    // The one-byte write replaced the first byte. MFILE_WRITE neither empties the file on opening
    // nor starts at its end.
    EXPECT_EQ(ReadBytes(path), "xbc");
}

TEST(MFile, SharedOpensMayOverlap) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, "abc");
    MFile reader;
    MFile writer;
    // Both sides pass both share flags. On Windows a second open succeeds only when each side's
    // sharing allows the access of the other.
    ASSERT_EQ(reader.Open(path.c_str(), MFILE_READ | MFILE_SHARE_READ | MFILE_SHARE_WRITE), 1);
    ASSERT_EQ(writer.Open(path.c_str(), MFILE_WRITE | MFILE_SHARE_READ | MFILE_SHARE_WRITE), 1);
    EXPECT_EQ(writer.Write("X", 1), 1);
    writer.Close();
    char buffer[3];
    // The reader was opened before the write and still sees the new byte, so an open reader reads
    // the file's current content and no snapshot.
    EXPECT_EQ(reader.Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "Xbc");
}

TEST(MFile, ClosedFileOperationsFail) {
    MFile file;
    char buffer[1];
    // An MFile that was never opened must report an error from these calls; a result of 0 would
    // look like an empty file or the end of one.
    EXPECT_LT(file.Seek(0, MFILE_END), 0);
    EXPECT_LT(file.Read(buffer, 1), 0);
    EXPECT_LT(file.Write("x", 1), 0);
    EXPECT_LT(file.Truncate(), 0);
    file.Close(); // nothing to close: no effect
}

TEST(MFile, ExistsForFilesAndDirectories) {
    ScratchDir dir;
    // An empty file still exists: Exists must not depend on there being content.
    WriteBytes(dir.File("a.ini"), "");
    EXPECT_TRUE(MFile::Exists(dir.File("a.ini").c_str()));
    EXPECT_TRUE(MFile::Exists(dir.Path().string().c_str()));
    EXPECT_FALSE(MFile::Exists(dir.File("b.ini").c_str()));
}

// Only the link itself is one, whatever it leads to (or whether it leads anywhere).
TEST(MFile, IsLinkOnlyForALinkItself) {
    ScratchDir dir;
    // Makes the scratch directory the current one, so that the table below can use short relative
    // names.
    const testfiles::CurrentDir in(dir.Path());
    WriteBytes("file.ini", "a");
    fs::create_directory("folder");
#ifndef _WIN32
    fs::create_symlink("file.ini", "to-file");
    fs::create_directory_symlink("folder", "to-folder");
    fs::create_symlink("missing", "to-nothing");
#endif
    struct Case {
        const char* path;
        bool link;
    };
    // "missing" must give false and no error value. "to-folder/" is false although "to-folder" is
    // true, because the final separator makes the path name the folder behind the link.
    const Case cases[] = {
        {"file.ini", false}, {"folder", false},   {"missing", false},
#ifndef _WIN32
        {"to-file", true},   {"to-folder", true}, {"to-nothing", true}, {"to-folder/", false},
#endif
    };
    for (const Case& c : cases)
        EXPECT_EQ(MFile::IsLink(c.path), c.link) << c.path;
}

// Every route to one file is that file; files that only look alike are not.
TEST(MFile, IsSameFileFollowsEveryRouteToOneFile) {
    ScratchDir dir;
    const testfiles::CurrentDir in(dir.Path());
    fs::create_directories("bin/drv");
    WriteBytes("bin/rovex.ini", "a");
    WriteBytes("bin/other.ini", "a");
    WriteBytes("bin/drv/rovex.ini", "a");
    // A hard link is a second name for the same file, and nothing in its path shows that.
    // Comparing cleaned-up path texts could not pass this row; the file's identity on the disk has
    // to be compared.
    fs::create_hard_link("bin/rovex.ini", "bin/drv/hard.ini");
#ifndef _WIN32
    // The target of a symbolic link is read from the link's own directory, so "rovex.ini" here
    // means bin/rovex.ini. In the same way "bin/self" leads back to bin.
    fs::create_symlink("rovex.ini", "bin/link.ini");
    fs::create_directory_symlink(".", "bin/self");
#endif
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Two missing names can still be the same file when their directories are the same and their
    // last parts match, as with "bin/missing.ini" and "bin/drv/../missing.ini". With "nowhere/"
    // there is no directory to identify, so even two equal texts give false. Letter case makes no
    // difference in the Windows rows and does in the POSIX row.
    const Case cases[] = {
        {"bin/rovex.ini", "bin/rovex.ini", true},
        {"bin/./rovex.ini", "bin\\rovex.ini", true},
        {"bin/drv/../../bin/rovex.ini", "bin/rovex.ini", true},
        {"bin/drv/hard.ini", "bin/rovex.ini", true},
        {"bin/missing.ini", "bin/drv/../missing.ini", true},
        {"bin/other.ini", "bin/rovex.ini", false},
        {"bin/drv/rovex.ini", "bin/rovex.ini", false},
        {"bin/missing.ini", "bin/rovex.ini", false},
        {"bin/missing.ini", "bin/drv/missing.ini", false},
        {"nowhere/missing.ini", "nowhere/missing.ini", false},
        {"bin", "bin/drv/..", true},
#ifdef _WIN32
        {"bin/ROVEX.INI", "bin/rovex.ini", true},
        {"bin/MISSING.ini", "bin/missing.ini", true},
#else
        {"bin/link.ini", "bin/rovex.ini", true},
        {"bin/self/rovex.ini", "bin/rovex.ini", true},
        {"bin/self/missing.ini", "bin/missing.ini", true},
        {"bin/MISSING.ini", "bin/missing.ini", false},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " and " + c.b);
        // Asked in both orders, since the answer must not depend on which path comes first.
        EXPECT_EQ(MFile::IsSameFile(c.a, c.b), c.same);
        EXPECT_EQ(MFile::IsSameFile(c.b, c.a), c.same);
    }
}

TEST(MFile, MakeDirectoryNeedsTheParentAndFailsWhenItExists) {
    ScratchDir dir;
    EXPECT_EQ(MFile::MakeDirectory(dir.File("one").c_str()), 1);
    EXPECT_LT(MFile::MakeDirectory(dir.File("one").c_str()), 0);
    // The parent "x" does not exist. MakeDirectory makes a single level and must not create the
    // parent on the way; MakeDirectoryPath is the call that does.
    EXPECT_LT(MFile::MakeDirectory(dir.File("x/y").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir.Path() / "x"));
}

// Global because the hook function gets nothing but the operation and the path, and so has no
// other place to leave what it saw.
std::vector<std::string> g_Made;
// Returning 0 lets the operation go ahead, so this hook watches without changing the result.
int RecordDirectories(MFileOp op, const char* path) {
    if (op == MFileOp::MakeDirectory)
        g_Made.push_back(path);
    return 0;
}

TEST(MFile, MakeDirectoryPathCreatesEveryLevelTopDown) {
    ScratchDir dir;
    testfiles::CurrentDir inside(dir.Path());
    // Drops entries from an earlier run of the test in the same process, which would spoil the
    // count of three below.
    g_Made.clear();
    MFileSetFaultHook(RecordDirectories);
    // Mixes both separators in one path: "a\\b/c" must split into a, b and c.
    EXPECT_EQ(MFile::MakeDirectoryPath("a\\b/c"), 1);
    MFileSetFaultHook(nullptr);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "a" / "b" / "c"));
    // An assertion that stops the test, because the lines below index the first three entries. The
    // exact count also shows that no level was made twice.
    ASSERT_EQ(g_Made.size(), 3u);
    // Only the last part of each path is compared, which leaves open how the part before it is
    // spelled.
    EXPECT_EQ(fs::path(g_Made[0]).filename(), "a");
    EXPECT_EQ(fs::path(g_Made[1]).filename(), "b");
    EXPECT_EQ(fs::path(g_Made[2]).filename(), "c");

    // Levels that exist already are no error here, unlike in MakeDirectory, which fails for an
    // existing directory.
    EXPECT_EQ(MFile::MakeDirectoryPath("a\\b/c"), 1); // all exist: nothing changes
    EXPECT_EQ(MFile::MakeDirectoryPath("a/b/c/"), 1); // a final separator
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(fs::is_empty(dir.Path() / "a" / "b" / "c"));
}

TEST(MFile, MakeDirectoryPathSkipsDotLevels) {
    ScratchDir dir;
    fs::create_directory(dir.Path() / "prog");
    // The current directory is one level below the scratch directory, so that ".." still leads to
    // a place inside it.
    testfiles::CurrentDir inside(dir.Path() / "prog");
    // ".." is walked through and not created: from prog it leads to the scratch directory, and
    // syscfg lands beside prog.
    EXPECT_EQ(MFile::MakeDirectoryPath("..\\syscfg\\cfg"), 1);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "syscfg" / "cfg"));
    EXPECT_EQ(MFile::MakeDirectoryPath(".\\here\\there"), 1);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "prog" / "here" / "there"));
    // An absolute path: the root starts no level.
    EXPECT_EQ(MFile::MakeDirectoryPath((dir.Path() / "abs" / "deep").string().c_str()), 1);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "abs" / "deep"));
}

TEST(MFile, BackslashPathsNameTheSameFiles) {
    ScratchDir dir;
    fs::create_directories(dir.Path() / "prog");
    testfiles::CurrentDir inside(dir.Path() / "prog");
    MFile::MakeDirectoryPath("..\\syscfg\\cfg");
    MFile file;
    // Also stands in for a check of the MakeDirectoryPath call above: without its directories this
    // Create could not succeed.
    ASSERT_EQ(file.Create("..\\syscfg\\cfg\\l2.ini"), 1);
    EXPECT_EQ(file.Write("[Gateway]", 9), 9);
    file.Close();
    // Read back through a path joined by std::filesystem. On POSIX a "\\" left untranslated would
    // have become part of a file name, and this path would not exist.
    EXPECT_EQ(ReadBytes((dir.Path() / "syscfg" / "cfg" / "l2.ini").string()), "[Gateway]");
    EXPECT_TRUE(MFile::Exists("..\\syscfg\\cfg\\l2.ini"));
    EXPECT_EQ(file.Open("..\\syscfg\\cfg\\l2.ini", MFILE_READ), 1);
    file.Close();
    EXPECT_EQ(MFile::Delete("..\\syscfg\\cfg\\l2.ini"), 1);
    EXPECT_FALSE(fs::exists(dir.Path() / "syscfg" / "cfg" / "l2.ini"));
}

#ifndef _WIN32
// On POSIX a GBK character whose second byte is 0x5C ("\\") is no separator, in a file name or in
// a directory path, and lands on the disk as its UTF-8 name.
TEST(MFile, GbkNamesAreNoSeparatorsAndLandAsUtf8) {
    ScratchDir dir;
    testfiles::CurrentDir inside(dir.Path());
    const std::string name = "\xCA\x5C";       // GBK for U+8526, its second byte 0x5C
    const std::string onDisk = "\xE8\x94\xA6"; // the same character in UTF-8
    // The path's bytes are d, 5C, CA 5C, 5C, e. The first and the last 5C separate levels and the
    // middle one belongs to the character, so there are three levels. A plain search for "\\"
    // would cut the character in two.
    EXPECT_EQ(MFile::MakeDirectoryPath(("d\\" + name + "\\e").c_str()), 1);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"d"}));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "d" / onDisk / "e"));
    MFile file;
    EXPECT_EQ(file.Create(("d\\" + name + "\\e\\" + name + ".ini").c_str()), 1);
    file.Close();
    EXPECT_TRUE(fs::exists(dir.Path() / "d" / onDisk / "e" / (onDisk + ".ini")));
    // The same file must be found with "/" as the separator, which shows that Exists converts the
    // names as Create does.
    EXPECT_TRUE(MFile::Exists(("d/" + name + "/e/" + name + ".ini").c_str()));
    // Bytes that are no GBK text are used as they are.
    EXPECT_EQ(file.Create("\xFF.ini"), 1);
    file.Close();
    EXPECT_TRUE(fs::exists(dir.Path() / "\xFF.ini"));
}

// Every valid GBK byte pair names the character Windows would give the file, the user-defined
// area and the euro byte included.
TEST(MFile, GbkNamesLandAsTheCharactersWindowsGives) {
    // Each pair holds the name passed to Create and the name expected on the disk. U+E766, for
    // example, is EE 9D A6 in UTF-8. In the last row a lone 81 ends the name, so even the valid
    // pair D6 D0 before it stays unconverted: a name is converted as a whole or not at all.
    const std::pair<std::string, std::string> names[] = {
        {"\xAA\xA1.ini", "\xEE\x80\x80.ini"},     // user-defined area: U+E000
        {"\xA2\xAB.ini", "\xEE\x9D\xA6.ini"},     // unassigned A2AB: U+E766
        {"\xFE\x50.ini", "\xEE\xA0\x95.ini"},     // unassigned FE50: U+E815
        {"\x80.ini", "\xE2\x82\xAC.ini"},         // the euro byte
        {"\xD6\xD0\x81.ini", "\xD6\xD0\x81.ini"}, // a cut character: the bytes as they are
    };
    for (const auto& [name, onDisk] : names) {
        // A fresh directory for each row, so that the listing below must hold exactly one name.
        ScratchDir dir;
        testfiles::CurrentDir inside(dir.Path());
        MFile file;
        EXPECT_EQ(file.Create(name.c_str()), 1);
        file.Close();
        EXPECT_EQ(dir.List(), (std::vector<std::string>{onDisk}));
    }
}

TEST(MFile, CopyPermissionsFromGivesTheModeBits) {
    ScratchDir dir;
    const std::string source = dir.File("source.ini");
    WriteBytes(source, "x");
    // Set with chmod because the mode given at creation would be reduced by the process's umask.
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
    MFile file;
    ASSERT_EQ(file.Create(dir.File("copy.ini").c_str()), 1);
    EXPECT_EQ(file.CopyPermissionsFrom(source.c_str()), 1);
    struct stat st;
    ASSERT_EQ(::stat(dir.File("copy.ini").c_str(), &st), 0);
    // The mask 07777 drops the file type bits that st_mode also holds and keeps the permission
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No file to copy from: the bits of a new file.
    const mode_t mask = ::umask(027);
    EXPECT_EQ(file.CopyPermissionsFrom(dir.File("missing").c_str()), 1);
    ::umask(mask);
    file.Close();
    ASSERT_EQ(::stat(dir.File("copy.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A file made to replace another is never more open than that one, from its creation on.
TEST(MFile, CreateForOpensToNobodyMoreThanTheTarget) {
    struct Row {
        int target; // -1: no target
        unsigned expected;
    };
    // The expected mode is the target's owner bits alone: 0644 gives 0600 and 0400 gives 0400.
    // Group and others get nothing even where the target lets them read. Without a target the
    // owner gets read and write.
    const Row rows[] = {{0644, 0600}, {0666, 0600}, {0640, 0600}, {0600, 0600},
                        {0400, 0400}, {0200, 0200}, {-1, 0600}};
    for (const Row& row : rows) {
        SCOPED_TRACE("target mode " + std::to_string(row.target));
        ScratchDir dir;
        const std::string target = dir.File("rovex.ini");
        if (row.target >= 0) {
            WriteBytes(target, "x");
            ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(row.target)), 0);
        }
        MFile file;
        ASSERT_EQ(file.CreateFor(dir.File("rovex.ini.tmp").c_str(), target.c_str()), 1);
        struct stat st;
        // Looked up while the file is still open and before anything is written, because the mode
        // has to be tight from the start.
        ASSERT_EQ(::stat(dir.File("rovex.ini.tmp").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, row.expected);
        // Works for the 0400 row too: POSIX checks the mode when a file is opened, and the call
        // that creates a file may open it for writing whatever mode it sets.
        EXPECT_EQ(file.Write("secret", 6), 6);
        // It still does not exist twice.
        EXPECT_LT(file.CreateFor(dir.File("rovex.ini.tmp").c_str(), target.c_str()), 0);
    }
}
#endif

TEST(MFile, ReplaceRenamesOverTheTarget) {
    ScratchDir dir;
    WriteBytes(dir.File("new.tmp"), "new");
    WriteBytes(dir.File("a.ini"), "old content");
    EXPECT_EQ(MFile::Replace(dir.File("new.tmp").c_str(), dir.File("a.ini").c_str()), 1);
    EXPECT_EQ(ReadBytes(dir.File("a.ini")), "new");
    // The temporary name must be gone: Replace moves the file and leaves no copy behind.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.ini"}));
    // A missing source must fail before the target is touched, so the old content survives.
    EXPECT_EQ(MFile::Replace(dir.File("gone.tmp").c_str(), dir.File("a.ini").c_str()),
              kFileNotFound);
    EXPECT_EQ(ReadBytes(dir.File("a.ini")), "new");
}

TEST(MFile, FlushDirectoryOfNeedsTheDirectory) {
    ScratchDir dir;
    WriteBytes(dir.File("a.ini"), "x");
    EXPECT_EQ(MFile::FlushDirectoryOf(dir.File("a.ini").c_str()), 1);
#ifndef _WIN32
    // The argument names a file, but it is its directory "none" that is missing and gives the
    // error.
    EXPECT_EQ(MFile::FlushDirectoryOf(dir.File("none/a.ini").c_str()), kFileNotFound);
#endif
}

TEST(MFile, TemporaryPathNamesTheProcessAndTheTag) {
    // The tag becomes eight lowercase hex digits with leading zeros, so 0x00c0ffee ends the name
    // as ".00c0ffee.tmp".
    const std::string name = MFile::TemporaryPath("dir/a.ini", 0x00c0ffeeu);
    const std::string tail = ".00c0ffee.tmp";
    // Stops the test on a name that is too short, since the unsigned subtraction below would wrap
    // around.
    ASSERT_GT(name.size(), tail.size());
    EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
#ifdef _WIN32
    const std::string pid = std::to_string(GetCurrentProcessId());
#else
    const std::string pid = std::to_string(::getpid());
#endif
    EXPECT_EQ(name, "dir/a.ini." + pid + tail);
}

// The hook fails one kind of operation with a made-up error number.
constexpr int kInjected = 1234;
// Chooses the operation FailOne rejects. The test sets it before it installs the hook.
MFileOp g_FailingOp;
// Operations other than the chosen one get 0 and run normally, so an error can come only from the
// step under test.
int FailOne(MFileOp op, const char*) {
    return op == g_FailingOp ? kInjected : 0;
}

// One operation and a call that reaches it. The call gets a file already open on a.ini and the
// scratch directory; rows for static functions ignore the file.
struct HookCase {
    const char* name;
    MFileOp op;
    std::function<MRESULT(MFile&, const std::string& dir)> call;
};

// GoogleTest finds this by the argument's type and prints the row's name in messages. Without it
// the object would be shown as raw bytes.
void PrintTo(const HookCase& row, std::ostream* out) {
    *out << row.name;
}

class MFileFaultHookTest : public testing::TestWithParam<HookCase> {};

TEST_P(MFileFaultHookTest, EveryBackendCallAsksTheHookFirst) {
    ScratchDir dir;
    WriteBytes(dir.File("a.ini"), "abc");
    MFile file;
    // Opened before the hook is installed, so the Open row does not fail here and the others have
    // a working file. Both accesses are needed, as the rows read and write.
    ASSERT_EQ(file.Open(dir.File("a.ini").c_str(), MFILE_READ | MFILE_WRITE), 1);
    g_FailingOp = GetParam().op;
    MFileSetFaultHook(FailOne);
    MRESULT result = GetParam().call(file, dir.Path().string());
    MFileSetFaultHook(nullptr);
    // The hook's number must come back through the same MSystemError conversion as a real system
    // error.
    EXPECT_EQ(result, MSystemError(kInjected));
    file.Close();
    EXPECT_EQ(ReadBytes(dir.File("a.ini")), "abc"); // the operation did not run
    // "d" and "b.ini" are the names the MakeDirectory and Create rows use. A row that creates
    // something under another name needs its own check here.
    EXPECT_FALSE(fs::exists(dir.Path() / "d"));
    EXPECT_FALSE(fs::exists(dir.Path() / "b.ini"));
}

std::string In(const std::string& dir, const char* name) {
    return dir + "/" + name;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, MFileFaultHookTest,
    testing::Values(
        HookCase{"Open", MFileOp::Open,
                 [](MFile& f, const std::string& d) {
                     return f.Open(In(d, "a.ini").c_str(), MFILE_READ);
                 }},
        HookCase{"Create", MFileOp::Create,
                 [](MFile& f, const std::string& d) { return f.Create(In(d, "b.ini").c_str()); }},
        HookCase{"Read", MFileOp::Read,
                 [](MFile& f, const std::string&) {
                     char b[3];
                     return f.Read(b, 3);
                 }},
        HookCase{"Write", MFileOp::Write,
                 [](MFile& f, const std::string&) { return f.Write("xyz", 3); }},
        HookCase{"Seek", MFileOp::Seek,
                 [](MFile& f, const std::string&) { return f.Seek(0, MFILE_END); }},
        HookCase{"Truncate", MFileOp::Truncate,
                 [](MFile& f, const std::string&) { return f.Truncate(); }},
        HookCase{"Flush", MFileOp::Flush, [](MFile& f, const std::string&) { return f.Flush(); }},
        HookCase{"Permissions", MFileOp::Permissions,
                 [](MFile& f, const std::string& d) {
                     return f.CopyPermissionsFrom(In(d, "a.ini").c_str());
                 }},
        HookCase{
            "Delete", MFileOp::Delete,
            [](MFile&, const std::string& d) { return MFile::Delete(In(d, "a.ini").c_str()); }},
        HookCase{
            "MakeDirectory", MFileOp::MakeDirectory,
            [](MFile&, const std::string& d) { return MFile::MakeDirectory(In(d, "d").c_str()); }},
        HookCase{"FlushDirectory", MFileOp::FlushDirectory,
                 [](MFile&, const std::string& d) {
                     return MFile::FlushDirectoryOf(In(d, "a.ini").c_str());
                 }},
        HookCase{"Rename", MFileOp::Rename,
                 [](MFile&, const std::string& d) {
                     // Replace needs a source file, and it has to be made inside the call because
                     // the Create row expects b.ini to be missing.
                     testfiles::WriteBytes(In(d, "b.ini"), "new");
                     MRESULT result =
                         MFile::Replace(In(d, "b.ini").c_str(), In(d, "a.ini").c_str());
                     // The rejected rename leaves b.ini behind, and the test body requires that it
                     // does not exist afterwards.
                     std::filesystem::remove(In(d, "b.ini"));
                     return result;
                 }}),
    [](const testing::TestParamInfo<HookCase>& row) { return std::string(row.param.name); });

} // namespace
