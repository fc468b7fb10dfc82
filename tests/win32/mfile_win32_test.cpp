// The Win32 file backend: GBK paths through code page 936, share modes, Windows error numbers and
// the fault hook asked before every call. Runs under wine.
#include "mfile.h"
#include "mfilefault.h"
#include "minifile.h"
#include "testfiles.h"

#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Narrow literals are GBK bytes (GBK execution charset); wide ones are what Windows must see.
const char* const kChineseDir = "测试目录";
// Both names go through the narrow interface as GBK bytes. The doubled backslash is one separator,
// so this is a file inside kChineseDir, and that directory has to be made first.
const char* const kChineseFile = "测试目录\\设定.ini";
const wchar_t* const kChineseFileWide = L"\u6d4b\u8bd5\u76ee\u5f55\\\u8bbe\u5b9a.ini";

// Each test works in a fresh directory of its own, made current so that paths are relative.
class Win32File : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scratch directory must exist before it can become the current one, so m_dir is
        // filled before m_inDir.
        m_dir.emplace("rovex-mfile");
        m_inDir.emplace(m_dir->Path());
    }
    void TearDown() override {
        // The hook outlives a test, and a failed ASSERT leaves the test body before it can take
        // its own hook out. Clearing it here keeps the next test from calling a hook whose log is
        // gone.
        MFileSetFaultHook(nullptr);
        // Reverse order of SetUp: Windows does not delete a directory while it is the current one
        // of a process, so m_inDir is released before m_dir.
        m_inDir.reset();
        m_dir.reset();
    }

    // Takes a wide name, so the files a test prepares or checks do not depend on the GBK
    // conversion under test.
    static void put(const wchar_t* name, const std::string& bytes) {
        testfiles::WriteBytes(name, bytes);
    }
    static std::string get(const wchar_t* name) { return testfiles::ReadBytes(name); }

  private:
    // Optional, so that SetUp and TearDown decide when each is made and destroyed, and in which
    // order.
    std::optional<testfiles::ScratchDir> m_dir;
    std::optional<testfiles::CurrentDir> m_inDir;
};

TEST_F(Win32File, ChinesePathsNameTheSameFileWhateverTheLocale) {
    // wine's ANSI code page here is not 936: a backend that used it would make other names.
    ASSERT_EQ(MFile::MakeDirectory(kChineseDir), 1);
    MFile file;
    ASSERT_EQ(file.Create(kChineseFile), 1);
    ASSERT_EQ(file.Write("A=1\r\n", 5), 5);
    file.Close();
    // Written through the GBK name and read back through the wide one: the bytes are found only if
    // the backend converted the name to exactly these characters.
    EXPECT_EQ(get(kChineseFileWide), "A=1\r\n");
    EXPECT_TRUE(MFile::Exists(kChineseFile));
    EXPECT_TRUE(MFile::Exists(kChineseDir));
    ASSERT_EQ(MFile::Delete(kChineseFile), 1);
    EXPECT_FALSE(fs::exists(fs::path(kChineseFileWide)));
}

TEST_F(Win32File, TrailByteThatLooksLikeABackslashIsNoSeparator) {
    // GBK 0x95 0x5C is one character (U+661E); its second byte is the code of "\".
    const char* const name = "\x95\x5c.ini";
    MFile file;
    ASSERT_EQ(file.Create(name), 1);
    file.Close();
    EXPECT_TRUE(fs::exists(fs::path(L"\u661e.ini")));
    // The bytes are a, 5C, 95 5C, 5C, b. A split at each 5C byte would cut the character in two
    // and make other directories; split by characters, the path has three parts. The hex escape
    // ends at the backslash that follows it, while a "b" directly behind it would be read as one
    // more hex digit.
    EXPECT_EQ(MFile::MakeDirectoryPath("a\\\x95\x5c\\b"), 1);
    EXPECT_TRUE(fs::is_directory(fs::path(L"a\\\u661e\\b")));
}

TEST_F(Win32File, BytesThatAreNoGbkTextAreRefused) {
    const MRESULT noTranslation = MSystemError(ERROR_NO_UNICODE_TRANSLATION);
    MFile file;
    EXPECT_EQ(file.Open("bad\xff.ini", MFILE_READ), noTranslation);
    EXPECT_FALSE(file.IsOpen());
    // 0x81 can begin a GBK character, but the "." after it (0x2E) cannot be a second byte, so the
    // pair is malformed. The 0xFF in the other names cannot begin a character at all.
    EXPECT_EQ(file.Create("bad\x81.ini"), noTranslation);
    EXPECT_EQ(MFile::MakeDirectory("bad\xff"), noTranslation);
    EXPECT_EQ(MFile::Delete("bad\xff"), noTranslation);
    // Exists has just yes or no to answer with, so a name that cannot be converted counts as not
    // there.
    EXPECT_FALSE(MFile::Exists("bad\xff"));
}

TEST_F(Win32File, FailuresCarryTheWindowsErrorNumber) {
    put(L"here.ini", "x");
    fs::create_directory("sub");
    MFile file;
    char buffer[4];
    // The calls run while the array is built, in the order written, since a braced list is
    // evaluated from left to right. The order matters: each Open and Create before the last four
    // entries fails, so the file object is still closed when Seek, Read, Write and Truncate are
    // tried on it.
    const std::pair<MRESULT, DWORD> cases[] = {
        {file.Open("missing.ini", MFILE_READ), ERROR_FILE_NOT_FOUND},
        {file.Open("nodir\\missing.ini", MFILE_READ), ERROR_PATH_NOT_FOUND},
        {file.Create("here.ini"), ERROR_FILE_EXISTS},
        {MFile::Delete("missing.ini"), ERROR_FILE_NOT_FOUND},
        {MFile::MakeDirectory("sub"), ERROR_ALREADY_EXISTS},
        {file.Open("sub", MFILE_READ), ERROR_ACCESS_DENIED}, // a directory is no file
        // Nothing open:
        {file.Seek(0, MFILE_END), ERROR_INVALID_HANDLE},
        {file.Read(buffer, 4), ERROR_INVALID_HANDLE},
        {file.Write("x", 1), ERROR_INVALID_HANDLE},
        {file.Truncate(), ERROR_INVALID_HANDLE},
    };
    for (const auto& [result, error] : cases)
        EXPECT_EQ(result, MSystemError(error)) << error;
    EXPECT_EQ(get(L"here.ini"), "x"); // Create left the existing file alone
}

// Two opens of the same file, one after the other. The flags combine the access wanted with what
// is granted to others; secondOpens tells whether the second open succeeds while the first is
// still held.
struct ShareCase {
    int32_t first;
    int32_t second;
    bool secondOpens;
};

TEST_F(Win32File, ShareFlagsDecideWhoElseMayOpen) {
    put(L"shared.ini", "k=v\r\n");
    // An open succeeds if each side shares the access the other asks for. In the fifth case the
    // first side shares reading but the second wants to write; in the last the first shares
    // writing but the second wants to read. Without share flags, as in the third case, even two
    // readers exclude each other.
    const ShareCase cases[] = {
        {13, 14, true}, // the program's own read and write flags share both ways
        {14, 13, true},
        {MFILE_READ, MFILE_READ, false},
        {MFILE_READ | MFILE_SHARE_READ, MFILE_READ | MFILE_SHARE_READ, true},
        {MFILE_READ | MFILE_SHARE_READ, MFILE_WRITE | MFILE_SHARE_READ, false},
        {MFILE_WRITE | MFILE_SHARE_WRITE, MFILE_READ | MFILE_SHARE_WRITE, false},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        // Made anew for each case, since a handle left over from the case before would itself
        // cause a sharing violation.
        MFile first;
        MFile second;
        ASSERT_EQ(first.Open("shared.ini", c.first), 1);
        const MRESULT result = second.Open("shared.ini", c.second);
        EXPECT_EQ(result, c.secondOpens ? 1 : MSystemError(ERROR_SHARING_VIOLATION));
    }
}

TEST_F(Win32File, AccessFollowsTheFlags) {
    put(L"a.ini", "abc");
    MFile file;
    char buffer[8] = {};
    ASSERT_EQ(file.Open("a.ini", MFILE_READ), 1);
    EXPECT_EQ(file.Write("z", 1), MSystemError(ERROR_ACCESS_DENIED));
    // There is no Close before this Open: an MFile that is still open can be opened again with
    // other access.
    ASSERT_EQ(file.Open("a.ini", MFILE_WRITE), 1);
    EXPECT_EQ(file.Read(buffer, 3), MSystemError(ERROR_ACCESS_DENIED));
    // The file was opened without share flags, so it has to be closed before get can open it for
    // reading.
    file.Close();
    EXPECT_EQ(get(L"a.ini"), "abc");
}

TEST_F(Win32File, SeekReadWriteTruncateAndFlush) {
    MFile file;
    ASSERT_EQ(file.Create("f.ini"), 1);
    EXPECT_EQ(file.Seek(0, MFILE_END), 0);
    EXPECT_EQ(file.Write("0123456789", 10), 10);
    EXPECT_EQ(file.Seek(0, MFILE_END), 10);
    // Counted back from the end at 10, so the new position is 10 - 4 = 6.
    EXPECT_EQ(file.Seek(-4, MFILE_CURRENT), 6);
    EXPECT_EQ(file.Seek(-1, MFILE_BEGIN), MSystemError(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(file.Seek(2, MFILE_BEGIN), 2);
    char buffer[16] = {};
    // From position 2 of 10 bytes, 8 are left. Asking for 16 is no error: Read returns the number
    // it got, and 0 once the end is reached.
    EXPECT_EQ(file.Read(buffer, 16), 8);
    EXPECT_EQ(std::string(buffer, 8), "23456789");
    EXPECT_EQ(file.Read(buffer, 16), 0); // at the end
    EXPECT_EQ(file.Seek(4, MFILE_BEGIN), 4);
    // Truncate takes no length and cuts at the current position. The Seek to 4 just before it is
    // what leaves "0123".
    EXPECT_EQ(file.Truncate(), 1);
    EXPECT_EQ(file.Flush(), 1);
    file.Close();
    EXPECT_EQ(get(L"f.ini"), "0123");
}

TEST_F(Win32File, ReplaceSwapsTheTargetInOneStep) {
    put(L"new.tmp", "new");
    put(L"old.ini", "old");
    EXPECT_EQ(MFile::Replace("new.tmp", "old.ini"), 1);
    EXPECT_EQ(get(L"old.ini"), "new");
    EXPECT_FALSE(fs::exists("new.tmp"));
    // A missing source must not cost the target its contents, which the next line checks.
    EXPECT_EQ(MFile::Replace("gone.tmp", "old.ini"), MSystemError(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(get(L"old.ini"), "new");
    // A file that is not there yet is moved into place.
    EXPECT_EQ(MFile::Replace("old.ini", "fresh.ini"), 1);
    EXPECT_EQ(get(L"fresh.ini"), "new");
}

TEST_F(Win32File, ReplaceHandsTheAttributesOnToTheNewFile) {
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // The macro alone is an int literal while kept is a DWORD. A braced list in a range for needs
    // one element type, hence the conversion.
    for (DWORD attributes : {DWORD(FILE_ATTRIBUTE_HIDDEN), kept}) {
        SCOPED_TRACE(attributes);
        put(L"new.tmp", "new");
        put(L"old.ini", "old");
        ASSERT_TRUE(SetFileAttributesW(L"old.ini", attributes));
        EXPECT_EQ(MFile::Replace("new.tmp", "old.ini"), 1);
        // Masked with kept because the system may set other bits, such as the archive attribute,
        // on its own.
        EXPECT_EQ(GetFileAttributesW(L"old.ini") & kept, attributes);
        EXPECT_FALSE(fs::exists("new.tmp"));
        // Windows refuses to create a file over a hidden or system one when those attributes are
        // not given along. They are cleared here so that the next pass can write old.ini again.
        SetFileAttributesW(L"old.ini", FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(get(L"old.ini"), "new");
    }
}

// A save keeps every attribute of the file it replaces (and its bytes are new); a read-only
// file is refused and keeps its bytes.
struct AttributeCase {
    // Shown in the trace of a failure.
    const char* name;
    DWORD attributes;
    // True where Save must return MINI_ERR_READ_ONLY and leave the bytes as they were.
    bool refused;
};

TEST_F(Win32File, SaveKeepsAttributesAndRefusesReadOnlyFiles) {
    const AttributeCase cases[] = {
        {"normal", FILE_ATTRIBUTE_NORMAL, false},
        {"hidden", FILE_ATTRIBUTE_HIDDEN, false},
        {"hidden system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false},
        {"read-only", FILE_ATTRIBUTE_READONLY, true},
        {"read-only hidden", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, true},
    };
    // FILE_ATTRIBUTE_NORMAL is outside this mask. For the "normal" case both sides of the
    // comparison below therefore come to 0, whatever other bits the system sets.
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.name);
        put(L"a.ini", "[S]\r\nk=old\r\n");
        ASSERT_TRUE(SetFileAttributesW(L"a.ini", c.attributes));
        MIniFile ini;
        ASSERT_EQ(ini.Open("a.ini"), 1);
        ini.WriteString("S", "k", "new");
        EXPECT_EQ(ini.Save(), c.refused ? MINI_ERR_READ_ONLY : 1);
        const DWORD now = GetFileAttributesW(L"a.ini");
        EXPECT_EQ(now & kept, c.attributes & kept);
        // The read-only attribute would stop the next pass from writing a.ini, so it is taken off
        // once it has been compared.
        SetFileAttributesW(L"a.ini", FILE_ATTRIBUTE_NORMAL);
        // A changed key is written as "k = new" with blanks around the sign, though the old line
        // had none. The refused cases must still show the old spelling.
        EXPECT_EQ(get(L"a.ini"), c.refused ? "[S]\r\nk=old\r\n" : "[S]\r\nk = new\r\n");
        ini.Clear();
        std::vector<std::wstring> names;
        for (const auto& entry : fs::directory_iterator("."))
            names.push_back(entry.path().filename().wstring());
        EXPECT_EQ(names, std::vector<std::wstring>{L"a.ini"}); // no temporary file left
    }
}

// A process that stays suspended until it is ended; its id is in use meanwhile.
struct ChildProcess {
    // Filled by Start. The two handles in it stay open until End, which must be called once after
    // a successful Start.
    PROCESS_INFORMATION info{};
    bool Start() {
        // CreateProcessW may write into the command line it is given, so this is an array and not
        // a pointer to a literal.
        wchar_t command[] = L"cmd.exe /c exit";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // Suspended at creation, the command does not get to its exit, so the process cannot end
        // before the test wants it to.
        return CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                              nullptr, &startup, &info) != 0;
    }
    void End() {
        TerminateProcess(info.hProcess, 0);
        // TerminateProcess only starts the ending and returns at once. Without the wait the
        // process could still count as running when the save looks at its id.
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
};

TEST_F(Win32File, SaveRemovesLeftoversOfEndedProcessesOnly) {
    ChildProcess ended;
    ChildProcess running;
    ASSERT_TRUE(ended.Start());
    ASSERT_TRUE(running.Start());
    const std::wstring dead = std::to_wstring(ended.info.dwProcessId);
    const std::wstring live = std::to_wstring(running.info.dwProcessId);
    // Ended only after both were started, so the running process cannot have been given the id of
    // the ended one.
    ended.End();
    put(L"a.ini", "[S]\r\nk=old\r\n");
    const std::wstring removed = L"a.ini." + dead + L".0123abcd.tmp";
    // Each of these differs from the removable name in one point: no leftover at all, a running
    // process, this very process, another target file, something after ".tmp", seven hex digits
    // instead of eight, and a process id with a leading zero.
    std::vector<std::wstring> kept = {
        L"a.ini",
        L"a.ini." + live + L".0123abcd.tmp",
        L"a.ini." + std::to_wstring(GetCurrentProcessId()) + L".0123abcd.tmp",
        L"b.ini." + dead + L".0123abcd.tmp",
        L"a.ini." + dead + L".0123abcd.tmp.bak",
        L"a.ini." + dead + L".0123abc.tmp",
        L"a.ini.0" + dead + L".0123abcd.tmp",
    };
    put(removed.c_str(), "junk");
    // Starts at 1 because entry 0 is a.ini itself, which already holds the text to be changed.
    for (size_t i = 1; i < kept.size(); ++i)
        put(kept[i].c_str(), "keep");
    MIniFile ini;
    ASSERT_EQ(ini.Open("a.ini"), 1);
    ini.WriteString("S", "k", "new");
    // Close saves the pending change, as the last check shows, and the leftovers are removed on
    // the way.
    EXPECT_EQ(ini.Close(), 1);
    // Must come after Close: the save has to find this process still alive to spare its file.
    running.End();
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().wstring());
    // A directory is listed in no promised order, so both lists are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
    EXPECT_EQ(get(L"a.ini"), "[S]\r\nk = new\r\n");
}

// The hook's verdict for every operation it is asked about, and what it was told.
struct HookLog {
    // One entry per question, in the order asked.
    std::vector<std::pair<MFileOp, std::string>> calls;
    MFileOp failing = MFileOp::Open;
};
// The hook is called with an operation and a path, with no room for a context, so the log is
// reached through this pointer. It must be set before recordingHook is installed.
HookLog* g_log = nullptr;

int recordingHook(MFileOp op, const char* path) {
    g_log->calls.emplace_back(op, path ? path : "<open file>");
    // Zero lets the call go ahead; another value is the Windows error the operation then fails
    // with.
    return op == g_log->failing ? static_cast<int>(ERROR_DISK_FULL) : 0;
}

struct FaultCase {
    MFileOp op;
    const char* path; // what the hook is told; "<open file>" for an operation on the open file
    // Receives the MFile of the loop; cases that call a static function ignore it.
    std::function<MRESULT(MFile&)> run;
    std::function<bool()> untouched; // the system call did not run
};

// The temporary file of a save is made with its target's access list, before any byte is in it:
// whom the target keeps out never reads the new bytes.
TEST_F(Win32File, TemporaryFileTakesTheTargetsAccessListFromTheStart) {
    put(L"a.ini", "[S]\r\nk = old\r\n");
    PSECURITY_DESCRIPTOR owner = nullptr;
    // The owner and the administrators only, no one else.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;OW)(A;;FA;;;BA)", SDDL_REVISION_1, &owner, nullptr));
    ASSERT_TRUE(SetFileSecurityW(L"a.ini", DACL_SECURITY_INFORMATION, owner));
    LocalFree(owner);
    const std::wstring target = testfiles::AccessListOf(L"a.ini");
    ASSERT_FALSE(target.empty());

    static std::wstring s_seen;
    s_seen.clear();
    MFileSetFaultHook([](MFileOp op, const char*) {
        if (op != MFileOp::Write || !s_seen.empty())
            return 0;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(L"a.ini.*.tmp", &found);
        if (search != INVALID_HANDLE_VALUE) {
            s_seen = testfiles::AccessListOf(found.cFileName);
            FindClose(search);
        }
        return 0;
    });
    MIniFile doc;
    ASSERT_EQ(doc.Open("a.ini"), 1);
    doc.WriteString("S", "k", "secret");
    EXPECT_EQ(doc.Save(), 1);
    MFileSetFaultHook(nullptr);
    EXPECT_EQ(s_seen, target);
    EXPECT_EQ(get(L"a.ini"), "[S]\r\nk = secret\r\n");
}

// A file for the bytes of several files (a history entry) takes their access list when they
// share one, else one that lets this user alone in, from before its first byte.
TEST_F(Win32File, PrivateFileIsNoMoreOpenThanItsSources) {
    put(L"a.ini", "a");
    put(L"b.ini", "b");
    PSECURITY_DESCRIPTOR owner = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;OW)(A;;FA;;;BA)", SDDL_REVISION_1, &owner, nullptr));
    ASSERT_TRUE(SetFileSecurityW(L"a.ini", DACL_SECURITY_INFORMATION, owner));
    ASSERT_TRUE(SetFileSecurityW(L"b.ini", DACL_SECURITY_INFORMATION, owner));
    LocalFree(owner);
    const std::wstring shared = testfiles::AccessListOf(L"a.ini");
    ASSERT_FALSE(shared.empty());

    MFile same;
    ASSERT_EQ(same.CreatePrivate("same.entry", {"a.ini", "b.ini", "missing.ini"}, "."), 1);
    same.Close();
    EXPECT_EQ(testfiles::AccessListOf(L"same.entry"), shared);

    put(L"c.ini", "c"); // the folder's access list, which lets others in
    ASSERT_NE(testfiles::AccessListOf(L"c.ini"), shared);
    MFile narrow;
    ASSERT_EQ(narrow.CreatePrivate("narrow.entry", {"a.ini", "c.ini"}, "."), 1);
    narrow.Close();
    // Neither everyone (whom c.ini lets read) nor the administrators (whom a.ini lets in): this
    // user (and the system, which wine adds) alone.
    const std::wstring own = testfiles::AccessListOf(L"narrow.entry");
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.find(L";WD)"), std::wstring::npos) << own;
    EXPECT_EQ(own.find(L";BA)"), std::wstring::npos) << own;
    EXPECT_NE(own.find(L"(A;;FA;;;S-1-5-"), std::wstring::npos) << own;
}

TEST_F(Win32File, FaultHookIsAskedBeforeEveryCall) {
    put(L"keep.ini", "keep");
    put(L"src.tmp", "src");
    const FaultCase cases[] = {
        {MFileOp::Open, "keep.ini", [](MFile& f) { return f.Open("keep.ini", 13); },
         [] { return true; }},
        {MFileOp::Create, "made.ini", [](MFile& f) { return f.Create("made.ini"); },
         [] { return !fs::exists("made.ini"); }},
        {MFileOp::Delete, "keep.ini", [](MFile&) { return MFile::Delete("keep.ini"); },
         [] { return fs::exists("keep.ini"); }},
        {MFileOp::MakeDirectory, "dir", [](MFile&) { return MFile::MakeDirectory("dir"); },
         [] { return !fs::exists("dir"); }},
        {MFileOp::Rename, "keep.ini", [](MFile&) { return MFile::Replace("src.tmp", "keep.ini"); },
         [] { return fs::exists("src.tmp"); }},
        {MFileOp::Write, "<open file>", [](MFile& f) { return f.Write("zz", 2); },
         [] { return true; }},
        {MFileOp::Read, "<open file>",
         [](MFile& f) {
             char b[4];
             return f.Read(b, 4);
         },
         [] { return true; }},
        {MFileOp::Seek, "<open file>", [](MFile& f) { return f.Seek(0, MFILE_END); },
         [] { return true; }},
        {MFileOp::Truncate, "<open file>", [](MFile& f) { return f.Truncate(); },
         [] { return true; }},
        {MFileOp::Flush, "<open file>", [](MFile& f) { return f.Flush(); }, [] { return true; }},
        {MFileOp::Permissions, "keep.ini",
         [](MFile& f) { return f.CopyPermissionsFrom("keep.ini"); }, [] { return true; }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.path);
        MFile file;
        // Opened before the hook is installed, so that this Open neither fails nor shows up in the
        // log.
        if (std::string(c.path) == "<open file>" || c.op == MFileOp::Permissions) {
            ASSERT_EQ(file.Open("keep.ini", 15), 1);
        }
        HookLog log;
        log.failing = c.op;
        g_log = &log;
        MFileSetFaultHook(recordingHook);
        const MRESULT result = c.run(file);
        MFileSetFaultHook(nullptr);
        EXPECT_EQ(result, MSystemError(ERROR_DISK_FULL));
        // Exactly one question: a refused operation stops there and does not go on to a further
        // step.
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(log.calls[0].first, c.op);
        EXPECT_EQ(log.calls[0].second, c.path);
        EXPECT_TRUE(c.untouched());
    }
    // Covers the cases whose untouched simply returns true: a Write let through would have left
    // "zzep", and a Truncate at the start an empty file.
    EXPECT_EQ(get(L"keep.ini"), "keep");
}

} // namespace
