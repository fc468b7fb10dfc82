// File stamps: which changes of a file make another version, and what a stamp of no file is.
#include "mfilestamp.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using testfiles::ScratchDir;

namespace {

// Takes a stamp of a file, changes the file in one of several ways, stamps it again and compares
// the two. A version is the content together with the file's time, while content alone ignores the
// time. Missing files and unknown stamps are tested apart, because the first is a state that
// compares equal and the second equals nothing.
const std::string kBytes = "[Main]\r\nPort = 9000\r\n";

struct StampCase {
    const char* name;
    std::function<void(const std::string& path)> change; // after the first stamp
    // The three answers expected after the change. Only a new time with the same bytes splits
    // them: another version, yet the same content.
    bool sameVersion;
    bool sameContent;
    bool holdsOldBytes;
};

// Seven seconds is more than the two-second steps in which a coarse file system such as FAT keeps
// times, so the change cannot be rounded away.
void moveTime(const std::string& path) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(7));
}

const StampCase kCases[] = {
    {"Untouched", [](const std::string&) {}, true, true, true},
    {"SameSizeOtherBytes",
     [](const std::string& path) {
         const auto time = fs::last_write_time(path);
         // 9001 in place of 9000 keeps the length, so with the time put back neither size nor time
         // gives the change away.
         testfiles::WriteBytes(path, "[Main]\r\nPort = 9001\r\n");
         fs::last_write_time(path, time); // a writer that keeps the time: the hash tells
     },
     false, false, false},
    {"Longer", [](const std::string& path) { testfiles::WriteBytes(path, kBytes + "k = v\r\n"); },
     false, false, false},
    {"SameBytesNewTime", [](const std::string& path) { moveTime(path); }, false, true, true},
    {"Removed", [](const std::string& path) { fs::remove(path); }, false, false, false},
};

TEST(MFileStamp, ChangesMakeAnotherVersion) {
    for (const StampCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.File("a.ini");
        testfiles::WriteBytes(path, kBytes);
        MFileStamp first;
        std::string bytes;
        // The second argument hands back the bytes that were stamped, so a caller need not read
        // the file again and risk getting a later version.
        ASSERT_EQ(first.Take(path.c_str(), &bytes), 1);
        EXPECT_EQ(bytes, kBytes);
        EXPECT_EQ(first.GetSize(), static_cast<int64_t>(kBytes.size()));
        EXPECT_EQ(first.GetHash(), MFileStamp::Hash(kBytes.data(), kBytes.size()));
        EXPECT_TRUE(first.HoldsBytes(kBytes));
        EXPECT_FALSE(first.HoldsBytes(kBytes + " "));

        c.change(path);
        MFileStamp now;
        now.Take(path.c_str());
        EXPECT_EQ(now.IsSameVersion(first), c.sameVersion);
        // Asked both ways round, since the answer must not depend on which stamp is the older.
        EXPECT_EQ(first.IsSameVersion(now), c.sameVersion);
        EXPECT_EQ(now.IsSameContent(first), c.sameContent);
        EXPECT_EQ(now.HoldsBytes(kBytes), c.holdsOldBytes);
    }
}

TEST(MFileStamp, MissingUnreadableAndUnknown) {
    ScratchDir dir;
    MFileStamp missing;
    EXPECT_EQ(missing.Take(dir.File("none.ini").c_str()), 1);
    EXPECT_TRUE(missing.IsKnown());
    EXPECT_TRUE(missing.IsMissing());
    MFileStamp missingAgain;
    // Another path on purpose: the name is no part of a stamp, so two absent files are equal.
    missingAgain.Take(dir.File("other.ini").c_str());
    EXPECT_TRUE(missing.IsSameVersion(missingAgain));
    EXPECT_TRUE(missing.IsSameContent(missingAgain));
    EXPECT_FALSE(missing.HoldsBytes(""));

    // A folder exists but is no file: its version cannot be told.
    fs::create_directories(dir.Path() / "folder");
    MFileStamp folder;
    EXPECT_LT(folder.Take(dir.File("folder").c_str()), 0);
    EXPECT_FALSE(folder.IsKnown());
    // An unknown stamp differs even from itself. A failed Take can therefore not pass for "nothing
    // has changed".
    EXPECT_FALSE(folder.IsSameVersion(folder));
    EXPECT_FALSE(folder.IsSameContent(folder));

    // An empty file is a version of its own, not a missing one.
    testfiles::WriteBytes(dir.File("empty.ini"), "");
    MFileStamp empty;
    EXPECT_EQ(empty.Take(dir.File("empty.ini").c_str()), 1);
    EXPECT_FALSE(empty.IsMissing());
    EXPECT_TRUE(empty.HoldsBytes(""));
    EXPECT_FALSE(empty.IsSameVersion(missing));

    // Back to the unknown state, which is also how a new stamp starts.
    empty.Forget();
    EXPECT_FALSE(empty.IsKnown());
    EXPECT_FALSE(MFileStamp().IsSameVersion(MFileStamp()));
}

} // namespace
