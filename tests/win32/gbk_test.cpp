// GBK (code page 936) conversions of the Windows front end, run under wine.
#include "gbk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EncodeCase {
    const wchar_t* wide;
    const char* gbk; // null: GBK cannot hold it
};

// Characters outside GBK are refused, never turned into "?" or a look-alike.
const EncodeCase kEncodeCases[] = {
    {L"", ""},
    {L"ASCII 123", "ASCII 123"},
    {L"a?b", "a?b"},                                     // a typed question mark is no substitution
    {L"\u5b8b\u4f53", "\xcb\xce\xcc\xe5"},               // 宋体
    {L"\u6df1\u4ea4\u6240", "\xc9\xee\xbd\xbb\xcb\xf9"}, // 深交所
    {L"\u20ac", "\x80"},                                 // euro sign, 0x80 in code page 936
    {L"\u00e9", "\xa8\xa6"},                             // pinyin é is in GBK
    {L"\ue766\ue78d\ue815", "\xa2\xab\xa6\xd9\xfe\x50"}, // unassigned codes: private use
    {L"\ue000\ue234\ue4c6", "\xaa\xa1\xf8\xa1\xa1\x40"}, // the user-defined areas
    {L"\ue865", nullptr},                                // private use beyond GBK's
    {L"\u00c0", nullptr},                                // À: best fit would give "A"
    {L"x\ud55cy", nullptr},                              // Hangul
    {L"\U0001F600", nullptr},                            // beyond the BMP
    {L"\xd800", nullptr},                                // lone surrogate
    {L"\ufffd", nullptr},                                // the display's replacement mark
};

TEST(GbkEncode, RefusesWhatGbkCannotHold) {
    for (const EncodeCase& c : kEncodeCases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kEncodeCases));
        std::string gbk = "stale";
        const bool ok = wideToGbk(c.wide, gbk);
        EXPECT_EQ(ok, c.gbk != nullptr);
        if (c.gbk)
            EXPECT_EQ(gbk, c.gbk);
        else
            EXPECT_EQ(gbk.find('?'), std::string::npos);
    }
}

TEST(GbkDecode, StrictDecodingOfValidText) {
    for (const EncodeCase& c : kEncodeCases) {
        if (!c.gbk)
            continue;
        std::wstring wide;
        EXPECT_TRUE(gbkToWide(c.gbk, wide)) << c.gbk;
        EXPECT_EQ(wide, c.wide);
        EXPECT_EQ(gbkToWideForDisplay(c.gbk), c.wide);
    }
}

struct DisplayCase {
    const char* gbk;
    const wchar_t* shown;
};

// Bytes that are no GBK text show as U+FFFD around what can be decoded.
const DisplayCase kDisplayCases[] = {
    {"\x81", L"\ufffd"}, // lead byte at the end
    {"a\xff"
     "b",
     L"a\ufffdb"},                                   // 0xFF is never a lead byte
    {"\x81\x20x", L"\ufffd x"},                      // lead byte before an invalid trail
    {"\xcb\xce\xff\xcc\xe5", L"\u5b8b\ufffd\u4f53"}, // good characters around a bad byte
};

TEST(GbkDecode, InvalidBytesShowAsReplacementAndAreNeverWrittenBack) {
    for (const DisplayCase& c : kDisplayCases) {
        SCOPED_TRACE(c.gbk);
        std::wstring wide;
        EXPECT_FALSE(gbkToWide(c.gbk, wide));
        const std::wstring shown = gbkToWideForDisplay(c.gbk);
        EXPECT_EQ(shown, c.shown);
        // Taking the shown text back is refused, so the stored bytes are not silently altered.
        std::string back;
        EXPECT_FALSE(wideToGbk(shown, back));
    }
}

} // namespace
