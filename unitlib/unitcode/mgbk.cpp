// GBK rules of the whole program: cuts between characters, and code page 936 decoding on Windows.
#include "mgbk.h"

#ifdef _WIN32
#include <windows.h>
#endif

size_t MGbkCut(const char* text, size_t length, size_t limit) {
    if (length <= limit)
        return length;
    // Characters are found from the start: a trail byte may look like a lead byte.
    size_t i = 0;
    while (i < limit) {
        const size_t next = i + MGbkCharLength(text, i, length);
        if (next > limit)
            break;
        i = next;
    }
    return i;
}

#ifdef _WIN32
bool MGbkToWide(const char* bytes, size_t count, std::wstring& wide) {
    constexpr UINT kGbkCodePage = 936;
    wide.clear();
    if (count == 0)
        return true;
    const int in = static_cast<int>(count);
    const int length =
        MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, in, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<size_t>(length));
    return MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, in, &wide[0], length) ==
           length;
}
#endif
