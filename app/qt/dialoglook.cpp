// Dialog font, dialog units and program icon of the Qt front end.
#include "dialoglook.h"

#include "gbktext.h"

#include <QFontMetrics>
#include <QStringList>

// Resources of a static library are registered by hand (outside any namespace).
static void initRovexResources() {
    Q_INIT_RESOURCE(rovexset);
}

namespace {
int mulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}
} // namespace

QFont dialogFont() {
    QFont font;
    // SimSun where it is installed; otherwise the CJK fonts of a Linux desktop, so the
    // Chinese texts never fall back to boxes.
    font.setFamilies({QStringLiteral("SimSun"), fromGbk(kFormFontName),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Sans SC"), QStringLiteral("Source Han Sans SC"),
                      QStringLiteral("Droid Sans Fallback")});
    font.setPointSize(kFormFontPoints);
    return font;
}

QSize dialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect dluToPixels(const DluRect& rect, const QSize& baseUnits) {
    const int x = mulDiv(rect.x, baseUnits.width(), 4);
    const int y = mulDiv(rect.y, baseUnits.height(), 8);
    const int right = mulDiv(rect.x + rect.w, baseUnits.width(), 4);
    const int bottom = mulDiv(rect.y + rect.h, baseUnits.height(), 8);
    return {x, y, right - x, bottom - y};
}

QIcon programIcon() {
    initRovexResources();
    QIcon icon;
    for (int size : {16, 32, 64, 256})
        icon.addFile(QStringLiteral(":/icons/rovexset-%1.png").arg(size), QSize(size, size));
    return icon;
}
