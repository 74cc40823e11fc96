// Helpers for window tests that run inside the test program's wx application.
#pragma once

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
