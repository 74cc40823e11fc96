// Helpers for window tests that run inside the test program's wx application.
#pragma once

#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>

// Runs an event loop until the predicate holds or the time is up (looked at
// every few milliseconds); true when it held.
inline bool RunEventLoopUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    if (done()) return true;
    wxGUIEventLoop loop;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    class CCheck : public wxTimer {
    public:
        CCheck(wxGUIEventLoop& l, const std::function<bool()>& d,
               std::chrono::steady_clock::time_point e)
            : m_loop(l), m_done(d), m_end(e) {}
        void Notify() override {
            if (m_done() || std::chrono::steady_clock::now() >= m_end) m_loop.Exit();
        }

    private:
        wxGUIEventLoop& m_loop;
        const std::function<bool()>& m_done;
        std::chrono::steady_clock::time_point m_end;
    } check(loop, done, end);
    check.Start(5);
    loop.Run();
    check.Stop();
    return done();
}

// Lets the loop run for a moment (paints, pending closures).
inline void PumpEvents(int ms = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    RunEventLoopUntil([&] { return std::chrono::steady_clock::now() >= end; }, ms + 50);
}
