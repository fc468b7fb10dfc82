// What the history window draws, asks and tells through its own window, for its presenter.
#pragma once

#include <string>
#include <vector>

struct HistoryRow;

// The history window as its presenter (HistoryBrowser, historybrowser.h) drives it: it draws
// what it is given and asks and tells through its own window (so that its boxes are modal to
// it, not to the form behind it). It decides nothing itself. Texts are GBK.
class HistorySurface {
  public:
    virtual ~HistorySurface() = default;
    // A modal message box with one OK button.
    virtual void messageBox(const std::string& text) = 0;
    // A modal Yes/No question; true for Yes. No is the default button.
    virtual bool askYesNo(const std::string& text) = 0;
    // The list anew, a line per row with its texts in the columns' order (kHistoryColumns), line
    // number selected selected (-1: none).
    virtual void showRows(const std::vector<HistoryRow>& rows, int selected) = 0;
    // The diff pane's text (LF line ends).
    virtual void showDiff(const std::string& text) = 0;
    // Whether "恢复到此次保存之前" can be pressed.
    virtual void enableRestore(bool enabled) = 0;
};
