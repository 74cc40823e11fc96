// The main frame's pictures: the icons compiled in from the icon theme, and
// the pictures drawn here (the new-items popup's skin, the background of
// the empty reading area).
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

#include "platform/wintypes.h"

constexpr UINT RT_ICON = 3;
constexpr UINT IDB_NOTIFIER_SKIN = 277;
constexpr UINT IDB_MDI_BACKGROUND = 220;
constexpr UINT IDI_TRAY = 128;
constexpr UINT IDI_BALLOON = 182;
constexpr UINT IDI_LOADING = 268;

// The icon of a resource or command id; an invalid image when there is none.
wxImage LoadProgramIcon(UINT id);
wxIconBundle LoadProgramIconBundle(UINT id);
// The icon at 16 by 16 pixels for a list or tree; a transparent square when
// there is none. With a scale, 16 by 16 of the window's pixels on a display
// of that scale (a bitmap of that scale, drawn at 16 times it).
wxBitmap ProgramIcon16(UINT id, double scale = 1);

// The popup's skin: a rounded panel with a title band on the key colour
// magenta (255, 0, 255), which is cut out of the window.
wxImage DrawNotifierSkin();
// The picture that turns behind the empty reading area.
wxImage DrawMdiBackground();
