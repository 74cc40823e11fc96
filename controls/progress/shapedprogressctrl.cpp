/*
 * Paints a progress fill confined to the outline of an image or of a piece of text, with a sunken
 * edge around it. The shape arrives through Create or SetShapeText, and TakeShape keeps both the
 * image and the region made from it. Render builds the picture from the shape, the range and the
 * position, and can also report which pixels belong to the control. OnPaint lays just those pixels
 * over the parent's background, so the rectangular window looks shaped.
 */
#include "controls/progress/shapedprogressctrl.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include <algorithm>

#include "controls/art/drawhelpers.h"
#include "controls/art/pixelcanvas.h"
#include "controls/markup/wxtext.h"
#include "controls/skin/backgroundprovider.h"
#include "controls/skin/bitmapregion.h"

// Grows each rectangle of the region by itself and unites the results: a 4 x 2 rectangle at (10,
// 10) inflated by 1 becomes 6 x 4 at (9, 9). With negative amounts, rectangles that shrink to
// nothing are dropped.
wxRegion InflateRegion(const wxRegion& region, int dx, int dy) {
    wxRegion grown;
    for (wxRegionIterator it(region); it; ++it) {
        wxRect r = it.GetRect();
        r.Inflate(dx, dy);
        if (r.width > 0 && r.height > 0) grown.Union(r);
    }
    return grown;
}

CShapedProgressCtrl::~CShapedProgressCtrl() {
    FreeShape();
}

BOOL CShapedProgressCtrl::Create(wxWindow* parent, int x, int y, int width, int height,
                                 const wxImage& shape, wxWindowID id) {
    m_nWidth = width;
    m_nHeight = height;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxWindow::Create(parent, id, wxPoint(x, y), wxSize(width, height), wxBORDER_NONE))
        return FALSE;
    Bind(wxEVT_PAINT, &CShapedProgressCtrl::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, OnEraseBkgndNoErase);
    if (shape.IsOk()) TakeShape(shape);
    return TRUE;
}

void CShapedProgressCtrl::TakeShape(const wxImage& shape) {
    // A deep copy, so later changes to the caller's image do not reach the control.
    m_shape = shape.Copy();
    if (m_shape.HasAlpha()) m_shape.ClearAlpha();
    // Image and region must describe the same shape: Render fills by the region but finds the edge
    // from the image.
    m_shapeRegion = BitmapToRegion(m_shape, 0xFFFFFF, 0);
    Refresh();
}

void CShapedProgressCtrl::FreeShape() {
    m_shape = wxImage();
    m_shapeRegion.Clear();
}

void CShapedProgressCtrl::SetShapeText(const std::string& text, int height) {
    // The old shape goes first, so a text with no extent leaves the control without a shape and at
    // its old size.
    FreeShape();
    CSimpleFont font("宋体");
    font.SetBold(TRUE);
    font.SetItalic(1);
    font.SetHeight(height);
    const wxString label = WxFromUtf8(text);
    wxSize size;
    {
        // A memory DC needs a selected bitmap before it can measure text; one pixel is enough.
        wxBitmap probe(1, 1);
        wxMemoryDC dc(probe);
        dc.SetFont(font.GetFont());
        size = dc.GetTextExtent(label);
    }
    // A text 40 pixels high, for example, gets 40 / 4 + 1 = 11 more pixels of width.
    if (size.x <= 0 || size.y <= 0) return;
    // The measured width leaves out the slant of the last italic glyph.
    size.x += size.y / 4 + 1;
    wxImage shape;
    {
        CBitmapDC dc(size.x, size.y, nullptr, 0xFFFFFF);
        dc.SetFont(font.GetFont());
        dc.SetTextForeground(*wxBLACK);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.DrawText(label, 0, 0);
        shape = dc.DetachBitmap().ConvertToImage();
    }
    // Render spreads the gradient over this stored size, so it has to follow the new window size.
    m_nWidth = size.x;
    m_nHeight = size.y;
    SetSize(size);  // the top-left corner stays where it is
    TakeShape(shape);
}

// The position is left as it is, even if it now lies outside the range.
void CShapedProgressCtrl::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
    Refresh(false);
}

int CShapedProgressCtrl::SetPos(int pos) {
    const int old = m_nPos;
    m_nPos = pos;
    if (pos != old) Refresh(false);
    return old;
}

int CShapedProgressCtrl::SetStep(int step) {
    const int old = m_nStep;
    m_nStep = step;
    return old;
}

COLORREF CShapedProgressCtrl::SetBkColor(COLORREF color) {
    const COLORREF old = m_clrBk;
    m_clrBk = color;
    // Nothing is repainted here; the new colour shows with the next paint.
    return old;
}

// Returns the pixel at which the fill ends, counting both bounds as steps. For 0 to 100, position
// 50 and 200 pixels it is 50 * 202 / 101 = 100, and position 100 gives 200. The 64-bit arithmetic
// keeps wide ranges from overflowing, and the clamp allows for positions outside the range; -1
// means not even the line before the first pixel.
int CShapedProgressCtrl::FilledExtent(int lower, int upper, int pos, int extent) {
    const long long d = static_cast<long long>(upper) - lower + 1;
    if (d <= 0) return 0;  // an empty or reversed range fills nothing
    const long long e = (static_cast<long long>(pos) - lower) * (extent + 2) / d;
    return static_cast<int>(std::clamp<long long>(e, -1, extent + 1));
}

wxImage CShapedProgressCtrl::Render(std::vector<bool>* visible) const {
    const wxSize size = GetClientSize();
    const int w = std::max(1, size.x), h = std::max(1, size.y);
    CPixelCanvas canvas(w, h, m_clrBk);
    // Without a shape the whole client counts as visible and shows the plain background colour.
    if (visible) visible->assign(static_cast<size_t>(w) * h, !m_shape.IsOk());
    if (!m_shape.IsOk()) return canvas.GetImage();

    // The fill, over the whole client first, then kept inside the shape.
    CPixelCanvas fill(w, h, m_clrBk);
    const bool down = m_nStyle == kSolidDown || m_nStyle == kGradientDown;
    const int extent = down ? h : w;
    const int e = FilledExtent(m_nLower, m_nUpper, m_nPos, extent);
    // Fills a strip across the direction of progress: full-width rows when going down, full-height
    // columns when going right.
    auto line = [&](int at, int count, COLORREF c) {
        fill.FillRect(down ? CPixelRect{0, at, w, at + count} : CPixelRect{at, 0, at + count, h},
                      c);
    };
    switch (m_nStyle) {
        case kSolidDown:
        case kSolidRight:
            // Starting at -1 with e + 1 lines ends the fill just before pixel e, the same place
            // where the gradient's last line falls.
            line(-1, e + 1, m_clrStart);
            break;
        case kGradientDown:
        case kGradientRight: {
            const int along = down ? m_nHeight : m_nWidth;
            if (e < 0 || along <= 0) break;
            for (int j = 0; j <= e; ++j) {
                auto channel = [&](int s, int t) {
                    // The colour depends on the place along the control, not on the length filled,
                    // so a half-full bar shows only the first half of the gradient. From 0 to 255
                    // over 200 pixels, j = 100 gives 127.
                    return static_cast<int>(s + j * static_cast<double>(t - s) / along);
                };
                line(j - 1, 1,
                     RGB(channel(GetRValue(m_clrStart), GetRValue(m_clrEnd)),
                         channel(GetGValue(m_clrStart), GetGValue(m_clrEnd)),
                         channel(GetBValue(m_clrStart), GetBValue(m_clrEnd))));
            }
            break;
        }
        default:
            break;
    }
    for (wxRegionIterator it(m_shapeRegion); it; ++it) {
        const wxRect r = it.GetRect();
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) canvas.SetPixel(x, y, fill.GetPixel(x, y));
    }

    // The sunken edge just outside the shape: shadow above and left of it,
    // light below and right.
    const int sw = m_shape.GetWidth(), sh = m_shape.GetHeight();
    const unsigned char* px = m_shape.GetData();
    // A pixel belongs to the shape if it differs from the image's top-left pixel, which therefore
    // has to be background. Points outside the image count as background, so the neighbours of
    // border pixels can be asked for.
    auto isShape = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= sw || y >= sh) return false;
        const unsigned char* p = px + (static_cast<size_t>(y) * sw + x) * 3;
        return p[0] != px[0] || p[1] != px[1] || p[2] != px[2];
    };
    const COLORREF shadow = GetSysColor(wxSYS_COLOUR_BTNSHADOW);
    const COLORREF light = GetSysColor(wxSYS_COLOUR_BTNHIGHLIGHT);
    for (int y = 0; y < std::min(h, sh); ++y)
        for (int x = 0; x < std::min(w, sw); ++x) {
            if (isShape(x, y)) continue;
            // A shape pixel at (5, 5) puts shadow on (4, 4) and light on (6, 6). Where a
            // background pixel has shape on both sides, the light is set last and wins.
            if (isShape(x + 1, y + 1)) canvas.SetPixel(x, y, shadow);
            if (isShape(x - 1, y - 1)) canvas.SetPixel(x, y, light);
        }

    if (visible) {
        // Growing by one pixel takes in the edge drawn above. The grown region can reach beyond
        // the client, so the loops are cut to it before indexing.
        for (wxRegionIterator it(InflateRegion(m_shapeRegion, 1, 1)); it; ++it) {
            const wxRect r = it.GetRect();
            for (int y = std::max(0, r.y); y < std::min(h, r.y + r.height); ++y)
                for (int x = std::max(0, r.x); x < std::min(w, r.x + r.width); ++x)
                    (*visible)[static_cast<size_t>(y) * w + x] = true;
        }
    }
    return canvas.GetImage();
}

void CShapedProgressCtrl::OnPaint(wxPaintEvent&) {
    // Created before the size check because a paint handler must construct a wxPaintDC even when
    // it draws nothing.
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;
    std::vector<bool> visible;
    const wxImage own = Render(&visible);
    // What lies behind the window, then the window's pixels inside its shape.
    wxBitmap behind(size.x, size.y, 24);
    {
        // The inner block ends the memory DC, and with it the selection of the bitmap, before the
        // bitmap is converted.
        wxMemoryDC mem(behind);
        PaintParentBackground(this, mem);
    }
    wxImage out = behind.ConvertToImage();
    const unsigned char* src = own.GetData();
    unsigned char* dst = out.GetData();
    // Both images have the client's size and three bytes per pixel, so one index serves the mask
    // and both buffers.
    for (size_t i = 0; i < visible.size(); ++i)
        if (visible[i]) std::copy(src + i * 3, src + i * 3 + 3, dst + i * 3);
    dc.DrawBitmap(wxBitmap(out), 0, 0);
}
