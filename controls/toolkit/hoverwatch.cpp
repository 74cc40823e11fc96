/*
 * A 100 ms timer calls Look, which compares the pointer with the window's client area.
 */
#include "controls/toolkit/hoverwatch.h"

#include <wx/utils.h>

namespace {
constexpr int kLookMs = 100;
}

CHoverWatch::CHoverWatch(wxWindow* window, std::function<bool()> held, std::function<void()> left)
    : m_window(window), m_held(std::move(held)), m_left(std::move(left)) {
    // Each tick uses the plain window pointer, so the window must outlive the running watch.
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
}

void CHoverWatch::Start() {
    if (!m_timer.IsRunning()) m_timer.Start(kLookMs);
}

void CHoverWatch::Stop() {
    m_timer.Stop();
}

void CHoverWatch::Look() {
    if (m_held()) return;
    const wxPoint at = m_window->ScreenToClient(wxGetMousePosition());
    if (m_window->IsShownOnScreen() && wxRect(m_window->GetClientSize()).Contains(at)) return;
    // Stopped before the callback, so that m_left may call Start again.
    Stop();
    m_left();
}
