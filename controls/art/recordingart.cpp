/*
 * Draws the volume slider's channels, the camera and microphone icons and the idle video picture
 * from geometric shapes instead of loading them. The two functions at the end pick a drawing by
 * resource id. Bitmaps keep their geometry in fixed units and hand the scale to the canvas, while
 * icons multiply a 32-unit design by size / 32. The video picture reuses the camera icon, so a
 * change to that icon shows in both.
 */
#include "controls/art/recordingart.h"

#include <algorithm>
#include <cmath>

#include "controls/art/controlart.h"
#include "controls/pictures/resourcebitmaps.h"

namespace {

using C = CArtColor;
using S = CArtCanvas;

// A wedge that grows to the right, the usual look of a volume control.
S::Shape Wedge(float w, float h) {
    auto box = S::RoundRect(1.5f, 1.5f, w - 1.5f, h - 1.5f, 2);
    return S::Intersect(box, [=](float x, float y) {
        // The slanted upper edge: for h = 14 it runs from y = 10 at the left to y = 2 at x = w.
        // Points below it give a negative value, which counts as inside.
        const float top = (h - 4) - (h - 6) * (x / w);
        return (top - y) * 0.7f;
    });
}

wxImage SliderChannel(bool active, float s) {
    const int w = 80, h = 14;
    CArtCanvas c(w, h, {0, 0, 0, 0}, s);
    auto wedge = Wedge(w, h);
    if (active)
        c.FillHard(wedge, [](float x, float) {
            return C::Mix(C::FromRgb(0x3FAE49), C::FromRgb(0x2F6FD0), x / 80.f);
        });
    else
        c.FillHard(wedge, S::VerticalGradient(0, C::FromRgb(0xE9EEF6), h, C::FromRgb(0xC9D4E6)));
    // Intersecting the outline with the wedge drops its outer half, so the border does not widen
    // the shape.
    c.FillHard(S::Intersect(S::Outline(wedge, 1.1f), wedge),
               [active](float, float) { return C::FromRgb(active ? 0x245A9E : 0x8FA2C4); });
    // Pixel 0, 0 has to stay uncovered, because the slider can read its transparent colour from
    // there; the wedge's box starts at 1.5.
    return c.ToKeyedImage(SHAPE_KEY_COLOR);
}

wxImage CameraIcon(int size) {
    // At size 16 k is 0.5, so the body's left edge at 3 units lands on pixel 1.5.
    const float k = size / 32.f;
    CArtCanvas c(size, size);
    const C body = C::FromRgb(0x2F5FA8);
    c.Fill(S::RoundRect(3 * k, 9 * k, 22 * k, 24 * k, 3 * k),
           S::VerticalGradient(9 * k, C::FromRgb(0x6F9BDC), 24 * k, body));
    // The lens and the viewfinder wedge.
    c.Fill(S::Circle(12.5f * k, 16.5f * k, 4.2f * k), C::FromRgb(0xF6F9FE));
    c.Fill(S::Circle(12.5f * k, 16.5f * k, 2.4f * k), C::FromRgb(0x24497F));
    c.Fill(S::Intersect(S::RoundRect(22 * k, 10 * k, 30 * k, 23 * k, 1 * k),
                        [=](float x, float y) {
                            // Half the height of the viewfinder at x: 2.5 units at its left edge
                            // (22), 6.9 at its right edge (30), where the box trims it slightly.
                            const float half = 2.5f * k + (x - 22 * k) * 0.55f;
                            return std::abs(y - 16.5f * k) - half;
                        }),
           body);
    c.Fill(S::Circle(6.5f * k, 11.8f * k, 1.3f * k), C::FromRgb(0xD03A32));
    return c.ToImage();
}

wxImage MicrophoneIcon(int size) {
    const float k = size / 32.f;
    CArtCanvas c(size, size);
    const C dark = C::FromRgb(0x24497F);
    c.Fill(S::RoundRect(11 * k, 3 * k, 21 * k, 19 * k, 5 * k),
           S::VerticalGradient(3 * k, C::FromRgb(0x9CB8E4), 19 * k, C::FromRgb(0x2F5FA8)));
    // The holder: an arc under the head, a stem and a foot.
    auto arc = S::Intersect(S::Outline(S::Circle(16 * k, 13 * k, 8.5f * k), 1.8f * k),
                            [=](float, float y) { return 13 * k - y; });
    // 13 * k - y is negative below the circle's centre, so just the lower half of the ring is
    // left.
    c.Fill(arc, dark);
    // The stem starts where the arc ends: centre 13 plus radius 8.5 is 21.5.
    c.Fill(S::Segment(16 * k, 21.5f * k, 16 * k, 27 * k, 2 * k), dark);
    c.Fill(S::Segment(10.5f * k, 27.5f * k, 21.5f * k, 27.5f * k, 2.2f * k), dark);
    return c.ToImage();
}

wxImage VideoStill(float s) {
    const int w = 140, h = 100;
    CArtCanvas c(w, h, C::FromRgb(0xF6F9FE), s);
    // The rectangle reaches one unit past the picture on each side, which keeps its soft edges out
    // of view.
    c.Fill(S::RoundRect(-1, -1, w + 1, h + 1, 0),
           S::VerticalGradient(0, C::FromRgb(0xDCE8F8), h, C::FromRgb(0xF6F9FE)));
    // A camera in the middle, drawn from the icon's shapes at 64 units.
    const int cam = 64, at = static_cast<int>(std::lround(s * (w - cam) / 2)),
              top = static_cast<int>(std::lround(s * (h - cam) / 2));
    // At scale 1.5 the camera is 96 pixels wide and goes to (57, 27). Paste works in real pixels,
    // so the position and the size are both scaled by hand.
    wxImage img = c.ToImage();
    // Blending lets the gradient show through where the camera image is transparent; a plain paste
    // would replace it.
    img.Paste(CameraIcon(static_cast<int>(std::lround(cam * s))), at, top,
              wxIMAGE_ALPHA_BLEND_COMPOSE);
    return img;
}

}  // namespace

wxImage DrawRecordingBitmap(UINT id, float scale) {
    switch (id) {
        case IDB_VIDEO_STILL:
            return VideoStill(scale);
        case IDB_SLIDER_ACTIVE:
            return SliderChannel(true, scale);
        case IDB_SLIDER_CHANNEL:
            return SliderChannel(false, scale);
        default:
            return wxImage();
    }
}

wxImage DrawRecordingIcon(UINT id, int size) {
    // A size of zero or less asks for the usual one: 16 for the upload arrow, 32 for the others.
    if (size <= 0) size = id == IDI_MEDIA_UPLOAD ? 16 : 32;
    switch (id) {
        case IDI_MEDIA_UPLOAD:
            return DrawTrayArrow(size, true, C::FromRgb(0x2F6FD0), C::FromRgb(0x3FAE49));
        case IDI_MAKE_VIDEO:
            return CameraIcon(size);
        case IDI_MAKE_AUDIO:
            return MicrophoneIcon(size);
        default:
            return wxImage();
    }
}
