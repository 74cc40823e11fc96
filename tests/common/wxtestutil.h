// Helpers for window tests that run inside the test program's wx application.
#pragma once

#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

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

// Saves what the display shows in a rectangle of the screen as
// <artifacts>/<name>.png and reads it back, so a test can look at its
// pixels. The image is not ok when the capture failed.
inline wxImage SaveScreenshot(const wxRect& screen, const std::string& name) {
    const std::string file = ArtifactsDir() + "/" + name + ".png";
    std::remove(file.c_str());
    std::ostringstream cmd;
    cmd << "import -window root -crop " << screen.width << "x" << screen.height << "+"
        << screen.x << "+" << screen.y << " +repage '" << file << "' 2>/dev/null";
    wxImage shot;
    if (std::system(cmd.str().c_str()) != 0) return shot;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    shot.LoadFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG);
    return shot;
}

// The whole window as it stands on the screen, frame included.
inline wxImage SaveScreenshot(wxWindow* window, const std::string& name) {
    return SaveScreenshot(window->GetScreenRect(), name);
}
