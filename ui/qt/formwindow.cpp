// The settings form's Qt window. It only adapts: every rule of behaviour is the core's.
#include "formwindow.h"

#include "aboutdialog.h"
#include "controltable.h"
#include "dialoglook.h"
#include "gbktext.h"
#include "startup.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// The root the folder browser starts at when no folder is given: the file system's, where
// Windows shows the drives.
const QString kFolderRoot = QStringLiteral("/");

// qobject_cast gives null for a null pointer as well as for another widget class. The accessors
// below rely on this: an unknown id or the wrong kind of control falls through without a check of
// its own.
template <typename Widget> Widget* as(QWidget* widget) {
    return qobject_cast<Widget*>(widget);
}

// A filter as the file dialog shows and applies it: "Label (pattern)".
QString filterText(const FileFilter& filter) {
    const QString label = fromGbk(filter.label);
    const QString pattern = fromGbk(filter.pattern);
    if (pattern.isEmpty() || label.endsWith(QLatin1Char('(') + pattern + QLatin1Char(')')))
        return label;
    return label + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

// A message box of the program: its caption, plain text, no icon. A window manager cuts a
// caption wider than the box to "...", so the box is at least as wide as its caption with room
// for the frame's icon and buttons.
void prepareBox(QMessageBox& box, const QString& caption, const QString& text) {
    box.setWindowTitle(caption);
    box.setWindowIcon(programIcon());
    box.setIcon(QMessageBox::NoIcon);
    // Keeps Qt from reading a text that contains markup characters, such as a path with "<", as
    // rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    // QMessageBox fixes its own size from its layout, so a minimum width set on the box would not
    // hold. An extra row of no height, spanning all columns, widens the layout itself.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(messageBoxMinimumWidth(caption, box.font()), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

// A message box that opens inside the work area, wherever its parent stands.
class ProgramBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void showEvent(QShowEvent* event) override {
        // The box takes its size as it is shown.
        QMessageBox::showEvent(event);
        keepInsideWorkArea(this);
    }
};

void platformMessage(QWidget* parent, const QString& caption, const QString& text) {
    ProgramBox box(parent);
    prepareBox(box, caption, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool platformQuestion(QWidget* parent, const QString& caption, const QString& text) {
    ProgramBox box(parent);
    prepareBox(box, caption, text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// The dialog returns an empty name when it is cancelled, which is the whole test for success.
bool platformFolder(QWidget* parent, const QString& title, const QString& start, QString& folder) {
    folder = QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
    return !folder.isEmpty();
}

bool platformOpenFile(QWidget* parent, const QStringList& filters, const QString& initialDir,
                      QString& file) {
    QFileDialog dialog(parent, QStringLiteral("打开"), initialDir);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only an existing file: a name that is not there is refused in the dialog, and a folder's
    // name typed and entered opens that folder and leaves the name box empty.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // Starts with the first filter of the list. With no filters there is no front to take.
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.front());
    // file is written on success alone, so a cancelled dialog leaves the caller's string as it
    // was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    file = QFileInfo(dialog.selectedFiles().front()).absoluteFilePath();
    return true;
}

void platformAbout(QWidget* parent) {
    AboutDialog about(parent);
    about.exec();
}
} // namespace

// A caption 200 pixels wide asks for 250 plus kCaptionFrameAllowance. The multiplication has to
// come first: 5 / 4 by itself is 1 in integer arithmetic.
int messageBoxMinimumWidth(const QString& caption, const QFont& font) {
    // Title fonts are often larger and bold: a quarter more than the dialog font's width.
    const int captionWidth = QFontMetrics(font).horizontalAdvance(caption) * 5 / 4;
    return captionWidth + kCaptionFrameAllowance;
}

// The functions are matched to the members by position, so this list must follow the order in
// which FormDialogs declares them. The callers below test an entry before using it, so a caller's
// own set may leave some empty.
FormDialogs FormDialogs::platform() {
    return {platformMessage, platformFolder, platformOpenFile, platformAbout, platformQuestion};
}

FormWindow::FormWindow(const QString& programFile, FormDialogs formDialogs, QWidget* parent,
                       Showing showing)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dialogs(std::move(formDialogs)), m_programFile(programFile) {
    // Set before createControls, which derives the dialog units, and from them every size and
    // place, from this font.
    setFont(dialogFont());
    setWindowTitle(fromGbk(kFormCaption));
    setWindowIcon(programIcon());
    createControls(showing);
    createMenuButton();

    // Made after the controls, because the form works on this window through the accessors below,
    // and these find nothing until m_controls is filled.
    m_form = std::make_unique<SettingsForm>(*this);
    // As with a Windows dialog procedure, true asks for the default focus, here on the first
    // control of the table; false leaves the focus as onInitDialog set it.
    if (m_form->onInitDialog())
        m_controls.at(kControls[0].id)->setFocus();
}

FormWindow::~FormWindow() = default;

void FormWindow::createControls(Showing showing) {
    const QSize base = dialogBaseUnits(font());
    // The controls lie on a page of the form's size, in a scroll area that fills the window: on
    // a screen too small for the form the page scrolls, on any other it is the whole window.
    m_page = new QWidget;
    m_page->setFixedSize(dluToPixels({0, 0, kFormWidth, kFormHeight}, base).size());
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    fitToWorkArea(workArea(parentWidget()));
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { showFocused(now); });
    if (showing == Showing::AtOnce) {
        setWindowModality(Qt::ApplicationModal);
        QDialog::setVisible(true);
    }
    // A label or a check box is at least one text line high, whatever the font's rounding.
    const int lineHeight = fontMetrics().height();
    const auto place = [&](QWidget* widget, const DluRect& rect, bool oneLine) {
        QRect pixels = dluToPixels(rect, base);
        if (oneLine && pixels.height() < lineHeight)
            pixels.adjust(0, -(lineHeight - pixels.height()) / 2, 0,
                          lineHeight - pixels.height() - (lineHeight - pixels.height()) / 2);
        widget->setGeometry(pixels);
    };

    // Group boxes first, so the controls inside lie above them.
    for (const GroupBoxDef& group : kGroupBoxes) {
        auto* box = new QGroupBox(fromGbk(group.caption), m_page);
        place(box, group.rect, false);
    }

    QWidget* previous = nullptr;
    for (const ControlDef& def : kControls) {
        if (def.labelRect.w > 0) {
            auto* label = new QLabel(fromGbk(def.text), m_page);
            label->setTextFormat(Qt::PlainText);
            place(label, def.labelRect, true);
            m_labels[def.id] = label;
            if (def.labelId != ControlId::None)
                m_controls[def.labelId] = label;
        }

        QWidget* widget = nullptr;
        switch (def.kind) {
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(m_page);
            if (def.flags & kControlDigits)
                edit->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[0-9]*")), edit));
            if (def.flags & kControlMasked)
                edit->setEchoMode(QLineEdit::Password);
            widget = edit;
            break;
        }
        case ControlKind::Selector: {
            auto* list = new QComboBox(m_page);
            // activated: the operator's choice only, never a selection the program sets.
            connect(list, &QComboBox::activated, this,
                    [this, id = def.id] { route(FormEvent::SelectionChanged, id); });
            widget = list;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(fromGbk(def.text), m_page);
            connect(box, &QCheckBox::clicked, this,
                    [this, id = def.id] { route(FormEvent::Clicked, id); });
            widget = box;
            break;
        }
        case ControlKind::PushButton:
        case ControlKind::DefaultButton: {
            auto* button = new QPushButton(fromGbk(def.text), m_page);
            button->setAutoDefault(true);
            button->setDefault(def.kind == ControlKind::DefaultButton);
            connect(button, &QPushButton::clicked, this,
                    [this, id = def.id] { route(FormEvent::Clicked, id); });
            widget = button;
            break;
        }
        }
        place(widget, def.rect, def.kind == ControlKind::CheckBox);
        if (def.flags & kControlHidden)
            widget->setHidden(true);
        m_controls[def.id] = widget;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }

    // Widgets made inside a window already shown wait to be shown themselves; those hidden on
    // purpose stay hidden.
    if (showing == Showing::AtOnce) {
        for (QWidget* child :
             m_page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
        }
    }
}

void FormWindow::fitToWorkArea(const QRect& area) {
    const QSize form = m_page->size();
    const QSize room = clientRoom(this, area);
    const int bar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    // A scroll bar one way takes room the other way.
    bool across = form.width() > room.width();
    bool down = form.height() > room.height();
    across = across || (down && form.width() + bar > room.width());
    down = down || (across && form.height() + bar > room.height());
    if (!across && !down) {
        setMinimumSize(0, 0);
        setFixedSize(form);
        return;
    }
    const QSize whole(form.width() + (down ? bar : 0), form.height() + (across ? bar : 0));
    setMinimumSize(whole.boundedTo(form / 2));
    setMaximumSize(whole);
    resize(whole.boundedTo(room));
    // The frame inside the work area, centred in what it leaves.
    const QMargins frame = frameAllowance(this);
    const QSize framed = size().grownBy(frame);
    move(area.x() + std::max(0, (area.width() - framed.width()) / 2),
         area.y() + std::max(0, (area.height() - framed.height()) / 2));
}

void FormWindow::showFocused(QWidget* widget) {
    if (!widget || !m_page->isAncestorOf(widget))
        return;
    QRect shown(widget->mapTo(m_page, QPoint()), widget->size());
    for (const auto& [id, control] : m_controls) {
        if (control != widget)
            continue;
        if (const QWidget* label = labelOf(id))
            shown |= label->geometry();
    }
    constexpr int kMargin = 6;
    const QPoint centre = shown.center();
    m_scroll->ensureVisible(centre.x(), centre.y(), shown.width() / 2 + kMargin,
                            shown.height() / 2 + kMargin);
}

// Null for an id that has no widget; the accessors turn that into a no-op or a neutral result.
QWidget* FormWindow::control(ControlId id) const {
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

QWidget* FormWindow::labelOf(ControlId id) const {
    const auto found = m_labels.find(id);
    return found == m_labels.end() ? nullptr : found->second;
}

// Passes an operator's action to the form and closes the window if the form says so.
void FormWindow::route(FormEvent event, ControlId id) {
    // Calls the base class on purpose: this class's reject comes back to route, so calling it here
    // would dispatch Cancel again instead of closing.
    if (m_form->dispatch(event, id) == FormResult::Close)
        QDialog::reject();
}

// Escape and the title bar's close button arrive here through QDialog. They are treated as a click
// on Cancel, so the form decides, and the window stays open unless it answers Close.
void FormWindow::reject() {
    route(FormEvent::Clicked, ControlId::Cancel);
}

// The caller owns the menu, which is null when there is no text for the entry. The window is its
// parent, so one that is not deleted lasts as long as the window.
QMenu* FormWindow::createContextMenu() {
    const QString text = fromGbk(kAboutMenuText);
    if (text.isEmpty())
        return nullptr;
    auto* menu = new QMenu(this);
    connect(menu->addAction(text), &QAction::triggered, this,
            [this] { m_form->onSysCommand(kAboutCommandId); });
    return menu;
}

void FormWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Deleted when this returns, after exec has finished; otherwise each right click would leave
    // one more menu under the window.
    const std::unique_ptr<QMenu> menu(createContextMenu());
    if (menu)
        menu->exec(event->globalPos());
}

void FormWindow::report(const QString& text) {
    if (dialogs.message)
        dialogs.message(this, messageCaption(m_programFile), text);
}

// Reads the text according to the widget's class; a selector gives its chosen entry. An unknown id
// reads as empty text. The result is toGbk's, so false means that the shown text has no GBK form.
bool FormWindow::getText(ControlId id, std::string& text) {
    QWidget* widget = control(id);
    QString shown;
    if (auto* edit = as<QLineEdit>(widget))
        shown = edit->text();
    else if (auto* label = as<QLabel>(widget))
        shown = label->text();
    else if (auto* button = as<QAbstractButton>(widget))
        shown = button->text();
    else if (auto* list = as<QComboBox>(widget))
        shown = list->currentText();
    return toGbk(shown, text);
}

// Selectors are left out: their text follows from setSelection.
void FormWindow::setText(ControlId id, const std::string& text) {
    QWidget* widget = control(id);
    const QString shown = fromGbk(text);
    if (auto* edit = as<QLineEdit>(widget))
        edit->setText(shown);
    else if (auto* label = as<QLabel>(widget))
        label->setText(shown);
    else if (auto* button = as<QAbstractButton>(widget))
        button->setText(shown);
}

// QLineEdit sets this mark when the operator edits and clears it in setText, so text filled in by
// the program does not count as modified.
bool FormWindow::isModified(ControlId id) {
    auto* edit = as<QLineEdit>(control(id));
    return edit && edit->isModified();
}

int FormWindow::getCheck(ControlId id) {
    auto* box = as<QCheckBox>(control(id));
    return box && box->isChecked() ? 1 : 0;
}

void FormWindow::setCheck(ControlId id, int checked) {
    // Follows the Windows check states: 1 checks the box, and other values clear it.
    if (auto* box = as<QCheckBox>(control(id)))
        box->setChecked(checked == 1);
}

void FormWindow::resetList(ControlId id) {
    if (auto* list = as<QComboBox>(control(id)))
        list->clear();
}

void FormWindow::addListEntry(ControlId id, const std::string& text) {
    // The first entry added to an empty QComboBox becomes the current one by itself. A list that
    // should show no choice needs setSelection with -1 after it has been filled.
    if (auto* list = as<QComboBox>(control(id)))
        list->addItem(fromGbk(text));
}

int FormWindow::getSelection(ControlId id) {
    auto* list = as<QComboBox>(control(id));
    // -1 stands for no choice and also for an id that is not a selector.
    return list ? list->currentIndex() : -1;
}

void FormWindow::setSelection(ControlId id, int index) {
    auto* list = as<QComboBox>(control(id));
    if (!list)
        return;
    // An index outside the list clears the choice: with 3 entries, 5 gives -1. No SelectionChanged
    // follows, as activated is not sent for a change made by the program.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

void FormWindow::setReadOnly(ControlId id, bool readOnly) {
    auto* edit = as<QLineEdit>(control(id));
    if (!edit)
        return;
    edit->setReadOnly(readOnly);
    // Grey, as Windows shows a read-only edit: the field takes the window's background instead
    // of the base of an edit one can type in. Its text stays selectable and copyable.
    QPalette palette = edit->palette();
    const QPalette normal = this->palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base,
                         normal.color(group, readOnly ? QPalette::Window : QPalette::Base));
    edit->setPalette(palette);
}

void FormWindow::setEnabled(ControlId id, bool enabled) {
    if (QWidget* widget = control(id))
        widget->setEnabled(enabled);
}

void FormWindow::setVisible(ControlId id, bool visible) {
    if (QWidget* widget = control(id))
        widget->setHidden(!visible);
}

void FormWindow::focusControl(ControlId id) {
    QWidget* widget = control(id);
    if (!widget)
        return;
    widget->setFocus(Qt::OtherFocusReason);
    // Shown also when it had the focus already, scrolled out of view.
    showFocused(widget);
    if (auto* edit = as<QLineEdit>(widget))
        edit->selectAll();
}

void FormWindow::messageBox(const std::string& text) {
    report(fromGbk(text));
}

bool FormWindow::askYesNo(const std::string& text) {
    // Without a question function the answer is no, the same as the message box's default.
    return dialogs.question && dialogs.question(this, messageCaption(m_programFile), fromGbk(text));
}

void FormWindow::showAbout() {
    if (dialogs.about)
        dialogs.about(this);
}

PickResult FormWindow::browseFolder(const std::string& title, const std::string& start,
                                    std::string& path) {
    QString folder;
    // A relative start is resolved against the current directory, which setCurrentDirectory may
    // have changed.
    const QString from = start.empty() ? kFolderRoot : QFileInfo(fromGbk(start)).absoluteFilePath();
    // Leaves path as it was. A missing dialog function counts as a cancelled choice.
    if (!dialogs.folder || !dialogs.folder(this, fromGbk(title), from, folder))
        return PickResult::Cancelled;
    // Tells a folder whose name GBK cannot hold apart from a cancelled dialog, so the caller can
    // treat the two differently.
    return toGbk(QDir::toNativeSeparators(folder), path) ? PickResult::Chosen
                                                         : PickResult::Unrepresentable;
}

PickResult FormWindow::openFile(const std::vector<FileFilter>& filters,
                                const std::string& initialDir, std::string& path) {
    // Keeps the order of filters, so the first one is preselected in platformOpenFile.
    QStringList texts;
    for (const FileFilter& filter : filters)
        texts << filterText(filter);
    QString file;
    if (!dialogs.openFile || !dialogs.openFile(this, texts, fromGbk(initialDir), file))
        return PickResult::Cancelled;
    return toGbk(QDir::toNativeSeparators(file), path) ? PickResult::Chosen
                                                       : PickResult::Unrepresentable;
}

bool FormWindow::setCurrentDirectory(const std::string& dir) {
    // Changes the directory of the whole process, and so the meaning of relative paths elsewhere,
    // including the start folder in browseFolder.
    return QDir::setCurrent(fromGbk(dir));
}

std::string FormWindow::programFilePath() {
    std::string path;
    // resolveProgramFile has made sure GBK holds it; a path it cannot hold gives "".
    toGbk(QDir::toNativeSeparators(m_programFile), path);
    return path;
}
