// Hostile files: each loads, takes a write, saves and reloads without a crash, and every byte
// outside the lines the save rewrites comes back.
#include "inimodel.h"
#include "mfilefault.h"
#include "minifile.h"
#include "testfiles.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A literal with embedded NUL bytes, all of it.
template <size_t N> std::string withNuls(const char (&text)[N]) {
    // N counts the literal's closing NUL, which is dropped, while the explicit length keeps the
    // inner ones: "a\0b" has N of 4 and gives 3 bytes. Converting from a plain const char* would
    // stop at the first NUL.
    return std::string(text, N - 1);
}

std::string manySections(int count) {
    std::string s;
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "[S%d]\r\nk=%d\r\n", i, i);
        s += line;
    }
    return s;
}

// Members are built in order of declaration and both paths derive from m_scratch, so it has to
// stay first. GoogleTest makes a new fixture for each test, but the cases looped over inside one
// test reuse the same file.
class HostileFiles : public testing::Test {
  protected:
    testfiles::ScratchDir m_scratch{"rovex-hostile"};
    fs::path m_dir = m_scratch.Path();
    std::string m_path = (m_dir / "hostile.ini").string();
};

struct HostileCase {
    const char* name;
    std::string bytes;
    const char* section; // the write the save carries
    const char* key;
    const char* value;
    // Runs of bytes that must stand in the saved file exactly as in the input (none: the whole
    // input, which then holds no key line).
    std::vector<std::string> kept;
};

// The runs leave out key lines because the save writes them anew: k=1 turns into k = 1. The
// ten-megabyte value is cut to 255 bytes, so only the text after it is listed. With lone CRs, no
// line feed ends the skip after the header, so k=1 and j=2 stay plain text. The new key is then
// preceded by the missing line feed, and the file ends in j=2, CR, LF, n = 3, CR, LF.
std::vector<HostileCase> hostileCases() {
    // 10485760 bytes with no '=' and no line end, so as a line of its own it never becomes a key.
    const std::string tenMegabytes(10u << 20, 'x');
    return {
        {"Empty", "", "S", "k", "v", {}},
        {"OneTenMegabyteLine", tenMegabytes, "S", "k", "v", {}},
        {"TenMegabyteComment",
         ";" + tenMegabytes + "\r\n[A]\r\nk=1\r\n",
         "A",
         "k",
         "2",
         {";" + tenMegabytes + "\r\n[A]\r\n"}},
        {"TenMegabyteValue",
         "[A]\r\nk=" + tenMegabytes + "\r\n; after\r\n",
         "A",
         "j",
         "2",
         {"\r\n; after\r\n"}},
        {"NulInCommentsAndLoneLines",
         withNuls("; a\0b\r\n[A]\r\nno\0key\r\nk=1\r\n;\0\0\r\n"),
         "A",
         "k",
         "2",
         {withNuls("; a\0b\r\n[A]\r\nno\0key\r\n"), withNuls(";\0\0\r\n")}},
        {"NulInNamesAndValues",
         withNuls("[SERVICE]\r\nport = 7000\r\n[SERV\0ICE]\r\nUSER = ro\0vex\r\n"),
         "SERVICE",
         "port",
         "7001",
         {withNuls("\r\n[SERV\0ICE]\r\nUSER = ro\0vex\r\n")}},
        {"CarriageReturnLineEnds", "[A]\rk=1\rj=2\r", "A", "n", "3", {}},
        {"InvalidGbk",
         "; \x81\r\n[\x80\xff]\r\nk=\xfe\x81\r\n\x81=\x82\r\n;\xa1",
         "\x80\xff",
         "new",
         "\xd6\xd0",
         {"; \x81\r\n[\x80\xff]\r\n", "\r\n;\xa1"}},
        {"Utf8ByteOrderMark", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "B", "k", "2", {"\xEF\xBB\xBF[A]\r\n"}},
        {"HundredThousandSections",
         manySections(100000),
         "S99999",
         "k",
         "last",
         {"\r\n[S50000]\r\n"}},
        {"SectionNameOf300Bytes",
         "[" + std::string(300, 'n') + "]\r\nk=1\r\n; tail\r\n",
         "S",
         "k",
         "v",
         {"\r\n; tail\r\n"}},
        {"NoFinalLineEnd", "[A]\r\nk=1\r\n;last", "A", "j", "2", {"\r\n;last"}},
        {"NulEndsTheFile",
         withNuls("[A]\r\nk=1\r\n; end\0"),
         "B",
         "k",
         "2",
         {withNuls("\r\n; end\0")}},
        {"UnclosedHeaderAtEnd", "[A]\r\nk=1\r\n[B", "C", "k", "3", {"\r\n[B"}},
    };
}

TEST_F(HostileFiles, LoadWriteSaveKeepsEveryUntouchedByte) {
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        testfiles::WriteBytes(m_path, c.bytes);

        MIniFile doc;
        ASSERT_EQ(doc.Open(m_path.c_str()), 1);
        ASSERT_EQ(doc.WriteString(c.section, c.key, c.value), 1);
        ASSERT_EQ(doc.Close(), 1);
        const std::string saved = testfiles::ReadBytes(m_path);

        // With no runs listed, the whole input must stand in the saved text. An empty input is
        // found trivially, so the model comparison below is its real test: [S], CR, LF, k = v, CR,
        // LF.
        const std::vector<std::string> kept = c.kept.empty() ? std::vector{c.bytes} : c.kept;
        for (const std::string& run : kept)
            EXPECT_NE(saved.find(run), std::string::npos) << "lost bytes of the input";
        inimodel::Document model;
        model.parse(c.bytes);
        model.write(c.section, c.key, c.value);
        // Compared inside EXPECT_TRUE so that a mismatch does not print both texts, which can
        // exceed ten megabytes.
        EXPECT_TRUE(saved == model.render()) << "the saved text breaks the text rules";

        MIniFile again;
        ASSERT_EQ(again.Open(m_path.c_str()), 1);
        EXPECT_STREQ(again.ReadString(c.section, c.key, "<absent>").c_str(), c.value);
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
            << "a temporary file stayed behind";
    }
}

// What the documented rules read from the hostile texts (names that are no names stay text).
TEST_F(HostileFiles, ReadsFollowTheTextRules) {
    // A null section or expected stands for 255 times n or v, filled in by the loop below.
    struct Read {
        const char* name;
        std::string bytes;
        const char* section;
        const char* key;
        const char* expected;
    };
    // A byte order mark is neither blank, '[' nor ';', so it starts a key name. That line ends
    // without '=' and yields no key, which leaves k=1 in the root section. US, NUL, ER is stored
    // as US and found as us, because lookups ignore ASCII case.
    const Read reads[] = {
        {"ByteOrderMarkHidesTheFirstHeader", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "", "k", "1"},
        {"ByteOrderMarkHeaderIsNotASection", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "A", "k", "<absent>"},
        {"CarriageReturnHidesTheRest", "[A]\rk=1\r", "A", "k", "<absent>"},
        {"LongSectionNameKeepsFirst255", "[" + std::string(300, 'n') + "]\r\nk=1\r\n", nullptr, "k",
         "1"},
        {"LongValueKeepsFirst255", "[A]\r\nk=" + std::string(1000, 'v') + "\r\n", "A", "k",
         nullptr},
        {"NulEndsAValue", withNuls("[A]\r\nk=a\0b\r\n"), "A", "k", "a"},
        {"NulEndsASectionName", withNuls("[SERV\0ICE]\r\nk=1\r\n"), "SERV", "k", "1"},
        {"NulEndsAKeyName", withNuls("[A]\r\nUS\0ER=1\r\n"), "A", "us", "1"},
        {"KeyNameBeginningWithNulIsEmpty", withNuls("[A]\r\n\0k=1\r\n"), "A", "", "1"},
        {"InvalidGbkIsJustBytes", "[\x80\xff]\r\nk=\xfe\x81\r\n", "\x80\xff", "k", "\xfe\x81"},
    };
    const std::string name255(255, 'n');
    const std::string value255(255, 'v');
    for (const Read& r : reads) {
        SCOPED_TRACE(r.name);
        testfiles::WriteBytes(m_path, r.bytes);
        MIniFile doc;
        ASSERT_EQ(doc.Open(m_path.c_str()), 1);
        const char* section = r.section ? r.section : name255.c_str();
        const char* expected = r.expected ? r.expected : value255.c_str();
        EXPECT_STREQ(doc.ReadString(section, r.key, "<absent>").c_str(), expected);
    }
}

// The file shrinks between measuring its size and reading it (another writer truncates it).
std::string g_shrinkPath;
// Returning 0 lets the read go ahead on the shortened file, so the loss shows only as fewer bytes
// than were measured. The path is a global because the hook is a plain function that gets no
// context of its own.
int shrinkBeforeRead(MFileOp op, const char*) {
    if (op == MFileOp::Read)
        fs::resize_file(g_shrinkPath, 5);
    return 0;
}

TEST_F(HostileFiles, FileThatShrinksWhileLoadingIsNeitherLoadedNorOverwritten) {
    // The first five bytes are [A], CR, LF, which is well-formed INI text, so parsing alone could
    // not reveal the cut.
    const std::string before = "[A]\r\nk=1\r\n; a comment long enough to be cut\r\n";
    testfiles::WriteBytes(m_path, before);
    MIniFile doc;
    g_shrinkPath = m_path;
    // Installed for Open only, so a later Close that did write would meet no fault and would show
    // in the file.
    MFileSetFaultHook(shrinkBeforeRead);
    const MRESULT loaded = doc.Open(m_path.c_str());
    MFileSetFaultHook(nullptr);
    EXPECT_LT(loaded, 0) << "a short read must not count as loaded";

    // Nothing half-loaded is written back over what the other writer left.
    doc.WriteString("A", "k", "2");
    doc.Close();
    EXPECT_EQ(testfiles::ReadBytes(m_path), before.substr(0, 5));
}

} // namespace
