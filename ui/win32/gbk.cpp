// GBK to and from UTF-16 at the Windows front end's boundary, through the unit library's rules.
#include "gbk.h"

#include "mgbk.h"

bool gbkToWide(const std::string& gbk, std::wstring& wide) {
    return MGbkToWide(gbk.data(), gbk.size(), wide);
}

std::wstring gbkToWideForDisplay(const std::string& gbk) {
    const std::u16string shown = MGbkToUtf16ForDisplay(gbk.data(), gbk.size());
    return std::wstring(shown.begin(), shown.end());
}

bool wideToGbk(const std::wstring& wide, std::string& gbk) {
    return MGbkFromWide(wide.data(), wide.size(), gbk);
}
