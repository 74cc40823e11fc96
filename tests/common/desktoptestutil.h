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

// What a shell command prints, its last line end left out.
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The X window of Kestrin's main window once the tool started as `tool`
// shows it (and has had a moment to paint), or "" after 30 s.
inline std::string WaitForKestrinWindow(pid_t tool) {
    std::string window;
    if (!WaitUntil(
            [&] {
                window = CommandOutput("xdotool search --onlyvisible --pid " +
                                       std::to_string(tool) + " --name 'MSN Messenger' | head -n 1");
                return !window.empty();
            },
            30000))
        return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    return window;
}

}  // namespace qvtest
