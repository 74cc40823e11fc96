// The transfer thread against loopback servers: one thread for many
// transfers at once, a trickling server holding up only its own, and a
// shutdown that cancels what is under way and joins at once.
#include "core/transport/transferthread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopbackserver.h"
#include "namedthreads.h"
#include "testwait.h"

namespace {

struct COutcome {
    std::string url;
    bool ok = false;
    int status = 0;
    std::string reply;
    std::string failure;
};

class TransferThreadTest : public ::testing::Test {
protected:
    bool Add(CTransferThread& thread, const std::string& url) {
        return Add(thread, url, m_network);
    }
    bool Add(CTransferThread& thread, const std::string& url, const CHttpNetwork& network) {
        CHttpExchange::CRequest request;
        request.url = url;
        request.network = &network;
        return thread.Add(std::make_unique<CHttpExchange>(std::move(request)), nullptr,
                          [this](CHttpExchange& done) {
                              std::lock_guard<std::mutex> lock(m_mutex);
                              m_outcomes.push_back({done.Request().url, done.Succeeded() != FALSE,
                                                    done.Status(), done.Reply(), done.Failure()});
                          });
    }
    std::vector<COutcome> Outcomes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_outcomes;
    }
    size_t OutcomeCount() { return Outcomes().size(); }

    CHttpNetwork m_network;
    std::mutex m_mutex;
    std::vector<COutcome> m_outcomes;
};

// A server whose /trickle reply sends one byte of its body and then a byte
// now and then until it stops, and whose /quick reply comes at once.
class CTrickleServer {
public:
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_server.Port()) + path;
    }
    int Trickling() const { return m_trickling; }
    int Arrived() const { return m_arrived; }
    void Stop() { m_server.Stop(); }

private:
    void Serve(int fd, qvtest::CLoopbackServer& server) {
        const std::string request = server.ReadUntil(fd, "\r\n\r\n");
        ++m_arrived;
        if (request.rfind("GET /quick ", 0) == 0) {
            qvtest::CLoopbackServer::SendAll(
                fd,
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nquick");
            return;
        }
        if (request.rfind("GET /trickle ", 0) != 0) {
            while (!server.Stopping()) server.Sleep(100);  // no reply at all
            return;
        }
        if (!qvtest::CLoopbackServer::SendAll(
                fd,
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100000\r\n\r\nx"))
            return;
        ++m_trickling;
        while (!server.Stopping()) {
            server.Sleep(500);
            if (!qvtest::CLoopbackServer::SendAll(fd, "x")) break;
        }
    }

    std::atomic<int> m_arrived{0};
    std::atomic<int> m_trickling{0};
    qvtest::CLoopbackServer m_server{[this](int fd, qvtest::CLoopbackServer& s) { Serve(fd, s); }};
};

// One thread serves the requests of two profiles: each exchange follows the
// offline switch of its own network.
TEST_F(TransferThreadTest, EachExchangeFollowsItsOwnNetwork) {
    CTrickleServer server;
    CTransferThread thread;
    CHttpNetwork offline;
    offline.SetWorkOffline(true);
    ASSERT_TRUE(Add(thread, server.Url("/quick"), offline));
    ASSERT_TRUE(Add(thread, server.Url("/quick")));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return OutcomeCount() == 2; }, 10000));
    thread.Shutdown();
    const std::vector<COutcome> all = Outcomes();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const COutcome& o) {
                                return !o.ok && o.failure == "the program works offline";
                            }),
              1);
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const COutcome& o) { return o.ok && o.reply == "quick"; }),
              1);
    EXPECT_EQ(server.Arrived(), 1);
}

TEST_F(TransferThreadTest, ManyTransfersAtOnceRunOnOneThread) {
    CTrickleServer server;
    CTransferThread thread;
    const int before = qvtest::CountOwnThreads();
    constexpr int kStalled = 40;
    for (int i = 0; i < kStalled; ++i) ASSERT_TRUE(Add(thread, server.Url("/stall")));
    // Every one of them reached the server while none was answered.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return server.Arrived() == kStalled; }, 10000))
        << server.Arrived();
    EXPECT_LE(qvtest::CountOwnThreads(), before + 1);
    // The stalled ones hold up nothing else.
    ASSERT_TRUE(Add(thread, server.Url("/quick")));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return OutcomeCount() == 1; }, 10000));
    const COutcome quick = Outcomes()[0];
    EXPECT_TRUE(quick.ok);
    EXPECT_EQ(quick.status, 200);
    EXPECT_EQ(quick.reply, "quick");
    EXPECT_LE(qvtest::CountOwnThreads(), before + 1);

    thread.Shutdown();
    const std::vector<COutcome> all = Outcomes();
    ASSERT_EQ(all.size(), static_cast<size_t>(kStalled + 1));
    for (size_t i = 1; i < all.size(); ++i) {
        EXPECT_FALSE(all[i].ok);
        EXPECT_EQ(all[i].failure, "the transfer was cancelled");
    }
    EXPECT_EQ(qvtest::CountOwnThreads(), before);  // joined
}

TEST_F(TransferThreadTest, ShutdownCancelsATricklingTransferAndJoinsAtOnce) {
    CTrickleServer server;
    const int before = qvtest::CountOwnThreads();
    auto thread = std::make_unique<CTransferThread>();
    ASSERT_TRUE(Add(*thread, server.Url("/trickle")));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return server.Trickling() == 1; }, 10000));
    // The transport's limits would let this reply run for a minute or two.
    const auto start = std::chrono::steady_clock::now();
    thread->Shutdown();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(qvtest::CountOwnThreads(), before);
    ASSERT_EQ(OutcomeCount(), 1u);
    EXPECT_FALSE(Outcomes()[0].ok);
    EXPECT_EQ(Outcomes()[0].failure, "the transfer was cancelled");
    // Nothing is taken any more, and the object goes without waiting again.
    EXPECT_FALSE(Add(*thread, server.Url("/quick")));
    thread.reset();
    EXPECT_EQ(OutcomeCount(), 1u);
}

// A synchronous transfer on a worker thread ends when its owner cancels.
TEST_F(TransferThreadTest, ACancelledTokenEndsASynchronousTransfer) {
    CTrickleServer server;
    CHttpCancelToken token;
    std::atomic<bool> ended{false};
    BOOL ok = TRUE;
    std::string failure;
    std::thread worker([&] {
        std::string reply;
        ok = HttpGet(m_network, server.Url("/trickle"), FALSE, "", "", reply, FALSE, nullptr,
                     &failure, &token);
        ended = true;
    });
    ASSERT_TRUE(qvtest::WaitUntil([&] { return server.Trickling() == 1; }, 10000));
    EXPECT_FALSE(ended);
    token.Cancel();
    const bool endedSoon = qvtest::WaitUntil([&] { return ended.load(); }, 5000);
    server.Stop();  // ends the transfer in any case, so the join never hangs
    worker.join();
    EXPECT_TRUE(endedSoon);
    EXPECT_FALSE(ok);
    EXPECT_EQ(failure, "the transfer was cancelled");
}

}  // namespace
