// GBK rules: lead bytes, character lengths and cuts that never split a double-byte character.
#include "mgbk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MGbk, LeadBytesAre0x81To0xFE) {
    const std::pair<unsigned char, bool> bytes[] = {
        {0x00, false}, {0x5C, false}, {0x7F, false}, {0x80, false},
        {0x81, true},  {0xB0, true},  {0xFE, true},  {0xFF, false},
    };
    for (const auto& [byte, lead] : bytes)
        EXPECT_EQ(MGbkIsLeadByte(byte), lead) << int(byte);
}

TEST(MGbk, CharacterLengthNeedsTheSecondByte) {
    const std::string text = "a\xD6\xD0\x81";
    EXPECT_EQ(MGbkCharLength(text.data(), 0, text.size()), 1u);
    EXPECT_EQ(MGbkCharLength(text.data(), 1, text.size()), 2u);
    EXPECT_EQ(MGbkCharLength(text.data(), 3, text.size()), 1u); // a lead byte at the end
}

struct Cut {
    std::string text;
    size_t limit;
    size_t kept;
};

TEST(MGbk, CutsFallBetweenCharacters) {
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

} // namespace
