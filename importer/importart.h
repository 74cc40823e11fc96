// The tool's pictures, drawn by the program itself: the row images of the
// contacts list, the caption logo, the about box's background and the two
// pictures of its credits.
#pragma once

#include <wx/bitmap.h>
#include <wx/imaglist.h>

#include <string>

// Seven 16 × 16 images in the order of the IMG_ constants.
wxImageList* CreateRowImages();
// The logo (34 × 34).
wxBitmap CreateLogoBitmap();
// The about box's background (298 × 210).
wxBitmap CreateAboutBackground();
// A credits picture by its name ("IDB_QUORVEL", "IDB_MSN"); not ok for any
// other name.
wxBitmap CreateCreditsBitmap(const std::string& name);
