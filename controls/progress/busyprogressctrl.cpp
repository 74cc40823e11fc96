/*
 * Draws a row of blocks and moves a highlight or a fill along it. The timer, or the owner, calls
 * Step, which moves m_nPos by m_nDirection and asks for a repaint; OnPaint then shows the image
 * Render builds from m_nPos and the block sizes. RecalcLayout works those sizes out, so a new
 * block count or gap passes through it. Reset puts position and direction at a start that fits the
 * current mode and busy type.
 */
#include "controls/progress/busyprogressctrl.h"

#include <wx/dcclient.h>

#include <algorithm>
#include <cmath>

#include "controls/art/drawhelpers.h"

// The factor 5 equals the default of m_nStepsPerBlock, so 5 blocks start with 25 smooth positions.
CBusyProgressCtrl::CBusyProgressCtrl(int blocks, int pos)
    : m_nBlocks(blocks), m_nPos(pos), m_nBusyRange(blocks * 5) {
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
}

CBusyProgressCtrl::~CBusyProgressCtrl() {
    m_timer.Stop();
}

BOOL CBusyProgressCtrl::Create(long style, const wxRect& rect, wxWindow* parent, wxWindowID id) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, rect.GetPosition(), rect.GetSize(), style | wxBORDER_NONE))
        return FALSE;
    Bind(wxEVT_PAINT, &CBusyProgressCtrl::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, OnEraseBkgndNoErase);
    Bind(wxEVT_SIZE, &CBusyProgressCtrl::OnSize, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& e) {
        e.Skip();
        if (m_bUseSysColor) {
            m_clrBk = GetSysColor(wxSYS_COLOUR_BTNFACE);
            Repaint();
        }
    });
    RecalcLayout();
    return TRUE;
}

// Reads the client size only while m_area is empty; later OnSize keeps m_area current. A gap
// follows each block, the last one too: 100 pixels, 5 blocks and a gap of 1 give (100 - 5) / 5 =
// 19 pixels a block.
void CBusyProgressCtrl::RecalcLayout() {
    if (m_area.IsEmpty()) {
        const wxSize s = GetClientSize();
        m_area = {0, 0, s.x, s.y};
    }
    if (m_nBlocks <= 0) {
        m_dBlockWidth = m_dBlockHeight = 0;
        return;
    }
    m_dBlockWidth = static_cast<double>(m_area.Width() - m_nBlocks * m_nGap) / m_nBlocks;
    m_dBlockHeight = m_area.Height();
}

// Adds up in doubles and cuts to whole pixels only at the end, so rounding errors don't pile up
// along the row. With a width of 19.4 and a gap of 1, block 1 spans 20 to 39 and block 2 spans 40
// to 60.
CPixelRect CBusyProgressCtrl::GetBlockRect(int i) const {
    double x = 0;
    for (int k = 0; k < i; ++k) x += m_dBlockWidth + m_nGap;
    return {static_cast<int>(x), 0, static_cast<int>(x + m_dBlockWidth),
            static_cast<int>(m_dBlockHeight)};
}

int CBusyProgressCtrl::Bound() const {
    if (m_nBusyFill == BPC_BUSYFILL_BLOCK) return m_nBlocks;
    if (m_nBusyFill == BPC_BUSYFILL_SMOOTH) return m_nBusyRange;
    return 0;
}

void CBusyProgressCtrl::Step() {
    if (m_nMode == BPC_MODE_BUSY) {
        const int b = Bound();
        switch (m_nBusyType) {
            case BPC_BUSY_PINGPONG:
                // Turns before moving: with 25 positions, 24 goes back to 23 and 0 goes on to 1.
                if (m_nPos >= b - 1) m_nDirection = -1;
                if (m_nPos <= 0) m_nDirection = 1;
                break;
            case BPC_BUSY_LTR:
                // One before the first position, so the shared addition below lands on 0; the
                // right-to-left case uses b in the same way to land on b - 1.
                if (m_nPos == b - 1) m_nPos = -1;
                break;
            case BPC_BUSY_RTL:
                if (m_nPos == 0) m_nPos = b;
                break;
            default:
                break;
        }
    }
    m_nPos += m_nDirection;
    Repaint();
}

void CBusyProgressCtrl::Reset() {
    if (m_nMode == BPC_MODE_BUSY && m_nBusyType == BPC_BUSY_RTL) {
        // One past the last position, so the first Step lands on the last. The product is worked
        // out here because SetBusyFill calls Reset before it updates m_nBusyRange.
        m_nPos = m_nBusyFill == BPC_BUSYFILL_SMOOTH ? m_nStepsPerBlock * m_nBlocks : m_nBlocks;
        m_nDirection = -1;
    } else {
        m_nPos = 0;
        m_nDirection = 1;
    }
}

void CBusyProgressCtrl::SetBlocks(int count) {
    m_nBlocks = std::max(0, count);
    RecalcLayout();
    Repaint();
}

void CBusyProgressCtrl::SetPos(int pos) {
    m_nPos = pos;
    Repaint();
}

void CBusyProgressCtrl::SetGap(int pixels) {
    m_nGap = pixels;
    RecalcLayout();
    Repaint();
}

void CBusyProgressCtrl::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
}

void CBusyProgressCtrl::SetMode(int mode) {
    // Stops even when the mode is then refused, so stepping needs a new Start after each call.
    Stop();
    if (mode != BPC_MODE_BUSY && mode != BPC_MODE_PROGRESS) return;
    m_nMode = mode;
    if (mode == BPC_MODE_PROGRESS) m_nDirection = 1;
}

void CBusyProgressCtrl::Start() {
    if (m_nMode != BPC_MODE_BUSY) return;
    m_timer.Start(std::max(1, m_nInterval));
}

void CBusyProgressCtrl::Stop() {
    m_timer.Stop();
}

void CBusyProgressCtrl::SetBusyType(int type) {
    m_nBusyType = type;
    if (m_nMode != BPC_MODE_BUSY) return;
    if (type == BPC_BUSY_LTR) m_nDirection = 1;
    if (type == BPC_BUSY_RTL) m_nDirection = -1;
}

void CBusyProgressCtrl::SetBusyFill(int fill) {
    if (m_nMode != BPC_MODE_BUSY) return;
    m_nBusyFill = fill;
    Reset();
    if (fill == BPC_BUSYFILL_SMOOTH) m_nBusyRange = m_nStepsPerBlock * m_nBlocks;
}

void CBusyProgressCtrl::SetStepsPerBlock(int steps) {
    m_nStepsPerBlock = steps;
    // Handing the current fill back resets the position and recomputes the range; in progress mode
    // only the new number is kept.
    SetBusyFill(m_nBusyFill);
}

void CBusyProgressCtrl::SetBkColor(COLORREF c) {
    m_clrBk = c;
    Repaint();
}

void CBusyProgressCtrl::SetBlockColor(COLORREF c) {
    m_clrBlock = c;
    Repaint();
}

void CBusyProgressCtrl::SetBlockBorderColor(COLORREF c) {
    m_clrBlockBorder = c;
    Repaint();
}

void CBusyProgressCtrl::SetHighlightColor(COLORREF c) {
    m_clrHighlight = c;
    Repaint();
}

void CBusyProgressCtrl::SetHighlightBorderColor(COLORREF c) {
    m_clrHighlightBorder = c;
    Repaint();
}

void CBusyProgressCtrl::UseSysColor(BOOL use) {
    m_bUseSysColor = use != 0;
    if (m_bUseSysColor) m_clrBk = GetSysColor(wxSYS_COLOUR_BTNFACE);
    Repaint();
}

void CBusyProgressCtrl::DrawBackground(CPixelCanvas& canvas, const CPixelRect& r) {
    canvas.FillRect(r, m_clrBk);
}

void CBusyProgressCtrl::DrawBlock(CPixelCanvas& canvas, const CPixelRect& r) {
    canvas.Rectangle(r, m_clrBlockBorder, m_clrBlock);
}

void CBusyProgressCtrl::DrawHighlightBlock(CPixelCanvas& canvas, const CPixelRect& r) {
    canvas.Rectangle(r, m_clrHighlightBorder, m_clrHighlight);
}

void CBusyProgressCtrl::DrawPartialBlock(CPixelCanvas& canvas, const CPixelRect& r, int width) {
    const CPixelRect inner = r.Deflated(1, 1);
    canvas.FillRect(
        {inner.left, inner.top, std::min(inner.left + width, inner.right), inner.bottom},
        m_clrHighlight);
}

wxImage CBusyProgressCtrl::Render() {
    CPixelCanvas canvas(m_area.right, m_area.bottom);
    DrawBackground(canvas, m_area);
    // How far the highlight (or the progress) reaches, in blocks; an empty
    // range or row shows plain blocks.
    double e = -1;
    // The casts come before the subtractions to avoid integer overflow. A reversed range works
    // too: 25 in 100 to 0 gives -75 / -100, three quarters of the row.
    if (m_nMode == BPC_MODE_BUSY && m_nBusyFill == BPC_BUSYFILL_SMOOTH && m_nBusyRange > 0)
        e = static_cast<double>(m_nPos) / m_nBusyRange * m_nBlocks;
    else if (m_nMode == BPC_MODE_PROGRESS && m_nUpper != m_nLower)
        e = (static_cast<double>(m_nPos) - m_nLower) / (static_cast<double>(m_nUpper) - m_nLower) *
            m_nBlocks;
    const bool filling = m_nMode == BPC_MODE_PROGRESS || m_nBusyFill == BPC_BUSYFILL_SMOOTH;
    e = std::clamp(e, 0.0, static_cast<double>(std::max(0, m_nBlocks)));
    // f is the last full block, partial the lit pixels of the next. Position 7 of 25 with 5 blocks
    // of 19 pixels gives e = 1.4, f = 0 and partial = 7; e = 0 gives f = -1, so nothing is lit.
    const int f = static_cast<int>(e) - 1;
    const int partial = static_cast<int>((e - 1 - f) * m_dBlockWidth);
    for (int i = 0; i < m_nBlocks; ++i) {
        const CPixelRect r = GetBlockRect(i);
        if (m_nMode == BPC_MODE_BUSY && m_nBusyFill == BPC_BUSYFILL_BLOCK) {
            if (i == m_nPos)
                DrawHighlightBlock(canvas, r);
            else
                DrawBlock(canvas, r);
        } else if (filling) {
            if (i <= f) {
                DrawHighlightBlock(canvas, r);
            } else {
                DrawBlock(canvas, r);
                if (i == f + 1 && partial != 0) DrawPartialBlock(canvas, r, partial);
            }
        }
    }
    return canvas.GetImage();
}

void CBusyProgressCtrl::Repaint() {
    if (GetHandle()) Refresh(false);
}

void CBusyProgressCtrl::OnPaint(wxPaintEvent&) {
    // Made before the early return, since on Windows a paint event handled without a paint DC
    // keeps coming back.
    wxPaintDC dc(this);
    if (m_area.IsEmpty()) return;
    dc.DrawBitmap(wxBitmap(Render()), 0, 0);
}

void CBusyProgressCtrl::OnSize(wxSizeEvent& e) {
    e.Skip();
    const wxSize s = GetClientSize();
    m_area = {0, 0, s.x, s.y};
    Refresh(false);
}
