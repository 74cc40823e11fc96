/*
 * Paints solid rectangles, pixels, lines and other pictures straight into an RGB wxImage. Outlines
 * and fills come down to FillRect and lines to SetPixel; both clip to the picture, so callers may
 * pass coordinates partly or wholly outside it. Draw does its own clipping before it pastes.
 */
#include "controls/art/pixelcanvas.h"

#include <algorithm>
#include <cstdlib>

// At least 1 x 1, so the image is valid even for a zero or negative size. Its pixels start out
// unset, hence the fill.
CPixelCanvas::CPixelCanvas(int width, int height, COLORREF fill)
    : m_image(std::max(1, width), std::max(1, height), false) {
    FillRect({0, 0, Width(), Height()}, fill);
}

CPixelCanvas::CPixelCanvas(const wxImage& image) : m_image(image.Copy()) {
    if (m_image.HasAlpha()) m_image.ClearAlpha();
}

void CPixelCanvas::FillRect(const CPixelRect& r, COLORREF c) {
    const int l = std::max(0, r.left), t = std::max(0, r.top);
    const int rr = std::min(Width(), r.right), b = std::min(Height(), r.bottom);
    if (l >= rr || t >= b) return;
    m_image.SetRGB(wxRect(l, t, rr - l, b - t), GetRValue(c), GetGValue(c), GetBValue(c));
}

void CPixelCanvas::SetPixel(int x, int y, COLORREF c) {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    m_image.SetRGB(x, y, GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF CPixelCanvas::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    return RGB(m_image.GetRed(x, y), m_image.GetGreen(x, y), m_image.GetBlue(x, y));
}

namespace {

// a * i / n rounded half away from zero (n > 0).
int Scaled(int a, int i, int n) {
    // Doubled units allow the half to be added in integers: 3 * 1 / 2 gives (6 + 2) / 4 = 2, and
    // -3 * 1 / 2 gives -2.
    const int v = a * i * 2;
    return v >= 0 ? (v + n) / (2 * n) : -((-v + n) / (2 * n));
}

}  // namespace

void CPixelCanvas::Line(int x0, int y0, int x1, int y1, COLORREF c) {
    const int dx = x1 - x0, dy = y1 - y0;
    // From (0, 0) to (4, 2) n is 4 and the pixels are (0, 0), (1, 1), (2, 1) and (3, 2). Equal end
    // points give n = 0, so nothing is drawn and Scaled is not asked to divide by zero.
    const int n = std::max(std::abs(dx), std::abs(dy));
    for (int i = 0; i < n; ++i) SetPixel(x0 + Scaled(dx, i, n), y0 + Scaled(dy, i, n), c);
}

void CPixelCanvas::Polyline(std::initializer_list<wxPoint> points, COLORREF c) {
    const wxPoint* prev = nullptr;
    for (const wxPoint& p : points) {
        if (prev) Line(prev->x, prev->y, p.x, p.y, c);
        prev = &p;
    }
}

void CPixelCanvas::Rectangle(const CPixelRect& r, COLORREF pen, COLORREF brush) {
    if (r.IsEmpty()) return;
    FillRect(r, brush);
    FillRect({r.left, r.top, r.right, r.top + 1}, pen);
    FillRect({r.left, r.bottom - 1, r.right, r.bottom}, pen);
    FillRect({r.left, r.top, r.left + 1, r.bottom}, pen);
    FillRect({r.right - 1, r.top, r.right, r.bottom}, pen);
}

void CPixelCanvas::Draw(const wxImage& image, int x, int y) {
    if (!image.IsOk()) return;
    const int l = std::max(0, x), t = std::max(0, y);
    const int r = std::min(Width(), x + image.GetWidth());
    const int b = std::min(Height(), y + image.GetHeight());
    if (l >= r || t >= b) return;
    // At x = -3 the visible part starts at column 3 of the source, which is l - x.
    wxImage part = image.GetSubImage(wxRect(l - x, t - y, r - l, b - t));
    if (part.HasAlpha()) part.ClearAlpha();
    m_image.Paste(part, l, t);
}
