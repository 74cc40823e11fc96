/*
 * Draws the bar from four images and keeps it in step with a target window. The target's range and
 * position come from ReadScrollInfo and are kept in m_info by StoreScrollInfo; Metrics and m_info
 * together then decide where the parts lie and which one a point hits. Presses that scroll end in
 * ScrollTarget, which moves the target and calls SyncWithTarget, so the stored copy is fresh again
 * before the next step reads it. Create comes first, then AttachTo names the target; until then a
 * sync does nothing.
 */
#include "controls/skin/verticlescrollwnd.h"

#include <wx/dcbuffer.h>
#include <wx/scrolwin.h>

#include "controls/pictures/resourcebitmaps.h"
#include "controls/skin/skinscrollbar.h"

CVerticleScrollWnd::CVerticleScrollWnd() : m_lineTimer(this, 101), m_syncTimer(this, 102) {}

CVerticleScrollWnd::~CVerticleScrollWnd() {
    // The target may outlive the bar, and its destroy event must not call a handler of an object
    // that is gone.
    if (m_target) m_target->Unbind(wxEVT_DESTROY, &CVerticleScrollWnd::OnTargetDestroyed, this);
}

BOOL CVerticleScrollWnd::Create(wxWindow* parent, wxWindowID id) {
    if (!CCustomClassWnd::Create(wxBORDER_NONE, wxRect(0, 0, 0, 0), parent, id)) return FALSE;
    Hide();
    m_up = LoadResourceImage(186);
    m_down = LoadResourceImage(189);
    m_track = LoadResourceImage(187);
    m_thumb = LoadResourceImage(188);
    Bind(wxEVT_LEFT_DOWN, &CVerticleScrollWnd::OnLeftDown, this);
    // wx sends the second of two quick presses as a double click, so it takes the same handler and
    // fast clicking loses no line.
    Bind(wxEVT_LEFT_DCLICK, &CVerticleScrollWnd::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CVerticleScrollWnd::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CVerticleScrollWnd::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CVerticleScrollWnd::OnLeave, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CVerticleScrollWnd::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &CVerticleScrollWnd::OnTimer, this);
    m_syncTimer.Start(100);
    return TRUE;
}

wxScrollHelperBase* CVerticleScrollWnd::Helper() const {
    return dynamic_cast<wxScrollHelperBase*>(m_target);
}

void CVerticleScrollWnd::AttachTo(wxWindow* target) {
    if (m_target) m_target->Unbind(wxEVT_DESTROY, &CVerticleScrollWnd::OnTargetDestroyed, this);
    m_target = target;
    if (!m_target) return;
    m_target->Bind(wxEVT_DESTROY, &CVerticleScrollWnd::OnTargetDestroyed, this);
    if (wxScrollHelperBase* h = Helper()) h->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
}

void CVerticleScrollWnd::OnTargetDestroyed(wxWindowDestroyEvent& e) {
    // Destroy events travel up from child windows too, so only the target's own one drops the
    // pointer and stops the timers.
    if (e.GetEventObject() == m_target) {
        m_target = nullptr;
        m_syncTimer.Stop();
        m_lineTimer.Stop();
    }
    e.Skip();
}

CScrollInfo CVerticleScrollWnd::ReadScrollInfo(wxWindow* target) {
    CScrollInfo info;
    auto* h = dynamic_cast<wxScrollHelperBase*>(target);
    if (!h) return info;
    int ux = 0, uy = 0;
    h->GetScrollPixelsPerUnit(&ux, &uy);
    // Units of zero or less mean no vertical scrolling; returning here also keeps the divisions by
    // uy below valid.
    if (uy <= 0) return info;
    const int virtualHeight = target->GetVirtualSize().y;
    const int client = target->GetClientSize().y;
    info.nMin = 0;
    // The last unit, with a partial one counted as whole: a height of 1005 in units of 10 gives
    // 1014 / 10 - 1 = 100, while a client height of 205 gives a page of 20, rounded down.
    info.nMax = std::max(0, (virtualHeight + uy - 1) / uy - 1);
    info.nPage = static_cast<UINT>(std::max(0, client / uy));
    int vx = 0, vy = 0;
    h->GetViewStart(&vx, &vy);
    info.nPos = vy;
    return info;
}

CVerticalBarMetrics CVerticleScrollWnd::Metrics() const {
    CVerticalBarMetrics m;
    const wxSize s = GetClientSize();
    m.clientWidth = s.x;
    m.clientHeight = s.y;
    if (m_up.IsOk()) {
        m.upWidth = m_up.GetWidth();
        m.upHeight = m_up.GetHeight();
    }
    if (m_down.IsOk()) m.downHeight = m_down.GetHeight();
    if (m_thumb.IsOk()) m.thumbHeight = m_thumb.GetHeight();
    return m;
}

CBarRect CVerticleScrollWnd::GetPartRect(int part) const {
    return VerticalPartRect(part, Metrics(), m_info);
}

int CVerticleScrollWnd::HitTest(const wxPoint& p) const {
    return VerticalHitTest(Metrics(), m_info, p.x, p.y);
}

int CVerticleScrollWnd::HitTestCursor() const {
    return HitTest(ScreenToClient(wxGetMousePosition()));
}

void CVerticleScrollWnd::InvalidateTrack() {
    const CVerticalBarMetrics m = Metrics();
    if (m.clientHeight - m.downHeight - m.upHeight <= 0 || m.clientWidth <= 0) return;
    RefreshRect(wxRect(0, m.upHeight, m.clientWidth, m.clientHeight - m.downHeight - m.upHeight),
                false);
}

BOOL CVerticleScrollWnd::StoreScrollInfo(const CScrollInfo& info, BOOL redraw) {
    if (!(info == m_info)) {
        m_info = info;
        if (redraw) InvalidateTrack();
    }
    return TRUE;
}

BOOL CVerticleScrollWnd::IsCursorInBand() const {
    const wxRect r = GetScreenRect();
    const int y = wxGetMousePosition().y;
    return y >= r.GetTop() && y <= r.GetBottom() + 1 ? TRUE : FALSE;
}

void CVerticleScrollWnd::SyncWithTarget() {
    if (!m_target) return;
    const CScrollInfo info = ReadScrollInfo(m_target);
    if (VerticalNeedsBar(info) && m_target->IsShown() && !IsShown()) {
        Show();
        Raise();
    }
    StoreScrollInfo(info, TRUE);
    wxRect r = m_target->GetRect();
    // GetRect is relative to the target's own parent, so under a different parent the position
    // goes through screen coordinates.
    if (m_target->GetParent() != GetParent() && GetParent())
        r = wxRect(GetParent()->ScreenToClient(m_target->GetScreenPosition()), r.GetSize());
    if (m_target->GetBorder() != wxBORDER_NONE) {
        r.y += 2;
        r.height -= 4;
    }
    const int width = m_up.IsOk() ? m_up.GetWidth() : 12;
    // GetRight is the last column inside: a target at x 10, 200 wide, with a bar 12 wide gives 209
    // + 1 - 12 = 198, so both right edges meet.
    const wxRect bar(r.GetRight() + 1 - width, r.y, width, std::max(0, r.height));
    if (bar != GetRect()) SetSize(bar);
    if (IsEnabled() != m_target->IsEnabled()) Enable(m_target->IsEnabled());
    InvalidateTrack();
}

void CVerticleScrollWnd::ScrollTarget(int code) {
    wxScrollHelperBase* h = Helper();
    if (!h) return;
    const CScrollInfo info = ReadScrollInfo(m_target);
    // The highest position that still fills the last page: with nMax 100 and nPage 20 it is 81,
    // showing units 81 to 100.
    const int maxPos = std::max(0, info.nMax - static_cast<int>(info.nPage) + 1);
    int pos = info.nPos;
    // A line is a line of the target's text, however small its scroll units.
    int ux = 0, uy = 0;
    h->GetScrollPixelsPerUnit(&ux, &uy);
    // Rounded up to whole units: a text height of 17 with units of 10 moves 2 units, and the step
    // is at least one.
    const int line = uy > 0 ? std::max(1, (m_target->GetCharHeight() + uy - 1) / uy) : 1;
    switch (code) {
        case SB_LINEUP:
            pos -= line;
            break;
        case SB_LINEDOWN:
            pos += line;
            break;
        case SB_PAGEUP:
            pos -= static_cast<int>(std::max(1u, info.nPage));
            break;
        case SB_PAGEDOWN:
            pos += static_cast<int>(std::max(1u, info.nPage));
            break;
        default:
            break;
    }
    pos = std::clamp(pos, 0, maxPos);
    // -1 leaves the horizontal position as it is.
    if (pos != info.nPos) h->Scroll(-1, pos);
    // TrackThumbToCursor compares m_info before and after this call, so the sync must come after
    // the scroll.
    SyncWithTarget();
}

// Goes by line steps instead of a direct jump: each pass takes the thumb's place from the updated
// m_info and moves one line towards the pointer, at most four per call, ending once they are
// within one pixel. offsetY is where the thumb was grabbed, measured from its centre.
void CVerticleScrollWnd::TrackThumbToCursor(int offsetX, int offsetY) {
    for (int i = 0; i < 4 && IsCursorInBand(); ++i) {
        const CBarRect t = GetPartRect(VSW_PART_THUMB);
        const int centre = (t.top + t.bottom) / 2 + offsetY;
        const int y = ScreenToClient(wxGetMousePosition()).y;
        if (std::abs(centre - y) <= 1) break;
        const int before = m_info.nPos;
        ScrollTarget(y > centre ? SB_LINEDOWN : SB_LINEUP);
        if (m_info.nPos == before) break;  // at an end: the thumb cannot follow further
    }
}

void CVerticleScrollWnd::OnDraw(wxDC& paintDC) {
    const wxSize s = GetClientSize();
    CDoubleBufferDC dc(paintDC, wxRect(s));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(
        wxColour(GetRValue(kSkinVBarColor), GetGValue(kSkinVBarColor), GetBValue(kSkinVBarColor))));
    dc.DrawRectangle(0, 0, s.x, s.y);
    const CVerticalBarMetrics m = Metrics();
    if (m_up.IsOk()) dc.DrawBitmap(wxBitmap(m_up), 0, 0, true);
    const int trackHeight = s.y - m.downHeight - m.upHeight;
    if (m_track.IsOk() && trackHeight > 0)
        dc.DrawBitmap(wxBitmap(m_track.Scale(m.upWidth, trackHeight)), 0, m.upHeight, true);
    if (m_down.IsOk())
        dc.DrawBitmap(wxBitmap(m_down.Scale(m.upWidth, m.downHeight)), 0, s.y - m.downHeight, true);
    const CScrollInfo fresh = m_target ? ReadScrollInfo(m_target) : m_info;
    if (VerticalThumbShown(fresh) && m_thumb.IsOk()) {
        const CBarRect t = GetPartRect(VSW_PART_THUMB);
        if (!t.IsEmpty())
            dc.DrawBitmap(wxBitmap(m_thumb.Scale(m.upWidth, t.bottom - t.top)), 0, t.top, true);
    }
}

void CVerticleScrollWnd::OnLeftDown(wxMouseEvent& e) {
    m_captured = true;
    m_pressedPart = HitTest(e.GetPosition());
    if (!HasCapture()) CaptureMouse();
    InvalidateTrack();
    if (m_pressedPart == VSW_PART_THUMB) {
        const CBarRect t = GetPartRect(VSW_PART_THUMB);
        m_grabX = e.GetX() - (t.left + t.right) / 2;
        // A thumb from 40 to 60 pressed at 55 gives 5; tracking then compares the pointer with 50
        // + 5, so the press alone does not move the thumb.
        m_grabY = e.GetY() - (t.top + t.bottom) / 2;
    } else if (m_pressedPart == VSW_PART_TRACK) {
        TrackThumbToCursor(0, 0);
    } else if (m_pressedPart == VSW_PART_UP || m_pressedPart == VSW_PART_DOWN) {
        // A click shorter than the repeat period still scrolls its line.
        ScrollTarget(m_pressedPart == VSW_PART_UP ? SB_LINEUP : SB_LINEDOWN);
        m_lineTimer.Start(60);
    }
}

void CVerticleScrollWnd::OnLeftUp(wxMouseEvent&) {
    m_lineTimer.Stop();
    m_pressedPart = 0;
    if (m_captured && HasCapture()) {
        ReleaseMouse();
        m_captured = false;
        InvalidateTrack();
    }
}

void CVerticleScrollWnd::OnMotion(wxMouseEvent& e) {
    m_trackingLeave = true;
    if (HitTest(e.GetPosition()) != 0) InvalidateTrack();
    if (m_pressedPart == VSW_PART_THUMB && e.LeftIsDown() && IsCursorInBand())
        TrackThumbToCursor(m_grabX, m_grabY);
}

void CVerticleScrollWnd::OnLeave(wxMouseEvent&) {
    if (m_trackingLeave) {
        m_trackingLeave = false;
        InvalidateTrack();
    }
}

void CVerticleScrollWnd::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // The capture is already gone here, so the press state is reset without ReleaseMouse, which is
    // only for a capture still held.
    m_lineTimer.Stop();
    m_pressedPart = 0;
    m_captured = false;
}

void CVerticleScrollWnd::OnTimer(wxTimerEvent& e) {
    if (e.GetId() == 101) {
        // An arrow held down repeats only while the pointer is over it; once it moves off, the
        // ticks just sync, and scrolling resumes when it comes back.
        if (HitTestCursor() == m_pressedPart)
            ScrollTarget(m_pressedPart == VSW_PART_UP ? SB_LINEUP : SB_LINEDOWN);
        else
            SyncWithTarget();
    } else {
        SyncWithTarget();
    }
}
