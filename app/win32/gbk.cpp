// GBK (code page 936) to and from UTF-16 at the Windows front end's boundary.
#include "gbk.h"

#include <windows.h>

namespace {
constexpr UINT kGbkCodePage = 936;

bool decode(const char* bytes, int count, std::wstring& wide) {
    wide.clear();
    if (count == 0)
        return true;
    const int length =
        MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, count, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<size_t>(length));
    return MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, count, &wide[0],
                               length) == length;
}
} // namespace

bool gbkToWide(const std::string& gbk, std::wstring& wide) {
    return decode(gbk.data(), static_cast<int>(gbk.size()), wide);
}

std::wstring gbkToWideForDisplay(const std::string& gbk) {
    std::wstring wide;
    if (gbkToWide(gbk, wide))
        return wide;
    // Character by character, so one bad sequence does not hide the rest of the value.
    wide.clear();
    size_t i = 0;
    while (i < gbk.size()) {
        const auto lead = static_cast<unsigned char>(gbk[i]);
        const size_t length = IsDBCSLeadByteEx(kGbkCodePage, lead) && i + 1 < gbk.size() ? 2 : 1;
        std::wstring piece;
        if (decode(gbk.data() + i, static_cast<int>(length), piece)) {
            wide += piece;
            i += length;
            continue;
        }
        wide += L'\xFFFD';
        ++i;
    }
    return wide;
}

bool wideToGbk(const std::wstring& wide, std::string& gbk) {
    gbk.clear();
    if (wide.empty())
        return true;
    const int count = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), count,
                                           nullptr, 0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault)
        return false;
    gbk.resize(static_cast<size_t>(length));
    usedDefault = FALSE;
    if (WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), count, &gbk[0], length,
                            nullptr, &usedDefault) != length ||
        usedDefault) {
        gbk.clear();
        return false;
    }
    return true;
}
