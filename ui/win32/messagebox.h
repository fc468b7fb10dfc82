// The Windows front end's message boxes: GBK text under the program's caption, modal to a window.
#pragma once

#include <windows.h>

#include <string>

// A message box with one OK button over owner.
void showMessageBox(HWND owner, const std::wstring& caption, const std::string& text);
// A Yes/No question over owner, No the default button; true for Yes.
bool askYesNoBox(HWND owner, const std::wstring& caption, const std::string& text);
