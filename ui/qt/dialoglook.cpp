// Dialog font, dialog units and program icon of the Qt front end.
#include "dialoglook.h"

#include "gbktext.h"

#include <algorithm>

#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <QWindow>

// Resources of a static library are registered by hand (outside any namespace).
static void initRovexResources() {
    Q_INIT_RESOURCE(rovexset);
}

namespace {
// The form's fonts in order of preference: SimSun where it is installed, otherwise the CJK
// fonts of a Linux desktop, so the Chinese texts never fall back to boxes.
QStringList preferredFamilies() {
    return {QStringLiteral("SimSun"),
            fromGbk(kFormFontName),
            QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Noto Sans SC"),
            QStringLiteral("Source Han Sans SC"),
            QStringLiteral("Droid Sans Fallback")};
}

// The first preferred family that is installed, looked up once in the font database's list;
// the whole list if none is. A family that is not installed is not cheap to skip: the font
// matching asks fontconfig to substitute it, every time a font is resolved.
QStringList formFontFamilies() {
    static const QStringList families = [] {
        QStringList installed = QFontDatabase::families();
        // "Family [Foundry]" names a family that more than one foundry provides.
        for (QString& family : installed)
            family = family.section(QStringLiteral(" ["), 0, 0);
        for (const QString& family : preferredFamilies()) {
            if (installed.contains(family, Qt::CaseInsensitive))
                return QStringList{family};
        }
        return preferredFamilies();
    }();
    return families;
}

int mulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}
} // namespace

QFont dialogFont() {
    QFont font;
    font.setFamilies(formFontFamilies());
    font.setPointSize(kFormFontPoints);
    // Unhinted, as the font configuration of Debian's CJK font (WenQuanYi) asks; Qt would
    // hint it anyway, and hinting every glyph the form shows was a fifth of the start-up time.
    font.setHintingPreference(QFont::PreferNoHinting);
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
    // Built once: QIcon decodes every size as it is added, and every window shows it. Never
    // destroyed, so no pixmap outlives the application object. No 256-pixel size: a window
    // sends every size to the window manager, and that one alone cost more than the others
    // together at start-up; launchers take it from the installed icon files.
    static const QIcon* const icon = [] {
        initRovexResources();
        auto* built = new QIcon;
        for (int size : {16, 32, 64})
            built->addFile(QStringLiteral(":/icons/rovexset-%1.png").arg(size), QSize(size, size));
        return built;
    }();
    return *icon;
}

QRect workArea(const QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frameAllowance(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (window->isVisible() && handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    const int border = 4;
    return {border, 2 * window->fontMetrics().height(), border, border};
}

QSize clientRoom(const QWidget* window, const QRect& area) {
    if (area.isEmpty()) // no screen known: no bound
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QMargins frame = frameAllowance(window);
    return area.marginsRemoved(frame).size().expandedTo(QSize(1, 1));
}

void keepInsideWorkArea(QWidget* window) {
    const QRect area = workArea(window->parentWidget());
    if (area.isEmpty())
        return;
    const QSize framed = window->size().grownBy(frameAllowance(window));
    // pos() is the frame's top left for a window.
    const int x = std::max(area.left(), std::min(window->x(), area.right() + 1 - framed.width()));
    const int y = std::max(area.top(), std::min(window->y(), area.bottom() + 1 - framed.height()));
    if (x != window->x() || y != window->y())
        window->move(x, y);
}
