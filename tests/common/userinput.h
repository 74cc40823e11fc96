// Input as the user gives it, through the display's test extension
// (xdotool): the pointer, clicks, drags and keys. Header-only.
//
// Every step here only gives the input; a test then waits for the effect it
// expects (the program's report, the screen) and gives the input again only
// when the effect did not come.
#pragma once

#include <wx/gdicmn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "commandoutput.h"

namespace qvtest {

// One xdotool command line; true when it ran. With background set it
// returns at once: for input that a loop of this very process (a menu, a
// drag) must receive while it runs.
inline bool Xdotool(const std::string& arguments, bool background = false) {
    return std::system(
               ("xdotool " + arguments + " >/dev/null 2>&1" + (background ? " &" : "")).c_str()) ==
           0;
}

inline wxPoint Centre(const wxRect& r) {
    return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

inline std::string MoveTo(const wxPoint& at) {
    return "mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y);
}

inline bool PointAt(const wxPoint& at) {
    return Xdotool(MoveTo(at));
}
inline bool PointAt(const wxRect& r) {
    return PointAt(Centre(r));
}

// Where the pointer is and the name of the window under it, for the message
// of an input that had no effect.
inline std::string PointerReport() {
    const std::string where = CommandOutput("xdotool getmouselocation 2>&1");
    const size_t at = where.find("window:");
    const std::string id = at == std::string::npos ? std::string() : where.substr(at + 7);
    const long window = std::strtol(id.c_str(), nullptr, 10);
    return where + " (" +
           (window > 0 ? CommandOutput("xdotool getwindowname " + std::to_string(window) + " 2>&1")
                       : std::string("no window")) +
           ")";
}

// clicks presses of the button at the point (a double click is two).
inline bool Click(const wxPoint& at, int clicks = 1, int button = 1, bool background = false) {
    return Xdotool(MoveTo(at) + " click --repeat " + std::to_string(clicks) + " --delay 60 " +
                       std::to_string(button),
                   background);
}
// A click in the middle of the rectangle.
inline bool Click(const wxRect& r, int button = 1) {
    return Click(Centre(r), 1, button);
}

// Keys one after the other, in xdotool's names ("ctrl+a", "Return").
inline bool Key(const std::vector<std::string>& keys, bool background = false) {
    std::string args = "key --delay 150";
    for (const std::string& k : keys) args += " " + k;
    return !keys.empty() && Xdotool(args, background);
}

// Types plain ASCII text (a path) into the focused control.
inline bool TypeText(const std::string& text) {
    for (char c : text)
        if (c == '\'' || static_cast<unsigned char>(c) >= 0x80) return false;
    return Xdotool("type --delay 15 -- '" + text + "'");
}

// Presses the first button on from, carries the pointer over the screen to
// to in steps (the toolkit takes a drag from the motions after the press)
// and lets it go there. The steps are paced so that each motion arrives on
// its own; the test waits for the drop it expects.
inline bool Drag(const wxPoint& from, const wxPoint& to, bool background = false) {
    auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    const std::string moves = MoveTo(from) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                              at(from.x + 20, from.y + 20) + " sleep 0.3 mousemove " +
                              at((from.x + to.x) / 2, (from.y + to.y) / 2) +
                              " sleep 0.3 mousemove " + at(to.x, to.y) + " sleep 0.4 mousemove " +
                              at(to.x + 2, to.y + 1) + " sleep 0.6 mouseup 1";
    return Xdotool(moves, background);
}

// Puts the pointer back in the middle of the screen, where the display
// starts it: with no window manager left, keys go to the window under it,
// and the window tests after this one expect it there.
struct CPointerBack {
    ~CPointerBack() {
        std::system(
            "xdotool mousemove --sync $(xdpyinfo | awk '/dimensions:/ {split($2, d, \"x\"); "
            "print int(d[1] / 2), int(d[2] / 2)}') >/dev/null 2>&1");
    }
};

}  // namespace qvtest
