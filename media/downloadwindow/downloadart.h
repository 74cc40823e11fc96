// The download window's own button icons, drawn at any size: the download
// arrow (icon 268) and the play triangle (icon 275).
#pragma once

#include <wx/image.h>

#include "platform/wintypes.h"

constexpr UINT IDI_DOWNLOAD_START = 268;
constexpr UINT IDI_DOWNLOAD_PLAY = 275;

// An invalid image for any other id.
wxImage DrawDownloadIcon(UINT id, int size = 16);
