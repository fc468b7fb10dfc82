// The look shared by the Qt windows: dialog font, dialog units and the program icon.
#pragma once

#include "controltable.h"

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QSize>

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
