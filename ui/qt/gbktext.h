// GBK bytes to and from Qt text, at the front end's boundary with the core.
#pragma once

#include <QString>

#include <string>

// The text that GBK bytes stand for (mgbk.h): the user-defined areas as private-use characters.
// Each byte that begins no GBK character shows as U+FFFD, which toGbk refuses, so a value that
// cannot be shown faithfully is never written back altered.
QString fromGbk(const std::string& bytes);

// The GBK bytes of text. false when text holds a character that GBK cannot represent; bytes is
// then left empty (nothing is ever replaced by "?").
bool toGbk(const QString& text, std::string& bytes);
