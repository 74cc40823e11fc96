// Dialog layouts in dialog units, the units of the program's dialog
// templates: a quarter of the template font's average character width
// across, an eighth of its height down. The template font (宋体, 10 points)
// has base units of 7 by 13 pixels at 96 dots per inch.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

inline constexpr int kDialogBaseUnitX = 7;
inline constexpr int kDialogBaseUnitY = 13;

// A rectangle in dialog units as pixels at 96 dots per inch, rounded as the
// dialog templates were.
wxRect DialogUnitsToPixels(int x, int y, int cx, int cy);
// The same on the window's display: scaled by its factor (FromDIP).
wxRect DialogUnitsToWindowPixels(const wxWindow* window, int x, int y, int cx, int cy);
