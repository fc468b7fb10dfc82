// The settings form's dialog window: resource 102 driven by the platform-neutral form core.
#pragma once

#include <windows.h>

// Runs the settings form modally from the module's dialog resource 102 until the operator
// cancels it (button 2, Escape or the close box). The dialog's result, -1 if it could not be
// created.
INT_PTR runSettingsForm(HINSTANCE instance);

// Messages of the form's window. kFitToWorkAreaMessage (lParam: const RECT*, a work area in
// screen coordinates): the form's size for that work area, as it takes the work area of its
// monitor when it opens. Where the window with its frame fits, it is form 102 as the resource
// gives it; otherwise it takes the work area, gets scroll bars and a sizing border (up to the
// whole form), and each control scrolls into view with its label when it gets the focus.
// kShowFocusedMessage (wParam: a control): scrolls that control into view.
constexpr UINT kFitToWorkAreaMessage = WM_APP + 20;
constexpr UINT kShowFocusedMessage = WM_APP + 21;

// Where the minimised form draws its icon: centred in the client area, (extent - icon + 1) / 2
// with division truncating toward zero.
POINT minimisedIconOrigin(const RECT& client, int iconWidth, int iconHeight);
