/*
 * Makes a grey copy of a picture and leaves its transparency alone. The image overload does the
 * pixel work, and the bitmap overload goes through it by way of wxImage.
 */
#include "controls/art/grayscaleicon.h"

wxImage CreateGrayscaleIcon(const wxImage& icon) {
    if (!icon.IsOk()) return wxImage();
    // Plain wxImage copies share their pixels, so without Copy the caller's picture would turn
    // grey too.
    wxImage grey = icon.Copy();
    const bool masked = grey.HasMask();
    const unsigned char mr = masked ? grey.GetMaskRed() : 0;
    const unsigned char mg = masked ? grey.GetMaskGreen() : 0;
    const unsigned char mb = masked ? grey.GetMaskBlue() : 0;
    unsigned char* p = grey.GetData();
    const long n = 1L * grey.GetWidth() * grey.GetHeight();
    for (long i = 0; i < n; ++i, p += 3) {
        const unsigned r = p[0], g = p[1], b = p[2];
        if (r == 0 && g == 0 && b == 0) continue;
        // The mask colour marks the transparent parts: it must stay as it is.
        if (masked && r == mr && g == mg && b == mb) continue;
        // The weights add up to 1000: pure red (255, 0, 0) gives 76245 / 1000 = 76.
        const unsigned char v = static_cast<unsigned char>((299 * r + 587 * g + 114 * b) / 1000);
        p[0] = p[1] = p[2] = v;
    }
    return grey;
}

wxBitmap CreateGrayscaleIcon(const wxBitmap& icon) {
    if (!icon.IsOk()) return wxBitmap();
    wxImage grey = CreateGrayscaleIcon(icon.ConvertToImage());
    // At the icon's own scale.
    return grey.IsOk() ? wxBitmap(grey, -1, icon.GetScaleFactor()) : wxBitmap();
}
