// The mark-up tooltip: a topmost balloon (a rounded box with a tail that
// points at a screen point, and a shadow) that shows a short rich text in a
// small tag language (tooltipmarkup.h), with an optional icon at its left.
// It hides after its display time, or when the owner relays a click or key
// press (Pop).
#pragma once

#include <wx/bitmap.h>
#include <wx/popupwin.h>
#include <wx/timer.h>

#include <string>
#include <vector>

#include "controls/markup/tooltipmarkup.h"
#include "platform/wintypes.h"

class CPPTooltip : public wxPopupWindow {
public:
    // Placement of the balloon relative to its point.
    enum EDirection {
        kAboveTailRight = 0,
        kAboveTailLeft = 1,
        kBelowTailRight = 2,
        kBelowTailLeft = 3
    };
    enum EStyle : DWORD {
        kStyleTail = 0x01,
        kStyleShadow = 0x02,
        kStyleRounded = 0x04,
        kStyleTextVCenter = 0x08,
        kStyleTextBottom = 0x10,
        kStyleIconVCenter = 0x20,
        kStyleIconBottom = 0x40
    };
    enum EBehaviour : DWORD { kKeepOverTip = 0x08, kNoCloseTimer = 0x10 };
    static constexpr int kTimerHide = 257;

    struct CSizes {
        int cornerX = 16, cornerY = 16, marginX = 12, marginY = 12, shadowX = 4, shadowY = 4,
            tailWidth = 12, tailHeight = 16, tailOffset = 16, borderX = 1, borderY = 1;
    };

    CPPTooltip();
    ~CPPTooltip() override;

    // The popup over parent; balloon sizes or plain ones.
    BOOL Create(wxWindow* parent, BOOL balloon);
    void SetStyles(DWORD add, DWORD remove) { m_styles = (m_styles & ~remove) | add; }
    DWORD GetStyles() const { return m_styles; }
    void SetDirection(int direction) {
        if (direction >= 0 && direction <= 3) m_defaultDirection = direction;
    }
    void SetBehaviour(DWORD behaviour) { m_behaviour = behaviour; }
    void SetDelayTime(int which, int ms) {
        if (which == 2) m_displayTime = ms;
    }
    void SetDefaultSizes(BOOL balloon);
    const CSizes& GetSizes() const { return m_sizes; }

    // Shows a tip at once at the point (client coordinates of the parent)
    // with the icon at its left (none when null).
    void ShowHelpTooltip(const wxPoint& point, const std::string& text, const wxBitmap& icon);
    void Pop();
    bool IsTipShown() const { return m_shown; }
    const std::string& GetText() const { return m_text; }
    int GetDirection() const { return m_direction; }
    // The screen the tip keeps within (the display's by default).
    void SetScreenForTesting(const wxRect& screen) { m_screen = screen; }

    // Placement of a tip of size at the screen point: the window rectangle
    // and the direction chosen, flipped when the default does not fit.
    static wxRect PlaceTip(const wxPoint& point, const wxSize& size, const wxRect& screen,
                           const CSizes& sizes, DWORD styles, int defaultDirection, int* direction);
    // The balloon's outline in window coordinates: the body (rounded when the
    // style says) and the tail from the tail's base to the point.
    static std::vector<wxPoint> TailTriangle(const wxSize& body, int direction,
                                             const wxPoint& point, const CSizes& sizes);

private:
    void SetDefaultColors();
    void DisplayTip();
    void OnPaint(wxPaintEvent&);
    void OnTimer(wxTimerEvent&);
    wxSize MeasureTip();
    // Fills the body and tail of a balloon of the body size at the offset
    // with the DC's brush (the point in window coordinates).
    void PaintBalloon(wxDC& dc, const wxPoint& offset, const wxSize& body) const;
    wxRect BodyRect(const wxSize& body) const;

    wxWindow* m_parent = nullptr;
    CSizes m_sizes;
    DWORD m_styles = 0x27;
    DWORD m_behaviour = 0;
    int m_defaultDirection = kBelowTailLeft;
    int m_direction = kBelowTailLeft;
    int m_displayTime = 5000;
    wxRect m_screen;

    std::string m_text;
    wxBitmap m_icon;
    wxPoint m_point;  // screen
    wxRect m_window;  // screen rectangle of the popup
    wxSize m_textSize, m_iconSize;
    bool m_shown = false;
    // Lays the text out with the system's tooltip colours and the dialog font.
    CTooltipMarkup m_markup;
    wxTimer m_timer;
};
