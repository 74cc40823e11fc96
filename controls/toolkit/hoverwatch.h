// Where a lit control learns that the pointer has gone.
#pragma once

#include <wx/timer.h>
#include <wx/window.h>

#include <functional>

// Looks a few times a second whether the pointer is still over a window
// that is drawn lit because the pointer came over it. The toolkit passes on
// no leave that a grab made (the end of a press that captured the mouse, a
// menu), so a pointer that moved on meanwhile would leave the window lit
// for good. While `held` says a press is being held the window keeps its
// look; otherwise, once the pointer is elsewhere, `left` runs and the watch
// stops.
class CHoverWatch {
public:
    CHoverWatch(wxWindow* window, std::function<bool()> held, std::function<void()> left);
    // The window was lit; a second start goes on watching.
    void Start();
    void Stop();

private:
    void Look();

    wxWindow* m_window;
    std::function<bool()> m_held;
    std::function<void()> m_left;
    wxTimer m_timer;
};
