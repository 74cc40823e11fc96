/*
 * Draws the column header and turns mouse presses into sort clicks and width changes. A column's
 * place is the sum of the widths before it less m_xOffset, and Draw and HitTest both walk
 * m_columns that way. A press on a column sets either m_tracking (a divider drag) or m_pressed (a
 * click), and the release or a lost capture puts it back to -1. The owner hears of these through
 * onTrack and onClick; the setters change the columns without calling either.
 */
#include "controls/skin/skinheaderctrl.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/art/colorhelpers.h"
#include "controls/markup/textmeasurer.h"
#include "controls/skin/skinscheme.h"

CSkinHeaderCtrl::CSkinHeaderCtrl(wxWindow* parent, wxWindowID id, int height)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(-1, height),
               wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      m_height(height) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(MakeWxFont(GetDialogTextFont()));
    Bind(wxEVT_PAINT, &CSkinHeaderCtrl::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CSkinHeaderCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CSkinHeaderCtrl::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CSkinHeaderCtrl::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CSkinHeaderCtrl::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSkinHeaderCtrl::OnCaptureLost, this);
}

int CSkinHeaderCtrl::InsertColumn(int index, const CHeaderColumn& column) {
    // Out of range means first or last: with three columns, 9 becomes 3 and -1 becomes 0. The
    // place taken is returned.
    index = std::clamp(index, 0, GetColumnCount());
    CHeaderColumn c = column;
    c.width = std::max(0, c.width);
    m_columns.insert(m_columns.begin() + index, c);
    Refresh(false);
    return index;
}

bool CSkinHeaderCtrl::DeleteColumn(int index) {
    if (index < 0 || index >= GetColumnCount()) return false;
    m_columns.erase(m_columns.begin() + index);
    Refresh(false);
    return true;
}

const CHeaderColumn* CSkinHeaderCtrl::GetColumn(int index) const {
    if (index < 0 || index >= GetColumnCount()) return nullptr;
    // Points into the vector: a later insert or delete can leave it dangling, so it is not to be
    // kept.
    return &m_columns[index];
}

bool CSkinHeaderCtrl::SetColumnWidth(int index, int width) {
    if (index < 0 || index >= GetColumnCount()) return false;
    m_columns[index].width = std::max(0, width);
    Refresh(false);
    return true;
}

bool CSkinHeaderCtrl::SetColumnImage(int index, const wxBitmap& image) {
    if (index < 0 || index >= GetColumnCount()) return false;
    m_columns[index].image = image;
    Refresh(false);
    return true;
}

int CSkinHeaderCtrl::GetTotalWidth() const {
    int w = 0;
    for (const CHeaderColumn& c : m_columns) w += c.width;
    return w;
}

int CSkinHeaderCtrl::GetColumnLeft(int index) const {
    int x = 0;
    // For widths 100, 50 and 80, index 2 gives 150; an index past the end gives the total width.
    for (int i = 0; i < index && i < GetColumnCount(); ++i) x += m_columns[i].width;
    return x;
}

void CSkinHeaderCtrl::SetXOffset(int x) {
    if (x == m_xOffset) return;
    m_xOffset = x;
    Refresh(false);
}

void CSkinHeaderCtrl::SetSortMark(int column, bool ascending) {
    m_sortColumn = column;
    m_sortAscending = ascending;
    Refresh(false);
}

// With widths 100 and 50 and no offset, x 98 and x 102 both give column 0 on its divider, since
// the left column is tested first. With onDivider null, 102 is plainly column 1.
int CSkinHeaderCtrl::HitTest(int x, bool* onDivider) const {
    if (onDivider) *onDivider = false;
    int left = -m_xOffset;
    for (int i = 0; i < GetColumnCount(); ++i) {
        const int right = left + m_columns[i].width;
        // The divider takes a few pixels either side of a column's right
        // edge; a hidden (zero-width) column stays hidden.
        if (onDivider && m_columns[i].width > 0 && std::abs(x - right) <= 3) {
            *onDivider = true;
            return i;
        }
        if (x >= left && x < right) return i;
        left = right;
    }
    return -1;
}

void CSkinHeaderCtrl::Draw(wxDC& dc) {
    const wxSize s = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    const CSkinScheme& scheme = GetSkinScheme();
    dc.GradientFillLinear(wxRect(0, 0, s.x, s.y), ToWxColour(scheme.headerTop),
                          ToWxColour(scheme.headerBottom), wxSOUTH);
    const wxColour line = ToWxColour(scheme.headerLine);
    dc.SetPen(wxPen(line));
    dc.DrawLine(0, s.y - 1, s.x, s.y - 1);
    dc.SetFont(GetFont());
    dc.SetTextForeground(ToWxColour(scheme.headerText));
    int left = -m_xOffset;
    for (int i = 0; i < GetColumnCount(); ++i) {
        const CHeaderColumn& c = m_columns[i];
        const wxRect cell(left, 0, c.width, s.y);
        // Advanced before the skip below, so that a column scrolled out of view still pushes the
        // next ones along.
        left += c.width;
        if (c.width <= 0 || cell.GetRight() < 0 || cell.x >= s.x) continue;
        if (m_pressed == i) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(ToWxColour(scheme.headerPressed)));
            dc.DrawRectangle(cell);
        }
        // Set again for each column drawn, as the pressed ground and the sort mark leave a
        // transparent pen.
        dc.SetPen(wxPen(line));
        dc.DrawLine(cell.GetRight(), 3, cell.GetRight(), s.y - 3);
        wxRect text = cell.Deflate(4, 0);
        dc.SetClippingRegion(cell);
        if (c.image.IsOk()) {
            // Its size in the window's pixels (it may be drawn at the
            // display's scale).
            const wxSize image = c.image.GetLogicalSize();
            dc.DrawBitmap(c.image, text.x, (s.y - image.y) / 2, true);
            text.x += image.x + 2;
            text.width -= image.x + 2;
        }
        // For a cell ending at 99 in a 20 high header, the ascending mark has its tip at 91, 8 and
        // its base at y 12.
        if (i == m_sortColumn) {
            // A small triangle at the right: up for ascending.
            const int cx = cell.GetRight() - 8, cy = s.y / 2;
            wxPoint tri[3];
            if (m_sortAscending) {
                tri[0] = {cx - 4, cy + 2};
                tri[1] = {cx + 4, cy + 2};
                tri[2] = {cx, cy - 2};
            } else {
                tri[0] = {cx - 4, cy - 2};
                tri[1] = {cx + 4, cy - 2};
                tri[2] = {cx, cy + 2};
            }
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(ToWxColour(scheme.headerSortMark)));
            dc.DrawPolygon(3, tri);
            // Keeps a right-aligned title clear of the mark.
            text.width -= 12;
        }
        const int align = c.align == HDF_ALIGN_RIGHT    ? wxALIGN_RIGHT
                          : c.align == HDF_ALIGN_CENTER ? wxALIGN_CENTER_HORIZONTAL
                                                        : wxALIGN_LEFT;
        dc.DrawLabel(c.text, text, align | wxALIGN_CENTER_VERTICAL);
        // wxWidgets intersects a new clip with the one in force, so this one must go before the
        // next cell.
        dc.DestroyClippingRegion();
    }
}

void CSkinHeaderCtrl::OnPaint(wxPaintEvent&) {
    // This DC relies on wxBG_STYLE_PAINT, which the constructor sets.
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void CSkinHeaderCtrl::OnLeftDown(wxMouseEvent& e) {
    bool divider = false;
    const int col = HitTest(e.GetX(), &divider);
    if (col < 0) return;
    // With the mouse captured, moves and the release reach the header even outside its window.
    if (!HasCapture()) CaptureMouse();
    if (divider) {
        m_tracking = col;
        m_trackStartX = e.GetX();
        m_trackStartWidth = m_columns[col].width;
    } else {
        m_pressed = col;
        Refresh(false);
    }
}

void CSkinHeaderCtrl::OnMotion(wxMouseEvent& e) {
    if (m_tracking >= 0 && e.LeftIsDown()) {
        // Counted from the press, not from the last move: a column 100 wide pressed at x 200 gets
        // 130 at 230, 0 at 50, and 80 on the way back at 180.
        const int w = std::max(0, m_trackStartWidth + e.GetX() - m_trackStartX);
        if (w != m_columns[m_tracking].width) {
            m_columns[m_tracking].width = w;
            Refresh(false);
            if (onTrack) onTrack(m_tracking, w, false);
        }
        return;
    }
    bool divider = false;
    HitTest(e.GetX(), &divider);
    SetCursor(divider ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
}

void CSkinHeaderCtrl::OnLeftUp(wxMouseEvent& e) {
    if (HasCapture()) ReleaseMouse();
    if (m_tracking >= 0) {
        const int col = m_tracking;
        // Cleared before the callback, so that it finds the drag over. The final call comes even
        // when the width has not changed.
        m_tracking = -1;
        if (onTrack) onTrack(col, m_columns[col].width, true);
        return;
    }
    const int pressed = m_pressed;
    m_pressed = -1;
    Refresh(false);
    bool divider = false;
    // A click counts when press and release fall on the same column and the release is off the
    // dividers.
    if (pressed >= 0 && HitTest(e.GetX(), &divider) == pressed && !divider && onClick)
        onClick(pressed);
}

void CSkinHeaderCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // A drag broken off keeps the width reached so far, and no final onTrack call comes.
    m_tracking = -1;
    m_pressed = -1;
    Refresh(false);
}
