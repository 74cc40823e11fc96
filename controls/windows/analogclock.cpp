/*
 * Computes and draws the hands and tick marks of a clock from a stored time. A tick of the timer
 * puts the current time into m_time and asks for a repaint; OnPaint reads m_time and not the
 * clock, so a repaint between ticks shows the same hands. Hands and marks are placed through
 * PointOnFace, which uses the centre and radii set by Layout, so Layout has to run before anything
 * is drawn.
 */
#include "controls/windows/analogclock.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

#include "controls/art/colorhelpers.h"
#include "controls/skin/backgroundprovider.h"
#include "core/dates/datetime.h"

CAnalogClock::CAnalogClock(wxWindow* parent, const wxRect& rect) : m_timer(this) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE);
    // Clicks belong to the window behind the face: mouse events go on to
    // the parent in its coordinates. A right press is left unhandled here
    // too, so that the toolkit follows it with a context menu event, which
    // goes up to the parent by itself.
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN,
                      wxEVT_RIGHT_UP, wxEVT_MOTION}) {
        Bind(type, [this](wxMouseEvent& e) {
            wxMouseEvent copy(e);
            // The child's position within the parent turns its coordinates into the parent's: a
            // click at (10, 5) in a control at (100, 40) arrives as (110, 45). The copy also
            // carries the parent as its source, so handlers there see it as their own event.
            copy.SetPosition(e.GetPosition() + GetPosition());
            copy.SetEventObject(GetParent());
            copy.SetId(GetParent()->GetId());
            GetParent()->GetEventHandler()->ProcessEvent(copy);
            if (e.GetEventType() == wxEVT_RIGHT_DOWN) e.Skip();
        });
    }
    Bind(wxEVT_PAINT, &CAnalogClock::OnPaint, this);
    Bind(wxEVT_SIZE, &CAnalogClock::OnSize, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    // The size handler is bound after Create, so the geometry is set here and does not depend on a
    // later size event.
    Layout(rect.GetWidth(), rect.GetHeight());
}

CAnalogClock::~CAnalogClock() {
    m_timer.Stop();
}

CAnalogClock::CTime CAnalogClock::Now() const {
    if (m_source) return m_source();
    const CDateTime now = CDateTime::Now();
    return {now.GetHour(), now.GetMinute(), now.GetSecond()};
}

void CAnalogClock::Start(BOOL on) {
    if (!on) {
        m_timer.Stop();
        return;
    }
    // A repeated Start leaves a running timer alone. Otherwise the hands move at once, without
    // waiting a second for the first tick.
    if (!m_timer.IsRunning()) {
        Tick();
        m_timer.Start(1000);
    }
}

void CAnalogClock::Tick() {
    CTime t = Now();
    // Reduced here whatever the source returns, so the shown hour stays on a twelve-hour face: 15
    // becomes 3.
    t.hour %= 12;
    m_time = t;
    Refresh(false);
}

void CAnalogClock::Layout(int width, int height) {
    // Separate radii let a control that is not square have an elliptical face. A 120 by 120 client
    // area gives radii of 60 and a tick size of 3; small faces keep at least 2.
    m_cx = width / 2;
    m_cy = height / 2;
    m_rx = m_cx;
    m_ry = m_cy;
    m_tickSize = std::max(2, std::min(m_rx, m_ry) / 20);
}

double CAnalogClock::MinuteToAngle(int position) {
    // A minute is 6 degrees, or pi/30. Angle 0 points right, so 15 is subtracted to put position 0
    // at the top; y grows downwards, which makes rising positions run clockwise. Positions outside
    // 0 to 59 simply wrap round, and HandPolygon relies on that.
    return (position - 15) * 3.14159 / 30;
}

wxPoint CAnalogClock::PointOnFace(int position, double fraction) const {
    const double a = MinuteToAngle(position);
    return {static_cast<int>(std::cos(a) * m_rx * fraction + 0.5) + m_cx,
            static_cast<int>(fraction * std::sin(a) * m_ry + 0.5) + m_cy};
}

int CAnalogClock::HandPosition(EHand hand, const CTime& time) {
    switch (hand) {
        case kHourHand:
            // The hour hand creeps one position for each 12 minutes: 3:40 gives 15 + 3 = 18. The
            // remainder is taken again because callers may pass a time that did not come through
            // Tick.
            return (time.hour % 12) * 5 + time.minute / 12;
        case kMinuteHand:
            return time.minute;
        default:
            return time.second;
    }
}

std::array<wxPoint, 4> CAnalogClock::HandPolygon(int position, EHand hand) const {
    if (hand == kSecondHand) {
        const wxPoint tip = PointOnFace(position, 0.8);
        return {wxPoint(m_cx, m_cy), tip, tip, tip};
    }
    const double length = hand == kHourHand ? 0.5 : 0.7;
    // The corners run round a slim kite: a short tail opposite the tip, one side, the tip, the
    // other side. Thirty positions are half a turn and fifteen a quarter. The order matters, since
    // the polygon is drawn by joining neighbours.
    return {PointOnFace(position + 30, 0.1), PointOnFace(position + 15, 0.05),
            PointOnFace(position, length), PointOnFace(position - 15, 0.05)};
}

void CAnalogClock::DrawTick(wxDC& dc, int position) const {
    const wxPoint p = PointOnFace(position, 0.9);
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    auto raised = [&](const wxRect& r) {
        dc.SetPen(wxPen(light));
        dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetLeft(), r.GetTop());
        dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
        dc.SetPen(wxPen(dark));
        dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
        dc.DrawLine(r.GetRight(), r.GetBottom(), r.GetLeft(), r.GetBottom());
    };
    if (position % 5 == 0) {
        // Half the side of a five-minute mark: a tick size of 3 gives 2, hence a 4 by 4 square.
        // Marks between them have no fill, just the 3 by 3 bevel.
        const int half = m_tickSize / 2 + 1;
        const wxRect r(p.x - half, p.y - half, 2 * half, 2 * half);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(ToWxColour(m_crTick)));
        dc.DrawRectangle(r);
        if (m_bRaisedTicks) raised(r);
    } else if (m_bMinorTicks) {
        raised(wxRect(p.x - 1, p.y - 1, 3, 3));
    }
}

void CAnalogClock::DrawClock(wxDC& dc, const CTime& time) const {
    if (m_bShowTicks)
        for (int p = 0; p < 60; ++p) DrawTick(dc, p);
    // Set after the ticks, because DrawTick changes both pen and brush. The black pen outlines the
    // hands and also draws the second hand, which comes last and so lies over the others.
    dc.SetBrush(wxBrush(ToWxColour(m_crHand)));
    dc.SetPen(*wxBLACK_PEN);
    for (EHand hand : {kHourHand, kMinuteHand}) {
        if (hand == kHourHand ? !m_bShowHourHand : !m_bShowMinuteHand) continue;
        const auto poly = HandPolygon(HandPosition(hand, time), hand);
        dc.DrawPolygon(4, poly.data());
    }
    if (m_bShowSecondHand) {
        const auto line = HandPolygon(HandPosition(kSecondHand, time), kSecondHand);
        dc.DrawLine(line[0], line[1]);
    }
}

void CAnalogClock::OnSize(wxSizeEvent& e) {
    const wxSize s = GetClientSize();
    Layout(s.GetWidth(), s.GetHeight());
    Refresh(false);
    e.Skip();
}

void CAnalogClock::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    if (m_rx < 0) Layout(GetClientSize().GetWidth(), GetClientSize().GetHeight());
    // Comes before the hands, as it has to cover what the buffer held.
    PaintParentBackground(this, dc);
    DrawClock(dc, m_time);
}
