/*
 * Paints a captioned frame of two parallel lines over the parent's background. The frame rectangle
 * is worked out from the window size and the extended style at creation and again on each resize,
 * and OnPaint reads it from m_rcFrame. ComputeLayout then places the top line and the caption's
 * gap for the measured text. Both calculations are static and work on their arguments alone, so
 * they can be checked without a window.
 */
#include "controls/skin/colorgroupbox.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/art/colorhelpers.h"
#include "controls/markup/wxtext.h"
#include "controls/skin/backgroundprovider.h"
#include "controls/skin/skinscheme.h"

namespace {

COLORREF FromColour(const wxColour& c) {
    return RGB(c.Red(), c.Green(), c.Blue());
}
}  // namespace

CColorGroupBox::CColorGroupBox() {
    m_crDefaultOuter = FromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    m_crDefaultInner = FromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    m_crOuter = m_crDefaultOuter;
    m_crInner = m_crDefaultInner;
    m_font = wxFont(wxFontInfo(10).FaceName(wxString::FromUTF8("宋体")));
}

CColorGroupBox::CColorGroupBox(wxWindow* parent, wxWindowID id, const std::string& caption,
                               const wxPoint& pos, const wxSize& size, UINT style, DWORD exStyle)
    : CColorGroupBox() {
    Create(parent, id, caption, pos, size, style, exStyle);
}

CColorGroupBox::~CColorGroupBox() = default;

bool CColorGroupBox::Create(wxWindow* parent, wxWindowID id, const std::string& caption,
                            const wxPoint& pos, const wxSize& size, UINT style, DWORD exStyle) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE)) return false;
    SetLabel(WxFromUtf8(caption));
    m_nStyle = style;
    m_dwExStyle = exStyle;
    // Reads the label, m_nStyle and m_dwExStyle, so it has to come after all three are set.
    PreSubclassWindow();
    Bind(wxEVT_PAINT, &CColorGroupBox::OnPaint, this);
    Bind(wxEVT_SIZE, &CColorGroupBox::OnSize, this);
    return true;
}

wxRect CColorGroupBox::ComputeFrameRect(const wxRect& window, DWORD exStyle) {
    int l = window.GetLeft(), t = window.GetTop();
    int r = window.GetRight() + 1, b = window.GetBottom() + 1;  // exclusive edges
    // Moves each side in by the given amount but takes one back on the left. For a 100 x 50 window
    // at 0,0 with WS_EX_CLIENTEDGE, by is 3 and the edges become 2, 3, 97 and 47, a frame 95 wide
    // and 44 high.
    auto shrink = [&](int by) {
        l += by;
        t += by;
        r -= by;
        b -= by;
        --l;
    };
    if (exStyle & WS_EX_DLGMODALFRAME) shrink(2 * kEdge);
    if (exStyle & WS_EX_CLIENTEDGE) shrink(kEdge + 1);
    if (exStyle & WS_EX_STATICEDGE) shrink(2 * kBorder);
    // The two styles together shrink the frame twice, by 4 and then by 3; the right edge gets one
    // pixel back, so a width of 100 ends at 94.
    if ((exStyle & WS_EX_CLIENTEDGE) && (exStyle & WS_EX_DLGMODALFRAME)) ++r;
    return wxRect(wxPoint(l, t), wxPoint(r - 1, b - 1));
}

CColorGroupBox::CLayout CColorGroupBox::ComputeLayout(const wxRect& frame, int h0, int cx,
                                                      UINT alignment, int inset, int lineWidth) {
    (void)lineWidth;
    const int L = frame.GetLeft(), T = frame.GetTop(), R = frame.GetRight() + 1;
    CLayout g;
    // Half the caption height below the frame's top, less one: T = 0 and h0 = 16 give 7.
    g.lineY = T + h0 / 2 - 1;
    switch (alignment) {
        case BS_RIGHT:
            // The inset is kept free between the gap and the right edge: R = 200, cx = 50 and
            // inset = 8 give a gap from 142 to 192.
            g.captionStart = R - inset - cx;
            g.captionEnd = R - inset;
            break;
        case BS_CENTER:
            // Centred within the frame (its left edge counts too).
            g.captionStart = L + (R - L - cx) / 2;
            g.captionEnd = g.captionStart + cx;
            break;
        default:
            g.captionStart = L + inset;
            g.captionEnd = g.captionStart + cx;
            break;
    }
    return g;
}

void CColorGroupBox::PreSubclassWindow() {
    m_strCaption = GetLabel().utf8_string();
    // BS_CENTER is 0x300, the bits of BS_LEFT and BS_RIGHT together, so it also serves as the mask
    // for the alignment. A style with neither bit falls back to BS_LEFT below.
    const UINT align = m_nStyle & BS_CENTER;
    m_nAlignment = (align == BS_RIGHT || align == BS_CENTER) ? align : BS_LEFT;
    m_rcFrame = ComputeFrameRect(wxRect(GetSize()), m_dwExStyle);
}

void CColorGroupBox::OnSize(wxSizeEvent& e) {
    e.Skip();
    m_rcFrame = ComputeFrameRect(wxRect(GetSize()), m_dwExStyle);
    Refresh();
}

void CColorGroupBox::SetFrameColors(COLORREF outer, COLORREF inner, BOOL redraw) {
    // Zero is also the value of black, so passing black selects the default colour.
    m_crOuter = outer ? outer : m_crDefaultOuter;
    m_crInner = inner ? inner : m_crDefaultInner;
    if (redraw) Refresh(false);
}

void CColorGroupBox::SetTextColor(COLORREF color, BOOL redraw) {
    m_crText = color;
    if (redraw) Refresh(true);
}

void CColorGroupBox::GetPaintColors(COLORREF& outer, COLORREF& inner) const {
    const bool enabled = IsEnabled();
    outer = enabled ? m_crOuter : m_crDefaultOuter;
    inner = enabled ? m_crInner : m_crDefaultInner;
}

void CColorGroupBox::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    PaintParentBackground(this, dc);
    // The blanks are measured with the caption, so the gap leaves some room between the text and
    // the line ends.
    const std::string text = " " + m_strCaption + " ";
    const wxString wtext = WxFromUtf8(text);
    dc.SetFont(GetFont());
    const int windowH = dc.GetTextExtent(wtext).y;
    dc.SetFont(m_font);
    const wxSize ext = dc.GetTextExtent(wtext);
    // The line runs through the caption's middle; a caption font taller than
    // the window's moves it down, so the caption's top stays inside.
    const int h0 = std::max(windowH, ext.y);
    const int w = m_nLineWidth;
    const CLayout g = ComputeLayout(m_rcFrame, h0, ext.x, m_nAlignment, m_nInset, w);
    const int L = m_rcFrame.GetLeft(), R = m_rcFrame.GetRight() + 1;
    const int B = m_rcFrame.GetBottom() + 1;
    const int y = g.lineY;

    COLORREF outer, inner;
    GetPaintColors(outer, inner);
    wxPen outerPen(ToWxColour(outer), w);
    outerPen.SetCap(wxCAP_PROJECTING);
    wxPen innerPen(ToWxColour(inner), w);
    innerPen.SetCap(wxCAP_PROJECTING);

    // The outer line round the frame, leaving the caption's gap.
    dc.SetPen(outerPen);
    // Runs from the gap's left end along the top, down the left side, along the bottom, up the
    // right side and back to the gap's right end. The path stays open, which is what leaves the
    // caption free.
    const wxPoint outerPath[] = {{g.captionStart, y}, {L, y},     {L, B - w},
                                 {R - w, B - w},      {R - w, y}, {g.captionEnd, y}};
    dc.DrawLines(6, outerPath);
    // The inner (light) line beside it.
    dc.SetPen(innerPen);
    // At the top and left the light line lies one line width inside the outer one; at the bottom
    // and right, in the next path, it lies one line width outside. This offset makes the frame
    // look etched.
    const wxPoint innerLeft[] = {{g.captionStart, y + w}, {L + w, y + w}, {L + w, B - 2 * w}};
    dc.DrawLines(3, innerLeft);
    const wxPoint innerBottom[] = {{L + w, B}, {R, B}, {R, y + w}};
    dc.DrawLines(3, innerBottom);
    dc.DrawLine(R - 2 * w, y + w, g.captionEnd, y + w);

    if (!m_strCaption.empty()) {
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const int top = y - ext.y / 2;
        const bool dark = IsDarkBehind(this);
        if (IsEnabled()) {
            // The caption's own colour, lifted where it would not read on a
            // dark ground.
            const CSkinScheme& scheme = GetSkinScheme();
            dc.SetTextForeground(ToWxColour(
                dark ? SchemeTextColor(scheme, m_crText, scheme.dialogGround) : m_crText));
            dc.DrawText(wtext, g.captionStart, top);
        } else {
            // Embossed, as the system draws disabled text.
            const CControlPalette ink = PaletteOn(dark);
            // The highlight goes first, one pixel down and right, so that the grey text drawn
            // after it lies on top and only a light rim shows.
            dc.SetTextForeground(ToWxColour(ink.highlight));
            dc.DrawText(wtext, g.captionStart + 1, top + 1);
            dc.SetTextForeground(ToWxColour(ink.grayText));
            dc.DrawText(wtext, g.captionStart, top);
        }
    }
}
