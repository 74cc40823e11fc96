// One run of the real reader as a new user meets it: a fresh program
// folder, the environment `make run` gives it, openbox on the test display
// (and trayer for the tray when asked), and every step a key or a click sent
// with xdotool; the program's report of its windows (mainwnd/teststate.h)
// and the screen are the evidence. Header-only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktopprogram.h"
#include "mainwnd/teststate.h"
#include "programcopy.h"
#include "testwait.h"
#include "wxtestutil.h"

namespace qvtest {

// One run of the reader on a desktop of its own (a window manager, and a
// tray host when asked), driven from outside.
class CReaderRun {
public:
    using State = std::optional<CProgramState>;

    explicit CReaderRun(bool withTray = false) : m_wm({"openbox", "--sm-disable"}) {
        if (withTray)
            m_tray = std::make_unique<CDesktopProgram>(std::vector<std::string>{
                "trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                "--height", "24", "--SetDockType", "true", "--transparent", "false"});
        WaitUntil([] { return HasWindowManager(); }, 10000);
        stateFile = copy.root / "state.txt";
        copy.childEnv = {{"QV_TEST_STATE_FILE", stateFile.string()}};
    }
    ~CReaderRun() {
        if (pid > 0 && kill(pid, TestExitSignal()) == 0) CProgramCopy::WaitExit(pid, 30000);
    }

    // Starts the program and waits for its maximised frame with a reading
    // window that has finished loading.
    State Start() {
        pid = copy.Start();
        if (pid == 0) return std::nullopt;
        return Wait(
            [](const CProgramState& s) {
                return s.hasFrame && s.maximized && s.hasView && !s.loading && s.active >= 0;
            },
            60000);
    }
    State Wait(const std::function<bool(const CProgramState&)>& done, int ms = 20000) {
        return WaitForState(pid, stateFile, done, ms);
    }
    // Acts once, then waits: what a user does a single time.
    State Once(const std::function<bool()>& act,
               const std::function<bool(const CProgramState&)>& done, int ms = 15000) {
        if (!act()) return std::nullopt;
        return Wait(done, ms);
    }
    State Act(const std::function<bool()>& act,
              const std::function<bool(const CProgramState&)>& done,
              const std::function<void()>& retry = {}) {
        return ActUntil(pid, stateFile, act, done, retry);
    }
    State Now() { return RequestState(pid, stateFile); }
    // The whole screen once the program has painted what it reports.
    wxImage Shot(const std::string& name) {
        Now();
        return SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()), name);
    }

    CPointerBack pointerBack;
    CDesktopProgram m_wm;
    std::unique_ptr<CDesktopProgram> m_tray;
    CProgramCopy copy;
    std::filesystem::path stateFile;
    pid_t pid = 0;
};

inline wxPoint Centre(const wxRect& r) {
    return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

inline bool ClickOn(const wxRect& r, int button = 1) {
    const wxPoint at = Centre(r);
    return Xdotool("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) +
                   " click " + std::to_string(button));
}

inline bool PointAt(const wxRect& r) {
    const wxPoint at = Centre(r);
    return Xdotool("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y));
}

inline bool FrameActive(const CProgramState& s) {
    return s.active >= 0 && s.ActiveClass() == "wxFrame";
}

}  // namespace qvtest
