// The unit library's parts of the history: directory listings, raw bytes saved like a document,
// stamps of known bytes, and the host's names and time.
#include "mfile.h"
#include "mfilefault.h"
#include "mfilestamp.h"
#include "mhost.h"
#include "minifile.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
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

// Checks folder listings, raw byte saves, stamps and host queries. The file tests each work in a
// scratch folder of their own: they put bytes down with WriteBytes, call the library, then look at
// the disk through ReadBytes or std::filesystem, so a wrong result code and a wrong file both
// show. The fault hook and the save stage change how later calls behave, so a test that sets one
// has to take it away again before it looks at the disk or ends.
constexpr MRESULT kFileNotFound = MSystemError(2);

// Gives a pointer into entries, so it is good only until the vector changes. A name that is not
// listed gives null, which is why the tests assert on the lookup before they read a field through
// it.
const MFileEntry* named(const std::vector<MFileEntry>& entries, const std::string& name) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&name](const MFileEntry& e) { return e.m_Name == name; });
    return found == entries.end() ? nullptr : &*found;
}

TEST(MFileList, GivesFilesWithTheirSizesAndFoldersWithoutDotEntries) {
    ScratchDir dir;
    WriteBytes(dir.File("a.ini"), "12345");
    WriteBytes(dir.File("empty"), "");
    fs::create_directory(dir.Path() / "sub");
    // A GBK name ("行情"), as the program names files.
    const std::string gbkName = "\xD0\xD0\xC7\xE9.ini";
    // MFile makes this one because it takes GBK names. The listing below has to hand back the same
    // GBK bytes, whatever form the name has on the disk.
    MFile created;
    ASSERT_EQ(created.Create((dir.File("") + gbkName).c_str()), 1);
    created.Close();

    std::vector<MFileEntry> entries;
    ASSERT_EQ(MFile::List(dir.Path().string().c_str(), entries), 1);
    // Two plain files, one folder and the GBK file. The entries "." and ".." would make it six.
    ASSERT_EQ(entries.size(), 4u);
    ASSERT_NE(named(entries, "a.ini"), nullptr);
    EXPECT_EQ(named(entries, "a.ini")->m_Size, 5);
    EXPECT_FALSE(named(entries, "a.ini")->m_Directory);
    ASSERT_NE(named(entries, "empty"), nullptr);
    EXPECT_EQ(named(entries, "empty")->m_Size, 0);
    ASSERT_NE(named(entries, "sub"), nullptr);
    EXPECT_TRUE(named(entries, "sub")->m_Directory);
    EXPECT_NE(named(entries, gbkName), nullptr);
}

TEST(MFileList, MeasuresOnlyTheNamesAskedFor) {
    ScratchDir dir;
    WriteBytes(dir.File("wanted"), "123");
    WriteBytes(dir.File("other"), "12345");
    fs::create_directory(dir.Path() / "folder");
    std::vector<MFileEntry> entries;
    // The filter picks whose size is measured, not what is listed: all three entries come back
    // though it accepts only "wanted".
    ASSERT_EQ(MFile::List(dir.Path().string().c_str(), entries,
                          [](const std::string& name) { return name == "wanted"; }),
              1);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(named(entries, "wanted")->m_Size, 3);
    EXPECT_TRUE(named(entries, "folder")->m_Directory);
    EXPECT_FALSE(named(entries, "other")->m_Directory);
#ifndef _WIN32
    // -1 means not measured, which keeps it apart from the 0 of an empty file.
    EXPECT_EQ(named(entries, "other")->m_Size, -1);
#else
    EXPECT_EQ(named(entries, "other")->m_Size, 5); // listed with every size at once
#endif
}

TEST(MFileList, MissingFolderIsFileNotFoundAndTheHookCanFailIt) {
    ScratchDir dir;
    // Starts with an old entry so that the failed listing has to clear the vector and not just
    // leave it alone.
    std::vector<MFileEntry> entries = {MFileEntry{"stale", false, 1}};
    EXPECT_EQ(MFile::List(dir.File("missing").c_str(), entries), kFileNotFound);
    EXPECT_TRUE(entries.empty());
    // A hook result of 0 lets the operation go on; any other number is taken as the system error
    // it fails with.
    MFileSetFaultHook([](MFileOp op, const char*) { return op == MFileOp::List ? EIO : 0; });
    const MRESULT failed = MFile::List(dir.Path().string().c_str(), entries);
    // Taken off before the check, since a hook left in place would fail listings in later tests
    // too.
    MFileSetFaultHook(nullptr);
    EXPECT_EQ(failed, MSystemError(EIO));
}

// Bytes a rendered document would not keep: a repeated key, no blanks around "=", no line end.
const std::string kRawBytes = "[a]\nk=1\nk=2\n[a]\r\nbinary\x01\xFF";

TEST(MIniFileSaveBytes, WritesTheBytesExactlyAndLeavesTheDocument) {
    ScratchDir dir;
    const std::string path = dir.File("raw.ini");
    MIniFile doc;
    ASSERT_EQ(doc.New(path.c_str()), 1);
    ASSERT_EQ(doc.WriteString("s", "k", "v"), 1);
    ASSERT_EQ(doc.SaveBytes(kRawBytes), 1);
    EXPECT_EQ(ReadBytes(path), kRawBytes);
    // The raw bytes are not the document's text, so the edit made with WriteString still counts as
    // unsaved and can still be read.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.ReadString("s", "k", "").c_str(), std::string("v"));
    // Over an existing file, whole; the same bytes again leave the file alone.
    ASSERT_EQ(doc.SaveBytes("other"), 1);
    EXPECT_EQ(ReadBytes(path), "other");
    // Kept to show that saving equal bytes does not write: a rewrite would move the time.
    const auto time = fs::last_write_time(path);
    ASSERT_EQ(doc.SaveBytes("other"), 1);
    EXPECT_EQ(fs::last_write_time(path), time);
    // No helper file stays behind in the folder after the three saves.
    EXPECT_EQ(testfiles::List(dir.Path()), std::vector<std::string>{"raw.ini"});
}

TEST(MIniFileSaveBytes, GoesToTheStageAndNeedsABoundDocument) {
    ScratchDir dir;
    MIniStage stage;
    {
        // While this scope lives, saves go into the stage and not to the disk. The stage is
        // declared outside the block so that its contents can be read after the scope has ended.
        const MIniStageScope staged(&stage);
        MIniFile doc;
        doc.New(dir.File("staged.ini").c_str());
        ASSERT_EQ(doc.SaveBytes(kRawBytes), 1);
    }
    EXPECT_EQ(stage.m_Files.at(dir.File("staged.ini")), kRawBytes);
    EXPECT_FALSE(fs::exists(dir.File("staged.ini")));
    // Never given a path by New, so there is nowhere to save to.
    MIniFile unbound;
    EXPECT_EQ(unbound.SaveBytes("x"), MINI_ERR_BAD_STATE);
}

TEST(MIniFileSaveBytes, TheCheckAndReadOnlyFilesStopIt) {
    ScratchDir dir;
    const std::string path = dir.File("guarded.ini");
    WriteBytes(path, "old");
    MIniFile doc;
    doc.New(path.c_str());
    // The check is asked before the file is touched. Its false turns into MINI_ERR_CHANGED and the
    // old bytes stay.
    doc.SetSaveCheck([](const char*) { return false; });
    EXPECT_EQ(doc.SaveBytes("new"), MINI_ERR_CHANGED);
    EXPECT_EQ(ReadBytes(path), "old");
    // Without this the next save would stop at the check again and never reach the read-only case.
    doc.SetSaveCheck(nullptr);
#ifndef _WIN32
    // The folder stays writable, so POSIX would allow a rename over the file. The refusal has to
    // come from the file's own bits.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(doc.SaveBytes("new"), MINI_ERR_READ_ONLY);
    EXPECT_EQ(ReadBytes(path), "old");
#endif
}

#ifndef _WIN32
// Keeps the twelve permission bits and drops the file type. A failed stat gives 0, which equals
// none of the modes expected here.
mode_t modeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A new file written for like is no more open than like, from its first byte to its last; an
// existing file keeps its own bits.
TEST(MIniFileSaveBytes, ANewFileTakesThePermissionsOfLike) {
    struct Case {
        mode_t like;
    };
    for (const Case& c : {Case{0600}, Case{0640}, Case{0644}}) {
        ScratchDir dir;
        const std::string like = dir.File("rovex.ini");
        WriteBytes(like, "x");
        ASSERT_EQ(::chmod(like.c_str(), c.like), 0);
        MIniFile doc;
        doc.New(dir.File("entry").c_str());
        ASSERT_EQ(doc.SaveBytes("secret", like.c_str()), 1);
        EXPECT_EQ(modeOf(dir.File("entry")), c.like) << std::oct << c.like;
    }
    // The other half of the rule: the target exists with 0640 and like has 0600. Were like applied
    // here too, the result would be 0600.
    ScratchDir dir;
    WriteBytes(dir.File("own"), "x");
    ASSERT_EQ(::chmod(dir.File("own").c_str(), 0640), 0);
    WriteBytes(dir.File("like"), "x");
    ASSERT_EQ(::chmod(dir.File("like").c_str(), 0600), 0);
    MIniFile doc;
    doc.New(dir.File("own").c_str());
    ASSERT_EQ(doc.SaveBytes("y", dir.File("like").c_str()), 1);
    EXPECT_EQ(modeOf(dir.File("own")), 0640u);
}
#endif

// OfBytes and Missing build stamps without touching the disk, so there is no file time to compare
// and the checks use IsSameContent. Take of an absent file succeeds and records the absence. That
// state differs from a file of zero bytes, as the last check shows.
TEST(MFileStamp, OfBytesAndMissingCompareByContentWithStampsTaken) {
    ScratchDir dir;
    const std::string path = dir.File("f");
    WriteBytes(path, "bytes");
    MFileStamp taken;
    ASSERT_EQ(taken.Take(path.c_str()), 1);
    EXPECT_TRUE(MFileStamp::OfBytes("bytes").IsSameContent(taken));
    EXPECT_FALSE(MFileStamp::OfBytes("other").IsSameContent(taken));
    EXPECT_TRUE(MFileStamp::OfBytes("bytes").HoldsBytes("bytes"));
    MFileStamp missing;
    ASSERT_EQ(missing.Take(dir.File("none").c_str()), 1);
    EXPECT_TRUE(MFileStamp::Missing().IsSameContent(missing));
    EXPECT_FALSE(MFileStamp::Missing().IsSameContent(taken));
    EXPECT_FALSE(MFileStamp::OfBytes("").IsSameContent(missing));
}

TEST(MHost, NamesTheUserAndTheComputerAndTellsTheTime) {
    EXPECT_FALSE(MHostUserName().empty());
    EXPECT_FALSE(MHostComputerName().empty());
    const int64_t now = MHostNow();
    // The two clocks are read one after the other, so a second may tick over between them; two
    // seconds leave room for that.
    EXPECT_LE(std::abs(now - static_cast<int64_t>(std::time(nullptr))), 2);
    const std::string local = MHostLocalTime(now);
    // Nineteen characters is the length of a time such as "2031-05-06 07:08:09", with dashes at 4
    // and 7, a blank at 10 and the first colon at 13.
    ASSERT_EQ(local.size(), 19u) << local;
    for (std::size_t i : {4u, 7u})
        EXPECT_EQ(local[i], '-') << local;
    EXPECT_EQ(local[10], ' ');
    EXPECT_EQ(local[13], ':');
    EXPECT_EQ(local.substr(0, 2), "20");
}

} // namespace
