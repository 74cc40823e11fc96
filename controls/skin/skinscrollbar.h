// The 12-pixel bitmap scroll bars that lists and trees place beside
// themselves, in their parent, in place of the toolkit's own bars. The owner
// places and shows them; a bar only shows the owner's position and asks the
// owner to scroll.
#pragma once

#include <wx/timer.h>
#include <wx/window.h>

#include "controls/skin/skinscrollmodel.h"

// What a bar needs of the window it scrolls. Orientation is wxHORIZONTAL or
// wxVERTICAL; positions are in the owner's scroll units.
class ISkinScrollOwner {
public:
    virtual ~ISkinScrollOwner() = default;
    virtual int GetSkinScrollPos(int orient) = 0;
    // The largest position (0 when there is nothing to scroll).
    virtual int GetSkinScrollLimit(int orient) = 0;
    // A scroll request as the owner's scroll handler takes it (SB_*); pos is
    // the thumb position for SB_THUMBTRACK.
    virtual void SkinScroll(int orient, int code, int pos) = 0;
    // A scroll by pixels, as a report list takes it; dy is rows times the
    // row height.
    virtual void SkinScrollBy(int dx, int dy) {}
    // The height of one row, for scrolling by pixels.
    virtual int GetSkinRowHeight() { return 1; }
};

// Scroll modes: 0 asks the owner for positions (SkinScroll), 1 asks it to
// scroll by pixels (SkinScrollBy), as a report list wants.
class CSkinScrollBarBase : public wxWindow {
public:
    CSkinScrollBarBase(bool horizontal);
    // Creates the bar on the owner's parent, with no size.
    bool Create(wxWindow* parent);

    void SetOwner(ISkinScrollOwner* owner) { m_owner = owner; }
    ISkinScrollOwner* GetOwner() const { return m_owner; }
    void SetScrollMode(int mode) { m_scrollMode = mode; }
    int GetScrollMode() const { return m_scrollMode; }

    // Reads the owner's position and limit, places the thumb, repaints.
    void UpdateThumb();
    void ClampThumb();
    int GetThumbPos() const { return m_thumb; }
    // Paints the bar into dc (client coordinates).
    void Draw(wxDC& dc);

protected:
    void SendLine(int code);
    void SendPage(int code);

private:
    int Length() const;
    int Orient() const { return m_horizontal ? wxHORIZONTAL : wxVERTICAL; }
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnWheel(wxMouseEvent& e);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void OnRepeat(wxTimerEvent&);
    void EndPress();

    bool m_horizontal;
    ISkinScrollOwner* m_owner = nullptr;
    int m_scrollMode = 0;
    CSkinBarGeometry m_geo;
    int m_thumb;
    CSkinBarPress m_press;
    bool m_dragging = false;
    CArrowRepeat m_repeat;
    wxTimer m_repeatTimer;
};

class CSkinHScrollBar : public CSkinScrollBarBase {
public:
    CSkinHScrollBar() : CSkinScrollBarBase(true) {}
    void LineLeft() { SendLine(SB_LINELEFT); }
    void LineRight() { SendLine(SB_LINERIGHT); }
    void PageLeft() { SendPage(SB_PAGELEFT); }
    void PageRight() { SendPage(SB_PAGERIGHT); }
};

class CSkinVScrollBar : public CSkinScrollBarBase {
public:
    CSkinVScrollBar() : CSkinScrollBarBase(false) {}
    void LineUp() { SendLine(SB_LINEUP); }
    void LineDown() { SendLine(SB_LINEDOWN); }
    void PageUp() { SendPage(SB_PAGEUP); }
    void PageDown() { SendPage(SB_PAGEDOWN); }
};

// The colours of the bars' grounds (COLORREF).
constexpr COLORREF kSkinHBarColor = 0x0076554C;
constexpr COLORREF kSkinVBarColor = 0x006B524A;
