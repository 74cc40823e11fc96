// The hands of an analog clock drawn over whatever lies behind the control
// (the collection box's picture shows the face). GTK cannot paint over the
// screen with raster operations or leave old pixels standing, so every
// second the control repaints whole: the background of the window behind it
// (through its background provider), the tick marks when shown, then the
// hands at the time of the clock source.
#pragma once

#include <wx/timer.h>
#include <wx/window.h>

#include <array>
#include <functional>

#include "platform/wintypes.h"

class CAnalogClock : public wxWindow {
public:
    enum EHand { kHourHand, kMinuteHand, kSecondHand };
    struct CTime {
        int hour = 0, minute = 0, second = 0;
    };
    using ClockSource = std::function<CTime()>;

    // A child of parent at rect; it takes no clicks (they go to the parent).
    CAnalogClock(wxWindow* parent, const wxRect& rect);
    ~CAnalogClock() override;

    // Off stops the timer; on moves the hands to now and starts the timer of
    // 1000 ms unless it runs.
    void Start(BOOL on);
    bool IsRunning() const { return m_timer.IsRunning(); }
    // Where "now" comes from (the local time when not set).
    void SetClockSource(ClockSource source) { m_source = std::move(source); }
    // One tick of the timer: reads now, moves the hands, repaints.
    void Tick();
    // The time last drawn (hour 0 to 11).
    CTime GetShownTime() const { return m_time; }

    // Face geometry, after Layout of the client size.
    void Layout(int width, int height);
    using wxWindow::Layout;
    static double MinuteToAngle(int position);
    // The point at the position (minutes, 0 at twelve) and the fraction of
    // the radius.
    wxPoint PointOnFace(int position, double fraction) const;
    // The four corners of the hour or minute hand at the position; for the
    // second hand the centre and its tip (the other two equal the tip).
    std::array<wxPoint, 4> HandPolygon(int position, EHand hand) const;
    // The position a hand points at for the time.
    static int HandPosition(EHand hand, const CTime& time);
    // Draws the ticks (when shown) and the shown hands at the time.
    void DrawClock(wxDC& dc, const CTime& time) const;

    COLORREF m_crHand = 0xFF0000;
    COLORREF m_crTick = 0x00FF00;
    BOOL m_bShowHourHand = TRUE, m_bShowMinuteHand = TRUE, m_bShowSecondHand = TRUE;
    BOOL m_bShowTicks = FALSE;
    BOOL m_bMinorTicks = TRUE;
    BOOL m_bRaisedTicks = TRUE;

private:
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);
    void DrawTick(wxDC& dc, int position) const;
    CTime Now() const;

    int m_cx = 0, m_cy = 0, m_rx = -1, m_ry = -1, m_tickSize = -1;
    CTime m_time;
    ClockSource m_source;
    wxTimer m_timer;
};
