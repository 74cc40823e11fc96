// Start-up of the real reader to its idle, whole frame, and the memory of
// every process of the program once it is there, beside a baseline of the
// same run: a minimal wx frame with one WebKit web view showing a small page
// (bench_startup_frame). Alternating runs of the baseline, the reader on an
// empty profile and the reader on a profile of many feeds.
//
//   bench_startup <program folder> [runs, 5] [feeds, 300] [items per feed, 50]
//                 [program folder of an earlier build]
//
// With an earlier build's program folder, that reader runs in the same
// alternation on the same profiles, for before-and-after figures of a change.
// The frame is idle when the program and every process it started (WebKit's
// web and network processes) together use less than 2 % of a core over
// kQuietMs; the time is that of the quiet stretch's start. The frame is
// whole when it is mapped and, for the reader, its state report (teststate.h)
// shows the frame with every feed in the blog tree and no reading view
// loading; for the baseline, when its page has loaded. Memory is the PSS of
// /proc/<pid>/smaps_rollup summed over the processes, read at that point.
// Each program runs pinned to one core (the last one this process may use),
// this process on another.
//
// Needs a display (run it under xvfb-run and dbus-run-session); every run
// uses a copy of the program folder with a fresh user folder of its own.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "benchprocess.h"
#include "benchprofile.h"

namespace fs = std::filesystem;
using namespace qvbench;

namespace {

constexpr int kQuietMs = 300;
constexpr double kQuietShare = 0.02;
constexpr int kSampleMs = 10;

// The frame is in the report with every feed in the tree and no view loading.
bool ReportWhole(const std::string& report, int feeds) {
    int tree = 0;
    bool frame = false;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("frame\t", 0) == 0) frame = true;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
        if (f.size() > 2 && f[0] == "tree" && f[2] == "0") ++tree;
        if (f.size() > 4 && f[0] == "view" && f[4] == "1") return false;
    }
    return frame && tree >= feeds;
}

struct CRun {
    bool ok = false;
    double seconds = 0, pssMiB = 0;
};

struct CSubject {
    std::string name;
    std::vector<std::string> args;
    std::string caption;
    // Whether the frame is whole, asked once the processes are quiet; may
    // wait for a report.
    std::function<bool(pid_t)> whole;
    std::function<void()> before, after;
};

CRun RunOnce(Display* dpy, const CSubject& s, int core) {
    CRun run;
    if (s.before) s.before();
    const auto t0 = Clock::now();
    const pid_t pid = SpawnPinned(s.args, core);
    std::vector<std::pair<double, double>> samples;  // seconds, CPU ns
    bool mapped = false;
    double mappedAt = 0;
    size_t from = 0;  // the first sample a quiet stretch may start at
    while (pid && Seconds(t0) < 90) {
        const std::vector<pid_t> tree = ProcessTree(pid);
        samples.emplace_back(Seconds(t0), CpuNanos(tree));
        if (!mapped && FrameMapped(dpy, DefaultRootWindow(dpy), s.caption.c_str())) {
            mapped = true;
            mappedAt = samples.back().first;
            from = samples.size() - 1;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        if (mapped) {
            // The first stretch of kQuietMs from a sample after `from` with
            // less than the quiet share of a core.
            for (size_t i = from; i < samples.size(); ++i) {
                const double span = samples.back().first - samples[i].first;
                if (span < kQuietMs / 1000.0) break;
                size_t j = i;
                while (j + 1 < samples.size() &&
                       samples[j + 1].first - samples[i].first <= kQuietMs / 1000.0)
                    ++j;
                const double used = (samples[j].second - samples[i].second) / 1e9;
                if (used < kQuietShare * (samples[j].first - samples[i].first)) {
                    if (s.whole(pid)) {
                        run.ok = true;
                        run.seconds = samples[i].first;
                        run.pssMiB = PssMiB(ProcessTree(pid));
                    } else {
                        // Not whole yet: a later quiet stretch, after this look.
                        samples.emplace_back(Seconds(t0), CpuNanos(ProcessTree(pid)));
                        from = samples.size() - 1;
                    }
                    break;
                }
                from = i + 1;
            }
            if (run.ok) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kSampleMs));
    }
    (void)mappedAt;
    KillTree(pid);
    if (s.after) s.after();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    // The programs on the last core this process may use, this one elsewhere.
    CBenchStart start;
    if (!StartBench(argc, argv, " [items] [earlier folder]", start)) return 2;
    const fs::path& built = start.built;
    const int runs = start.runs, feedCount = start.feeds, core = start.core;
    const int items = argc > 4 ? std::max(0, std::atoi(argv[4])) : 50;
    const fs::path baselineExe =
        fs::absolute(fs::path(argv[0]).parent_path() / "bench_startup_frame");
    Display* dpy = start.dpy;

    const fs::path root = MakeBenchRoot("startup", built);
    const fs::path programDir = root / "Quorvel";
    Must(MakeProfile(programDir, root / "empty-data", 0, 0), "the empty profile");
    Must(MakeProfile(programDir, root / "feeds-data", feedCount, items), "the profile of feeds");
    const fs::path run = root / "run";
    const fs::path state = run / "state.txt";
    const fs::path loaded = run / "loaded";

    // The environment of one run: folders of its own.
    const auto prepare = [&](const fs::path* profile) {
        std::error_code ec;
        fs::remove_all(run, ec);
        for (const char* sub : {"xdg-run", "reg", "config", "cache", "state"})
            fs::create_directories(run / sub);
        chmod((run / "xdg-run").c_str(), 0700);
        if (profile) fs::copy(*profile, run / "data", fs::copy_options::recursive);
        setenv("XDG_RUNTIME_DIR", (run / "xdg-run").c_str(), 1);
        setenv("QV_REGISTRY_DIR", (run / "reg").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (run / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (run / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (run / "cache").c_str(), 1);
        setenv("XDG_STATE_HOME", (run / "state").c_str(), 1);
        setenv("QV_SHARED_MEM_NAME", ("/qv-bench-" + root.filename().string()).c_str(), 1);
        setenv("QV_MESSAGEBOX_LOG", (run / "messages.log").c_str(), 1);
        setenv("QV_TEST_STATE_FILE", state.c_str(), 1);
    };
    // The reader's report, asked for after the one on disk.
    const auto readerWhole = [&](int feeds) {
        return [&, feeds](pid_t pid) { return ReportWhole(FreshReport(pid, state), feeds); };
    };
    const fs::path empty = root / "empty-data", full = root / "feeds-data";
    const std::string reader = (programDir / "Quorvel").string();
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    // The baseline runs as the reader runs its views on a display without a
    // graphics processor (Xvfb): without WebKit's compositing mode. The same
    // frame with WebKit's own choice is shown beside it, not as a baseline.
    const auto compositing = [](bool off) {
        if (off)
            setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        else
            unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    };
    std::vector<CSubject> subjects = {
        {"minimal frame with a web view",
         {baselineExe.string(), loaded.string()},
         "Baseline frame",
         [&](pid_t) { return fs::exists(loaded); },
         [&] {
             prepare(nullptr);
             compositing(true);
         },
         nullptr},
        {"reader, empty profile",
         {reader},
         "Varnelle",
         readerWhole(0),
         [&] {
             prepare(&empty);
             compositing(false);
         },
         nullptr},
        {"reader, " + std::to_string(feedCount) + " feeds",
         {reader},
         "Varnelle",
         readerWhole(feedCount),
         [&] {
             prepare(&full);
             compositing(false);
         },
         nullptr},
        {"(frame, WebKit's compositing)",
         {baselineExe.string(), loaded.string()},
         "Baseline frame",
         [&](pid_t) { return fs::exists(loaded); },
         [&] {
             prepare(nullptr);
             compositing(false);
         },
         nullptr},
    };
    std::string earlier;
    if (argc > 5) {
        const fs::path earlierDir = root / "Earlier";
        CopyProgramFolder(fs::absolute(argv[5]), earlierDir);
        earlier = (earlierDir / "Quorvel").string();
        for (int i : {1, 2}) {
            CSubject s = subjects[i];
            s.name = "earlier " + s.name;
            s.args = {earlier};
            subjects.push_back(s);
        }
    }
    std::vector<std::vector<double>> times(subjects.size()), memory(subjects.size());
    for (int r = 0; r < runs; ++r)
        for (size_t i = 0; i < subjects.size(); ++i) {
            const CRun one = RunOnce(dpy, subjects[i], core);
            if (!one.ok) {
                std::fprintf(stderr, "run %d of %s: no idle whole frame\n", r + 1,
                             subjects[i].name.c_str());
                continue;
            }
            std::fprintf(stderr, "run %d of %s: %.3f s, %.1f MiB\n", r + 1,
                         subjects[i].name.c_str(), one.seconds, one.pssMiB);
            times[i].push_back(one.seconds);
            memory[i].push_back(one.pssMiB);
        }
    XCloseDisplay(dpy);
    std::error_code ec;
    fs::remove_all(root, ec);
    if (times[0].empty()) return 1;

    std::printf("start-up to the idle whole frame and PSS of every process, pinned to core %d;\n",
                core);
    std::printf("%d alternating runs, %d feeds of %d items\n", runs, feedCount, items);
    std::printf(
        "ratios of the medians to the minimal frame's; targets: start-up <= 1.5, PSS <= 1.2\n");
    const CSpread baseTime = Spread(times[0]), baseMem = Spread(memory[0]);
    for (size_t i = 0; i < subjects.size(); ++i) {
        if (times[i].empty()) continue;
        const CSpread t = Spread(times[i]), m = Spread(memory[i]);
        std::printf("%-38s start-up min %6.3f s median %6.3f s max %6.3f s",
                    subjects[i].name.c_str(), t.min, t.median, t.max);
        if (i > 0) std::printf("  ratio %.2f", t.median / baseTime.median);
        std::printf("\n%-38s PSS      min %6.1f MiB median %6.1f MiB max %6.1f MiB", "", m.min,
                    m.median, m.max);
        if (i > 0) std::printf("  ratio %.2f", m.median / baseMem.median);
        std::printf("\n");
    }
    return 0;
}
