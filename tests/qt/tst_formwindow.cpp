// The Qt settings form driven through real widget events on the sample transcoder directory.
// Narrow literals are GBK bytes (this file is compiled like the core); Qt texts are u"".
#include "aboutdialog.h"
#include "configfiles.h"
#include "controltable.h"
#include "dialoglook.h"
#include "formscenarios.h"
#include "formwindow.h"
#include "gbktext.h"
#include "qtanswers.h"
#include "savelock.h"
#include "settingsform.h"
#include "startup.h"
#include "testfiles.h"
#include "testprint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The form's dialogs record their texts as QString, so the program's GBK message is decoded once
// here and compared as Qt text everywhere below.
const QString kSaved = fromGbk(kSavedMessage);
const QString kNotAnInteger = QStringLiteral("请键入一个整数。");

// The file's bytes, or "<missing>" when there is none.
std::string readBytes(const QString& path) {
    // A file that is not there reads as a marker and throws nothing, so a comparison with expected
    // bytes fails with a readable value instead of ending the test program.
    return testfiles::ReadBytesIfAny(path.toStdString()).value_or("<missing>");
}

// Writes raw bytes, so a test can put GBK text, CRLF line ends or an invalid byte pair into a
// settings file exactly as it spells them.
void writeBytes(const QString& path, const std::string& bytes) {
    testfiles::WriteBytes(path.toStdString(), bytes);
}

// Used for section and key names only, so an assertion may spell a key in another case than the
// file does. Values are compared exactly.
bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for a negative char, and GBK bytes from 0x80 up are negative
        // where char is signed. The cast keeps them in 0 to 255.
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (std::tolower(ca) != std::tolower(cb))
            return false;
    }
    return true;
}

std::string trimmed(const std::string& text) {
    // Once a first non-blank is found there is also a last one, so the length below cannot wrap.
    // For " 7709" begin is 1 and the last index is 4, which gives 4 + 1 - 1 = 4 characters.
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return "";
    return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

// The value bytes of key in section of INI text (simple line reader for the assertions), or
// "<absent>".
std::string iniValue(const std::string& text, const std::string& section, const std::string& key) {
    // Walks the text once, remembering the section it is in, and returns the first matching key.
    // Lines before the first header belong to the section with the empty name. A key that is there
    // without a value gives an empty text, which is not the same as "<absent>".
    std::string current;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a line feed. Taking the end of the text then makes start one past
        // the size, which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // The files use CRLF; without this the carriage return would stay at the end of each
        // value, because trimmed() removes only blanks and tabs.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // For "[PATH]" the bracket is found at 5, so 4 characters from index 1 give "PATH".
            // Anything after the closing bracket is ignored.
            current = line.substr(1, line.find(']') - 1);
            continue;
        }
        // The line is split at its first equals sign, so a value may contain more of them.
        const size_t equals = line.find('=');
        if (equals != std::string::npos && equalsNoCase(current, section) &&
            equalsNoCase(trimmed(line.substr(0, equals)), key))
            return trimmed(line.substr(equals + 1));
    }
    return "<absent>";
}

// Every file under dir, by relative path, with its bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    // Tests compare whole maps, so a file that was added, removed or changed by a single byte
    // makes them differ, and the failure names the path.
    return testfiles::Snapshot(dir, {kSaveLockFile, kHistoryDir}).bytes;
}

// The form on a fresh copy of examples/transcoder, the program file standing in bin/.
class QtForm : public ::testing::Test {
  protected:
    void SetUp() override { resetSample(); }

    // Closes the form and puts a fresh copy of the sample in place, for the next case.
    void resetSample() {
        // The window goes first: its dialogs write into answers, which is replaced next, and its
        // files lie in the directory emptied after that. Tests that loop over cases call this
        // before each open() so that no case sees the files or the answers of the one before.
        window.reset();
        answers = Answers();
        m_dir.Empty();
        std::filesystem::copy(ROVEX_EXAMPLES_DIR, m_dir.Path(),
                              std::filesystem::copy_options::recursive);
        // Taken after the copy and before a window exists, so it holds the sample's own bytes and
        // nothing the form wrote.
        m_original = snapshot(m_dir.Path());
    }

    // m_dir is declared after window and would be destroyed before it. Closing the window here
    // lets it end while its directory still stands.
    void TearDown() override { window.reset(); }

    QString path(const QString& relative) const {
        return QString::fromStdString(m_dir.Path().string()) + QLatin1Char('/') + relative;
    }
    // The file name matters as well as the directory: the dialog captions the tests expect,
    // "rovexset", are its base name.
    QString programFile() const { return path(QStringLiteral("bin/rovexset")); }
    std::string bytes(const char* relative) const {
        return readBytes(path(QString::fromLatin1(relative)));
    }
    // at() throws for a path the sample does not have, so a misspelt name fails the test instead
    // of comparing with an empty text.
    std::string original(const char* relative) const { return m_original.at(relative); }
    std::map<std::string, std::string> files() const { return snapshot(m_dir.Path()); }
    const std::map<std::string, std::string>& originalFiles() const { return m_original; }
    std::string rovexValue(const char* section, const char* key) const {
        return iniValue(bytes("bin/rovex.ini"), section, key);
    }

    // The dialogs keep working on the fixture's answers, so a test may set them before or after
    // opening, but must do so after resetSample(), which replaces them. Many tests send keys to
    // whatever has the focus, so the window has to be active first. A failed ASSERT here leaves
    // only this helper, not the test that called it.
    void open() {
        window = std::make_unique<FormWindow>(programFile(), answering(answers));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // These accessors give null when the control is of another widget class. The test of the
    // control kinds relies on that to tell an edit from a list, a box or a button.
    QLineEdit* edit(ControlId id) const { return qobject_cast<QLineEdit*>(window->control(id)); }
    QComboBox* list(ControlId id) const { return qobject_cast<QComboBox*>(window->control(id)); }
    QCheckBox* box(ControlId id) const { return qobject_cast<QCheckBox*>(window->control(id)); }
    QPushButton* button(ControlId id) const {
        return qobject_cast<QPushButton*>(window->control(id));
    }
    QString labelText(ControlId id) const {
        return qobject_cast<QLabel*>(window->control(id))->text();
    }

    // As an operator: click into the edit, select all, type.
    void typeInto(ControlId id, const QString& text) {
        QLineEdit* target = edit(id);
        ASSERT_NE(target, nullptr) << id;
        QTest::mouseClick(target, Qt::LeftButton);
        // Selecting everything makes the first typed character replace the old value. With an
        // empty text nothing is typed, so the old value stays, selected; a test that wants an
        // empty edit must press Delete afterwards.
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        typeText(target, text);
    }
    // Key presses carrying each character, as a keyboard layout delivers them (QTest::keyClicks
    // knows only Latin-1).
    static void typeText(QWidget* target, const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A character outside the basic plane is two QChars and has to arrive in one key
            // event. For "1" followed by an emoji, i = 0 sends one unit, i = 1 sends two and then
            // moves on by one more, so the loop ends at 3.
            const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text.mid(i, length),
                                Qt::NoModifier);
            i += length - 1;
        }
    }
    // As an operator: focus the list and move to the entry with the arrow keys.
    void choose(ControlId id, int index) {
        // Each key press moves one entry, so a move from 0 to 2 also passes through entry 1 and
        // the form reacts to it. The loops end only when the index is reached: use this where the
        // form accepts the move. Where a question may put the list back, count the presses, as
        // pick() does.
        QComboBox* target = list(id);
        ASSERT_NE(target, nullptr) << id;
        target->setFocus(Qt::TabFocusReason);
        while (target->currentIndex() < index)
            QTest::keyClick(target, Qt::Key_Down);
        while (target->currentIndex() > index)
            QTest::keyClick(target, Qt::Key_Up);
    }
    void clickButton(ControlId id) { QTest::mouseClick(window->control(id), Qt::LeftButton); }
    void clickBox(ControlId id) {
        QCheckBox* target = box(id);
        ASSERT_NE(target, nullptr) << id;
        // A click in the middle of the widget, the default, can miss the box and its text when the
        // widget is wider than they are. Six pixels from the left edge lies on the box itself.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(6, target->height() / 2));
    }
    // The click moves the focus to the control first, as it would for an operator; Return then
    // reaches the dialog's default button through it. Tests use this to save from a control other
    // than the one they typed into.
    void pressEnterIn(ControlId id) {
        QTest::mouseClick(window->control(id), Qt::LeftButton);
        QTest::keyClick(window->control(id), Qt::Key_Return);
    }

    // Declared before window so that it is destroyed after it: the window's dialogs refer to it
    // for as long as the window lives.
    Answers answers;
    std::unique_ptr<FormWindow> window;

  private:
    testfiles::ScratchDir m_dir{"rovex-qtform"};
    std::map<std::string, std::string> m_original;
};

// --- The window built from the control table ---

TEST_F(QtForm, ShowsTheSampleAsLoaded) {
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("TolvarL2数据转码机设定程序(B016)"));
    struct Text {
        ControlId id;
        QString text;
    };
    // Numbers are compared as text because leading zeros count: the network number shows as
    // 00000001, not 1. A masked edit still returns its real text, so the password can be checked
    // here too.
    const Text texts[] = {
        {ControlId::DataPath, QStringLiteral("D:\\ROVEX\\DATA")},
        {ControlId::MarketCount, QStringLiteral("3")},
        {ControlId::StartTime, QStringLiteral("91500")},
        {ControlId::EndTime, QStringLiteral("150000")},
        {ControlId::HkDelay, QStringLiteral("15")},
        {ControlId::RecordsOnce, QStringLiteral("2000")},
        {ControlId::L1ServerIp, QStringLiteral("10.15.108.20")},
        {ControlId::L1Password, QStringLiteral("sh1pass")},
        {ControlId::ProxyIp, QStringLiteral("192.168.1.10")},
        {ControlId::L2ServerIp, QStringLiteral("10.15.108.30")},
        {ControlId::ServicePort, QStringLiteral("7709")},
        {ControlId::NetworkNumber, QStringLiteral("00000001")},
        {ControlId::NodeAddress, QStringLiteral("000000000001")},
        {ControlId::GatewaySocket, QStringLiteral("6001")},
        {ControlId::MsgLimit, QStringLiteral("1500")},
        {ControlId::KeepInfoDays, QStringLiteral("7")},
    };
    for (const Text& row : texts)
        EXPECT_EQ(edit(row.id)->text(), row.text) << row.id;

    struct Choice {
        ControlId id;
        QString entry;
        int entries;
    };
    // The number of entries is held as well as the current one, since a missing or doubled entry
    // would shift the index that tests and stored codes depend on.
    const Choice choices[] = {
        {ControlId::Market, QStringLiteral("上交所"), 3},
        {ControlId::L1Market, QStringLiteral("上交所"), 2},
        {ControlId::L2Market, QStringLiteral("上交所"), 2},
        {ControlId::SendMode, QStringLiteral("UDP"), 2},
        {ControlId::HkMode, QStringLiteral("播报"), 2},
        {ControlId::ProxyMode, QStringLiteral("不用代理"), 3},
        {ControlId::Protocol, QStringLiteral("TCP"), 2},
    };
    for (const Choice& row : choices) {
        EXPECT_EQ(list(row.id)->currentText(), row.entry) << row.id;
        EXPECT_EQ(list(row.id)->count(), row.entries) << row.id;
        EXPECT_FALSE(list(row.id)->isEditable()) << row.id;
    }

    const std::pair<ControlId, bool> checks[] = {
        {ControlId::EnableDay, true},          {ControlId::EnableMin, true},
        {ControlId::EnableWriteHisWave, true}, {ControlId::EnableHk, true},
        {ControlId::EnableTbzr, false},        {ControlId::EnableShort, true},
        {ControlId::L1Enable, true},           {ControlId::L2Enable, true},
        {ControlId::MsgPopUp, true},           {ControlId::EnableMktdt, true}};
    for (const auto& [id, checked] : checks)
        EXPECT_EQ(box(id)->isChecked(), checked) << id;
}

TEST_F(QtForm, ControlsHaveTheirKindFlagsAndLabels) {
    open();
    // The table itself drives the checks, so a control added to it is covered here without a
    // change to this test.
    for (const ControlDef& def : kControls) {
        QWidget* widget = window->control(def.id);
        ASSERT_NE(widget, nullptr) << def.id;
        switch (def.kind) {
        case ControlKind::Edit:
            ASSERT_NE(edit(def.id), nullptr) << def.id;
            // Comparing two conditions for equality checks both directions: a masked edit must
            // hide its text, and an edit without the flag must not.
            EXPECT_EQ(edit(def.id)->echoMode() == QLineEdit::Password,
                      (def.flags & kControlMasked) != 0)
                << def.id;
            EXPECT_EQ(edit(def.id)->isReadOnly(), (def.flags & kControlReadOnly) != 0) << def.id;
            EXPECT_EQ(qobject_cast<QLabel*>(window->labelOf(def.id))->text(), fromGbk(def.text))
                << def.id;
            break;
        case ControlKind::Selector:
            EXPECT_NE(list(def.id), nullptr) << def.id;
            break;
        case ControlKind::CheckBox:
            ASSERT_NE(box(def.id), nullptr) << def.id;
            EXPECT_EQ(box(def.id)->text(), fromGbk(def.text)) << def.id;
            break;
        case ControlKind::PushButton:
        case ControlKind::DefaultButton:
            ASSERT_NE(button(def.id), nullptr) << def.id;
            EXPECT_EQ(button(def.id)->text(), fromGbk(def.text)) << def.id;
            EXPECT_EQ(button(def.id)->isDefault(), def.kind == ControlKind::DefaultButton)
                << def.id;
            break;
        }
        EXPECT_EQ(widget->isVisible(), (def.flags & kControlHidden) == 0) << def.id;
        // The file limit is the exception because it is enabled and disabled with the notice box,
        // as NoticeBoxRefusesLettersInTheFileLimit shows.
        EXPECT_TRUE(widget->isEnabled() || def.id == ControlId::MsgLimit) << def.id;
    }
    // The level-2 labels change with the chosen market; these are the ones of the first market,
    // which the sample opens with.
    EXPECT_EQ(labelText(ControlId::L2ServerIpLabel), QStringLiteral("数据源地址"));
    EXPECT_EQ(labelText(ControlId::L2PasswordLabel), QStringLiteral("密码"));
}

// A read-only edit looks it, in the window's grey rather than an edit's white; its text can still
// be selected and copied, and typing leaves it as it is.
TEST_F(QtForm, ReadOnlyEditsLookReadOnlyAndStillCopy) {
    open();
    for (const ControlDef& def : kControls) {
        if (def.kind != ControlKind::Edit)
            continue;
        QLineEdit* field = edit(def.id);
        const bool readOnly = (def.flags & kControlReadOnly) != 0;
        // A palette holds separate colours for active and inactive windows. Checking both keeps a
        // read-only edit from turning white when the window loses the focus.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            // Equality with readOnly makes this hold both ways: a read-only edit has the window's
            // colour, and an editable one must differ from it.
            EXPECT_EQ(field->palette().color(group, QPalette::Base) ==
                          window->palette().color(group, QPalette::Window),
                      readOnly)
                << def.id << " " << group;
        }
        if (!readOnly)
            continue;
        const QString shown = field->text();
        // With an empty edit the copy below would compare an empty clipboard with an empty text
        // and prove nothing.
        ASSERT_FALSE(shown.isEmpty()) << def.id;
        // Emptied for each edit, so the text found afterwards can only come from this edit's own
        // copy.
        QApplication::clipboard()->clear();
        QTest::mouseClick(field, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), field) << def.id;
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), shown) << def.id;
        typeText(field, QStringLiteral("9"));
        EXPECT_EQ(field->text(), shown) << def.id;
    }
}

// On a work area smaller than the form the form scrolls: every control is reached by the
// keyboard and shows whole when it gets the focus, and the buttons show once scrolled to, where
// a click reaches them. On a larger work area the window is the form as it always was.
TEST_F(QtForm, OnASmallWorkAreaEveryControlCanBeReached) {
    // The table's sizes are in dialog units, which scale with the dialog font. The expected pixel
    // size is therefore computed from the font in use and not written down as a number.
    const QSize form =
        dluToPixels({0, 0, kFormWidth, kFormHeight}, dialogBaseUnits(dialogFont())).size();
    struct Case {
        QRect area;
        bool scrolls;
    };
    // The cases cover an area too small in both directions, one wide enough but too low
    // (1024x480), one that starts 30 pixels down as under a panel, and an empty one. The sample is
    // not reset between them, so what an earlier case saved is what the next one loads.
    for (const Case& c :
         {Case{{0, 0, 800, 600}, true}, Case{{0, 0, 640, 480}, true}, Case{{0, 0, 1024, 480}, true},
          Case{{0, 30, 1024, 738}, false}, Case{{0, 0, 1920, 1080}, false},
          Case{QRect(), false}}) { // no screen known
        SCOPED_TRACE(testing::Message() << c.area.width() << "x" << c.area.height());
        open();
        window->fitToWorkArea(c.area);
        // Lets the new size and the scroll bars take effect before the viewport is measured; the
        // rectangle below is computed once and used for the whole case.
        QApplication::processEvents();
        QScrollArea* scroll = window->scrollArea();
        const QRect view(scroll->viewport()->mapTo(window.get(), QPoint()),
                         scroll->viewport()->size());
        // Whether w shows whole in the window, where a click at its centre reaches it.
        const auto reachable = [&](QWidget* w) {
            // Being inside the viewport is not enough, since another widget could lie on top. The
            // widget found at the centre must be this one or a part of it, such as an inner child
            // of a compound control.
            const QRect at(w->mapTo(window.get(), QPoint()), w->size());
            QWidget* hit = window->childAt(at.center());
            return view.contains(at) && (hit == w || w->isAncestorOf(hit));
        };
        if (!c.scrolls) {
            EXPECT_EQ(window->size(), form);
            // Equal limits mean the operator cannot resize the window, which is the rule wherever
            // the whole form fits.
            EXPECT_EQ(window->minimumSize(), window->maximumSize());
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
            for (const ControlDef& def : kControls) {
                const QRect at(window->control(def.id)->mapTo(window.get(), QPoint()),
                               window->control(def.id)->size());
                if (def.kind != ControlKind::CheckBox) {
                    EXPECT_EQ(at, dluToPixels(def.rect, dialogBaseUnits(window->font()))) << def.id;
                }
            }
            continue;
        }
        EXPECT_TRUE(c.area.contains(window->geometry()));
        // Only the height is compared because an area can be wide enough and still too low. The
        // window then keeps its width or part of it, but must give up height.
        EXPECT_LT(window->height(), form.height());
        EXPECT_GT(window->maximumHeight(), window->height()); // it can be made larger
        // The buttons of the last row, once scrolled to.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
        EXPECT_TRUE(reachable(window->control(ControlId::Ok)));
        EXPECT_TRUE(reachable(window->control(ControlId::Cancel)));
        // Only the horizontal position goes back. The menu button is looked for at the left with
        // the view still at the bottom.
        scroll->horizontalScrollBar()->setValue(0);
        EXPECT_TRUE(reachable(window->menuButton()));
        // Each control shows when the form gives it the focus, from wherever the view stands.
        for (const ControlDef& def : kControls) {
            // A hidden or disabled control cannot take the focus, so there is nothing to scroll
            // to.
            QWidget* control = window->control(def.id);
            if (!control->isVisible() || !control->isEnabled())
                continue;
            window->focusControl(def.id);
            EXPECT_TRUE(reachable(control)) << def.id;
            // The label has to come into view together with its control, otherwise the operator
            // would type into an edit without seeing what it is for.
            if (QWidget* label = window->labelOf(def.id)) {
                EXPECT_TRUE(
                    view.contains(QRect(label->mapTo(window.get(), QPoint()), label->size())))
                    << def.id;
            }
        }
        // Tab visits every control that takes the focus, each shown whole.
        std::set<QWidget*> visited;
        // Tab order starts with the first control of the table, so the walk begins there wherever
        // the loop above left the focus.
        window->control(kControls[0].id)->setFocus(Qt::TabFocusReason);
        // The presses outnumber the table's controls by two, so the walk goes past the last of
        // them. Whatever has the focus is checked, including a widget that is not in the table.
        for (std::size_t i = 0; i < kControls.size() + 2; ++i) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            visited.insert(focused);
            EXPECT_TRUE(reachable(focused)) << focused->metaObject()->className();
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        for (const ControlDef& def : kControls) {
            QWidget* control = window->control(def.id);
            if (control->isVisible() && control->isEnabled()) {
                EXPECT_EQ(visited.count(control), 1u) << def.id;
            }
        }
        // A click on the reached button saves.
        window->focusControl(ControlId::Ok);
        QTest::mouseClick(window->control(ControlId::Ok), Qt::LeftButton);
        // Messages pile up over the cases, because answers is not reset between them, so only the
        // last one is looked at.
        EXPECT_EQ(answers.messages.back(), QStringLiteral("保存设定成功!"));
    }
}

TEST_F(QtForm, DigitEditsTakeOnlyDigitsAsTyped) {
    open();
    for (const ControlDef& def : kControls) {
        // Read-only edits ignore typing altogether and are covered by their own test.
        if (def.kind != ControlKind::Edit || (def.flags & kControlReadOnly))
            continue;
        // One text mixes digits, letters, a sign and a blank. A digit edit must drop the wrong
        // characters one at a time and keep the rest, so a, -, b and the blank vanish and 1, 2 and
        // 3 remain as 123.
        typeInto(def.id, QStringLiteral("a1-b2 3"));
        const QString expected =
            (def.flags & kControlDigits) ? QStringLiteral("123") : QStringLiteral("a1-b2 3");
        EXPECT_EQ(edit(def.id)->text(), expected) << def.id;
    }
}

TEST_F(QtForm, FocusStartsOnConfirmAndTabFollowsTheTable) {
    open();
    // Hidden controls are skipped by Tab, so the expected order is the table's order without them.
    std::vector<ControlId> expected;
    for (const ControlDef& def : kControls) {
        if (!(def.flags & kControlHidden))
            expected.push_back(def.id);
    }
    std::vector<ControlId> visited;
    // The focus is recorded before each press, so the first entry is where the form put it on
    // opening, and the last press needs no check.
    for (size_t i = 0; i < expected.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // A focused widget that is not in the table stays None and makes the comparison fail at
        // that position.
        ControlId id = ControlId::None;
        for (const ControlDef& def : kControls) {
            if (window->control(def.id) == focused)
                id = def.id;
        }
        visited.push_back(id);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(QtForm, LayoutKeepsControlsInsideTheirGroupsWithoutOverlap) {
    open();
    const QList<QGroupBox*> boxes = window->findChildren<QGroupBox*>();
    // Controls refer to their group by index, and findChildren returns the boxes in the order they
    // were created. The count makes the indexing below valid, and the caption check confirms that
    // index and box belong together.
    ASSERT_EQ(boxes.size(), 8);
    std::vector<std::pair<QString, QRect>> placed;
    for (const ControlDef& def : kControls) {
        // geometry() is relative to the parent. Controls, labels and group boxes are all placed on
        // the same page, so their rectangles can be compared directly.
        const QRect rect = window->control(def.id)->geometry();
        EXPECT_TRUE(window->rect().contains(rect)) << def.id;
        if (def.group != kNoGroup) {
            const QGroupBox* group = boxes[def.group];
            EXPECT_EQ(group->title(), fromGbk(kGroupBoxes[def.group].caption));
            EXPECT_TRUE(group->geometry().contains(rect)) << def.id;
        }
        // Hidden controls are placed too. The driver button must therefore have room of its own
        // and may not cover a neighbour once the other market shows it.
        placed.emplace_back(QString::number(idNumber(def.id)), rect);
        if (QWidget* label = window->labelOf(def.id)) {
            if (def.group != kNoGroup) {
                EXPECT_TRUE(boxes[def.group]->geometry().contains(label->geometry())) << def.id;
            }
            placed.emplace_back(QStringLiteral("label of ") + QString::number(idNumber(def.id)),
                                label->geometry());
        }
    }
    // Each pair is compared once, because j starts after i. The names kept beside the rectangles
    // tell which two controls collide.
    for (size_t i = 0; i < placed.size(); ++i) {
        for (size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].second.intersects(placed[j].second))
                << placed[i].first.toStdString() << " and " << placed[j].first.toStdString();
    }
    // Every label, check box and button shows its whole text.
    for (QLabel* label : window->findChildren<QLabel*>())
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->text().toStdString();
    for (QCheckBox* box : window->findChildren<QCheckBox*>())
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
    // Strictly less than, unlike the labels above: a button also needs some width for its frame.
    for (QPushButton* button : window->findChildren<QPushButton*>())
        EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width())
            << button->text().toStdString();
}

TEST_F(QtForm, UsesACjkFontAtNinePointsAndTheProgramIcon) {
    open();
    EXPECT_EQ(window->font().pointSize(), 9);
    // The family actually used is one of the CJK families asked for, and it has the glyphs.
    const QString family = QFontInfo(window->font()).family();
    EXPECT_TRUE(window->font().families().contains(family)) << family.toStdString();
    // Built from the supplied family alone, so the glyph check speaks about the font really in
    // use.
    const QFontMetrics metrics(QFont(family, 9));
    for (QChar c : QStringLiteral("设定取消数据转码机"))
        EXPECT_TRUE(metrics.inFont(c)) << c.unicode();
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->font().hintingPreference(), QFont::PreferNoHinting);
    EXPECT_EQ(window->windowIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}}));
    const QSize base = dialogBaseUnits(window->font());
    // The window is as large as the table says for this font. A different font changes the base
    // units and with them the expected size.
    EXPECT_EQ(window->size(), dluToPixels({0, 0, kFormWidth, kFormHeight}, base).size());
}

// Shown at once (the program's start), the window is modal and shows what a window built
// first and shown afterwards shows: every control, label and group box, and nothing hidden.
TEST_F(QtForm, ShownAtOnceShowsWhatAWindowShownLaterShows) {
    FormWindow later(programFile(), answering(answers));
    later.show();
    // Both windows load the same directory and nothing is typed in either, so any difference
    // between them comes from the way they are shown.
    const FormWindow atOnce(programFile(), answering(answers), nullptr,
                            FormWindow::Showing::AtOnce);
    EXPECT_TRUE(atOnce.isVisible());
    EXPECT_EQ(atOnce.windowModality(), Qt::ApplicationModal);
    // The controls lie on the page of the window's scroll area.
    const auto shown =
        later.scrollArea()->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const auto built = atOnce.scrollArea()->widget()->findChildren<QWidget*>(
        QString(), Qt::FindDirectChildrenOnly);
    // Guards against an empty or half-built page: two equally empty windows would pass the
    // comparisons that follow.
    EXPECT_GT(built.size(), 100);
    // ASSERT, because the loop indexes both lists with the same i.
    ASSERT_EQ(built.size(), shown.size());
    int hidden = 0;
    for (qsizetype i = 0; i < built.size(); ++i) {
        // The lists are compared position by position, so the two ways of showing must also create
        // the widgets in the same order.
        EXPECT_STREQ(built[i]->metaObject()->className(), shown[i]->metaObject()->className());
        EXPECT_EQ(built[i]->isVisible(), shown[i]->isVisible()) << i;
        hidden += shown[i]->isVisible() ? 0 : 1;
    }
    EXPECT_GT(hidden, 0); // the comparison covers controls hidden on purpose
}

// --- Market selectors ---

TEST_F(QtForm, MarketSelectorsShowTheChosenMarket) {
    struct Row {
        ControlId selector;
        int index;
        std::vector<std::pair<ControlId, QString>> edits;
        std::vector<std::pair<ControlId, bool>> checks;
    };
    const Row rows[] = {
        {ControlId::Market,
         1,
         {{ControlId::StartTime, QStringLiteral("91500")},
          {ControlId::EndTime, QStringLiteral("150300")}},
         {{ControlId::EnableDay, true}, {ControlId::EnableMin, false}}},
        {ControlId::Market,
         2,
         {{ControlId::StartTime, QStringLiteral("93000")},
          {ControlId::EndTime, QStringLiteral("160000")}},
         {{ControlId::EnableDay, false}, {ControlId::EnableMin, true}}},
        {ControlId::L1Market,
         1,
         {{ControlId::L1ServerIp, QStringLiteral("10.15.109.20")},
          {ControlId::L1ServerPort, QStringLiteral("7721")},
          {ControlId::L1PushPort, QStringLiteral("7722")},
          {ControlId::L1User, QStringLiteral("深圳行情")},
          {ControlId::L1Password, QStringLiteral("sz1pass")}},
         {{ControlId::L1Enable, false}}},
        {ControlId::L2Market,
         1,
         {{ControlId::L2ServerIp, QStringLiteral("./drv/l2drv.dll")},
          {ControlId::L2ServerPort, QStringLiteral("10.15.110.5")},
          {ControlId::L2PushPort, QStringLiteral("9129")},
          {ControlId::L2User, QStringLiteral("szl2")},
          {ControlId::L2Password, QStringLiteral("szl2pass")}},
         {{ControlId::L2Enable, true}}},
    };
    for (const Row& row : rows) {
        resetSample();
        open();
        // A value typed elsewhere stays when the group shows another market.
        typeInto(ControlId::ServicePort, QStringLiteral("9999"));
        // The third market is two steps away, so that row also passes through the second market on
        // its way.
        choose(row.selector, row.index);
        EXPECT_EQ(list(row.selector)->currentIndex(), row.index) << row.selector;
        for (const auto& [id, text] : row.edits)
            EXPECT_EQ(edit(id)->text(), text) << row.selector << " " << id;
        for (const auto& [id, checked] : row.checks)
            EXPECT_EQ(box(id)->isChecked(), checked) << row.selector << " " << id;
        EXPECT_EQ(edit(ControlId::ServicePort)->text(), QStringLiteral("9999")) << row.selector;
        // The only typing was outside the switched group. Nothing would be lost by the switch, so
        // nothing may be asked.
        EXPECT_TRUE(answers.questions.empty()) << row.selector;
    }
}

// What a real Yes/No box showed, answered by the operator with a key or a button.
struct QuestionSeen {
    QString caption;
    QString text;
    QStringList buttons;
    // Stays empty when the box has no default button, which makes the tests' comparison fail.
    QString defaultButton;
};

// Answers the next modal question box: Enter (its default) or a click on the button captioned
// click.
void answerQuestion(QuestionSeen& seen, const QString& click = QString()) {
    // Call this before the action that opens the box. The box runs its own event loop and blocks
    // the caller; the queued timer fires inside that loop and answers it. seen is held by
    // reference and must outlive the action, while click is copied because its default argument is
    // a temporary.
    QTimer::singleShot(0, [&seen, click] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no question";
            closeStray();
            return;
        }
        seen.caption = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        // Platforms order Yes and No differently. Sorted by code point the order is fixed: 否
        // (U+5426) comes before 是 (U+662F).
        seen.buttons.sort();
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        // Return goes to the box and not to a particular button, so it tests which button is
        // really the default.
        if (click.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == click)
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
}

// The Qt form as an operator works it, its questions answered as the scenario says.
class QtMarketSwitch : public QtForm,
                       public FormOperator,
                       public ::testing::WithParamInterface<MarketSwitchCase> {
  protected:
    // The scenarios work with GBK bytes, so Qt texts are converted here on the way out and
    // fromGbk() converts on the way in. A text GBK cannot hold is reported as a failure.
    static std::string gbk(const QString& text) {
        std::string bytes;
        EXPECT_TRUE(toGbk(text, bytes)) << text.toStdString();
        return bytes;
    }
    void type(ControlId id, const std::string& text) override { typeInto(id, fromGbk(text)); }
    void tick(ControlId id) override { clickBox(id); }
    // One arrow key per entry, as the operator moves: a list a No puts back stays there.
    std::vector<std::string> pick(ControlId id, int index, bool yes) override {
        QComboBox* target = list(id);
        // Cleared so that the returned list holds only what this pick was asked.
        answers.questions.clear();
        // One answer is used up per question. The longest market list has three entries, so a pick
        // takes at most two steps, and three answers are enough when each step asks once.
        answers.yesNo = {yes, yes, yes};
        target->setFocus(Qt::TabFocusReason);
        // The sign gives the direction and the size gives the number of presses: from entry 2 to
        // entry 0 steps is -2, which means Up twice. The count is fixed beforehand, so a list that
        // jumps back after a No cannot keep the loop running.
        const int steps = index - target->currentIndex();
        for (int step = 0; step < (steps < 0 ? -steps : steps); ++step)
            QTest::keyClick(target, steps < 0 ? Qt::Key_Up : Qt::Key_Down);
        // Left-over answers are dropped; with none left a later, unexpected question gets No.
        answers.yesNo.clear();
        std::vector<std::string> asked;
        for (const QString& question : answers.questions)
            asked.push_back(gbk(question));
        return asked;
    }
    std::vector<std::string> confirm() override {
        // Cleared first, so the result holds the messages of this confirmation alone.
        answers.messages.clear();
        clickButton(ControlId::Ok);
        std::vector<std::string> shown;
        for (const QString& message : answers.messages)
            shown.push_back(gbk(message));
        return shown;
    }
    std::string text(ControlId id) override { return gbk(edit(id)->text()); }
    bool checked(ControlId id) override { return box(id)->isChecked(); }
    int selection(ControlId id) override { return list(id)->currentIndex(); }
    std::string rovexIni() override { return bytes("bin/rovex.ini"); }
};

TEST_P(QtMarketSwitch, KeepsTypingElsewhereAndAsksBeforeDroppingItsGroup) {
    open();
    // The steps and expectations are in the scenario; this class only supplies the hands and eyes
    // for the Qt form.
    runMarketSwitch(GetParam(), *this);
}

INSTANTIATE_TEST_SUITE_P(Qt, QtMarketSwitch, ::testing::ValuesIn(marketSwitchCases()),
                         [](const auto& named) { return std::string(named.param.name); });

// The market switch's question is a real Yes/No box of the program, No the default: Enter
// answers No, the selector goes back and the typing stays.
TEST_F(QtForm, MarketSwitchAsksInAYesNoBoxWithNoTheDefault) {
    open();
    // Only the question is put to a real box. Messages are still recorded in answers, so they do
    // not block the test.
    window->dialogs.question = FormDialogs::platform().question;
    typeInto(ControlId::L1ServerIp, QStringLiteral("10.1.1.1")); // the L1 group's own address
    QuestionSeen seen;
    answerQuestion(seen);
    list(ControlId::L1Market)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list(ControlId::L1Market), Qt::Key_Down); // one step: No puts the list back
    EXPECT_EQ(seen.caption, QStringLiteral("rovexset"));
    EXPECT_EQ(seen.text, fromGbk(kDropMarketEditsQuestion));
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("否"));
    EXPECT_EQ(list(ControlId::L1Market)->currentIndex(), 0);
    EXPECT_EQ(edit(ControlId::L1ServerIp)->text(), QStringLiteral("10.1.1.1"));
}

// Another program changes rovex.ini while the form is open: "设定" asks in a real Yes/No box;
// Enter (No) writes nothing, Yes writes the form's values over the other program's.
TEST_F(QtForm, SaveAsksBeforeOverwritingAnotherProgramsChange) {
    open();
    window->dialogs.question = FormDialogs::platform().question;
    std::string other = bytes("bin/rovex.ini");
    // The line breaks around the key make it match only a line that is PORT itself and not one
    // that merely ends in it, such as SERVERPORT.
    const size_t port = other.find("\r\nPORT = 7709\r\n");
    ASSERT_NE(port, std::string::npos);
    // The replaced text is 15 bytes: two line breaks of 2 bytes each and the 11 of "PORT = 7709".
    // The new text is just as long, so the size of the file does not give the change away.
    other.replace(port, 15, "\r\nPORT = 7999\r\n");
    writeBytes(path(QStringLiteral("bin/rovex.ini")), other);
    // Taken after the other program's change, so the comparison below proves that a No leaves that
    // change alone and also writes none of the form's own.
    const std::map<std::string, std::string> changed = files();
    typeInto(ControlId::HkDelay, QStringLiteral("20"));

    QuestionSeen seen;
    answerQuestion(seen);
    clickButton(ControlId::Ok);
    EXPECT_EQ(seen.caption, QStringLiteral("rovexset"));
    EXPECT_EQ(seen.text, QStringLiteral("以下文件在本程序读取后已被其他程序修改：\n\nrovex.ini\n\n"
                                        "保存将覆盖其他程序所做的这些修改。是否覆盖？\n\n"
                                        "选“否”则不保存任何文件。"));
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("否"));
    EXPECT_TRUE(answers.messages.empty());
    EXPECT_EQ(files(), changed);
    EXPECT_EQ(edit(ControlId::HkDelay)->text(), QStringLiteral("20"));

    QuestionSeen again;
    answerQuestion(again, QStringLiteral("是"));
    clickButton(ControlId::Ok);
    EXPECT_EQ(again.text, seen.text);
    EXPECT_EQ(answers.messages, std::vector<QString>{kSaved});
    // The port was never typed. The form writes the 7709 it loaded over the other program's 7999,
    // which is what the question warned about.
    EXPECT_EQ(rovexValue("SERVICE", "PORT"), "7709");
    EXPECT_EQ(rovexValue("SETTING", "hkdelay"), "20");

    // What the form wrote is what it holds now: the next save asks nothing.
    answers.messages.clear();
    clickButton(ControlId::Ok);
    EXPECT_EQ(answers.messages, std::vector<QString>{kSaved});
}

TEST_F(QtForm, Level2MarketRelabelsTheGroupAndShowsTheDriverButton) {
    open();
    choose(ControlId::L2Market, 1);
    EXPECT_TRUE(button(ControlId::SelectDriver)->isVisible());
    EXPECT_EQ(labelText(ControlId::L2ServerIpLabel), QStringLiteral("驱动路径"));
    EXPECT_EQ(labelText(ControlId::L2ServerPortLabel), QStringLiteral("上级源地址"));
    EXPECT_EQ(labelText(ControlId::L2PushPortLabel), QStringLiteral("上级源端口"));
    EXPECT_EQ(labelText(ControlId::L2UserLabel), QStringLiteral("用户名"));

    // Going back must restore everything: the labels, the hidden button and the first market's
    // values. Values left over from the other layout would show up in the two edits checked last.
    choose(ControlId::L2Market, 0);
    EXPECT_FALSE(button(ControlId::SelectDriver)->isVisible());
    EXPECT_EQ(labelText(ControlId::L2ServerIpLabel), QStringLiteral("数据源地址"));
    EXPECT_EQ(labelText(ControlId::L2ServerPortLabel), QStringLiteral("请求端口"));
    EXPECT_EQ(labelText(ControlId::L2PushPortLabel), QStringLiteral("推送端口"));
    EXPECT_EQ(edit(ControlId::L2ServerIp)->text(), QStringLiteral("10.15.108.30"));
    EXPECT_EQ(edit(ControlId::L2User)->text(), QStringLiteral("l2user"));
}

// --- Typing and confirming ---

TEST_F(QtForm, TypedValuesAreSavedAsGbkAndTheFormStaysOpen) {
    struct Row {
        ControlId id;
        QString typed;
        const char* file;
        const char* section;
        const char* key;
        std::string stored;
    };
    // typed is Unicode and stored is GBK bytes, so each row checks the conversion together with
    // the place the value goes to. The times are kept as typed, leading zero included. The last
    // row belongs to another file, so a single save has to write both.
    const Row rows[] = {
        {ControlId::StartTime, QStringLiteral("093000"), "bin/rovex.ini", "MARKET0", "STARTTIME",
         "093000"},
        {ControlId::HkDelay, QStringLiteral("20"), "bin/rovex.ini", "SETTING", "hkdelay", "20"},
        {ControlId::L1ServerIp, QStringLiteral("行情.example.cn"), "bin/rovex.ini", "SHDRV",
         "SERVERIP", "行情.example.cn"},
        {ControlId::L1ServerPort, QStringLiteral("7811"), "bin/rovex.ini", "SHDRV", "SERVERPORT",
         "7811"},
        {ControlId::L1User, QStringLiteral("上海行情"), "bin/rovex.ini", "SHDRV", "USER",
         "上海行情"},
        {ControlId::L1Password, QStringLiteral("新密码1"), "bin/rovex.ini", "SHDRV", "PSW",
         "新密码1"},
        {ControlId::ProxyPassword, QStringLiteral("代理密码"), "bin/rovex.ini", "Proxy", "Psw",
         "代理密码"},
        {ControlId::ServicePort, QStringLiteral("7710"), "bin/rovex.ini", "SERVICE", "PORT",
         "7710"},
        {ControlId::KeepInfoDays, QStringLiteral("30"), "bin/rovex.ini", "SETTING", "KeepInfoDays",
         "30"},
        {ControlId::NodeAddress, QStringLiteral("000000000002"), "syscfg/cfg/l2.ini", "Gateway",
         "NodeAddress", "000000000002"},
    };
    open();
    // All rows are typed before one save, which also shows that typing in one control does not
    // disturb what was typed in another.
    for (const Row& row : rows)
        typeInto(row.id, row.typed);
    clickButton(ControlId::Ok);

    ASSERT_EQ(answers.messages, std::vector<QString>{kSaved});
    EXPECT_EQ(answers.captions, std::vector<QString>{QStringLiteral("rovexset")});
    EXPECT_TRUE(window->isVisible());
    for (const Row& row : rows) {
        EXPECT_EQ(iniValue(bytes(row.file), row.section, row.key), row.stored) << row.id;
        EXPECT_EQ(edit(row.id)->text(), row.typed) << row.id;
    }
    // The comments and every value not typed keep their bytes.
    EXPECT_NE(bytes("bin/rovex.ini").find("; 数据主路径：转码后行情数据的存放位置\r\n"),
              std::string::npos);
    // L1User was typed while the first market was shown. The second market has a user of its own,
    // and that one must stay as it was.
    EXPECT_EQ(rovexValue("SZDRV", "USER"), "深圳行情");
}

TEST_F(QtForm, EnterSavesKeepsTheFormAndChangesNoUntouchedByte) {
    open();
    // Nothing was changed, so the file must come out byte for byte the same, comments, spacing and
    // key order included.
    pressEnterIn(ControlId::ServicePort);
    EXPECT_EQ(answers.messages, std::vector<QString>{kSaved});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(bytes("bin/rovex.ini"), original("bin/rovex.ini"));

    // And again, after a change: the form is still there to confirm any number of times.
    typeInto(ControlId::RecordsOnce, QStringLiteral("2500"));
    // The Enter key of the number pad is a different key to Qt than Return, so it is tried
    // separately. It is pressed in the edit just typed into, without leaving it first.
    QTest::keyClick(edit(ControlId::RecordsOnce), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(answers.messages, (std::vector<QString>{kSaved, kSaved}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(rovexValue("SETTING", "RecordsOnce"), "2500");
}

TEST_F(QtForm, UnchangedTextKeepsBytesThatAreNoGbkCharacter) {
    // A value with a lead byte followed by DEL, which no GBK character has.
    std::string rovex = original("bin/rovex.ini");
    const std::string line = "USER = l2user\r\n";
    const size_t at = rovex.find(line);
    ASSERT_NE(at, std::string::npos);
    // The escape ends at the u, which is no hex digit, so the bytes are 0x81, 0x7F and then
    // "user".
    rovex.replace(at, line.size(), "USER = l2\x81\x7Fuser\r\n");
    writeBytes(path(QStringLiteral("bin/rovex.ini")), rovex);

    open();
    pressEnterIn(ControlId::ServicePort);
    EXPECT_EQ(answers.messages, std::vector<QString>{kSaved});
    // The form can show these bytes only with a replacement character, which toGbk() refuses to
    // convert back. Writing an untouched edit from its shown text would therefore fail or damage
    // the value, so the stored bytes have to be kept.
    EXPECT_EQ(rovexValue("SHL2", "USER"), "l2\x81\x7Fuser");
}

TEST_F(QtForm, TypedTextsTheFileCannotHoldAreRefusedAndNothingIsWritten) {
    struct Row {
        ControlId id;
        QString typed;
        QString message;
    };
    // The limit counts bytes, not characters. The first row is 256 bytes of plain letters; the
    // second has only 255 characters, but its last one takes two bytes, so 254 + 2 = 256 is one
    // too many as well.
    const Row rows[] = {
        {ControlId::L1Password, QString(256, u'p'),
         QStringLiteral(
             "输入的文字超过255个字节（一个汉字占2个字节），设定文件无法完整保存，请修改。")},
        {ControlId::L1User, QString(254, u'x') + QStringLiteral("行"),
         QStringLiteral(
             "输入的文字超过255个字节（一个汉字占2个字节），设定文件无法完整保存，请修改。")},
        {ControlId::ProxyPassword, QStringLiteral("pass;word"),
         QStringLiteral("输入的文字不能含有分号“;”（设定文件把分号之后的内容当作注释），请修改。")},
    };
    for (const Row& row : rows) {
        resetSample();
        open();
        typeInto(row.id, row.typed);
        // Enter is pressed in another control on purpose. The focus check below then shows that
        // the form itself went back to the refused edit.
        pressEnterIn(ControlId::StartTime);
        EXPECT_EQ(answers.messages, std::vector<QString>{row.message}) << row.id;
        EXPECT_EQ(QApplication::focusWidget(), window->control(row.id)) << row.id;
        EXPECT_EQ(edit(row.id)->text(), row.typed) << row.id;
        EXPECT_EQ(files(), originalFiles()) << row.id;
    }
}

TEST_F(QtForm, WrongValuesAreListedInOneQuestionBeforeSaving) {
    open();
    window->dialogs.question = FormDialogs::platform().question;
    typeInto(ControlId::StartTime, QStringLiteral("9点15"));
    typeInto(ControlId::EndTime, QStringLiteral("150000"));
    QuestionSeen seen;
    answerQuestion(seen); // Enter: No
    // Pressed in the closing time, so the focus on the opening time afterwards comes from the No
    // and not from the typing.
    pressEnterIn(ControlId::EndTime);
    EXPECT_TRUE(seen.text.contains(QStringLiteral("开收盘设定 - 开盘时间“9点15”：应为3到6位数字")))
        << seen.text.toStdString();
    EXPECT_TRUE(seen.text.endsWith(QStringLiteral("仍要保存吗？")));
    // The window's own focusWidget() names the child that has its focus even if the window is not
    // the active one just after the box has closed.
    EXPECT_EQ(window->focusWidget(), window->control(ControlId::StartTime));
    EXPECT_TRUE(answers.messages.empty());
    EXPECT_EQ(files(), originalFiles());

    QuestionSeen again;
    answerQuestion(again, QStringLiteral("是"));
    pressEnterIn(ControlId::EndTime);
    EXPECT_EQ(answers.messages, std::vector<QString>{kSaved});
    // The question is only a warning: after a Yes the value is saved as typed, although it is no
    // time.
    EXPECT_EQ(rovexValue("MARKET0", "STARTTIME"), "9点15");
}

// Without rovex.ini the market groups show their first market: what is typed there is saved in
// its section of the new file, and 取消 afterwards closes without asking.
TEST_F(QtForm, TypingInAMarketGroupWithoutRovexIniIsSaved) {
    struct Row {
        ControlId id;
        QString typed;
        const char* section;
        const char* key;
    };
    const Row rows[] = {
        {ControlId::StartTime, QStringLiteral("091500"), "MARKET0", "STARTTIME"},
        {ControlId::L1ServerIp, QStringLiteral("10.0.0.1"), "SHDRV", "SERVERIP"},
        {ControlId::L2ServerIp, QStringLiteral("10.0.0.2"), "SHL2", "SERVERIP"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.section);
        resetSample();
        // Removed between the reset and the opening, so the form starts without the file. The
        // other sample files are still there.
        std::filesystem::remove(path(QStringLiteral("bin/rovex.ini")).toStdString());
        open();
        ASSERT_EQ(answers.messages.size(), 1u); // the start-up message: the file is missing
        answers.messages.clear();
        // The index must be 0 and not -1. Without a chosen market, what is typed in the group
        // would belong to no section.
        for (ControlId id : {ControlId::Market, ControlId::L1Market, ControlId::L2Market})
            EXPECT_EQ(list(id)->currentIndex(), 0) << id;
        typeInto(row.id, row.typed);
        clickButton(ControlId::Ok);
        EXPECT_EQ(answers.messages, std::vector<QString>{kSaved});
        // The typed texts are plain ASCII, so their UTF-8 bytes equal the GBK bytes in the file.
        EXPECT_EQ(rovexValue(row.section, row.key), row.typed.toStdString());
        EXPECT_EQ(edit(row.id)->text(), row.typed);
        clickButton(ControlId::Cancel);
        // The save made the typed value the stored one, so closing has nothing left to lose and
        // asks nothing.
        EXPECT_TRUE(answers.questions.empty());
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(QtForm, ModeSelectorsAreSavedAsTheirCodes) {
    struct Row {
        ControlId selector;
        int index;
        const char* section;
        const char* key;
        const char* stored;
    };
    // The first three modes are stored as their index. The proxy differs: its third entry, index
    // 2, is stored as 3, so the code has to come from the settings table and not from the list.
    const Row rows[] = {
        {ControlId::SendMode, 1, "SETTING", "USE_IPX", "1"},
        {ControlId::HkMode, 1, "SETTING", "HKMODE", "1"},
        {ControlId::Protocol, 1, "SERVICE", "TCPSPX", "1"},
        {ControlId::ProxyMode, 2, "Proxy", "Enable", "3"},
    };
    open();
    for (const Row& row : rows)
        choose(row.selector, row.index);
    EXPECT_TRUE(edit(ControlId::ProxyUser)->isEnabled());
    EXPECT_TRUE(edit(ControlId::ProxyPassword)->isEnabled());
    clickButton(ControlId::Ok);
    for (const Row& row : rows)
        EXPECT_EQ(rovexValue(row.section, row.key), row.stored) << row.selector;
}

TEST_F(QtForm, NoticeBoxRefusesLettersInTheFileLimit) {
    open();
    ASSERT_TRUE(edit(ControlId::MsgLimit)->isEnabled());
    typeInto(ControlId::StartTime, QStringLiteral("080000"));
    typeInto(ControlId::MsgLimit, QStringLiteral("12a"));
    // Ticking the box makes the form take in all its edits. The start time is taken, then the
    // limit "12a" is refused, which gives the one message.
    clickBox(ControlId::MsgPopUp);

    EXPECT_EQ(answers.messages, std::vector<QString>{kNotAnInteger});
    EXPECT_FALSE(box(ControlId::MsgPopUp)->isChecked());
    EXPECT_FALSE(edit(ControlId::MsgLimit)->isEnabled());
    // The refused text is dropped and the stored limit is shown again. This differs from a refusal
    // on confirming, where the typed text stays.
    EXPECT_EQ(edit(ControlId::MsgLimit)->text(), QStringLiteral("1500"));
    // Taken before the refused box, so shown again as typed.
    EXPECT_EQ(edit(ControlId::StartTime)->text(), QStringLiteral("080000"));

    // The limit reads 1500 again by now, so the second click finds a number and adds no message.
    clickBox(ControlId::MsgPopUp);
    EXPECT_TRUE(edit(ControlId::MsgLimit)->isEnabled());
    EXPECT_EQ(answers.messages.size(), 1u);
}

TEST_F(QtForm, ConfirmWithANonNumberKeepsTheStoredLimit) {
    struct Row {
        QString typed;
        bool refused;
        const char* stored;
    };
    // Blanks around a number are accepted, while a blank inside it is not, and neither is an empty
    // edit. A negative number counts as an integer and is saved.
    const Row rows[] = {
        {QStringLiteral("12a"), true, "1500"}, {QStringLiteral(""), true, "1500"},
        {QStringLiteral("1 2"), true, "1500"}, {QStringLiteral(" 12 "), false, "12"},
        {QStringLiteral("-3"), false, "-3"},
    };
    for (const Row& row : rows) {
        resetSample();
        open();
        typeInto(ControlId::MsgLimit, row.typed);
        // typeInto() leaves the old text selected when there is nothing to type, so Delete is what
        // empties the edit.
        if (row.typed.isEmpty())
            QTest::keyClick(edit(ControlId::MsgLimit), Qt::Key_Delete);
        QTest::keyClick(edit(ControlId::MsgLimit), Qt::Key_Return);
        // A refusal ends the confirmation: nothing is written and the typed text stays.
        const std::vector<QString> expected =
            row.refused ? std::vector<QString>{kNotAnInteger} : std::vector<QString>{kSaved};
        EXPECT_EQ(answers.messages, expected) << row.typed.toStdString();
        EXPECT_EQ(rovexValue("SETTING", "MsgLimit"), row.stored) << row.typed.toStdString();
        if (row.refused) {
            EXPECT_EQ(bytes("bin/rovex.ini"), original("bin/rovex.ini"));
            EXPECT_EQ(edit(ControlId::MsgLimit)->text(), row.typed);
        }
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(QtForm, TextThatGbkCannotHoldIsRefusedNeverWrittenAsQuestionMarks) {
    const QString texts[] = {QStringLiteral("10.0.0.1\U0001F600"), QStringLiteral("한국")};
    for (const QString& text : texts) {
        std::string unused;
        // Checks the test's own data: if GBK could hold the text, the refusals below would mean
        // nothing.
        ASSERT_FALSE(toGbk(text, unused));
        resetSample();
        open();
        typeInto(ControlId::L1ServerIp, text);
        EXPECT_EQ(edit(ControlId::L1ServerIp)->text(), text);
        QTest::keyClick(edit(ControlId::L1ServerIp), Qt::Key_Return);

        // Refused, and the confirmation ends there: nothing written, the text stays to be mended.
        ASSERT_EQ(answers.messages.size(), 1u);
        // Only the fact of a refusal is held here: some message was shown, and it was not the one
        // for a successful save.
        EXPECT_NE(answers.messages[0], kSaved);
        EXPECT_FALSE(answers.messages[0].isEmpty());
        EXPECT_EQ(bytes("bin/rovex.ini"), original("bin/rovex.ini"));
        EXPECT_EQ(edit(ControlId::L1ServerIp)->text(), text);
    }
}

// --- Cancel ---

// Escape, 取消 and the close box end the form without writing: at once when nothing is typed;
// with typing, only after a Yes to the question (No, the default, keeps the form and the typing).
TEST_F(QtForm, EscapeCancelAndTheCloseBoxEndTheFormWithoutWriting) {
    enum class Way { Escape, CancelButton, CloseBox };
    const auto closeBy = [this](Way way) {
        switch (way) {
        case Way::Escape:
            // Escape is pressed inside an edit, where the operator usually is, so the edit must
            // pass it on to the form.
            QTest::keyClick(edit(ControlId::L2User), Qt::Key_Escape);
            break;
        case Way::CancelButton:
            clickButton(ControlId::Cancel);
            break;
        case Way::CloseBox:
            window->close();
            break;
        }
    };
    for (Way way : {Way::Escape, Way::CancelButton, Way::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(way));
        resetSample();
        open();
        closeBy(way);
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(answers.questions.empty());

        resetSample();
        open();
        typeInto(ControlId::ServicePort, QStringLiteral("1234"));
        // The market is switched before L2User is typed. The other way round the switch would ask
        // about dropping the group's typing and add a question to the count.
        choose(ControlId::L2Market, 1);
        typeInto(ControlId::L2User, QStringLiteral("changed"));
        closeBy(way);
        // One question is expected however many edits were changed. yesNo is empty at this point,
        // so the answer is No.
        ASSERT_EQ(answers.questions.size(), 1u);
        EXPECT_EQ(answers.questions[0],
                  QStringLiteral("设定已修改，尚未保存。是否放弃修改并退出？"));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(edit(ControlId::L2User)->text(), QStringLiteral("changed"));

        // The same way of closing is tried again on the same window, now answered with Yes. This
        // shows that the earlier No left the form fully working.
        answers.yesNo = {true};
        closeBy(way);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->result(), QDialog::Rejected);
        EXPECT_TRUE(answers.messages.empty());
        EXPECT_EQ(files(), originalFiles());
    }
}

// --- Pickers ---

TEST_F(QtForm, FolderBrowserSetsTheDataPath) {
    struct Row {
        bool chosen;
        QString folder;
        QString shown;
        std::string stored;
        size_t messages; // after confirming
    };
    const Row rows[] = {
        {true, QStringLiteral("/srv/行情数据"), QStringLiteral("/srv/行情数据"), "/srv/行情数据",
         1},
        {true, QStringLiteral("/"), QStringLiteral("/"), "/", 1},
        {false, QString(), QStringLiteral("D:\\ROVEX\\DATA"), "D:\\ROVEX\\DATA", 1},
        // A folder GBK cannot name is not taken; the operator is told.
        {true, QStringLiteral("/srv/\U0001F4C8"), QStringLiteral("D:\\ROVEX\\DATA"),
         "D:\\ROVEX\\DATA", 2},
    };
    for (const Row& row : rows) {
        resetSample();
        // Set after resetSample(), which clears the answers, and before the button is clicked.
        answers.folderChosen = row.chosen;
        answers.folder = row.folder;
        open();
        typeInto(ControlId::ServicePort, QStringLiteral("7001"));
        clickButton(ControlId::BrowseDataPath);
        EXPECT_EQ(answers.folderCalls, 1);
        EXPECT_EQ(answers.folderTitle, QStringLiteral("请选择一个文件夹："));
        EXPECT_EQ(answers.folderRoot, QStringLiteral("/"));
        EXPECT_EQ(edit(ControlId::DataPath)->text(), row.shown) << row.folder.toStdString();
        // No exchange ran: what was typed elsewhere is still there.
        EXPECT_EQ(edit(ControlId::ServicePort)->text(), QStringLiteral("7001"));

        pressEnterIn(ControlId::ServicePort);
        // The refused folder gives two messages, the refusal and then the success of the save; a
        // chosen or cancelled folder gives only the second. The old path is still shown and saved
        // after the refusal.
        EXPECT_EQ(answers.messages.size(), row.messages) << row.folder.toStdString();
        EXPECT_EQ(answers.messages.back(), kSaved);
        EXPECT_EQ(rovexValue("PATH", "DATA"), row.stored) << row.folder.toStdString();
    }
}

TEST_F(QtForm, DriverPickerStoresTheRelativePathAndShowsItsSource) {
    // Two drivers are added: other.dll has a settings file beside it, bare.dll has none. The first
    // must fill the upstream edits from that file and the second must leave them empty.
    const auto addDrivers = [this] {
        QDir().mkpath(path(QStringLiteral("bin/drv2")));
        writeBytes(path(QStringLiteral("bin/drv2/other.dll")), "placeholder\r\n");
        writeBytes(path(QStringLiteral("bin/drv2/other.ini")),
                   "[Communication]\r\nServerIP_0=10.1.1.1\r\nServerPort_0=9000\r\n"
                   "LoginName_0=用户甲\r\nLoginPWD_0=pw\r\n");
        writeBytes(path(QStringLiteral("bin/drv2/bare.dll")), "placeholder\r\n");
    };
    struct Row {
        bool chosen;
        QString file;
        QString driverPath;
        std::vector<QString> upstream; // L2ServerPort, L2PushPort, L2User, L2Password
        const char* settingsFile;
        bool hasSrv; // seeded only into a settings file the save creates
    };
    const Row rows[] = {
        {true,
         path(QStringLiteral("bin/drv2/other.dll")),
         QStringLiteral("./drv2/other.dll"),
         {QStringLiteral("10.1.1.1"), QStringLiteral("9000"), QStringLiteral("用户甲"),
          QStringLiteral("pw")},
         "bin/drv2/other.ini",
         false},
        {true,
         path(QStringLiteral("bin/drv2/bare.dll")),
         QStringLiteral("./drv2/bare.dll"),
         {QString(), QString(), QString(), QString()},
         "bin/drv2/bare.ini",
         true},
        {false,
         QString(),
         QStringLiteral("./drv/l2drv.dll"),
         {QStringLiteral("10.15.110.5"), QStringLiteral("9129"), QStringLiteral("szl2"),
          QStringLiteral("szl2pass")},
         "bin/drv/l2drv.ini",
         true},
    };
    for (const Row& row : rows) {
        resetSample();
        // Added after the reset, which empties the directory, and before the form opens.
        addDrivers();
        answers.fileChosen = row.chosen;
        answers.file = row.file;
        open();
        choose(ControlId::L2Market, 1);
        clickButton(ControlId::SelectDriver);
        EXPECT_EQ(answers.fileCalls, 1);
        EXPECT_EQ(answers.fileFilters, (QStringList{QStringLiteral("DLL File (*.dll)"),
                                                    QStringLiteral("All Files (*.*)")}));
        // Both sides are made canonical because the scratch directory may be reached through a
        // symbolic link, which would give one directory two spellings.
        EXPECT_EQ(QDir(answers.fileInitialDir).canonicalPath(),
                  QDir(path(QStringLiteral("bin"))).canonicalPath());
        EXPECT_EQ(edit(ControlId::L2ServerIp)->text(), row.driverPath) << row.file.toStdString();
        const ControlId upstream[] = {ControlId::L2ServerPort, ControlId::L2PushPort,
                                      ControlId::L2User, ControlId::L2Password};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(edit(upstream[i])->text(), row.upstream[i]) << row.file.toStdString() << i;

        clickButton(ControlId::Ok);
        EXPECT_EQ(answers.messages, std::vector<QString>{kSaved});
        std::string driverPath;
        ASSERT_TRUE(toGbk(row.driverPath, driverPath));
        EXPECT_EQ(rovexValue("SZL2", "DLL"), driverPath);
        const std::string settings = bytes(row.settingsFile);
        std::string user;
        ASSERT_TRUE(toGbk(row.upstream[2], user));
        EXPECT_EQ(iniValue(settings, "Communication", "LoginName_0"), user) << row.settingsFile;
        // Checks both directions. other.ini existed without the SRV section and must not gain one;
        // bare.ini is created by the save and must have it.
        EXPECT_EQ(iniValue(settings, "SRV", "ServerListCount") == "1", row.hasSrv)
            << row.settingsFile;
    }
}

TEST_F(QtForm, RealDialogsStartWhereTheyShouldAndAnswerTheForm) {
    open();
    // Only the two pickers are real here; questions and messages still go to answers.
    window->dialogs.folder = FormDialogs::platform().folder;
    window->dialogs.openFile = FormDialogs::platform().openFile;
    const QString bin = QDir(path(QStringLiteral("bin"))).canonicalPath();

    QString title;
    QString folderStart;
    bool directoriesOnly = false;
    // The dialog runs inside clickButton(), so the timer has done its work and the captured locals
    // are filled when that call returns.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no folder browser";
            closeStray();
            return;
        }
        title = dialog->windowTitle();
        folderStart = dialog->directory().absolutePath();
        directoriesOnly = dialog->fileMode() == QFileDialog::Directory;
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    clickButton(ControlId::BrowseDataPath);
    EXPECT_EQ(title, QStringLiteral("请选择一个文件夹："));
    EXPECT_EQ(folderStart, QStringLiteral("/"));
    EXPECT_TRUE(directoriesOnly);
    EXPECT_EQ(edit(ControlId::DataPath)->text(), QStringLiteral("D:\\ROVEX\\DATA"));

    choose(ControlId::L2Market, 1);
    QStringList filters;
    QString selectedFilter;
    QString fileStart;
    // Starts as a marker, so an expected empty text can only come from the dialog clearing its
    // name edit after it entered the folder.
    QString nameAfterFolder = QStringLiteral("<not entered>");
    bool missingRefused = false;
    bool openAfterMissing = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The name edit is found by the object name Qt gives it in its own dialog. A native dialog
        // has no such child and ends in the failure branch.
        auto* name =
            dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name) {
            ADD_FAILURE() << "no file-open dialog";
            closeStray();
            return;
        }
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        fileStart = dialog->directory().canonicalPath();
        // The folder drv by its name, then a name that is not there (refused, with Qt's own
        // warning), then the driver typed as an operator would, straight after the folder.
        const auto enter = [&](const QString& text) {
            typeText(name, text);
            // The name completer's list, if it opened, is not what the operator confirms.
            if (QWidget* completions = QApplication::activePopupWidget())
                completions->hide();
            QTest::keyClick(name, Qt::Key_Return);
            // As an operator pauses: the folder's listing loads.
            QTest::qWait(200);
        };
        enter(QStringLiteral("drv"));
        nameAfterFolder = name->text();
        // Queued before the missing name is entered: the warning is modal and holds up the key
        // press inside enter(), so nothing after that call could close it.
        QTimer::singleShot(0, [&] {
            auto* warning = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            missingRefused = warning != nullptr;
            if (warning)
                warning->reject();
        });
        enter(QStringLiteral("nosuch.dll"));
        openAfterMissing = dialog->isVisible();
        // The refused name is still in the edit. Selecting it lets the next typing replace it
        // instead of adding to it.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        enter(QStringLiteral("l2drv.dll"));
        // A dialog still open here would block the outer click for good, so it is closed and
        // reported.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the file-open dialog did not take the name";
            closeStray();
        }
    });
    clickButton(ControlId::SelectDriver);
    EXPECT_EQ(filters,
              (QStringList{QStringLiteral("DLL File (*.dll)"), QStringLiteral("All Files (*.*)")}));
    EXPECT_EQ(selectedFilter, QStringLiteral("DLL File (*.dll)"));
    EXPECT_EQ(fileStart, bin);
    EXPECT_EQ(nameAfterFolder, QString());
    EXPECT_TRUE(missingRefused);
    EXPECT_TRUE(openAfterMissing);
    EXPECT_EQ(edit(ControlId::L2ServerIp)->text(), QStringLiteral("./drv/l2drv.dll"));
    EXPECT_EQ(edit(ControlId::L2ServerPort)->text(), QStringLiteral("10.15.110.5"));
    // The dialog was moved into drv, yet the current directory must still be the program's, since
    // driver paths such as ./drv/l2drv.dll start from there.
    EXPECT_EQ(QDir::currentPath(), bin);
}

// --- About ---

TEST_F(QtForm, ContextMenuOpensTheAboutForm) {
    open();
    window->dialogs.about = FormDialogs::platform().about;
    QString entry;
    QString caption;
    QString text;
    QString ok;
    bool icon = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->actions().size() != 1) {
            ADD_FAILURE() << "no context menu with one entry";
            closeStray();
            return;
        }
        entry = menu->actions().front()->text();
        // Queued before the menu key is pressed, because that key opens the modal About form and
        // returns only when it is closed. The steps nest: the event opens the menu, this timer's
        // parent picks the entry, and this one closes the form.
        QTimer::singleShot(0, [&] {
            auto* about = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
            if (!about) {
                ADD_FAILURE() << "no About form";
                closeStray();
                return;
            }
            caption = about->windowTitle();
            text = about->textLabel()->text();
            ok = about->okButton()->text();
            icon = !about->iconLabel()->pixmap().isNull() && !about->windowIcon().isNull();
            QTest::mouseClick(about->okButton(), Qt::LeftButton);
        });
        QTest::keyClick(menu, Qt::Key_A); // the entry's mnemonic
    });
    // The event goes to a group box and not to the window itself, so a right click on a part of
    // the form has to open the menu as well.
    QWidget* group = window->findChildren<QGroupBox*>().front();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            group->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(group, &event);

    EXPECT_EQ(entry, QStringLiteral("关于 ROVEXSet(&A)..."));
    EXPECT_EQ(caption, QStringLiteral("关于 ROVEXSet"));
    // The number here, B004, is not the one in the window title, B016. Both are expected as they
    // stand, so do not make one follow the other.
    EXPECT_EQ(text, QStringLiteral("TolvarL2数据转码机设定程序(B004)"));
    EXPECT_EQ(ok, QStringLiteral("确定"));
    EXPECT_TRUE(icon);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the About form is gone
}

TEST_F(QtForm, MessageBoxHasOneOkButtonAndTheProgramNameAsCaption) {
    open();
    window->dialogs.message = FormDialogs::platform().message;
    QString caption;
    QString text;
    int buttons = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box";
            closeStray();
            return;
        }
        caption = box->windowTitle();
        text = box->text();
        buttons = static_cast<int>(box->buttons().size());
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Saving an unchanged form is the simplest way to make it show a message; the box is answered
    // by the timer queued above.
    pressEnterIn(ControlId::ServicePort);
    EXPECT_EQ(caption, QStringLiteral("rovexset"));
    EXPECT_EQ(text, kSaved);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(window->isVisible());
}

// --- Start-up and text conversion ---

TEST(QtStartup, ProgramFileFollowsTheOptionalDirectoryArgument) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exe = QStringLiteral("/opt/rovex/bin/rovexset");
    const QString folder = dir.path() + QStringLiteral("/转码机");
    // A directory that does exist but whose name GBK cannot hold. It must be refused for its name,
    // not for being missing.
    const QString unnamable = dir.path() + QStringLiteral("/\U0001F4C8");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(unnamable));
    // A plain file, used below as an argument that exists without being a directory.
    writeBytes(dir.path() + QStringLiteral("/rovex.ini"), "");
    struct Row {
        QStringList arguments;
        bool ok;
        QString programFile;
    };
    const Row rows[] = {
        {{}, true, exe},
        {{folder}, true, folder + QStringLiteral("/rovexset")},
        {{folder + QStringLiteral("/")}, true, folder + QStringLiteral("/rovexset")},
        {{dir.path() + QStringLiteral("/missing")}, false, QString()},
        {{dir.path() + QStringLiteral("/rovex.ini")}, false, QString()},
        {{QString()}, false, QString()},
        {{folder, folder}, false, QString()},
        {{unnamable}, false, QString()},
        // Relative to the directory the program was started in.
        {{QStringLiteral("转码机")}, true, folder + QStringLiteral("/rovexset")},
    };
    // The row with a relative name depends on this; the others use full paths or none.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const Row& row : rows) {
        const StartupResult result = resolveProgramFile(row.arguments, exe);
        EXPECT_EQ(result.ok, row.ok) << row.arguments.join(u' ').toStdString();
        EXPECT_EQ(result.programFile, row.programFile) << row.arguments.join(u' ').toStdString();
        // A message must be there exactly when the start is refused: formshot, for one, prints it
        // and ends.
        EXPECT_EQ(result.message.isEmpty(), row.ok) << row.arguments.join(u' ').toStdString();
    }
    EXPECT_EQ(messageCaption(QStringLiteral("/a/b/rovexset")), QStringLiteral("rovexset"));
    // Only the last suffix is cut off, so a dot inside the program's name stays in the caption.
    EXPECT_EQ(messageCaption(QStringLiteral("/a/b/rovex.set.exe")), QStringLiteral("rovex.set"));
}

TEST(QtGbkText, ConvertsAtTheBoundaryAndRefusesWhatGbkCannotHold) {
    struct Row {
        QString text;
        bool encodable;
        std::string bytes;
    };
    // The euro sign is the single byte 0x80. Private-use characters convert only where they have a
    // GBK code, so U+E766 gives A2 AB while U+E865 is refused. The replacement character is
    // refused too, so a text that was shown damaged cannot be written back as if it were real.
    const Row rows[] = {
        {QStringLiteral("设定"), true, "设定"},
        {QStringLiteral("TolvarL2数据转码机设定程序(B016)"), true,
         "TolvarL2数据转码机设定程序(B016)"},
        {QStringLiteral("\u20AC"), true, "\x80"},
        {QString(), true, ""},
        {QStringLiteral("a\U0001F600"), false, ""},
        {QStringLiteral("한"), false, ""},
        // Unassigned codes and the user-defined areas: private use, as on Windows.
        {QStringLiteral("\uE766\uE78D\uE815"), true, "\xA2\xAB\xA6\xD9\xFE\x50"},
        {QStringLiteral("\uE000\uE234\uE4C6"), true, "\xAA\xA1\xF8\xA1\xA1\x40"},
        {QStringLiteral("\uE865"), false, ""},
        {QStringLiteral("\uFFFD"), false, ""},
    };
    for (const Row& row : rows) {
        // Starts with old content to show that a refused or empty text clears the output and
        // leaves nothing from an earlier use.
        std::string bytes = "stale";
        EXPECT_EQ(toGbk(row.text, bytes), row.encodable) << row.text.toStdString();
        EXPECT_EQ(bytes, row.bytes) << row.text.toStdString();
        // Only an encodable text can make the way back; for the others the expected bytes are
        // empty.
        if (row.encodable) {
            EXPECT_EQ(fromGbk(row.bytes), row.text) << row.text.toStdString();
        }
    }
    // Bytes that begin no GBK character show as U+FFFD each, a lead byte at the end included.
    EXPECT_EQ(fromGbk("a\xFF\x81"), QStringLiteral("a\uFFFD\uFFFD"));
}

// Set by main(), since the translations are installed once on the application before the first
// test runs.
bool g_translated = false;

TEST(QtChinese, QtsOwnTextsAreChineseWhateverTheLocale) {
    ASSERT_TRUE(g_translated);
    QLineEdit edit;
    // The caller owns the menu Qt creates here, so it is held by a unique_ptr.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    const QString joined = texts.join(u'|');
    EXPECT_TRUE(joined.contains(QStringLiteral("剪切(&T)")) &&
                joined.contains(QStringLiteral("粘贴(&P)")))
        << joined.toStdString();
    // Having the Chinese entries is not enough: an English one beside them would mean the
    // translation is incomplete.
    EXPECT_FALSE(joined.contains(QStringLiteral("&Undo")));

    QFileDialog dialog(nullptr, QStringLiteral("打开"));
    // A native dialog would draw its buttons outside Qt, and findChildren() would not find them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList buttons;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(u'|').toStdString();
}

TEST(QtChinese, MessageBoxIsWideEnoughForItsCaption) {
    // The message is short in both cases, so with the long caption it is the title that decides
    // how wide the box must be. Without extra width the title would be cut off.
    for (const QString& caption :
         {QStringLiteral("rovexset"), QStringLiteral("转码机设定程序的一个很长的程序文件名称")}) {
        QMessageBox* seen = nullptr;
        int width = 0;
        QTimer::singleShot(0, [&] {
            seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!seen) {
                ADD_FAILURE() << "no message box";
                closeStray();
                return;
            }
            // Read while the box is still open, because it is gone when message() returns; only
            // the number is used after that.
            width = seen->width();
            QTest::keyClick(seen, Qt::Key_Return);
        });
        FormDialogs::platform().message(nullptr, caption, kSaved);
        const int needed =
            QFontMetrics(QApplication::font()).horizontalAdvance(caption) + kCaptionFrameAllowance;
        EXPECT_GE(width, needed) << caption.toStdString();
    }
}

} // namespace

int main(int argc, char* argv[]) {
    // Must be set before QApplication is created, which picks the platform then. A value set from
    // outside is kept, so the tests can also be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // An English locale: Qt's texts must be Chinese all the same.
    qputenv("LANG", "C");
    // LC_ALL overrides LANG and the single LC_ variables, so both are set and the caller's own
    // locale cannot make the texts Chinese by itself.
    qputenv("LC_ALL", "C");
    QApplication app(argc, argv);
    // Needs the application object and must come before the tests, since Qt's widgets take their
    // texts when they are created.
    g_translated = installChineseTranslations();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
