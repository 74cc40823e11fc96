// Helpers of the whole-process benchmarks under a display: a program started
// pinned to one core, the tree of processes it started, their CPU time and
// memory, its top-level window on the X display, the reader's state report,
// and the quiet stretch after which a program counts as idle.
#pragma once

#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "benchtiming.h"

extern char** environ;

namespace qvbench {

using Clock = std::chrono::steady_clock;

// The display of the run (xvfb-run's), X errors about windows that went away
// ignored; null, with a message, when there is none.
inline Display* OpenBenchDisplay() {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) std::fprintf(stderr, "no display: run under xvfb-run\n");
    return dpy;
}

inline double Seconds(Clock::time_point since, Clock::time_point to = Clock::now()) {
    return std::chrono::duration<double>(to - since).count();
}

// The process, pinned to `core`, its error output thrown away.
inline pid_t SpawnPinned(const std::vector<std::string>& args, int core) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(core, &set);
        sched_setaffinity(0, sizeof set, &set);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        execvpe(argv[0], argv.data(), environ);
        _exit(127);
    }
    return pid > 0 ? pid : 0;
}

// The process and every process below it.
inline std::vector<pid_t> ProcessTree(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const pid_t pid = std::atoi(e->d_name);
            if (pid <= 0) continue;
            const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            int ppid = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2)
                children[ppid].push_back(pid);
        }
        closedir(d);
    }
    std::vector<pid_t> tree = {root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (pid_t c : children[tree[i]]) tree.push_back(c);
    return tree;
}

// The CPU time of every thread of the processes, in nanoseconds.
inline double CpuNanos(const std::vector<pid_t>& pids) {
    double total = 0;
    for (pid_t pid : pids) {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* d = opendir(tasks.c_str());
        if (!d) continue;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const std::string s = ReadFile(tasks + "/" + e->d_name + "/schedstat");
            total += std::atof(s.c_str());
        }
        closedir(d);
    }
    return total;
}

inline double PssMiB(const std::vector<pid_t>& pids) {
    long kb = 0;
    for (pid_t pid : pids) {
        std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/smaps_rollup"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Pss:", 0) == 0) kb += std::atol(line.c_str() + 4);
    }
    return kb / 1024.0;
}

// The processes of the tree whose command line names `program`.
inline int CountProcesses(const std::vector<pid_t>& pids, const std::string& program) {
    int n = 0;
    for (pid_t pid : pids)
        if (ReadFile("/proc/" + std::to_string(pid) + "/cmdline").find(program) !=
            std::string::npos)
            ++n;
    return n;
}

// A viewable top-level window whose name starts with `caption`, wider than
// 400 pixels; its screen rectangle in `rect` when asked.
inline bool FrameMapped(Display* dpy, Window w, const char* caption, int depth = 0,
                        XRectangle* rect = nullptr) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        const bool match = std::strncmp(name, caption, std::strlen(caption)) == 0;
        XFree(name);
        XWindowAttributes a;
        if (match && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable &&
            a.width > 400) {
            if (rect) {
                int x = 0, y = 0;
                Window child;
                XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
                *rect = {static_cast<short>(x), static_cast<short>(y),
                         static_cast<unsigned short>(a.width),
                         static_cast<unsigned short>(a.height)};
            }
            return true;
        }
    }
    if (depth > 2) return false;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return false;
    bool found = false;
    for (unsigned i = 0; i < n && !found; ++i)
        found = FrameMapped(dpy, children[i], caption, depth + 1, rect);
    if (children) XFree(children);
    return found;
}

// The CPU of a process tree sampled over time, and the first stretch of
// `quietMs` from some sample on in which the tree used less than `share` of
// a core.
class CQuietWatch {
public:
    explicit CQuietWatch(pid_t pid, int quietMs = 300, double share = 0.02)
        : m_pid(pid), m_quiet(quietMs / 1000.0), m_share(share), m_t0(Clock::now()) {}
    Clock::time_point Start() const { return m_t0; }
    // Takes a sample; true with `at` set to the quiet stretch's start (in
    // seconds from Start()) once there is one from `from` seconds on.
    bool Sample(double from, double& at) {
        m_samples.emplace_back(Seconds(m_t0), CpuNanos(ProcessTree(m_pid)));
        for (size_t i = 0; i < m_samples.size(); ++i) {
            if (m_samples[i].first < from) continue;
            if (m_samples.back().first - m_samples[i].first < m_quiet) return false;
            size_t j = i;
            while (j + 1 < m_samples.size() &&
                   m_samples[j + 1].first - m_samples[i].first <= m_quiet)
                ++j;
            const double used = (m_samples[j].second - m_samples[i].second) / 1e9;
            if (used < m_share * (m_samples[j].first - m_samples[i].first)) {
                at = m_samples[i].first;
                return true;
            }
        }
        return false;
    }
    // The time of the last sample, in seconds from Start().
    double LastSample() const { return m_samples.empty() ? 0 : m_samples.back().first; }
    // Samples every 10 ms until the tree is quiet from `from` on, at most
    // `limit` seconds from Start(); the quiet stretch's start, or -1.
    double WaitQuiet(double from, double limit) {
        double at = -1;
        while (Seconds(m_t0) < limit) {
            if (Sample(from, at)) return at;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t m_pid;
    double m_quiet, m_share;
    Clock::time_point m_t0;
    std::vector<std::pair<double, double>> m_samples;  // seconds, CPU ns
};

inline void KillTree(pid_t pid) {
    if (!pid) return;
    for (pid_t p : ProcessTree(pid)) kill(p, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The reader's state report (mainwnd/app/teststate.h): its number, and a fresh
// one asked for with SIGUSR2 after the one on disk.
inline unsigned ReportNumber(const std::string& report) {
    return report.rfind("state\t", 0) == 0 ? static_cast<unsigned>(std::atoi(report.c_str() + 6))
                                           : 0;
}

inline std::string FreshReport(pid_t pid, const std::filesystem::path& state, double timeout = 10) {
    const auto asked = Clock::now();
    while (!std::filesystem::exists(state) && Seconds(asked) < timeout)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const unsigned number = ReportNumber(ReadFile(state.string())) + 1;
    kill(pid, SIGUSR2);
    while (Seconds(asked) < timeout) {
        const std::string report = ReadFile(state.string());
        if (ReportNumber(report) >= number) return report;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

// The lines of a report whose first field is `kind`, split at the tabs.
inline std::vector<std::vector<std::string>> ReportLines(const std::string& report,
                                                         const std::string& kind) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(kind + "\t", 0) != 0) continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
        lines.push_back(std::move(f));
    }
    return lines;
}

}  // namespace qvbench
