// GBK (code page 936) to and from UTF-16 at the Windows front end's boundary.
#pragma once

#include <string>

// Code page 936 is named explicitly, never the ANSI code page, so the program reads and writes
// the same bytes whatever the system locale is.

// Strict decoding: false when gbk holds a byte sequence that code page 936 does not define.
bool gbkToWide(const std::string& gbk, std::wstring& wide);
// Decoding for display: undefined sequences show as U+FFFD, which wideToGbk refuses, so a value
// that cannot be shown faithfully is never written back altered.
std::wstring gbkToWideForDisplay(const std::string& gbk);
// Encoding without best-fit mapping: false when wide holds a character GBK cannot represent
// (never substitutes "?" or a look-alike).
bool wideToGbk(const std::wstring& wide, std::string& gbk);
