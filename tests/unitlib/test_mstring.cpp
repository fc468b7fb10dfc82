// MString: the sizing rule, buffers kept on assignment, copies and the Format cut.
#include "mstring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool IsInline(const MString& text) {
    // The inline buffer lies inside the object.
    const char* object = reinterpret_cast<const char*>(&text);
    // The end is exclusive, as the first byte behind the object no longer belongs to it. A heap
    // block lies outside this range.
    return text.c_str() >= object && text.c_str() < object + sizeof(MString);
}

// The bytes after the terminator, up to the end of the buffer, are all zero.
bool TailIsZero(const MString& text) {
    // Starts at the terminator itself, so a text whose end is not marked fails too.
    for (uint32_t i = static_cast<uint32_t>(text.GetLength()); i < text.GetBufferSize(); ++i) {
        if (text.c_str()[i] != '\0')
            return false;
    }
    return true;
}

struct Sizing {
    // Without the terminator.
    size_t length;
    uint32_t size;
};

class MStringSizing : public testing::TestWithParam<Sizing> {};

// The size is the first multiple of 256 above n, where n is the length plus the terminator. A
// length of 254 gives n = 255 and 256 bytes; 255 gives n = 256, which is not below 256, and so 512
// bytes.
TEST_P(MStringSizing, ConstructionTakesTheRuleSize) {
    const std::string text(GetParam().length, 'x');
    MString constructed(text.c_str());
    EXPECT_EQ(constructed.GetBufferSize(), GetParam().size);
    // Only the smallest size lives inside the object; anything larger is on the heap.
    EXPECT_EQ(IsInline(constructed), GetParam().size == 256);
    EXPECT_EQ(constructed.c_str(), text);
    EXPECT_EQ(constructed.GetLength(), static_cast<int>(text.size()));
    EXPECT_TRUE(TailIsZero(constructed));

    // Starts with the inline buffer, so longer texts have to move to a block, and its size must
    // follow the same rule as in construction.
    MString assigned;
    assigned = text.c_str();
    EXPECT_EQ(assigned.GetBufferSize(), GetParam().size);
    EXPECT_EQ(assigned.c_str(), text);
    EXPECT_TRUE(TailIsZero(assigned));
}

// The lengths sit on both sides of the steps: 254 and 255, 510 and 511. For 5000, n is 5001 and
// the next multiple of 256 is 5120.
INSTANTIATE_TEST_SUITE_P(Lengths, MStringSizing,
                         testing::Values(Sizing{0, 256}, Sizing{1, 256}, Sizing{254, 256},
                                         Sizing{255, 512}, Sizing{300, 512}, Sizing{510, 512},
                                         Sizing{511, 768}, Sizing{767, 1024}, Sizing{5000, 5120}));

TEST(MString, DefaultIsEmptyAndZeroed) {
    MString empty;
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(empty.GetBufferSize(), 256u);
    EXPECT_TRUE(IsInline(empty));
    EXPECT_TRUE(TailIsZero(empty));
}

// Assignment never gives a larger block back. The 601 bytes needed at first took 768, and the
// short text stays in that block, with the rest of the old text zeroed.
TEST(MString, ShortAssignmentKeepsTheHeapBlockAndZeroesItsTail) {
    MString text(std::string(600, 'a').c_str());
    ASSERT_EQ(text.GetBufferSize(), 768u);
    const char* block = text.c_str();
    text = "short";
    // Compares the pointers and not the text, which proves that the block is the same one.
    EXPECT_EQ(text.c_str(), block);
    EXPECT_EQ(text.GetBufferSize(), 768u);
    EXPECT_STREQ(text.c_str(), "short");
    EXPECT_TRUE(TailIsZero(text));
}

// The current buffer is kept as long as n is below its size. When n reaches the size, a new block
// is taken by the rule used in construction.
TEST(MString, AssignmentFillingTheBufferTakesALargerBlock) {
    MString text(std::string(300, 'a').c_str()); // 512-byte block
    text = std::string(510, 'b').c_str();        // n = 511: still fits
    EXPECT_EQ(text.GetBufferSize(), 512u);
    text = std::string(511, 'c').c_str(); // n = 512 = size: a new block
    EXPECT_EQ(text.GetBufferSize(), 768u);
    EXPECT_EQ(text.c_str(), std::string(511, 'c'));

    MString inlined("x");
    inlined = std::string(254, 'd').c_str(); // n = 255 < 256
    EXPECT_TRUE(IsInline(inlined));
    inlined = std::string(255, 'e').c_str(); // n = 256
    EXPECT_EQ(inlined.GetBufferSize(), 512u);
}

// The source still owns 512 bytes from its first text. A copy is sized by the 6 bytes that "short"
// needs and so stays inline, which keeps copies from inheriting an outgrown block.
TEST(MString, CopyTakesTheSizeOfTheTextNotOfTheSource) {
    MString source(std::string(400, 'a').c_str());
    source = "short";
    MString copy(source);
    EXPECT_TRUE(IsInline(copy));
    EXPECT_STREQ(copy.c_str(), "short");

    MString assigned;
    assigned = source;
    EXPECT_TRUE(IsInline(assigned));
    EXPECT_STREQ(assigned.c_str(), "short");
}

// The source may be the object itself or point into its buffer. The text has to be moved in a way
// that allows overlap, and the tail zeroed only afterwards, or "me" would be damaged before it is
// copied.
TEST(MString, SelfAssignmentKeepsTheText) {
    MString text("same");
    const MString& alias = text;
    text = alias;
    EXPECT_STREQ(text.c_str(), "same");
    text = text.c_str() + 2;
    EXPECT_STREQ(text.c_str(), "me");
}

// Format does not enlarge the buffer: it keeps what fits and leaves one byte for the terminator.
// To hold long output, the string must have a large enough buffer beforehand.
TEST(MString, FormatIsCutToTheCurrentBuffer) {
    MString small;
    small.Format("%s", std::string(1000, 'x').c_str());
    EXPECT_EQ(small.GetLength(), 255);
    EXPECT_EQ(small.GetBufferSize(), 256u);

    MString large(std::string(300, 'a').c_str());
    // The output would be 602 characters, but the 512-byte block holds 511, so "-7" is lost along
    // with the last 89 letters.
    large.Format("%s-%d", std::string(600, 'y').c_str(), 7);
    EXPECT_EQ(large.GetBufferSize(), 512u);
    EXPECT_EQ(large.c_str(), std::string(511, 'y'));

    MString exact;
    exact.Format("%d|%s", -42, "ok");
    EXPECT_STREQ(exact.c_str(), "-42|ok");
    EXPECT_TRUE(TailIsZero(exact));
}

// The arguments point into the buffer that receives the result. Printing straight into it would
// overwrite "abc" while it is still being read, and the C library leaves such overlap undefined.
TEST(MString, FormatMayReadItsOwnText) {
    MString text("abc");
    text.Format("%s%s", text.c_str(), text.c_str());
    EXPECT_STREQ(text.c_str(), "abcabc");
}

TEST(MString, BytesAboveAsciiPassUnchanged) {
    // Two-byte characters, one of which has 0x5C, the ASCII backslash, as its second byte. It must
    // not be treated as an escape or a separator.
    const char gbk[] = "\xC9\xE8\xB6\xA8\x81\x5C\x81\x5D";
    MString text(gbk);
    EXPECT_STREQ(text.c_str(), gbk);
    // The length counts bytes, so four two-byte characters give 8.
    EXPECT_EQ(text.GetLength(), 8);
}

} // namespace
