// What a user feels of the reading views, in the real reader beside the
// program a user would pick instead (QuiteRSS, when installed: apt-get
// install quiterss), on profiles of many feeds:
//   - the first window mapped at start;
//   - the first item opened: from the click on its row (the feed's list
//     shown before) to its page painted on the screen;
//   - how long the program stays busy after that paint: until the program
//     and every process it started use less than 2 % of a core over 300 ms;
//   - (the reader only) the memory of ten reading windows each with an
//     item, opened with the new-window key and a click on the item's row:
//     the PSS of every process, and the count of WebKit's web processes.
// Runs alternate between the subjects; each subject runs pinned to one core
// (the last one this process may use), this process on another. A peer runs
// in a network namespace with only loopback (unshare -n), so that its own
// example feeds reach nothing.
//
//   bench_reading <program folder> [runs, 5] [feeds, 300] [program folder of an earlier build]
//
// Needs a display without a window manager (xvfb-run) and a session bus
// (dbus-run-session); every run uses a copy of a profile made once.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "benchprocess.h"
#include "benchprofile.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"

namespace fs = std::filesystem;
using namespace qvbench;

namespace {

constexpr int kItems = 50;
constexpr int kWindows = 10;

struct CRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
};

CRect ParseRect(const std::string& field) {
    CRect r;
    if (std::sscanf(field.c_str(), "%d %d %d %d", &r.x, &r.y, &r.w, &r.h) != 4) return {};
    return r;
}

void Click(Display* dpy, int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XSync(dpy, False);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
}

void Key(Display* dpy, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
}

// The pixels of a rectangle of the screen.
std::vector<unsigned> Grab(Display* dpy, const CRect& r) {
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), r.x, r.y, r.w, r.h, AllPlanes, ZPixmap);
    std::vector<unsigned> px;
    if (!image) return px;
    px.reserve(static_cast<size_t>(r.w) * r.h);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) px.push_back(static_cast<unsigned>(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return px;
}

// Whether a page has come: 200 pixels or more differ (a title's line of
// text does; a caret or a focus frame does not).
bool Changed(const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
    if (a.size() != b.size() || a.empty()) return false;
    size_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
    return differ >= 200;
}

// One run's figures; a negative one was not reached.
struct CFigures {
    double mapped = -1, firstItem = -1, busy = -1, tenPss = -1;
    int webProcesses = -1;
};

// How a subject is driven.
struct CSubject {
    std::string name;
    std::vector<std::string> args;
    std::string caption;
    std::function<void()> prepare;
    // Clicks the first feed and returns once its item list shows; false
    // when it cannot.
    std::function<bool(Display*, pid_t, const CRect& frame)> openFeed;
    // Where the item's page shows, and where to click item k's row.
    std::function<CRect(pid_t, const CRect& frame)> view;
    std::function<bool(pid_t, const CRect& frame, int k, int& x, int& y)> row;
    // Opens a new reading window.
    std::function<void(Display*)> newWindow;
    bool tenWindows = false;
};

// Clicks at (x, y) and waits for the page to paint in `view`, sampling the
// CPU meanwhile; the seconds from the click, or -1.
double ClickToPainted(Display* dpy, CQuietWatch& watch, const CRect& view, int x, int y) {
    const std::vector<unsigned> before = Grab(dpy, view);
    const auto clicked = Clock::now();
    Click(dpy, x, y);
    double at = -1;
    while (Seconds(clicked) < 30) {
        if (Changed(before, Grab(dpy, view))) {
            const double seconds = Seconds(clicked);
            watch.Sample(1e9, at);
            return seconds;
        }
        watch.Sample(1e9, at);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

// The figures so far, after saying which step of the run failed.
CFigures Failed(const CSubject& s, pid_t pid, const char* step, const CFigures& f) {
    std::fprintf(stderr, "%s: %s\n", s.name.c_str(), step);
    if (const char* shot = std::getenv("QV_BENCH_SHOTS"))
        std::system(("import -window root '" + std::string(shot) + "/" + s.name + ".png'").c_str());
    KillTree(pid);
    return f;
}

// Starts the subject, waits for its frame to be mapped and for the quiet
// after it, then opens the feed and the first item.
CFigures RunOnce(Display* dpy, const CSubject& s, int core, bool tenWindows) {
    CFigures f;
    s.prepare();
    const pid_t pid = SpawnPinned(s.args, core);
    if (!pid) return f;
    CQuietWatch watch(pid);
    XRectangle frame{};
    while (Seconds(watch.Start()) < 60 &&
           !FrameMapped(dpy, DefaultRootWindow(dpy), s.caption.c_str(), 0, &frame))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (frame.width == 0) return Failed(s, pid, "no frame mapped", f);
    f.mapped = Seconds(watch.Start());
    const CRect frameRect{frame.x, frame.y, frame.width, frame.height};
    if (watch.WaitQuiet(f.mapped, 90) < 0) return Failed(s, pid, "never idle", f);
    if (!s.openFeed(dpy, pid, frameRect)) return Failed(s, pid, "the feed did not open", f);
    const double listed = watch.WaitQuiet(Seconds(watch.Start()), 120);
    int x = 0, y = 0;
    const CRect view = s.view(pid, frameRect);
    if (listed < 0) return Failed(s, pid, "never idle after the feed", f);
    if (view.Empty()) return Failed(s, pid, "no view", f);
    if (!s.row(pid, frameRect, 0, x, y)) return Failed(s, pid, "no first row", f);
    f.firstItem = ClickToPainted(dpy, watch, view, x, y);
    if (f.firstItem < 0) return Failed(s, pid, "the item's page never painted", f);
    if (std::getenv("QV_BENCH_TRACE")) {
        // Each process's share of a core in half-second steps, for a look.
        std::map<pid_t, double> last;
        for (int step = 0; step < 30; ++step) {
            std::string line;
            for (pid_t p : ProcessTree(pid)) {
                const double now = CpuNanos({p});
                std::string comm = ReadFile("/proc/" + std::to_string(p) + "/comm");
                if (!comm.empty() && comm.back() == '\n') comm.pop_back();
                char part[96];
                std::snprintf(part, sizeof part, " %.14s %4.1f%%", comm.c_str(),
                              (now - last[p]) / 5e6);
                line += part;
                last[p] = now;
            }
            std::fprintf(stderr, "%4.1f s:%s\n", step * 0.5, line.c_str());
            if (step == 8 && std::getenv("QV_BENCH_PERF") && s.name == std::getenv("QV_BENCH_PERF"))
                std::system(("perf record -F 4999 -g -p " + std::to_string(pid) +
                             " -o '/tmp/i58exp/" + s.name + ".perf' -- sleep 6 >/dev/null 2>&1 &")
                                .c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    if (f.firstItem >= 0) {
        const double painted = watch.LastSample();
        const double quiet = watch.WaitQuiet(painted, painted + 20);
        if (quiet >= 0) f.busy = std::max(0.0, quiet - painted);
    }
    if (tenWindows && f.firstItem >= 0) {
        bool ok = true;
        for (int k = 1; ok && k < kWindows; ++k) {
            s.newWindow(dpy);
            if (watch.WaitQuiet(Seconds(watch.Start()), Seconds(watch.Start()) + 30) < 0)
                return Failed(s, pid, "never idle after a new window", f);
            if (!s.row(pid, frameRect, k, x, y)) return Failed(s, pid, "no row", f);
            if (ClickToPainted(dpy, watch, view, x, y) < 0)
                return Failed(s, pid, "an item did not show", f);
        }
        if (ok && watch.WaitQuiet(Seconds(watch.Start()), Seconds(watch.Start()) + 30) >= 0) {
            const std::vector<pid_t> tree = ProcessTree(pid);
            f.tenPss = PssMiB(tree);
            f.webProcesses = CountProcesses(tree, "WebKitWebProcess");
        }
    }
    KillTree(pid);
    return f;
}

// The environment of one run: folders of its own under `run`.
void PrepareRun(const fs::path& run, const fs::path* data, const fs::path* home) {
    std::error_code ec;
    fs::remove_all(run, ec);
    for (const char* sub : {"xdg-run", "reg", "config", "cache", "state", "data"})
        fs::create_directories(run / sub);
    chmod((run / "xdg-run").c_str(), 0700);
    if (data) {
        fs::remove_all(run / "data");
        fs::copy(*data, run / "data", fs::copy_options::recursive);
    }
    if (home)
        fs::copy(*home, run, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    setenv("HOME", run.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (run / "xdg-run").c_str(), 1);
    setenv("QV_REGISTRY_DIR", (run / "reg").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (run / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (run / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (run / "cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (run / "state").c_str(), 1);
}

// Where the reader's feed, item rows and reading view lie on the screen: read
// once from its state report (mainwnd/app/teststate.h) in a run of its own. The
// measured runs go without the report, whose signal check wakes the program
// 20 times a second, and click where the report said.
struct CReaderLayout {
    CRect feed, view;
    std::vector<CRect> rows;  // the first feed's items shown, after their group headers
};

void PrepareReaderRun(const fs::path& run, const fs::path& profile) {
    PrepareRun(run, &profile, nullptr);
    setenv("QV_SHARED_MEM_NAME", ("/qv-bench-" + run.parent_path().filename().string()).c_str(), 1);
    setenv("QV_MESSAGEBOX_LOG", (run / "messages.log").c_str(), 1);
    unsetenv("QV_TEST_STATE_FILE");
}

bool ReadReaderLayout(Display* dpy, const std::string& exe, const fs::path& run,
                      const fs::path& profile, int core, CReaderLayout& layout) {
    PrepareReaderRun(run, profile);
    const fs::path state = run / "state.txt";
    setenv("QV_TEST_STATE_FILE", state.c_str(), 1);
    const pid_t pid = SpawnPinned({exe}, core);
    unsetenv("QV_TEST_STATE_FILE");
    CQuietWatch watch(pid);
    while (Seconds(watch.Start()) < 60 && !FrameMapped(dpy, DefaultRootWindow(dpy), "Varnelle"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool ok = watch.WaitQuiet(0, 90) >= 0;
    for (const auto& t : ReportLines(ok ? FreshReport(pid, state) : "", "tree"))
        // The caption carries the counts: "bench feed 0(50/50)".
        if (t.size() > 5 && t[5].rfind("bench feed 0(", 0) == 0) layout.feed = ParseRect(t[4]);
    ok = ok && !layout.feed.Empty();
    if (ok) {
        Click(dpy, layout.feed.x + layout.feed.w / 2, layout.feed.y + layout.feed.h / 2);
        ok = watch.WaitQuiet(Seconds(watch.Start()), 120) >= 0;
    }
    const std::string report = ok ? FreshReport(pid, state) : "";
    for (const auto& row : ReportLines(report, "row"))
        if (row.size() > 7 && row[3] == "0" && !ParseRect(row[7]).Empty())
            layout.rows.push_back(ParseRect(row[7]));
    const auto views = ReportLines(report, "view");
    if (!views.empty() && views[0].size() > 6) layout.view = ParseRect(views[0][6]);
    KillTree(pid);
    if (!ok || layout.view.Empty() || layout.rows.empty())
        std::fprintf(stderr, "layout: feed %d, view %d, %zu rows\n%s\n", !layout.feed.Empty(),
                     !layout.view.Empty(), layout.rows.size(), report.c_str());
    return ok && !layout.view.Empty() && !layout.rows.empty();
}

// The reader, clicked where its layout lies; a new reading window comes with
// its key (F6).
CSubject Reader(const std::string& name, const std::string& exe, const fs::path& run,
                const fs::path& profile, const CReaderLayout& layout, bool tenWindows) {
    CSubject s;
    s.name = name;
    s.args = {exe};
    s.caption = "Varnelle";
    s.tenWindows = tenWindows;
    s.prepare = [=] { PrepareReaderRun(run, profile); };
    s.openFeed = [=](Display* dpy, pid_t, const CRect&) {
        Click(dpy, layout.feed.x + layout.feed.w / 2, layout.feed.y + layout.feed.h / 2);
        return true;
    };
    s.view = [=](pid_t, const CRect&) { return layout.view; };
    s.row = [=](pid_t, const CRect&, int k, int& x, int& y) {
        // The rows on the screen, again from the first when there are fewer
        // than windows.
        const CRect& r = layout.rows[k % layout.rows.size()];
        x = r.x + r.w / 2;
        y = r.y + r.h / 2;
        return true;
    };
    s.newWindow = [](Display* dpy) { Key(dpy, XK_F6); };
    return s;
}

// QuiteRSS's profile: the feeds database it makes at its first start, with
// the same feeds and items as the reader's profile written into it.
bool MakeQuiteRssProfile(Display* dpy, const fs::path& home, int feeds, int core) {
    PrepareRun(home, nullptr, nullptr);
    const pid_t pid = SpawnPinned({"unshare", "-n", "quiterss"}, core);
    CQuietWatch watch(pid);
    while (Seconds(watch.Start()) < 60 && !FrameMapped(dpy, DefaultRootWindow(dpy), "QuiteRSS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    watch.WaitQuiet(0, 60);
    KillTree(pid);
    const fs::path db = home / "data" / "QuiteRss" / "QuiteRss" / "feeds.db";
    sqlite3* s = nullptr;
    if (sqlite3_open(db.c_str(), &s) != SQLITE_OK) return false;
    bool ok = sqlite3_exec(s, "BEGIN; DELETE FROM feeds; DELETE FROM news;", nullptr, nullptr,
                           nullptr) == SQLITE_OK;
    sqlite3_stmt* feed = nullptr;
    sqlite3_stmt* news = nullptr;
    ok = ok &&
         sqlite3_prepare_v2(s,
                            "INSERT INTO feeds(text, title, xmlUrl, htmlUrl, parentId, "
                            "rowToParent, unread, newCount, created) "
                            "VALUES(?1, ?1, ?2, ?3, 0, ?4, ?5, 0, '2026-12-01T08:00:00')",
                            -1, &feed, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(s,
                            "INSERT INTO news(feedId, guid, title, description, published, "
                            "received, link_href, new, read) VALUES(?1, ?2, ?3, ?4, "
                            "'2026-12-01T08:00:00', '2026-12-01T08:00:00', ?2, 0, 0)",
                            -1, &news, nullptr) == SQLITE_OK;
    for (int f = 0; ok && f < feeds; ++f) {
        const std::string title = "bench feed " + std::to_string(f);
        const std::string base = "http://127.0.0.1:9/" + std::to_string(f) + "/";
        sqlite3_reset(feed);
        sqlite3_bind_text(feed, 1, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(feed, 2, (base + "rss").c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(feed, 3, base.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(feed, 4, f);
        sqlite3_bind_int(feed, 5, kItems);
        ok = sqlite3_step(feed) == SQLITE_DONE;
        const sqlite3_int64 id = sqlite3_last_insert_rowid(s);
        for (int i = 0; ok && i < kItems; ++i) {
            const std::string link = base + std::to_string(i);
            const std::string item = "item " + std::to_string(i);
            sqlite3_reset(news);
            sqlite3_bind_int64(news, 1, id);
            sqlite3_bind_text(news, 2, link.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(news, 3, item.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(news, 4, kItemText, -1, SQLITE_STATIC);
            ok = sqlite3_step(news) == SQLITE_DONE;
        }
    }
    sqlite3_finalize(feed);
    sqlite3_finalize(news);
    ok = ok && sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(s);
    return ok;
}

// QuiteRSS in its default layout (800 by 600 without a window manager): the
// feed tree on the left, the item list at the top right, the item's page
// below it.
CSubject QuiteRss(const fs::path& run, const fs::path& home) {
    CSubject s;
    s.name = "QuiteRSS 0.19";
    s.args = {"unshare", "-n", "quiterss"};
    s.caption = "QuiteRSS";
    s.prepare = [=] { PrepareRun(run, nullptr, &home); };
    s.openFeed = [](Display* dpy, pid_t, const CRect& frame) {
        Click(dpy, frame.x + 90, frame.y + 67);
        return true;
    };
    s.view = [](pid_t, const CRect& frame) {
        return CRect{frame.x + 190, frame.y + 190, std::min(590, frame.w - 200),
                     std::min(370, frame.h - 230)};
    };
    s.row = [](pid_t, const CRect& frame, int k, int& x, int& y) {
        x = frame.x + 300;
        y = frame.y + 93 + 20 * k;
        return true;
    };
    return s;
}

void Print(const char* what, const std::vector<double>& v, const char* unit, double scale = 1) {
    if (v.empty()) {
        std::printf("  %-34s -\n", what);
        return;
    }
    const CSpread s = Spread(v);
    std::printf("  %-34s min %7.3f median %7.3f max %7.3f %s\n", what, s.min * scale,
                s.median * scale, s.max * scale, unit);
}

}  // namespace

int main(int argc, char** argv) {
    CBenchStart start;
    if (!StartBench(argc, argv, " [earlier folder]", start)) return 2;
    const fs::path& built = start.built;
    const int runs = start.runs, feeds = start.feeds, core = start.core;
    Display* dpy = start.dpy;

    const fs::path root = MakeBenchRoot("reading", built);
    const fs::path programDir = root / "Quorvel";
    const fs::path profile = root / "feeds-data", longProfile = root / "feeds-long-data";
    // The feeds were refreshed a moment ago: no refresh of 300 unreachable
    // feeds runs beside the pages.
    Must(MakeProfile(programDir, profile, feeds, kItems, kItemText, 0, true),
         "the profile of feeds");
    // Ten windows stay on their items: the timed move to the item's web
    // address would give each a web site's process of its own.
    Must(MakeProfile(programDir, longProfile, feeds, kItems, kItemText, 600, true),
         "the profile of long item times");
    const fs::path run = root / "run";
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);

    std::vector<CSubject> subjects;
    const std::string reader = (programDir / "Quorvel").string();
    CReaderLayout layout;
    Must(ReadReaderLayout(dpy, reader, run, profile, core, layout), "the reader's layout");
    subjects.push_back(Reader("reader", reader, run, profile, layout, false));
    subjects.push_back(Reader("reader, ten windows", reader, run, longProfile, layout, true));
    if (argc > 4) {
        const fs::path earlierDir = root / "Earlier";
        CopyProgramFolder(fs::absolute(argv[4]), earlierDir);
        const std::string earlier = (earlierDir / "Quorvel").string();
        subjects.push_back(Reader("earlier reader", earlier, run, profile, layout, false));
        subjects.push_back(
            Reader("earlier reader, ten windows", earlier, run, longProfile, layout, true));
    }
    const fs::path quiteHome = root / "quiterss-home";
    if (std::system("command -v quiterss >/dev/null 2>&1") == 0) {
        if (MakeQuiteRssProfile(dpy, quiteHome, feeds, core))
            subjects.push_back(QuiteRss(run, quiteHome));
        else
            std::fprintf(stderr, "cannot make QuiteRSS's profile: it is left out\n");
    } else {
        std::fprintf(stderr, "QuiteRSS is not installed (apt-get install quiterss): left out\n");
    }

    std::vector<std::vector<CFigures>> figures(subjects.size());
    for (int r = 0; r < runs; ++r)
        for (size_t i = 0; i < subjects.size(); ++i) {
            const CFigures f = RunOnce(dpy, subjects[i], core, subjects[i].tenWindows);
            std::fprintf(stderr,
                         "run %d of %s: mapped %.3f s, first item %.3f s, busy %.3f s, ten windows "
                         "%.1f MiB in %d web processes\n",
                         r + 1, subjects[i].name.c_str(), f.mapped, f.firstItem, f.busy, f.tenPss,
                         f.webProcesses);
            figures[i].push_back(f);
        }
    XCloseDisplay(dpy);
    std::error_code ec;
    fs::remove_all(root, ec);

    std::printf("reading views, %d alternating runs, %d feeds of %d items, pinned to core %d\n",
                runs, feeds, kItems, core);
    for (size_t i = 0; i < subjects.size(); ++i) {
        std::vector<double> mapped, first, busy, pss, web;
        for (const CFigures& f : figures[i]) {
            if (f.mapped >= 0) mapped.push_back(f.mapped);
            if (f.firstItem >= 0) first.push_back(f.firstItem);
            if (f.busy >= 0) busy.push_back(f.busy);
            if (f.tenPss >= 0) pss.push_back(f.tenPss);
            if (f.webProcesses >= 0) web.push_back(f.webProcesses);
        }
        std::printf("%s\n", subjects[i].name.c_str());
        if (!subjects[i].tenWindows) {
            Print("first window mapped", mapped, "s");
            Print("first item: click to painted", first, "s");
            Print("busy after the paint", busy, "s");
        } else {
            Print("ten windows, PSS of all processes", pss, "MiB");
            Print("ten windows, web processes", web, "");
        }
    }
    return 0;
}
