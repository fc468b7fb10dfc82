// The About form, laid out in dialog units like a Windows dialog resource.
#include "aboutdialog.h"

#include "controltable.h"
#include "dialoglook.h"
#include "gbktext.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>

namespace {
// Places of the About form's controls, in dialog units.
constexpr DluRect kIconRect = {11, 17, 20, 20};
constexpr DluRect kTextRect = {40, 10, 134, 8};
constexpr DluRect kOkRect = {178, 7, 50, 14};
} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setFont(dialogFont());
    setWindowTitle(fromGbk(kAboutCaption));
    setWindowIcon(programIcon());
    const QSize base = dialogBaseUnits(font());
    setFixedSize(dluToPixels({0, 0, kAboutWidth, kAboutHeight}, base).size());

    m_icon = new QLabel(this);
    m_icon->setGeometry(dluToPixels(kIconRect, base));
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setPixmap(programIcon().pixmap(32, 32));

    m_text = new QLabel(fromGbk(kAboutText), this);
    m_text->setTextFormat(Qt::PlainText);
    QRect textRect = dluToPixels(kTextRect, base);
    // A label is one text line high, whatever the font's rounding.
    textRect.setHeight(std::max(textRect.height(), fontMetrics().height()));
    m_text->setGeometry(textRect);

    m_ok = new QPushButton(fromGbk(kAboutOk), this);
    m_ok->setGeometry(dluToPixels(kOkRect, base));
    m_ok->setDefault(true);
    m_ok->setFocus();
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    keepInsideWorkArea(this);
}
