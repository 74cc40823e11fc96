// Artwork of the recording pages and the multimedia dialog: the volume
// slider's channels and the dialog's icons.
#pragma once

#include <wx/image.h>

#include "platform/wintypes.h"

constexpr UINT IDB_SLIDER_ACTIVE = 293;   // 80 x 14, key colour at 0, 0
constexpr UINT IDB_SLIDER_CHANNEL = 294;  // 80 x 14, key colour at 0, 0
constexpr UINT IDI_MEDIA_UPLOAD = 289;    // icon 16 / 32
constexpr UINT IDB_VIDEO_STILL = 290;     // 140 x 100, the video page's idle picture
constexpr UINT IDI_MAKE_VIDEO = 291;      // icon 32
constexpr UINT IDI_MAKE_AUDIO = 292;      // icon 32

// An invalid image for ids these pages do not draw. A bitmap is drawn for
// a display scaled by `scale`, an icon at its size in pixels.
wxImage DrawRecordingBitmap(UINT id, float scale = 1);
wxImage DrawRecordingIcon(UINT id, int size);
