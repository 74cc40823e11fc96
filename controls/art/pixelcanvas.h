// A plain RGB picture with the few drawing operations the owner-painted
// controls need, pixel for pixel as the classic window painter drew them:
// rectangles exclude their right and bottom edges, lines exclude their last
// point. Painting into it needs no display, so what a control draws can be
// checked pixel by pixel; the control then shows the picture in one blit.
#pragma once

#include <wx/image.h>

#include "platform/wintypes.h"

// A rectangle by its edges; right and bottom lie just outside it.
struct CPixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    CPixelRect Deflated(int dx, int dy) const {
        return {left + dx, top + dy, right - dx, bottom - dy};
    }
    bool operator==(const CPixelRect&) const = default;
};

class CPixelCanvas {
public:
    CPixelCanvas(int width, int height, COLORREF fill = 0xFFFFFF);
    explicit CPixelCanvas(const wxImage& image);

    int Width() const { return m_image.GetWidth(); }
    int Height() const { return m_image.GetHeight(); }
    const wxImage& GetImage() const { return m_image; }
    wxImage& GetImage() { return m_image; }

    // Everything is clipped to the picture.
    void FillRect(const CPixelRect& r, COLORREF c);
    void SetPixel(int x, int y, COLORREF c);
    COLORREF GetPixel(int x, int y) const;  // 0 outside
    // A one-pixel line from (x0, y0) up to, not including, (x1, y1):
    // horizontal, vertical or any slope (stepped along the longer axis).
    void Line(int x0, int y0, int x1, int y1, COLORREF c);
    // A line through the given points, each segment ending before its point.
    void Polyline(std::initializer_list<wxPoint> points, COLORREF c);
    // A one-pixel outline on the rectangle's inner edge, filled inside.
    void Rectangle(const CPixelRect& r, COLORREF pen, COLORREF brush);
    // Copies another picture with its top-left corner at (x, y).
    void Draw(const wxImage& image, int x, int y);

private:
    wxImage m_image;
};
