// In-memory control surface: the settings form's window as plain data the tests can inspect.
#pragma once

#include "controlsurface.h"
#include "historybrowser.h"
#include "historysurface.h"
#include "settingsform.h"
#include "testprint.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Holds every control of the form (and the Level-2 labels) in its created state. The tests act
// as the operator through type, tick, pick and click, which report events the way a front end
// does. It is the history window's surface too: its questions and messages go to the same lists.
class MemorySurface : public ControlSurface, public HistorySurface {
  public:
    struct Control {
        std::string text;
        int check = 0;
        std::vector<std::string> entries;
        int selection = -1;
        bool enabled = true;
        bool visible = true;
        bool readOnly = false;
        bool unencodable = false; // holds a character GBK cannot represent
        bool modified = false;    // typed by the operator since the program set the text
    };

    MemorySurface();

    // Operator actions.
    void type(ControlId id, const std::string& text);
    void pick(SettingsForm& form, ControlId id, int index);
    void click(SettingsForm& form, ControlId id); // a check box toggles first

    Control& control(ControlId id) { return controls[id]; }
    const std::string& text(ControlId id) { return controls[id].text; }

    std::map<ControlId, Control> controls;
    std::vector<std::string> messages;
    ControlId focused = ControlId::None;
    int aboutShown = 0;
    int historyShown = 0;
    // Runs while the history window is open, after the window loaded the browser (the
    // operator's steps in it: rows, diff, restore with this surface).
    std::function<void(HistoryBrowser&)> onHistory;
    // The history window as its presenter drew it last.
    std::vector<HistoryRow> historyRows;
    int historySelected = -1;
    std::string historyDiff;
    bool historyRestoreEnabled = false;
    std::string programFile;
    std::function<void(const std::string&)> onMessage; // runs as a message box shows

    // Scripted dialogs. A question takes the front answer of yesNoAnswers (No when none is
    // left) and is recorded in questions.
    std::vector<bool> yesNoAnswers;
    std::vector<std::string> questions;
    std::function<void(const std::string&)> onQuestion; // runs while a question is open
    PickResult folderAnswer = PickResult::Cancelled;
    std::string folderPath;
    std::string folderTitle;
    std::string folderStart; // where the last browse started
    PickResult fileAnswer = PickResult::Cancelled;
    std::string filePath;
    std::vector<FileFilter> fileFilters;
    std::string fileInitialDir;
    std::function<void()> duringDialog; // runs while a dialog is open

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
    void showHistory(HistoryBrowser& browser) override;
    void showRows(const std::vector<HistoryRow>& rows, int selected) override;
    void showDiff(const std::string& text) override;
    void enableRestore(bool enabled) override;
    PickResult browseFolder(const std::string& title, const std::string& start,
                            std::string& path) override;
    PickResult openFile(const std::vector<FileFilter>& filters, const std::string& initialDir,
                        std::string& path) override;
    bool setCurrentDirectory(const std::string& dir) override;
    std::string programFilePath() override { return programFile; }

  private:
    Control* find(ControlId id);
};
