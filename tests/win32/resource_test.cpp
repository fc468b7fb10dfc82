// Checks the Windows resource script against the control table, so the two cannot drift apart.
#include "controltable.h"
#include "testfiles.h"
#include "testprint.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Found by argument-dependent lookup, so they live beside DluRect.
static bool operator==(const DluRect& a, const DluRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
// Lets a failed comparison print the four numbers instead of raw bytes.
static std::ostream& operator<<(std::ostream& out, const DluRect& r) {
    return out << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

namespace {

const std::string kWin32Dir = ROVEX_WIN32_DIR;

// The script is UTF-8; the table's texts are GBK.
std::string utf8ToGbk(const std::string& utf8) {
    // On failure the function returns a marker in angle brackets instead of throwing, so a text
    // that cannot be converted shows up as a mismatch in the test that compares it.
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "<iconv unavailable>";
    std::string in = utf8;
    // A GBK character takes no more bytes than the same one in UTF-8, so twice the input is ample;
    // the 4 keeps the buffer non-empty for an empty input.
    std::string out(in.size() * 2 + 4, '\0');
    char* inPtr = &in[0];
    char* outPtr = &out[0];
    size_t inLeft = in.size();
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1))
        return "<not GBK>";
    // iconv counts outLeft down as it writes. Two Chinese characters are 6 bytes of UTF-8: the
    // buffer has 16, 4 are used, outLeft ends at 12 and the text is cut to 4.
    out.resize(out.size() - outLeft);
    return out;
}

// One statement of a resource script: KEYWORD ["text",] args... with the style expression's
// words kept as they are ("ES_NUMBER", "NOT", "WS_VISIBLE", ...).
struct Statement {
    std::string keyword;
    bool hasText = false;
    std::string text; // GBK
    std::vector<std::string> args;
    // Holds the words of all arguments, numbers and ids included, without their order. It answers
    // whether a word occurs, not where.
    std::set<std::string> styleWords;

    // Base 0 accepts decimal and 0x numbers. A missing argument or a symbolic name throws, which
    // fails the running test.
    int number(size_t i) const { return std::stoi(args.at(i), nullptr, 0); }
    // IDC_STATIC is the one symbolic id understood here; other ids must be written as numbers in
    // the script.
    ControlId id(size_t i) const {
        return args.at(i) == "IDC_STATIC" ? ControlId::None : static_cast<ControlId>(number(i));
    }
    DluRect rect(size_t first) const {
        return {number(first), number(first + 1), number(first + 2), number(first + 3)};
    }
};

// Splits one line at its commas. For LTEXT "Port", 1005, 7, 9, 40, 8 the keyword is LTEXT, the
// text is Port and args are 1005, 7, 9, 40, 8. The quoted text never becomes an argument, so the
// id is args[0] with or without a text.
Statement parseStatement(const std::string& line) {
    Statement s;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
    };
    skipBlanks();
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
        s.keyword += line[i++];
    std::string current;
    std::vector<std::string> fields;
    while (i < line.size()) {
        const char c = line[i];
        // The quoted part is taken in one go, so a comma or a bar inside it does not split the
        // statement.
        if (c == '"') {
            const size_t end = line.find('"', i + 1);
            s.hasText = true;
            s.text = utf8ToGbk(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (c == ',') {
            fields.push_back(current);
            current.clear();
        } else {
            current += c;
        }
        ++i;
    }
    // The last field has no comma behind it and has to be added by hand.
    fields.push_back(current);
    for (std::string& field : fields) {
        std::istringstream words(field);
        std::string word;
        std::vector<std::string> parts;
        while (words >> word) {
            if (word != "|")
                parts.push_back(word);
        }
        // The field that held just the quoted text is empty by now. Skipping it keeps the argument
        // numbers the same for statements with and without a text.
        if (parts.empty())
            continue;
        // Only the first word of a field becomes the argument, while styleWords gets them all:
        // "ES_NUMBER | NOT WS_VISIBLE" gives the argument ES_NUMBER and the words ES_NUMBER, NOT
        // and WS_VISIBLE.
        s.args.push_back(parts.front());
        for (const std::string& part : parts)
            s.styleWords.insert(part);
    }
    return s;
}

// A dialog template: its header statements by keyword and its items in order.
struct Dialog {
    Statement header; // "name DIALOGEX x, y, w, h"
    // STYLE, CAPTION, FONT and the like, up to BEGIN. A keyword that occurs twice keeps its last
    // statement.
    std::map<std::string, Statement> settings;
    std::vector<Statement> items;
};

// Reads the script line by line in three states: before the dialog, in its header, and between
// BEGIN and END. If the name is not found, the result is an empty Dialog, which the size checks of
// the tests then report.
Dialog parseDialog(const std::string& script, const std::string& name) {
    Dialog dialog;
    std::istringstream lines(script);
    std::string line;
    bool inHeader = false;
    bool inBody = false;
    while (std::getline(lines, line)) {
        // rfind with position 0 matches at the start of the line only, so a mention of the name
        // further along is passed over.
        if (line.rfind(name + " DIALOGEX", 0) == 0) {
            // With the name cut off, DIALOGEX becomes the keyword and the arguments are x, y,
            // width and height, so rect(0) reads the size of the window.
            dialog.header = parseStatement(line.substr(name.size()));
            inHeader = true;
            continue;
        }
        if (!inHeader)
            continue;
        const Statement s = parseStatement(line);
        if (!inBody) {
            if (s.keyword == "BEGIN")
                inBody = true;
            else
                dialog.settings[s.keyword] = s;
            continue;
        }
        // Stops at the first END, so the items of a dialog further down are not mixed in.
        if (s.keyword == "END")
            break;
        // A blank line has an empty keyword and a comment line one that begins with "//"; neither
        // is an item.
        if (!s.keyword.empty() && s.keyword.rfind("//", 0) != 0)
            dialog.items.push_back(s);
    }
    return dialog;
}

const char* keywordOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::Edit:
        return "EDITTEXT";
    case ControlKind::Selector:
        return "COMBOBOX";
    case ControlKind::CheckBox:
        return "AUTOCHECKBOX";
    case ControlKind::PushButton:
        return "PUSHBUTTON";
    case ControlKind::DefaultButton:
        return "DEFPUSHBUTTON";
    }
    // Reached only for a value that is none of the enumerators; the empty word matches no item of
    // a parsed dialog.
    return "";
}

class ResourceScript : public ::testing::Test {
  protected:
    void SetUp() override {
        script = testfiles::ReadBytes(kWin32Dir + "/rovexset.rc");
        // A fatal failure in SetUp keeps the test body from running, so a script without contents
        // is reported once here and not as a row of odd mismatches.
        ASSERT_FALSE(script.empty());
        form = parseDialog(script, "IDD_ROVEXSET_DIALOG");
        about = parseDialog(script, "IDD_ABOUTBOX");
    }
    std::string script;
    Dialog form;
    Dialog about;
};

TEST_F(ResourceScript, ResourceIdsAreThoseTheProgramLooksFor) {
    const std::string header = testfiles::ReadBytes(kWin32Dir + "/resource.h");
    const std::pair<const char*, int> ids[] = {{"IDD_ABOUTBOX", 100},
                                               {"IDS_ABOUTBOX", 101},
                                               {"IDD_ROVEXSET_DIALOG", 102},
                                               {"IDR_MAINFRAME", 128}};
    // The newline ends the number: without it, 100 would also be found at the start of 1000.
    for (const auto& [name, value] : ids)
        EXPECT_NE(header.find("#define " + std::string(name) + " " + std::to_string(value) + "\n"),
                  std::string::npos)
            << name;
}

TEST_F(ResourceScript, FormWindowHasItsCaptionSizeFontAndStyles) {
    ASSERT_EQ(form.header.args.size(), 4u);
    EXPECT_EQ(form.header.rect(0), (DluRect{0, 0, kFormWidth, kFormHeight}));
    // Indexing the map with a missing keyword yields an empty Statement, so an absent CAPTION
    // fails as a mismatch.
    EXPECT_EQ(form.settings["CAPTION"].text, kFormCaption);
    const Statement& font = form.settings["FONT"];
    EXPECT_EQ(font.number(0), kFormFontPoints);
    EXPECT_EQ(font.text, kFormFontName);
    const std::set<std::string>& style = form.settings["STYLE"].styleWords;
    for (const char* word : {"WS_POPUP", "WS_CAPTION", "WS_SYSMENU", "DS_MODALFRAME"})
        EXPECT_TRUE(style.count(word)) << word;
    for (const char* word : {"WS_MINIMIZEBOX", "WS_MAXIMIZEBOX", "WS_THICKFRAME", "WS_CHILD"})
        EXPECT_FALSE(style.count(word)) << word;
    EXPECT_TRUE(form.settings["EXSTYLE"].styleWords.count("WS_EX_APPWINDOW"));
}

// Every control in tab order, of its kind, at its rectangle, with its label just before it.
TEST_F(ResourceScript, ControlsFollowTheTableInTabOrder) {
    std::vector<const Statement*> controls;
    std::vector<const Statement*> labelBefore;
    const Statement* previous = nullptr;
    for (const Statement& item : form.items) {
        if (item.keyword != "LTEXT" && item.keyword != "GROUPBOX") {
            controls.push_back(&item);
            // Null when the item just before is not an LTEXT, and also for the first item of the
            // dialog.
            labelBefore.push_back(previous && previous->keyword == "LTEXT" ? previous : nullptr);
        }
        previous = &item;
    }
    // Fatal because the loop indexes kControls by position; the counts must agree before that.
    ASSERT_EQ(controls.size(), std::size(kControls));
    // -1 means not measured yet; the first selector sets it.
    int dropListHeight = -1;
    for (size_t i = 0; i < controls.size(); ++i) {
        const ControlDef& def = kControls[i];
        const Statement& rc = *controls[i];
        SCOPED_TRACE("control " + std::to_string(idNumber(def.id)));
        EXPECT_EQ(rc.keyword, keywordOf(def.kind));
        // Edits and selectors carry no text of their own. What the table gives as their text
        // stands in the label before them.
        const bool captioned = def.kind != ControlKind::Edit && def.kind != ControlKind::Selector;
        ASSERT_EQ(rc.hasText, captioned);
        if (captioned) {
            EXPECT_EQ(rc.text, def.text);
        }
        ASSERT_GE(rc.args.size(), 5u);
        EXPECT_EQ(rc.id(0), def.id);
        // Argument 0 is the id, so the rectangle starts at argument 1.
        DluRect rect = rc.rect(1);
        if (def.kind == ControlKind::Selector) {
            // The template's height of a drop-down list includes its list: the same for all.
            if (dropListHeight < 0)
                dropListHeight = rect.h - def.rect.h;
            // If the template says 60 for a selector that the table gives as 12, the list part is
            // 48, and each further selector must come to 48 as well. The height is then set back
            // to the table's, so that the comparison below still checks x, y and width.
            EXPECT_EQ(rect.h - def.rect.h, dropListHeight);
            rect.h = def.rect.h;
        }
        EXPECT_EQ(rect, def.rect);

        const Statement* label = labelBefore[i];
        if (!captioned) {
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text, def.text);
            EXPECT_EQ(label->id(0), def.labelId);
            EXPECT_EQ(label->rect(1), def.labelRect);
        } else {
            // A button or check box right after a label would mean that the label belongs to
            // nothing or that the items are out of order.
            EXPECT_EQ(label, nullptr);
        }
    }
    // Three entries fit without scrolling (about 10 units each at 9 points, plus borders).
    EXPECT_GE(dropListHeight, 36);
}

TEST_F(ResourceScript, ControlStylesFollowTheTableFlags) {
    for (const ControlDef& def : kControls) {
        SCOPED_TRACE("control " + std::to_string(idNumber(def.id)));
        const Statement* rc = nullptr;
        // Looked up by id and not by position, so a wrong order fails in the tab order test alone
        // and does not blur the style results here.
        for (const Statement& item : form.items) {
            if (item.keyword != "LTEXT" && item.keyword != "GROUPBOX" && item.id(0) == def.id)
                rc = &item;
        }
        ASSERT_NE(rc, nullptr);
        const std::set<std::string>& style = rc->styleWords;
        EXPECT_EQ(style.count("ES_NUMBER") == 1, (def.flags & kControlDigits) != 0);
        EXPECT_EQ(style.count("ES_PASSWORD") == 1, (def.flags & kControlMasked) != 0);
        // "NOT WS_VISIBLE" is split into two words, so a hidden control is recognised by both
        // being present.
        const bool hidden = style.count("NOT") && style.count("WS_VISIBLE");
        EXPECT_EQ(hidden, (def.flags & kControlHidden) != 0);
        // Read-only edits are made so by the initialisation, not by the template.
        EXPECT_FALSE(style.count("ES_READONLY"));
        EXPECT_FALSE(style.count("WS_DISABLED"));
        if (def.kind == ControlKind::Selector) {
            EXPECT_TRUE(style.count("CBS_DROPDOWNLIST"));
            EXPECT_TRUE(style.count("WS_TABSTOP"));
            // Sorting would put the entries in another order than the one in which they are added.
            EXPECT_FALSE(style.count("CBS_SORT"));
        }
    }
}

TEST_F(ResourceScript, GroupBoxesAreTheEightOfTheTable) {
    std::vector<const Statement*> boxes;
    for (const Statement& item : form.items) {
        if (item.keyword == "GROUPBOX")
            boxes.push_back(&item);
    }
    // Fatal for the same reason as with the controls: the boxes are compared with the table by
    // position.
    ASSERT_EQ(boxes.size(), std::size(kGroupBoxes));
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i]->text, kGroupBoxes[i].caption) << i;
        EXPECT_EQ(boxes[i]->id(0), ControlId::None) << i;
        EXPECT_EQ(boxes[i]->rect(1), kGroupBoxes[i].rect) << i;
    }
}

TEST_F(ResourceScript, OnlyTheListedLabelsCarryIds) {
    std::set<ControlId> labelIds;
    for (const Statement& item : form.items) {
        // IDC_STATIC is read as ControlId::None, which leaves the labels with a real id. Comparing
        // whole sets catches a missing id as well as an extra one.
        if (item.keyword == "LTEXT" && item.id(0) != ControlId::None)
            labelIds.insert(item.id(0));
    }
    EXPECT_EQ(labelIds,
              (std::set<ControlId>{ControlId::L2ServerIpLabel, ControlId::L2ServerPortLabel,
                                   ControlId::L2PushPortLabel, ControlId::L2UserLabel,
                                   ControlId::L2PasswordLabel}));
}

TEST_F(ResourceScript, AboutFormStringAndIcon) {
    ASSERT_EQ(about.header.args.size(), 4u);
    EXPECT_EQ(about.header.rect(0), (DluRect{0, 0, kAboutWidth, kAboutHeight}));
    EXPECT_EQ(about.settings["CAPTION"].text, kAboutCaption);
    EXPECT_EQ(about.settings["FONT"].number(0), kFormFontPoints);
    EXPECT_EQ(about.settings["FONT"].text, kFormFontName);
    // Keeps one item per keyword, the last one if there are several; this suits a box with one
    // icon, one text and one button.
    std::map<std::string, const Statement*> byKeyword;
    for (const Statement& item : about.items)
        byKeyword[item.keyword] = &item;
    // Checked before use, because indexing the map with a missing keyword would give a null
    // pointer to follow.
    ASSERT_TRUE(byKeyword.count("ICON") && byKeyword.count("LTEXT") &&
                byKeyword.count("DEFPUSHBUTTON"));
    EXPECT_EQ(byKeyword["ICON"]->args.at(0), "IDR_MAINFRAME");
    EXPECT_EQ(byKeyword["LTEXT"]->text, kAboutText);
    EXPECT_EQ(byKeyword["DEFPUSHBUTTON"]->text, kAboutOk);
    EXPECT_EQ(byKeyword["DEFPUSHBUTTON"]->id(0), ControlId::Ok); // the OK command, as on the form
    // The icon is at the left of the text.
    EXPECT_LT(byKeyword["ICON"]->number(2), byKeyword["LTEXT"]->number(1));

    // The quotation mark in the search skips other places where the name occurs and finds the
    // string table's entry. The line from there on parses like a statement, with the name as
    // keyword and the string as text.
    const size_t table = script.find("IDS_ABOUTBOX \"");
    ASSERT_NE(table, std::string::npos);
    EXPECT_EQ(parseStatement(script.substr(table, script.find('\n', table) - table)).text,
              kAboutMenuText);
}

// Icon 128: a 32 x 32 and a 16 x 16 image, 16 colours each.
TEST_F(ResourceScript, IconHoldsTheTwoSixteenColourImages) {
    const std::string icon = testfiles::ReadBytes(kWin32Dir + "/../icons/rovexset.ico");
    ASSERT_GE(icon.size(), 6u);
    // Reads a little-endian 16-bit number: the bytes 02 00 give 2. The casts to unsigned char keep
    // a byte of 0x80 or more from being extended with its sign.
    auto u16 = [&](size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(icon[at]) |
                                     static_cast<unsigned char>(icon[at + 1]) << 8);
    };
    EXPECT_EQ(u16(0), 0u);
    EXPECT_EQ(u16(2), 1u); // an icon, not a cursor
    const unsigned count = u16(4);
    // A header of 6 bytes is followed by 16 bytes per image, so two images need at least 38 bytes.
    // Checked before the loop reads the entries.
    ASSERT_GE(icon.size(), 6 + 16 * count);
    std::set<unsigned> sizes;
    for (unsigned i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * i;
        const auto width = static_cast<unsigned char>(icon[entry]);
        const auto height = static_cast<unsigned char>(icon[entry + 1]);
        EXPECT_EQ(width, height);
        EXPECT_EQ(static_cast<unsigned char>(icon[entry + 2]), 16) << "colours of image " << i;
        sizes.insert(width);
    }
    // A set, so the order of the images in the file does not matter.
    EXPECT_EQ(sizes, (std::set<unsigned>{16, 32}));
    EXPECT_NE(script.find("IDR_MAINFRAME ICON \"../icons/rovexset.ico\""), std::string::npos);
}

} // namespace
