// The controls' own artwork, drawn with a small anti-aliased rasteriser.
#pragma once

#include <wx/image.h>

#include <functional>
#include <vector>

#include "platform/wintypes.h"

struct CArtColor {
    float r = 0, g = 0, b = 0, a = 1;
    static CArtColor FromRgb(unsigned rgb, float alpha = 1) {  // 0xRRGGBB
        return {((rgb >> 16) & 0xFF) / 255.f, ((rgb >> 8) & 0xFF) / 255.f, (rgb & 0xFF) / 255.f,
                alpha};
    }
    static CArtColor Mix(const CArtColor& a, const CArtColor& b, float t);
};

// A picture of straight (not premultiplied) RGBA pixels. Shapes and paints
// are given in the picture's own units; at a scale above one the canvas
// holds that many pixels for each unit (w * scale by h * scale), so that
// a picture drawn for a display scaled by two is as sharp as at one.
class CArtCanvas {
public:
    using Paint = std::function<CArtColor(float x, float y)>;
    // A signed distance: negative inside the shape, in units.
    using Shape = std::function<float(float x, float y)>;

    CArtCanvas(int w, int h, CArtColor fill = {0, 0, 0, 0}, float scale = 1);
    // The size in units.
    int Width() const { return m_w; }
    int Height() const { return m_h; }

    // Blends the paint over every pixel by the shape's coverage.
    void Fill(const Shape& shape, const Paint& paint);
    void Fill(const Shape& shape, CArtColor c) {
        Fill(shape, [c](float, float) { return c; });
    }
    // A hard-edged fill (no partial coverage) for key-coloured bitmaps.
    void FillHard(const Shape& shape, const Paint& paint);

    static Shape RoundRect(float x0, float y0, float x1, float y1, float radius);
    static Shape Circle(float cx, float cy, float r);
    static Shape Segment(float x0, float y0, float x1, float y1, float width);
    static Shape Outline(Shape s, float width);  // a band of the given width on the edge
    static Shape Union(Shape a, Shape b);
    static Shape Intersect(Shape a, Shape b);
    static Paint VerticalGradient(float y0, CArtColor top, float y1, CArtColor bottom);

    // With alpha, or opaque with every fully transparent pixel in the key colour.
    wxImage ToImage() const;
    wxImage ToKeyedImage(COLORREF key) const;

private:
    int m_w, m_h;
    float m_scale;
    int m_pw, m_ph;  // the size in pixels
    std::vector<CArtColor> m_px;
};

// An arrow over a tray, on a grid of 16 units scaled to size: the upload
// (pointing up) and download (pointing down) icons.
wxImage DrawTrayArrow(int size, bool up, CArtColor arrow, CArtColor tray);

// The artwork by id; an invalid image for an id the controls do not draw.
// A bitmap is drawn at the scale where the controls can (its image that
// many times larger), else at its natural size.
wxImage DrawControlBitmap(UINT id, float scale = 1);
wxImage DrawControlIcon(UINT id, int size);
