// The settings form's dialog window: resource 102 driven by the platform-neutral form core.
#pragma once

#include <windows.h>

// Runs the settings form modally from the module's dialog resource 102 until the operator
// cancels it (button 2, Escape or the close box). The dialog's result, -1 if it could not be
// created.
INT_PTR runSettingsForm(HINSTANCE instance);

// Where the minimised form draws its icon: centred in the client area, (extent - icon + 1) / 2
// with division truncating toward zero.
POINT minimisedIconOrigin(const RECT& client, int iconWidth, int iconHeight);
