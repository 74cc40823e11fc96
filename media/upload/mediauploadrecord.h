// The file the multimedia dialog uploads and its media type.
#pragma once

#include <string>

#include "platform/wintypes.h"

// Type ids: the server's own for a chosen file, these for the recordings,
// and "none" until a page sets one.
constexpr int MEDIA_TYPE_NONE = 0x0FFFFFFF;
constexpr int MEDIA_TYPE_AUDIO = 1024;
constexpr int MEDIA_TYPE_VIDEO = 2048;

struct CMediaUploadRecord {
    std::string path;
    int typeId = MEDIA_TYPE_NONE;
};
