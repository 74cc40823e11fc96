/*
 * Decodes the PNG icons held in the resource table into images, bitmaps and icon bundles, and
 * paints two pictures in code. The icon functions share LoadProgramIcon and each deals with its
 * invalid image in its own way. The painted pictures are built from shape functions that are
 * negative inside the shape, with later fills covering earlier ones.
 */
#include "mainwnd/frame/frameart.h"

#include <wx/icon.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cmath>

#include "controls/art/controlart.h"
#include "controls/pictures/resourcebitmaps.h"
#include "core/app/resourcetable.h"

namespace {
using C = CArtColor;
using S = CArtCanvas;
}  // namespace

wxImage LoadProgramIcon(UINT id) {
    std::string_view bytes;
    if (!FindResource(RT_ICON, id, bytes)) return wxImage();
    // Registered on first need and only once; wxImage owns the handler from then on.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG)) return wxImage();
    return image;
}

wxBitmap ProgramIcon16(UINT id, double scale) {
    // A scale of 1.5 gives 24 pixels; the lower bound of 1 keeps tiny scales from asking for an
    // empty image.
    const int pixels = std::max(1, static_cast<int>(std::lround(16 * scale)));
    wxImage image = LoadProgramIcon(id);
    if (!image.IsOk()) {
        image = wxImage(16, 16, true);
        image.InitAlpha();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) image.SetAlpha(x, y, 0);
    }
    if (image.GetWidth() != pixels || image.GetHeight() != pixels)
        image = image.Scale(pixels, pixels, wxIMAGE_QUALITY_HIGH);
    return BitmapAtScale(image, wxSize(16, 16), scale);
}

wxIconBundle LoadProgramIconBundle(UINT id) {
    wxIconBundle bundle;
    const wxImage image = LoadProgramIcon(id);
    // An invalid image cannot be scaled, so the caller gets an empty bundle.
    if (!image.IsOk()) return bundle;
    for (int size : {16, 22, 32}) {
        wxIcon icon;
        // Each size is scaled from the source picture, so the losses of one do not carry into the
        // next.
        icon.CopyFromBitmap(wxBitmap(image.Scale(size, size, wxIMAGE_QUALITY_HIGH)));
        bundle.AddIcon(icon);
    }
    return bundle;
}

wxImage DrawNotifierSkin() {
    // Room for the new-items popup: the picture frame at the left, three
    // text lines beside it and the close button in the title band.
    const int w = 250, h = 92;
    CArtCanvas c(w, h);
    auto body = S::RoundRect(0, 0, w, h, 8);
    c.FillHard(body, S::VerticalGradient(0, C::FromRgb(0xFDFEFF), h, C::FromRgb(0xDCE8F8)));
    // y - 22 is negative above row 22, so the intersection keeps the title band within the rounded
    // corners.
    c.FillHard(S::Intersect(body, [](float, float y) { return y - 22; }),
               S::VerticalGradient(0, C::FromRgb(0x6F9BDC), 22, C::FromRgb(0x2F5FA8)));
    // Intersecting with the body drops the part of the outline that would lie outside the panel,
    // on the key colour.
    c.FillHard(S::Intersect(S::Outline(body, 1.2f), body),
               [](float, float) { return C::FromRgb(0x24497F); });
    // A feed mark in the title band.
    c.FillHard(S::Circle(14, 15, 2.2f), [](float, float) { return C::FromRgb(0xFFFFFF); });
    for (int i = 1; i <= 2; ++i) {
        const float r = 2.2f + 3.6f * i;
        auto ring = S::Outline(S::Circle(10, 19, r), 1.6f);
        // Negative only where x > 10 and y < 19, which leaves the upper right quarter of each
        // ring; the radii are 5.8 and 9.4.
        auto quarter = [](float x, float y) { return std::max(10 - x, y - 19); };
        c.FillHard(S::Intersect(ring, quarter), [](float, float) { return C::FromRgb(0xFFFFFF); });
    }
    return c.ToKeyedImage(RGB(255, 0, 255));
}

wxImage DrawMdiBackground() {
    const int w = 240, h = 240;
    CArtCanvas c(w, h, C::FromRgb(0x2F5FA8));
    // Soft diagonal bands with feed rings; the turning frame shows their
    // lower-left part, so the colours stay lively there.
    c.Fill([](float, float) { return -1.0f; },
           [](float x, float y) {
               // The sine is shifted into 0 to 1 for the mix; it depends on x + y alone, so the
               // bands are diagonal and repeat about every 70 units of that sum.
               const float t = 0.5f + 0.5f * std::sin((x + y) * 0.09f);
               return C::Mix(C::FromRgb(0x3D79C9), C::FromRgb(0xF0A830), t);
           });
    for (int i = 0; i < 4; ++i) {
        // Radii 18, 44, 70 and 96: all but the first reach past the left and bottom edges.
        const float r = 18.0f + 26.0f * i;
        c.Fill(S::Outline(S::Circle(40, 200, r), 7), C::FromRgb(0xFFFFFF, 0.55f));
    }
    c.Fill(S::Circle(40, 200, 9), C::FromRgb(0xFFFFFF, 0.9f));
    return c.ToImage();
}
