// What the desktop suite's tests share: a screen free of this process's own
// windows before they drive the real programs.
#pragma once

#include <gdk/gdk.h>
#include <sys/types.h>
#include <wx/toplevel.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "testwait.h"
#include "userinput.h"
#include "wxtestutil.h"

namespace qvtest {

// What an earlier window test of this process left on the screen goes
// first: a popup of this process that holds the keyboard would take the
// keys meant for the program.
inline void ReleaseTheScreen() {
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown()) w->Hide();
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_seat_ungrab(gdk_display_get_default_seat(display));
    PumpEvents(300);
}

// The X window of Kestrin's main window once the tool started as `tool`
// has mapped it, or "" after 30 s; a test that looks at it waits for its
// paint (WaitPainted).
inline std::string WaitForKestrinWindow(pid_t tool) {
    std::string window;
    if (!WaitUntil(
            [&] {
                window =
                    CommandOutput("xdotool search --onlyvisible --pid " + std::to_string(tool) +
                                  " --name 'MSN Messenger' | head -n 1");
                return !window.empty();
            },
            30000))
        return "";
    return window;
}

}  // namespace qvtest
