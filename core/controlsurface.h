// Control surface: what the settings form needs from its window, one operation per control id.
#pragma once

#include "controltable.h"

class HistoryBrowser;

#include <string>
#include <vector>

// One choice of a file dialog's type filter: the text shown and its pattern ("*.dll").
struct FileFilter {
    std::string label;
    std::string pattern;
};

// What a picker dialog gave: a path GBK can hold, nothing, or a path GBK cannot hold (the
// path is then not given; the form tells the operator).
enum class PickResult { Chosen, Cancelled, Unrepresentable };

// Implemented by each front end (Qt, Win32) and by the tests' in-memory surface. Every text
// crossing it is GBK bytes; a front end converts at its side. Ids are those of the control
// table; operations on an unknown id do nothing (getters then give "", 0 or -1).
class ControlSurface {
  public:
    virtual ~ControlSurface() = default;

    // The control's whole text as GBK. false when it holds a character that GBK cannot
    // represent (text is then unspecified); never substitutes "?".
    virtual bool getText(ControlId id, std::string& text) = 0;
    // Sets the text of an edit, label, button or check box; an edit counts as untouched again.
    virtual void setText(ControlId id, const std::string& text) = 0;
    // true when the operator changed the text of edit id since the program last set it (the
    // edit's modified flag); false for an untouched edit and for other controls.
    virtual bool isModified(ControlId id) = 0;

    // 1 when the check box is checked, else 0.
    virtual int getCheck(ControlId id) = 0;
    virtual void setCheck(ControlId id, int checked) = 0;

    // Drop-down lists: empty the list, append an entry, the selected index (-1 for none),
    // select an index (one that names no entry leaves the list without a selection).
    virtual void resetList(ControlId id) = 0;
    virtual void addListEntry(ControlId id, const std::string& text) = 0;
    virtual int getSelection(ControlId id) = 0;
    virtual void setSelection(ControlId id, int index) = 0;

    virtual void setReadOnly(ControlId id, bool readOnly) = 0;
    virtual void setEnabled(ControlId id, bool enabled) = 0;
    virtual void setVisible(ControlId id, bool visible) = 0;
    // Gives the control the focus with its whole text selected.
    virtual void focusControl(ControlId id) = 0;

    // A modal message box with one OK button; its caption is the program file's name without
    // extension.
    virtual void messageBox(const std::string& text) = 0;
    // A modal Yes/No question, caption as messageBox. true for Yes. No is the default button:
    // Enter keeps what is.
    virtual bool askYesNo(const std::string& text) = 0;
    // The modal About form.
    virtual void showAbout() = 0;
    // The modal history window over browser (historybrowser.h): it loads the browser with itself
    // as the browser's surface, lists its rows, shows the selected row's diff, and restores.
    // A surface without one shows nothing.
    virtual void showHistory(HistoryBrowser& browser) { (void)browser; }
    // Folder browser rooted at the computer's drives with the given title, owned by the form
    // and modal to it, showing start selected (an existing folder; empty: the root). Chosen with
    // the folder's file-system path; Cancelled also when the item has no such path.
    virtual PickResult browseFolder(const std::string& title, const std::string& start,
                                    std::string& path) = 0;
    // File-open dialog with the filters (the first one selected) starting in initialDir, modal
    // to the form; only an existing file can be chosen, and a folder's name opens that folder.
    // Chosen with the file's full path.
    virtual PickResult openFile(const std::vector<FileFilter>& filters,
                                const std::string& initialDir, std::string& path) = 0;

    // Makes dir the process's current directory. true on success.
    virtual bool setCurrentDirectory(const std::string& dir) = 0;
    // The full path of the program file (or of the program file standing for the transcoder
    // directory being edited).
    virtual std::string programFilePath() = 0;
};
