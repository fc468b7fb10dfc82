// MIniFile parsing: what the parser accepts, Open's results, and a check against the states.
#include "minifile.h"
#include "minifile_bytes.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

using testfiles::ScratchDir;
using testfiles::WriteBytes;

namespace {

// Feeds INI texts to MIniFile and compares what it reads, lists and saves with expected results.
// Two tables cover the syntax: one looks up values through ReadString, the other checks the key
// lines that OpenBytes lists with their offsets. Random texts then go through both MIniFile and
// Model, a plain state machine that predicts the values and the saved bytes. The last test
// measures how evenly HashName spreads numbered names. Keys that stand before a header belong to
// the root section, whose name is "".
constexpr const char* kAbsent = "<absent>";

struct Lookup {
    std::string section;
    std::string key;
    std::string value; // kAbsent: ReadString returns the default
};

// One text and the lookups to make in it. The name also becomes the last part of the test's name,
// so it must be unique and made of letters and digits.
struct SyntaxCase {
    const char* name;
    std::string text;
    std::vector<Lookup> lookups;
};

// Makes failure messages show the row's name in place of a dump of the object.
void PrintTo(const SyntaxCase& row, std::ostream* out) {
    *out << row.name;
}

class IniSyntax : public testing::TestWithParam<SyntaxCase> {};

TEST_P(IniSyntax, ReadsWhatTheTextDefines) {
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, GetParam().text);
    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    for (const Lookup& lookup : GetParam().lookups) {
        SCOPED_TRACE("[" + lookup.section + "] " + lookup.key);
        // Passing kAbsent as the default separates a key that is not defined from one with an
        // empty value, which returns "".
        EXPECT_EQ(ini.ReadString(lookup.section.c_str(), lookup.key.c_str(), kAbsent).c_str(),
                  lookup.value);
    }
    // Parsing and reading must not mark the document as changed, even when the text has blanks or
    // repeated keys that a save would write differently.
    EXPECT_FALSE(ini.IsModified());
}

const std::string k300(300, 'n');
const std::string k255(255, 'n');
// Holds 270 bytes, 250 letters and 20 digits, so the 255 bytes that are kept end in "12345" and a
// cut at the wrong place shows.
const std::string v300 = std::string(250, 'v') + "12345678901234567890";

// Rules work on bytes: 41 folds to 61 even as the second byte of a GBK character, and 5D ends a
// header even there. A tab ends a value and lets a new key start, so "k=\tj=2\tm=3 x" defines
// three keys. In the last row the name has 257 bytes; the first 255 are 254 letters and a blank,
// and stripping that blank leaves 254. Names passed to a lookup are cut too, so 300 bytes find the
// key kept with 255.
INSTANTIATE_TEST_SUITE_P(
    WhatThisAccepts, IniSyntax,
    testing::Values(
        SyntaxCase{"SectionAndKey", "[S]\r\nk=v\r\n", {{"S", "k", "v"}, {"S", "x", kAbsent}}},
        SyntaxCase{"BlanksAroundNamesAndValue",
                   " \t[ \tS 1 \t]  \n  k 1 \t=   v 1  \n",
                   {{"S 1", "k 1", "v 1"}}},
        SyntaxCase{"AsciiCaseFolds", "[Sec]\nKey=v\n", {{"SEC", "kEY", "v"}, {"sec", "key", "v"}}},
        SyntaxCase{"OnlyAsciiFolds", "[\xC0]\nk=v\n", {{"\xE0", "k", kAbsent}, {"\xC0", "K", "v"}}},
        SyntaxCase{
            "GbkSecondByteFolds", "[\x81\x41]\n\x82\x5A=v\n", {{"\x81\x61", "\x82\x7A", "v"}}},
        SyntaxCase{"GbkSecondByteBracketEndsTheName",
                   "[ab\x81]cd]\nk=v\n",
                   {{"ab\x81", "k", "v"}, {"ab\x81]cd", "k", kAbsent}}},
        SyntaxCase{"KeyLineAfterHeader", "[S] k=v\n[T];c\nj=w", {{"S", "k", "v"}, {"T", "j", "w"}}},
        SyntaxCase{"SemicolonEndsValue", "k=v  ;c=1\n", {{"", "k", "v"}, {"", "c", kAbsent}}},
        SyntaxCase{"TabEndsValueAndStartsALine",
                   "k=\tj=2\tm=3 x\n",
                   {{"", "k", ""}, {"", "j", "2"}, {"", "m", "3 x"}}},
        SyntaxCase{"EqualsInValue", "k=a=b\n", {{"", "k", "a=b"}}},
        SyntaxCase{"HashIsOrdinary", "#k=v\n# note\n", {{"", "#k", "v"}}},
        SyntaxCase{"SemicolonInNameIsOrdinary", "a;b=1\n", {{"", "a;b", "1"}}},
        SyntaxCase{"TabInsideName", "a\tb\t=1\n", {{"", "a\tb", "1"}}},
        SyntaxCase{"LeadingEqualsStartsAName", "==v\n", {{"", "=", "v"}}},
        SyntaxCase{"CommentLine", " ;k=v\nj=1\n", {{"", "k", kAbsent}, {"", "j", "1"}}},
        SyntaxCase{"CrWithoutLfHidesToTheLineEnd",
                   "a=1\rb=2\nc=3\r\n[S\rT]\nd=4\n",
                   {{"", "a", "1"}, {"", "b", kAbsent}, {"", "c", "3"}, {"", "d", "4"}}},
        SyntaxCase{"HeaderWithoutBracketKeepsTheSection",
                   "[S]\nk=1\n[T\nj=2\n",
                   {{"S", "j", "2"}, {"T", "j", kAbsent}}},
        SyntaxCase{"LineWithoutEqualsDefinesNothing", "[S]\njunk\nk=1\n", {{"S", "junk", kAbsent}}},
        SyntaxCase{"KeyBeforeFirstHeaderIsInTheRoot",
                   "k=1\n[S]\nk=2\n",
                   {{"", "k", "1"}, {"S", "k", "2"}}},
        SyntaxCase{
            "EmptyHeaderSelectsTheRoot", "[S]\n[ ]\nk=1\n", {{"", "k", "1"}, {"S", "k", kAbsent}}},
        SyntaxCase{"RepeatedSectionContinues",
                   "[A]\na=1\n[B]\nb=1\n[a]\nc=1\nA=2\n",
                   {{"A", "a", "2"}, {"A", "c", "1"}, {"B", "c", kAbsent}}},
        SyntaxCase{"RepeatedKeyTakesTheLaterValue", "k=1\nK=2\n", {{"", "k", "2"}}},
        SyntaxCase{"EmptyValueIsNotTheDefault", "k=\nj=   \n", {{"", "k", ""}, {"", "j", ""}}},
        SyntaxCase{"ValueRunsToTheEndOfTheText", "[S]\nk= v v ", {{"S", "k", "v v"}}},
        SyntaxCase{"LongNamesAndValuesKeep255Bytes",
                   "[" + k300 + "]\n" + k300 + "=" + v300 + "\n",
                   {{k255, k255, v300.substr(0, 255)}, {k300, k300, v300.substr(0, 255)}}},
        SyntaxCase{"NameCutAt255ThenStripped",
                   std::string(254, 'a') + "  b=1\n",
                   {{"", std::string(254, 'a'), "1"}}}),
    [](const testing::TestParamInfo<SyntaxCase>& row) { return std::string(row.param.name); });

// Sections large enough that the parser's tables grow: a repeated key still lands on its
// first line, before and after a section comes back.
TEST(MIniFileOpen, LargeSectionsKeepOneLinePerKey) {
    std::string text = "[A]\r\n";
    for (int i = 0; i < 300; ++i)
        text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    // K7 repeats a key inside the open section. [a] then comes back to [A] after [B], where k8
    // repeats an old key and "new" adds one.
    text += "K7=late\r\n[B]\r\nx=1\r\n[a]\r\nk8=again\r\nnew=1\r\n";
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, text);
    MIniFile ini;
    ASSERT_EQ(ini.Open(path.c_str()), 1);
    EXPECT_STREQ(ini.ReadString("A", "k7", "").c_str(), "late");
    EXPECT_STREQ(ini.ReadString("A", "k8", "").c_str(), "again");
    EXPECT_STREQ(ini.ReadString("A", "k299", "").c_str(), "299");
    EXPECT_STREQ(ini.ReadString("A", "new", "").c_str(), "1");
    // Changes one value so that the document counts as modified and Close writes the file.
    ini.WriteString("B", "x", "2");
    ASSERT_EQ(ini.Close(), 1);

    std::string expected = "[A]\r\n";
    for (int i = 0; i < 300; ++i) {
        // The values of the repeated lines stand where k7 and k8 first stood, and the key keeps
        // its first spelling, k7 and not K7.
        std::string value = i == 7 ? "late" : i == 8 ? "again" : std::to_string(i);
        expected += "k" + std::to_string(i) + " = " + value + "\r\n";
    }
    // "new" came after [B] in the text but is saved at the end of [A]. The second header is gone,
    // and key lines are written with " = ".
    expected += "new = 1\r\n[B]\r\nx = 2\r\n";
    EXPECT_EQ(testfiles::ReadBytes(path), expected);
}

// The key lines a parse lists: section, key and the value's text as it stands in the bytes.
struct RunCase {
    const char* name;
    std::string text;
    std::vector<std::vector<std::string>> runs; // section, key, the run's bytes
};

void PrintTo(const RunCase& row, std::ostream* out) {
    *out << row.name;
}

// Has its own table because a run differs from what ReadString returns: it is the value's text in
// the input, with no cut at 255 bytes or at a NUL and with blanks at its end kept.
class IniValueRuns : public testing::TestWithParam<RunCase> {};

TEST_P(IniValueRuns, ListEveryKeyLineAsTheParserReadsIt) {
    const RunCase& row = GetParam();
    MIniFile ini;
    // Starts with an entry that is in no row: OpenBytes must replace the list and not add to it.
    // The EmptyText row shows this best, since it expects an empty list.
    std::vector<MIniValueRun> runs = {{"stale", "stale", 0, 0}};
    // The text comes from memory, so the file name is just a name here and nothing is written to
    // the disk.
    ASSERT_EQ(ini.OpenBytes("a.ini", row.text, runs), 1);
    std::vector<std::vector<std::string>> listed;
    // The offset and the length count bytes of the original text, so cutting the run out of
    // row.text proves both at once.
    for (const MIniValueRun& run : runs)
        listed.push_back({run.m_Section, run.m_Key, row.text.substr(run.m_Offset, run.m_Length)});
    EXPECT_EQ(listed, row.runs);
}

// "b " keeps its blank, and the value with the NUL and the 270-byte one are listed whole. The NUL
// text is built with an explicit length of 6, because a plain literal would end at the NUL. A
// repeated key is listed once per line under its first spelling: K=1 and k=2 both appear as K in
// S.
INSTANTIATE_TEST_SUITE_P(
    KeyLines, IniValueRuns,
    testing::Values(
        RunCase{"EmptyText", "", {}},
        RunCase{"TabStartsAnotherKey",
                "[S]\r\nUSER = a\tPSW = b \r\n",
                {{"S", "USER", "a"}, {"S", "PSW", "b "}}},
        RunCase{"LineWithoutBracketKeepsTheSection", "[S]\n[note\n[x\r]\nk=1\n", {{"S", "k", "1"}}},
        RunCase{"RepeatedKeyEveryLineUnderItsFirstSpelling",
                "[S]\nK=1\n[T]\n[s]\nk=2;c\n",
                {{"S", "K", "1"}, {"S", "K", "2"}}},
        RunCase{"NulAndLongValueWhole",
                std::string("k=a\0b\n", 6) + "v=" + v300,
                {{"", "k", std::string("a\0b", 3)}, {"", "v", v300}}},
        RunCase{"CrSkipsTheRestOfTheLine", "[S]\rk=1\nj=\r2\n", {{"S", "j", ""}}}),
    [](const testing::TestParamInfo<RunCase>& row) { return std::string(row.param.name); });

TEST(MIniFileOpen, MissingFileGivesTheFileLayersCode) {
    ScratchDir dir;
    MIniFile ini;
    EXPECT_EQ(ini.Open(dir.File("missing.ini").c_str()), MSystemError(2));
    // A failed Open on a new object leaves the path empty.
    EXPECT_STREQ(ini.GetPath(), "");
}

TEST(MIniFileOpen, EmptyFileIsAnEmptyDocument) {
    ScratchDir dir;
    const std::string path = dir.File("empty.ini");
    WriteBytes(path, "");
    MIniFile ini;
    EXPECT_EQ(ini.Open(path.c_str()), 1);
    // With no content the Open still succeeds and sets the path, so this case differs from a
    // missing file.
    EXPECT_STREQ(ini.GetPath(), path.c_str());
    EXPECT_STREQ(ini.ReadString("S", "k", "def").c_str(), "def");
    EXPECT_FALSE(ini.IsModified());
}

TEST(MIniFileOpen, OpenReplacesTheDocument) {
    ScratchDir dir;
    WriteBytes(dir.File("a.ini"), "[A]\nk=a\n");
    WriteBytes(dir.File("b.ini"), "[B]\nk=b\n");
    MIniFile ini;
    ASSERT_EQ(ini.Open(dir.File("a.ini").c_str()), 1);
    // Leaves a change unsaved. The next Open must drop it together with the modified mark and the
    // old sections.
    ini.WriteString("A", "n", "1");
    ASSERT_EQ(ini.Open(dir.File("b.ini").c_str()), 1);
    EXPECT_FALSE(ini.IsModified());
    EXPECT_STREQ(ini.ReadString("A", "k", "none").c_str(), "none");
    EXPECT_STREQ(ini.ReadString("B", "k", "none").c_str(), "b");
    EXPECT_STREQ(ini.GetPath(), dir.File("b.ini").c_str());
}

// The parser's states written out byte by byte, one transition per table row, with names and
// values kept in strings. The document's faster scanning must give the same result. Names and
// values are read up to a NUL byte and written back whole (the texts are too short for the
// 255-byte cut).
struct Model {
    // A key line as saved. trail is the text from the end of the value up to the next item: line
    // ends, comments and lines that define nothing. name and value are what a lookup sees, cut at
    // a NUL; the whole forms are what a save writes.
    struct Key {
        std::string name, value, trail, wholeName, wholeValue;
    };
    struct Section {
        std::string name, trail;
        std::vector<Key> keys;
        std::string wholeName;
    };
    // Entry 0 is the root section. It always exists, has an empty name and is saved without a
    // header.
    std::vector<Section> sections{Section{}};
    // 0: between items; 1: in a header; 2: after a CR, skipping to the LF; 3: in a key name; 4: in
    // a value; 5: in a comment.
    int state = 0;
    // Index just behind the last complete header or value. The text from here to the next item is
    // that item's trail.
    size_t itemEnd = 0;
    bool lastIsKey = false;
    // The current section and key are indexes, as pointers into these vectors would become invalid
    // when the vectors grow.
    size_t section = 0;
    long key = -1;
    std::string accSection, accKey, accValue;
    std::string text;
    // A repeated header or key: the gap after it is added to the text the item held.
    bool appending = false;
    size_t appendEnd = 0;
    // Kept apart from section and key because those already point at the next item when the
    // pending gap is added.
    size_t appendSection = 0;
    long appendKey = -1; // -1: the section itself
    bool keyRepeated = false;

    // Folds A to Z only, so C0 and E0 stay different bytes. Names are compared folded but stored
    // as first spelled.
    static std::string Fold(std::string s) {
        for (char& c : s)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        return s;
    }
    // Strips blanks at the end only. Those at the start never reach the collected text, since Feed
    // skips them.
    static std::string Whole(std::string s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.pop_back();
        return s;
    }
    // Cuts at the NUL first and strips afterwards, so "a \0b" becomes "a".
    static std::string Stored(const std::string& s) { return Whole(s.substr(0, s.find('\0'))); }
    // Bytes past 255 are dropped while the state machine reads on, so a long name still ends at
    // its "=" or "]".
    static void Append(std::string& acc, char c) {
        if (acc.size() < 255)
            acc += c;
    }
    std::string& Trail() {
        return lastIsKey ? sections[section].keys[key].trail : sections[section].trail;
    }
    // Called when a header or key seems to start. If that turns out to be junk, itemEnd has not
    // moved and the next call takes the longer gap again from the same place. In "k=1\njunk\nj=2"
    // the trail of k is first "\n" and then "\njunk\n".
    void TakeGap(size_t index) {
        if (index <= itemEnd)
            return;
        if (appending)
            appendEnd = index;
        else
            Trail() = text.substr(itemEnd, index - itemEnd);
    }
    // Needs itemEnd, section, key and lastIsKey already set for the repeated item. If the item
    // holds no trail yet there is nothing to add to, and the next TakeGap simply sets it.
    void StartAppend() {
        appending = !Trail().empty();
        appendEnd = itemEnd;
        appendSection = section;
        appendKey = lastIsKey ? key : -1;
    }
    // The repeated line goes, with its line end when the text before it ends a line.
    void FinishAppend() {
        if (!appending)
            return;
        appending = false;
        // Must run while itemEnd still marks the end of the repeated item, so Feed calls
        // FinishAppend before it moves itemEnd.
        std::string gap = appendEnd > itemEnd ? text.substr(itemEnd, appendEnd - itemEnd) : "";
        std::string& trail = appendKey < 0 ? sections[appendSection].trail
                                           : sections[appendSection].keys[appendKey].trail;
        const size_t last = trail.find_last_not_of(" \t");
        // In "k=1\n  k=2\nj=3" the trail of k is "\n  " and the new gap is "\n". The trail already
        // ends the line, so the indentation and the second line break go and "\n" remains. In
        // "k=1\tk=2\n" the trail is "\t", so the gap's line break has to stay.
        if (last != std::string::npos && trail[last] == '\n') {
            trail.resize(last + 1); // the repeated line's indentation
            if (gap.compare(0, 2, "\r\n") == 0)
                gap.erase(0, 2);
            else if (gap.compare(0, 1, "\n") == 0)
                gap.erase(0, 1);
        }
        trail += gap;
    }
    // Takes one byte and its index in the text. The index matters only where an item starts or
    // ends.
    void Feed(unsigned char c, size_t i) {
        bool blank = c == ' ' || c == '\t';
        switch (state) {
        case 0:
            if (c == '[') {
                TakeGap(i);
                accSection.clear();
                state = 1;
            } else if (c == ';') {
                state = 5;
            } else if (c == '\r') {
                state = 2;
            } else if (!(blank || c == '\n')) {
                TakeGap(i);
                // The first byte of a name is taken whatever it is, even "=". That is why "==v"
                // defines a key named "=".
                accKey.assign(1, static_cast<char>(c));
                state = 3;
            }
            return;
        case 1:
            if (c == '\r') {
                state = 2;
            } else if (c == '\n') {
                // A header without "]" is given up: the section stays the same, and since itemEnd
                // did not move its text becomes part of a trail.
                state = 0;
            } else if (c == ']') {
                FinishAppend();
                itemEnd = i + 1;
                lastIsKey = false;
                std::string name = Stored(accSection);
                section = sections.size();
                // An empty name matches entry 0, so "[ ]" goes back to the root.
                for (size_t s = 0; s < sections.size(); ++s) {
                    if (Fold(sections[s].name) == Fold(name)) {
                        section = s;
                        break;
                    }
                }
                if (section == sections.size()) {
                    sections.push_back(Section{name, "", {}, Whole(accSection)});
                } else {
                    // Its text goes after the section's last item.
                    lastIsKey = !sections[section].keys.empty();
                    // Points at the section's last key, so that the text after a repeated header
                    // is added behind it. With no keys this is -1 and lastIsKey is false, which
                    // selects the section's own trail.
                    key = static_cast<long>(sections[section].keys.size()) - 1;
                    StartAppend();
                }
                state = 0;
            } else if (!(blank && accSection.empty())) {
                Append(accSection, static_cast<char>(c));
            }
            return;
        case 2:
            // Everything up to the LF is skipped, brackets and equals signs included.
            if (c == '\n')
                state = 0;
            return;
        case 3:
            if (c == '\r') {
                state = 2;
            } else if (c == '\n') {
                state = 0;
            } else if (c == '=') {
                std::string name = Stored(accKey);
                auto& keys = sections[section].keys;
                key = static_cast<long>(keys.size());
                for (size_t k = 0; k < keys.size(); ++k) {
                    if (Fold(keys[k].name) == Fold(name)) {
                        key = static_cast<long>(k);
                        break;
                    }
                }
                keyRepeated = key != static_cast<long>(keys.size());
                // The key is added at the "=", before its value is known. The value always
                // follows, because the constructor feeds a line end after the text.
                if (!keyRepeated)
                    keys.push_back(Key{name, "", "", Whole(accKey), ""});
                accValue.clear();
                state = 4;
            } else {
                Append(accKey, static_cast<char>(c));
            }
            return;
        case 4:
            if (c == '\t' || c == '\n' || c == '\r' || c == ';') {
                // Finishes the previous repeated item before itemEnd moves; the other order would
                // measure the wrong gap.
                FinishAppend();
                sections[section].keys[key].value = Stored(accValue);
                sections[section].keys[key].wholeValue = Whole(accValue);
                // The byte that ended the value is not part of it and becomes the first byte of
                // the trail.
                itemEnd = i;
                lastIsKey = true;
                if (keyRepeated)
                    StartAppend();
                // After a tab or LF a new item may start at once. A CR hides the rest of the line,
                // and a semicolon starts a comment.
                state = c == '\r' ? 2 : c == ';' ? 5 : 0;
            } else if (!(c == ' ' && accValue.empty())) {
                Append(accValue, static_cast<char>(c));
            }
            return;
        case 5:
            if (c == '\r')
                state = 2;
            else if (c == '\n')
                state = 0;
            return;
        }
    }
    explicit Model(const std::string& input) : text(input) {
        for (size_t i = 0; i < text.size(); ++i)
            Feed(static_cast<unsigned char>(text[i]), i);
        // The CR and LF end an open value, name or comment, and the "[" then makes TakeGap hand
        // the rest of the text to the last item. All three carry the index text.size(), so none of
        // them counts as text.
        Feed('\r', text.size());
        Feed('\n', text.size());
        Feed('[', text.size());
        FinishAppend();
    }
    // The text a save writes, for a document whose loaded text ended in a line break.
    std::string Saved() const {
        // Names and values come out stripped and joined by " = ", while trails are copied byte for
        // byte.
        std::string out;
        for (size_t s = 0; s < sections.size(); ++s) {
            if (s != 0)
                out += "[" + sections[s].wholeName + "]";
            out += sections[s].trail;
            for (const Key& k : sections[s].keys)
                out += k.wholeName + " = " + k.wholeValue + k.trail;
        }
        return out;
    }
};

TEST(IniStates, RandomTextsParseAsTheTransitionTableSays) {
    // Bytes that steer the states, ordinary bytes, GBK bytes, and a NUL.
    const std::string alphabet =
        std::string("[]=; \t\r\n\n\naAbB#\x81\x5D\x41\xC0", 20) + std::string(1, '\0');
    // A fixed seed, and "%" in place of a standard distribution, give the same texts with every
    // standard library, so a failing round can be repeated.
    std::mt19937 random(20240601u);
    ScratchDir dir;
    const std::string path = dir.File("random.ini");
    for (int round = 0; round < 400; ++round) {
        std::string text;
        size_t length = 1 + random() % 80;
        for (size_t i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        text += '\n'; // so that nothing is added before a moved line
        SCOPED_TRACE(testing::PrintToString(text));
        Model model(text);
        WriteBytes(path, text);
        MIniFile ini;
        ASSERT_EQ(ini.Open(path.c_str()), 1);
        // The first section that has a key, used below for the rewrite that makes the document
        // modified.
        const Model::Section* owner = nullptr;
        for (const auto& section : model.sections) {
            for (const auto& key : section.keys) {
                EXPECT_EQ(ini.ReadString(section.name.c_str(), key.name.c_str(), kAbsent).c_str(),
                          key.value);
                if (owner == nullptr)
                    owner = &section;
            }
        }
        // Without a key there is no value to rewrite, so the save is not compared for this text.
        if (owner == nullptr)
            continue;
        // Rewriting one value as it is marks the document modified: the save then shows the
        // whole parsed structure, trailing texts included.
        ini.WriteString(owner->name.c_str(), owner->keys.front().name.c_str(),
                        owner->keys.front().value.c_str());
        ASSERT_EQ(ini.Save(), 1);
        // Compares the complete file, so a lost comment, a moved line or a wrong line end shows
        // even where the values agree.
        EXPECT_EQ(testfiles::ReadBytes(path), model.Saved());
    }
}

// The name indexes take the low bits of a name's hash: numbered names, which differ only in
// their last bytes, must spread over the buckets about as random hashes would (4096 names in
// 4096 buckets fill some 2590), not pile up in a few long chains.
TEST(IniNameHash, NumberedNamesSpreadOverTheBuckets) {
    for (const char* pattern : {"Server%04d", "MARKET%d", "Section_%06d", "k%d"}) {
        SCOPED_TRACE(pattern);
        std::set<uint32_t> buckets;
        for (int n = 0; n < 4096; ++n) {
            char name[32];
            const int length = std::snprintf(name, sizeof name, pattern, n);
            // "& 4095" keeps the low 12 bits, one of 4096 buckets. The length from snprintf leaves
            // the closing NUL out of the hash.
            buckets.insert(MIniBytes::HashName(name, static_cast<uint32_t>(length)) & 4095);
        }
        // Random hashes would fill about 4096 * (1 - 1/e) = 2589 buckets. The limit of 2400 leaves
        // room for chance and still fails when names pile up.
        EXPECT_GT(buckets.size(), 2400u);
    }
}

} // namespace
