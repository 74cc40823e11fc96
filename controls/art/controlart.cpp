/*
 * Holds the small software painter behind the controls' artwork, the drawings made with it, and
 * the lookup from resource id to drawing. A Shape is a function of a point that is zero or less
 * inside, and a Paint gives the colour at a point; Fill and FillHard run both over the pixels of a
 * CArtCanvas, and ToImage or ToKeyedImage turns the result into a wxImage. Bitmaps are laid out in
 * units that the canvas scales, icons directly in pixels. DrawControlBitmap and DrawControlIcon
 * try their own ids first, then the recording art, then the account art.
 */
#include "controls/art/controlart.h"

#include <algorithm>
#include <cmath>

#include "controls/art/accountart.h"
#include "controls/art/recordingart.h"
#include "controls/pictures/resourcebitmaps.h"

// Clamping t makes a gradient hold its end colours beyond its ends. Alpha is mixed along with the
// colour channels.
CArtColor CArtColor::Mix(const CArtColor& a, const CArtColor& b, float t) {
    t = std::clamp(t, 0.f, 1.f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// w and h are units, and the pixel size is rounded: 34 units at scale 1.25 are 42.5, which gives
// 43 pixels. m_px is sized from m_pw and m_ph, so the class must declare those two before it, as
// members are initialised in the order of their declaration.
CArtCanvas::CArtCanvas(int w, int h, CArtColor fill, float scale)
    : m_w(w),
      m_h(h),
      m_scale(scale),
      m_pw(static_cast<int>(std::lround(w * scale))),
      m_ph(static_cast<int>(std::lround(h * scale))),
      m_px(static_cast<size_t>(m_pw) * m_ph, fill) {}

// Draws with soft edges: the share of a pixel inside the shape becomes part of its alpha, and the
// paint is laid over what is already there. Shape and paint are both asked in units, so a drawing
// need not know the scale.
void CArtCanvas::Fill(const Shape& shape, const Paint& paint) {
    for (int y = 0; y < m_ph; ++y)
        for (int x = 0; x < m_pw; ++x) {
            // Coverage from a 3 x 3 sample grid, which keeps thin strokes even.
            float cover = 0;
            // The samples lie at 1/6, 1/2 and 5/6 of the pixel in each direction. A pixel with 6
            // of its 9 samples inside gets a coverage of 0.67.
            for (int sy = 0; sy < 3; ++sy)
                for (int sx = 0; sx < 3; ++sx)
                    if (shape((x + (sx + 0.5f) / 3) / m_scale, (y + (sy + 0.5f) / 3) / m_scale) <=
                        0)
                        cover += 1;
            cover /= 9;
            if (cover <= 0) continue;
            CArtColor src = paint((x + 0.5f) / m_scale, (y + 0.5f) / m_scale);
            float sa = src.a * cover;
            CArtColor& d = m_px[y * m_pw + x];
            // Colours are stored without alpha multiplied in, so each side is weighted by its own
            // alpha and the sum divided by the new alpha. An opaque paint covering 0.67 of an
            // empty pixel leaves the paint's pure colour at alpha 0.67.
            float oa = sa + d.a * (1 - sa);
            // Nothing to show, as when a clear paint meets an empty pixel; the divisions below
            // would be by zero.
            if (oa <= 0) continue;
            d.r = (src.r * sa + d.r * d.a * (1 - sa)) / oa;
            d.g = (src.g * sa + d.g * d.a * (1 - sa)) / oa;
            d.b = (src.b * sa + d.b * d.a * (1 - sa)) / oa;
            // Stored last, because the three channels above still need the old alpha.
            d.a = oa;
        }
}

// Draws with hard edges: only the pixel's centre decides, and a pixel that is hit becomes fully
// opaque. Pictures with a key colour need this, since they cannot hold a half-transparent edge.
void CArtCanvas::FillHard(const Shape& shape, const Paint& paint) {
    for (int y = 0; y < m_ph; ++y)
        for (int x = 0; x < m_pw; ++x)
            if (const float px = (x + 0.5f) / m_scale, py = (y + 0.5f) / m_scale;
                shape(px, py) <= 0) {
                CArtColor src = paint(px, py);
                CArtColor& d = m_px[y * m_pw + x];
                // The paint's alpha says how far the present colour moves towards the paint: 0.35
                // goes 35 percent of the way. On an empty pixel the present colour is the canvas
                // ground's, even though it was not visible.
                d = CArtColor::Mix(d, {src.r, src.g, src.b, 1}, src.a);
                d.a = 1;
            }
}

// The signed distance to the rectangle's edge, with r as corner radius. For 0,0 to 10,10 with
// radius 2, the centre gives -5 and the point 12,5 gives 2.
CArtCanvas::Shape CArtCanvas::RoundRect(float x0, float y0, float x1, float y1, float r) {
    return [=](float x, float y) {
        float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        float hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
        float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
        // The root measures points outside the inner box, which is the rectangle shrunk by r, and
        // the min term measures points within it; one of the two is always zero. Taking r off
        // moves the edge out again and rounds the corners.
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
    };
}

CArtCanvas::Shape CArtCanvas::Circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

// A stroke with round ends that reach half the width past both end points. The end points must
// differ, since the squared length between them is a divisor.
CArtCanvas::Shape CArtCanvas::Segment(float x0, float y0, float x1, float y1, float width) {
    return [=](float x, float y) {
        float dx = x1 - x0, dy = y1 - y0;
        // t is the place along the line nearest to the point; holding it between 0 and 1 is what
        // makes the ends round instead of letting the line run on.
        float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
        return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - width / 2;
    };
}

// The band lies wholly inside the edge of s: a circle of radius 5 outlined with width 1.4 covers
// the radii from 3.6 to 5, so an outline never makes a picture larger. The result captures s by
// value and may outlive the caller's own shape.
CArtCanvas::Shape CArtCanvas::Outline(Shape s, float width) {
    return [=](float x, float y) {
        float d = s(x, y);
        return std::max(d, -d - width);
    };
}

// A point is in the union when the smaller value is zero or less, so being inside either shape is
// enough.
CArtCanvas::Shape CArtCanvas::Union(Shape a, Shape b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

// The larger value decides, so a point must be inside both. The drawings also use it to cut a
// shape with a plain half-plane function such as y - header, which is positive on the side to
// remove.
CArtCanvas::Shape CArtCanvas::Intersect(Shape a, Shape b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

CArtCanvas::Paint CArtCanvas::VerticalGradient(float y0, CArtColor top, float y1,
                                               CArtColor bottom) {
    // Above y0 and below y1 the clamp in Mix keeps the end colours. y0 and y1 must differ.
    return [=](float, float y) { return CArtColor::Mix(top, bottom, (y - y0) / (y1 - y0)); };
}

// Rounds to the nearest step and clamps, so 0.5 becomes 128 and a value slightly outside 0 to 1
// cannot wrap round.
static unsigned char Byte(float v) {
    return static_cast<unsigned char>(std::clamp(std::lround(v * 255), 0L, 255L));
}

wxImage CArtCanvas::ToImage() const {
    // The image is created without being cleared, which is fine because the loop writes all its
    // colour and alpha bytes. InitAlpha has to come before GetAlpha, as a new image has no alpha
    // buffer.
    wxImage img(m_pw, m_ph, false);
    img.InitAlpha();
    unsigned char* rgb = img.GetData();
    unsigned char* alpha = img.GetAlpha();
    for (int i = 0; i < m_pw * m_ph; ++i) {
        rgb[i * 3] = Byte(m_px[i].r);
        rgb[i * 3 + 1] = Byte(m_px[i].g);
        rgb[i * 3 + 2] = Byte(m_px[i].b);
        alpha[i] = Byte(m_px[i].a);
    }
    return img;
}

// For windows cut out by a key colour: only pixels never painted take the key, and the others lose
// their alpha and show their full colour. A faint soft edge would thus turn solid, which is why
// the outer shapes of keyed pictures are drawn with FillHard.
wxImage CArtCanvas::ToKeyedImage(COLORREF key) const {
    wxImage img(m_pw, m_ph, false);
    unsigned char* rgb = img.GetData();
    for (int i = 0; i < m_pw * m_ph; ++i) {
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

// One drawing for both directions, with dir as a signed step of one unit towards the tip. Upwards
// the tip is at 2 and the head's arms start at 6; downwards they are at 10.5 and 6.5.
wxImage DrawTrayArrow(int size, bool up, CArtColor arrow, CArtColor tray) {
    const float k = size / 16.f;
    // The tip, the shaft's far end, and which way the arrow points.
    const float tip = (up ? 2 : 10.5f) * k, back = (up ? 10.5f : 2) * k, dir = up ? -k : k;
    CArtCanvas c(size, size);
    // The shaft stops one unit short of the tip, so that its round end does not stick out beyond
    // the head.
    c.Fill(CArtCanvas::Segment(8 * k, back, 8 * k, tip - dir, 2.4f * k), arrow);
    c.Fill(CArtCanvas::Union(CArtCanvas::Segment(4 * k, tip - 4 * dir, 8 * k, tip, 2.4f * k),
                             CArtCanvas::Segment(12 * k, tip - 4 * dir, 8 * k, tip, 2.4f * k)),
           arrow);
    c.Fill(CArtCanvas::RoundRect(2 * k, 12.2f * k, 14 * k, 14.6f * k, 1 * k), tray);
    return c.ToImage();
}

namespace {

using C = CArtColor;
using S = CArtCanvas;

// The ground of the pictures drawn on nothing.
const C kTransparent = {0, 0, 0, 0};
// The skin's palette: white and soft blues.
const C kWhite = C::FromRgb(0xFFFFFF);
// The title bands of the background and the panels fade from this colour to kSkyBottom and end in
// a line of kRule.
const C kSkyTop = C::FromRgb(0xDCE8F8);
const C kSkyBottom = C::FromRgb(0xF6F9FE);
const C kRule = C::FromRgb(0xBCD0EC);
const C kDeepBlue = C::FromRgb(0x2F5FA8);
const C kFrame = C::FromRgb(0x8496CE);  // the skin frame colour

// Feed waves in a corner: a dot and two arcs, very light.
void FeedMark(CArtCanvas& c, float cx, float cy, float unit, C colour) {
    c.Fill(S::Circle(cx, cy, unit), colour);
    for (int i = 1; i <= 2; ++i) {
        // The outer radii are 3.7 and 5.9 units, and the bands are 1.1 units thick. Neither
        // touches the other or the dot, so a half-transparent colour stays even over the whole
        // mark.
        float r = unit * (1.5f + 2.2f * i);
        auto ring = S::Outline(S::Circle(cx, cy, r), unit * 1.1f);
        // Keeps the part right of and above the centre.
        auto quarter = [=](float x, float y) { return std::max(cx - x, y - cy); };
        c.Fill(S::Intersect(ring, quarter), colour);
    }
}

wxImage SkinBackground(float s) {
    const int w = 298, h = 210;
    CArtCanvas c(w, h, kWhite, s);
    // The rectangle starts outside the canvas so that its soft edge shows only at the bottom,
    // where the line drawn next covers it.
    c.Fill(S::RoundRect(-1, -1, w + 1, 30, 0), S::VerticalGradient(0, kSkyTop, 30, kSkyBottom));
    c.Fill(S::RoundRect(0, 29.5f, w, 30.5f, 0), kRule);
    // The lower band starts in the ground's own white at height 164, so it has no visible upper
    // edge. The feed mark's largest arc reaches up to about 169 and stays within the band.
    c.Fill(S::RoundRect(-1, h - 46, w + 1, h + 1, 0),
           S::VerticalGradient(h - 46, kWhite, h, C::FromRgb(0xEEF4FC)));
    FeedMark(c, 22, h - 14, 4.5f, C::FromRgb(0xE3ECF8));
    return c.ToImage();
}

wxImage CloseBox(bool hover, float s) {
    CArtCanvas c(13, 13, kTransparent, s);
    auto box = S::RoundRect(0.5f, 0.5f, 12.5f, 12.5f, 2.5f);
    if (hover) {
        c.Fill(box, S::VerticalGradient(0, C::FromRgb(0xF07A6E), 13, C::FromRgb(0xC8352A)));
        c.Fill(S::Outline(box, 1), C::FromRgb(0xA5281F));
    } else {
        c.Fill(box, S::VerticalGradient(0, C::FromRgb(0xFFFFFF), 13, C::FromRgb(0xE1EAF7)));
        c.Fill(S::Outline(box, 1), C::FromRgb(0x8FA6CF));
    }
    C cross = hover ? kWhite : C::FromRgb(0x3E5C8F);
    // The cross runs from 4 to 9 both ways, centred on 6.5, the middle of the 13 units.
    c.Fill(S::Union(S::Segment(4, 4, 9, 9, 1.6f), S::Segment(9, 4, 4, 9, 1.6f)), cross);
    return c.ToImage();
}

// A window-shaped panel: painted pixels are opaque, and the corners outside the body stay empty
// until ToKeyedImage gives them the key colour. A header of 0 leaves out the title band.
wxImage ShapedPanel(int w, int h, float radius, float header, float s) {
    CArtCanvas c(w, h, kTransparent, s);
    auto body = S::RoundRect(0, 0, w, h, radius);
    c.FillHard(body, S::VerticalGradient(0, C::FromRgb(0xFBFDFF), h, C::FromRgb(0xE8F0FB)));
    // The title band of the skin dialogs, on which their green captions read.
    if (header > 0) {
        // Cutting the band with the body keeps it out of the rounded top corners.
        c.FillHard(S::Intersect(body, [=](float, float y) { return y - header; }),
                   S::VerticalGradient(0, kSkyTop, header, kSkyBottom));
        // This soft fill needs the body beneath it across the full width, so the header has to lie
        // below the corner radius, as 34 does with a radius of 14.
        c.Fill(S::RoundRect(0, header - 0.5f, w, header + 0.5f, 0), kRule);
    }
    // The frame comes last, over the ends of the band and its line.
    c.FillHard(S::Intersect(S::Outline(body, 1.2f), body), [](float, float) { return kFrame; });
    return c.ToKeyedImage(SHAPE_KEY_COLOR);
}

// The outer body is painted hard for the key colour. The soft fills after it all fall on pixels
// that are already opaque, where blending leaves the alpha at 1.
wxImage CollectionBox(float s) {
    const int w = 69, h = 47;
    CArtCanvas c(w, h, kTransparent, s);
    auto body = S::RoundRect(0, 0, w, h, 9);
    c.FillHard(body, S::VerticalGradient(0, C::FromRgb(0x6F9BDC), h, kDeepBlue));
    c.FillHard(S::Intersect(S::Outline(body, 1.2f), body),
               [](float, float) { return C::FromRgb(0x24497F); });
    // The clock face under the clock's hands (centre 30,25), with its hour marks.
    c.Fill(S::Circle(30, 25, 19), S::VerticalGradient(6, kWhite, 44, C::FromRgb(0xD6E4F7)));
    c.Fill(S::Outline(S::Circle(30, 25, 19), 1.4f), C::FromRgb(0x24497F));
    for (int i = 0; i < 12; ++i) {
        // Angles start at twelve and run clockwise, hence sine for x and minus cosine for y. Mark
        // 3 points right from the centre, at three o'clock, and every third mark starts further in
        // and is thicker.
        const float a = i * 3.14159f / 6;
        const float r0 = i % 3 == 0 ? 13.5f : 15.5f;
        c.Fill(S::Segment(30 + r0 * std::sin(a), 25 - r0 * std::cos(a), 30 + 17 * std::sin(a),
                          25 - 17 * std::cos(a), i % 3 == 0 ? 1.8f : 1.1f),
               C::FromRgb(0x3C6FB8));
    }
    // The main-window spot (57,17)-(63,23): a small window.
    c.FillHard(S::RoundRect(56.5f, 16.5f, 63.5f, 23.5f, 1), [](float, float) { return kWhite; });
    // Leaves a white rim of 1 unit at the sides and below but 2 units at the top, which reads as a
    // title bar.
    c.FillHard(S::RoundRect(57.5f, 18.5f, 62.5f, 22.5f, 0),
               [](float, float) { return C::FromRgb(0x9BB9E6); });
    // The tip spot (49,34)-(53,43): an "i".
    c.Fill(S::Circle(51, 35.5f, 1.4f), kWhite);
    c.Fill(S::Segment(51, 38.5f, 51, 42, 2), kWhite);
    // A link dropping in, at the top right.
    c.Fill(S::Segment(60, 4, 60, 11, 1.8f), kWhite);
    c.Fill(S::Union(S::Segment(57, 8.5f, 60, 11.5f, 1.8f), S::Segment(63, 8.5f, 60, 11.5f, 1.8f)),
           kWhite);
    return c.ToKeyedImage(SHAPE_KEY_COLOR);
}

wxImage OkIcon(int size) {
    float k = size / 16.f;
    CArtCanvas c(size, size);
    C green = C::FromRgb(0x2E9A3E);
    // The two strokes share the point 6.5,12, where their round ends form a smooth corner.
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
    // Fills the lower right triangle with diagonal rows of 1, 2 and 3 dots, 4 units apart. Row 0
    // is the dot at 13,13; row 1 has 13,9 and 9,13; row 2 has 13,5, 9,9 and 5,13.
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i <= row; ++i) {
            float x = (13 - i * 4) * k, y = (13 - (row - i) * 4) * k;
            c.Fill(S::Circle(x, y, 1.15f * k), dot);
        }
    return c.ToImage();
}

// Scroll bar parts on the fixed fills (COLORREF 0x76554C horizontal,
// 0x6B524A vertical).
const C kHBarFill = C::FromRgb(0x4C5576);
// The bytes are reversed against the COLORREF above, which has red lowest: 0x6B524A becomes
// 0x4A526B here. If a bar's fill changes, this must follow, or the parts will stand out from it.
const C kVBarFill = C::FromRgb(0x4A526B);

// The shade changes only across the bar, never along it, so DrawControlBitmap needs a piece just
// one unit long. The vertical bar mixes by x itself, as VerticalGradient depends on y alone.
wxImage BarTrack(int w, int h, bool horizontal, float s) {
    C fill = horizontal ? kHBarFill : kVBarFill;
    CArtCanvas c(w, h, fill, s);
    C light = C::Mix(fill, kWhite, 0.18f);
    if (horizontal)
        c.Fill(S::RoundRect(-1, -1, w + 1, h + 1, 0), S::VerticalGradient(0, light, h, fill));
    else
        c.Fill(S::RoundRect(-1, -1, w + 1, h + 1, 0),
               [=](float x, float) { return C::Mix(light, fill, x / w); });
    return c.ToImage();
}

wxImage BarThumb(int w, int h, bool horizontal, float s) {
    C fill = horizontal ? kHBarFill : kVBarFill;
    CArtCanvas c(w, h, fill, s);
    // The radius is half the thickness of the inset pill, which makes the ends half circles: a
    // thumb of 26 by 12 gives a pill 10 thick with radius 5.
    auto pill = S::RoundRect(1, 1, w - 1, h - 1, std::min(w, h) / 2.f - 1);
    C top = C::FromRgb(0xC9D6EE), bottom = C::FromRgb(0x8EA3CC);
    if (horizontal)
        c.Fill(pill, S::VerticalGradient(1, top, h - 1, bottom));
    else
        c.Fill(pill, [=](float x, float) { return C::Mix(top, bottom, x / w); });
    // Three grip lines across the middle.
    for (int i = -1; i <= 1; ++i) {
        if (horizontal)
            c.Fill(S::Segment(w / 2.f + i * 3, 4, w / 2.f + i * 3, h - 4, 1), C::FromRgb(0x5E6F94));
        else
            c.Fill(S::Segment(4, h / 2.f + i * 3, w - 4, h / 2.f + i * 3, 1), C::FromRgb(0x5E6F94));
    }
    return c.ToImage();
}

// dir: 0 left, 1 right, 2 up, 3 down.
wxImage BarArrow(int w, int h, int dir, bool horizontal, float s) {
    CArtCanvas c(w, h, horizontal ? kHBarFill : kVBarFill, s);
    float cx = w / 2.f, cy = h / 2.f, a = 2.6f;
    // Turns the point into a distance along the arrow and one across it, so one triangle serves
    // the four directions. y grows downwards, so up is -dy. The value returned is not a true
    // distance, but Fill looks only at whether it is above zero.
    auto tri = [=](float x, float y) {
        float dx = x - cx, dy = y - cy;
        float along = 0, across = 0;
        switch (dir) {
            case 0:
                along = -dx;
                across = dy;
                break;
            case 1:
                along = dx;
                across = dy;
                break;
            case 2:
                along = -dy;
                across = dx;
                break;
            default:
                along = dy;
                across = dx;
                break;
        }
        // A chevron-like solid triangle pointing along +along.
        return std::max(-along - a, along + std::fabs(across) - a);
    };
    c.Fill(tri, C::FromRgb(0xE6ECF7));
    return c.ToImage();
}

wxImage BarCap(int w, int h, bool top, float s) {
    CArtCanvas c(w, h, kVBarFill, s);
    // The side facing the bar runs 4 units out of the canvas, so only the outer end shows round
    // corners. With a height of 11 the top cap spans 1 to 15 and the bottom cap -4 to 10.
    c.Fill(S::RoundRect(1, top ? 1.f : -4.f, w - 1, top ? h + 4.f : h - 1.f, 3),
           C::Mix(kVBarFill, kWhite, 0.12f));
    return c.ToImage();
}

// Toggles: box, tick, and a greyed fourth state that is never shown.
wxImage Toggle(int size, int state, float scale) {
    CArtCanvas c(size, size, kTransparent, scale);
    // s is the box's side in units; the display scale is already in the canvas and must not be
    // applied again.
    float s = size;
    auto box = S::RoundRect(0.5f, 0.5f, s - 0.5f, s - 0.5f, 2);
    C face = state == 2 ? C::FromRgb(0xE4E4E4) : kWhite;
    c.Fill(box, S::VerticalGradient(0, face, s, C::Mix(face, kSkyTop, 0.8f)));
    c.Fill(S::Outline(box, 1), state == 2 ? C::FromRgb(0xA0A0A0) : C::FromRgb(0x5A7DB5));
    if (state == 1) {
        // The tick is laid out for a box of 13 and shrinks with k for the box of 12.
        float k = s / 13.f;
        c.Fill(S::Union(S::Segment(3 * k, 6.5f * k, 5.5f * k, 9.2f * k, 1.8f * k),
                        S::Segment(5.5f * k, 9.2f * k, 10 * k, 3.6f * k, 1.8f * k)),
               C::FromRgb(0x2A6E2A));
    }
    return c.ToImage();
}

// Pictures for trees: closed folder, open folder, leaf page, a feed.
void FolderPicture(CArtCanvas& c, float ox, bool open) {
    // Drawn in the 16-unit cell that starts at ox. The front is painted last and begins lower than
    // the back, so a strip of the darker back remains visible above it.
    C back = C::FromRgb(0xD9A93A), front = C::FromRgb(0xF3CB5A);
    c.Fill(S::RoundRect(ox + 1.5f, 3, ox + 7, 6, 1), back);
    c.Fill(S::RoundRect(ox + 1.5f, 4.5f, ox + 14.5f, 13.5f, 1.2f), back);
    if (open)
        c.Fill(
            [=](float x, float y) {
                float d = std::max(7 - y, y - 13.5f);
                // The left side starts at 3 at the bottom and moves 0.3 units right for each unit
                // upwards, to about 5 at height 7. The right side mirrors it from 15.5 to about
                // 13.5, so the front narrows towards the top.
                float slant = (x - ox - 3) - (13.5f - y) * 0.3f;
                return std::max(d, std::max(-slant, x - ox - 15.5f + (13.5f - y) * 0.3f));
            },
            front);
    else
        c.Fill(S::RoundRect(ox + 1.5f, 6.5f, ox + 14.5f, 13.5f, 1.2f), front);
}

void PagePicture(CArtCanvas& c, float ox) {
    // The page's border is the rim of this darker sheet left showing by the white one, which is a
    // unit smaller on each side.
    c.Fill(S::RoundRect(ox + 3, 1.5f, ox + 13, 14.5f, 1), C::FromRgb(0x8096BE));
    c.Fill(S::RoundRect(ox + 4, 2.5f, ox + 12, 13.5f, 0.5f), kWhite);
    for (int i = 0; i < 4; ++i)
        c.Fill(S::Segment(ox + 5.5f, 5 + i * 2.2f, ox + 10.5f, 5 + i * 2.2f, 0.9f),
               C::FromRgb(0x9DB0D3));
}

void FeedPicture(CArtCanvas& c, float ox) {
    auto box = S::RoundRect(ox + 1, 1, ox + 15, 15, 3);
    c.Fill(box, S::VerticalGradient(1, C::FromRgb(0xF9A23A), 15, C::FromRgb(0xE0701A)));
    c.Fill(S::Circle(ox + 4.8f, 11.2f, 1.6f), kWhite);
    for (int i = 1; i <= 2; ++i) {
        // Outer radii 3.8 and 7, each band 1.6 thick, of which the quarter right of and above the
        // corner point is kept.
        float r = 3.2f * i + 0.6f;
        auto ring = S::Outline(S::Circle(ox + 4, 12, r), 1.6f);
        c.Fill(S::Intersect(ring, [=](float x, float y) { return std::max(ox + 4 - x, y - 12); }),
               kWhite);
    }
}

// On black, which the tree image lists take as their mask.
wxImage Strip(std::initializer_list<int> kinds, float s) {
    // One cell of 16 units for each kind, in the order given, so a picture's place in the list is
    // its index in the strip. 0 is a closed folder, 1 an open one, 2 a page and 3 a feed.
    CArtCanvas c(16 * static_cast<int>(kinds.size()), 16, kTransparent, s);
    float ox = 0;
    for (int k : kinds) {
        if (k == 0) FolderPicture(c, ox, false);
        if (k == 1) FolderPicture(c, ox, true);
        if (k == 2) PagePicture(c, ox);
        if (k == 3) FeedPicture(c, ox);
        ox += 16;
    }
    wxImage img = c.ToImage();
    unsigned char* rgb = img.GetData();
    const unsigned char* alpha = img.GetAlpha();
    for (int i = 0; i < img.GetWidth() * img.GetHeight(); ++i) {
        // A colour mask has no half tones, so soft edges are decided at half alpha: below 128 a
        // pixel turns black and disappears, from 128 on it stays in full colour.
        if (alpha[i] < 128) {
            rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = 0;
        } else if (rgb[i * 3] == 0 && rgb[i * 3 + 1] == 0 && rgb[i * 3 + 2] == 0) {
            rgb[i * 3 + 2] = 1;  // a kept pixel is never the mask colour
        }
    }
    // The mask colour now carries the transparency, so the alpha channel is dropped.
    img.ClearAlpha();
    return img;
}

// Check states, 13 pixels each on white (the list's mask): slot 0 is not
// used, 1 unchecked, 2 partly, 3 checked.
wxImage CheckStrip(float s) {
    CArtCanvas c(52, 13, kWhite, s);
    for (int slot = 1; slot <= 3; ++slot) {
        float ox = slot * 13.f;
        auto box = S::RoundRect(ox + 1, 1, ox + 12, 12, 1.5f);
        // Slightly off white on purpose of the mask: pure white inside the box would be masked out
        // with the ground.
        c.Fill(box, C::FromRgb(0xFAFCFF));
        c.Fill(S::Outline(box, 1), C::FromRgb(0x5A7DB5));
        if (slot == 2)
            c.Fill(S::RoundRect(ox + 3.5f, 3.5f, ox + 9.5f, 9.5f, 1), C::FromRgb(0x7F9CCB));
        if (slot == 3)
            c.Fill(S::Union(S::Segment(ox + 3.5f, 6.5f, ox + 5.8f, 9, 1.7f),
                            S::Segment(ox + 5.8f, 9, ox + 9.8f, 4, 1.7f)),
                   C::FromRgb(0x2A6E2A));
    }
    wxImage img = c.ToImage();
    // The ground is opaque white, so the alpha holds nothing worth keeping.
    img.ClearAlpha();
    return img;
}

wxImage Magnifier(float s) {
    CArtCanvas c(16, 16, kTransparent, s);
    c.Fill(S::Outline(S::Circle(6.5f, 6.5f, 4.6f), 1.8f), C::FromRgb(0x4A6DA8));
    // The glass has radius 3 and the ring's inner edge is at 2.8, so the two overlap and no gap
    // shows between them.
    c.Fill(S::Circle(6.5f, 6.5f, 3), C::FromRgb(0xDDE8F8, 0.8f));
    c.Fill(S::Segment(10, 10, 14, 14, 2.6f), C::FromRgb(0x4A6DA8));
    return c.ToImage();
}

wxImage Page(float s) {
    CArtCanvas c(16, 16, kTransparent, s);
    PagePicture(c, 0);
    return c.ToImage();
}

// A small pill with a glyph: 0 an address (globe), 1 a mail sign.
wxImage Badge(int kind, float s) {
    CArtCanvas c(36, 14, kTransparent, s);
    // A radius of 6.5 is half the pill's height of 13, which gives fully round ends.
    auto pill = S::RoundRect(0.5f, 0.5f, 35.5f, 13.5f, 6.5f);
    c.Fill(pill, S::VerticalGradient(0, C::FromRgb(0xEAF1FB), 14, C::FromRgb(0xC9D9F0)));
    c.Fill(S::Outline(pill, 1), C::FromRgb(0x8FA6CF));
    C ink = C::FromRgb(0x3E5C8F);
    if (kind == 0) {
        c.Fill(S::Outline(S::Circle(18, 7, 4.6f), 1.1f), ink);
        c.Fill(S::Segment(13.6f, 7, 22.4f, 7, 0.9f), ink);
        c.Fill(
            S::Outline([](float x, float y) { return std::hypot((x - 18) * 2.2f, y - 7) - 4.6f; },
                       1.1f),
            ink);
    } else {
        auto env = S::RoundRect(12.5f, 3, 23.5f, 11, 1);
        c.Fill(S::Outline(env, 1.1f), ink);
        // The flap: two strokes falling from the upper corners and meeting at 18,7.6.
        c.Fill(S::Union(S::Segment(13, 3.6f, 18, 7.6f, 1.1f), S::Segment(18, 7.6f, 23, 3.6f, 1.1f)),
               ink);
    }
    return c.ToImage();
}

// The message glyph of the drop-down buttons (reply, leave a message): a
// speech bubble with two lines of writing, drawn pixel by pixel on the key
// colour. Only its outline and lines are neither white nor the key, so a
// disabled button embosses just those and leaves the bubble open.
wxImage MessageGlyph(float scale) {
    static const char* const kRows[10] = {
        ".########.",  //
        "#wwwwwwww#",  //
        "#wbbbbbbw#",  //
        "#wwwwwwww#",  //
        "#wbbbbwww#",  //
        "#wwwwwwww#",  //
        ".#w######.",  //
        ".#w#......",  //
        ".##.......",  //
        "..........",  //
    };
    // These are COLORREF values with red in the low byte, so the outline is red 0x30, green 0x55,
    // blue 0x97.
    const COLORREF outline = 0x975530, writing = 0xCC885A, white = 0xFFFFFF;
    wxImage img(10, 10, false);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const char k = kRows[y][x];
            const COLORREF c = k == '#'   ? outline
                               : k == 'b' ? writing
                               : k == 'w' ? white
                                          : SHAPE_KEY_COLOR;
            img.SetRGB(x, y, GetRValue(c), GetGValue(c), GetBValue(c));
        }
    // Its pixels are its drawing: at a whole scale each is a square of them.
    const int n = static_cast<int>(scale);
    // Nearest-pixel scaling invents no colours in between, so the key and the white stay exact. At
    // scale 2 the glyph is 20 by 20; at 1.5 or 2.5 the test fails and it stays 10 by 10, so a
    // caller cannot count on the scaled size.
    if (n > 1 && n == scale) img.Rescale(10 * n, 10 * n, wxIMAGE_QUALITY_NEAREST);
    return img;
}

// The tile of the download bar: a glossy blue column with a light stripe,
// opaque so that it tiles without seams.
wxImage ProgressTexture(float s) {
    CArtCanvas c(8, 16, C::FromRgb(0x3D7BD9), s);
    // The tile's height is 16, so this first fill covers it completely with the gradient.
    c.FillHard([](float, float y) { return y < 16 ? -1.f : 1.f; },
               S::VerticalGradient(0, C::FromRgb(0x9CC4F5), 16, C::FromRgb(0x2A62BE)));
    // The stripe lies between 1.5 and 7 and moves the gradient 35 percent towards white.
    c.FillHard([](float, float y) { return std::max(y - 7, 1.5f - y); },
               [](float, float) { return C::FromRgb(0xFFFFFF, 0.35f); });
    // Darkens the first unit at the left, which repeats as a fine line once per tile, every 8
    // units.
    c.FillHard([](float x, float) { return x < 1 ? -1.f : 1.f; },
               [](float, float) { return C::FromRgb(0x1F4F9F, 0.45f); });
    wxImage img = c.ToImage();
    img.ClearAlpha();
    return img;
}

// The about picture: an evening sky over calm water, a low sun and its
// glitter, and the feed mark on the shore; the box writes its name over it.
wxImage AboutPicture(float s) {
    const int w = 234, h = 82;
    const float horizon = 50;
    CArtCanvas c(w, h, C::FromRgb(0x1D3F7A), s);
    c.FillHard(S::RoundRect(-1, -1, w + 1, horizon, 0),
               S::VerticalGradient(0, C::FromRgb(0x1D3F7A), horizon, C::FromRgb(0x8FB8EA)));
    // Centred 2 units above the horizon, the sun and its glow reach below it; the water painted
    // next hides that part, so it has to come after them.
    c.Fill(S::Circle(176, horizon - 2, 13), C::FromRgb(0xFFE3A0, 0.9f));
    c.Fill(S::Circle(176, horizon - 2, 22), C::FromRgb(0xFFE3A0, 0.18f));
    c.FillHard(S::RoundRect(-1, horizon, w + 1, h + 1, 0),
               S::VerticalGradient(horizon, C::FromRgb(0x6E9AD6), h, C::FromRgb(0x183A73)));
    // Seven strokes below the sun, each lower, shorter and fainter than the one before: the first
    // at 53 is 30 long with alpha 0.55, the last at about 78 is 12 long with alpha 0.19.
    for (int i = 0; i < 7; ++i) {
        const float y = horizon + 3 + i * 4.2f, half = 15 - i * 1.5f;
        c.Fill(S::Segment(176 - half, y, 176 + half, y, 1.2f),
               C::FromRgb(0xFFE3A0, 0.55f - i * 0.06f));
    }
    for (int i = 0; i < 5; ++i) {
        const float y = horizon + 6 + i * 6.f, x = 20 + i * 37.f;
        c.Fill(S::Segment(x, y, x + 24, y, 0.8f), C::FromRgb(0xFFFFFF, 0.25f));
    }
    FeedMark(c, 14, h - 10, 3.f, C::FromRgb(0xFFFFFF, 0.5f));
    wxImage img = c.ToImage();
    // The canvas started opaque and stays so, so no transparency is lost.
    img.ClearAlpha();
    return img;
}

}  // namespace

// s is the display scale, and the sizes below are in units. An unknown id passes on to the other
// drawing files, so an id given a case here hides any drawing they have for it.
wxImage DrawControlBitmap(UINT id, float s) {
    switch (id) {
        case IDB_SKIN_BACKGROUND:
            return SkinBackground(s);
        case IDB_CLOSE_NORMAL:
            return CloseBox(false, s);
        case IDB_CLOSE_HOVER:
            return CloseBox(true, s);
        case IDB_MESSAGE_VIEWER:
            return ShapedPanel(360, 260, 14, 34, s);
        case IDB_TRANSFER_DIALOG:
            // A header of 0 gives this panel no title band.
            return ShapedPanel(273, 53, 10, 0, s);
        case IDB_COLLECTION_BOX:
            return CollectionBox(s);
        case 295:
            return MessageGlyph(s);
        case 222:
            return Toggle(13, 0, s);
        case 224:
            return Toggle(13, 1, s);
        case 223:
            return Toggle(13, 2, s);
        case 329:
            return Toggle(12, 0, s);
        case 328:
            return Toggle(12, 1, s);
        case 330:
            return Toggle(12, 2, s);
        case 177:
            return Magnifier(s);
        case 192:
            return Page(s);
        case 174:
            return Badge(0, s);
        case 178:
            return Badge(1, s);
        case 181:
            return BarThumb(26, 12, true, s);
        case 182:
            return BarArrow(26, 12, 1, true, s);
        case 183:
            return BarTrack(1, 12, true, s);
        case 184:
            return BarArrow(26, 12, 0, true, s);
        case 186:
            return BarArrow(12, 26, 2, false, s);
        case 187:
            return BarTrack(12, 1, false, s);
        case 188:
            return BarThumb(12, 26, false, s);
        case 189:
            return BarArrow(12, 26, 3, false, s);
        case 190:
            return BarCap(12, 11, true, s);
        case 191:
            return BarCap(11, 11, false, s);
        case 229:
            // The folder pickers' trees hold folders only: one without
            // sub-folders is a closed folder too.
            return Strip({0, 1, 0}, s);
        case 325:
            // The order is the index order of the strip: feed, closed folder, open folder, page.
            return Strip({3, 0, 1, 2}, s);
        case 326:
            return CheckStrip(s);
        case 313:
            return ProgressTexture(s);
        case 220:
            return AboutPicture(s);
        case 239: {
            CArtCanvas c(16, 16, kTransparent, s);
            FeedPicture(c, 0);
            return c.ToImage();
        }
        default: {
            // An invalid image means that the recording art does not know the id, and the account
            // art's answer, valid or not, is then returned as it is.
            wxImage image = DrawRecordingBitmap(id, s);
            return image.IsOk() ? image : DrawAccountBitmap(id, s);
        }
    }
}

// A size of 0 or less becomes 16 before any drawing sees it, because the layouts are multiplied by
// size / 16. Ids not handled here take the same path as the bitmaps: recording art first, then
// account art.
wxImage DrawControlIcon(UINT id, int size) {
    if (size <= 0) size = 16;
    switch (id) {
        case IDI_FLAT_OK:
            return OkIcon(size);
        case IDI_FLAT_CANCEL:
            return CancelIcon(size);
        case IDI_SIZE_GRIP:
            return SizeGrip(size);
        default: {
            wxImage image = DrawRecordingIcon(id, size);
            return image.IsOk() ? image : DrawAccountIcon(id, size);
        }
    }
}
