/*
 * Draws a push button with an optional bitmap, caption and drop-down arrow part, and tells the
 * parent which part was clicked. Layout holds the geometry: RenderFace and DrawItem both call it
 * with the same inputs, so the frame and arrow of the one fit the bitmap and caption of the other.
 * OnPress notes in m_bArrowPressed whether the arrow part was hit; painting and OnClicked read
 * that flag and OnRelease clears it, so OnRelease has to come after OnClicked.
 */
#include "controls/buttons/multistylebutton.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/art/colorhelpers.h"
#include "controls/buttons/gradientbutton.h"
#include "controls/markup/textmeasurer.h"
#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/skin/skinscheme.h"

namespace {

// Measures in the DC's own font.
class CCurrentFontMeasurer : public ITextMeasurer {
public:
    // The DC is held by reference, so it must outlive the measurer and already have the caption's
    // font selected.
    explicit CCurrentFontMeasurer(wxDC& dc) : m_dc(dc) {}
    // Ignored on purpose of the class: a font set here would make the measured widths differ from
    // the text DrawItem draws with the same DC.
    void SetFont(const CTextFont&) override {}
    int GetTextWidth(const std::string& text) override {
        return m_dc.GetTextExtent(WxFromUtf8(text)).x;
    }
    int GetLineHeight() override { return m_dc.GetCharHeight(); }
    int GetAscent() override { return m_dc.GetCharHeight(); }

private:
    wxDC& m_dc;
};

// The classic two-pixel frame: raised, or sunk when pressed in.
void Frame(CPixelCanvas& c, const CPixelRect& r, bool sunk, const CControlPalette& ink) {
    const COLORREF hi = ink.highlight;
    const COLORREF light = ink.light;
    const COLORREF shadow = ink.shadow;
    const COLORREF dark = ink.darkShadow;
    // Sinking swaps the roles: the dark colours move to the top and left, the bright ones to the
    // bottom and right.
    const COLORREF outerTL = sunk ? dark : hi, outerBR = sunk ? hi : dark;
    const COLORREF innerTL = sunk ? shadow : light, innerBR = sunk ? light : shadow;
    auto box = [&](const CPixelRect& b, COLORREF tl, COLORREF br) {
        // On a very small button the inner box can shrink to nothing, and its lines would then
        // fall outside it.
        if (b.IsEmpty()) return;
        c.FillRect({b.left, b.bottom - 1, b.right, b.bottom}, br);
        c.FillRect({b.right - 1, b.top, b.right, b.bottom}, br);
        // The top and left lines stop one pixel short, so the top-right and bottom-left corner
        // pixels keep the bottom-right colour.
        c.FillRect({b.left, b.top, b.right - 1, b.top + 1}, tl);
        c.FillRect({b.left, b.top, b.left + 1, b.bottom - 1}, tl);
    };
    box(r, outerTL, outerBR);
    box(r.Deflated(1, 1), innerTL, innerBR);
}

}  // namespace

void CMultiStyleButton::SetDrawStyle(UINT style) {
    // A value out of range leaves the old style in force, without a repaint.
    if (style > 11) return;
    m_nDrawStyle = style;
    // Kept in step with the style here, since press handling, layout and painting test this flag
    // rather than the style number.
    m_bDropDown = style == kDropDownStyle;
    Refresh();
}

void CMultiStyleButton::SetTextAlign(UINT alignment) {
    if (alignment > 3) return;
    m_nTextAlign = alignment;
    Refresh();
}

void CMultiStyleButton::SetFocusStyle(UINT style) {
    // Style 1 draws a focus rectangle in DrawItem, style 2 a dark outline in RenderFace, and 0
    // shows no focus mark.
    if (style > 2) return;
    m_nFocusStyle = style;
    Refresh();
}

void CMultiStyleButton::SetImage(UINT bitmapId, COLORREF transparent) {
    m_nBitmapId = bitmapId;
    m_clrTransparent = transparent;
    // DoGetBestSize counts the bitmap's width, so a cached best size would be stale.
    InvalidateBestSize();
    Refresh();
}

void CMultiStyleButton::SetGradient(BOOL gradient) {
    m_bGradient = gradient != 0;
    Refresh();
}

void CMultiStyleButton::OnPress(const wxPoint& at) {
    // The part is fixed at the press, and only a drop-down button can have its arrow part hit.
    m_bArrowPressed = m_bDropDown && OnArrowPart(at.x, GetClientSize().x);
}

void CMultiStyleButton::OnClicked() {
    // The parent may ask which part was pressed while it handles the click.
    wxCommandEvent evt(wxEVT_BUTTON, GetId());
    evt.SetEventObject(this);
    // The handlers get 1 for the arrow part and 0 for the body.
    evt.SetInt(m_bArrowPressed ? 1 : 0);
    ProcessWindowEvent(evt);
}

void CMultiStyleButton::OnRelease() {
    m_bArrowPressed = false;
    Refresh();
}

// Places the parts from the sizes and flags alone. For a client of 100 by 24 with a 16 by 16
// bitmap, the bitmap goes to 5, 4 and the caption spans x 21 to 95. With a drop-down part the
// caption ends at 88, the separator covers columns 85 and 86, and the arrow starts at 90, 16.
// Right and bottom bounds are exclusive.
CMultiStyleButton::CLayout CMultiStyleButton::Layout(const wxSize& client, const wxSize& bitmap,
                                                     bool selected, bool arrowPressed,
                                                     bool dropDown) {
    CLayout l;
    const int right = client.x, bottom = client.y;
    // A press on the arrow part leaves bitmap and caption in place; a press on the body shifts
    // them by one pixel.
    const bool moveBody = selected && !arrowPressed;
    // The outer frame of a drop-down button stays raised even while pressed; a press on its arrow
    // part shows as a sunk frame around that part instead.
    l.frameSunk = selected && !dropDown;
    if (arrowPressed) l.pressedPart = {right - kArrowPartWidth, 0, right, bottom - 1};
    int captionLeft = 0;
    if (bitmap.x > 0) {
        l.bitmap = wxPoint(5, (client.y - bitmap.y) / 2);
        if (moveBody) l.bitmap += wxPoint(1, 1);
        captionLeft = 5 + bitmap.x;
    }
    int captionRight = right - 5;
    if (dropDown) {
        l.arrow = wxPoint(right - 10, bottom - 8);
        if (selected || arrowPressed) l.arrow += wxPoint(1, 1);
        l.separator = !arrowPressed;
        l.separatorRect = {right - 15, 3, right - 13, bottom - 3};
        captionRight = right - 12;
    }
    // Without room the caption keeps its default rectangle, which DrawItem tests for emptiness
    // before drawing text.
    if (captionRight > captionLeft) l.caption = {captionLeft, 0, captionRight, bottom};
    if (moveBody) l.captionOffset = wxPoint(1, 1);
    return l;
}

// Shortens UTF-8 text until it fits with three dots appended, measuring again after each character
// dropped. Bytes of the form 10xxxxxx continue a character, so the cut backs up to the lead byte:
// "café" ends in C3 A9 and loses both, leaving "caf". Text that fits comes back unchanged. When
// not even one character fits, the dots are returned although they may be wider than the width;
// DrawItem clips them.
std::string CMultiStyleButton::EllipsizeEnd(const std::string& text, int width,
                                            ITextMeasurer& measurer) {
    if (measurer.GetTextWidth(text) <= width) return text;
    std::string cut = text;
    while (!cut.empty()) {
        // Drop one whole character (a UTF-8 sequence) from the end.
        size_t n = cut.size() - 1;
        while (n > 0 && (static_cast<unsigned char>(cut[n]) & 0xC0) == 0x80) --n;
        cut.erase(n);
        if (measurer.GetTextWidth(cut + "...") <= width) return cut + "...";
    }
    return "...";
}

wxImage CMultiStyleButton::RenderFace(const CDrawItem& item) const {
    const wxSize size = item.rect.GetSize();
    const wxImage bitmap = m_nBitmapId ? LoadResourceImage(m_nBitmapId) : wxImage();
    const CLayout l = Layout(size, bitmap.IsOk() ? bitmap.GetSize() : wxSize(0, 0), item.selected,
                             m_bArrowPressed, m_bDropDown);
    const CControlPalette ink = Palette();
    CPixelCanvas c(size.x, size.y, ink.face);
    CPixelRect all{0, 0, size.x, size.y};
    // Hover and lit are passed as false, so this face keeps the idle gradient in every state. The
    // two pixels left free around it are for the frame.
    if (m_bGradient) CGradientButton::FillGradient(c, all.Deflated(2, 2), false, false);
    const bool darkFrame = m_nFocusStyle == 2 && (item.focused || item.isDefault);
    if (darkFrame) {
        c.Rectangle(all, 0, ink.face);
        // The gradient is laid again because Rectangle was given the face colour for the area. It
        // now starts three pixels in: one for the outline and two for the frame, which moves
        // inward with it.
        if (m_bGradient) CGradientButton::FillGradient(c, all.Deflated(3, 3), false, false);
        all = all.Deflated(1, 1);
    }
    Frame(c, all, l.frameSunk, ink);
    if (!l.pressedPart.IsEmpty()) {
        // Filled after the main frame, to cover the stretch that crosses the arrow part, and
        // before the sunk frame, whose inner line lies in the filled area.
        c.FillRect(l.pressedPart.Deflated(1, 1), ink.face);
        Frame(c, l.pressedPart, true, ink);
    }
    if (m_bDropDown) {
        const COLORREF arrow = item.disabled ? ink.grayText : ink.text;
        for (int row = 0; row < 3; ++row) {
            const int x = l.arrow.x + row, y = l.arrow.y + row;
            // Each row starts one pixel further right and is two shorter, 5, 3 and 1 pixels wide,
            // which makes a triangle pointing down.
            c.FillRect({x, y, x + 5 - 2 * row, y + 1}, arrow);
        }
        if (l.separator) {
            const CPixelRect& s = l.separatorRect;
            // A shadow column beside a highlight column reads as an engraved groove.
            c.FillRect({s.left, s.top, s.left + 1, s.bottom}, ink.shadow);
            c.FillRect({s.right - 1, s.top, s.right, s.bottom}, ink.highlight);
        }
    }
    return c.GetImage();
}

CControlPalette CMultiStyleButton::Palette() const {
    // The gradient face is the program's own light art; the plain one is
    // the system's face.
    return m_bGradient ? LightArtPalette() : SystemPalette();
}

void CMultiStyleButton::DrawItem(wxDC& dc, const CDrawItem& item) {
    if (item.rect.IsEmpty()) return;
    const CControlPalette ink = Palette();
    dc.DrawBitmap(wxBitmap(RenderFace(item)), item.rect.x, item.rect.y);
    wxImage bitmap = m_nBitmapId ? LoadResourceImage(m_nBitmapId) : wxImage();
    // The inputs must stay the same as in RenderFace, or bitmap and caption would no longer line
    // up with the face just drawn.
    const CLayout l = Layout(item.rect.GetSize(), bitmap.IsOk() ? bitmap.GetSize() : wxSize(0, 0),
                             item.selected, m_bArrowPressed, m_bDropDown);
    if (bitmap.IsOk()) {
        const unsigned char kr = GetRValue(m_clrTransparent), kg = GetGValue(m_clrTransparent),
                            kb = GetBValue(m_clrTransparent);
        if (item.disabled) {
            // Embossed: every pixel that is neither white nor transparent,
            // first in the light colour one pixel down and right, then in
            // the shadow colour in place.
            wxImage shape(bitmap.GetWidth(), bitmap.GetHeight());
            shape.SetMaskColour(kr, kg, kb);
            for (int y = 0; y < bitmap.GetHeight(); ++y)
                for (int x = 0; x < bitmap.GetWidth(); ++x) {
                    const unsigned char r = bitmap.GetRed(x, y), g = bitmap.GetGreen(x, y),
                                        b = bitmap.GetBlue(x, y);
                    const bool ink =
                        !(r == kr && g == kg && b == kb) && !(r == 255 && g == 255 && b == 255);
                    // Pixels to be drawn become black and the rest take the mask colour, so the
                    // passes below can swap black for their own tint.
                    shape.SetRGB(x, y, ink ? 0 : kr, ink ? 0 : kg, ink ? 0 : kb);
                }
            for (int pass = 0; pass < 2; ++pass) {
                const wxColour c = ToWxColour(pass == 0 ? ink.highlight : ink.shadow);
                // Each pass tints a fresh copy, because the first tint would use up the black that
                // the second one looks for.
                wxImage tinted = shape.Copy();
                tinted.Replace(0, 0, 0, c.Red(), c.Green(), c.Blue());
                dc.DrawBitmap(wxBitmap(tinted), l.bitmap.x + (pass == 0), l.bitmap.y + (pass == 0),
                              true);
            }
        } else {
            bitmap.SetMaskColour(kr, kg, kb);
            dc.DrawBitmap(wxBitmap(bitmap), l.bitmap.x, l.bitmap.y, true);
        }
    }
    if (!l.caption.IsEmpty() && !GetLabel().empty()) {
        CCurrentFontMeasurer measurer(dc);
        const wxString text = wxString::FromUTF8(
            EllipsizeEnd(std::string(GetLabel().utf8_str()), l.caption.Width(), measurer));
        const wxSize t = dc.GetTextExtent(text);
        int x = l.caption.left;
        // Other alignments start at the left of the caption box, as does text that fills it or is
        // wider.
        if (m_nTextAlign == kAlignCenter && t.x < l.caption.Width())
            x += (l.caption.Width() - t.x) / 2;
        const int y = (l.caption.Height() - t.y) / 2;
        const wxPoint at = wxPoint(x, y) + l.captionOffset;
        // One pixel wider than the caption box, so that text filling it is not cut when a press
        // shifts it right.
        wxDCClipper clip(dc, wxRect(l.caption.left, 0, l.caption.Width() + 1, item.rect.height));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        if (item.disabled) {
            dc.SetTextForeground(ToWxColour(ink.highlight));
            dc.DrawText(text, at + wxPoint(1, 1));
            dc.SetTextForeground(ToWxColour(ink.grayText));
        } else {
            dc.SetTextForeground(ToWxColour(ink.text));
        }
        dc.DrawText(text, at);
    }
    // Drawn last so that nothing covers it, and three pixels in to stay clear of the two-pixel
    // frame.
    if (m_nFocusStyle == 1 && item.focused)
        wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(item.rect).Deflate(3));
}

wxSize CMultiStyleButton::DoGetBestSize() const {
    wxClientDC dc(const_cast<CMultiStyleButton*>(this));
    dc.SetFont(GetFont());
    const wxSize t = dc.GetTextExtent(GetLabel());
    const wxImage bitmap = m_nBitmapId ? LoadResourceImage(m_nBitmapId) : wxImage();
    const int bw = bitmap.IsOk() ? bitmap.GetWidth() + 5 : 0;
    // The 5 before the bitmap and the 12 or 5 after the caption match the margins in Layout, and 8
    // more leave some air. A caption of 40 by 15 with a 16-pixel bitmap gives 74 by 25, or 81 by
    // 25 with the drop-down part.
    return wxSize(bw + t.x + (m_bDropDown ? 12 : 5) + 8, std::max(t.y + 10, 22));
}
