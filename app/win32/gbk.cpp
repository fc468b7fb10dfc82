// GBK (code page 936) to and from UTF-16 at the Windows front end's boundary.
#include "gbk.h"

#include "mgbk.h"

#include <windows.h>

namespace {
// Converts between GBK bytes and UTF-16. Decoding goes through MGbkToWide, first on the whole
// string and, for display, again character by character if that fails; encoding calls
// WideCharToMultiByte with this code page.
constexpr UINT kGbkCodePage = 936;
} // namespace

bool gbkToWide(const std::string& gbk, std::wstring& wide) {
    return MGbkToWide(gbk.data(), gbk.size(), wide);
}

std::wstring gbkToWideForDisplay(const std::string& gbk) {
    std::wstring wide;
    if (gbkToWide(gbk, wide))
        return wide;
    // Character by character, so one bad sequence does not hide the rest of the value.
    wide.clear();
    size_t i = 0;
    while (i < gbk.size()) {
        const size_t length = MGbkCharLength(gbk.data(), i, gbk.size());
        std::wstring piece;
        if (MGbkToWide(gbk.data() + i, length, piece)) {
            wide += piece;
            i += length;
            continue;
        }
        wide += L'\xFFFD';
        // Advances one byte, not length, so a valid character that starts at the very next byte is
        // still decoded.
        ++i;
    }
    return wide;
}

// The first call only measures and the second fills the buffer. Both report substitution through
// usedDefault, and any failure leaves gbk empty. Empty input returns early because
// WideCharToMultiByte fails on a zero length.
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
