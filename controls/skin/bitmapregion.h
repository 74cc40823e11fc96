// Window shapes: the region of a bitmap without its key-coloured pixels, and
// the rounded rectangle of the skinned dialogs.
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/region.h>

#include <vector>

#include "platform/wintypes.h"

// One rectangle per run of kept pixels in each row, top to bottom. A pixel
// goes when each of its red, green and blue lies from the key's component to
// that plus the tolerance's component (capped at 255).
std::vector<wxRect> BitmapToSpans(const wxImage& image, COLORREF key, COLORREF tolerance);
wxRegion BitmapToRegion(const wxImage& image, COLORREF key, COLORREF tolerance);

// Rows of a rectangle 0,0-cx,cy with rounded corners of an ew x eh ellipse.
std::vector<wxRect> RoundRectSpans(int cx, int cy, int ew, int eh);
wxRegion MakeRoundRectRegion(int cx, int cy, int ew, int eh);
wxRegion RegionFromSpans(const std::vector<wxRect>& spans);
