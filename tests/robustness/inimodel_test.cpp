// The text-rule model that judges the fuzz target: checked against known texts, then against the
// INI document on every golden fixture.
#include "inimodel.h"
#include "minifile.h"
#include "testfiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Runs the text-rule model and the INI document side by side on the same input and the same
// writes, and requires byte-identical output. The first test takes small texts with a hand-written
// expected result, so model and document are each held to a known answer. The second has no
// expected text: it takes the model's rendering as the answer for larger fixture files. In both,
// the model works in memory through parse, write and render, while the document works on a scratch
// file through Open, WriteString and Close, and the file is read back only after Close.
struct ModelCase {
    const char* name;
    // Holds raw bytes, NULs included. A literal with an embedded NUL needs the s suffix, because
    // construction from a plain literal would stop at the first NUL.
    std::string input;
    // An empty name addresses the keys above the first header. Matching ignores case, and an
    // existing header keeps its spelling: writing to "a" leaves [A] as [A].
    const char* section;
    const char* key;
    std::string value;
    std::string expected;
};

TEST(IniModel, RendersTheDocumentedTexts) {
    // One write normalises the whole text, not just the key written. In MovedLastLineStaysALine,
    // writing k=2 also pulls m=3 from the second [A] up into the first, ahead of [B], and gives
    // that line the line end it lacked.
    const ModelCase cases[] = {
        {"EmptyFileGetsHeaderAndKey", "", "S", "k", "v", "[S]\r\nk = v\r\n"},
        {"KeyLineIsNormalised", "[A]\nk=1\n", "A", "k", "2", "[A]\nk = 2\n"},
        {"HeaderLosesInnerBlanks", "[ A ]\r\nk=1\r\n", "a", "k", "1", "[A]\r\nk = 1\r\n"},
        {"CommentAfterValueStays", "[A]\r\nk=1  ; note\r\n", "A", "k", "2",
         "[A]\r\nk = 2; note\r\n"},
        {"RepeatedKeyKeepsFirstPlace", "[A]\r\nk=1\r\nj=2\r\nk=3\r\n", "A", "j", "4",
         "[A]\r\nk = 3\r\nj = 4\r\n"},
        {"NewKeyGoesAfterComments", "[A]\r\nk=1\r\n\r\n; c\r\n[B]\r\n", "A", "n", "2",
         "[A]\r\nk = 1\r\n\r\n; c\r\nn = 2\r\n[B]\r\n"},
        {"RootKeyStaysOnTop", "r=1\r\n[A]\r\n", "", "r", "2", "r = 2\r\n[A]\r\n"},
        {"TabAfterEqualsRestartsTheLine", "[A]\r\nk=\tj=2\r\n", "A", "j", "3",
         "[A]\r\nk = \tj = 3\r\n"},
        {"LastLineWithoutLineEnd", "[A]\r\nk=1", "A", "j", "2", "[A]\r\nk = 1\r\nj = 2\r\n"},
        {"LoneCarriageReturnGetsItsLineFeed", "[A]\r", "A", "n", "3", "[A]\r\nn = 3\r\n"},
        {"MovedLastLineStaysALine", "[A]\r\nk=1\r\n[B]\r\n[A]\r\nm=3", "A", "k", "2",
         "[A]\r\nk = 2\r\nm = 3\r\n[B]\r\n"},
        // A NUL byte ends a name or value as read; the line keeps its whole run.
        {"NulEndsANameOrValueAsRead", "[A]\r\nk\0x=1\0y\r\n"s, "A", "k", "2",
         "[A]\r\nk\0x = 2\r\n"s},
        {"SectionNameWithNulStaysWhole", "[S\0x]\r\n"s, "x", "k", "v",
         "[S\0x]\r\n[x]\r\nk = v\r\n"s},
        {"KeyNameBeginningWithNulStaysWhole", "[A]\r\n\0k=1\r\n"s, "A", "j", "2",
         "[A]\r\n\0k = 1\r\nj = 2\r\n"s},
        {"ValueWithNulOfAnotherKeyStaysWhole", "[A]\r\nk=1 \0y \r\n"s, "A", "j", "2",
         "[A]\r\nk = 1 \0y\r\nj = 2\r\n"s},
        {"LongSectionNameStaysWhole", "[" + std::string(300, 'n') + "]\r\n", "x", "k", "v",
         "[" + std::string(300, 'n') + "]\r\n[x]\r\nk = v\r\n"},
        {"RepeatedKeyKeepsItsComments", "[A]\r\nk=1\r\n; one\r\nk=2\r\n; two\r\n", "A", "j", "3",
         "[A]\r\nk = 2\r\n; one\r\n; two\r\nj = 3\r\n"},
        {"RepeatedHeaderKeepsItsComments", "[A]\r\nk=1\r\n[B]\r\n[a]\r\n; more\r\nj=2\r\n", "B",
         "b", "3", "[A]\r\nk = 1\r\n; more\r\nj = 2\r\n[B]\r\nb = 3\r\n"},
        {"IndentedRepeatedKeyLineGoesWhole",
         "[A]\r\n  k=1\r\n  ; one\r\n  k=2\r\n  ; two\r\n  j=5\r\n", "A", "j", "6",
         "[A]\r\n  k = 2\r\n  ; one\r\n  ; two\r\n  j = 6\r\n"},
        {"LongKeyNameBeginningWithEquals", "[A]\r\n=" + std::string(300, 'n') + "=1\r\n", "A", "j",
         "2", "[A]\r\n=" + std::string(300, 'n') + " = 1\r\nj = 2\r\n"},
        {"LongValueOfAnotherKeyStaysWhole", "[A]\r\nk=" + std::string(400, 'v') + "\r\n", "A", "j",
         "1", "[A]\r\nk = " + std::string(400, 'v') + "\r\nj = 1\r\n"},
        // 254 bytes and a double-byte character: the cut falls before the character.
        {"WrittenValueIsCutBetweenCharacters", "", "A", "k", std::string(254, 'x') + "中",
         "[A]\r\nk = " + std::string(254, 'x') + "\r\n"},
    };
    const testfiles::ScratchDir scratch("rovex-inimodel");
    for (const ModelCase& c : cases) {
        // Names the case in a failure message, since all cases share the same assertions.
        SCOPED_TRACE(c.name);
        inimodel::Document model;
        model.parse(c.input);
        model.write(c.section, c.key, c.value);
        EXPECT_EQ(model.render(), c.expected);

        // The document writes the same text.
        const fs::path file = scratch.Path() / "case.ini";
        testfiles::WriteBytes(file, c.input);
        MIniFile doc;
        ASSERT_EQ(doc.Open(file.string().c_str()), 1);
        // The document takes a C string while the model took the whole std::string, so a case
        // value containing a NUL would give the two different inputs.
        ASSERT_EQ(doc.WriteString(c.section, c.key, c.value.c_str()), 1);
        ASSERT_EQ(doc.Close(), 1);
        EXPECT_EQ(testfiles::ReadBytes(file), c.expected);
        fs::remove(file);
    }
}

// Every fixture, loaded, given the same writes and saved by the document, matches the model.
TEST(IniModel, AgreesWithTheDocumentOnEveryFixture) {
    const testfiles::ScratchDir dir("rovex-inimodel");
    const fs::path scratch = dir.Path() / "fixture.ini";
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(ROVEX_FIXTURES_DIR)) {
        if (!entry.is_regular_file())
            continue;
        // The model reads the fixture itself and the document edits a copy, so the fixtures stay
        // unchanged between runs.
        const std::string input = testfiles::ReadBytes(entry.path());
        SCOPED_TRACE(entry.path().string());
        // The scratch name is reused for each fixture, so without overwrite_existing the second
        // copy would throw.
        fs::copy_file(entry.path(), scratch, fs::copy_options::overwrite_existing);

        inimodel::Document model;
        model.parse(input);
        MIniFile doc;
        ASSERT_EQ(doc.Open(scratch.string().c_str()), 1);
        const char* const writes[][3] = {
            {"SETTING", "MsgLimit", "1600"},
            {"Gateway", "Socket", "8889"},
            {"新节", "键", "值"},
            {"", "rootkey", "1"},
        };
        // Both sides get each write in the same order, because new sections and keys are placed
        // relative to what is already there.
        for (const auto& w : writes) {
            ASSERT_EQ(doc.WriteString(w[0], w[1], w[2]), 1);
            model.write(w[0], w[1], w[2]);
        }
        ASSERT_EQ(doc.Close(), 1);
        EXPECT_EQ(testfiles::ReadBytes(scratch), model.render());
        ++compared;
    }
    fs::remove(scratch);
    // An empty fixture directory would otherwise pass without comparing anything.
    EXPECT_GT(compared, 0) << "no fixtures under " << ROVEX_FIXTURES_DIR;
}

} // namespace
