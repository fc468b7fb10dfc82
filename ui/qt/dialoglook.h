// The look shared by the Qt windows: dialog font, dialog units and the program icon.
#pragma once

#include "controltable.h"

#include <QFont>
#include <QIcon>
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// The form's font, "宋体" at 9 points, or the first CJK font a Linux desktop has, unhinted.
QFont dialogFont();

// Dialog base units of font in pixels, as Windows computes them: the average width of the
// Latin letters (rounded) and the line height. One dialog unit is a quarter of the first
// horizontally and an eighth of the second vertically.
QSize dialogBaseUnits(const QFont& font);

// rect in pixels for the given base units (rounded like MulDiv).
QRect dluToPixels(const DluRect& rect, const QSize& baseUnits);

// Icon 128 in the sizes a window shows (16, 32 and 64 pixels), built once.
QIcon programIcon();

// The work area (the screen less its panels) of the screen a window opens on: its parent's, or
// the one under the mouse pointer for a window without one.
QRect workArea(const QWidget* parent);
// Room a window manager's frame takes around the client area of window: the frame's own margins
// once the window is shown, otherwise an allowance of a title bar two text lines high and thin
// borders.
QMargins frameAllowance(const QWidget* window);
// The largest client size whose frame fits area; no bound for an empty area.
QSize clientRoom(const QWidget* window, const QRect& area);
// Moves window, about to be shown with its size known, so that its frame lies inside the work
// area of its parent's screen (as much of it as fits, the title bar first).
void keepInsideWorkArea(QWidget* window);
