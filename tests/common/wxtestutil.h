// Helpers for window tests that run inside the test program's wx application.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
            if (!m_done() && std::chrono::steady_clock::now() < m_end) return;
            // A loop run inside this one (a request waited for, a modal
            // dialog) ends first: this one ends when it runs again.
            if (wxEventLoopBase::GetActive() == &m_loop) m_loop.Exit();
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

// Gives the input (in the background: this process's loop must take it)
// and runs the event loop until its effect is seen, giving it again up to
// twice when the effect did not come (a key that came before the focus
// did); true once the effect held.
inline bool InputUntil(const std::function<bool()>& give, const std::function<bool()>& done,
                       int attemptMs = 10000) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (done()) return true;
        if (give() && RunEventLoopUntil(done, attemptMs)) return true;
    }
    return done();
}

// Runs the loop until two reads in a row, a turn of the loop apart, agree
// (a placement has settled) while ready holds; true when they did.
template <class Read>
bool RunUntilSteady(Read read, const std::function<bool()>& ready, int timeoutMs = 5000) {
    auto last = read();
    return RunEventLoopUntil(
        [&] {
            auto now = read();
            const bool same = now == last;
            last = std::move(now);
            return same && ready();
        },
        timeoutMs);
}

// Lets the loop run for a moment (paints, pending closures).
inline void PumpEvents(int ms = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    RunEventLoopUntil([&] { return std::chrono::steady_clock::now() >= end; }, ms + 50);
}

// Runs the loop until what was queued to the application so far (its
// CallAfter closures and posted events) has run; true when it did. A test
// that checks that something did not happen waits for this first.
inline bool RunQueuedCalls(int timeoutMs = 10000) {
    auto ran = std::make_shared<bool>(false);
    wxTheApp->CallAfter([ran] { *ran = true; });
    return RunEventLoopUntil([&] { return *ran; }, timeoutMs);
}

// Counts the events of a type that any window of the program receives (the
// release of a button or of a key), so that a test waits for its input to
// have come before it looks at the effect.
class CEventCount : public wxEventFilter {
public:
    explicit CEventCount(wxEventType type) : m_type(type) { wxEvtHandler::AddFilter(this); }
    ~CEventCount() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == m_type) ++count;
        return Event_Skip;
    }
    int count = 0;

private:
    wxEventType m_type;
};

// Input from the simulator, given and waited for until this process has it,
// then what it queued has run; true when it came. The pointer moved there:
// the display has it there, and its motion came before the answer.
inline bool SimPointTo(wxUIActionSimulator& sim, const wxPoint& at) {
    sim.MouseMove(at);
    return RunEventLoopUntil([&] { return wxGetMousePosition() == at; }, 10000) &&
           RunQueuedCalls();
}
// Buttons or keys: until a window has received count releases of that type
// (wxEVT_LEFT_UP, wxEVT_KEY_UP...).
inline bool SimInput(wxEventType released, const std::function<void()>& give, int count = 1) {
    CEventCount seen(released);
    give();
    return RunEventLoopUntil([&] { return seen.count >= count; }, 10000) && RunQueuedCalls();
}

// Whether a top-level window still stands: Destroy() leaves its deletion to
// the loop's idle time.
inline bool TopLevelStands(const wxWindow* window) {
    return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), window) !=
           wxTopLevelWindows.end();
}

// The folder that screenshots go to: build/artifacts/ beside the program
// folder (QV_ARTIFACTS_DIR overrides it), made when missing.
inline std::string ArtifactsDir() {
    std::string dir;
    if (const char* own = std::getenv("QV_ARTIFACTS_DIR"); own && *own) {
        dir = own;
    } else {
        const char* program = std::getenv("QV_PROGRAM_DIR");
        dir = program && *program ? std::string(program) + "../artifacts" : "artifacts";
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// The shown windows inside a window, at any depth, that stand outside their
// parent's client area, so that the screen cuts them; one line each. The
// children of a window that scrolls them are left out (they come into view
// when scrolled to).
inline std::vector<std::string> CutChildren(wxWindow* window) {
    std::vector<std::string> cut;
    auto text = [](const wxRect& r) {
        std::ostringstream out;
        out << r.x << "," << r.y << " " << r.width << "x" << r.height;
        return out.str();
    };
    auto name = [](const wxWindow* w) {
        const wxClassInfo* info = w->GetClassInfo();
        std::ostringstream out;
        out << (info ? wxString(info->GetClassName()).utf8_string() : "?") << " " << w->GetId()
            << " \"" << w->GetLabel().utf8_string() << "\"";
        return out.str();
    };
    std::function<void(wxWindow*)> walk = [&](wxWindow* parent) {
        const wxSize client = parent->GetClientSize();
        const auto* scrolled = dynamic_cast<wxScrollHelperBase*>(parent);
        const wxSize virt = parent->GetVirtualSize();
        const bool scrolls = scrolled && (virt.x > client.x || virt.y > client.y);
        // A frame's status and tool bars stand beside its client area.
        const auto* frame = dynamic_cast<wxFrame*>(parent);
        for (wxWindow* c : parent->GetChildren()) {
            if (c->IsTopLevel() || !c->IsShown()) continue;
            const bool frameBar = frame && (c == static_cast<wxWindow*>(frame->GetStatusBar()) ||
                                            c == static_cast<wxWindow*>(frame->GetToolBar()));
            const wxRect r = c->GetRect();
            if (!scrolls && !frameBar && !r.IsEmpty() && !wxRect(client).Contains(r))
                cut.push_back(name(c) + " at " + text(r) + " outside " + name(parent) + " " +
                              text(wxRect(client)));
            walk(c);
        }
    };
    walk(window);
    return cut;
}

// The place of a window on the screen and those of the shown windows inside
// it, at any depth.
inline std::vector<wxRect> Placements(wxWindow* window) {
    std::vector<wxRect> places{window->GetScreenRect()};
    std::function<void(wxWindow*)> walk = [&](wxWindow* parent) {
        for (wxWindow* c : parent->GetChildren()) {
            if (c->IsTopLevel() || !c->IsShown()) continue;
            places.push_back(c->GetRect());
            walk(c);
        }
    };
    walk(window);
    return places;
}

// Runs the loop until a shown window is laid out: what was queued so far has
// run (a layout is often queued), then it and every window inside it keep
// their places from one turn of the loop to the next, each inside its parent
// (above); true when they did.
inline bool WaitLaidOut(wxWindow* window, int timeoutMs = 10000) {
    if (!RunQueuedCalls(timeoutMs)) return false;
    return RunUntilSteady(
[window] { return Placements(window); },
                          [window] {
                              const wxSize size = window->GetSize();
                              return window->IsShown() && size.x > 0 && size.y > 0 &&
                                     CutChildren(window).empty();
                          },
                          timeoutMs);
}

// Fails the running test for every window that the screen cuts (above).
inline void ExpectChildrenInside(wxWindow* window, const std::string& what) {
    for (const std::string& c : CutChildren(window)) ADD_FAILURE() << what << ": " << c;
}

// Saves what the display shows in a rectangle of the screen as
// <artifacts>/<name>.png and reads it back, so a test can look at its
// pixels. The image is not ok when the capture failed.
inline wxImage SaveScreenshot(const wxRect& screen, const std::string& name) {
    const std::string file = ArtifactsDir() + "/" + name + ".png";
    std::remove(file.c_str());
    std::ostringstream cmd;
    cmd << "import -window root -crop " << screen.width << "x" << screen.height << "+" << screen.x
        << "+" << screen.y << " +repage '" << file << "' 2>/dev/null";
    wxImage shot;
    if (std::system(cmd.str().c_str()) != 0) return shot;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    shot.LoadFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG);
    return shot;
}

// Whether a rectangle of the screen shows what is painted there: each call
// grabs it once (into <artifacts>/<name>.png), and it holds once its pixels
// are not all of one colour and the grab agrees with the one before, so
// that neither an unpainted window nor one still being drawn passes. The
// test lets the painting go on between calls: its own event loop for its
// own windows, the program's time for another process's.
class CPaintedCheck {
public:
    CPaintedCheck(const wxRect& screen, std::string name)
        : m_screen(screen), m_name(std::move(name)) {}
    bool operator()() {
        wxImage shot = SaveScreenshot(m_screen, m_name);
        if (!shot.IsOk()) return false;
        const bool same =
            m_last.IsOk() && m_last.GetSize() == shot.GetSize() &&
            std::equal(shot.GetData(),
                       shot.GetData() + size_t(shot.GetWidth()) * shot.GetHeight() * 3,
                       m_last.GetData());
        m_last = std::move(shot);
        return same && !Uniform(m_last);
    }
    // The last grab; not ok before the first.
    const wxImage& Shot() const { return m_last; }

private:
    static bool Uniform(const wxImage& img) {
        const unsigned char* p = img.GetData();
        const size_t n = size_t(img.GetWidth()) * img.GetHeight() * 3;
        for (size_t i = 3; i < n; ++i)
            if (p[i] != p[i % 3]) return false;
        return true;
    }
    wxRect m_screen;
    std::string m_name;
    wxImage m_last;
};

// The screen's rectangle once it is painted (above), running this
// process's event loop between the grabs; an image that is not ok when it
// did not settle in time.
inline wxImage WaitPainted(const wxRect& screen, const std::string& name, int timeoutMs = 20000) {
    CPaintedCheck painted(screen, name);
    if (!RunEventLoopUntil([&] { return painted(); }, timeoutMs)) return wxImage();
    return painted.Shot();
}

// The whole window as it stands on the screen, frame included; every
// window inside it is to lie whole inside its parent.
inline wxImage SaveScreenshot(wxWindow* window, const std::string& name) {
    ExpectChildrenInside(window, name);
    return SaveScreenshot(window->GetScreenRect(), name);
}
