// A vertical bitmap bar that follows a scrolled window (the rich edits of the
// note editor and the blog card) by itself: it hides the target's own bars,
// reads the target's position every 100 ms, shows itself once the content
// exceeds a page and then stays shown, and drives the target by lines.
#pragma once

#include <wx/timer.h>

#include "controls/art/drawhelpers.h"
#include "controls/skin/skinscrollmodel.h"

class wxScrollHelperBase;

class CVerticleScrollWnd : public CCustomClassWnd {
public:
    CVerticleScrollWnd();
    ~CVerticleScrollWnd() override;
    // Created hidden on the target's parent; then AttachTo.
    BOOL Create(wxWindow* parent, wxWindowID id = 105);

    // The target must be a window that scrolls through wxScrollHelper (the
    // rich edit does); its own bars are switched off.
    void AttachTo(wxWindow* target);
    wxWindow* GetTarget() const { return m_target; }

    void SyncWithTarget();
    void ScrollTarget(int code);
    CBarRect GetPartRect(int part) const;
    int HitTest(const wxPoint& p) const;
    int HitTestCursor() const;
    void InvalidateTrack();
    BOOL StoreScrollInfo(const CScrollInfo& info, BOOL redraw);
    BOOL IsCursorInBand() const;
    void TrackThumbToCursor(int offsetX, int offsetY);
    const CScrollInfo& GetStoredScrollInfo() const { return m_info; }

    // The target's vertical scroll information in its scroll units.
    static CScrollInfo ReadScrollInfo(wxWindow* target);

protected:
    void OnDraw(wxDC& dc) override;

private:
    CVerticalBarMetrics Metrics() const;
    wxScrollHelperBase* Helper() const;
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnLeave(wxMouseEvent& e);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void OnTimer(wxTimerEvent& e);
    void OnTargetDestroyed(wxWindowDestroyEvent& e);

    wxWindow* m_target = nullptr;
    int m_pressedPart = 0;
    int m_grabX = 0, m_grabY = 0;
    CScrollInfo m_info;
    bool m_trackingLeave = false;
    bool m_captured = false;
    wxImage m_up, m_down, m_track, m_thumb;
    wxTimer m_lineTimer;  // 101: arrow repeat, 60 ms
    wxTimer m_syncTimer;  // 102: following the target, 100 ms
};
