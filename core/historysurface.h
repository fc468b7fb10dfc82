// What the history window asks and tells through its own window, for the history window's core.
#pragma once

#include <string>

// What the history window asks and tells through its own window (so that its boxes are modal to
// it, not to the form behind it). Texts are GBK.
class HistorySurface {
  public:
    virtual ~HistorySurface() = default;
    // A modal message box with one OK button.
    virtual void messageBox(const std::string& text) = 0;
    // A modal Yes/No question; true for Yes. No is the default button.
    virtual bool askYesNo(const std::string& text) = 0;
};
