// A feed server for bench_refresh, in a process of its own so that the
// reader's CPU time is the reader's alone: serves generated RSS feeds and
// the account server's owner query on the loopback address, writes the
// feed addresses one a line to <list> and the account server's address to
// <list>.account, then serves until it is stopped (SIGTERM or SIGINT). With
// a delay, every reply waits that long first, as a server across a network
// does. The moment the first feed is asked for is written to <list>.first
// (nanoseconds of the monotonic clock, which every process of the machine
// shares).
//   bench_feedserver <list> [feeds] [items per feed] [delay ms]
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "accountserver.h"
#include "testhttpserver.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_feedserver <list> [feeds] [items per feed]\n");
        return 2;
    }
    const int feeds = argc > 2 ? std::atoi(argv[2]) : 300;
    const int items = argc > 3 ? std::atoi(argv[3]) : 50;
    const int delayMs = argc > 4 ? std::atoi(argv[4]) : 0;
    if (feeds <= 0 || items < 0 || delayMs < 0) return 2;
    const auto wait = [delayMs] {
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    };
    const std::string list = argv[1];
    static std::atomic<bool> asked{false};
    const auto first = [list] {
        if (asked.exchange(true)) return;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::ofstream(list + ".first")
            << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << '\n';
    };
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);

    qvtest::CTestHttpServer feedServer;
    qvtest::CAccountServer account;
    account.SetHandler(
        "/UserRss.aspx", [wait](const qvtest::CRecordedRequest&, qvtest::CTestResponse& res) {
            wait();
            res.Set("<INFO><MYUSER></MYUSER><NICKNAME></NICKNAME><PIC></PIC><MSN></MSN></INFO>",
                    "text/xml");
        });
    {
        std::ofstream out(list + ".tmp");
        for (int i = 0; i < feeds; ++i) {
            const std::string path = "/f" + std::to_string(i) + ".xml";
            feedServer.SetHandler(
                path, [wait, first, feed = Feed(i, items)](const qvtest::CRecordedRequest&,
                                                           qvtest::CTestResponse& res) {
                    first();
                    wait();
                    res.Set(feed, "text/xml");
                });
            out << feedServer.Url(path) << '\n';
        }
        std::ofstream(list + ".account") << account.BaseUrl() << '\n';
        if (!out) return 1;
    }
    // The list appears whole, once every feed is served.
    if (std::rename((list + ".tmp").c_str(), list.c_str()) != 0) return 1;
    while (!g_stop) sleep(1);
    return 0;
}
