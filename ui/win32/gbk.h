// GBK (code page 936) to and from UTF-16 at the Windows front end's boundary.
#pragma once

#include <string>

// The conversions of mgbk.h: the same characters as on Linux whatever the system locale is, the
// user-defined areas as private-use characters, every text back to the very same bytes.

// Strict decoding: false when gbk is not valid GBK.
bool gbkToWide(const std::string& gbk, std::wstring& wide);
// Decoding for display: undefined sequences show as U+FFFD, which wideToGbk refuses, so a value
// that cannot be shown faithfully is never written back altered.
std::wstring gbkToWideForDisplay(const std::string& gbk);
// Encoding without best-fit mapping: false when wide holds a character GBK cannot represent
// (never substitutes "?" or a look-alike).
bool wideToGbk(const std::wstring& wide, std::string& gbk);
