// MIniFile edits: byte-exact round trips, placement of new lines, reading and writing values.
#include "minifile.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

using testfiles::Fixture;
using testfiles::ReadBytes;
using testfiles::ScratchDir;
using testfiles::WriteBytes;

namespace {

struct Write {
    std::string section, key, value;
};

struct RoundTrip {
    const char* fixture; // tests/fixtures/ini/<fixture>.ini, and .expected after the writes
    // Must hold at least one write: the second half of the test takes writes.front(), which is
    // undefined on an empty vector.
    std::vector<Write> writes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTrip; without it a failing row would be printed as raw bytes.
void PrintTo(const RoundTrip& row, std::ostream* out) {
    *out << row.fixture;
}

class IniRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(IniRoundTrip, KeepsEveryUntouchedByte) {
    const std::string name = std::string("ini/") + GetParam().fixture;
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, Fixture(name + ".ini"));
    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    for (const Write& write : GetParam().writes)
        EXPECT_EQ(ini.WriteString(write.section.c_str(), write.key.c_str(), write.value.c_str()),
                  1);
    EXPECT_EQ(ini.Close(), 1);
    EXPECT_EQ(ReadBytes(path), Fixture(name + ".expected"));

    // What was written reads back, and a second load and save changes nothing more.
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    for (const Write& write : GetParam().writes) {
        EXPECT_EQ(ini.ReadString(write.section.c_str(), write.key.c_str(), "<absent>").c_str(),
                  write.value.substr(0, 255));
    }
    const Write& first = GetParam().writes.front();
    // Writing the value that is already there still marks the document as modified. Without this
    // line Close would have nothing to save, and the check below would only see the file from the
    // first pass again.
    ini.WriteString(first.section.c_str(), first.key.c_str(), first.value.c_str());
    EXPECT_EQ(ini.Close(), 1);
    EXPECT_EQ(ReadBytes(path), Fixture(name + ".expected"));
}

// The lambda names each test after its fixture, so a new row needs a fixture name that is unique
// in this list and made of letters, digits and underscores. The first row runs as
// Fixtures/IniRoundTrip.KeepsEveryUntouchedByte/comments.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, IniRoundTrip,
    testing::Values(
        RoundTrip{"comments", {{"main", "PORT", "9100"}}},
        RoundTrip{"lf_only", {{"A", "z", "3"}, {"C", "w", "4"}}},
        RoundTrip{"repeated", {{"B", "b", "5"}}}, RoundTrip{"root_keys", {{"", "k2", "x"}}},
        RoundTrip{"cr_without_lf", {{"S", "b", "9"}}},
        // "傾" with its second byte 0x41 spelled as 0x61: the same key.
        RoundTrip{"gbk", {{"深交所", "\x83\x61", "新"}}}, RoundTrip{"long", {{"Other", "k", "2"}}},
        RoundTrip{"placement", {{"A", "n", "3"}, {"b", "m", "4"}}},
        RoundTrip{"no_final_newline", {{"A", "n", "2"}, {"B", "x", "1"}}},
        RoundTrip{"final_comment", {{"A", "n", "2"}}}, RoundTrip{"final_cr", {{"A", "n", "2"}}},
        RoundTrip{"final_header", {{"A", "n", "2"}}},
        RoundTrip{"moved_last_line", {{"B", "b", "2"}}}, RoundTrip{"tab_value", {{"", "k", "v"}}},
        // Names and values that hold a NUL byte keep their whole run unless a write replaces it.
        RoundTrip{"nul_bytes", {{"SERVICE", "port", "7001"}, {"SERV", "PASS", "new"}}},
        RoundTrip{"nul_long", {{"Other", "k", "2"}}}),
    [](const testing::TestParamInfo<RoundTrip>& row) { return std::string(row.param.fixture); });

TEST(MIniFileWrite, NewDocumentHoldsExactlyTheWrittenLines) {
    ScratchDir dir;
    const std::string path = dir.File("new.ini");
    WriteBytes(path, "");
    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    EXPECT_EQ(ini.WriteString("S", "k", "v"), 1);
    EXPECT_TRUE(ini.IsModified());
    EXPECT_EQ(ini.Close(), 1);
    EXPECT_FALSE(ini.IsModified());
    // A document that starts empty gets CRLF line ends, and a key's line has one blank on each
    // side of the equals sign.
    EXPECT_EQ(ReadBytes(path), "[S]\r\nk = v\r\n");
}

TEST(MIniFileWrite, NewBindsWithoutTouchingTheDisk) {
    ScratchDir dir;
    const std::string path = dir.File("sub.ini");
    MIniFile ini;
    EXPECT_EQ(ini.New(path.c_str()), 1);
    EXPECT_FALSE(MFile::Exists(path.c_str()));
    EXPECT_EQ(ini.Close(), 1); // nothing written: nothing to save
    EXPECT_FALSE(MFile::Exists(path.c_str()));
    ASSERT_EQ(ini.New(path.c_str()), 1);
    ini.WriteInteger("SRV", "Port", -42);
    // Written after the SRV key but expected before the [SRV] header: a key that follows a header
    // belongs to that section, so root keys have to come first in the file.
    ini.WriteString("", "top", "1");
    EXPECT_EQ(ini.Close(), 1);
    EXPECT_EQ(ReadBytes(path), "top = 1\r\n[SRV]\r\nPort = -42\r\n");
}

TEST(MIniFileWrite, RewriteKeepsPlaceSpellingAndTrailingText) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, "[Sec]\nMyKey=1 ; note\nother=2\n");
    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    ini.WriteString("SEC", "mykey", "one");
    ini.WriteString("sec", "MYKEY", "two");
    EXPECT_STREQ(ini.ReadString("Sec", "MyKey", "").c_str(), "two");
    EXPECT_EQ(ini.Close(), 1);
    // The file's spelling and its LF line ends stay. The save puts a blank on both sides of each
    // equals sign, so other=2 changes although it was not written. The blank before the semicolon
    // goes, as it belongs to neither the value nor the text after it.
    EXPECT_EQ(ReadBytes(path), "[Sec]\nMyKey = two; note\nother = 2\n");
}

TEST(MIniFileWrite, SameValueStillMarksModified) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, "k=v\n");
    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    ini.WriteString("", "k", "v");
    EXPECT_TRUE(ini.IsModified());
    EXPECT_EQ(ini.Close(), 1);
    EXPECT_EQ(ReadBytes(path), "k = v\n");
}

TEST(MIniFileWrite, LongNamesAndValuesKeepTheirFirst255Bytes) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    const std::string section(300, 's');
    const std::string key = std::string(255, 'k') + "tail";
    const std::string value(400, 'v');
    MIniFile ini;
    ini.New(path.c_str());
    ini.WriteString(section.c_str(), key.c_str(), value.c_str());
    ini.WriteString(section.c_str(), key.c_str(), "second");
    // The long name finds the key stored under its first 255 bytes: one key, not two.
    EXPECT_STREQ(ini.ReadString(section.c_str(), key.c_str(), "").c_str(), "second");
    EXPECT_STREQ(
        ini.ReadString(section.substr(0, 255).c_str(), key.substr(0, 255).c_str(), "").c_str(),
        "second");
    ini.WriteString("x", "long", value.c_str());
    EXPECT_EQ(ini.ReadString("x", "long", "").c_str(), value.substr(0, 255));
    EXPECT_EQ(ini.Close(), 1);
    EXPECT_EQ(ReadBytes(path), "[" + section.substr(0, 255) + "]\r\n" + key.substr(0, 255) +
                                   " = second\r\n[x]\r\nlong = " + value.substr(0, 255) + "\r\n");
}

TEST(MIniFileWrite, ShorterRewritesOfAWrittenValue) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    MIniFile ini;
    ini.New(path.c_str());
    const char* values[] = {"a long first value", "short", "", "a value longer than both"};
    for (const char* value : values) {
        ini.WriteString("S", "k", value);
        // An empty value must read back as empty and not as the default, which is why the default
        // is a text that is not in the list.
        EXPECT_STREQ(ini.ReadString("S", "k", "<absent>").c_str(), value);
    }
    // Clear empties the document but keeps its path and its modified flag.
    ini.Clear();
    EXPECT_STREQ(ini.ReadString("S", "k", "<absent>").c_str(), "<absent>");
    EXPECT_STREQ(ini.GetPath(), path.c_str());
    EXPECT_TRUE(ini.IsModified());
    EXPECT_EQ(ini.Close(), 1);
    EXPECT_EQ(ReadBytes(path), "");
}

TEST(MIniFileWrite, ManySectionsAndKeysStayFindable) {
    ScratchDir dir;
    MIniFile ini;
    ini.New(dir.File("a.ini").c_str());
    for (int s = 0; s < 40; ++s) {
        for (int k = 0; k < 60; ++k) {
            MString section;
            MString key;
            section.Format("Section%d", s);
            key.Format("Key%d", k);
            // k stays below 1000, so each pair has its own number, for example 3007 for Section3
            // and Key7. A read that lands on a wrong section or key therefore shows up as a wrong
            // value.
            ini.WriteInteger(section, key, s * 1000 + k);
        }
    }
    for (int s = 0; s < 40; ++s) {
        for (int k = 0; k < 60; ++k) {
            MString section;
            MString key;
            section.Format("SECTION%d", s);
            key.Format("key%d", k);
            ASSERT_EQ(ini.ReadInteger(section, key, -1), s * 1000 + k);
        }
    }
    EXPECT_EQ(ini.ReadInteger("Section1", "Key60", -1), -1);
}

struct IntegerCase {
    const char* stored; // null: the key is missing
    int32_t expected;
};

// A null pointer must not be streamed as a C string, so the row without a stored value gets a text
// of its own.
void PrintTo(const IntegerCase& row, std::ostream* out) {
    *out << (row.stored ? row.stored : "(missing)");
}

class IniReadInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(IniReadInteger, ConvertsByTheStrtolRule) {
    ScratchDir dir;
    MIniFile ini;
    ini.New(dir.File("a.ini").c_str());
    if (GetParam().stored != nullptr)
        ini.WriteString("S", "k", GetParam().stored);
    // The default 77 is expected only in the row whose key is missing. A stored text without
    // digits gives 0, so the two outcomes can't be confused.
    EXPECT_EQ(ini.ReadInteger("S", "k", 77), GetParam().expected);
}

// Digits are read in base 10 up to the first other byte: 12abc gives 12, and 0x1A gives 0 because
// reading stops at the x. A sign must touch its digits, so "- 5" gives 0. Numbers outside 32 bits
// go to the nearer limit: 2147483648, one above INT32_MAX, gives INT32_MAX. The rows of nines
// don't fit 64 bits either and must end at the same limits.
INSTANTIATE_TEST_SUITE_P(
    Values, IniReadInteger,
    testing::Values(IntegerCase{nullptr, 77}, IntegerCase{"12", 12}, IntegerCase{"12abc", 12},
                    IntegerCase{"", 0}, IntegerCase{"abc", 0}, IntegerCase{"-5", -5},
                    IntegerCase{"+7", 7}, IntegerCase{"- 5", 0}, IntegerCase{"0x1A", 0},
                    IntegerCase{"007", 7}, IntegerCase{"2147483647", INT32_MAX},
                    IntegerCase{"2147483648", INT32_MAX}, IntegerCase{"-2147483648", INT32_MIN},
                    IntegerCase{"-2147483649", INT32_MIN},
                    IntegerCase{"99999999999999999999999", INT32_MAX},
                    IntegerCase{"-99999999999999999999999", INT32_MIN}));

TEST(MIniFileRead, LeadingWhiteSpaceOfAStoredNumberIsSkipped) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    // The vertical tab is not a blank to the parser, so the stored value begins with it, and
    // ReadInteger has to skip it and the space before reading -12 and stopping at x. A plain tab
    // would not do here, because it ends the value.
    WriteBytes(path, "[S]\nk=\v -12x\n");
    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    EXPECT_EQ(ini.ReadInteger("S", "k", 0), -12);
    EXPECT_EQ(ini.ReadInteger("T", "k", -3), -3); // missing section
}

} // namespace

namespace {

// Cuts to 255 bytes fall between GBK characters: a lead byte (0x81 to 0xFE) takes the byte after
// it, also where that byte looks like a lead byte or like ASCII.
struct CutCase {
    const char* name;
    std::string text;
    size_t kept; // bytes kept of text
};

// The counts hold only while the literals compile to GBK, where 中 takes two bytes. In
// CharacterAcross255 it would fill bytes 255 and 256, so the cut moves back to 254. In
// LoneLeadByteEndsAt255 the lead byte is the last byte of the text and nothing follows to complete
// it, so it stays and 255 bytes are kept.
const CutCase kCuts[] = {
    {"Ascii255", std::string(255, 'x'), 255},
    {"Ascii300", std::string(300, 'x'), 255},
    {"CharacterEndsAt255", std::string(253, 'x') + "中", 255},
    {"CharacterAcross255", std::string(254, 'x') + "中" + "yz", 254},
    {"OnlyCharacters",
     [] {
         // 130 characters make 260 bytes. 127 of them fill 254 bytes and the next would cross the
         // limit, so 254 are kept.
         std::string s;
         for (int i = 0; i < 130; ++i)
             s += "中";
         return s;
     }(),
     254},
    {"OddStart",
     "x" +
         [] {
             // The x in front shifts the pairs by one: 1 + 127 * 2 = 255, so the same characters
             // now end exactly at the limit.
             std::string s;
             for (int i = 0; i < 130; ++i)
                 s += "中";
             return s;
         }(),
     255},
    {"TrailByteIsAnAsciiLetter", std::string(254, 'x') + "\x81\x41" + "z", 254},
    {"LoneLeadByteEndsAt255", std::string(254, 'x') + "\xbd", 255},
};

TEST(MIniFileCut, WrittenAndLookedUpNamesAndValuesNeverSplitACharacter) {
    for (const CutCase& c : kCuts) {
        SCOPED_TRACE(c.name);
        const std::string kept = c.text.substr(0, c.kept);
        ScratchDir dir;
        const std::string path = dir.File("a.ini");
        MIniFile ini;
        ASSERT_EQ(ini.New(path.c_str()), 1);
        ASSERT_EQ(ini.WriteString(c.text.c_str(), c.text.c_str(), c.text.c_str()), 1);
        EXPECT_EQ(ini.ReadString(kept.c_str(), kept.c_str(), "").c_str(), kept);
        EXPECT_EQ(ini.ReadString(c.text.c_str(), c.text.c_str(), "").c_str(), kept);
        ASSERT_EQ(ini.Close(), 1);
        EXPECT_EQ(ReadBytes(path), "[" + kept + "]\r\n" + kept + " = " + kept + "\r\n");
        // Read back from the file: the blanks written around "=" stay out of the name.
        MIniFile again;
        // LoneLeadByteEndsAt255 matters most here: in the file a blank follows its 0xBD. Were that
        // blank taken as the second byte of a character, the name would be cut to 254 bytes and
        // the lookup below would miss.
        ASSERT_EQ(again.Open(path.c_str()), 1);
        EXPECT_EQ(again.ReadString(kept.c_str(), kept.c_str(), "").c_str(), kept);
    }
}

TEST(MIniFileCut, ParsedTextIsReadCutBetweenCharactersAndWrittenBackWhole) {
    for (const CutCase& c : kCuts) {
        SCOPED_TRACE(c.name);
        const std::string kept = c.text.substr(0, c.kept);
        ScratchDir dir;
        const std::string path = dir.File("a.ini");
        const std::string file = "[" + c.text + "]\r\n" + c.text + "=" + c.text + "\r\n";
        WriteBytes(path, file);
        MIniFile ini;
        ASSERT_EQ(ini.Open(path.c_str()), 1);
        EXPECT_EQ(ini.ReadString(c.text.c_str(), c.text.c_str(), "").c_str(), kept);
        // A write elsewhere makes the document modified, so that Close saves the long lines
        // although nothing changed them.
        ini.WriteString("B", "k", "1");
        ASSERT_EQ(ini.Close(), 1);
        EXPECT_EQ(ReadBytes(path),
                  "[" + c.text + "]\r\n" + c.text + " = " + c.text + "\r\n[B]\r\nk = 1\r\n");
    }
}

// A long value the program did not change is saved whole; writing back what it reads as changes
// nothing; another value replaces it (cut like every written value).
TEST(MIniFileLongValue, StaysWholeUntilAnotherValueReplacesIt) {
    // 398 + 2 = 400 bytes, with the two-byte character far behind the cut: it can survive only if
    // the save uses the loaded text and not what ReadString returns.
    const std::string value = std::string(398, 'v') + "值";
    const std::string loaded = "; keep\r\n[Unknown]\r\nlong=" + value + " ; note\r\n[S]\r\nk=1\r\n";
    const std::string normal = "; keep\r\n[Unknown]\r\nlong = " + value + "; note\r\n[S]\r\n";
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, loaded);
    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    const std::string read = ini.ReadString("Unknown", "long", "").c_str();
    EXPECT_EQ(read, value.substr(0, 255));
    ini.WriteString("S", "k", "2");
    // These 255 bytes equal what the key reads as, so the write leaves the 400 loaded bytes in
    // place.
    ini.WriteString("Unknown", "long", read.c_str());
    ASSERT_EQ(ini.Close(), 1);
    EXPECT_EQ(ReadBytes(path), normal + "k = 2\r\n");

    ASSERT_EQ(ini.Open(path.c_str()), 1);
    ini.WriteString("Unknown", "long", "short");
    ASSERT_EQ(ini.Close(), 1);
    EXPECT_EQ(ReadBytes(path), "; keep\r\n[Unknown]\r\nlong = short; note\r\n[S]\r\nk = 2\r\n");
}

} // namespace
