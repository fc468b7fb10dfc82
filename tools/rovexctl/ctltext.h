// rovexctl's text boundary: GBK bytes of the files to and from UTF-8 (mgbk.h).
#pragma once

#include <string>

// The UTF-8 text of GBK bytes. false when the bytes are not valid GBK (mgbk.h); utf8 is then
// empty. A text given converts back to the very same bytes.
bool gbkToUtf8(const std::string& gbk, std::string& utf8);

// The GBK bytes of UTF-8 text. false when utf8 is not valid UTF-8 or holds a character GBK
// cannot represent (nothing is ever replaced by "?").
bool utf8ToGbk(const std::string& utf8, std::string& gbk);

// GBK bytes for a reader: the UTF-8 text, each byte that is no GBK character shown as \xHH.
std::string gbkForDisplay(const std::string& gbk);

// gbkForDisplay for a terminal: each control character (below 0x20, and 0x7F) escaped as well,
// TAB, CR and LF as \t, \r and \n, the others as \xHH, so that a stored value cannot move the
// cursor or change the terminal's state.
std::string gbkForTerminal(const std::string& gbk);
// UTF-8 text for a terminal, its control characters escaped as gbkForTerminal escapes them.
std::string utf8ForTerminal(const std::string& utf8);

#ifdef _WIN32
// UTF-8 and UTF-16 for the Windows console and file names; invalid input gives false.
bool utf8ToWide(const std::string& utf8, std::wstring& wide);
std::string wideToUtf8(const std::wstring& wide);
#endif
