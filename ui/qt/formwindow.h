// The settings form's Qt window: form resource 102 built from the control table, and the
// control surface the core drives it through.
#pragma once

#include "controlsurface.h"
#include "settingsform.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

class QContextMenuEvent;
class QFont;
class QMenu;
class QPushButton;
class QRect;
class QScrollArea;
class QWidget;

// The platform dialogs the form opens. Each is replaceable, so tests answer them without real
// windows; platform() gives the real ones. parent is the settings form.
struct FormDialogs {
    // Modal message box with one OK button.
    std::function<void(QWidget* parent, const QString& caption, const QString& text)> message;
    // Folder browser starting at start (the root when empty). true and the chosen folder's path;
    // false if cancelled.
    std::function<bool(QWidget* parent, const QString& title, const QString& start,
                       QString& folder)>
        folder;
    // File-open dialog with its type filters ("DLL File (*.dll)"), the first selected, starting
    // in initialDir. true and the chosen file's absolute path (it need not exist); false if
    // cancelled.
    std::function<bool(QWidget* parent, const QStringList& filters, const QString& initialDir,
                       QString& file)>
        openFile;
    // The modal About form.
    std::function<void(QWidget* parent)> about;
    // Modal Yes/No question, No the default. true for Yes.
    std::function<bool(QWidget* parent, const QString& caption, const QString& text)> question;

    static FormDialogs platform();
};

// Room a window frame needs beside a caption: the window icon and three title-bar buttons with
// their margins, in pixels.
constexpr int kCaptionFrameAllowance = 160;
// The width below which a message box captioned caption would show it cut.
int messageBoxMinimumWidth(const QString& caption, const QFont& font);

class FormWindow : public QDialog, public ControlSurface {
    Q_OBJECT
  public:
    // When the window is shown. AtOnce: modal, as soon as its size is known and before its
    // controls are built and the settings loaded, so the window manager maps it meanwhile and
    // the first painting shows the whole form (the program's start). Later: by the caller.
    enum class Showing { Later, AtOnce };

    // Builds the window for programFile (the program file the form stands for, see startup.h),
    // then runs the form's initialisation, which loads the settings, and puts the focus on the
    // first control in tab order.
    explicit FormWindow(const QString& programFile, FormDialogs dialogs = FormDialogs::platform(),
                        QWidget* parent = nullptr, Showing showing = Showing::Later);
    ~FormWindow() override;

    // The widget of a control id or of a label id (the Level-2 group's); null for other ids.
    QWidget* control(ControlId id) const;
    // The label beside control id (with or without a label id of its own); null if it has none.
    QWidget* labelOf(ControlId id) const;
    SettingsForm& form() { return *m_form; }
    // Replaces the dialogs, e.g. to answer them in tests.
    FormDialogs dialogs;

    // The button, bottom left, whose menu holds "历史版本(&H)..." and the About entry (system
    // commands 48 and 16): on Linux the window menu is the window manager's.
    QPushButton* menuButton() const { return m_menuButton; }

    // The window's size for a screen whose work area is area: the form's own, fixed, when it
    // fits; otherwise as much of the form as fits, the rest scrolled to, the window resizable up
    // to the whole form and placed inside area. The constructor fits the window to the work area
    // of the screen it opens on.
    void fitToWorkArea(const QRect& area);
    // The scroll area that holds the form's controls.
    QScrollArea* scrollArea() const { return m_scroll; }

    // Builds the window's context menu: the About entry (string 101), which goes to the form's
    // system command 16 when chosen. Null when the entry's text is empty.
    QMenu* createContextMenu();

    // ControlSurface. QWidget's own setVisible(bool) and setEnabled(bool) stay reachable.
    using QDialog::setEnabled;
    using QDialog::setVisible;
    bool getText(ControlId id, std::string& text) override;
    void setText(ControlId id, const std::string& text) override;
    bool isModified(ControlId id) override;
    int getCheck(ControlId id) override;
    void setCheck(ControlId id, int checked) override;
    void resetList(ControlId id) override;
    void addListEntry(ControlId id, const std::string& text) override;
    int getSelection(ControlId id) override;
    void setSelection(ControlId id, int index) override;
    void setReadOnly(ControlId id, bool readOnly) override;
    void setEnabled(ControlId id, bool enabled) override;
    void setVisible(ControlId id, bool visible) override;
    void focusControl(ControlId id) override;
    void messageBox(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    void showAbout() override;
    // The history window (historydialog.h), modal over the form; its boxes go through dialogs.
    void showHistory(HistoryBrowser& browser) override;
    PickResult browseFolder(const std::string& title, const std::string& start,
                            std::string& path) override;
    PickResult openFile(const std::vector<FileFilter>& filters, const std::string& initialDir,
                        std::string& path) override;
    bool setCurrentDirectory(const std::string& dir) override;
    std::string programFilePath() override;

  public slots:
    // Cancel: button 2, Escape and the close box all come here; the form decides.
    void reject() override;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void createControls(Showing showing);
    void createMenuButton(); // formwindow_history.cpp
    void route(FormEvent event, ControlId id);
    // Scrolls widget, a control that got the focus, into view with its label.
    void showFocused(QWidget* widget);
    void report(const QString& text);

    QString m_programFile;
    std::map<ControlId, QWidget*> m_controls; // control ids and label ids
    std::map<ControlId, QWidget*> m_labels;   // control id -> its label
    std::unique_ptr<SettingsForm> m_form;
    QPushButton* m_menuButton = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_page = nullptr; // the controls' parent, the form's size
};
