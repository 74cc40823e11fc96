/*
 * Draws a scroll bar from bitmaps and turns mouse input into scroll requests to its owner. The
 * owner holds the position: after a line, page or wheel request the bar reads position and limit
 * back through UpdateThumb. A press is recorded in m_press, repeated by a timer while it is on an
 * arrow, and judged on release by DecideSkinBarRelease. Dragging the thumb sends requests as the
 * mouse moves. SetOwner has to come before any of this, as without an owner the bar scrolls
 * nothing.
 */
#include "controls/skin/skinscrollbar.h"

#include <wx/dcbuffer.h>

#include "controls/art/colorhelpers.h"
#include "controls/pictures/resourcebitmaps.h"

namespace {

// A bitmap of the bars by id, drawn at (x, y); stretched over w x h when given.
void Blit(wxDC& dc, UINT id, int x, int y, int w = -1, int h = -1) {
    const wxImage img = LoadResourceImage(id);
    if (!img.IsOk()) return;
    // A negative w asks for the natural size. A stretch to no height is skipped, so a vertical bar
    // of 74 pixels or less has no middle piece.
    if (w < 0) {
        dc.DrawBitmap(wxBitmap(img), x, y, true);
    } else if (w > 0 && h > 0) {
        dc.DrawBitmap(wxBitmap(img.Scale(w, h)), x, y, true);
    }
}

}  // namespace

// m_thumb is computed from m_geo, so m_geo must stay declared before it in the class.
CSkinScrollBarBase::CSkinScrollBarBase(bool horizontal)
    : m_horizontal(horizontal), m_geo{horizontal}, m_thumb(m_geo.ThumbMin()), m_repeatTimer(this) {}

bool CSkinScrollBarBase::Create(wxWindow* parent) {
    // The bars need no id of their own: nothing looks them up by one.
    if (!wxWindow::Create(parent, wxID_ANY, wxDefaultPosition, wxSize(0, 0),
                          wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE))
        return false;
    // wxAutoBufferedPaintDC in OnPaint requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSkinScrollBarBase::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CSkinScrollBarBase::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click; without this binding rapid
    // clicks on an arrow would lose every other press.
    Bind(wxEVT_LEFT_DCLICK, &CSkinScrollBarBase::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CSkinScrollBarBase::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CSkinScrollBarBase::OnLeftUp, this);
    Bind(wxEVT_MOUSEWHEEL, &CSkinScrollBarBase::OnWheel, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSkinScrollBarBase::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &CSkinScrollBarBase::OnRepeat, this);
    return true;
}

int CSkinScrollBarBase::Length() const {
    const wxSize s = GetClientSize();
    return m_horizontal ? s.x : s.y;
}

void CSkinScrollBarBase::UpdateThumb() {
    if (!m_owner) return;
    const int limit = m_owner->GetSkinScrollLimit(Orient());
    const int pos = m_owner->GetSkinScrollPos(Orient());
    m_thumb = m_geo.ThumbFromPosition(Length(), limit, pos);
    // A hidden bar still gets its thumb placed, so it is right when the owner shows it.
    if (IsShown()) Refresh(false);
}

void CSkinScrollBarBase::ClampThumb() {
    m_thumb = m_geo.ClampThumb(Length(), m_thumb);
}

void CSkinScrollBarBase::SendLine(int code) {
    if (!m_owner) return;
    m_owner->SkinScroll(Orient(), code, 0);
    UpdateThumb();
}

void CSkinScrollBarBase::SendPage(int code) {
    SendLine(code);
}

void CSkinScrollBarBase::Draw(wxDC& dc) {
    const wxSize s = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWxColour(m_horizontal ? kSkinHBarColor : kSkinVBarColor)));
    dc.DrawRectangle(0, 0, s.x, s.y);
    const bool canScroll = m_owner && m_owner->GetSkinScrollLimit(Orient()) != 0;
    // The end pieces are fixed and the middle is stretched between them. A horizontal bar 200 wide
    // has a middle of 148 from x = 26; a vertical one 200 high has 126 from y = 37. The thumb goes
    // last, to lie over the track.
    if (m_horizontal) {
        Blit(dc, 184, 0, 0);
        Blit(dc, 183, 26, 0, s.x - 52, 12);
        Blit(dc, 182, s.x - 26, 0);
        if (canScroll) Blit(dc, 181, m_thumb, 0);
    } else {
        Blit(dc, 190, 0, 0);
        Blit(dc, 186, 0, 11);
        Blit(dc, 187, 0, 37, 12, s.y - 74);
        Blit(dc, 189, 0, s.y - 37);
        Blit(dc, 191, 1, s.y - 11);
        if (canScroll) Blit(dc, 188, 0, m_thumb);
    }
}

void CSkinScrollBarBase::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void CSkinScrollBarBase::OnLeftDown(wxMouseEvent& e) {
    if (!HasCapture()) CaptureMouse();
    const wxSize s = GetClientSize();
    const bool canScroll = m_owner && m_owner->GetSkinScrollLimit(Orient()) > 0;
    m_press = {};
    m_dragging = false;
    switch (HitTestSkinBar(m_horizontal, s.x, s.y, m_thumb, canScroll, e.GetX(), e.GetY())) {
        case CSkinBarPart::Thumb:
            m_press.thumb = true;
            break;
        case CSkinBarPart::LineBack:
            m_press.backArrow = true;
            break;
        case CSkinBarPart::LineForward:
            m_press.forwardArrow = true;
            break;
        default:
            break;
    }
    // Nothing scrolls yet on the press itself. A press on the track leaves m_press empty, and
    // paging is settled on release.
    if (m_press.backArrow || m_press.forwardArrow) {
        m_repeat.Press();
        m_repeatTimer.Start(10);
    }
}

void CSkinScrollBarBase::OnMotion(wxMouseEvent& e) {
    if (!m_press.thumb || !e.LeftIsDown() || !m_owner) return;
    m_dragging = true;
    const int cursor = m_horizontal ? e.GetX() : e.GetY();
    const int limit = m_owner->GetSkinScrollLimit(Orient());
    const int pos = m_owner->GetSkinScrollPos(Orient());
    int newPos = 0;
    if (!m_geo.PositionFromCursor(Length(), limit, cursor, &newPos)) return;
    if (m_scrollMode == 0) {
        m_owner->SkinScroll(Orient(), SB_THUMBTRACK, newPos);
    } else if (m_horizontal) {
        m_owner->SkinScrollBy(newPos - pos, 0);
    } else {
        // Rows become pixels here: from position 10 to 13 with rows 20 high, dy is 60.
        m_owner->SkinScrollBy(0, m_owner->GetSkinRowHeight() * (newPos - pos));
    }
    // Places the thumb by the cursor and not by the owner's position, so it moves smoothly even
    // between two positions.
    m_thumb = m_geo.ClampThumb(Length(), cursor - 13);
    Refresh(false);
}

void CSkinScrollBarBase::EndPress() {
    m_repeatTimer.Stop();
    m_repeat.Release();
    m_press = {};
    m_dragging = false;
}

void CSkinScrollBarBase::OnLeftUp(wxMouseEvent& e) {
    // Ends a drag by snapping the thumb to the owner's real position, before the hit test below
    // uses it.
    UpdateThumb();
    m_repeatTimer.Stop();
    if (HasCapture()) ReleaseMouse();
    const wxSize s = GetClientSize();
    const bool canScroll = m_owner && m_owner->GetSkinScrollLimit(Orient()) > 0;
    const CSkinBarPart part =
        HitTestSkinBar(m_horizontal, s.x, s.y, m_thumb, canScroll, e.GetX(), e.GetY());
    const CSkinBarRelease r = DecideSkinBarRelease(m_horizontal, m_press, part,
                                                   m_horizontal ? e.GetX() : e.GetY(), m_thumb);
    // Must follow DecideSkinBarRelease, which reads m_press, and precede the requests, so the
    // owner is called with the press already over. A negative code means no request.
    EndPress();
    if (r.lineCode >= 0) SendLine(r.lineCode);
    if (r.pageCode >= 0) SendPage(r.pageCode);
}

void CSkinScrollBarBase::OnWheel(wxMouseEvent& e) {
    if (!m_owner || e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) return;
    const int code = e.GetWheelRotation() > 0 ? SB_LINEUP : SB_LINEDOWN;
    // Each wheel event scrolls three lines, whatever its rotation. Calling the owner directly
    // instead of SendLine leaves one thumb update for all three.
    for (int i = 0; i < 3; ++i) m_owner->SkinScroll(Orient(), code, 0);
    UpdateThumb();
}

// The capture is already gone here, so the press is dropped without ReleaseMouse and without
// scrolling.
void CSkinScrollBarBase::OnCaptureLost(wxMouseCaptureLostEvent&) {
    EndPress();
}

void CSkinScrollBarBase::OnRepeat(wxTimerEvent&) {
    // Poll decides how many lines are due at this tick, so the timer's 10 ms is not itself the
    // scrolling rate.
    const int n = m_repeat.Poll();
    for (int i = 0; i < n; ++i) SendLine(m_press.backArrow ? SB_LINEUP : SB_LINEDOWN);
}
