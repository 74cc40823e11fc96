// Bitmaps, icons and cursors of the controls by resource id. A picture
// compiled into the program (PNG bytes registered in the resource table as
// type 2 for bitmaps, 14 for icons) is taken first; otherwise the controls'
// own artwork, drawn by code on first use and kept for the run.
#pragma once

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/image.h>

#include <functional>

#include "platform/wintypes.h"

// Ids of the controls' artwork.
constexpr UINT IDB_SKIN_BACKGROUND = 160;  // 298 x 210, skinned dialog background
constexpr UINT IDB_CLOSE_NORMAL = 171;     // 13 x 13
constexpr UINT IDB_CLOSE_HOVER = 172;      // 13 x 13
constexpr UINT IDI_FLAT_CANCEL = 175;      // icon 16 / 32
constexpr UINT IDI_FLAT_OK = 176;          // icon 16 / 32
constexpr UINT IDI_SIZE_GRIP = 221;        // icon 16
constexpr UINT IDB_COLLECTION_BOX = 234;   // 69 x 47, key 0xFF00FF
constexpr UINT IDB_TRANSFER_DIALOG = 260;  // 273 x 53, key 0xFF00FF
constexpr UINT IDB_MESSAGE_VIEWER = 274;   // 360 x 260, key 0xFF00FF

// The key colour of the shaped bitmaps (COLORREF).
constexpr COLORREF SHAPE_KEY_COLOR = 0xFF00FF;

// Stock cursor ids the controls ask for.
constexpr UINT IDC_ARROW = 32512;
constexpr UINT IDC_WAIT = 32514;
constexpr UINT IDC_NO = 32648;
constexpr UINT IDC_HAND = 32649;

// A source asked before the built-in artwork: returns an image, or an
// invalid one when it has none for (id, size). Size 0 means natural size.
using CResourceImageSource = std::function<wxImage(UINT id, int size)>;
void SetResourceImageSource(CResourceImageSource source);

// A bitmap the program draws in code, by the scale to draw it at, that
// joins the controls' own artwork (which it takes precedence over; a
// picture in the resources of the same id comes before both).
void RegisterDrawnBitmap(UINT id, std::function<wxImage(float scale)> draw);

// The image of a bitmap resource (no display needed); invalid when unknown.
wxImage LoadResourceImage(UINT id);
// The same for a display scaled by `scale`: artwork drawn in code is drawn
// at it, a picture of the resources is scaled up smoothly; the natural
// image for artwork that is drawn at one size only.
wxImage LoadResourceImage(UINT id, float scale);

// A picture scaled smoothly by `scale` (a copy at one).
wxImage ScalePictureSmoothly(const wxImage& image, float scale);
// The image of an icon resource at size x size (0: its first size).
wxImage LoadResourceIconImage(UINT id, int size = 0);

// The same as display bitmaps; a null bitmap when unknown.
wxBitmap LoadResourceBitmap(UINT id);
wxBitmap LoadResourceIcon(UINT id, int size = 0);
// The same for a window on a display scaled by `scale` (its content scale
// factor): the bitmap of LoadResourceImage(id, scale), which holds that
// scale and so keeps its natural size in the window's pixels; an icon of
// size x size of them, drawn at size times the scale. Sizes are taken from
// GetLogicalSize(), which is the natural size at any scale.
wxBitmap LoadResourceBitmap(UINT id, double scale);
wxBitmap LoadResourceIcon(UINT id, int size, double scale);
// An image as a bitmap for a window at `scale`: of that scale when it is
// the natural size times it, else of its own size.
wxBitmap BitmapAtScale(const wxImage& image, const wxSize& natural, double scale);
// Stock cursors for the IDC_ ids, the arrow for anything else.
wxCursor LoadResourceCursor(UINT id);
