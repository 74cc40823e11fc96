/*
 * Keeps a window of equal-height rows scrolled by two offsets, m_top in whole rows and m_xOffset
 * in pixels, and leaves the row count, content width, drawing and key handling to virtual calls.
 * Wheel, bars and dragging move the offsets through SetTopIndex and SetXOffset, which clamp them,
 * report a change through OnOffsetsChanged and repaint. Painting and hit testing derive their
 * geometry from the same offsets, so GetRowRect and RowFromPoint agree. Create must come before
 * InitSkin, because the scroll bars are made on the parent, beside this window.
 */
#include "controls/skin/skinrowwindow.h"

#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/art/colorhelpers.h"
#include "controls/skin/skinscheme.h"
#include "controls/toolkit/commandids.h"
#include "controls/toolkit/contextmenus.h"

// The system highlight is used only while the list has the focus; a selected row without it takes
// the inactive colour and the normal text. With alternate set, row 3 gets groundOdd and row 4 gets
// ground.
CRowColors ChooseRowColors(bool selected, bool focused, int row, bool alternate) {
    if (selected && focused)
        return {wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT),
                wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)};
    const CSkinScheme& scheme = GetSkinScheme();
    const wxColour text = ToWxColour(scheme.text);
    if (selected) return {ToWxColour(scheme.selectionInactive), text};
    if (!alternate) return {ToWxColour(scheme.ground), text};
    return {ToWxColour(row % 2 ? scheme.groundOdd : scheme.ground), text};
}

CSkinRowWindow::~CSkinRowWindow() {
    EndDragImage();
    // The bars are children of the parent, so they do not go with this window. Their owner is
    // cleared first, so that a bar whose deletion comes later no longer refers to this object; one
    // already being deleted is not destroyed twice.
    for (CSkinScrollBarBase* bar : {static_cast<CSkinScrollBarBase*>(m_vBar.get()),
                                    static_cast<CSkinScrollBarBase*>(m_hBar.get())}) {
        if (!bar) continue;
        bar->SetOwner(nullptr);
        if (!bar->IsBeingDeleted()) bar->Destroy();
    }
}

bool CSkinRowWindow::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                            const wxSize& size) {
    // With this style the system does not erase the background before a paint, which would
    // flicker; wxAutoBufferedPaintDC in OnPaint also relies on it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxWindow::Create(parent, id, pos, size,
                          wxBORDER_NONE | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE))
        return false;
    Bind(wxEVT_PAINT, &CSkinRowWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &CSkinRowWindow::OnSize, this);
    Bind(wxEVT_MOUSEWHEEL, &CSkinRowWindow::OnWheel, this);
    Bind(wxEVT_CHAR_HOOK, &CSkinRowWindow::OnCharHook, this);
    Bind(wxEVT_KEY_DOWN, &CSkinRowWindow::OnKeyDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CSkinRowWindow::OnContextMenu, this);
    Bind(wxEVT_SET_FOCUS, &CSkinRowWindow::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CSkinRowWindow::OnFocus, this);
    return true;
}

void CSkinRowWindow::InitSkin() {
    wxWindow* parent = GetParent();
    // Without a parent there is nowhere to put the bars, and a second call would make a second
    // pair.
    if (!parent || m_skinReady) return;
    auto* v = new CSkinVScrollBar;
    auto* h = new CSkinHScrollBar;
    v->Create(parent);
    h->Create(parent);
    v->SetOwner(this);
    h->SetOwner(this);
    m_vBar = v;
    m_hBar = h;
    m_skinReady = true;
    RepositionScrollBars();
}

void CSkinRowWindow::RepositionScrollBars() {
    if (!GetParent()) return;
    const wxRect r = GetRect();
    // The bars lie just outside this window's rectangle: with x 10 and width 200 the vertical one
    // starts at 210. When the horizontal bar is shown the vertical one grows by 12 to fill the
    // corner, so a height of 100 becomes 112.
    if (m_vBar) m_vBar->SetSize(r.GetRight() + 1, r.y, 12, r.height + (m_bHScrollShown ? 12 : 0));
    if (m_hBar) m_hBar->SetSize(r.x, r.GetBottom() + 1, r.width + (m_bVScrollShown ? 1 : 0), 12);
    UpdateThumbs();
}

void CSkinRowWindow::UpdateThumbs() {
    if (m_vBar) m_vBar->UpdateThumb();
    if (m_hBar) m_hBar->UpdateThumb();
}

// Counts whole rows only: a client height of 215 with rows starting at 25 and 20 high gives 190 /
// 20 = 9, and the partly visible tenth row is not included.
int CSkinRowWindow::GetCountPerPage() const {
    const int h = GetClientSize().y - GetRowsTop();
    return std::max(0, h / std::max(1, m_rowHeight));
}

void CSkinRowWindow::SetRowHeight(int h) {
    m_rowHeight = std::max(1, h);
    ClampOffsets();
    Refresh(false);
}

void CSkinRowWindow::ClampOffsets() {
    const int vLimit = GetSkinScrollLimit(wxVERTICAL);
    const int hLimit = GetSkinScrollLimit(wxHORIZONTAL);
    // Both limits are at least 0, as std::clamp needs an upper bound no lower than the lower one.
    m_top = std::clamp(m_top, 0, vLimit);
    m_xOffset = std::clamp(m_xOffset, 0, hLimit);
}

// Takes an out-of-range row too, since ClampOffsets brings it back; the horizontal offset is
// compared as well because the same call may correct it.
void CSkinRowWindow::SetTopIndex(int row) {
    const int old = m_top, oldX = m_xOffset;
    m_top = row;
    ClampOffsets();
    if (m_top != old || m_xOffset != oldX) {
        OnOffsetsChanged();
        Refresh(false);
    }
    UpdateThumbs();
}

void CSkinRowWindow::SetXOffset(int x) {
    const int old = m_xOffset;
    m_xOffset = x;
    ClampOffsets();
    if (m_xOffset != old) {
        OnOffsetsChanged();
        Refresh(false);
    }
    UpdateThumbs();
}

// Scrolls no further than needed. With 9 rows to a page and m_top 0, row 12 makes m_top 4, so rows
// 4 to 12 show. A page counts as at least one row, even in a window too low for one.
void CSkinRowWindow::EnsureRowVisible(int row) {
    if (row < 0 || row >= GetRowCount()) return;
    const int page = std::max(1, GetCountPerPage());
    if (row < m_top)
        SetTopIndex(row);
    else if (row >= m_top + page)
        SetTopIndex(row - page + 1);
}

// Only the height of the point matters. With rows starting at 25, 20 high and m_top 5, y 70 gives
// 5 + 45 / 20 = row 7. The area above the rows and the space below the last one give -1.
int CSkinRowWindow::RowFromPoint(const wxPoint& p) const {
    const int y = p.y - GetRowsTop();
    if (y < 0 || p.y >= GetClientSize().y) return -1;
    const int row = m_top + y / std::max(1, m_rowHeight);
    return row < GetRowCount() ? row : -1;
}

wxRect CSkinRowWindow::GetRowRect(int row) const {
    // The row starts at -m_xOffset, so the offset is added to the client width to reach the right
    // edge: offset 30 and client width 200 give at least 230.
    const int width = std::max(const_cast<CSkinRowWindow*>(this)->GetContentWidth(),
                               GetClientSize().x + m_xOffset);
    return wxRect(-m_xOffset, GetRowsTop() + (row - m_top) * m_rowHeight, width, m_rowHeight);
}

bool CSkinRowWindow::NeedsScrollBar(int orient) {
    return GetSkinScrollLimit(orient) > 0;
}

int CSkinRowWindow::GetSkinScrollPos(int orient) {
    return orient == wxHORIZONTAL ? m_xOffset : m_top;
}

// The largest offset, in pixels across and in rows down: 100 rows with 9 to a page give 91, which
// puts the last row at the bottom. If no whole row fits, vertical scrolling is off.
int CSkinRowWindow::GetSkinScrollLimit(int orient) {
    if (orient == wxHORIZONTAL) return std::max(0, GetContentWidth() - GetClientSize().x);
    const int page = GetCountPerPage();
    if (page <= 0) return 0;
    return std::max(0, GetRowCount() - page);
}

// Steps and pos are in the units of GetSkinScrollPos, pixels across and rows down. The target may
// overshoot here, because the setters clamp it.
void CSkinRowWindow::SkinScroll(int orient, int code, int pos) {
    const bool h = orient == wxHORIZONTAL;
    const int cur = GetSkinScrollPos(orient);
    const int line = h ? 16 : 1;
    const int page = h ? std::max(1, GetClientSize().x) : std::max(1, GetCountPerPage());
    int next = cur;
    switch (code) {
        case SB_LINEUP:
            next = cur - line;
            break;
        case SB_LINEDOWN:
            next = cur + line;
            break;
        case SB_PAGEUP:
            next = cur - page;
            break;
        case SB_PAGEDOWN:
            next = cur + page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            next = pos;
            break;
        case SB_TOP:
            next = 0;
            break;
        case SB_BOTTOM:
            next = GetSkinScrollLimit(orient);
            break;
        default:
            return;
    }
    if (h)
        SetXOffset(next);
    else
        SetTopIndex(next);
}

void CSkinRowWindow::SkinScrollBy(int dx, int dy) {
    if (dx) SetXOffset(m_xOffset + dx);
    if (dy) {
        // Whole rows, rounding away from zero so that a small drag moves.
        const int rows = dy > 0 ? (dy + m_rowHeight - 1) / m_rowHeight
                                : -((-dy + m_rowHeight - 1) / m_rowHeight);
        // With rows 20 high, dy 5 moves one row, 21 moves two and -5 moves one back; the negative
        // case is negated first because integer division truncates towards zero.
        SetTopIndex(m_top + rows);
    }
}

void CSkinRowWindow::RefreshRow(int row) {
    // A frozen window is being filled row by row: measuring the page for
    // every cell would cost more than the filling itself.
    if (IsFrozen()) {
        m_changedWhileFrozen = true;
        return;
    }
    // The row just past the page may be partly visible, so the test leaves room below the last
    // whole row.
    if (row < m_top || row > m_top + GetCountPerPage() + 1) return;
    RefreshRect(GetRowRect(row), false);
}

// One full repaint stands in for the row repaints that RefreshRow held back.
void CSkinRowWindow::DoThaw() {
    wxWindow::DoThaw();
    if (m_changedWhileFrozen && !IsFrozen()) {
        m_changedWhileFrozen = false;
        Refresh(false);
    }
}

void CSkinRowWindow::PaintTo(wxDC& dc) {
    // Rows may have gone since the last paint: the offsets are kept in range
    // here rather than after every change, so that filling stays linear.
    const int top = m_top, x = m_xOffset;
    ClampOffsets();
    if (top != m_top || x != m_xOffset) {
        OnOffsetsChanged();
        UpdateThumbs();
    }
    const wxSize s = GetClientSize();
    dc.SetFont(GetFont());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWxColour(GetSkinScheme().ground)));
    dc.DrawRectangle(0, 0, s.x, s.y);
    const int count = GetRowCount();
    // The two extra rows cover a partly visible one at the bottom; the loop stops sooner once a
    // row starts below the client area.
    const int last = std::min(count, m_top + GetCountPerPage() + 2);
    for (int row = m_top; row < last; ++row) {
        const wxRect r = GetRowRect(row);
        if (r.y >= s.y) break;
        DrawRow(dc, row, r);
    }
}

void CSkinRowWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    PaintTo(dc);
}

void CSkinRowWindow::OnSize(wxSizeEvent& e) {
    ClampOffsets();
    OnOffsetsChanged();
    if (m_skinReady) UpdateThumbs();
    Refresh(false);
    e.Skip();
}

void CSkinRowWindow::OnWheel(wxMouseEvent& e) {
    // A positive rotation is up on the vertical wheel but right on the horizontal one, hence the
    // opposite signs. A rotation of -240 with a delta of 120 is -2 notches, six rows down.
    const int notches = e.GetWheelRotation() / std::max(1, e.GetWheelDelta());
    if (e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL)
        SetXOffset(m_xOffset + notches * 16);
    else
        SetTopIndex(m_top - notches * 3);
}

void CSkinRowWindow::OnCharHook(wxKeyEvent& e) {
    // The main window's accelerators see the key first; what they do not
    // take comes to the control as a key of its own.
    if (OffersKeyToMain(e) && TryMainAccelerator(m_link, e)) return;
    // A key not offered to the main window is used up here: without Skip no key-down event
    // follows, so HandleKey runs once. Others are skipped and reach OnKeyDown.
    if (!OffersKeyToMain(e)) {
        HandleKey(e);
        return;
    }
    e.Skip();
}

void CSkinRowWindow::OnKeyDown(wxKeyEvent& e) {
    HandleKey(e);
    UpdateThumbs();
}

void CSkinRowWindow::OnContextCommand(UINT cmd) {
    if (m_link) m_link->SendMainCommand(cmd);
}

void CSkinRowWindow::UpdateContextMenu(wxMenu& menu) {
    // The entries run as commands of the main window: its update rules say
    // which of them can run now, as for its own menus.
    wxWindow* top = wxGetTopLevelParent(this);
    if (!top) return;
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator() || item->IsSubMenu()) continue;
        wxUpdateUIEvent update(item->GetId());
        update.SetEventObject(&menu);
        // An entry that no handler answers keeps the state it was loaded with, and so does one
        // whose handler sets neither the enabled nor the checked state.
        if (!top->GetEventHandler()->ProcessEvent(update)) continue;
        if (update.GetSetEnabled()) item->Enable(update.GetEnabled());
        if (update.GetSetChecked() && item->IsCheckable()) item->Check(update.GetChecked());
    }
}

void CSkinRowWindow::OnContextMenu(wxContextMenuEvent& e) {
    if (!m_bContextMenuEnabled) return;
    wxPoint client =
        e.GetPosition() == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(e.GetPosition());
    // Runs before the menu is loaded and updated, so that the entries' states reflect whatever it
    // changes. A menu opened from the keyboard has no point and passes wxDefaultPosition on, which
    // makes the popup appear at the mouse.
    PrepareContextMenu(client);
    std::unique_ptr<wxMenu> menu = LoadContextMenu(m_menuId, m_menuPopup);
    if (!menu) return;
    UpdateContextMenu(*menu);
    BindMenuPrompts(*menu, wxDynamicCast(wxGetTopLevelParent(this), wxFrame));
    const int id = GetPopupMenuSelectionFromUser(*menu, client);
    if (id == wxID_NONE) return;
    const UINT cmd = CommandFromWxId(id);
    if (cmd) OnContextCommand(cmd);
}

void CSkinRowWindow::OnFocus(wxFocusEvent& e) {
    // Selected rows change colour with the focus, so gaining or losing it repaints the window.
    Refresh(false);
    e.Skip();
}

namespace {

// A borderless popup that shows its own bitmap at full size and follows the cursor during a drag.
class CDragImageWindow : public wxPopupWindow {
public:
    CDragImageWindow(wxWindow* parent, const wxBitmap& image)
        : wxPopupWindow(parent, wxBORDER_NONE), m_image(image) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetSize(image.GetSize());
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.DrawBitmap(m_image, 0, 0, false);
        });
    }

private:
    wxBitmap m_image;
};

}  // namespace

void CSkinRowWindow::BeginDragImage(const wxBitmap& image, const wxPoint& hotSpot) {
    // An earlier image is removed even when the new bitmap turns out to be invalid, so at most one
    // exists.
    EndDragImage();
    if (!image.IsOk()) return;
    m_dragImage = new CDragImageWindow(this, image);
    m_dragHotSpot = hotSpot;
    m_dragImage->SetTransparent(200);
    // Placed before it is shown, so that it does not flash up elsewhere first.
    MoveDragImage(wxGetMousePosition());
    m_dragImage->Show();
}

void CSkinRowWindow::MoveDragImage(const wxPoint& screen) {
    // Just off the cursor, so the window under the cursor stays the target.
    if (m_dragImage) m_dragImage->Move(screen - m_dragHotSpot + wxPoint(12, 12));
}

void CSkinRowWindow::EndDragImage() {
    if (!m_dragImage) return;
    m_dragImage->Destroy();
    // Clearing the pointer makes a repeated call harmless; both BeginDragImage and the destructor
    // call this without checking for a drag.
    m_dragImage = nullptr;
}
