// GBK rules: validity, character lengths, cuts, and conversions that agree on every platform.
#include "mgbk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Checks the GBK functions from the smallest rule upwards: lead bytes, character lengths, cuts and
// validity, then the conversions to and from UTF-16 and UTF-8, and last a sweep over all one-byte
// and two-byte codes. Text goes in as a pointer and a length, so a NUL or half a character can be
// passed. The conversions report success as a bool and fill an output string. The tests are tables
// of input and expected result and depend on no order among themselves.
TEST(MGbk, LeadBytesAre0x81To0xFE) {
    // Both ends of the range with their neighbours: 0x80 and 0xFF lie just outside it.
    const std::pair<unsigned char, bool> bytes[] = {
        {0x00, false}, {0x5C, false}, {0x7F, false}, {0x80, false},
        {0x81, true},  {0xB0, true},  {0xFE, true},  {0xFF, false},
    };
    for (const auto& [byte, lead] : bytes)
        EXPECT_EQ(MGbkIsLeadByte(byte), lead) << int(byte);
}

TEST(MGbk, CharacterLengthNeedsTheSecondByte) {
    // One single byte, one pair at 1 and 2, and a lead byte at 3 with nothing after it. That last
    // one counts as length 1, so a loop over the text moves on and does not step past the end.
    const std::string text = "a\xD6\xD0\x81";
    EXPECT_EQ(MGbkCharLength(text.data(), 0, text.size()), 1u);
    EXPECT_EQ(MGbkCharLength(text.data(), 1, text.size()), 2u);
    EXPECT_EQ(MGbkCharLength(text.data(), 3, text.size()), 1u); // a lead byte at the end
}

// kept is the largest number of bytes, no more than limit, that ends between two characters.
struct Cut {
    std::string text;
    size_t limit;
    size_t kept;
};

TEST(MGbk, CutsFallBetweenCharacters) {
    // D0 could be a lead byte as well, so the bytes near the cut do not tell where a character
    // starts; the text must be walked from its beginning. For D6 D0 D6 D0 with limit 3, characters
    // end at 2 and 4, so 2 is kept. With "a" in front and limit 4 they end at 1, 3 and 5, so 3 is
    // kept.
    const Cut cuts[] = {
        {"abc", 5, 3},               // shorter than the limit
        {"abcdef", 4, 4},            // single bytes
        {"ab\xD6\xD0", 3, 2},        // the character would be split
        {"ab\xD6\xD0", 4, 4},        // it fits
        {"\xD6\xD0\xD6\xD0", 3, 2},  // trail bytes that look like lead bytes
        {"a\xD6\xD0\xD6\xD0", 4, 3}, // counted from the start, not from the cut
        {"ab\x81\x5C"
         "c",
         3, 2},           // a trail byte that looks like "\"
        {"ab\x81", 3, 3}, // a lead byte without its second byte
    };
    for (const Cut& c : cuts)
        EXPECT_EQ(MGbkCut(c.text.data(), c.text.size(), c.limit), c.kept) << c.text;
}

struct Validity {
    const char* name;
    std::string bytes;
    bool valid;
};

TEST(MGbk, ValidTextIsItsStructure) {
    // A pair is valid when its lead is 0x81 to 0xFE and its trail 0x40 to 0xFE without 0x7F.
    // Whether a standard assigns a character to it does not matter. The NUL row gives its length,
    // because the literal would otherwise end at the NUL.
    const Validity rows[] = {
        {"empty", "", true},
        {"ASCII with NUL", std::string("a\0b", 3), true},
        {"0x80 alone is a character", "\x80", true},
        {"0xFF is never GBK", "\xFF", false},
        {"lone lead byte", "\x81", false},
        {"lead byte at the end", "a\xD6\xD0\xB0", false},
        {"lowest pair", "\x81\x40", true},
        {"highest pair", "\xFE\xFE", true},
        {"trail 0x5C", "\x81\x5C", true},
        {"trail 0x7F", "\x81\x7F", false},
        {"trail below 0x40", "\x81\x39", false},
        {"trail 0xFF", "\x81\xFF", false},
        {"user-defined area", "\xAA\xA1\xF8\xA1\xA1\x40", true},
        {"two leads make one pair", "\xB0\xB0", true},
    };
    for (const Validity& row : rows) {
        EXPECT_EQ(MGbkIsValid(row.bytes.data(), row.bytes.size()), row.valid) << row.name;
        std::u16string text;
        // Decoding must accept just the same texts as the validity check, so that a caller can
        // test first and then count on the conversion.
        EXPECT_EQ(MGbkToUtf16(row.bytes.data(), row.bytes.size(), text), row.valid) << row.name;
    }
}

struct Edge {
    const char* name;
    std::string bytes;
    std::u16string text;
};

// Each row both ways: the bytes decode to the text, and the text encodes to the bytes.
const Edge kEdges[] = {
    {"A2AB: unassigned in row A2", "\xA2\xAB", u"\uE766"},
    {"A2E3: not the euro sign here", "\xA2\xE3", u"\uE76C"},
    {"A6D9: unassigned in row A6", "\xA6\xD9", u"\uE78D"},
    {"FE50: first unassigned code of row FE", "\xFE\x50", u"\uE815"},
    {"FEA0: last unassigned code of row FE", "\xFE\xA0", u"\uE864"},
    {"D7FA: after the last ideograph of GB2312", "\xD7\xFA", u"\uE810"},
    {"AAA1: first user-defined code", "\xAA\xA1", u"\uE000"},
    {"AFFE", "\xAF\xFE", u"\uE233"},
    {"F8A1", "\xF8\xA1", u"\uE234"},
    {"FEFE: last code", "\xFE\xFE", u"\uE4C5"},
    {"A140", "\xA1\x40", u"\uE4C6"},
    {"A17E", "\xA1\x7E", u"\uE504"},
    {"A180: 0x7F is skipped", "\xA1\x80", u"\uE505"},
    {"A7A0", "\xA7\xA0", u"\uE765"},
    {"0x80: the euro sign", "\x80", u"\u20AC"},
    {"A1A1: ideographic space", "\xA1\xA1", u"\u3000"},
    {"A1A4: middle dot", "\xA1\xA4", u"\u00B7"},
    {"A1AA: em dash", "\xA1\xAA", u"\u2014"},
    {"815C: trail byte is a backslash", "\x81\x5C", u"\u4E57"},
    {"955C", "\x95\x5C", u"\u661E"},
    {"B15C", "\xB1\x5C", u"\u76F6"},
    {"8140: first code", "\x81\x40", u"\u4E02"},
    {"mixed", "a\xD6\xD0\xA2\xAB\x80\xB9\xFA\\b", u"a\u4E2D\uE766\u20AC\u56FD\\b"},
};

// The user-defined codes are numbered in order. Rows AA to AF hold 94 codes each, 564 in all, so
// AFFE is U+E000 + 563 = U+E233 and F8A1 follows with U+E234. The rows from A1 on run from 40 to
// A0 without 7F: A17E is number 62 after U+E4C6, which is U+E504, and A180 comes right after it as
// U+E505.
TEST(MGbk, EdgeCodesConvertBothWays) {
    for (const Edge& edge : kEdges) {
        SCOPED_TRACE(edge.name);
        std::u16string text;
        EXPECT_TRUE(MGbkToUtf16(edge.bytes.data(), edge.bytes.size(), text));
        EXPECT_EQ(text, edge.text);
        std::string bytes;
        EXPECT_TRUE(MGbkFromUtf16(edge.text.data(), edge.text.size(), bytes));
        EXPECT_EQ(bytes, edge.bytes);
        std::string utf8;
        // UTF-8 is checked only as a way there and back; its exact bytes are pinned in the next
        // test.
        EXPECT_TRUE(MGbkToUtf8(edge.bytes.data(), edge.bytes.size(), utf8));
        std::string back;
        EXPECT_TRUE(MGbkFromUtf8(utf8.data(), utf8.size(), back));
        EXPECT_EQ(back, edge.bytes);
    }
}

// A double-byte code followed by a single-byte one, given with its length of 3, becomes two
// characters of three UTF-8 bytes each.
TEST(MGbk, Utf8OfPrivateUseAndEuro) {
    std::string utf8;
    ASSERT_TRUE(MGbkToUtf8("\xA2\xAB\x80", 3, utf8));
    EXPECT_EQ(utf8, "\xEE\x9D\xA6\xE2\x82\xAC"); // U+E766 U+20AC
}

struct Refusal {
    const char* name;
    std::u16string text;
};

TEST(MGbk, EncodingRefusesWhatGbkCannotHold) {
    // U+E865 is the first character after U+E864, the last one that GBK reaches. The Hangul row
    // has good characters on both sides, so the whole text must be refused and not just shortened.
    const Refusal rows[] = {
        {"private use after the GBK areas", u"\uE865"},
        {"last private-use character", u"\uF8FF"},
        {"replacement mark", u"\uFFFD"},
        {"lone high surrogate", std::u16string(1, char16_t(0xD800))},
        {"lone low surrogate", std::u16string(1, char16_t(0xDC00))},
        {"beyond the BMP", u"\U0001F600"},
        {"A with grave: best fit would give A", u"\u00C0"},
        {"C1 control U+0080", u"\u0080"},
        {"Hangul between good characters", u"a\uD55Cb"},
    };
    for (const Refusal& row : rows) {
        // Filled beforehand, so a refusal has to empty the output. Neither the old text nor the
        // part converted so far may stay in it.
        std::string bytes = "stale";
        EXPECT_FALSE(MGbkFromUtf16(row.text.data(), row.text.size(), bytes)) << row.name;
        EXPECT_EQ(bytes, "") << row.name;
    }
}

TEST(MGbk, Utf8MustBeValid) {
    // The slash rows spell "/" with more bytes than it needs, which UTF-8 forbids. The four-byte
    // row is valid UTF-8 for U+1F600 and is refused because GBK has no such character.
    const std::pair<const char*, std::string> rows[] = {
        {"overlong slash", "\xC0\xAF"},
        {"overlong three bytes", "\xE0\x80\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"cut sequence", "\xE4\xB8"},
        {"lone continuation", "\x80"},
        {"four bytes", "\xF0\x9F\x98\x80"},
        {"invalid lead", "\xFF"},
    };
    for (const auto& [name, utf8] : rows) {
        std::string bytes = "stale";
        EXPECT_FALSE(MGbkFromUtf8(utf8.data(), utf8.size(), bytes)) << name;
        EXPECT_EQ(bytes, "") << name;
    }
}

// Conversion for display has no failure result: a bad byte becomes one mark and reading goes on
// with the very next byte. In 81 20 "x" the 0x20 is no second byte, so only 81 is replaced and the
// blank is kept.
TEST(MGbk, DisplayShowsEachBadByteAsReplacement) {
    const std::pair<std::string, std::u16string> rows[] = {
        {"\x81", u"\uFFFD"},
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\x81\x20x", u"\uFFFD x"},
        {"\xCB\xCE\xFF\xA2\xAB", u"\u5B8B\uFFFD\uE766"},
        {"\xD6\xD0", u"\u4E2D"},
    };
    for (const auto& [bytes, shown] : rows) {
        EXPECT_EQ(MGbkToUtf16ForDisplay(bytes.data(), bytes.size()), shown);
        std::string back;
        const bool replaced = shown.find(u'\uFFFD') != std::u16string::npos;
        // A text with a mark cannot be turned back into GBK, so what was made for display cannot
        // quietly be stored in place of the real bytes.
        EXPECT_EQ(MGbkFromUtf16(shown.data(), shown.size(), back), !replaced);
    }
}

// Every code, single and double: the valid ones decode to distinct characters that encode back
// to the same bytes, and the whole table hashes to one value on every platform (Linux's iconv
// and Windows' code page 936 give this same digest, so they agree character for character).
TEST(MGbk, WholeTableIsOneMappingOnEveryPlatform) {
    // Stops here when no converter can be had, since otherwise thousands of checks below would
    // fail for that one reason.
    ASSERT_TRUE(MGbkAvailable());
    // 256 single bytes and 126 leads with 256 trails each, 32512 codes in all. The invalid ones
    // are included so that refusing them is tested too.
    std::vector<std::string> codes;
    for (unsigned byte = 0; byte <= 0xFF; ++byte)
        codes.emplace_back(1, static_cast<char>(byte));
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x00; trail <= 0xFF; ++trail)
            codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    }
    uint64_t digest = 14695981039346656037u; // FNV-1a over code and character
    // Feeds the four bytes of a value from low to high by shifting, so the digest does not depend
    // on the byte order of the machine. 0xA2AB goes in as AB, A2, 00, 00.
    auto mix = [&digest](unsigned value) {
        for (int shift = 0; shift < 32; shift += 8) {
            digest ^= (value >> shift) & 0xFF;
            digest *= 1099511628211u;
        }
    };
    // One flag for each UTF-16 unit, enough because the size check below holds every code to a
    // single unit.
    std::vector<bool> seen(0x10000);
    size_t valid = 0;
    size_t privateUse = 0;
    for (const std::string& code : codes) {
        std::u16string text;
        const bool decoded = MGbkToUtf16(code.data(), code.size(), text);
        EXPECT_EQ(decoded, MGbkIsValid(code.data(), code.size()));
        if (!decoded)
            continue;
        ++valid;
        ASSERT_EQ(text.size(), 1u);
        EXPECT_FALSE(seen[text[0]]) << "two codes give U+" << std::hex << unsigned(text[0]);
        seen[text[0]] = true;
        if (text[0] >= 0xE000 && text[0] <= 0xF8FF)
            ++privateUse;
        // A single byte goes into the upper half with 0 below it, so 0x80 is mixed as 0x8000 and
        // the pair A2 AB as 0xA2AB.
        mix(static_cast<unsigned char>(code[0]) << 8 |
            (code.size() == 2 ? static_cast<unsigned char>(code[1]) : 0u));
        mix(text[0]);
        std::string back;
        EXPECT_TRUE(MGbkFromUtf16(text.data(), text.size(), back)) << std::hex << unsigned(text[0]);
        EXPECT_EQ(back, code);
    }
    // 129 single bytes from 0x00 to 0x80, then 126 leads with 190 trails each: 0x40 to 0xFE is 191
    // values, less 0x7F. Together that is 24069.
    EXPECT_EQ(valid, 129u + 126u * 190u);
    // U+E000 to U+E864 is 2149 characters. Of these, 1894 are the user-defined codes and 255
    // belong to codes that are otherwise unassigned.
    EXPECT_EQ(privateUse, 0xE864u - 0xE000u + 1u);
    // Depends on the order of the codes and on how mix splits a value as much as on the mapping,
    // so changing the loops above changes this number too.
    EXPECT_EQ(digest, 18052150535093957405u);
}

} // namespace
