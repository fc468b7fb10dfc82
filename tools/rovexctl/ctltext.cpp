// GBK and UTF-8 through the unit library's rules; UTF-8 and UTF-16 for the Windows console.
#include "ctltext.h"

#include "mgbk.h"

#include <cstddef>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32

// Asks Windows for the length first, then converts into a buffer of exactly that size. The strict
// flag makes malformed UTF-8 fail instead of turning into replacement characters.
bool toWide(const std::string& bytes, std::wstring& wide) {
    wide.clear();
    // Handled before the call because MultiByteToWideChar treats a zero length as an error; below,
    // a result of 0 can then mean failure alone.
    if (bytes.empty())
        return true;
    const int count = static_cast<int>(bytes.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), count, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), count, &wide[0],
                               length) == length;
}

bool fromWide(const std::wstring& wide, std::string& bytes) {
    bytes.clear();
    // As in toWide: the API refuses a zero length, yet empty text is valid.
    if (wide.empty())
        return true;
    const int count = static_cast<int>(wide.size());
    // Lone surrogates are refused.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), count,
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return false;
    bytes.resize(static_cast<std::size_t>(length));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), count, &bytes[0], length,
                               nullptr, nullptr) == length;
}

#endif

} // namespace

bool gbkToUtf8(const std::string& gbk, std::string& utf8) {
    return MGbkToUtf8(gbk.data(), gbk.size(), utf8);
}

bool utf8ToGbk(const std::string& utf8, std::string& gbk) {
    return MGbkFromUtf8(utf8.data(), utf8.size(), gbk);
}

// Tries the whole text first; the slower walk below runs when that is refused.
std::string gbkForDisplay(const std::string& gbk) {
    std::string utf8;
    if (gbkToUtf8(gbk, utf8))
        return utf8;
    // Character by character, so one bad sequence does not hide the rest.
    utf8.clear();
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        const std::size_t length = MGbkValidLength(gbk.data(), i, gbk.size());
        std::string piece;
        // A length of 0 and a refused conversion both lead to the escape below.
        if (length != 0 && gbkToUtf8(gbk.substr(i, length), piece)) {
            utf8 += piece;
            i += length;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
        utf8 += escaped;
        // Moves on by one byte, so the next byte may still start a character of its own. A lone
        // 0xFF that fits no character adds the four characters \xFF.
        ++i;
    }
    return utf8;
}

std::string gbkForTerminal(const std::string& gbk) {
    return utf8ForTerminal(gbkForDisplay(gbk));
}

std::string utf8ForTerminal(const std::string& utf8) {
    // UTF-8 continuation and lead bytes are all 0x80 or above: every byte below is a character.
    std::string shown;
    for (char c : utf8) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x20 && code != 0x7F) {
            shown += c;
            continue;
        }
        if (c == '\t' || c == '\r' || c == '\n') {
            shown += c == '\t' ? "\\t" : c == '\r' ? "\\r" : "\\n";
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(code));
        shown += escaped;
    }
    return shown;
}

#ifdef _WIN32
bool utf8ToWide(const std::string& utf8, std::wstring& wide) {
    return toWide(utf8, wide);
}

// A lone surrogate makes fromWide fail with its output cleared, so the result is then empty.
std::string wideToUtf8(const std::wstring& wide) {
    std::string utf8;
    fromWide(wide, utf8);
    return utf8;
}
#endif
