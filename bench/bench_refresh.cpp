// Times the whole refresh road: 300 generated feeds served on the loopback
// address, queued by one refresh tick and started by the queue pump (period
// shortened), each with its owner request to a local account-server double,
// downloaded on request threads, parsed and stored in a fresh database.
//   bench_refresh [feeds] [items per feed] [pump period ms]
// Prints wall time, CPU time per feed and peak memory.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "accountserver.h"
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
#include "platform/messages.h"
#include "testhttpserver.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Feed(int n, int items) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel><title>Feed " +
        std::to_string(n) + "</title><link>http://example.invalid/" + std::to_string(n) +
        "</link><description>generated</description>";
    for (int i = 0; i < items; ++i) {
        char date[64];
        std::snprintf(date, sizeof date, "Mon, %02d Jan 2005 %02d:%02d:00 GMT", 1 + i % 28, i % 24,
                      i % 60);
        s += "<item><title>Item " + std::to_string(i) + " of feed " + std::to_string(n) +
             "</title><link>http://example.invalid/" + std::to_string(n) + "/" + std::to_string(i) +
             "</link><pubDate>" + date + "</pubDate><description>&lt;p&gt;Body of item " +
             std::to_string(i) + ", some text to parse and store.&lt;/p&gt;</description></item>";
    }
    return s + "</channel></rss>";
}

// The main window without a display: counts the finished refreshes.
class CBenchFrame : public CRefreshFrameBase {
public:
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
    const int feeds = argc > 1 ? std::atoi(argv[1]) : 300;
    const int items = argc > 2 ? std::atoi(argv[2]) : 20;
    const DWORD pumpMs = argc > 3 ? static_cast<DWORD>(std::atoi(argv[3])) : 20;
    if (feeds <= 0 || items < 0 || pumpMs == 0) {
        std::fprintf(stderr, "usage: bench_refresh [feeds] [items per feed] [pump period ms]\n");
        return 2;
    }

    const fs::path dir =
        fs::temp_directory_path() / ("qv_bench_refresh_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Data");
    SetInstallDir(dir.string() + "/");
    const fs::path data = fs::path(QV_SOURCE_DIR) / "data";
    const std::string db = (dir / "Data" / "KXClient.mdb").string();
    if (!CreateDatabaseFile(db, ReadFile(data / "schema.sql"), ReadFile(data / "settings.sql")) ||
        !OpenDatabase(db)) {
        std::fprintf(stderr, "cannot make the database under %s\n", dir.c_str());
        return 1;
    }

    qvtest::CTestHttpServer feedServer;
    qvtest::CAccountServer account;
    account.SetHandler(
        "/UserRss.aspx", [](const qvtest::CRecordedRequest&, qvtest::CTestResponse& res) {
            res.Set("<INFO><MYUSER></MYUSER><NICKNAME></NICKNAME><PIC></PIC><MSN></MSN></INFO>",
                    "text/xml");
        });
    for (int i = 0; i < feeds; ++i) {
        const std::string path = "/f" + std::to_string(i) + ".xml";
        feedServer.SetReply(path, 200, "text/xml", Feed(i, items));
        CBlogNode node;
        node.title = "Feed " + std::to_string(i);
        node.xml_url = feedServer.Url(path);
        if (!CDataStore::InsertBlog(&node)) {
            std::fprintf(stderr, "cannot store feed %d\n", i);
            return 1;
        }
    }
    {
        CSettingsLock lock;
        g_NetworkSettings.SERVER = account.BaseUrl();
        g_BaseSettings.BLOGTIME = 30;
    }

    CMessageLoop loop;
    CBenchFrame frame;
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

    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    InitTimerQueue();
    if (CreatePeriodicJobs([](const std::string& t) { std::fprintf(stderr, "%s\n", t.c_str()); }) !=
        3)
        return 1;
    const bool done = loop.RunUntil(
        [&] { return frame.finished >= feeds && CIDQueue_Helper::GetCount() == 0; }, 600000);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    ReleaseTimerQueue();

    int stored = 0;
    {
        CAdoRecordset rs;
        if (rs.Open("select count(*) as n from tbl_BlogItem") && !rs.IsEOF())
            rs.GetInt("n", &stored);
    }

    std::printf("feeds %d, items per feed %d, pump period %u ms%s\n", feeds, items, pumpMs,
                done ? "" : " (NOT FINISHED)");
    std::printf("refreshed %d, warnings %d, items stored %d\n", frame.finished, frame.warnings,
                stored);
    std::printf("wall time          %.3f s\n", wall);
    std::printf("cpu time per feed  %.3f ms\n", feeds ? cpu * 1000.0 / feeds : 0.0);
    std::printf("peak memory        %.1f MB\n", PeakKb() / 1024.0);

    SetAppMainWindow(0);
    WaitForPeriodicJobs(5000);
    CloseDatabase();
    SetInstallDir("");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return done ? 0 : 1;
}
