// The page download jobs and their queue against a loopback server: the
// notices of a page, the failures, five slow jobs stopped midway, and the
// queue's identity and duplicate-key rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "importer/downloadjob.h"
#include "namedthreads.h"
#include "pageserver.h"
#include "platform/messages.h"
#include "testwait.h"

namespace {

using qvtest::CPageServer;

// The name the test program's own threads bear: the threads it started
// itself, where the page server's and the toolkit's own have names of their
// own.
std::string OwnName() {
    std::ifstream in("/proc/self/comm");
    std::string line;
    std::getline(in, line);
    return line;
}

// A window that records every notice with what the job showed then, and
// hands finished jobs to DelQueue as the dialog does.
struct CNoticeLog {
    struct CNotice {
        WPARAM code;
        std::string status;
        long long received, length;
    };
    CMessageLoop loop;
    CDownloadQueue queue;
    std::map<std::string, std::vector<CNotice>> byKey;
    std::map<std::string, std::string> bodies;
    int finals = 0;
    CMessageWindow window{
        &loop, [this](UINT msg, WPARAM code, LPARAM l) -> LRESULT {
            if (msg != WM_JOB_NOTIFY) return 0;
            auto* job = reinterpret_cast<CDownloadJob*>(l);
            if (!queue.IsLiveJob(job)) return 0;
            byKey[job->GetKey()].push_back(
                {code, job->GetStatusText(), job->GetBytesReceived(), job->GetContentLength()});
            if (code == JOB_DONE || code == JOB_ABORTED || code == JOB_ERROR) {
                bodies[job->GetKey()] = job->GetBodyText();
                ++finals;
                queue.DelQueue(job);
            }
            return 1;
        }};
    HWND Hwnd() { return window.GetHwnd(); }
    bool Start(const std::string& key, const std::string& url) {
        auto* job = new CDownloadJob(Hwnd(), key, url);
        if (queue.StartDownloadJob(job)) return true;
        delete job;
        return false;
    }
    const CNotice& Last(const std::string& key) { return byKey[key].back(); }
    std::vector<WPARAM> Codes(const std::string& key) {
        std::vector<WPARAM> out;
        for (auto& n : byKey[key])
            if (n.code != JOB_STATUS) out.push_back(n.code);
        return out;
    }
};

TEST(DownloadJob, APageArrivesInPiecesAndEndsWithDone) {
    CPageServer server;
    const std::string page(2500, 'p');
    server.Route("/a@x.cn", CPageServer::Page(page + "http://space42/feed.rss", 700, 20));
    CNoticeLog log;
    ASSERT_TRUE(log.Start("a@x.cn", server.Url("/a@x.cn")));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(log.loop.RunUntil([&] { return log.finals == 1; }, 10000));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));

    const auto& notices = log.byKey["a@x.cn"];
    const std::vector<WPARAM> codes = log.Codes("a@x.cn");
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes.front(), JOB_STARTED);
    EXPECT_EQ(codes.back(), JOB_DONE);
    // A notice shows the counters of the moment it is handled, so the piece
    // size shows in how many notices there are: 2523 bytes in pieces of at
    // most 1000 make at least three, and one more at the end.
    long long last = 0;
    int progress = 0;
    for (const auto& n : notices) {
        if (n.code != JOB_PROGRESS) continue;
        ++progress;
        EXPECT_GE(n.received, last);
        last = n.received;
    }
    EXPECT_GE(progress, 4);
    EXPECT_EQ(last, 2523);
    EXPECT_EQ(log.Last("a@x.cn").status, "解析完毕.");
    EXPECT_EQ(log.Last("a@x.cn").length, 2523);
    EXPECT_EQ(log.bodies["a@x.cn"], page + "http://space42/feed.rss");
    // The connection's status came before the page (a notice shows the
    // text of the moment it is handled, so only the last of a quick run).
    std::vector<std::string> statuses;
    for (const auto& n : notices)
        if (n.code == JOB_STATUS) statuses.push_back(n.status);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "连接主机完毕"), statuses.end());
    EXPECT_EQ(log.queue.GetQueueCount(), 0);
    // The request as the tool makes it.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].find("User-Agent: Kestrin\r\n"), std::string::npos);
}

TEST(DownloadJob, FailuresEndWithTheirTexts) {
    CPageServer server;
    server.Route("/404", {"HTTP/1.1 404 Not Found\r\nContent-Length: 3", "no!"});
    server.Route("/401", {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0", ""});
    server.Route("/chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close",
                              "5\r\nhello\r\n0\r\n\r\n"});
    server.Route("/moved", {"HTTP/1.1 302 Found\r\nLocation: /target\r\nContent-Length: 0", ""});
    // Slow, so that the redirect's status is still shown when its notice is
    // handled.
    server.Route("/target", CPageServer::Page("moved here", 5, 100));
    server.Route("/empty", CPageServer::Page(""));
    server.Route("/huge",
                 {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxPageBytes + 1), ""});
    CNoticeLog log;
    struct Case {
        std::string key, url;
        WPARAM final;
        std::string status;
    } cases[] = {
        {"404", server.Url("/404"), JOB_ERROR, "错误:HttpQueryInfo StatusCode 404"},
        {"401", server.Url("/401"), JOB_ERROR, "验证错误:用户-密码错误!"},
        {"chunked", server.Url("/chunked"), JOB_ERROR, "错误:HttpQueryInfo Content_Length 12150"},
        {"redirect", server.Url("/moved"), JOB_DONE, "解析完毕."},
        {"no scheme", server.Host() + "/target", JOB_DONE, "解析完毕."},
        {"empty page", server.Url("/empty"), JOB_DONE, "解析完毕."},
        {"too large", server.Url("/huge"), JOB_ERROR, "错误:InternetReadFile 63"},
        {"refused", "http://127.0.0.1:1/x", JOB_ERROR, "错误:HttpSendRequest 7"},
        {"not an address", "http://a b/", JOB_ERROR, ""},
        {"other scheme", "file:///etc/passwd", JOB_ERROR, "错误:HttpSendRequest 1"},
    };
    for (const Case& c : cases) ASSERT_TRUE(log.Start(c.key, c.url)) << c.key;
    ASSERT_TRUE(
        log.loop.RunUntil([&] { return log.finals == static_cast<int>(std::size(cases)); }, 20000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(log.Last(c.key).code, c.final);
        if (!c.status.empty()) {
            EXPECT_EQ(log.Last(c.key).status, c.status);
        }
    }
    EXPECT_EQ(log.Last("not an address").status.rfind("错误:AfxParseURL", 0), 0u)
        << log.Last("not an address").status;
    EXPECT_EQ(log.bodies["redirect"], "moved here");
    EXPECT_EQ(log.bodies["no scheme"], "moved here");
    EXPECT_EQ(log.bodies["404"], "") << "an error page is not kept";
    // The redirect's own status ("正在重定向...") is not looked for: a notice
    // reads the job's status when the window handles it, and on a loaded
    // machine the job has moved on to the next request's status by then.
    // A page of length 0 reports no percentage.
    CDownloadJob idle(0, "k", "u");
    EXPECT_EQ(idle.GetPercent(), -1);
}

TEST(DownloadJob, CredentialsGoToThePageOnlyWhenAsked) {
    CPageServer server;
    server.Route("/p", CPageServer::Page("hello"));
    CNoticeLog log;
    auto* with = new CDownloadJob(log.Hwnd(), "with", server.Url("/p"), TRUE, "DOM\\ann", "pw");
    auto* without = new CDownloadJob(log.Hwnd(), "without", server.Url("/p"), FALSE, "ann", "pw");
    ASSERT_TRUE(log.queue.StartDownloadJob(with));
    ASSERT_TRUE(log.queue.StartDownloadJob(without));
    ASSERT_TRUE(log.loop.RunUntil([&] { return log.finals == 2; }, 10000));
    for (const std::string& r : server.Requests())
        EXPECT_EQ(r.find("Authorization"), std::string::npos)
            << "no credentials before the server asks for them";
}

TEST(DownloadQueue, FiveSlowJobsStoppedMidwayEndAbortedWithNoThreadLeft) {
    CPageServer server;
    for (int i = 0; i < 5; ++i)
        server.Route("/slow" + std::to_string(i),
                     CPageServer::Page(std::string(4000, 's'), 100, 200));
    CNoticeLog log;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(log.Start("slow" + std::to_string(i), server.Url("/slow" + std::to_string(i))));
    EXPECT_EQ(log.queue.GetQueueCount(), 5);
    // Wait until every job has begun its page.
    ASSERT_TRUE(log.loop.RunUntil(
        [&] {
            for (int i = 0; i < 5; ++i) {
                auto& v = log.byKey["slow" + std::to_string(i)];
                if (std::none_of(v.begin(), v.end(),
                                 [](auto& n) { return n.code == JOB_PROGRESS; }))
                    return false;
            }
            return true;
        },
        10000));
    int pumps = 0;
    const auto before = std::chrono::steady_clock::now();
    log.queue.ClearQueue([&] {
        ++pumps;
        log.loop.RunPending();
    });
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_EQ(log.queue.GetQueueCount(), 0);
    EXPECT_EQ(log.finals, 5) << "the final notices were handled while the queue waited";
    EXPECT_GE(pumps, 1);
    for (int i = 0; i < 5; ++i) {
        const std::string key = "slow" + std::to_string(i);
        EXPECT_EQ(log.Last(key).code, JOB_ABORTED) << key;
        EXPECT_EQ(log.Last(key).status, "用户中断") << key;
        EXPECT_FALSE(log.queue.IsLiveJob(nullptr));
    }
    // Clearing an empty queue returns at once, without pumping.
    pumps = 0;
    log.queue.ClearQueue([&] { ++pumps; });
    EXPECT_EQ(pumps, 0);
}

TEST(DownloadQueue, DuplicateKeysAndRemovalByIdentity) {
    CPageServer server;
    server.Route("/slow", CPageServer::Page(std::string(3000, 's'), 500, 100));
    CNoticeLog log;
    ASSERT_TRUE(log.Start("k@x.cn", server.Url("/slow")));
    // A second job of the same key is refused and makes no request.
    auto* twin = new CDownloadJob(log.Hwnd(), "k@x.cn", server.Url("/other"));
    EXPECT_FALSE(log.queue.StartDownloadJob(twin));
    EXPECT_EQ(log.queue.AddQueue(twin), 0);
    EXPECT_EQ(log.queue.GetQueueCount(), 1);
    // DelQueue of the refused twin destroys it alone: the running job of the
    // same key stays queued and finishes.
    EXPECT_EQ(log.queue.DelQueue(twin), 0);
    EXPECT_EQ(log.queue.GetQueueCount(), 1);
    ASSERT_TRUE(log.loop.RunUntil([&] { return log.finals == 1; }, 10000));
    EXPECT_EQ(log.Last("k@x.cn").code, JOB_DONE);
    EXPECT_EQ(log.bodies["k@x.cn"].size(), 3000u);
    for (const std::string& t : server.Targets()) EXPECT_NE(t, "/other");
    EXPECT_EQ(log.queue.AddQueue(nullptr), 0);
    EXPECT_EQ(log.queue.DelQueue(nullptr), 0);
}

TEST(DownloadQueue, GoingWithRunningJobsJoinsTheirWorkers) {
    CPageServer server;
    server.Route("/slow", CPageServer::Page(std::string(10000, 's'), 10, 100));
    // The queue goes after a stop whose final notices find no window any
    // more, or while its jobs are still running.
    for (const bool clearFirst : {true, false}) {
        SCOPED_TRACE(clearFirst ? "cleared first" : "running");
        CMessageLoop loop;
        // Counted by those that wait: a worker of the last round may still
        // be listed on its way out, but never waits again.
        const int waiting = qvtest::CountThreadsNamedWaiting(OwnName());
        const size_t asked = server.Targets().size();
        int notices = 0;
        auto window = std::make_unique<CMessageWindow>(&loop, [&](UINT, WPARAM, LPARAM) -> LRESULT {
            ++notices;
            return 0;
        });
        {
            CDownloadQueue queue;
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(queue.StartDownloadJob(
                    new CDownloadJob(window->GetHwnd(), std::to_string(i), server.Url("/slow"))));
            // Each job's worker is at its download.
            ASSERT_TRUE(
                qvtest::WaitUntil([&] { return server.Targets().size() >= asked + 3; }, 10000));
            if (clearFirst) {
                window.reset();
                queue.ClearQueue([&] { loop.RunPending(); });
                EXPECT_EQ(queue.GetQueueCount(), 0);
            }
        }
        // The queue destroyed the jobs nobody handed back, after their
        // workers: no thread of the test's own outlives it. A joined thread
        // may still be listed for a moment on its way out, but it never
        // waits again; a worker still at its download does.
        EXPECT_EQ(qvtest::CountThreadsNamedWaiting(OwnName()), waiting);
        loop.RunPending();
    }
}

}  // namespace
