/*
 * Keeps a level and a peak for each band, lets both fall tick by tick, and paints them as rows or
 * columns of cells. CLevelMeterBands does the integer arithmetic, and CLevelMeterCtrl adds the
 * window, the timer and the painting. Levels come in through SetLevels, which wakes the timer if
 * StartDecayTimer has asked for one; each tick runs DecayStep and requests a repaint until a tick
 * changes nothing. Painting only reads the bands, turning levels into cell counts with LitCells
 * and cell indexes into colours with CellColor.
 */
#include "controls/progress/levelmeterctrl.h"

#include <wx/dcbuffer.h>

#include <algorithm>

#include "controls/art/colorhelpers.h"

// Resize comes last because it builds the bands from the maximum, band count and peak hold set
// here. The colours are COLORREFs with red in the lowest byte, so 0x0000FF is red.
void CLevelMeterBands::SetDefaults() {
    m_crBackground = 0xF7DFD6;
    m_crLow = 0x00FF00;
    m_crMiddle = 0x00FFFF;
    m_crHigh = 0x0000FF;
    m_nThreshold1 = 60;
    m_nThreshold2 = 80;
    m_nMax = 100;
    m_nBands = 8;
    m_nSegments = 8;
    m_nPeakHold = 10;
    m_bThresholdMarks = FALSE;
    m_bPeakLines = TRUE;
    Resize();
}

// A count of zero or less rejects the whole call and leaves the old layout and levels in place.
void CLevelMeterBands::SetBands(int bands, int segments) {
    if (bands <= 0 || segments <= 0) return;
    m_nBands = bands;
    m_nSegments = segments;
    Resize();
}

void CLevelMeterBands::Resize() {
    // A new meter shows full scale and falls from there.
    m_bands.assign(m_nBands, Band{m_nMax, m_nMax, m_nPeakHold});
}

// Levels are stored unclamped; LitCells limits them when painting. Entries for bands past the last
// are ignored. The hold is renewed only when a level exceeds the peak, not when it equals it.
BOOL CLevelMeterBands::SetLevels(const int* levels, int first, int count) {
    if (!levels || first < 0) return FALSE;
    for (int i = 0; i < count && first + i < m_nBands; ++i) {
        Band& b = m_bands[first + i];
        b.level = levels[i];
        if (b.peak < b.level) {
            b.peak = b.level;
            b.hold = m_nPeakHold;
        }
    }
    return TRUE;
}

BOOL CLevelMeterBands::DecayStep() {
    // With a maximum of 100 and 8 segments a level loses 12 per tick and a peak 6. With a single
    // segment the level step is a tenth of the maximum and the peak step 5. The lower limit of 1
    // applied below keeps a small maximum from stalling the fall.
    const int step = m_nSegments < 2 ? m_nMax / 10 : m_nMax / m_nSegments;
    const int peakStep = m_nSegments < 2 ? 5 : step / 2;
    bool changed = false;
    for (Band& b : m_bands) {
        if (b.level > 0) {
            b.level = std::max(0, b.level - std::max(step, 1));
            changed = true;
        }
        if (b.hold > 0) {
            --b.hold;
            changed = true;
        }
        // Tested after the countdown, so a peak starts to fall in the same tick that uses up its
        // hold: with a hold of 10, on the tenth tick.
        if (b.hold == 0 && b.peak > 0) {
            b.peak = std::max(0, b.peak - std::max(peakStep, 1));
            changed = true;
        }
    }
    return changed ? TRUE : FALSE;
}

// Rounds down: with 8 segments and a maximum of 100, level 60 lights 4 cells and level 12 none.
// The clamp covers levels below zero or above the maximum.
int CLevelMeterBands::LitCells(int level) const {
    if (m_nMax <= 0) return 0;
    return std::clamp(Segments() * level / m_nMax, 0, Segments());
}

int CLevelMeterBands::Zone1() const {
    return m_nMax > 0 ? Segments() * m_nThreshold1 / m_nMax : 0;
}

int CLevelMeterBands::Zone2() const {
    return m_nMax > 0 ? Segments() * m_nThreshold2 / m_nMax : 0;
}

// With the default thresholds and 8 segments the zone limits are 4 and 6, so cells 0 to 3 are low,
// 4 and 5 middle, 6 and 7 high.
COLORREF CLevelMeterBands::CellColor(int i) const {
    if (i < Zone1()) return m_crLow;
    if (i < Zone2()) return m_crMiddle;
    return m_crHigh;
}

CLevelMeterCtrl::CLevelMeterCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long meterStyle)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE), m_meterStyle(meterStyle) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CLevelMeterCtrl::OnPaint, this);
    Bind(wxEVT_DESTROY, &CLevelMeterCtrl::OnDestroy, this);
}

CLevelMeterCtrl::~CLevelMeterCtrl() {
    // The timer calls back through a plain pointer to this control, so it must not fire once
    // destruction has begun.
    m_timer.Stop();
}

void CLevelMeterCtrl::SetDefaults() {
    m_bands.SetDefaults();
    m_nPeriod = 10;
}

void CLevelMeterCtrl::SetBands(int bands, int segments) {
    m_bands.SetBands(bands, segments);
    Refresh();
}

BOOL CLevelMeterCtrl::SetLevels(const int* levels, int first, int count) {
    if (!m_bands.SetLevels(levels, first, count)) return FALSE;
    // Everything runs on this thread, so the bands need no lock; a meter
    // that had come to rest starts falling again.
    if (m_timerWanted && !m_timer.IsRunning()) m_timer.Start(m_nPeriod);
    Refresh();
    return TRUE;
}

// A period below 1 is raised to 1. A timer that is already running keeps its interval; the new one
// applies from the next start.
BOOL CLevelMeterCtrl::StartDecayTimer(int periodMs) {
    m_nPeriod = std::max(1, periodMs);
    m_timerWanted = true;
    if (!m_timer.IsRunning()) m_timer.Start(m_nPeriod);
    return m_timer.IsRunning() ? TRUE : FALSE;
}

void CLevelMeterCtrl::StopDecayTimer() {
    // Cleared so that later SetLevels calls do not start the timer again.
    m_timerWanted = false;
    m_timer.Stop();
}

void CLevelMeterCtrl::DecayStep() {
    // Refresh only queues the paint, so the paint shows the bands as they are after the step
    // below.
    Refresh();
    // At rest the timer stops; the next levels start it again.
    if (!m_bands.DecayStep()) m_timer.Stop();
}

void CLevelMeterCtrl::OnDestroy(wxWindowDestroyEvent& e) {
    // Destroy events of child windows propagate up to here too, and those must not stop the meter.
    if (e.GetEventObject() == this) StopDecayTimer();
    e.Skip();
}

void CLevelMeterCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const CLevelMeterBands& m = m_bands;
    const COLORREF bg = m.m_crBackground;
    dc.SetBackground(wxBrush(ToWxColour(bg)));
    dc.Clear();
    dc.SetPen(wxPen(ToWxColour(DarkenColor(bg, 15))));
    const int bands = m.GetBandCount();
    const int segments = m.Segments();
    // Both counts are divisors below. Segments() can be 0 when a single segment is set and the
    // maximum is under 10.
    if (bands <= 0 || segments <= 0) return;
    const int z1 = m.Zone1();
    const COLORREF unlit = m.m_bThresholdMarks ? DarkenColor(bg, 15) : bg;
    // Leaves the pen transparent, so each line drawn after a cell has to set its own pen first.
    auto fill = [&](const wxRect& r, COLORREF c) {
        dc.SetBrush(wxBrush(ToWxColour(c)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(r);
    };
    const auto& list = m.GetBands();
    if (!(m_meterStyle & LMS_HORIZONTAL)) {
        const int colW = size.x / bands;
        const int cellH = size.y / segments;
        const int side = bands > 1 ? 1 : 0;
        const int top = segments > 1 ? 1 : 0;
        for (int b = 0; b < bands; ++b) {
            const int x = b * colW;
            const int lit = m.LitCells(list[b].level);
            for (int i = 0; i < segments; ++i) {
                // Cells are counted from the bottom, and the rounding remainder stays empty at the
                // top. At a height of 100 with 8 segments a cell is 12 high; cell 0 starts at 88
                // and cell 7 at 4.
                const int y = size.y - (i + 1) * cellH;
                wxRect cell(x + side, y + top, colW - 2 * side, cellH - top);
                fill(cell, i < lit ? m.CellColor(i) : unlit);
            }
            if (m.m_bThresholdMarks) {
                dc.SetPen(wxPen(ToWxColour(DarkenColor(bg, 15))));
                // Marks the middle of the first cell above the low zone and of the topmost cell.
                for (int i : {z1, segments - 1}) {
                    const int y = size.y - (i + 1) * cellH + cellH / 2;
                    dc.DrawLine(x + side, y, x + colW - side, y);
                }
            }
            if (m.m_bPeakLines && m.GetMaximum() > 0) {
                // Scaled to the height the cells really take, not the client height, so that a
                // full peak meets the top of the last cell. In the same 100-pixel example a peak
                // of 50 out of 100 lies at 100 - 48 = 52.
                const int y = size.y - segments * cellH * list[b].peak / m.GetMaximum();
                dc.SetPen(wxPen(ToWxColour(DarkenColor(bg, 60))));
                dc.DrawLine(x + side, y, x + colW - side, y);
            }
        }
    } else {
        const int rowH = size.y / bands;
        // The pixels left over by the division go above the first row, so the last row ends at the
        // bottom edge.
        const int extra = size.y % bands;
        const int cellW = size.x / segments;
        const int edge = bands > 1 ? 1 : 0;
        const int left = segments > 1 ? 1 : 0;
        for (int b = 0; b < bands; ++b) {
            const int y = extra + b * rowH;
            const int lit = m.LitCells(list[b].level);
            for (int i = 0; i < segments; ++i) {
                wxRect cell(i * cellW + left, y + edge, cellW - left, rowH - 2 * edge);
                fill(cell, i < lit ? m.CellColor(i) : unlit);
            }
            if (m.m_bThresholdMarks) {
                dc.SetPen(wxPen(ToWxColour(DarkenColor(bg, 15))));
                for (int i : {z1, segments - 1}) {
                    const int x = i * cellW + cellW / 2;
                    dc.DrawLine(x, y + edge, x, y + rowH - edge);
                }
            }
        }
    }
}
