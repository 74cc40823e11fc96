#include "media/downloadwindow/downloadart.h"

#include <algorithm>
#include <cmath>

#include "controls/art/controlart.h"

namespace {

using C = CArtColor;
using S = CArtCanvas;

wxImage PlayTriangle(int size) {
    const float k = size / 16.f;
    CArtCanvas c(size, size);
    const float left = 4 * k, right = 13 * k, mid = 8 * k, half = 5.5f * k;
    auto triangle = [=](float x, float y) {
        // Distance-like: inside where right of the back edge and within the
        // two slanted sides.
        const float side = std::abs(y - mid) - half * (right - x) / (right - left);
        return std::max(left - x, side);
    };
    c.Fill(triangle,
           S::VerticalGradient(2 * k, C::FromRgb(0x5FC46A), 14 * k, C::FromRgb(0x237A2E)));
    return c.ToImage();
}

}  // namespace

wxImage DrawDownloadIcon(UINT id, int size) {
    if (size <= 0) size = 16;
    switch (id) {
        case IDI_DOWNLOAD_START:
            // The file drops into the tray.
            return DrawTrayArrow(size, false, C::FromRgb(0x2E8B3A), C::FromRgb(0x2F6FD0));
        case IDI_DOWNLOAD_PLAY:
            return PlayTriangle(size);
        default:
            return wxImage();
    }
}
