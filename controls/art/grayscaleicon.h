// Grey copies of icons (menu icons of items that are not available).
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>

// Every pixel but black becomes the grey 0.299 R + 0.587 G + 0.114 B,
// truncated; black stays black, and the transparency (alpha or mask) is the
// icon's own. An invalid image for an invalid icon.
wxImage CreateGrayscaleIcon(const wxImage& icon);
wxBitmap CreateGrayscaleIcon(const wxBitmap& icon);
