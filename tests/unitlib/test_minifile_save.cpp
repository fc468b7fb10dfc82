// MIniFile saving: all or nothing, no temporary file left, permissions and untouched files kept.
#include "mfilefault.h"
#include "minifile.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using testfiles::ReadBytes;
using testfiles::ScratchDir;
using testfiles::WriteBytes;

namespace {

const std::string kOld = "; settings\r\n[S]\r\nk=old\r\n" + std::string(200, ';') + "\r\n";
const std::string kNew = "; settings\r\n[S]\r\nk = new\r\n" + std::string(200, ';') + "\r\n";

// Fault plan for one save: which operation fails, and from which call of it on.
struct Plan {
    MFileOp op;
    int fromCall; // 1: the first call fails
    int calls;
};
std::vector<Plan> g_Plans;

int FollowPlans(MFileOp op, const char*) {
    for (Plan& plan : g_Plans) {
        if (plan.op == op && ++plan.calls >= plan.fromCall)
            return op == MFileOp::Write ? 28 : 13; // ENOSPC / EACCES on POSIX
    }
    return 0;
}

struct SaveCase {
    const char* name;
    std::vector<Plan> faults;
    bool saved;         // the file holds the new text (else its old text, or a failure shows)
    bool fileUnchanged; // on failure: the file still holds exactly its old text
};

void PrintTo(const SaveCase& row, std::ostream* out) {
    *out << row.name;
}

class IniSaveFaults : public testing::TestWithParam<SaveCase> {};

TEST_P(IniSaveFaults, FileIsWholeAndFailureIsReported) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, kOld);
    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    ini.WriteString("S", "k", "new");

    g_Plans = GetParam().faults;
    MFileSetFaultHook(FollowPlans);
    MRESULT result = ini.Save();
    MFileSetFaultHook(nullptr);

    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.ini"})); // no temporary file left
    if (GetParam().saved) {
        EXPECT_EQ(result, 1);
        EXPECT_FALSE(ini.IsModified());
        EXPECT_EQ(ReadBytes(path), kNew);
        return;
    }
    EXPECT_LT(result, 0);
    EXPECT_TRUE(ini.IsModified()); // a later save may still succeed
    if (GetParam().fileUnchanged) {
        EXPECT_EQ(ReadBytes(path), kOld);
    }
    EXPECT_EQ(ini.Save(), 1);
    EXPECT_EQ(ReadBytes(path), kNew);
}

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
    EXPECT_STREQ(ini.ReadString("S", "k", "<absent>").c_str(), "<absent>");
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.ini"}));
}

TEST(MIniFileSave, ShorterTextLeavesNoTraceOfTheOldTail) {
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "replaced");
        ScratchDir dir;
        const std::string path = dir.File("a.ini");
        WriteBytes(path, "[S]\r\nk=" + std::string(100, 'x') + "\r\n; tail\r\n");
        MIniFile ini;
        ASSERT_EQ(ini.Open(path.c_str()), 1);
        ini.WriteString("S", "k", "y");
        g_Plans = {{MFileOp::Rename, inPlace ? 1 : 1000, 0}};
        MFileSetFaultHook(FollowPlans);
        EXPECT_EQ(ini.Close(), 1);
        MFileSetFaultHook(nullptr);
        EXPECT_EQ(ReadBytes(path), "[S]\r\nk = y\r\n; tail\r\n");
    }
}

TEST(MIniFileSave, ReadOnlyUseNeverWrites) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, kOld);
    const auto stamp = fs::last_write_time(path) - std::chrono::hours(24);
    fs::last_write_time(path, stamp);
    {
        MIniFile ini;
        ASSERT_EQ(ini.Open(path.c_str()), 1);
        EXPECT_STREQ(ini.ReadString("S", "k", "").c_str(), "old");
        EXPECT_EQ(ini.ReadInteger("S", "missing", 5), 5);
        EXPECT_EQ(ini.Save(), 1);
        EXPECT_EQ(ini.Close(), 1);
    } // and the destructor writes nothing either
    EXPECT_EQ(fs::last_write_time(path), stamp);
    EXPECT_EQ(ReadBytes(path), kOld);
}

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

TEST(MIniFileSave, MissingDirectoryIsAFailure) {
    ScratchDir dir;
    MIniFile ini;
    ini.New(dir.File("nowhere/a.ini").c_str());
    ini.WriteString("S", "k", "v");
    EXPECT_LT(ini.Save(), 0);
    EXPECT_TRUE(ini.IsModified());
    ini.Clear();
}

// The file shrinks between measuring and reading: the load fails and the document keeps
// what it held.
int g_Seeks;
std::string g_Shrink;
int ShrinkOnSecondSeek(MFileOp op, const char*) {
    if (op == MFileOp::Seek && ++g_Seeks == 2)
        fs::resize_file(g_Shrink, 10);
    return 0;
}

TEST(MIniFileOpen, ShortReadIsAFailure) {
    ScratchDir dir;
    WriteBytes(dir.File("a.ini"), "[A]\r\nk=first\r\n");
    WriteBytes(dir.File("b.ini"), "[A]\r\nk=second and longer\r\n");
    MIniFile ini;
    ASSERT_EQ(ini.Open(dir.File("a.ini").c_str()), 1);
    g_Seeks = 0;
    g_Shrink = dir.File("b.ini");
    MFileSetFaultHook(ShrinkOnSecondSeek);
    EXPECT_EQ(ini.Open(dir.File("b.ini").c_str()), MINI_ERR_FILE_SIZE);
    MFileSetFaultHook(nullptr);
    EXPECT_STREQ(ini.ReadString("A", "k", "").c_str(), "first");
    EXPECT_STREQ(ini.GetPath(), dir.File("a.ini").c_str());
}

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
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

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
