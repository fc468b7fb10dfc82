// GBK and UTF-8: iconv's CP936 on Linux, the code page 936 functions on Windows.
#include "ctltext.h"

#include "mgbk.h"

#include <cstddef>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

bool isAscii(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

#ifdef _WIN32

constexpr UINT kGbkCodePage = 936;

bool toWide(UINT codePage, const std::string& bytes, std::wstring& wide) {
    wide.clear();
    if (bytes.empty())
        return true;
    const int count = static_cast<int>(bytes.size());
    const int length =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), count, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), count, &wide[0],
                               length) == length;
}

bool fromWide(UINT codePage, const std::wstring& wide, std::string& bytes) {
    bytes.clear();
    if (wide.empty())
        return true;
    const int count = static_cast<int>(wide.size());
    // Code page 936 must not best-fit or substitute; UTF-8 must refuse lone surrogates.
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* defaultFlag = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int length =
        WideCharToMultiByte(codePage, flags, wide.data(), count, nullptr, 0, nullptr, defaultFlag);
    if (length <= 0 || usedDefault)
        return false;
    bytes.resize(static_cast<std::size_t>(length));
    return WideCharToMultiByte(codePage, flags, wide.data(), count, &bytes[0], length, nullptr,
                               defaultFlag) == length &&
           !usedDefault;
}

bool convert(const std::string& in, std::string& out, bool fromGbk) {
    std::wstring wide;
    if (fromGbk)
        return toWide(kGbkCodePage, in, wide) && fromWide(CP_UTF8, wide, out);
    return toWide(CP_UTF8, in, wide) && fromWide(kGbkCodePage, wide, out);
}

#else

// One converter per direction for the whole run: opening one costs more than most texts.
bool convert(const std::string& in, std::string& out, bool fromGbk) {
    static iconv_t toUtf8 = iconv_open("UTF-8", "CP936");
    static iconv_t toGbk = iconv_open("CP936", "UTF-8");
    iconv_t cd = fromGbk ? toUtf8 : toGbk;
    out.clear();
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string buffer(in.size() * 3 + 8, '\0');
    char* source = const_cast<char*>(in.data());
    std::size_t sourceLeft = in.size();
    char* target = &buffer[0];
    std::size_t targetLeft = buffer.size();
    // A GBK byte or pair gives at most 3 bytes of UTF-8 (0x80 is the euro sign), a UTF-8
    // character at most as many GBK bytes: the buffer is large enough, so any failure is a
    // byte sequence without a character.
    if (iconv(cd, &source, &sourceLeft, &target, &targetLeft) == static_cast<std::size_t>(-1))
        return false;
    if (iconv(cd, nullptr, nullptr, &target, &targetLeft) == static_cast<std::size_t>(-1))
        return false;
    buffer.resize(buffer.size() - targetLeft);
    out.swap(buffer);
    return true;
}

#endif

bool isLead(unsigned char c) {
    return MGbkIsLeadByte(c);
}

} // namespace

bool gbkToUtf8(const std::string& gbk, std::string& utf8) {
    if (isAscii(gbk)) {
        utf8 = gbk;
        return true;
    }
    std::string back;
    // Only a text that comes back as the same bytes is given as text: anything else must be
    // kept as bytes to survive a round trip.
    return convert(gbk, utf8, true) && convert(utf8, back, false) && back == gbk;
}

bool utf8ToGbk(const std::string& utf8, std::string& gbk) {
    if (isAscii(utf8)) {
        gbk = utf8;
        return true;
    }
    return convert(utf8, gbk, false);
}

std::string gbkForDisplay(const std::string& gbk) {
    std::string utf8;
    if (gbkToUtf8(gbk, utf8))
        return utf8;
    // Character by character, so one bad sequence does not hide the rest.
    utf8.clear();
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        const std::size_t length = isLead(c) && i + 1 < gbk.size() ? 2 : 1;
        std::string piece;
        if (gbkToUtf8(gbk.substr(i, length), piece)) {
            utf8 += piece;
            i += length;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
        utf8 += escaped;
        ++i;
    }
    return utf8;
}

std::string gbkForTerminal(const std::string& gbk) {
    const std::string utf8 = gbkForDisplay(gbk);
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
    return toWide(CP_UTF8, utf8, wide);
}

std::string wideToUtf8(const std::wstring& wide) {
    std::string utf8;
    fromWide(CP_UTF8, wide, utf8);
    return utf8;
}
#endif
