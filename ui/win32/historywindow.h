// The history window of the Windows front end: dialog 104 over the history browser.
#pragma once

#include "historybrowser.h"

#include <windows.h>

#include <string>

// Runs the history window modally over owner until it is closed ("关闭", Escape, the close box).
// Message boxes carry caption, as the form's do.
void runHistoryWindow(HINSTANCE instance, HWND owner, const std::wstring& caption,
                      HistoryBrowser& browser);
