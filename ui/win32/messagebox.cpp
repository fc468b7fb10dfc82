// The Windows front end's message boxes, for the form and the history window alike.
#include "messagebox.h"

#include "gbk.h"

void showMessageBox(HWND owner, const std::wstring& caption, const std::string& text) {
    MessageBoxW(owner, gbkToWideForDisplay(text).c_str(), caption.c_str(), MB_OK);
}

bool askYesNoBox(HWND owner, const std::wstring& caption, const std::string& text) {
    return MessageBoxW(owner, gbkToWideForDisplay(text).c_str(), caption.c_str(),
                       MB_YESNO | MB_DEFBUTTON2) == IDYES;
}
