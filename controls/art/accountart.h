// The artwork of the account windows: the icon tab strip's skin, the icons
// of the account functions and tabs, and the status panel's images.
#pragma once

#include <wx/image.h>

#include "platform/wintypes.h"

// An invalid image for an id these do not draw. A bitmap is drawn for a
// display scaled by `scale` (that many pixels to its unit); an icon at its
// size in pixels, which on a scaled display is its size times the scale.
wxImage DrawAccountBitmap(UINT id, float scale = 1);
wxImage DrawAccountIcon(UINT id, int size);
// Frame 0 to 7 of the upload animation (cursor 267 of the backup window).
wxImage DrawUploadFrame(int frame, int size);
