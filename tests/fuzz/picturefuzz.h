// What the picture loaders' fuzz targets check of a load: a picture within
// the loader's caps, a canvas of the picture's size, and every frame played
// through twice.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/pictures/gifplayer.h"

inline void CheckPicture(const wxImage& image, const CPictureLimits& limits) {
    if (!image.IsOk() || !PictureSizeAllowed(image.GetSize(), limits)) {
        std::fprintf(stderr, "a loaded picture of %d x %d is beyond the caps\n",
                     image.IsOk() ? image.GetWidth() : -1, image.IsOk() ? image.GetHeight() : -1);
        std::abort();
    }
}

inline void CheckPlayer(CGifPlayer& player, const CPictureLimits& limits) {
    if (player.FrameCount() > limits.maxFrames) std::abort();
    CheckPicture(player.Current(), limits);
    for (size_t i = 0; i < 2 * player.FrameCount(); ++i) {
        player.Advance();
        if (player.Current().GetSize() != player.GetSize()) std::abort();
    }
}

// The input as a file of this process's own, as a download or a chosen file
// would be.
inline const std::string& WriteFuzzFile(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        std::string templ = "/tmp/qv_picturefuzz_XXXXXX";
        const int fd = mkstemp(templ.data());
        if (fd < 0) std::abort();
        close(fd);
        std::atexit([] { std::remove(path.c_str()); });
        return templ;
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}
