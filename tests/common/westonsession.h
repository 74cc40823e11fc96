// A Wayland session for a test: weston on its headless back end, with
// Xwayland beside it when asked, started by the test and ended with it. Its
// Wayland socket lies in the test's runtime folder; Xwayland's display
// number is the one weston reports. Weston draws its screen (the CPU
// renderer) and lets the test's tools ask it what it shows: the rectangles
// of the surfaces on the screen (its scene graph) and a screenshot.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <wx/gdicmn.h>

#include "commandoutput.h"
#include "desktopprogram.h"
#include "testfiles.h"
#include "testwait.h"

namespace qvtest {

class CWestonSession {
public:
    // A screen of the given size with no panel, so that the whole screen is
    // the windows' (as on the test's X display).
    CWestonSession(const std::filesystem::path& folder, bool xwayland, int width = 1280,
                   int height = 1024)
        : m_log(folder / "weston.log"),
          m_socket("qv-wayland-" + std::to_string(getpid()) + "-" +
                   std::to_string(reinterpret_cast<std::uintptr_t>(this) & 0xFFFF)) {
        const std::filesystem::path ini = folder / "weston.ini";
        testfiles::WriteText(ini,
                             "[core]\nidle-time=0\n[shell]\npanel-position=none\n"
                             "locking=false\nbackground-color=0xff202020\n");
        std::vector<std::string> argv = {"weston",
                                         "--backend=headless-backend.so",
                                         "--use-pixman",
                                         "--debug",
                                         "--config=" + ini.string(),
                                         "--socket=" + m_socket,
                                         "--width=" + std::to_string(width),
                                         "--height=" + std::to_string(height),
                                         "--log=" + m_log.string()};
        if (xwayland) argv.push_back("--xwayland");
        m_weston = std::make_unique<CDesktopProgram>(argv);
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const std::filesystem::path socket =
            std::filesystem::path(runtime ? runtime : "") / m_socket;
        m_ready = m_weston->Started() && WaitUntil(
                                             [&] {
                                                 if (!std::filesystem::exists(socket)) return false;
                                                 if (!xwayland) return true;
                                                 std::smatch m;
                                                 const std::string log = testfiles::ReadAll(m_log);
                                                 static const std::regex listening(
                                                     "xserver listening on display (:[0-9]+)");
                                                 if (!std::regex_search(log, m, listening))
                                                     return false;
                                                 m_display = m[1];
                                                 return true;
                                             },
                                             20000);
    }

    bool Ready() const { return m_ready; }
    // WAYLAND_DISPLAY for the session's clients.
    const std::string& WaylandDisplay() const { return m_socket; }
    // DISPLAY of its Xwayland, empty without one.
    const std::string& XDisplay() const { return m_display; }
    std::string Log() const { return testfiles::ReadAll(m_log); }

    // Where the compositor shows the surfaces of the windows now (their
    // frames and shadows included), in screen pixels, the screen's own
    // background left out.
    std::vector<wxRect> ShownSurfaces() const {
        const std::string graph =
            CommandOutput("WAYLAND_DISPLAY='" + m_socket + "' weston-debug scene-graph 2>&1");
        std::vector<wxRect> shown;
        static const std::regex view(
            R"(View [0-9]+ \(([^\n]*)\n\s*position: \((-?[0-9]+), (-?[0-9]+)\) -> \((-?[0-9]+), (-?[0-9]+)\))");
        for (std::sregex_iterator it(graph.begin(), graph.end(), view), end; it != end; ++it) {
            const std::smatch& m = *it;
            if (m[1].str().find("background for output") != std::string::npos) continue;
            const int x = std::stoi(m[2]), y = std::stoi(m[3]);
            shown.emplace_back(x, y, std::stoi(m[4]) - x, std::stoi(m[5]) - y);
        }
        return shown;
    }

    // Saves what the compositor shows into path (a PNG); true once saved.
    bool Screenshot(const std::filesystem::path& path) const {
        const std::filesystem::path folder = path.parent_path() / ("shot-" + m_socket);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        int status = -1;
        CommandOutput("cd '" + folder.string() + "' && WAYLAND_DISPLAY='" + m_socket +
                          "' weston-screenshooter >/dev/null 2>&1",
                      false, &status);
        bool saved = false;
        for (const auto& f : std::filesystem::directory_iterator(folder)) {
            std::filesystem::rename(f.path(), path);
            saved = true;
        }
        std::filesystem::remove_all(folder);
        return status == 0 && saved;
    }

private:
    std::filesystem::path m_log;
    std::string m_socket, m_display;
    std::unique_ptr<CDesktopProgram> m_weston;
    bool m_ready = false;
};

}  // namespace qvtest
