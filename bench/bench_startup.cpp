// Start-up of the real reader: from the process start to the first mapped
// main frame (menu bar, tool bars, panes and status bar are made before the
// frame is shown), with the resident memory of the running program. The
// baseline of the same run is a second start, which loads the same program
// and libraries, finds the running copy, raises it and ends.
//
//   bench_startup <program folder> [runs]
//
// Needs a display (run it under xvfb-run); each run uses its own copy of the
// program folder, runtime folder and registry folder.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A viewable top-level window whose name is the frame's caption.
bool FrameMapped(Display* dpy, Window w, int depth = 0) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        const bool match = std::strcmp(name, "Varnelle") == 0;
        XFree(name);
        XWindowAttributes a;
        if (match && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable && a.width > 400)
            return true;
    }
    if (depth > 2) return false;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return false;
    bool found = false;
    for (unsigned i = 0; i < n && !found; ++i) found = FrameMapped(dpy, children[i], depth + 1);
    if (children) XFree(children);
    return found;
}

long ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

pid_t Spawn(const std::string& exe) {
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program folder> [runs]\n", argv[0]);
        return 2;
    }
    const fs::path built = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // Windows come and go while the tree is walked: a window that is gone
    // is simply not the frame.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 2;
    }
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);

    std::vector<double> starts, seconds;
    std::vector<long> rss;
    for (int r = 0; r < runs; ++r) {
        char tmpl[] = "/tmp/qv-bench-start-XXXXXX";
        const fs::path root = mkdtemp(tmpl);
        fs::copy(built, root / "Quorvel", fs::copy_options::recursive);
        fs::remove_all(root / "Quorvel" / "Temp");
        fs::remove_all(root / "Quorvel" / "Style");
        for (const char* sub : {"run", "reg", "config"}) fs::create_directories(root / sub);
        chmod((root / "run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        setenv("QV_REGISTRY_DIR", (root / "reg").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("QV_SHARED_MEM_NAME", ("/qv-bench-" + root.filename().string()).c_str(), 1);
        setenv("QV_MESSAGEBOX_LOG", (root / "messages.log").c_str(), 1);
        const std::string exe = (root / "Quorvel" / "Quorvel").string();

        const auto t0 = Clock::now();
        const pid_t pid = Spawn(exe);
        bool mapped = false;
        while (pid && Clock::now() - t0 < std::chrono::seconds(60)) {
            if (FrameMapped(dpy, DefaultRootWindow(dpy))) {
                mapped = true;
                break;
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const double start = std::chrono::duration<double>(Clock::now() - t0).count();
        if (mapped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            rss.push_back(ResidentKb(pid));
            starts.push_back(start);
            // The baseline: a second start raises this copy and ends.
            const auto s0 = Clock::now();
            const pid_t second = Spawn(exe);
            if (second) waitpid(second, nullptr, 0);
            seconds.push_back(std::chrono::duration<double>(Clock::now() - s0).count());
        } else {
            std::fprintf(stderr, "run %d: the frame did not appear\n", r + 1);
        }
        if (pid) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    XCloseDisplay(dpy);
    if (starts.empty()) return 1;
    const double full = Median(starts), base = Median(seconds);
    std::printf("runs                          %zu\n", starts.size());
    std::printf("start to mapped frame         %.3f s (median; min %.3f, max %.3f)\n", full,
                *std::min_element(starts.begin(), starts.end()),
                *std::max_element(starts.begin(), starts.end()));
    std::printf("second start (baseline)       %.3f s\n", base);
    std::printf("ratio to the baseline         %.2f\n", base > 0 ? full / base : 0.0);
    std::vector<long> sorted = rss;
    std::sort(sorted.begin(), sorted.end());
    std::printf("resident memory after start   %.1f MB (median)\n",
                sorted[sorted.size() / 2] / 1024.0);
    return 0;
}
