// What the desktop suite's tests share: a screen free of this process's own
// windows before they drive the real programs.
#pragma once

#include <gdk/gdk.h>
#include <sys/types.h>
#include <wx/gdicmn.h>
#include <wx/toplevel.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commandoutput.h"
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

// The client windows of the display from the bottom of the stack to its top,
// as the window manager keeps them.
inline std::vector<unsigned long> StackingOrder() {
    const std::string text = CommandOutput("xprop -root _NET_CLIENT_LIST_STACKING");
    std::vector<unsigned long> ids;
    for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
        ids.push_back(std::stoul(text.substr(at), nullptr, 16));
    return ids;
}

// Where the X server shows a client window.
inline wxRect ScreenRectOf(unsigned long id) {
    std::istringstream in(
        CommandOutput("xwininfo -id " + std::to_string(id) +
                      " | awk -F: '/Absolute upper-left|Width|Height/ {printf \"%d \", $2}'"));
    wxRect r;
    in >> r.x >> r.y >> r.width >> r.height;
    return r;
}

// Its place in the stack (0 the bottom) of the client window shown at the
// rectangle (or of that size anywhere: a window shown without the focus may
// not know its place yet); -1 when none is.
inline int StackPlace(const std::vector<unsigned long>& stack, const wxRect& rect,
                      bool sizeOnly = false) {
    for (size_t i = 0; i < stack.size(); ++i) {
        const wxRect r = ScreenRectOf(stack[i]);
        if ((sizeOnly || (std::abs(r.x - rect.x) <= 2 && std::abs(r.y - rect.y) <= 2)) &&
            std::abs(r.width - rect.width) <= 2 && std::abs(r.height - rect.height) <= 2)
            return static_cast<int>(i);
    }
    return -1;
}

// The stack once the window manager is done with it: two reads in a row
// that agree on the windows, their order and their places.
inline std::vector<unsigned long> SettledStackingOrder() {
    std::vector<unsigned long> stack;
    std::string last;
    WaitUntil(
        [&] {
            stack = StackingOrder();
            std::string now;
            for (unsigned long id : stack) {
                const wxRect r = ScreenRectOf(id);
                now += std::to_string(id) + "@" + std::to_string(r.x) + "," + std::to_string(r.y) +
                       " " + std::to_string(r.width) + "x" + std::to_string(r.height) + ";";
            }
            const bool same = !stack.empty() && now == last;
            last = std::move(now);
            return same;
        },
        20000);
    return stack;
}

}  // namespace qvtest
