// One run of the real reader as a new user meets it: a fresh program
// folder, the environment `make run` gives it, openbox on the test display
// (and trayer for the tray when asked), and every step a key or a click sent
// with xdotool; the program's report of its windows (mainwnd/app/teststate.h)
// and the screen are the evidence. Header-only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/datastore.h"
#include "desktopprogram.h"
#include "mainwnd/app/teststate.h"
#include "programcopy.h"
#include "testdatabase.h"
#include "testwait.h"
#include "wxtestutil.h"

namespace qvtest {

// The screen's rectangle once the running program has painted it (the
// pixels settled: wxtestutil.h's CPaintedCheck), with a report asked of it
// between the grabs, which also lets its queued paints run first; an image
// that is not ok when it did not settle in time.
inline wxImage WaitPainted(pid_t pid, const std::filesystem::path& stateFile, const wxRect& screen,
                           const std::string& name, int timeoutMs = 20000) {
    CPaintedCheck painted(screen, name);
    if (!WaitUntil(
            [&] {
                RequestState(pid, stateFile, 2000);
                return painted();
            },
            timeoutMs))
        return wxImage();
    return painted.Shot();
}

// Reports until the top-level window that pick finds has come to rest and
// been painted: its place and its controls' places the same in two reports
// in a row, the place it reports the one its controls are shown in (a
// window just shown may report where it was made for a moment), and at
// least one frame drawn. The settled report; the last one read (or
// nothing) when the time ran out.
inline std::optional<CProgramState> WaitSettled(
    pid_t pid, const std::filesystem::path& stateFile,
    const std::function<const CProgramState::Top*(const CProgramState&)>& pick,
    int timeoutMs = 30000) {
    std::string last;
    bool settled = false;
    std::optional<CProgramState> state = WaitForState(
        pid, stateFile,
        [&](const CProgramState& s) {
            const CProgramState::Top* top = pick(s);
            std::string now;
            bool placed = false, first = true;
            auto text = [](const wxRect& r) {
                return std::to_string(r.x) + " " + std::to_string(r.y) + " " +
                       std::to_string(r.width) + " " + std::to_string(r.height) + ";";
            };
            if (top) {
                now = text(top->rect);
                for (const auto& w : s.wins) {
                    if (w.top != top->index) continue;
                    if (first) placed = top->rect.Contains(Centre(w.rect));
                    first = false;
                    now += text(w.rect);
                }
            }
            settled = top && top->paints > 0 && placed && now == last;
            last = now;
            return settled;
        },
        timeoutMs);
    if (!settled) return std::nullopt;
    return state;
}

// A retry of ActUntil that first keeps the whole screen as it was when the
// effect did not come (retry_<test>_<n>.png among the artifacts), then does
// what the caller's retry does.
inline std::function<void()> KeepingTheScreen(std::function<void()> retry) {
    return [retry = std::move(retry)] {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string stem = "retry_" + std::string(test ? test->name() : "test") + "_";
        int n = 1;
        while (std::filesystem::exists(ArtifactsDir() + "/" + stem + std::to_string(n) + ".png"))
            ++n;
        SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()), stem + std::to_string(n));
        if (retry) retry();
    };
}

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
    // Starts the program with one feed subscribed (the title, the
    // address), the item pages' timed move after itemSeconds and the refresh
    // tick every second; waits for the feed in the tree as caption, once its
    // first refresh has counted its items.
    State StartWithFeed(const std::string& title, const std::string& url, int itemSeconds,
                        const std::string& caption) {
        const BOOL made = copy.EditDatabase([&] {
            CBlogNode feed;
            feed.title = title;
            feed.xml_url = url;
            return TestStore().InsertBlog(&feed) &&
                           CProgramCopy::SetSetting("_KX_BASESET", "ITEMTIME",
                                                    std::to_string(itemSeconds))
                       ? TRUE
                       : FALSE;
        });
        if (!made) return std::nullopt;
        copy.childEnv.push_back({"QV_TEST_JOB_TIMES", ",1000/1000"});
        if (!Start()) return std::nullopt;
        return Wait([&](const CProgramState& s) { return s.Item(caption) != nullptr; }, 60000);
    }
    State Wait(const std::function<bool(const CProgramState&)>& done, int ms = 30000) {
        return WaitForState(pid, stateFile, done, ms);
    }
    // Acts once, then waits: what a user does a single time.
    State Once(const std::function<bool()>& act,
               const std::function<bool(const CProgramState&)>& done, int ms = 30000) {
        if (!act()) return std::nullopt;
        return Wait(done, ms);
    }
    State Act(const std::function<bool()>& act,
              const std::function<bool(const CProgramState&)>& done,
              const std::function<void()>& retry = {}) {
        return ActUntil(pid, stateFile, act, done, KeepingTheScreen(retry));
    }
    State Now() { return RequestState(pid, stateFile); }
    State Settled(const std::function<const CProgramState::Top*(const CProgramState&)>& pick,
                  int ms = 30000) {
        return WaitSettled(pid, stateFile, pick, ms);
    }
    // A rectangle of the screen once the program has painted it.
    wxImage Painted(const wxRect& screen, const std::string& name, int ms = 20000) {
        return WaitPainted(pid, stateFile, screen, name, ms);
    }
    // The whole screen kept as an artifact, once the program has painted
    // what it reports; a test that looks at pixels waits for them with
    // Painted (a caret or the clock may keep the whole screen moving).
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

inline bool FrameActive(const CProgramState& s) {
    return s.active >= 0 && s.ActiveClass() == "wxFrame";
}

}  // namespace qvtest
