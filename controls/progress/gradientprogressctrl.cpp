/*
 * Paints a bar that shades from one colour to another, with the percentage over it on request.
 * OnPaint has RenderBar build the image: BarLength turns the position into pixels, ComputeBands
 * cuts the gradient into flat strips, and DrawGradient fills those and the background after them.
 * A length of -1 means there is no bar, and then the text is left out as well.
 */
#include "controls/progress/gradientprogressctrl.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controls/art/drawhelpers.h"

CGradientProgressCtrl::CGradientProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                             const wxSize& size, long style) {
    Create(parent, id, pos, size, style);
}

bool CGradientProgressCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size, long style) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE)) return false;
    Bind(wxEVT_PAINT, &CGradientProgressCtrl::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, OnEraseBkgndNoErase);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        Refresh(false);
    });
    return true;
}

void CGradientProgressCtrl::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
    m_nPos = lower;
    Refresh(false);
}

// Stores the position as given, even outside the range; BarLength limits the bar when it is drawn.
int CGradientProgressCtrl::SetPos(int pos) {
    const int old = m_nPos;
    m_nPos = pos;
    if (old != pos) Refresh(false);
    return old;
}

int CGradientProgressCtrl::SetStep(int step) {
    const int old = m_nStep;
    m_nStep = step;
    return old;
}

int CGradientProgressCtrl::StepIt() {
    // Summed in 64 bits so that a large step can't overflow. Passing either end restarts at the
    // lower one: in 0 to 100 with a step of 10, 90 goes to 100, but 95 goes to 0.
    long long next = static_cast<long long>(m_nPos) + m_nStep;
    if (next > m_nUpper || next < m_nLower) next = m_nLower;
    return SetPos(static_cast<int>(next));
}

// Position 50 in 0 to 200 over 300 pixels gives 75. A result of 0 is still a bar, only shorter
// than a pixel, and differs from -1.
int CGradientProgressCtrl::BarLength(int lower, int upper, int pos, int extent) {
    if (upper <= lower || pos <= lower || extent <= 0) return -1;
    pos = std::min(pos, upper);
    return static_cast<int>(static_cast<double>(pos - lower) /
                            (static_cast<double>(upper) - lower) * extent);
}

// The position is not limited here, so 150 in 0 to 100 reads "150 %" beside a full bar.
std::string CGradientProgressCtrl::PercentText(int lower, int upper, int pos) {
    if (upper <= lower) return std::string();
    char text[32];
    std::snprintf(
        text, sizeof text, "%3.0f %%",
        (static_cast<double>(pos) - lower) * 100.0 / (static_cast<double>(upper) - lower));
    return text;
}

std::vector<CGradientBand> CGradientProgressCtrl::ComputeBands(COLORREF start, COLORREF end,
                                                               int extent, int length,
                                                               int* backgroundFrom) {
    std::vector<CGradientBand> bands;
    if (backgroundFrom) *backgroundFrom = extent;
    if (extent <= 0) return bands;
    const int dr = GetRValue(end) - GetRValue(start);
    const int dg = GetGValue(end) - GetGValue(start);
    const int db = GetBValue(end) - GetBValue(start);
    // One band for each step of the channel that changes most, laid out over the full extent, so a
    // pixel keeps its colour while the bar grows.
    int n = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    if (n == 0) {
        // One colour: as many bands as its largest channel, 255 for black.
        n = std::max({GetRValue(start), GetGValue(start), GetBValue(start)});
        if (n == 0) n = 255;
    }
    const double size = static_cast<double>(extent) / n;
    const double sr = static_cast<double>(dr) / n, sg = static_cast<double>(dg) / n,
                 sb = static_cast<double>(db) / n;
    for (int k = 0; k < n; ++k) {
        CGradientBand band;
        // Neighbours share a cut edge, so no gaps appear. For 300 pixels and 200 bands the size is
        // 1.5 and the first bands are 0 to 1, 1 to 3 and 3 to 4.
        band.from = static_cast<int>(k * size);
        band.to = static_cast<int>((k + 1) * size);
        band.color = RGB(static_cast<int>(GetRValue(start) + k * sr),
                         static_cast<int>(GetGValue(start) + k * sg),
                         static_cast<int>(GetBValue(start) + k * sb));
        bands.push_back(band);
        // The bar ends at the first band edge beyond the length: with bands of 1.5 and a length of
        // 75, band 50 ends at 76 and the background starts there.
        if (band.to > length) {
            if (backgroundFrom) *backgroundFrom = band.to;
            break;
        }
    }
    return bands;
}

void CGradientProgressCtrl::DrawGradient(CPixelCanvas& canvas, const CPixelRect& client, int length,
                                         bool vertical) const {
    const int extent = vertical ? client.Height() : client.Width();
    int bgFrom = extent;
    const std::vector<CGradientBand> bands =
        ComputeBands(m_clrStart, m_clrEnd, extent, length, &bgFrom);
    // Maps a stretch along the bar to a rectangle, so a vertical bar grows down from the top.
    auto span = [&](int from, int to) {
        return vertical
                   ? CPixelRect{client.left, client.top + from, client.right, client.top + to}
                   : CPixelRect{client.left + from, client.top, client.left + to, client.bottom};
    };
    for (const CGradientBand& b : bands) canvas.FillRect(span(b.from, b.to), b.color);
    if (bgFrom < extent) canvas.FillRect(span(bgFrom, extent), m_clrBkGround);
}

wxImage CGradientProgressCtrl::RenderBar(const wxSize& client) const {
    const CPixelRect r{0, 0, client.x, client.y};
    const bool vertical = IsVertical();
    const int length = BarLength(m_nLower, m_nUpper, m_nPos, vertical ? client.y : client.x);
    // At or below the lower end of the range the control is plain button face, not m_clrBkGround.
    CPixelCanvas canvas(client.x, client.y,
                        length < 0 ? GetSysColor(wxSYS_COLOUR_BTNFACE) : m_clrBkGround);
    if (length >= 0) DrawGradient(canvas, r, length, vertical);
    return canvas.GetImage();
}

void CGradientProgressCtrl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;
    wxBitmap bar(RenderBar(size));
    const int extent = IsVertical() ? size.y : size.x;
    if (m_bShowPercent && BarLength(m_nLower, m_nUpper, m_nPos, extent) >= 0) {
        wxMemoryDC mem(bar);
        mem.SetFont(GetFont());
        mem.SetTextForeground(ToWxColour(m_clrText));
        mem.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        mem.DrawLabel(wxString::FromUTF8(PercentText(m_nLower, m_nUpper, m_nPos)), wxRect(size),
                      wxALIGN_CENTER);
        // A bitmap must leave the memory DC before it is drawn through another one.
        mem.SelectObject(wxNullBitmap);
    }
    dc.DrawBitmap(bar, 0, 0);
}
