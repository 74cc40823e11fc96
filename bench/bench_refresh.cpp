// Times one pass of the whole refresh road over a list of feed addresses,
// served by any server (bench_feedserver serves generated ones on the
// loopback address from a process of its own): the feeds are queued by one
// refresh tick, started by the queue pump (period shortened) with their
// owner requests, downloaded on the transfer thread, parsed and stored.
//   bench_refresh <address list> <work folder> [account server] [pump period ms]
// The database lives in the work folder and is made on the first pass; a
// second pass (a new process, so that its peak memory is its own) finds every
// item stored. Prints wall time, the reader's CPU time per feed, the
// process's peak memory and the most threads it had at once. bench/refresh_passes.sh runs both
// passes.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "benchdatabase.h"
#include "benchtiming.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/storage/records.h"
#include "feeds/appmainwindow.h"
#include "feeds/asynchttprequest.h"
#include "feeds/idqueuehelper.h"
#include "feeds/periodicjobs.h"
#include "feeds/refreshframe.h"
#include "platform/heaptuning.h"
#include "platform/messages.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    return qvbench::ReadFile(path.string());
}

std::vector<std::string> ReadLines(const fs::path& path) {
    return qvbench::ReadLines(path.string());
}

// The threads of this process now; each one's id joins seen.
int ThreadCount(std::set<std::string>* seen = nullptr) {
    std::error_code ec;
    int n = 0;
    for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
         it.increment(ec)) {
        ++n;
        if (seen) seen->insert(it->path().filename().string());
    }
    return n;
}

// The main window without a display: counts the finished refreshes.
class CBenchFrame : public CRefreshFrameBase {
public:
    CBenchFrame() : CRefreshFrameBase(BenchStore()) {}
    void SetStatusText(const std::string&) override { ++warnings; }
    void RefreshBlogNode(int, BOOL) override { ++finished; }
    void SetBlogNodeBusy(int) override {}
    void ResetNewItemCounts() override {}
    void ShowNewItems(int, int) override {}
    void ReloadItemsIfShown(int) override {}
    IMessageViewer* GetMessageViewer() override { return nullptr; }
    void PlayDataSound(const std::string&) override {}

    int finished = 0;
    int warnings = 0;
};

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long PeakKb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: bench_refresh <address list> <work folder> [account server] "
                     "[pump period ms]\n");
        return 2;
    }
    TuneProcessHeap();  // as the reader does at start
    const std::vector<std::string> urls = ReadLines(argv[1]);
    const fs::path dir = argv[2];
    const std::string server = argc > 3 ? argv[3] : "http://127.0.0.1:9/";
    const DWORD pumpMs = argc > 4 ? static_cast<DWORD>(std::atoi(argv[4])) : 20;
    const int feeds = static_cast<int>(urls.size());
    if (feeds == 0 || pumpMs == 0) {
        std::fprintf(stderr, "no feed addresses in %s\n", argv[1]);
        return 2;
    }

    fs::create_directories(dir / "Data");
    SetInstallDir(dir.string() + "/");
    SetUserDir(dir.string() + "/");
    const fs::path data = fs::path(QV_SOURCE_DIR) / "data";
    const std::string db = (dir / "Data" / "KXClient.mdb").string();
    const bool first = !fs::exists(db);
    if ((first &&
         !CreateDatabaseFile(db, ReadFile(data / "schema.sql"), ReadFile(data / "settings.sql"))) ||
        !BenchDatabase().Open(db)) {
        std::fprintf(stderr, "cannot open the database under %s\n", dir.c_str());
        return 1;
    }
    for (const std::string& url : urls) {
        BOOL exists = FALSE;
        if (!BenchStore().FindBlogByXmlUrl(url, &exists)) return 1;
        if (exists) continue;
        CBlogNode node;
        node.title = url;
        node.xml_url = url;
        if (!BenchStore().InsertBlog(&node)) {
            std::fprintf(stderr, "cannot store feed %s\n", url.c_str());
            return 1;
        }
    }
    CMessageLoop loop;
    CBenchFrame frame;
    frame.GetSettings().ChangeNetwork([&](CNetworkSettings& n) { n.SERVER = server; });
    // Every listed feed is due, on every pass.
    frame.GetSettings().ChangeBase([](CBaseSettings& b) { b.BLOGTIME = 0; });
    CMessageWindow main(
        &loop,
        [&](UINT m, WPARAM w, LPARAM l) {
            LRESULT r = 0;
            frame.HandleRefreshMessage(m, w, l, &r);
            return r;
        },
        [&](UINT m, WPARAM w, const std::string& text) {
            LRESULT r = 0;
            frame.HandleRefreshTextMessage(m, w, text, &r);
            return r;
        });
    SetAppMainWindow(main.GetHwnd());

    // One tick queues everything; the pump starts five at a time.
    SetPeriodicJobTimes(kJobMessagePoll, {600000, 600000});
    SetPeriodicJobTimes(kJobRefreshTick, {0, 600000});
    SetPeriodicJobTimes(kJobQueuePump, {pumpMs, pumpMs});

    std::set<std::string> threadsSeen;
    const int threadsBefore = ThreadCount(&threadsSeen);
    int threadsPeak = threadsBefore;
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    InitTimerQueue();
    if (CreatePeriodicJobs(frame.SharedRefreshQueue(), frame.SharedSettings(),
                           [](const std::string& t) { std::fprintf(stderr, "%s\n", t.c_str()); }) !=
        3)
        return 1;
    const bool done = loop.RunUntil(
        [&] {
            threadsPeak = std::max(threadsPeak, ThreadCount(&threadsSeen));
            return frame.finished >= feeds && frame.GetRefreshQueue()->GetCount() == 0;
        },
        600000);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    ReleaseTimerQueue();

    int stored = 0;
    {
        CAdoRecordset rs(BenchDatabase());
        if (rs.Open("select count(*) as n from tbl_BlogItem") && !rs.IsEOF())
            rs.GetInt("n", &stored);
    }

    std::printf("%s pass: feeds %d, pump period %u ms%s\n", first ? "first" : "second", feeds,
                pumpMs, done ? "" : " (NOT FINISHED)");
    std::printf("refreshed %d, warnings %d, items stored %d\n", frame.finished, frame.warnings,
                stored);
    std::printf("wall time          %.3f s\n", wall);
    std::printf("cpu time per feed  %.3f ms\n", feeds ? cpu * 1000.0 / feeds : 0.0);
    std::printf("peak memory        %.1f MB\n", PeakKb() / 1024.0);
    // The refresh's own: the transfer thread, the timer queue's, the
    // readers and fetches under way at once.
    std::printf("threads at most    %d (%d before the refresh)\n", threadsPeak, threadsBefore);
    // Every thread seen while the refresh ran, as often as the loop looks:
    // what the refresh started, give or take one that lived between looks.
    std::printf("threads seen       %zu\n", threadsSeen.size());

    SetAppMainWindow(0);
    WaitForPeriodicJobs(5000);
    BenchDatabase().Close();
    SetInstallDir("");
    SetUserDir("");
    return done ? 0 : 1;
}
