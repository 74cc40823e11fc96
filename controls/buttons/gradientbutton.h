// The push button with a thin blue rounded frame and a vertical 64-step
// gradient face: orange edges while the mouse rests on it, blue edges
// while it has the focus.
#pragma once

#include "controls/art/pixelcanvas.h"
#include "controls/buttons/ownerdrawbutton.h"

class CGradientButton : public COwnerDrawButton {
public:
    static constexpr COLORREF kFaceColor = 0xF7DFD6;
    static constexpr COLORREF kFrameColor = 0xFF0000;

    // The edge pens: width and colour of the left, right, top and bottom edges.
    struct CEdgePens {
        int widths[4];
        COLORREF colors[4];
    };
    static const CEdgePens kHoverPens;
    static const CEdgePens kFocusPens;

    CGradientButton() = default;
    CGradientButton(wxWindow* parent, wxWindowID id, const wxString& label,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = 0) {
        Create(parent, id, label, pos, size, style);
    }

    // Brush i (0 to 63) of the gradient in a state.
    static COLORREF GradientColor(int i, bool hover, bool lit);
    // The brush of row y (its client coordinate) over a height of h.
    static int GradientIndex(int y, int h);
    // Fills r row by row.
    static void FillGradient(CPixelCanvas& c, const CPixelRect& r, bool hover, bool lit);
    // The pens the edges take: none when neither hovered nor focused; the
    // hover pens when hovered (or not focused), else the focus pens.
    static const CEdgePens* ChoosePens(bool hover, bool focused);

    // The face, frame and edges without the caption.
    wxImage RenderFace(const CDrawItem& item) const;

protected:
    void DrawItem(wxDC& dc, const CDrawItem& item) override;
    wxSize DoGetBestSize() const override;
};
