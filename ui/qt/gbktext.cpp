// GBK bytes to and from Qt text, through the unit library's rules (the same as on Windows).
#include "gbktext.h"

#include "mgbk.h"

QString fromGbk(const std::string& bytes) {
    return QString::fromStdU16String(MGbkToUtf16ForDisplay(bytes.data(), bytes.size()));
}

bool toGbk(const QString& text, std::string& bytes) {
    const std::u16string units = text.toStdU16String();
    return MGbkFromUtf16(units.data(), units.size(), bytes);
}
