// The popup shaped like a speech balloon: a rounded box with a triangular
// tail whose tip lies on a screen point, an optional icon and a plain text.
// It appears a moment after it is asked for and hides once the cursor is
// no longer at its point.
#pragma once

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/icon.h>
#include <wx/popupwin.h>
#include <wx/timer.h>

#include <string>

#include "platform/wintypes.h"

// The balloon without a window: sizes and points in window coordinates.
struct CBalloonShape {
    enum ETail { kBottomRight = 0, kBottomLeft = 1, kTopRight = 2 };
    static constexpr int kTail = 25;  // the tail's height below or above the box

    int tail = kBottomRight;
    wxSize window;   // box and tail
    wxRect box;      // the rounded box
    wxPoint tip[3];  // the tail's triangle; tip[1] is its point
    wxPoint textOrigin;
    wxPoint iconOrigin;

    // From the measured text and the icon (0 x 0 without one): the text is
    // inflated by 12 left and right and 10 top and bottom, widened by the
    // icon and 5, and at least as high as the icon.
    static CBalloonShape Make(const wxSize& text, const wxSize& icon, int tail);
};

// Where the window goes so that the tail's point lies on the anchor, with
// the tail the owner asked for when the balloon fits the work area there;
// near an edge the tail moves (below the anchor at the top of the area, to
// the right of it at the left) and, where no tail fits, the balloon is kept
// inside the area. Returns the window's top-left corner and sets the tail
// used.
wxPoint PlaceBalloon(const wxPoint& anchor, const wxSize& text, const wxSize& icon,
                     const wxRect& workArea, int* tail);

class CBalloonTip : public wxPopupWindow {
public:
    enum ETimer { kTimerShow = 100, kTimerHideCheck = 101 };

    CBalloonTip();
    ~CBalloonTip() override;

    // The popup window, owned by parent. It is a popup the window manager
    // leaves alone, so it never comes back with its owner's window.
    BOOL Create(wxWindow* parent);
    void SetIcon(const wxBitmap& icon);
    // The tail the owner prefers (CBalloonShape::ETail).
    void SetTailPosition(int tail) { m_preferredTail = tail; }
    void SetHideCheckPeriod(unsigned ms) { m_hideCheckMs = ms; }
    void SetShowDelay(unsigned ms) { m_showDelayMs = ms; }

    // Shows the text at the point (the cursor's position when null) after
    // the show delay. Line breaks in the text give several lines.
    void Show(const std::string& text, const wxPoint* point = nullptr);
    // A literal is a text, not the window's Show(bool).
    void Show(const char* text, const wxPoint* point = nullptr) { Show(std::string(text), point); }
    using wxPopupWindow::Show;
    void HideBalloon();
    // Shown and not yet on the screen: the show delay runs.
    bool IsShowPending() const { return m_showTimer.IsRunning(); }

    const std::string& GetText() const { return m_text; }
    const wxPoint& GetPoint() const { return m_point; }
    const CBalloonShape& GetShape() const { return m_shape; }
    // The work area the balloon is kept in; the display's by default.
    void SetWorkAreaForTesting(const wxRect& area) { m_workArea = area; }

private:
    wxSize MeasureText() const;
    void Appear();
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);

    wxFont m_font;
    wxBitmap m_icon;
    std::string m_text;
    wxPoint m_point;
    int m_preferredTail = CBalloonShape::kBottomRight;
    unsigned m_showDelayMs = 5;
    unsigned m_hideCheckMs = 1500;
    CBalloonShape m_shape;
    wxBitmap m_picture;  // the balloon's body as painted
    wxRect m_workArea;
    wxTimer m_showTimer, m_hideTimer;
};
