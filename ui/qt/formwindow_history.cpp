// The settings form's Qt window: its menu button and the history window it opens.
#include "formwindow.h"

#include "controltable.h"
#include "dialoglook.h"
#include "gbktext.h"
#include "historydialog.h"
#include "startup.h"

#include <QMenu>
#include <QPushButton>

namespace {
// Bottom left, on the row of "设定" and "取消", where form 102 has nothing.
constexpr DluRect kMenuButtonRect = {12, 343, 56, 14};
} // namespace

void FormWindow::createMenuButton() {
    // The window manager owns the window menu on Linux: the entries Windows puts in the system
    // menu are on a button of the form as well.
    m_menuButton = new QPushButton(QStringLiteral("菜单(&M)"), m_page);
    m_menuButton->setAutoDefault(false);
    m_menuButton->setGeometry(dluToPixels(kMenuButtonRect, dialogBaseUnits(font())));
    auto* menu = new QMenu(m_menuButton);
    connect(menu->addAction(fromGbk(kHistoryMenuText)), &QAction::triggered, this,
            [this] { m_form->onSysCommand(kHistoryCommandId); });
    connect(menu->addAction(fromGbk(kAboutMenuText)), &QAction::triggered, this,
            [this] { m_form->onSysCommand(kAboutCommandId); });
    m_menuButton->setMenu(menu);
    if (isVisible())
        m_menuButton->show();
}

void FormWindow::showHistory(HistoryBrowser& browser) {
    HistoryDialog dialog(
        browser, [this](const QString& text) { report(text); },
        [this](const QString& text) {
            return dialogs.question && dialogs.question(this, messageCaption(m_programFile), text);
        },
        this);
    dialog.exec();
}
