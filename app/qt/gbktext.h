// GBK bytes to and from Qt text, at the front end's boundary with the core.
#pragma once

#include <QString>

#include <string>

// The text that GBK bytes stand for. Bytes that are no GBK character show as U+FFFD (or, a
// lone lead byte at the end, not at all); callers that must keep such bytes keep them apart.
QString fromGbk(const std::string& bytes);

// The GBK bytes of text. false when text holds a character that GBK cannot represent; bytes is
// then left empty (nothing is ever replaced by "?").
bool toGbk(const QString& text, std::string& bytes);
