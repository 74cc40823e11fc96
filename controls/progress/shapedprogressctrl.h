// A progress bar whose outline is cut from a bitmap or from a text in a
// large bold italic font, filled from one end in proportion to the
// position, with a sunken one-pixel edge around the shape. A child window
// has no shape of its own here: around the shape it shows what its parent
// paints behind it.
#pragma once

#include <wx/image.h>
#include <wx/region.h>
#include <wx/window.h>

#include <string>
#include <vector>

#include "controls/art/colorhelpers.h"
#include "platform/wintypes.h"

// The region with each of its rectangles grown by dx and dy on every side.
wxRegion InflateRegion(const wxRegion& region, int dx, int dy);

class CShapedProgressCtrl : public wxWindow {
public:
    enum Style {
        kSolidDown = 1,      // solid, filling downward
        kSolidRight = 2,     // solid, filling rightward
        kGradientDown = 3,   // gradient, filling downward
        kGradientRight = 4,  // gradient, filling rightward
    };

    CShapedProgressCtrl() = default;
    ~CShapedProgressCtrl() override;
    // A visible child over (x, y, width, height); a shape, when given, is
    // every pixel of it that is not pure white.
    BOOL Create(wxWindow* parent, int x, int y, int width, int height, const wxImage& shape,
                wxWindowID id);
    // The text in "宋体", bold italic, at the given height becomes the shape;
    // the window takes the text's size and keeps its top-left corner.
    void SetShapeText(const std::string& text, int height);
    void SetRange(int lower, int upper);
    int SetPos(int pos);  // returns the old position
    int SetStep(int step);
    COLORREF SetBkColor(COLORREF color);
    void FreeShape();

    int GetPos() const { return m_nPos; }
    bool HasShape() const { return m_shape.IsOk(); }
    const wxImage& GetShape() const { return m_shape; }

    // How far the fill reaches along an extent, in pixels from the start edge.
    static int FilledExtent(int lower, int upper, int pos, int extent);
    // The window's own pixels and, in *visible, which of them it shows (the
    // shape grown by one pixel); the rest is the parent's.
    wxImage Render(std::vector<bool>* visible) const;

    int m_nStyle = kGradientRight;
    COLORREF m_clrStart = 0xFF0000;
    COLORREF m_clrEnd = 0x0000FF;

private:
    void TakeShape(const wxImage& shape);
    void OnPaint(wxPaintEvent&);

    int m_nLower = 0, m_nUpper = 100, m_nStep = 10, m_nPos = 0;
    COLORREF m_clrBk = GetSysColor(wxSYS_COLOUR_BTNFACE);
    wxImage m_shape;
    wxRegion m_shapeRegion;
    int m_nHeight = 0, m_nWidth = 0;
};
