/*
 * Draws a flat progress bar and keeps its range and position. The setters only store values and
 * ask for a repaint; the clamping and scaling happen in OnPaint, so a position outside the range
 * is kept as given and limited only when drawn.
 */
#include "mainwnd/statusprogress.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace {
// A COLORREF holds red in its lowest byte, so 0x0000FF gives red 255 and 0xFF0000 gives blue 255.
wxColour ColourOf(COLORREF c) {
    return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
}  // namespace

CPlainProgressBar::CPlainProgressBar(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                     const wxSize& size, long style)
    : wxControl(parent, id, pos, size, style | wxBORDER_NONE) {
    // The buffered paint DC in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPlainProgressBar::OnPaint, this);
}

void CPlainProgressBar::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
    m_nPos = lower;
    Refresh();
}

int CPlainProgressBar::SetPos(int pos) {
    const int old = m_nPos;
    m_nPos = pos;
    if (old != pos) Refresh();
    return old;
}

int CPlainProgressBar::SetStep(int step) {
    const int old = m_nStep;
    m_nStep = step;
    return old;
}

void CPlainProgressBar::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    const int range = m_nUpper - m_nLower;
    // An empty range ends here, before the divisions below; at or under the lower bound the bar
    // stays bare, without per-cent text.
    if (range <= 0 || m_nPos <= m_nLower) return;
    const int pos = m_nPos > m_nUpper ? m_nUpper : m_nPos;
    // Widened to 64 bits so that width times position cannot overflow. A 200 pixel bar at 25 of 0
    // to 100 fills 50 pixels.
    const int filled = static_cast<int>(static_cast<long long>(size.GetWidth()) *
                                        (pos - m_nLower) / range);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.GradientFillLinear(wxRect(0, 0, filled, size.GetHeight()), ColourOf(m_clrStart),
                          ColourOf(m_clrEnd));
    if (m_bShowPercent) {
        const wxString text = wxString::Format("%d %%", (pos - m_nLower) * 100 / range);
        dc.SetTextForeground(ColourOf(m_clrText));
        dc.SetFont(GetFont());
        const wxSize t = dc.GetTextExtent(text);
        dc.DrawText(text, (size.GetWidth() - t.GetWidth()) / 2,
                    (size.GetHeight() - t.GetHeight()) / 2);
    }
}
