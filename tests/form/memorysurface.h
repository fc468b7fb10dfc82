// In-memory control surface: the settings form's window as plain data the tests can inspect.
#pragma once

#include "controlsurface.h"
#include "settingsform.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Holds every control of the form (and the Level-2 labels) in its created state. The tests act
// as the operator through type, tick, pick and click, which report events the way a front end
// does.
class MemorySurface : public ControlSurface {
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
    void type(int id, const std::string& text);
    void pick(SettingsForm& form, int id, int index);
    void click(SettingsForm& form, int id); // a check box toggles first

    Control& control(int id) { return controls[id]; }
    const std::string& text(int id) { return controls[id].text; }

    std::map<int, Control> controls;
    std::vector<std::string> messages;
    int focused = 0;
    int aboutShown = 0;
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
    PickResult fileAnswer = PickResult::Cancelled;
    std::string filePath;
    std::vector<FileFilter> fileFilters;
    std::string fileInitialDir;
    std::function<void()> duringDialog; // runs while a dialog is open

    bool getText(int id, std::string& text) override;
    void setText(int id, const std::string& text) override;
    bool isModified(int id) override;
    int getCheck(int id) override;
    void setCheck(int id, int checked) override;
    void resetList(int id) override;
    void addListEntry(int id, const std::string& text) override;
    int getSelection(int id) override;
    void setSelection(int id, int index) override;
    void setReadOnly(int id, bool readOnly) override;
    void setEnabled(int id, bool enabled) override;
    void setVisible(int id, bool visible) override;
    void focusControl(int id) override;
    void messageBox(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    void showAbout() override;
    PickResult browseFolder(const std::string& title, std::string& path) override;
    PickResult openFile(const std::vector<FileFilter>& filters, const std::string& initialDir,
                        std::string& path) override;
    bool setCurrentDirectory(const std::string& dir) override;
    std::string programFilePath() override { return programFile; }

  private:
    Control* find(int id);
};
