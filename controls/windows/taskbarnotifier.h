// The skinned popup that slides out of the screen edge next to the task bar,
// shows a text for a while, slides back and hides. A click on it (outside
// its drag rectangle) sends the main window WM_NOTIFIER_CLICK (wParam and
// lParam 0). The text
// is drawn as plain text: a "<" in a feed title is a character.
#pragma once

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <string>

#include "controls/toolkit/controlevents.h"
#include "platform/wintypes.h"

// The slide without a window: where the popup starts, which way it grows
// and where it stands after each step, from the work area and the screen.
class CNotifierSlide {
public:
    enum EDirection { kTop = 1, kLeft = 2, kRight = 3, kBottom = 4 };
    static constexpr int kPixelStep = 2;

    // Chooses the edge next to the task bar (the side where the work area
    // falls short of the screen) and puts the slide at its start. Returns
    // the number of steps a full slide takes; at least 1, so a skin smaller
    // than the step still appears.
    int Begin(const wxRect& workArea, const wxSize& screen, const wxSize& skin);
    // One step out; true once the popup is fully out (it then stays).
    bool StepIn();
    // One step back; true once it is back at its start.
    bool StepOut();
    // Jumps to the fully shown position.
    void ShowFully();
    // The window's rectangle now (empty while nothing shows).
    wxRect GetPlacement() const;

    EDirection GetDirection() const { return m_direction; }
    wxPoint GetStart() const { return m_start; }

private:
    bool IsFullyOut() const;
    wxRect m_area;
    wxSize m_skin;
    EDirection m_direction = kBottom;
    wxPoint m_start, m_current;
};

class CTaskbarNotifier : public wxFrame {
public:
    enum EState { kHidden = 0, kAppearing = 1, kStaying = 2, kDisappearing = 3 };
    enum ETimer { kTimerAppear = 1, kTimerStay = 2, kTimerDisappear = 3 };

    CTaskbarNotifier();
    ~CTaskbarNotifier() override;

    // The popup window, with no parent (it stands over the desktop). The
    // click message goes to mainWindow.
    BOOL Create(HWND mainWindow);
    // The skin picture; every pixel of the key colour is cut out of the
    // window (no cut with a key of -1). FALSE for an invalid picture, which
    // leaves the popup without a skin.
    BOOL SetSkin(const wxImage& skin, short red, short green, short blue);
    // Face, size in tenths of a point, styles: bit 1 bold, 2 italic, 4
    // underlined, for the normal and the hover font.
    void SetTextFont(const std::string& face, int pointTenths, int normalStyle, int hoverStyle);
    void SetTextColor(COLORREF normal, COLORREF hover);
    void SetTextRect(const wxRect& rect) { m_textRect = rect; }
    void SetDragRect(const wxRect& rect) { m_dragRect = rect; }

    // Shows the text: slides out from hidden, changes the text while
    // appearing, restarts the stay while staying, and comes back fully
    // while disappearing.
    void Show(const std::string& text, DWORD appearMs, DWORD stayMs, DWORD disappearMs);
    using wxFrame::Show;
    void Hide();

    EState GetState() const { return m_state; }
    const std::string& GetText() const { return m_text; }
    const CNotifierSlide& GetSlide() const { return m_slide; }
    // The work area the slide is placed in; the display's by default.
    void SetWorkAreaForTesting(const wxRect& area, const wxSize& screen);

protected:
    virtual void OnStayEnded() {}
    virtual void OnClicked() {}
    // Re-arms a timer (the derived notifier cuts the stay short with 0 ms).
    void StartTimer(ETimer timer, DWORD ms);
    void StopTimer(ETimer timer);

private:
    void ReadWorkArea();
    void Place();
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    HWND m_mainWindow = 0;
    wxBitmap m_skin;
    wxFont m_normalFont, m_hoverFont;
    wxColour m_normalColor, m_hoverColor;
    wxRect m_textRect, m_dragRect;
    wxRect m_workArea;
    wxSize m_screen;
    bool m_fixedWorkArea = false;
    std::string m_text;
    bool m_hover = false;
    EState m_state = kHidden;
    DWORD m_appearMs = 0, m_stayMs = 0, m_disappearMs = 0;
    DWORD m_appearTick = 0, m_disappearTick = 0;
    CNotifierSlide m_slide;
    wxTimer m_timers[3];
    bool m_dragging = false;
    wxPoint m_dragOffset;
};
