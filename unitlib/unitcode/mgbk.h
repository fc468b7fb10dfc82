// GBK rules of the whole program: what valid GBK is, cuts between characters, and conversion
// to and from UTF-16 and UTF-8 that gives the same result on Linux and on Windows.
#pragma once

#include <cstddef>
#include <string>

// What valid GBK text is (the one definition; docs/gbk.md says why):
// - a single byte 0x00 to 0x7F (ASCII, itself), or 0x80 (the euro sign U+20AC);
// - a lead byte 0x81 to 0xFE followed by a trail byte 0x40 to 0xFE other than 0x7F.
// Every such pair is a character. Code page 936 gives each one a character: most are
// ideographs and symbols; the user-defined areas AAA1-AFFE, F8A1-FEFE and A140-A7A0 and 255
// single unassigned codes (A2AB-A2B0, A6D9-A6DF, FE50-FEA0, ...) map to the private-use
// characters U+E000 to U+E864, the same on every platform. 0xFF, a lead byte at the end, and a
// lead byte before a byte that is no trail byte are no GBK text.
// Conversions are exact both ways: a text converts back to the very same bytes.

// Whether c begins a double-byte character (0x81 to 0xFE). The byte after it belongs to the
// character whatever it is: in valid text 0x40 to 0xFE, so it may be "\", "[", "]" or a letter.
constexpr bool MGbkIsLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// Whether c may follow a lead byte in valid text: 0x40 to 0xFE, except 0x7F.
constexpr bool MGbkIsTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// Bytes of the character at text[i], in a text of length bytes: 2 for a lead byte with a byte
// after it, else 1. For splitting bytes that may not be valid; MGbkValidLength checks them.
inline size_t MGbkCharLength(const char* text, size_t i, size_t length) {
    return MGbkIsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
}

// Bytes of the valid GBK character at text[i] (i < length): 1 or 2; 0 when the bytes there
// begin no GBK character (0xFF, a lone lead byte, a lead byte before a non-trail byte).
size_t MGbkValidLength(const char* text, size_t i, size_t length);

// Whether all length bytes of text are valid GBK. An empty text is.
bool MGbkIsValid(const char* text, size_t length);

// Whether text (length bytes) reads as UTF-8 rather than GBK: it starts with the UTF-8 byte order
// mark, or it is valid UTF-8 (no overlong form, no surrogate) holding at least one character
// of three bytes or more, as Chinese text in UTF-8 does. GBK text of more than a few characters
// is almost never that.
bool MGbkLooksLikeUtf8(const char* text, size_t length);

// The length of the longest start of text (length bytes) that has at most limit bytes and does
// not end inside a double-byte character: limit, or limit - 1 when a character would be split.
size_t MGbkCut(const char* text, size_t length, size_t limit);

// Whether the system's GBK table can be used (on Linux, glibc's iconv modules are installed).
// When false every conversion of a text with a double-byte character fails.
bool MGbkAvailable();

// Decodes GBK bytes to UTF-16. Strict: false when the bytes are not valid GBK; text is then
// empty. An empty input gives true and an empty text.
bool MGbkToUtf16(const char* bytes, size_t count, std::u16string& text);

// Decodes for showing: as MGbkToUtf16, but each byte that begins no GBK character shows as
// U+FFFD, which MGbkFromUtf16 refuses, so a shown text never writes back altered bytes.
std::u16string MGbkToUtf16ForDisplay(const char* bytes, size_t count);

// Encodes UTF-16 to GBK: the bytes that MGbkToUtf16 decodes to exactly this text. false, with
// bytes empty, when the text holds a character GBK cannot hold (a lone surrogate, a character
// beyond the BMP, U+FFFD, a private-use character above U+E864, ...): nothing is replaced by
// "?" or by a look-alike.
bool MGbkFromUtf16(const char16_t* text, size_t count, std::string& bytes);

// MGbkToUtf16 with the result in UTF-8.
bool MGbkToUtf8(const char* bytes, size_t count, std::string& text);

// MGbkFromUtf16 from UTF-8. false, with bytes empty, for text that is not valid UTF-8
// (overlong forms, encoded surrogates, cut sequences) or holds a character GBK cannot hold.
bool MGbkFromUtf8(const char* text, size_t count, std::string& bytes);

#ifdef _WIN32
// MGbkToUtf16 for the W functions. On failure the thread's last error is
// ERROR_NO_UNICODE_TRANSLATION.
bool MGbkToWide(const char* bytes, size_t count, std::wstring& wide);

// MGbkFromUtf16 from the W functions' text. On failure the thread's last error is
// ERROR_NO_UNICODE_TRANSLATION.
bool MGbkFromWide(const wchar_t* wide, size_t count, std::string& bytes);
#endif
