/*
 * Builds the look of a push button in two layers: DrawItem has RenderFace produce an image of the
 * whole face, then writes the caption over it. RenderFace lays down the frame, then the gradient,
 * then the coloured edges, and the later steps may cover pixels of the earlier ones. The gradient
 * and pen helpers are static and work from their arguments, so the flags in the CDrawItem alone
 * decide how the face looks.
 */
#include "controls/buttons/gradientbutton.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/art/colorhelpers.h"
#include "controls/skin/skinscheme.h"

// A COLORREF keeps blue in the high byte and red in the low one: 0x58C4FA is red 250, green 196,
// blue 88, an orange.
const CGradientButton::CEdgePens CGradientButton::kHoverPens = {
    {3, 3, 2, 2}, {0x58C4FA, 0x6ACAFB, 0x79D2FC, 0x0097E5}};
const CGradientButton::CEdgePens CGradientButton::kFocusPens = {
    {3, 3, 2, 2}, {0xFCC699, 0xFCBDA2, 0xFFC9A2, 0xFFC9A2}};

// Index 0 is white in each state, and a smaller divisor darkens faster. At i = 63 an idle face is
// 234, 234, 243 (blue 240 when lit), a cool grey; a hovered and lit one is 240, 240, 234, where
// blue falls fastest and the tone turns warm.
COLORREF CGradientButton::GradientColor(int i, bool hover, bool lit) {
    int rg, b;
    if (!hover) {
        rg = 255 - i / 3;
        b = lit ? 255 - i / 4 : 255 - i / 5;
    } else {
        rg = 255 - i / 4;
        b = lit ? 255 - i / 3 : 255 - i / 5;
    }
    return RGB(rg, rg, b);
}

int CGradientButton::GradientIndex(int y, int h) {
    if (h <= 0) return 63;
    return std::clamp(y * 63 / h, 0, 63);
}

// The index comes from y itself, not from y - r.top, while h is the height of r. In a button 24
// pixels high, RenderFace passes rows 2 to 21 with h = 20: row 2 takes brush 6, and row 21 works
// out to 66, which GradientIndex clamps to 63.
void CGradientButton::FillGradient(CPixelCanvas& c, const CPixelRect& r, bool hover, bool lit) {
    const int h = r.Height();
    for (int y = r.top; y < r.bottom; ++y)
        c.FillRect({r.left, y, r.right, y + 1}, GradientColor(GradientIndex(y, h), hover, lit));
}

const CGradientButton::CEdgePens* CGradientButton::ChoosePens(bool hover, bool focused) {
    if (!hover && !focused) return nullptr;
    // Past the first test a button without focus must be hovered, so hover wins when both are set.
    return hover || !focused ? &kHoverPens : &kFocusPens;
}

wxImage CGradientButton::RenderFace(const CDrawItem& item) const {
    const int w = item.rect.width, h = item.rect.height;
    CPixelCanvas c(w, h, kFaceColor);
    // The rounded frame: 5 x 5 corners leave the two outer pixels of each
    // corner out and take the one inside.
    c.FillRect({2, 0, w - 2, 1}, kFrameColor);
    c.FillRect({2, h - 1, w - 2, h}, kFrameColor);
    c.FillRect({0, 2, 1, h - 2}, kFrameColor);
    c.FillRect({w - 1, 2, w, h - 2}, kFrameColor);
    for (const wxPoint& p :
         {wxPoint(1, 1), wxPoint(w - 2, 1), wxPoint(1, h - 2), wxPoint(w - 2, h - 2)})
        c.SetPixel(p.x, p.y, kFrameColor);

    const bool lit = item.focused || item.selected || item.isDefault;
    const CPixelRect r{2, 2, w - 2, h - 2};
    FillGradient(c, r, item.hover, lit);
    // The edges go on after the gradient because they cover its rim; they also reach one pixel
    // beyond r, into the ring between gradient and frame.
    if (const CEdgePens* pens = ChoosePens(item.hover, item.focused)) {
        // Wide pens lie across their line: 3 pixels on the sides, 2 on top
        // and bottom.
        c.FillRect({r.left - 1, r.top + 2, r.left + 2, r.bottom}, pens->colors[0]);
        c.FillRect({r.right - 2, r.top + 1, r.right + 1, r.bottom}, pens->colors[1]);
        c.FillRect({r.left - 1, r.top - 1, r.right - 1, r.top + 1}, pens->colors[2]);
        c.FillRect({r.left, r.bottom - 1, r.right - 1, r.bottom + 1}, pens->colors[3]);
    }
    return c.GetImage();
}

void CGradientButton::DrawItem(wxDC& dc, const CDrawItem& item) {
    if (item.rect.IsEmpty()) return;
    dc.DrawBitmap(wxBitmap(RenderFace(item)), item.rect.x, item.rect.y);
    wxRect text(item.rect.x + 2, item.rect.y + 2, item.rect.width - 4, item.rect.height - 4);
    if (item.selected) text.Offset(1, 1);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxString label = GetLabel().Left(260);
    // The face is the button's own light gradient in either scheme.
    const CControlPalette ink = LightArtPalette();
    // The highlight copy is drawn first, so the grey text lands on top of it and looks engraved.
    if (item.disabled) {
        dc.SetTextForeground(ToWxColour(ink.highlight));
        wxRect raised = text;
        raised.Offset(1, 1);
        dc.DrawLabel(label, raised, wxALIGN_CENTER);
        dc.SetTextForeground(ToWxColour(ink.grayText));
    } else {
        dc.SetTextForeground(ToWxColour(ink.text));
    }
    dc.DrawLabel(label, text, wxALIGN_CENTER);
}

wxSize CGradientButton::DoGetBestSize() const {
    wxClientDC dc(const_cast<CGradientButton*>(this));
    dc.SetFont(GetFont());
    const wxSize t = dc.GetTextExtent(wxStripMenuCodes(GetLabel()));
    // The width never drops below 60: a caption of 30 by 15 gives 60 by 27, not 54 by 27.
    return wxSize(std::max(t.x + 24, 60), t.y + 12);
}
