// The Qt history window and the form's menu button, driven by real widget events, offscreen.
#include "controltable.h"
#include "dialoglook.h"
#include "formwindow.h"
#include "historydialog.h"
#include "qtanswers.h"
#include "testfiles.h"
#include "testprint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test gets its own copy of the example tree and a form opened on it. Questions and message
// boxes go to answers instead of a person, while the saves write real files below m_dir, so a test
// can compare rovex.ini byte for byte.
class QtHistory : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy(ROVEX_EXAMPLES_DIR, m_dir.Path(),
                              std::filesystem::copy_options::recursive);
        window = std::make_unique<FormWindow>(programFile(), answering(answers));
        window->show();
        window->activateWindow();
        // A fatal failure here skips the test body, which relies on an active window to receive
        // its keys.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // m_dir is declared after window and so would be destroyed first. The reset closes the form
    // while its directory still exists.
    void TearDown() override { window.reset(); }

    QString programFile() const {
        return QString::fromStdString((m_dir.Path() / "bin" / "rovexset").string());
    }
    std::string rovexIni() const {
        return testfiles::ReadBytes(m_dir.Path() / "bin" / "rovex.ini");
    }
    // Gives null for a control that is not a QLineEdit. The callers use the result unchecked, so
    // pass only ids of edits.
    QLineEdit* edit(ControlId id) const { return qobject_cast<QLineEdit*>(window->control(id)); }

    // As an operator: a new text in the edit, then "设定".
    void saveWith(ControlId id, const QString& text) {
        QLineEdit* target = edit(id);
        QTest::mouseClick(target, Qt::LeftButton);
        // Selecting the old text first makes the typed text replace it; otherwise it would be
        // inserted where the click put the cursor.
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(target, text);
        QTest::mouseClick(window->control(ControlId::Ok), Qt::LeftButton);
    }

    // Opens the history window from the menu button's menu, by keyboard; body acts in it.
    void inHistory(const std::function<void(HistoryDialog&)>& body) {
        bool opened = false;
        // Armed before Alt+M is sent, because the open menu runs its own event loop and this
        // callback has to run inside it. The lambdas capture locals by reference, which holds
        // because they run before this function returns.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                ADD_FAILURE() << "no menu";
                closeStray();
                return;
            }
            // The same pattern one level deeper: the history window is modal, so the callback that
            // drives it must be queued before the key that opens it.
            QTimer::singleShot(0, [&] {
                auto* history = qobject_cast<HistoryDialog*>(QApplication::activeModalWidget());
                if (!history) {
                    ADD_FAILURE() << "no history window";
                    closeStray();
                    return;
                }
                opened = true;
                // The menu closing may hand the activation back to the form first.
                EXPECT_TRUE(QTest::qWaitFor([history] {
                    if (QApplication::activeWindow() != history)
                        history->activateWindow();
                    return QApplication::activeWindow() == history;
                }));
                body(*history);
                // The body may have closed the window itself, as the restore test does with Enter.
                // Otherwise Escape ends the modal loop so that the nested key clicks can return.
                if (history->isVisible())
                    QTest::keyClick(history, Qt::Key_Escape);
            });
            QTest::keyClick(menu, Qt::Key_H); // the entry's mnemonic
        });
        QTest::keyClick(window.get(), Qt::Key_M, Qt::AltModifier);
        EXPECT_TRUE(opened);
    }

    Answers answers;
    std::unique_ptr<FormWindow> window;

  private:
    testfiles::ScratchDir m_dir{"rovex-qthistory"};
};

TEST_F(QtHistory, TheMenuButtonHoldsHistoryAndAboutBesideTheForm) {
    QPushButton* button = window->menuButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    // geometry() is relative to the parent, so this check and the overlap check below count on the
    // button and the controls lying directly on the form.
    EXPECT_TRUE(window->rect().contains(button->geometry()));
    EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width());
    for (const ControlDef& def : kControls)
        EXPECT_FALSE(button->geometry().intersects(window->control(def.id)->geometry())) << def.id;
    ASSERT_NE(button->menu(), nullptr);
    const QList<QAction*> entries = button->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("历史版本(&H)..."));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("关于 ROVEXSet(&A)..."));
    // The form keeps its size: the button lies in form 102's free corner.
    EXPECT_EQ(window->size(),
              dluToPixels({0, 0, kFormWidth, kFormHeight}, dialogBaseUnits(window->font())).size());
}

// The windows the form opens open inside the work area, wherever the form stands.
TEST_F(QtHistory, TheWindowsTheFormOpensOpenInsideTheWorkArea) {
    // The real windows replace the fixture's answers here, because their position is what is
    // measured. The history window needs no swap, since inHistory drives the real one too.
    window->dialogs.about = FormDialogs::platform().about;
    window->dialogs.message = FormDialogs::platform().message;
    window->dialogs.question = FormDialogs::platform().question;
    struct Opener {
        const char* name;
        std::function<void()> open;
    };
    const Opener openers[] = {
        {"history", [&] { window->form().onSysCommand(kHistoryCommandId); }},
        {"about", [&] { window->form().onSysCommand(kAboutCommandId); }},
        {"message", [&] { window->messageBox("保存设定成功!"); }},
        {"question", [&] { window->askYesNo("是否覆盖？"); }},
    };
    const QRect area = window->screen()->availableGeometry();
    // Three places for the form: in the corner, mostly past the far edge, and up and left of the
    // area. With an area of 800x600 at 0,0 they are (0,0), (599,449) and (-500,-300).
    for (const QPoint& at : {area.topLeft(), area.bottomRight() - QPoint(200, 150),
                             area.topLeft() - QPoint(500, 300)}) {
        window->move(at);
        QApplication::processEvents();
        for (const Opener& opener : openers) {
            SCOPED_TRACE(testing::Message() << at.x() << "," << at.y() << " " << opener.name);
            QRect opened;
            // Queued before open(), which is expected to return only once the window has closed.
            QTimer::singleShot(0, [&] {
                QWidget* dialog = QApplication::activeModalWidget();
                if (!dialog || dialog == window.get()) {
                    ADD_FAILURE() << "no window opened";
                    return;
                }
                // Read before closing, and with the frame, so that the title bar has to lie inside
                // the work area as well. If no window opens, the rectangle stays empty and the
                // check after open() fails too.
                opened = dialog->frameGeometry();
                dialog->close();
            });
            opener.open();
            EXPECT_FALSE(opened.isEmpty());
            EXPECT_TRUE(area.contains(opened)) << opened.x() << "," << opened.y() << " "
                                               << opened.width() << "x" << opened.height();
        }
    }
}

TEST_F(QtHistory, AnEmptyHistorySaysSoAndOffersNoRestore) {
    inHistory([](HistoryDialog& history) {
        EXPECT_EQ(history.windowTitle(), QStringLiteral("历史版本"));
        EXPECT_EQ(history.table()->rowCount(), 0);
        EXPECT_EQ(history.table()->columnCount(), 5);
        EXPECT_EQ(history.table()->horizontalHeaderItem(4)->text(), QStringLiteral("修改内容"));
        EXPECT_EQ(history.diffView()->toPlainText(), QStringLiteral("尚无历史记录。"));
        // With no row there is no save to go back to.
        EXPECT_FALSE(history.restoreButton()->isEnabled());
        EXPECT_EQ(history.closeButton()->text(), QStringLiteral("关闭(&C)"));
    });
}

TEST_F(QtHistory, ListsTheSavesShowsTheDiffAndRestoresByKeyboard) {
    // The bytes from before both saves, compared at the end to show that the restore is exact.
    const std::string original = rovexIni();
    saveWith(ControlId::ServicePort, QStringLiteral("7710"));
    saveWith(ControlId::L1User, QStringLiteral("operator"));
    ASSERT_EQ(answers.messages.size(), 2u);
    // Each save reported one message. Clearing them leaves only the restore's own message for the
    // check at the end.
    answers.messages.clear();

    inHistory([&](HistoryDialog& history) {
        QTableWidget* table = history.table();
        // A failed ASSERT leaves only this lambda; inHistory then closes the window and the checks
        // after it still run. Rows are newest first, so row 0 is the operator save and row 1 the
        // port save.
        ASSERT_EQ(table->rowCount(), 2);
        EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("设定程序"));
        EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("rovex.ini"));
        EXPECT_EQ(table->item(0, 4)->text(),
                  QStringLiteral("L1流配置 上交所 用户名: rovex → operator"));
        EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("服务端口: 7709 → 7710"));
        // Nothing has been clicked yet, so this also shows that the newest save is selected on
        // opening.
        EXPECT_TRUE(history.diffView()->toPlainText().contains(
            QStringLiteral("-USER = rovex\n+USER = operator")));
        // The arrow key selects the older save; its diff shows.
        EXPECT_EQ(QApplication::focusWidget(), table);
        QTest::keyClick(table, Qt::Key_Down);
        EXPECT_TRUE(history.diffView()->toPlainText().contains(
            QStringLiteral("-PORT = 7709\n+PORT = 7710")));
        // Yes to the restore, and Yes to overwriting the later save.
        answers.yesNo = {true, true};
        // A mnemonic clicks its button after a short animation.
        QTest::keyClick(table, Qt::Key_R, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.questions.empty(); }));
        ASSERT_EQ(answers.questions.size(), 2u);
        EXPECT_TRUE(
            answers.questions[0].startsWith(QStringLiteral("恢复到第 1 号保存之前的版本？")));
        EXPECT_TRUE(
            answers.questions[1].startsWith(QStringLiteral("以下文件在此次保存之后已被修改")));
        // The restore is recorded as an entry of its own on top, taking the count from 2 to 3.
        EXPECT_EQ(table->rowCount(), 3);
        EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("恢复"));
        // Enter closes the window; it never restores.
        QTest::keyClick(table, Qt::Key_Return);
        EXPECT_FALSE(history.isVisible());
        EXPECT_EQ(answers.questions.size(), 2u);
    });
    // Going back to before save 1 undoes save 2 as well, hence the comparison with the very first
    // bytes.
    EXPECT_EQ(rovexIni(), original);
    EXPECT_EQ(answers.messages,
              std::vector<QString>{QStringLiteral("已恢复到此次保存之前的版本。")});
    // The form shows the restored values.
    EXPECT_EQ(edit(ControlId::ServicePort)->text(), QStringLiteral("7709"));
    EXPECT_EQ(edit(ControlId::L1User)->text(), QStringLiteral("rovex"));
}

TEST_F(QtHistory, NoToTheConfirmationRestoresNothing) {
    saveWith(ControlId::ServicePort, QStringLiteral("7710"));
    // Taken after the save, so the file must keep port 7710 and not return to 7709.
    const std::string saved = rovexIni();
    inHistory([&](HistoryDialog& history) {
        // No answer is put into yesNo; the test counts on that meaning No.
        QTest::mouseClick(history.restoreButton(), Qt::LeftButton);
        EXPECT_EQ(answers.questions.size(), 1u);
        EXPECT_EQ(history.table()->rowCount(), 1);
    });
    EXPECT_EQ(rovexIni(), saved);
    EXPECT_EQ(edit(ControlId::ServicePort)->text(), QStringLiteral("7710"));
}

} // namespace

int main(int argc, char* argv[]) {
    // Set only when the environment names no platform, so a run on a real display stays possible.
    // It must come before QApplication, which picks its platform on construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before the tests because widgets need it, and it outlives them all. Qt takes its own
    // options out of argv first, then GoogleTest takes out its own.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
