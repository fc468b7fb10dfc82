// GBK (code page 936) rules of the whole program: double-byte characters, cuts between them, and
// decoding to UTF-16 on Windows.
#pragma once

#include <cstddef>
#include <string>

// Whether c begins a double-byte character (0x81 to 0xFE). The byte after it belongs to the
// character whatever it is: in valid text 0x40 to 0xFE, so it may be "\", "[", "]" or a letter.
constexpr bool MGbkIsLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// Bytes of the character at text[i], in a text of length bytes: 2 for a lead byte with a byte
// after it, else 1.
inline size_t MGbkCharLength(const char* text, size_t i, size_t length) {
    return MGbkIsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
}

// The length of the longest start of text (length bytes) that has at most limit bytes and does
// not end inside a double-byte character: limit, or limit - 1 when a character would be split.
size_t MGbkCut(const char* text, size_t length, size_t limit);

#ifdef _WIN32
// Decodes GBK bytes to UTF-16 through code page 936, named explicitly (never the ANSI code
// page), so the same bytes give the same text whatever the system locale. Strict: false, with
// the thread's last error ERROR_NO_UNICODE_TRANSLATION, for a sequence code page 936 does not
// define. An empty text gives true and an empty result.
bool MGbkToWide(const char* bytes, size_t count, std::wstring& wide);
#endif
