// MIniFile saving: all or nothing, no temporary file left, permissions and untouched files kept.
#include "mfilefault.h"
#include "minifile.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using testfiles::ReadBytes;
using testfiles::ScratchDir;
using testfiles::WriteBytes;

namespace {

// The value line has no spaces around '='. A line set through WriteString comes out as "k = new",
// as in kNew, while lines not written to keep their bytes. kOld is 226 bytes long and kNew 228.
const std::string kOld = "; settings\r\n[S]\r\nk=old\r\n" + std::string(200, ';') + "\r\n";
const std::string kNew = "; settings\r\n[S]\r\nk = new\r\n" + std::string(200, ';') + "\r\n";

// Fault plan for one save: which operation fails, and from which call of it on.
struct Plan {
    MFileOp op;
    int fromCall; // 1: the first call fails
    // Number of calls seen so far. It must start at 0, because FollowPlans raises it before
    // comparing it with fromCall.
    int calls;
};
// File scope because the hook is a plain function and cannot carry state. Tests assign it just
// before installing the hook, which also sets the counters back.
std::vector<Plan> g_Plans;

// Returns a system error code to make the operation fail. A plan counts calls of its own operation
// only: with {Write, 2, 0} the first write raises calls to 1 and passes, the second raises it to 2
// and fails, and so do later ones.
int FollowPlans(MFileOp op, const char*) {
    for (Plan& plan : g_Plans) {
        if (plan.op == op && ++plan.calls >= plan.fromCall)
            return op == MFileOp::Write ? 28 : 13; // ENOSPC / EACCES on POSIX
    }
    // Zero lets the real operation go ahead.
    return 0;
}

struct SaveCase {
    const char* name;
    // An empty list means that no operation fails.
    std::vector<Plan> faults;
    bool saved;         // the file holds the new text (else its old text, or a failure shows)
    // Read only where saved is false, so the rows that succeed just carry false here.
    bool fileUnchanged; // on failure: the file still holds exactly its old text
};

// googletest finds this by argument lookup and prints the row's name instead of the raw bytes of
// the struct.
void PrintTo(const SaveCase& row, std::ostream* out) {
    *out << row.name;
}

class IniSaveFaults : public testing::TestWithParam<SaveCase> {};

// Saves a changed document under the row's faults, checks the result and the directory, and after
// a failure saves again without faults. The second save shows that the document lost nothing
// through the first.
TEST_P(IniSaveFaults, FileIsWholeAndFailureIsReported) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, kOld);
    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    ini.WriteString("S", "k", "new");

    // A copy, so the counters in the shared parameter stay at 0 while FollowPlans raises those in
    // g_Plans.
    g_Plans = GetParam().faults;
    MFileSetFaultHook(FollowPlans);
    MRESULT result = ini.Save();
    // The hook comes off before the checks, because the retry further down has to run without
    // faults.
    MFileSetFaultHook(nullptr);

    // Checked ahead of the branch, since it has to hold for success and failure alike.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.ini"})); // no temporary file left
    if (GetParam().saved) {
        EXPECT_EQ(result, 1);
        EXPECT_FALSE(ini.IsModified());
        EXPECT_EQ(ReadBytes(path), kNew);
        return;
    }
    // Failure codes are negative and success is exactly 1.
    EXPECT_LT(result, 0);
    EXPECT_TRUE(ini.IsModified()); // a later save may still succeed
    // A failed truncate or flush during the rewrite in place comes after bytes may have gone into
    // the file, so those rows promise nothing about its content, only that the failure is
    // reported.
    if (GetParam().fileUnchanged) {
        EXPECT_EQ(ReadBytes(path), kOld);
    }
    EXPECT_EQ(ini.Save(), 1);
    EXPECT_EQ(ReadBytes(path), kNew);
}

// A second plan counting from 2 reaches the fallback. In InPlaceWriteFails the first write fills
// the temporary file and passes, the rename is refused, and the second write, now to the file
// itself, fails. InPlaceOpenAndCreateFail works the same way with Create: call 1 makes the
// temporary file, call 2 is the fallback's attempt on the file. The lambda's names must be unique
// and use only characters that googletest allows in test names.
INSTANTIATE_TEST_SUITE_P(
    Faults, IniSaveFaults,
    testing::Values(
        SaveCase{"NoFault", {}, true, false},
        SaveCase{"TemporaryWriteFails", {{MFileOp::Write, 1, 0}}, false, true},
        SaveCase{"TemporaryFlushFails", {{MFileOp::Flush, 1, 0}}, false, true},
        // The rename is refused (Windows: the transcoder holds the file): rewritten in place.
        SaveCase{"RenameRefused", {{MFileOp::Rename, 1, 0}}, true, false},
        SaveCase{"NoTemporaryFile", {{MFileOp::Create, 1, 0}}, true, false},
        SaveCase{"PermissionsNotCarried", {{MFileOp::Permissions, 1, 0}}, true, false},
        SaveCase{
            "InPlaceWriteFails", {{MFileOp::Rename, 1, 0}, {MFileOp::Write, 2, 0}}, false, true},
        SaveCase{"InPlaceTruncateFails",
                 {{MFileOp::Rename, 1, 0}, {MFileOp::Truncate, 1, 0}},
                 false,
                 false},
        SaveCase{
            "InPlaceFlushFails", {{MFileOp::Rename, 1, 0}, {MFileOp::Flush, 2, 0}}, false, false},
        SaveCase{"InPlaceOpenAndCreateFail",
                 {{MFileOp::Rename, 1, 0}, {MFileOp::Open, 1, 0}, {MFileOp::Create, 2, 0}},
                 false,
                 true}),
    [](const testing::TestParamInfo<SaveCase>& row) { return std::string(row.param.name); });

// Close returns the error of its save but lets go of the document all the same, so the change is
// lost and there is no retry as there is after a failed Save.
TEST(MIniFileSave, CloseReportsTheSaveAndStillReleases) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, kOld);
    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    ini.WriteString("S", "k", "new");
    g_Plans = {{MFileOp::Write, 1, 0}};
    MFileSetFaultHook(FollowPlans);
    EXPECT_LT(ini.Close(), 0);
    MFileSetFaultHook(nullptr);
    EXPECT_FALSE(ini.IsModified());
    // The default cannot be mistaken for a stored value, so getting it back proves that the key is
    // gone.
    EXPECT_STREQ(ini.ReadString("S", "k", "<absent>").c_str(), "<absent>");
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.ini"}));
}

// Runs both ways of saving with a text that shrinks from 117 to 20 bytes. Rewriting in place has
// to cut the file, or 97 old bytes would stay behind the new text.
TEST(MIniFileSave, ShorterTextLeavesNoTraceOfTheOldTail) {
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "replaced");
        ScratchDir dir;
        const std::string path = dir.File("a.ini");
        WriteBytes(path, "[S]\r\nk=" + std::string(100, 'x') + "\r\n; tail\r\n");
        MIniFile ini;
        ASSERT_EQ(ini.Open(path.c_str()), 1);
        ini.WriteString("S", "k", "y");
        // With 1000 the plan is never reached and the rename works. With 1 the first rename is
        // refused, which forces the rewrite in place.
        g_Plans = {{MFileOp::Rename, inPlace ? 1 : 1000, 0}};
        MFileSetFaultHook(FollowPlans);
        EXPECT_EQ(ini.Close(), 1);
        MFileSetFaultHook(nullptr);
        EXPECT_EQ(ReadBytes(path), "[S]\r\nk = y\r\n; tail\r\n");
    }
}

// Reading, even of a key that is missing, must not mark the document as modified. Save and Close
// then return 1 without touching the file.
TEST(MIniFileSave, ReadOnlyUseNeverWrites) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, kOld);
    // A day back, so that a write during the test would move the stamp visibly even on a file
    // system with coarse times.
    const auto stamp = fs::last_write_time(path) - std::chrono::hours(24);
    fs::last_write_time(path, stamp);
    {
        MIniFile ini;
        ASSERT_EQ(ini.Open(path.c_str()), 1);
        EXPECT_STREQ(ini.ReadString("S", "k", "").c_str(), "old");
        // A missing key gives the caller's default and is not added to the document.
        EXPECT_EQ(ini.ReadInteger("S", "missing", 5), 5);
        EXPECT_EQ(ini.Save(), 1);
        EXPECT_EQ(ini.Close(), 1);
    } // and the destructor writes nothing either
    EXPECT_EQ(fs::last_write_time(path), stamp);
    EXPECT_EQ(ReadBytes(path), kOld);
}

// The inner block ends the document's life before the file is read. No Save or Close is called, so
// the new text can come only from the destructor.
TEST(MIniFileSave, DestructorSavesAModifiedDocument) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, kOld);
    {
        MIniFile ini;
        ASSERT_EQ(ini.Open(path.c_str()), 1);
        ini.WriteString("S", "k", "new");
    }
    EXPECT_EQ(ReadBytes(path), kNew);
}

// New takes a path where no file exists yet, and the file appears with the save. A document
// started this way gets CRLF line ends and spaces around '='.
TEST(MIniFileSave, MissingFileIsCreated) {
    ScratchDir dir;
    const std::string path = dir.File("driver.ini");
    MIniFile ini;
    ini.New(path.c_str());
    ini.WriteString("SRV", "Port", "8000");
    EXPECT_EQ(ini.Close(), 1);
    EXPECT_EQ(ReadBytes(path), "[SRV]\r\nPort = 8000\r\n");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"driver.ini"}));
}

// The save creates the file but not its parent directory. The change stays pending after the
// failure.
TEST(MIniFileSave, MissingDirectoryIsAFailure) {
    ScratchDir dir;
    MIniFile ini;
    ini.New(dir.File("nowhere/a.ini").c_str());
    ini.WriteString("S", "k", "v");
    EXPECT_LT(ini.Save(), 0);
    EXPECT_TRUE(ini.IsModified());
    // Empties the document first, because the destructor saves one that is still modified.
    ini.Clear();
}

// A file's identity and time stamp: a save that writes nothing keeps both.
struct Stamp {
    fs::file_time_type time;
    // Stays 0 on Windows, so there the time alone decides the comparison.
    uint64_t inode = 0; // POSIX only
    // Both are needed: a rewrite in place keeps the inode but moves the time, and a replacement by
    // rename brings another inode.
    bool operator==(const Stamp& other) const { return time == other.time && inode == other.inode; }
};

// last_write_time throws if the file is missing, so a vanished file ends the test with an error
// rather than giving a stamp that compares equal.
Stamp StampOf(const std::string& path) {
    Stamp stamp{fs::last_write_time(path), 0};
#ifndef _WIN32
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        stamp.inode = st.st_ino;
#endif
    return stamp;
}

// A file a day old, so that a rewrite shows in its time stamp whatever the clock's resolution.
Stamp WriteOld(const std::string& path, const std::string& bytes) {
    WriteBytes(path, bytes);
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
    // Read back after setting the time, so any rounding by the file system is already in the stamp
    // that is compared later.
    return StampOf(path);
}

// The arguments of one WriteString call.
struct Write {
    const char* section;
    const char* key;
    const char* value;
};

struct UnchangedCase {
    const char* name;
    // Bytes on disk before the document is opened or started.
    std::string file;
    bool created; // the document is started with New instead of loaded
    std::vector<Write> writes;
    std::string saved; // the file afterwards
    bool untouched;    // nothing was written: same bytes, time stamp and inode
};

void PrintTo(const UnchangedCase& row, std::ostream* out) {
    *out << row.name;
}

class IniUnchangedSave : public testing::TestWithParam<UnchangedCase> {};

// Each row makes the document modified and saves it. Save compares the text it would write with
// the file, and if they are equal it reports success and clears the modified state without
// writing.
TEST_P(IniUnchangedSave, WritesOnlyWhenTheBytesDiffer) {
    const UnchangedCase& row = GetParam();
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    const Stamp before = WriteOld(path, row.file);
    MIniFile ini;
    // New starts empty although a file exists at the path, so in those rows the document knows the
    // disk content only through the comparison at save time.
    ASSERT_EQ(row.created ? ini.New(path.c_str()) : ini.Open(path.c_str()), 1);
    for (const Write& write : row.writes)
        ini.WriteString(write.section, write.key, write.value);
    // Writing even an equal value marks the document. Without this check a row could pass merely
    // because Save had nothing pending.
    ASSERT_TRUE(ini.IsModified());
    EXPECT_EQ(ini.Save(), 1);
    EXPECT_FALSE(ini.IsModified());
    EXPECT_EQ(ReadBytes(path), row.saved);
    // Compares two booleans, so a needless write and a missing write both fail.
    EXPECT_EQ(StampOf(path) == before, row.untouched);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.ini"}));
}

// The comparison has to cover the length as well as the bytes. The new document is 20 bytes: one
// file holds those plus 12 more, another holds only the first 16, and both must be rewritten. The
// row that writes "b" and "J" finds [B] and j whatever the case, and keeps the file's spelling and
// the note behind the value.
INSTANTIATE_TEST_SUITE_P(
    Documents, IniUnchangedSave,
    testing::Values(UnchangedCase{"SameValueWritten", kNew, false, {{"S", "k", "new"}}, kNew, true},
                    UnchangedCase{"LfLinesCommentsAndGbk",
                                  "; 注释\n[设定]\nk = 值\n\n[B]\nj = 1; note\n",
                                  false,
                                  {{"设定", "k", "值"}, {"b", "J", "1"}},
                                  "; 注释\n[设定]\nk = 值\n\n[B]\nj = 1; note\n",
                                  true},
                    UnchangedCase{"NewDocumentWithTheFilesBytes",
                                  "[SRV]\r\nPort = 8000\r\n",
                                  true,
                                  {{"SRV", "Port", "8000"}},
                                  "[SRV]\r\nPort = 8000\r\n",
                                  true},
                    // The file holds the bytes and more, or only their start: written.
                    UnchangedCase{"FileLongerThanTheDocument",
                                  "[SRV]\r\nPort = 8000\r\n; old tail\r\n",
                                  true,
                                  {{"SRV", "Port", "8000"}},
                                  "[SRV]\r\nPort = 8000\r\n",
                                  false},
                    UnchangedCase{"FileHoldsTheStartOnly",
                                  "[SRV]\r\nPort = 80",
                                  true,
                                  {{"SRV", "Port", "8000"}},
                                  "[SRV]\r\nPort = 8000\r\n",
                                  false},
                    // The same values, but the lines are not in normal form yet: written.
                    UnchangedCase{"SameValueLineNotNormal",
                                  kOld,
                                  false,
                                  {{"S", "k", "old"}},
                                  "; settings\r\n[S]\r\nk = old\r\n" + std::string(200, ';') +
                                      "\r\n",
                                  false},
                    UnchangedCase{"ValueChanged", kOld, false, {{"S", "k", "new"}}, kNew, false}),
    [](const testing::TestParamInfo<UnchangedCase>& row) { return std::string(row.param.name); });

// The same bytes on disk make a save of any document a success without a write, even for a
// file that must not be written; different bytes are refused there.
TEST(MIniFileSave, ReadOnlyFileIsNeverWritten) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, kOld);
    // No write bit is left for anyone, which is the state that Save refuses with its own code.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    ini.WriteString("S", "k", "new");
    EXPECT_EQ(ini.Save(), MINI_ERR_READ_ONLY);
    EXPECT_TRUE(ini.IsModified());
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.ini"}));
    // Close meets the same refusal but releases the document, so the object can be opened again
    // below.
    EXPECT_EQ(ini.Close(), MINI_ERR_READ_ONLY);
    EXPECT_EQ(ReadBytes(path), kOld);

    // Writable just long enough to put the new text on disk. With the bit removed again, the next
    // save finds equal bytes in a file it may not write.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    WriteBytes(path, kNew);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    ini.WriteString("S", "k", "new");
    EXPECT_EQ(ini.Close(), 1); // nothing to write
    // Windows refuses to delete a read-only file, so the write bit goes back before the scratch
    // directory ends.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

// The rename is made durable by flushing the directory; a failure there is reported, and the
// file already holds the new bytes.
std::vector<std::pair<MFileOp, std::string>> g_Calls;
// Logs each operation in call order and then lets FollowPlans decide whether it fails. A null path
// is stored as empty text, since a std::string must not be built from null.
int RecordCalls(MFileOp op, const char* path) {
    g_Calls.emplace_back(op, path ? path : "");
    return FollowPlans(op, path);
}

// Looks at the last two operations of a save: the rename and then the directory flush, with
// nothing after them. A flush before the rename would not cover the new directory entry.
TEST(MIniFileSave, DirectoryIsFlushedAfterTheRename) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "flush fails" : "flush works");
        // Puts the old text back for the second pass. Otherwise the file would already hold kNew
        // and the save would write nothing, leaving no rename to record.
        WriteBytes(path, kOld);
        MIniFile ini;
        ASSERT_EQ(ini.Open(path.c_str()), 1);
        ini.WriteString("S", "k", "new");
        g_Calls.clear();
        g_Plans = {{MFileOp::FlushDirectory, fails ? 1 : 1000, 0}};
        MFileSetFaultHook(RecordCalls);
        const MRESULT result = ini.Save();
        MFileSetFaultHook(nullptr);
        // FollowPlans answers 13 for operations other than Write, and the save passes that on as a
        // system error.
        EXPECT_EQ(result, fails ? MSystemError(13) : 1);
        EXPECT_EQ(ReadBytes(path), kNew);
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.ini"}));
        // Must stop the test here: with fewer than two entries the index size() - 2 below would
        // wrap around.
        ASSERT_GE(g_Calls.size(), 2u);
        EXPECT_EQ(g_Calls[g_Calls.size() - 2].first, MFileOp::Rename);
        EXPECT_EQ(g_Calls.back().first, MFileOp::FlushDirectory);
        // Both calls hand the hook the same path.
        EXPECT_EQ(g_Calls.back().second, g_Calls[g_Calls.size() - 2].second);
        ini.Clear();
    }
}

// The file shrinks between measuring and reading: the load fails and the document keeps
// what it held.
int g_Seeks;
std::string g_Shrink;
// Cuts the file while the load is in progress and returns 0, so no operation reports an error. The
// mismatch between measured and read length is all the load has to go on.
int ShrinkOnSecondSeek(MFileOp op, const char*) {
    if (op == MFileOp::Seek && ++g_Seeks == 2)
        fs::resize_file(g_Shrink, 10);
    return 0;
}

TEST(MIniFileOpen, ShortReadIsAFailure) {
    ScratchDir dir;
    WriteBytes(dir.File("a.ini"), "[A]\r\nk=first\r\n");
    // 26 bytes long. The hook cuts it to 10, so the load gets fewer bytes than it measured.
    WriteBytes(dir.File("b.ini"), "[A]\r\nk=second and longer\r\n");
    MIniFile ini;
    ASSERT_EQ(ini.Open(dir.File("a.ini").c_str()), 1);
    g_Seeks = 0;
    g_Shrink = dir.File("b.ini");
    MFileSetFaultHook(ShrinkOnSecondSeek);
    EXPECT_EQ(ini.Open(dir.File("b.ini").c_str()), MINI_ERR_FILE_SIZE);
    MFileSetFaultHook(nullptr);
    // Content and path still belong to the first file, so a load must not replace either before it
    // has fully succeeded.
    EXPECT_STREQ(ini.ReadString("A", "k", "").c_str(), "first");
    EXPECT_STREQ(ini.GetPath(), dir.File("a.ini").c_str());
}

// A failed seek is reported as a file size error and not as the system code 13 that the hook
// returned. The path stays empty, as it was before the failed open.
TEST(MIniFileOpen, UnmeasurableSizeIsAFailure) {
    ScratchDir dir;
    WriteBytes(dir.File("a.ini"), "[A]\r\nk=1\r\n");
    MIniFile ini;
    g_Plans = {{MFileOp::Seek, 1, 0}};
    MFileSetFaultHook(FollowPlans);
    EXPECT_EQ(ini.Open(dir.File("a.ini").c_str()), MINI_ERR_FILE_SIZE);
    MFileSetFaultHook(nullptr);
    EXPECT_STREQ(ini.GetPath(), "");
}

// Unlike a failed seek, a failed read passes the system's own code on.
TEST(MIniFileOpen, FailedReadGivesItsCode) {
    ScratchDir dir;
    WriteBytes(dir.File("a.ini"), "[A]\r\nk=1\r\n");
    MIniFile ini;
    g_Plans = {{MFileOp::Read, 1, 0}};
    MFileSetFaultHook(FollowPlans);
    EXPECT_EQ(ini.Open(dir.File("a.ini").c_str()), MSystemError(13));
    MFileSetFaultHook(nullptr);
}

#ifndef _WIN32
// The mask drops the file type from st_mode and keeps the permission bits along with setuid,
// setgid and sticky. A failed stat gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A newly created file has its mode reduced by the umask; with 022, for example, 0664 would become
// 0644. A save that replaces the file must therefore set the old mode itself.
TEST(MIniFileSave, PermissionBitsAreKept) {
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        ScratchDir dir;
        const std::string path = dir.File("a.ini");
        WriteBytes(path, kOld);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        MIniFile ini;
        ASSERT_EQ(ini.Open(path.c_str()), 1);
        ini.WriteString("S", "k", "new");
        EXPECT_EQ(ini.Close(), 1);
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(ReadBytes(path), kNew);
    }
}

// One write bit for owner, group or others is enough to allow the save. Thus 0464 is accepted
// though its owner has no write bit, while 0555 is refused.
TEST(MIniFileSave, ReadOnlyMeansNoWriteBitForAnyone) {
    const std::pair<mode_t, bool> modes[] = {
        {0444, true},  {0555, true},  {0400, true},  {0000, true},
        {0644, false}, {0464, false}, {0446, false}, {0200, false},
    };
    for (const auto& [mode, refused] : modes) {
        SCOPED_TRACE(std::to_string(mode));
        ScratchDir dir;
        const std::string path = dir.File("a.ini");
        WriteBytes(path, kOld);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        MIniFile ini;
        // Read before the bits are set: a file no one may read is refused here too.
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        ASSERT_EQ(ini.Open(path.c_str()), 1);
        // Set after loading, so Save must look at the mode the file has now and cannot rely on
        // what Open saw.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ini.WriteString("S", "k", "new");
        EXPECT_EQ(ini.Save(), refused ? MINI_ERR_READ_ONLY : 1);
        // Holds for both outcomes: a refused save leaves the mode alone and a successful one
        // carries it over.
        EXPECT_EQ(ModeOf(path), mode);
        ::chmod(path.c_str(), 0644);
        EXPECT_EQ(ReadBytes(path), refused ? kOld : kNew);
        // A refused document is still modified and the file is writable again, so without this the
        // destructor would save it.
        ini.Clear();
    }
}

// Temporary files left beside a file by saves of processes that ended are removed by the next
// save of that file; a running process's files and every other name stay.
pid_t EndedProcess() {
    const pid_t child = fork();
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // program.
    if (child == 0)
        _exit(0);
    int status = 0;
    // Reaping matters: until then the child is a zombie, and its process id still counts as
    // existing.
    waitpid(child, &status, 0);
    return child;
}

TEST(MIniFileSave, LeftoversOfEndedProcessesAreRemoved) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, kOld);
    const std::string dead = std::to_string(EndedProcess());
    // Sleeps until it is killed, so that its process id belongs to a running process during the
    // save.
    const pid_t sleeper = fork();
    if (sleeper == 0) {
        pause();
        _exit(0);
    }
    const std::string running = std::to_string(sleeper);
    const std::string own = std::to_string(getpid());
    // The form that is removed: file name, process id, eight lower-case hex digits and "tmp",
    // joined by dots.
    const std::vector<std::string> removed = {
        "a.ini." + dead + ".0123abcd.tmp",
        "a.ini." + dead + ".ffffffff.tmp",
    };
    // Near misses of that form, each with its own reason to stay. Loosening the match in the
    // clean-up would delete one of them.
    std::vector<std::string> kept = {
        "a.ini." + running + ".0123abcd.tmp", // a save in progress elsewhere
        "a.ini.1.0123abcd.tmp",               // init always runs
        "a.ini." + own + ".0123abcd.tmp",     // this process
        "b.ini." + dead + ".0123abcd.tmp",    // another file's
        "xa.ini." + dead + ".0123abcd.tmp",
        "a.ini." + dead + ".0123ABCD.tmp", // not the form made here
        "a.ini." + dead + ".0123abc.tmp",
        "a.ini." + dead + ".0123abcde.tmp",
        "a.ini.0" + dead + ".0123abcd.tmp",
        "a.ini." + dead + ".0123abcd.tmp.bak",
        "a.ini." + dead + ".0123abcd.TMP",
        "a.ini.." + dead + ".0123abcd.tmp",
        "a.ini.-" + dead + ".0123abcd.tmp",
        "a.ini.99999999999.0123abcd.tmp", // more than 32 bits
        "a.ini." + dead + "0123abcd.tmp",
        "a.ini.tmp",
        "a.ini",
    };
    for (const std::string& name : removed)
        WriteBytes(dir.File(name), "junk");
    for (const std::string& name : kept) {
        if (name != "a.ini")
            WriteBytes(dir.File(name), "keep");
    }
    // The name fits the form exactly, so only the check for a regular file can spare it.
    fs::create_directory(dir.File("a.ini." + dead + ".00000001.tmp"));
    kept.push_back("a.ini." + dead + ".00000001.tmp"); // a directory is no leftover

    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    ini.WriteString("S", "k", "new");
    EXPECT_EQ(ini.Close(), 1);
    // Killed only after the save. Ending it earlier would turn its file into a leftover.
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);

    // The whole listing is compared, so the expected names need the same sorted order.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(dir.List(), kept);
    EXPECT_EQ(ReadBytes(path), kNew);
    for (const std::string& name : kept) {
        // Leaves out the saved file, which has other content, and the directory, which cannot be
        // read as a file.
        if (name != "a.ini" && fs::is_regular_file(dir.File(name))) {
            EXPECT_EQ(ReadBytes(dir.File(name)), "keep") << name;
        }
    }
}

// Saves through a symbolic link to a file that also has a hard link. Renaming over link.ini would
// turn the link into a plain file, and renaming over real.ini would leave hard.ini on the old
// inode with the old text.
TEST(MIniFileSave, LinksAreWrittenThroughNotReplaced) {
    ScratchDir dir;
    const std::string real = dir.File("real.ini");
    WriteBytes(real, kOld);
    fs::create_symlink(real, dir.File("link.ini"));
    fs::create_hard_link(real, dir.File("hard.ini"));
    MIniFile ini;
    ASSERT_EQ(ini.Open(dir.File("link.ini").c_str()), 1);
    ini.WriteString("S", "k", "new");
    EXPECT_EQ(ini.Close(), 1);
    EXPECT_TRUE(fs::is_symlink(dir.File("link.ini")));
    EXPECT_EQ(ReadBytes(real), kNew);
    EXPECT_EQ(ReadBytes(dir.File("hard.ini")), kNew);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"hard.ini", "link.ini", "real.ini"}));
}
#endif

} // namespace

// The given bytes take the place of the disk content, so the long comment line in kOld is gone
// after the save. With no stage active the save goes to the path on disk.
TEST(MIniFileStage, OpenBytesParsesTheGivenBytesAndSavesToTheDisk) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, kOld);
    MIniFile ini;
    ASSERT_EQ(ini.OpenBytes(path.c_str(), "[S]\r\nk=given\r\n"), 1);
    EXPECT_STREQ(ini.ReadString("S", "k", "").c_str(), "given");
    ini.WriteString("S", "k", "new");
    EXPECT_EQ(ini.Save(), 1);
    EXPECT_EQ(ReadBytes(path), "[S]\r\nk = new\r\n");
}

// While a stage is active, Save puts the text into the stage's m_Files under the path and leaves
// the disk alone. Scopes nest: each makes its own stage current and restores the previous one when
// it ends.
TEST(MIniFileStage, ScopeStagesSavesAndRestoresTheOuterStage) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, kOld);
    // Both stages are declared outside the scopes, which take only their addresses.
    MIniStage outer;
    MIniStage inner;
    {
        const MIniStageScope first(&outer);
        {
            const MIniStageScope second(&inner);
            EXPECT_EQ(MIniFileStage(), &inner);
            MIniFile ini;
            ASSERT_EQ(ini.Open(path.c_str()), 1);
            ini.WriteString("S", "k", "staged");
            EXPECT_EQ(ini.Save(), 1);
        }
        EXPECT_EQ(MIniFileStage(), &outer);
    }
    EXPECT_EQ(MIniFileStage(), nullptr);
    EXPECT_EQ(ReadBytes(path), kOld);
    // Must stop the test if the entry is absent, because operator[] on the next line would add an
    // empty one.
    ASSERT_EQ(inner.m_Files.count(path), 1u);
    EXPECT_NE(inner.m_Files[path].find("k = staged"), std::string::npos);
    // The save reached the innermost stage only.
    EXPECT_TRUE(outer.m_Files.empty());
}
