/*
 * Builds each frame of the bar off screen from the current fields and copies it to the window in
 * one go. A change of range, position or colour updates its fields and asks for a repaint; OnPaint
 * then calls Render, which works out the bar's rectangle, fills it and hands it to DrawHorizontal
 * or DrawVertical for the bevel or the stripes. In striped mode the rectangle is the whole client
 * area and the position plays no part; each stripe timer tick moves the pattern on by a pixel
 * instead.
 */
#include "controls/progress/stripedprogressctrl.h"

#include <wx/dcclient.h>

#include <algorithm>

#include "controls/art/drawhelpers.h"
#include "controls/progress/gradientprogressctrl.h"

// Each lighter or darker shade is derived from the one before it, so the steps of 51 add up going
// away from base.
CStripeShades CStripeShades::Make(COLORREF base, COLORREF darkShadow, COLORREF shadow) {
    CStripeShades s;
    s.base = base;
    s.lighter1 = LightenColor(base, 51);
    s.lighter2 = LightenColor(s.lighter1, 51);
    s.lighter3 = LightenColor(s.lighter2, 51);
    s.darker1 = DarkenColor(base, 51);
    s.darker2 = DarkenColor(s.darker1, 51);
    s.darkShadow = darkShadow;
    s.shadow = shadow;
    // Half way from shadow to dark shadow in one channel. The difference can be negative and the
    // shift rounds it down: 160 and 105 give -55, then -28, so 132.
    auto mid = [](int sh, int dk) { return (sh + ((dk - sh) >> 1)) & 0xFF; };
    s.middleShadow = RGB(mid(GetRValue(shadow), GetRValue(darkShadow)),
                         mid(GetGValue(shadow), GetGValue(darkShadow)),
                         mid(GetBValue(shadow), GetBValue(darkShadow)));
    return s;
}

CStripedProgressCtrl::CStripedProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                           const wxSize& size, long style) {
    Create(parent, id, pos, size, style);
}

CStripedProgressCtrl::~CStripedProgressCtrl() {
    m_timer.Stop();
}

bool CStripedProgressCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                  const wxSize& size, long style) {
    // Comes before the window exists so that the first paint already finds its shades; the zeros
    // they start with would paint black.
    MakeShades();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE)) return false;
    Bind(wxEVT_PAINT, &CStripedProgressCtrl::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, OnEraseBkgndNoErase);
    Bind(wxEVT_LEFT_DOWN, &CStripedProgressCtrl::OnLeftDown, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        Refresh(false);
    });
    // A wxTimer without an owner sends its events to itself, so the handler is bound on the timer.
    // m_nTimerId tells OnTimer which id the last SetTimer asked for.
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(m_nTimerId); });
    return true;
}

void CStripedProgressCtrl::MakeShades() {
    m_shades = CStripeShades::Make(m_clrBase, GetSysColor(wxSYS_COLOUR_3DDKSHADOW),
                                   GetSysColor(wxSYS_COLOUR_BTNSHADOW));
}

void CStripedProgressCtrl::SetBarColor(COLORREF color) {
    m_clrBase = color;
    MakeShades();
    RedrawNow();
}

void CStripedProgressCtrl::RedrawNow() {
    if (!GetHandle()) return;
    Refresh(false);
    Update();
}

void CStripedProgressCtrl::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
    // Pulls the old position into the new range. The Refresh after it is unconditional because the
    // length changes even where the position stays: 50 is half of 100 but a quarter of 200.
    SetPos(m_nPos);
    Refresh(false);
}

int CStripedProgressCtrl::SetPos(int pos) {
    const int old = m_nPos;
    // std::clamp needs its lower bound first, and a range may be given reversed.
    m_nPos = std::clamp(pos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
    if (m_nPos != old) Refresh(false);
    return old;
}

int CStripedProgressCtrl::SetStep(int step) {
    const int old = m_nStep;
    m_nStep = step;
    return old;
}

int CStripedProgressCtrl::StepIt() {
    // Added in 64 bits so that a large step cannot overflow. Going past the end starts over: with
    // 0 to 100 and a step of 10, 90 moves to 100 and shows a full bar, and the next step moves to
    // 0.
    long long next = static_cast<long long>(m_nPos) + m_nStep;
    if (next > m_nUpper || next < m_nLower) next = m_nLower;
    return SetPos(static_cast<int>(next));
}

void CStripedProgressCtrl::SetTimer(UINT id, UINT ms) {
    m_nTimerId = id;
    m_timer.Start(std::max<UINT>(1, ms));
}

void CStripedProgressCtrl::KillTimer(UINT id) {
    if (id == m_nTimerId) m_timer.Stop();
}

void CStripedProgressCtrl::OnTimer(UINT id) {
    if (id != kStripeTimer) return;
    // The timer rests during the repaint and starts again after it, so the pause is counted from
    // the end of the drawing. The owner's own interval thus holds for the first tick only.
    KillTimer(kStripeTimer);
    // The stripes repeat every 20 pixels, so an offset of 20 would look the same as 0 and the wrap
    // does not show.
    m_nStripeOffset = m_nStripeOffset >= 19 ? 0 : m_nStripeOffset + 1;
    RedrawNow();
    SetTimer(kStripeTimer, kStripeInterval);
}

void CStripedProgressCtrl::DrawHorizontal(CPixelCanvas& c, const CPixelRect& bar,
                                          const CStripeShades& s, bool striped, int offset) {
    const int a = bar.left, b = bar.top, cc = bar.right, d = bar.bottom;
    if (a == cc) return;
    if (striped) {
        const int h = d - b;
        const COLORREF pens[10] = {s.darker2,  s.darker1,  s.base,     s.lighter1, s.lighter2,
                                   s.lighter3, s.lighter2, s.lighter1, s.base,     s.darker1};
        // Two bands beyond the whole periods keep the top edge striped up to the right end at
        // every offset. A width of 100 gives 7 bands; at offset 0 their top ends start at a - 19,
        // a + 1 and so on up to a + 101.
        const int count = (cc - a) / 20 + 2;
        const int x0 = offset + a + h - 19;
        for (int n = 0; n < count; ++n)
            for (int k = 0; k < 10; ++k) {
                if (k == 5) continue;  // the fill shows through
                const int x = x0 + n * 20 + k;
                c.Line(x - h, b, x, d, pens[k]);
            }
        return;
    }
    // The bevel runs from light in the middle to dark at the edges. For b = 0 and d = 14 the rows
    // are darker1 at 0, base at 1, lighter1 at 2, lighter2 at 3, the fill from 4 to 8, then
    // lighter2, lighter1, base, darker1 and darker2 at 9 to 13.
    c.Line(a + 2, d - 4, cc - 2, d - 4, s.lighter1);
    c.Line(a + 2, b + 2, cc - 2, b + 2, s.lighter1);
    c.SetPixel(a + 1, d - 3, s.lighter1);
    c.SetPixel(a + 1, b + 1, s.lighter1);

    c.Polyline({{a + 2, d - 5}, {cc - 3, d - 5}, {cc - 3, b + 3}, {a + 1, b + 3}}, s.lighter2);
    c.SetPixel(a + 1, d - 4, s.lighter2);
    c.SetPixel(a + 1, b + 2, s.lighter2);

    c.Polyline({{a, d - 1}, {a, b}, {a + 2, b}}, s.base);
    c.SetPixel(a + 1, d - 2, s.base);
    c.Line(a + 2, d - 3, cc - 2, d - 3, s.base);
    c.Line(a + 2, b + 1, cc - 1, b + 1, s.base);

    c.Polyline({{a + 2, d - 2}, {cc - 2, d - 2}, {cc - 2, b + 1}}, s.darker1);
    c.Line(a + 2, b, cc, b, s.darker1);
    c.SetPixel(a + 1, d - 1, s.darker1);

    c.Polyline({{a + 2, d - 1}, {cc - 1, d - 1}, {cc - 1, b}}, s.darker2);

    // A two-pixel shadow just right of the bar. It falls on the unfilled part, and beyond the
    // canvas once the bar spans the full width.
    c.Line(cc, b, cc, d, s.middleShadow);
    c.Line(cc + 1, b, cc + 1, d, s.shadow);
}

void CStripedProgressCtrl::DrawVertical(CPixelCanvas& c, const CPixelRect& bar,
                                        const CStripeShades& s, bool striped, int offset) {
    const int l = bar.left, t = bar.top, r = bar.right, btm = bar.bottom;
    if (t == btm) return;
    if (striped) {
        // k from -1 to 8; k = 4 shows the fill.
        const COLORREF pens[10] = {s.darker2,  s.darker1,  s.base,     s.lighter1, s.lighter2,
                                   s.lighter3, s.lighter2, s.lighter1, s.base,     s.darker1};
        const int count = (btm - t) / 20 + 2;
        // The offset is subtracted, so the stripes climb from the bottom as it grows, the way a
        // vertical bar fills.
        const int y0 = btm - offset + 1;
        for (int n = 0; n < count; ++n)
            for (int k = -1; k <= 8; ++k) {
                if (k == 4) continue;
                const int y = y0 - n * 20 + k;
                c.Line(l, y, r + 1, y + (r - l) + 1, pens[k + 1]);
            }
        return;
    }
    // Too short for the bevel: at a height of 3, btm - 3 equals t and lies above u, so the side
    // strokes would run the wrong way.
    if (btm - t < 4) {
        c.Rectangle(bar, s.darker1, s.base);
        return;
    }
    const int u = t + 1;
    c.Polyline({{l, u}, {l, t}, {r, t}}, s.base);
    c.Line(l + 1, btm - 2, l + 1, u, s.base);
    c.Line(r - 3, btm - 3, r - 3, u, s.base);
    c.SetPixel(r - 2, u, s.base);

    c.Line(l + 2, btm - 3, l + 2, u, s.lighter1);
    c.Line(r - 4, btm - 3, r - 4, u, s.lighter1);
    c.SetPixel(l + 1, u, s.lighter1);
    c.SetPixel(r - 3, u, s.lighter1);

    c.Line(l + 3, btm - 3, l + 3, u, s.lighter2);
    c.Line(r - 5, btm - 3, r - 5, u, s.lighter2);
    c.SetPixel(l + 2, u, s.lighter2);
    c.SetPixel(r - 4, u, s.lighter2);

    c.Line(l, btm - 1, l, u, s.darker1);
    c.Polyline({{l + 2, btm - 2}, {r - 2, btm - 2}, {r - 2, u}}, s.darker1);
    c.SetPixel(r - 1, u, s.darker1);

    c.Polyline({{l + 1, btm - 1}, {r - 1, btm - 1}, {r - 1, u}}, s.darker2);
}

wxImage CStripedProgressCtrl::Render(const wxSize& client) const {
    CPixelCanvas canvas(client.x, client.y, kFillColor);
    const bool vertical = HasFlag(PBS_VERTICAL);
    CPixelRect bar{0, 0, client.x, client.y};
    if (!m_bStriped) {
        // The length follows the position; an empty range shows no bar.
        const long long span = static_cast<long long>(m_nUpper) - m_nLower;
        const long long done = static_cast<long long>(m_nPos) - m_nLower;
        const int extent = vertical ? client.y : client.x;
        // Multiplied before dividing to keep the fraction: position 50 of 0 to 200 on 300 pixels
        // gives 75. In a reversed range both done and span are negative and the signs cancel.
        const int length =
            span == 0 ? 0
                      : static_cast<int>(std::clamp<long long>(done * extent / span, 0, extent));
        if (vertical)
            bar.top = bar.bottom - length;
        else
            bar.right = length;
    }
    // The same shade as the pen that both stripe loops skip, so the gap they leave completes the
    // band.
    canvas.FillRect(bar, m_shades.lighter3);
    if (vertical)
        DrawVertical(canvas, bar, m_shades, m_bStriped, m_nStripeOffset);
    else
        DrawHorizontal(canvas, bar, m_shades, m_bStriped, m_nStripeOffset);
    return canvas.GetImage();
}

void CStripedProgressCtrl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;
    dc.DrawBitmap(wxBitmap(Render(size)), 0, 0);
}

void CStripedProgressCtrl::OnLeftDown(wxMouseEvent& e) {
    if (!m_bForwardClicks || !GetParent()) {
        e.Skip();
        return;
    }
    // The parent sees the press at the bar's own client point.
    wxMouseEvent press(e);
    // The copy names this bar as its source, so a parent with several bars can tell which one was
    // pressed.
    press.SetEventObject(this);
    press.SetId(GetId());
    GetParent()->GetEventHandler()->ProcessEvent(press);
}
