/*
 * Draws the skin's bitmaps and icons in code, on a canvas of floating-point colours. A Shape gives
 * a signed distance, zero or less inside, and a Paint gives the colour at a point.
 * DrawControlBitmap and DrawControlIcon choose a drawing function by id; it lays fills over one
 * another and exports them through ToImage or ToKeyedImage. Later fills cover earlier ones, so
 * their order matters.
 */
#include "controls/controlart.h"

#include <algorithm>
#include <cmath>

#include "controls/resourcebitmaps.h"

CArtColor CArtColor::Mix(const CArtColor& a, const CArtColor& b, float t) {
    // The clamp makes gradients hold their end colours beyond their range.
    t = std::clamp(t, 0.f, 1.f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

CArtCanvas::CArtCanvas(int w, int h, CArtColor fill) : m_w(w), m_h(h), m_px(w * h, fill) {}

// Blends the paint over the canvas with soft edges, using straight alpha. With 3 of 9 samples
// inside, an opaque paint has sa = 1/3: on an opaque pixel the result is one third paint and two
// thirds old colour, on a transparent one it is the pure paint colour with alpha 1/3.
void CArtCanvas::Fill(const Shape& shape, const Paint& paint) {
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x) {
            // Coverage from a 3 x 3 sample grid, which keeps thin strokes even.
            float cover = 0;
            for (int sy = 0; sy < 3; ++sy)
                for (int sx = 0; sx < 3; ++sx)
                    if (shape(x + (sx + 0.5f) / 3, y + (sy + 0.5f) / 3) <= 0) cover += 1;
            cover /= 9;
            if (cover <= 0) continue;
            CArtColor src = paint(x + 0.5f, y + 0.5f);
            float sa = src.a * cover;
            CArtColor& d = m_px[y * m_w + x];
            float oa = sa + d.a * (1 - sa);
            // A transparent paint on a transparent pixel leaves oa at 0, which the next lines
            // would divide by.
            if (oa <= 0) continue;
            d.r = (src.r * sa + d.r * d.a * (1 - sa)) / oa;
            d.g = (src.g * sa + d.g * d.a * (1 - sa)) / oa;
            d.b = (src.b * sa + d.b * d.a * (1 - sa)) / oa;
            d.a = oa;
        }
}

// Tests only the pixel's centre, so a pixel is either left as it was or made fully opaque.
// Drawings for ToKeyedImage need this, since a key colour cannot express a half-transparent edge.
// The paint's alpha only sets how far the old colour is mixed in.
void CArtCanvas::FillHard(const Shape& shape, const Paint& paint) {
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x)
            if (shape(x + 0.5f, y + 0.5f) <= 0) {
                CArtColor src = paint(x + 0.5f, y + 0.5f);
                CArtColor& d = m_px[y * m_w + x];
                d = CArtColor::Mix(d, {src.r, src.g, src.b, 1}, src.a);
                d.a = 1;
            }
}

// Shrinks the half-size by r, measures the distance to that inner box and takes r off again, which
// rounds the corners. For RoundRect(0, 0, 10, 10, 2) the centre gives -3 - 2 = -5, the point (10,
// 5) gives 0, and the corner (10, 10) gives 2.83 - 2 = 0.83, so it is outside. Keep r within half
// the shorter side.
CArtCanvas::Shape CArtCanvas::RoundRect(float x0, float y0, float x1, float y1, float r) {
    return [=](float x, float y) {
        float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        float hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
        float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
    };
}

CArtCanvas::Shape CArtCanvas::Circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

// Measures from the nearest point of the line; clamping t to its ends gives the stroke round caps.
// The two ends must differ, or the division is 0 by 0.
CArtCanvas::Shape CArtCanvas::Segment(float x0, float y0, float x1, float y1, float width) {
    return [=](float x, float y) {
        float dx = x1 - x0, dy = y1 - y0;
        float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
        return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - width / 2;
    };
}

// A band that lies inside the edge of s. With width 1, a distance of -0.5 stays -0.5 and is in the
// band, while -2 becomes 1 and is out.
CArtCanvas::Shape CArtCanvas::Outline(Shape s, float width) {
    return [=](float x, float y) {
        float d = s(x, y);
        return std::max(d, -d - width);
    };
}

// The smaller distance is zero or less when the point is in either shape; Intersect takes the
// larger one, which needs both.
CArtCanvas::Shape CArtCanvas::Union(Shape a, Shape b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

CArtCanvas::Shape CArtCanvas::Intersect(Shape a, Shape b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

// y0 and y1 must differ, as their difference is the divisor.
CArtCanvas::Paint CArtCanvas::VerticalGradient(float y0, CArtColor top, float y1,
                                               CArtColor bottom) {
    return [=](float, float y) { return CArtColor::Mix(top, bottom, (y - y0) / (y1 - y0)); };
}

// Rounds to the nearest step, so 0.5 becomes 128, and clamps values outside 0 to 1 instead of
// letting them wrap.
static unsigned char Byte(float v) {
    return static_cast<unsigned char>(std::clamp(std::lround(v * 255), 0L, 255L));
}

wxImage CArtCanvas::ToImage() const {
    // The pixel data is not cleared here; the loop below writes each byte of it.
    wxImage img(m_w, m_h, false);
    img.InitAlpha();
    unsigned char* rgb = img.GetData();
    unsigned char* alpha = img.GetAlpha();
    for (int i = 0; i < m_w * m_h; ++i) {
        rgb[i * 3] = Byte(m_px[i].r);
        rgb[i * 3 + 1] = Byte(m_px[i].g);
        rgb[i * 3 + 2] = Byte(m_px[i].b);
        alpha[i] = Byte(m_px[i].a);
    }
    return img;
}

// Alpha is lost here: a pixel with alpha 0 gets the key and others keep their full colour, even
// faint ones. The drawing must not use the key colour itself, or those pixels could not be told
// from the empty ones.
wxImage CArtCanvas::ToKeyedImage(COLORREF key) const {
    wxImage img(m_w, m_h, false);
    unsigned char* rgb = img.GetData();
    for (int i = 0; i < m_w * m_h; ++i) {
        const CArtColor& p = m_px[i];
        if (p.a <= 0) {
            rgb[i * 3] = GetRValue(key);
            rgb[i * 3 + 1] = GetGValue(key);
            rgb[i * 3 + 2] = GetBValue(key);
        } else {
            rgb[i * 3] = Byte(p.r);
            rgb[i * 3 + 1] = Byte(p.g);
            rgb[i * 3 + 2] = Byte(p.b);
        }
    }
    return img;
}

namespace {

using C = CArtColor;
using S = CArtCanvas;

// The skin's palette: white and soft blues.
const C kWhite = C::FromRgb(0xFFFFFF);
const C kSkyTop = C::FromRgb(0xDCE8F8);
const C kSkyBottom = C::FromRgb(0xF6F9FE);
const C kRule = C::FromRgb(0xBCD0EC);
const C kDeepBlue = C::FromRgb(0x2F5FA8);
const C kMidBlue = C::FromRgb(0x5A88CC);
const C kFrame = C::FromRgb(0x8496CE);  // the skin frame colour

// Feed waves in a corner: a dot and two arcs, very light.
void FeedMark(CArtCanvas& c, float cx, float cy, float unit, C colour) {
    c.Fill(S::Circle(cx, cy, unit), colour);
    for (int i = 1; i <= 2; ++i) {
        // The radii are 3.7 and 5.9 units, so a unit of 4.5 gives 16.65 and 26.55 pixels.
        float r = unit * (1.5f + 2.2f * i);
        auto ring = S::Outline(S::Circle(cx, cy, r), unit * 1.1f);
        // Zero or less only to the right of and above the centre, as y grows downwards; this cuts
        // each ring to its upper right quarter.
        auto quarter = [=](float x, float y) { return std::max(cx - x, y - cy); };
        c.Fill(S::Intersect(ring, quarter), colour);
    }
}

wxImage SkinBackground() {
    const int w = 298, h = 210;
    CArtCanvas c(w, h, kWhite);
    c.Fill(S::RoundRect(-1, -1, w + 1, 30, 0), S::VerticalGradient(0, kSkyTop, 30, kSkyBottom));
    // The strip straddles rows 29 and 30 and takes two of the three sample lines in each, so the
    // rule shows as two rows at two thirds strength.
    c.Fill(S::RoundRect(0, 29.5f, w, 30.5f, 0), kRule);
    c.Fill(S::RoundRect(-1, h - 46, w + 1, h + 1, 0),
           S::VerticalGradient(h - 46, kWhite, h, C::FromRgb(0xEEF4FC)));
    FeedMark(c, 22, h - 14, 4.5f, C::FromRgb(0xE3ECF8));
    return c.ToImage();
}

// Both states share the geometry of box and cross, so hovering changes colours and moves nothing.
wxImage CloseBox(bool hover) {
    CArtCanvas c(13, 13);
    auto box = S::RoundRect(0.5f, 0.5f, 12.5f, 12.5f, 2.5f);
    if (hover) {
        c.Fill(box, S::VerticalGradient(0, C::FromRgb(0xF07A6E), 13, C::FromRgb(0xC8352A)));
        c.Fill(S::Outline(box, 1), C::FromRgb(0xA5281F));
    } else {
        c.Fill(box, S::VerticalGradient(0, C::FromRgb(0xFFFFFF), 13, C::FromRgb(0xE1EAF7)));
        c.Fill(S::Outline(box, 1), C::FromRgb(0x8FA6CF));
    }
    C cross = hover ? kWhite : C::FromRgb(0x3E5C8F);
    c.Fill(S::Union(S::Segment(4, 4, 9, 9, 1.6f), S::Segment(9, 4, 4, 9, 1.6f)), cross);
    return c.ToImage();
}

wxImage ShapedPanel(int w, int h, float radius, float header) {
    CArtCanvas c(w, h);
    auto body = S::RoundRect(0, 0, w, h, radius);
    c.FillHard(body, S::VerticalGradient(0, C::FromRgb(0xFBFDFF), h, C::FromRgb(0xE8F0FB)));
    if (header > 0)
        c.FillHard(S::Intersect(body, [=](float, float y) { return y - header; }),
                   S::VerticalGradient(0, kMidBlue, header, kDeepBlue));
    // Drawn last, so the frame also runs over the header. On straight edges it is one pixel wide:
    // centres 0.5 inside the edge fall within the 1.2 band, those at 1.5 do not.
    c.FillHard(S::Intersect(S::Outline(body, 1.2f), body), [](float, float) { return kFrame; });
    return c.ToKeyedImage(SHAPE_KEY_COLOR);
}

wxImage CollectionBox() {
    const int w = 69, h = 47;
    CArtCanvas c(w, h);
    auto body = S::RoundRect(0, 0, w, h, 9);
    c.FillHard(body, S::VerticalGradient(0, C::FromRgb(0x6F9BDC), h, kDeepBlue));
    c.FillHard(S::Intersect(S::Outline(body, 1.2f), body),
               [](float, float) { return C::FromRgb(0x24497F); });
    // A tray with an arrow dropping into it.
    c.FillHard(S::Segment(34.5f, 9, 34.5f, 24, 3.2f), [](float, float) { return kWhite; });
    c.FillHard(S::Union(S::Segment(28, 19, 34.5f, 26, 3.2f), S::Segment(41, 19, 34.5f, 26, 3.2f)),
               [](float, float) { return kWhite; });
    // Two walls and a floor that share their end points, so the round caps close the corners.
    auto tray = S::Union(S::Union(S::Segment(19, 30, 19, 37, 3), S::Segment(50, 30, 50, 37, 3)),
                         S::Segment(19, 37, 50, 37, 3));
    c.FillHard(tray, [](float, float) { return C::FromRgb(0xDCE8F8); });
    return c.ToKeyedImage(SHAPE_KEY_COLOR);
}

wxImage OkIcon(int size) {
    // Coordinates are laid out on a 16 by 16 grid and scaled by k: at size 32 the tick's bend
    // moves from (6.5, 12) to (13, 24). CancelIcon and SizeGrip do the same.
    float k = size / 16.f;
    CArtCanvas c(size, size);
    C green = C::FromRgb(0x2E9A3E);
    auto tick = S::Union(S::Segment(3 * k, 8.5f * k, 6.5f * k, 12 * k, 2.4f * k),
                         S::Segment(6.5f * k, 12 * k, 13 * k, 4 * k, 2.4f * k));
    c.Fill(tick, green);
    return c.ToImage();
}

wxImage CancelIcon(int size) {
    float k = size / 16.f;
    CArtCanvas c(size, size);
    C red = C::FromRgb(0xD03A32);
    auto cross = S::Union(S::Segment(4 * k, 4 * k, 12 * k, 12 * k, 2.4f * k),
                          S::Segment(12 * k, 4 * k, 4 * k, 12 * k, 2.4f * k));
    c.Fill(cross, red);
    return c.ToImage();
}

wxImage SizeGrip(int size) {
    float k = size / 16.f;
    CArtCanvas c(size, size);
    C dot = C::FromRgb(0x93A9CB);
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i <= row; ++i) {
            // Each row is a diagonal further from the bottom right corner: row 0 is (13, 13), row
            // 1 is (13, 9) and (9, 13), row 2 is (13, 5), (9, 9) and (5, 13).
            float x = (13 - i * 4) * k, y = (13 - (row - i) * 4) * k;
            c.Fill(S::Circle(x, y, 1.15f * k), dot);
        }
    return c.ToImage();
}

}  // namespace

// An unknown id gives an empty image, so callers must test IsOk. The sizes are fixed here, unlike
// in DrawControlIcon.
wxImage DrawControlBitmap(UINT id) {
    switch (id) {
        case IDB_SKIN_BACKGROUND:
            return SkinBackground();
        case IDB_CLOSE_NORMAL:
            return CloseBox(false);
        case IDB_CLOSE_HOVER:
            return CloseBox(true);
        case IDB_MESSAGE_VIEWER:
            return ShapedPanel(360, 260, 14, 34);
        case IDB_TRANSFER_DIALOG:
            return ShapedPanel(273, 53, 10, 0);
        case IDB_COLLECTION_BOX:
            return CollectionBox();
        default:
            return wxImage();
    }
}

wxImage DrawControlIcon(UINT id, int size) {
    // A size of zero or less would make an empty canvas, so it falls back to the 16 pixels of the
    // design grid.
    if (size <= 0) size = 16;
    switch (id) {
        case IDI_FLAT_OK:
            return OkIcon(size);
        case IDI_FLAT_CANCEL:
            return CancelIcon(size);
        case IDI_SIZE_GRIP:
            return SizeGrip(size);
        default:
            return wxImage();
    }
}
