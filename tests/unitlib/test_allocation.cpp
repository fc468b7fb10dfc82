// Allocation failures: strings fall back to their inline buffer, documents report no memory.
#include "minifile.h"
#include "mstring.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {
// Number of coming nothrow array allocations that fail.
int g_FailingAllocations = 0;
} // namespace

// The library allocates its blocks with new (std::nothrow) char[]: this replacement can make
// them fail. Everything else allocates as usual.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    // Each failure is used up by one call, so a count of 1 fails the next nothrow array allocation
    // and lets later ones through.
    if (g_FailingAllocations > 0) {
        --g_FailingAllocations;
        return nullptr;
    }
    try {
        // Forwards to the throwing form, which the counter does not touch; its exception must be
        // caught because this function is noexcept.
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using testfiles::ReadBytes;
using testfiles::ScratchDir;
using testfiles::WriteBytes;

const char kAssertion[] = "m_StringPtr != NULL, file unitlib\\unitcode\\mstring";

// Covers construction and assignment separately. Of 300 characters, 255 plus the terminator fill
// the 256-byte buffer, and the rest are cut off.
TEST(AllocationFailure, StringKeepsItsFirst255BytesInline) {
    const std::string text(300, 'x');
    testing::internal::CaptureStderr();
    g_FailingAllocations = 1;
    MString constructed(text.c_str());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(kAssertion), std::string::npos);
    EXPECT_EQ(constructed.GetBufferSize(), 256u);
    EXPECT_EQ(constructed.c_str(), text.substr(0, 255));

    MString assigned("short");
    testing::internal::CaptureStderr();
    g_FailingAllocations = 1;
    assigned = text.c_str();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(kAssertion), std::string::npos);
    EXPECT_EQ(assigned.GetBufferSize(), 256u);
    EXPECT_EQ(assigned.c_str(), text.substr(0, 255));
    // Keeps an unused failure from leaking into the next test.
    g_FailingAllocations = 0;
}

// The second Open fails, after which both the value and the path must still be those of a.ini.
TEST(AllocationFailure, OpenReportsNoMemoryAndKeepsTheDocument) {
    ScratchDir dir;
    WriteBytes(dir.File("a.ini"), "[A]\r\nk=first\r\n");
    WriteBytes(dir.File("b.ini"), "[A]\r\nk=second\r\n");
    MIniFile ini;
    ASSERT_EQ(ini.Open(dir.File("a.ini").c_str()), 1);
    g_FailingAllocations = 1;
    EXPECT_EQ(ini.Open(dir.File("b.ini").c_str()), MINI_ERR_NO_MEMORY);
    g_FailingAllocations = 0;
    EXPECT_STREQ(ini.ReadString("A", "k", "").c_str(), "first");
    EXPECT_STREQ(ini.GetPath(), dir.File("a.ini").c_str());
}

TEST(AllocationFailure, SaveReportsNoMemoryAndWritesNothing) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, "[A]\r\nk=old\r\n");
    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    // Done before the failure is armed, so that the failure is left for Save.
    ini.WriteString("A", "k", "new");
    g_FailingAllocations = 1;
    EXPECT_EQ(ini.Save(), MINI_ERR_NO_MEMORY);
    g_FailingAllocations = 0;
    EXPECT_TRUE(ini.IsModified());
    EXPECT_EQ(ReadBytes(path), "[A]\r\nk=old\r\n");
    // The listing shows that the failed save left no additional file behind.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.ini"}));
    // With memory available again, Close writes the change that was still pending, so the failed
    // Save did not lose it.
    EXPECT_EQ(ini.Close(), 1);
    EXPECT_EQ(ReadBytes(path), "[A]\r\nk = new\r\n");
}

} // namespace
