// The refresh of every feed in the real reader's window, from the first
// request of its timed refresh (every feed of a new profile is due) until
// the blog tree shows every feed's counts, beside the bare transfers
// of the same requests (each feed's GET and owner POST, with libcurl, as
// many at once as the reader has in flight), in alternating runs of the
// same process. The feeds and the account server are served on loopback by
// bench_feedserver, a process of its own, each reply after the delay given
// (a server across a network: the refresh should go at its pace). While
// the window refreshes, the
// benchmark asks it every 10 ms for an answer (the _NET_WM_PING that the
// window's toolkit answers from its event loop) and prints the longest wait.
//
//   bench_refreshwindow <program folder> [feeds, default 300] [items, 50] [runs, 3]
//                       [reply delay ms, 20]
//
// Needs a display (run it under xvfb-run); every run uses a copy of the
// program folder with a fresh user folder of its own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "benchdatabase.h"
#include "benchtiming.h"
#include "core/files/installdir.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/transport/base64.h"

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The reader has five feeds in flight, each with its GET and its POST.
constexpr int kTransfersAtOnce = 10;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string ReadFile(const fs::path& path) {
    return qvbench::ReadFile(path.string());
}

std::vector<std::string> ReadLines(const fs::path& path) {
    return qvbench::ReadLines(path.string());
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                               env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// ---- The bare transfers ----

size_t Discard(char*, size_t size, size_t n, void*) {
    return size * n;
}

// Every feed's GET and its owner POST, kTransfersAtOnce at a time, each on
// a connection of its own as the reader's are. FALSE when one failed.
bool BareTransfers(const std::vector<std::string>& feeds, const std::string& account) {
    struct CTransfer {
        std::string url, body;
    };
    std::vector<CTransfer> all;
    for (const std::string& f : feeds) {
        all.push_back({f, ""});
        all.push_back({account + "/UserRss.aspx?OP=2",
                       "<INFO>\r\n<URL>" + Base64EncodeGbkText(f) + "</URL>\r\n</INFO>"});
    }
    CURLM* multi = curl_multi_init();
    size_t next = 0;
    int running = 0;
    bool ok = true;
    const auto add = [&] {
        CURL* e = curl_easy_init();
        curl_easy_setopt(e, CURLOPT_URL, all[next].url.c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        if (!all[next].body.empty())
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, all[next].body.c_str());
        curl_multi_add_handle(multi, e);
        ++next;
    };
    while (next < all.size() && next < static_cast<size_t>(kTransfersAtOnce)) add();
    do {
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            long status = 0;
            curl_easy_getinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            ok = ok && m->data.result == CURLE_OK && status == 200;
            curl_multi_remove_handle(multi, m->easy_handle);
            curl_easy_cleanup(m->easy_handle);
            if (next < all.size()) add();
        }
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        curl_multi_perform(multi, &running);
    } while (running > 0 || next < all.size());
    curl_multi_cleanup(multi);
    return ok;
}

// ---- The window ----

// The reader's frame: the viewable top-level window named as its caption.
Window FindFrame(Display* dpy, Window w, int depth = 0) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        const bool match = std::strcmp(name, "Varnelle") == 0;
        XFree(name);
        XWindowAttributes a;
        if (match && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable && a.width > 400)
            return w;
    }
    if (depth > 2) return 0;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = FindFrame(dpy, children[i], depth + 1);
    if (children) XFree(children);
    return found;
}

// Sends the window a _NET_WM_PING and waits for its answer on the root
// window; the seconds it took, or a negative value after the time-out.
double Ping(Display* dpy, Window frame, unsigned long serial, double timeout) {
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = frame;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping);
    e.xclient.data.l[1] = static_cast<long>(serial);  // stands for the time stamp
    e.xclient.data.l[2] = static_cast<long>(frame);
    const auto sent = Clock::now();
    XSendEvent(dpy, frame, False, NoEventMask, &e);
    XFlush(dpy);
    while (Seconds(sent) < timeout) {
        while (XPending(dpy)) {
            XEvent got;
            XNextEvent(dpy, &got);
            if (got.type == ClientMessage && got.xclient.message_type == protocols &&
                static_cast<Atom>(got.xclient.data.l[0]) == ping &&
                static_cast<unsigned long>(got.xclient.data.l[1]) == serial)
                return Seconds(sent);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

struct CWindowRun {
    bool ok = false;
    double seconds = 0;
    double worstAnswer = 0;
};

// The fresh user folder of a run: its database with the feeds, the account
// server's address in the settings.
bool PrepareUser(const fs::path& programDir, const std::vector<std::string>& feeds,
                 const std::string& account) {
    SetInstallDir(programDir.string() + "/");
    std::string error;
    bool ok = PrepareUserDir(error) && BenchDatabase().Open(GetUserDir() + "Data/KXClient.mdb");
    for (size_t i = 0; ok && i < feeds.size(); ++i) {
        CBlogNode node;
        node.title = "bench feed " + std::to_string(i);
        node.xml_url = feeds[i];
        ok = BenchStore().InsertBlog(&node) != FALSE;
    }
    if (ok) {
        CAdoRecordset rs(BenchDatabase());
        std::string xml;
        ok = rs.Open("select mysetting from tbl_Setting where mytype='_KX_NETWORKSET'") &&
             !rs.IsEOF() && rs.GetString("mysetting", &xml);
        rs.Close();
        const size_t at = xml.find("<SERVER></SERVER>");
        ok = ok && at != std::string::npos;
        if (ok) {
            xml.replace(at, 17, "<SERVER>" + account + "</SERVER>");
            ok = BenchDatabase().Execute(
                     "update tbl_Setting set mysetting=? where mytype='_KX_NETWORKSET'", {xml}) !=
                 FALSE;
        }
    }
    BenchDatabase().Close();
    SetInstallDir("");
    return ok;
}

// Whether the report shows every feed's caption with all its items.
bool EveryCountShown(const std::string& report, size_t feeds, int items) {
    const std::string counts = "/" + std::to_string(items) + ")";
    size_t shown = 0;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("tree\t", 0) != 0) continue;
        std::vector<std::string> f;
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            f.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        const std::string& caption = f.back();
        if (f.size() >= 6 && f[2] == "0" && caption.size() >= counts.size() &&
            caption.compare(caption.size() - counts.size(), counts.size(), counts) == 0)
            ++shown;
    }
    return shown >= feeds;
}

// Whether the reader's database holds every feed refreshed with all its
// items; read beside the running program, which keeps writing.
bool EveryFeedStored(const std::string& db, int feeds, int items) {
    sqlite3* h = nullptr;
    bool done = false;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(h, 1000);
        sqlite3_stmt* st = nullptr;
        const char* sql =
            "select (select count(*) from tbl_BlogItem),"
            " (select count(*) from tbl_Blog where isfolder=0 and updatetime>'1900-01-01 "
            "00:00:00')";
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            done = sqlite3_column_int64(st, 0) >= static_cast<sqlite3_int64>(feeds) * items &&
                   sqlite3_column_int(st, 1) >= feeds;
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return done;
}

unsigned ReportNumber(const std::string& report) {
    return report.rfind("state\t", 0) == 0 ? static_cast<unsigned>(std::atoi(report.c_str() + 6))
                                           : 0;
}

// The timed refresh of a new profile, where every feed is due: its first
// run some seconds after the start, and no second one.
constexpr const char* kJobTimes = ",6000/600000";

CWindowRun RunWindow(Display* dpy, const fs::path& built, const std::vector<std::string>& feeds,
                     const std::string& account, int items, const std::string& firstFile) {
    CWindowRun run;
    char tmpl[] = "/tmp/qv-bench-refresh-XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    const fs::path programDir = root / "Quorvel";
    fs::copy(built, programDir, fs::copy_options::recursive);
    fs::remove_all(programDir / "Temp");
    fs::remove_all(programDir / "Style");
    for (const char* sub : {"run", "reg", "config", "data", "cache"})
        fs::create_directories(root / sub);
    chmod((root / "run").c_str(), 0700);
    const std::vector<std::pair<std::string, std::string>> vars = {
        {"XDG_RUNTIME_DIR", (root / "run").string()},
        {"QV_REGISTRY_DIR", (root / "reg").string()},
        {"XDG_CONFIG_HOME", (root / "config").string()},
        {"XDG_DATA_HOME", (root / "data").string()},
        {"XDG_CACHE_HOME", (root / "cache").string()},
        {"XDG_STATE_HOME", (root / "state").string()},
        {"QV_SHARED_MEM_NAME", "/qv-bench-" + root.filename().string()},
        {"QV_MESSAGEBOX_LOG", (root / "messages.log").string()},
        {"QV_TEST_STATE_FILE", (root / "state.txt").string()},
        {"QV_TEST_EXIT_SIGNAL", "1"},
        {"QV_TEST_JOB_TIMES", kJobTimes},
        {"GDK_BACKEND", "x11"},
        {"NO_AT_BRIDGE", "1"}};
    // This process reaches the copy's shared block and user folder too.
    for (const auto& [k, v] : vars) setenv(k.c_str(), v.c_str(), 1);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    pid_t pid = 0;
    if (PrepareUser(programDir, feeds, account))
        pid = Spawn({(programDir / "Quorvel").string()}, env);
    const fs::path state = root / "state.txt";
    // The first report says the program takes requests.
    const auto started = Clock::now();
    while (pid && !fs::exists(state) && Seconds(started) < 60)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Window frame = 0;
    while (pid && !frame && Seconds(started) < 60) {
        frame = FindFrame(dpy, DefaultRootWindow(dpy));
        if (!frame) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool forwarded = pid > 0 && frame != 0;
    const auto t0 = Clock::now();
    auto shownAt = t0;
    unsigned long serial = 1;
    // Each answer with the time its ping was sent; those of the refresh count.
    std::vector<std::pair<Clock::time_point, double>> pings;
    const std::string db = (root / "data" / "quorvel" / "Data" / "KXClient.mdb").string();
    auto lastLook = t0;
    // Pings while the database fills; the report, which walks every window,
    // is asked for only once it is full, to see that the tree shows it.
    while (forwarded && Seconds(t0) < 600) {
        const auto sent = Clock::now();
        const double answer = Ping(dpy, frame, serial++, 30);
        if (answer < 0) break;
        pings.emplace_back(sent, answer);
        if (std::chrono::duration<double>(Clock::now() - lastLook).count() >= 0.02) {
            lastLook = Clock::now();
            if (EveryFeedStored(db, static_cast<int>(feeds.size()), items)) {
                shownAt = lastLook;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The tree shows every count by the next report.
    const unsigned asked = ReportNumber(ReadFile(state)) + 1;
    if (pid > 0) kill(pid, SIGUSR2);
    const auto reportAsked = Clock::now();
    while (pid > 0 && Seconds(reportAsked) < 30) {
        const std::string report = ReadFile(state);
        if (ReportNumber(report) >= asked) {
            run.ok = EveryCountShown(report, feeds.size(), items);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop(pid);
    // From the first feed asked for to the report that showed every count.
    const std::string first = ReadFile(fs::path(firstFile));
    if (run.ok && !first.empty()) {
        const Clock::time_point begun{std::chrono::nanoseconds(std::atoll(first.c_str()))};
        run.seconds = std::chrono::duration<double>(shownAt - begun).count();
        for (const auto& [sent, answer] : pings)
            if (sent >= begun && sent <= shownAt)
                run.worstAnswer = std::max(run.worstAnswer, answer);
    } else {
        run.ok = false;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program folder> [feeds] [items] [runs] [delay ms]\n",
                     argv[0]);
        return 2;
    }
    const fs::path built = fs::absolute(argv[1]);
    const int feedCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
    const int items = argc > 3 ? std::max(1, std::atoi(argv[3])) : 50;
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    const int delayMs = argc > 5 ? std::max(0, std::atoi(argv[5])) : 20;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 2;
    }
    // The window's answers to pings come to the root window.
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    // A server of its own for every run, so that each one's first request
    // is the run's own.
    struct CServer {
        pid_t pid = 0;
        fs::path dir, list;
        std::vector<std::string> feeds;
        std::string account;
    };
    const fs::path serverExe = fs::path(argv[0]).parent_path() / "bench_feedserver";
    const auto startServer = [&](CServer& s) {
        char tmpl[] = "/tmp/qv-bench-feeds-XXXXXX";
        s.dir = mkdtemp(tmpl);
        s.list = s.dir / "feeds.txt";
        s.pid = Spawn({serverExe.string(), s.list.string(), std::to_string(feedCount),
                       std::to_string(items), std::to_string(delayMs)},
                      {});
        const auto t = Clock::now();
        while (s.pid && !fs::exists(s.list) && Seconds(t) < 30)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s.feeds = ReadLines(s.list);
        s.account = ReadFile(fs::path(s.list.string() + ".account"));
        while (!s.account.empty() && (s.account.back() == '\n' || s.account.back() == '\r'))
            s.account.pop_back();
        return s.feeds.size() == static_cast<size_t>(feedCount) && !s.account.empty();
    };
    const auto stopServer = [](CServer& s) {
        Stop(s.pid);
        std::error_code ec;
        fs::remove_all(s.dir, ec);
    };

    std::vector<double> bare, window, answers;
    for (int r = 0; r < runs; ++r) {
        CServer forBare, forWindow;
        if (!startServer(forBare) || !startServer(forWindow)) {
            std::fprintf(stderr, "the feed server did not start\n");
            stopServer(forBare);
            stopServer(forWindow);
            return 1;
        }
        const auto b0 = Clock::now();
        if (BareTransfers(forBare.feeds, forBare.account)) bare.push_back(Seconds(b0));
        const CWindowRun w = RunWindow(dpy, built, forWindow.feeds, forWindow.account, items,
                                       forWindow.list.string() + ".first");
        if (w.ok) {
            window.push_back(w.seconds);
            answers.push_back(w.worstAnswer * 1000);
        } else {
            std::fprintf(stderr, "run %d: the window did not show every count\n", r + 1);
        }
        stopServer(forBare);
        stopServer(forWindow);
    }
    XCloseDisplay(dpy);
    if (bare.empty() || window.empty()) return 1;
    const qvbench::CSpread b = qvbench::Spread(bare), w = qvbench::Spread(window),
                           a = qvbench::Spread(answers);
    std::printf(
        "%d feeds of %d items, %d requests, replies after %d ms, %d runs of each, alternating\n",
        feedCount, items, feedCount * 2, delayMs, runs);
    std::printf("bare transfers           min %8.3f s  median %8.3f s  max %8.3f s\n", b.min,
                b.median, b.max);
    std::printf("refresh in the window    min %8.3f s  median %8.3f s  max %8.3f s\n", w.min,
                w.median, w.max);
    std::printf("ratio (medians)          %.2f (target <= 1.5)\n", w.median / b.median);
    std::printf("longest wait for the window's answer during the refresh\n");
    std::printf(
        "                         min %8.1f ms median %8.1f ms max %8.1f ms (target < 100)\n",
        a.min, a.median, a.max);
    return 0;
}
