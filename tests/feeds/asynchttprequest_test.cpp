// Requests against a loopback server, answered to a headless window
// served by this test's own message loop.
#include "feeds/asynchttprequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/transport/httptransport.h"
#include "loopbackserver.h"
#include "namedthreads.h"
#include "platform/messages.h"
#include "testhttpserver.h"
#include "testwait.h"

namespace {

// One message as the window got it, in a form the tests can read after the loop has stopped. Since
// an empty text and no text both leave text empty, hadText keeps them apart: the plain callback
// sets it from l != 0, the text callback always to true.
struct CAnswer {
    UINT msg;
    DWORD id;
    std::string text;
    bool hadText;
};

class AsyncHttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        CHttpTransportOptions o;
        o.connectTimeoutSeconds = 5;
        o.lowSpeedSeconds = 1;  // a stalled server fails within a second or two
        m_network->SetOptions(o);
        m_loop = std::make_unique<CMessageLoop>();
        // Both callbacks append to m_answers, so the vector holds plain messages and texts in
        // order of arrival. They capture the fixture itself, and the window keeps a raw pointer to
        // the loop, so it has to go before either of them.
        m_window = std::make_unique<CMessageWindow>(
            m_loop.get(),
            [this](UINT m, WPARAM w, LPARAM l) {
                m_answers.push_back({m, static_cast<DWORD>(w), std::string(), l != 0});
                return LRESULT(1);
            },
            [this](UINT m, WPARAM w, const std::string& text) {
                m_answers.push_back({m, static_cast<DWORD>(w), text, true});
                return LRESULT(1);
            });
    }
    // The order matters. The fault hook goes first so it cannot reach the next test, then held
    // replies are let go, or a stalled request would keep the wait below busy. The window is
    // destroyed before the loop it was made with.
    void TearDown() override {
        SetAsyncRequestFaultHookForTesting(nullptr);
        m_server.ReleaseStalls();
        WaitForThreads();
        m_window.reset();
        m_loop.reset();
    }

    // Answers are handed over only while the loop runs, so a test has to wait here rather than
    // sleep. The count n is the total since the test began: after WaitForAnswers(1), a call with 2
    // waits for one more.
    bool WaitForAnswers(size_t n, int ms = 10000) {
        return m_loop->RunUntil([&] { return m_answers.size() >= n; }, ms);
    }
    // Does not run the message loop, so anything posted meanwhile stays queued. The outcome of the
    // wait is dropped, so a test that depends on it checks the count again.
    static void WaitForThreads() {
        qvtest::WaitUntil([] { return GetActiveAsyncRequestCount() == 0; },
                          std::chrono::seconds(10));
    }
    HWND Wnd() const { return m_window->GetHwnd(); }

    qvtest::CTestHttpServer m_server;
    std::shared_ptr<CHttpNetwork> m_network = std::make_shared<CHttpNetwork>();
    std::unique_ptr<CMessageLoop> m_loop;
    std::unique_ptr<CMessageWindow> m_window;
    std::vector<CAnswer> m_answers;
};

TEST_F(AsyncHttpRequestTest, GetTrimsTheAddressAndDeliversTheReplyWithItsId) {
    m_server.SetReply("/feed.xml", 200, "text/xml", "<rss version=\"2.0\"><channel/></rss>");
    CAsyncHttpRequest request;
    // The id carries a flag bit beside the number, and the answer has to bring back the whole
    // value, not just the 7. Blanks and tabs stand on both sides of the address, and the server
    // must still see the bare path.
    request.Get(m_network, Wnd(), static_cast<int>(7 | REQUEST_FEED_BIT),
                " \t" + m_server.Url("/feed.xml") + "\t ", FALSE, "", "");
    ASSERT_TRUE(WaitForAnswers(1));
    EXPECT_EQ(m_answers[0].msg, WM_ASYNC_REQUEST_DONE);
    EXPECT_EQ(m_answers[0].id, 7 | REQUEST_FEED_BIT);
    EXPECT_NE(m_answers[0].text.find("<channel"), std::string::npos);
    auto req = m_server.LastRequest();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.path, "/feed.xml");
    EXPECT_EQ(req.Header("pragma"), "no-cache");
    EXPECT_EQ(req.Header("Cache-Control"), "no-cache, must-revalidate");
}

TEST_F(AsyncHttpRequestTest, NetworkCredentialsNeverReachTheHostAsked) {
    m_server.SetReply("/feed.xml", 401, "text/html", "<html/>");
    m_server.SetReply("/ok.xml", 200, "text/xml", "<a/>");
    CAsyncHttpRequest request;
    // One request is refused with 401 and the other accepted, so the headers are checked both
    // where a server asks for credentials and where it does not.
    request.Get(m_network, Wnd(), 1, m_server.Url("/feed.xml"), TRUE, "alice", "s3cret");
    request.Post(m_network, Wnd(), 2, m_server.Url("/ok.xml"), TRUE, "alice", "s3cret", "x");
    ASSERT_TRUE(WaitForAnswers(2));
    EXPECT_EQ(m_server.RequestCount(), 2u);  // a 401 is not answered with credentials
    for (const auto& req : m_server.Requests()) {
        EXPECT_FALSE(req.HasHeader("Authorization")) << req.path;
        EXPECT_FALSE(req.HasHeader("Proxy-Authorization")) << req.path;
    }
}

TEST_F(AsyncHttpRequestTest, PostSendsItsBodyAndAnEmptyReplyIsStillAnAnswer) {
    m_server.SetReply("/AD.aspx", 200, "text/xml", "");
    CAsyncHttpRequest request;
    request.Post(m_network, Wnd(), 0, m_server.Url("/AD.aspx"), FALSE, "", "",
                 "<INFO>\r\n<GUID>g</GUID>\r\n</INFO>");
    ASSERT_TRUE(WaitForAnswers(1));
    EXPECT_EQ(m_answers[0].msg, WM_ASYNC_REQUEST_DONE);
    EXPECT_EQ(m_answers[0].id, 0u);
    // Tells an empty text from an answer that carried none.
    EXPECT_TRUE(m_answers[0].hadText);
    // Nothing but the declaration the transport's normalisation puts first.
    const std::string& t = m_answers[0].text;
    // The search starts behind the declaration's two closing characters, or at 0 when there is no
    // declaration. From there on only line breaks may follow, for which find_first_not_of gives
    // npos.
    const size_t decl = t.find("?>");
    EXPECT_EQ(t.substr(decl == std::string::npos ? 0 : decl + 2).find_first_not_of("\r\n"),
              std::string::npos)
        << t;
    auto req = m_server.LastRequest();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.body, "<INFO>\r\n<GUID>g</GUID>\r\n</INFO>");
    EXPECT_EQ(req.Header("Content-type"), "application/x-www-form-urlencoded");
}

// Every way a request can fail ends in the one failure answer.
TEST_F(AsyncHttpRequestTest, EveryKindOfFailureIsAnsweredWithFailed) {
    m_server.SetReply("/gone.xml", 404, "text/html", "<html><body>Not Found</body></html>");
    m_server.SetReply("/broken", 500, "text/html", "<html/>");
    m_server.SetStall("/stall.xml");
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(qvtest::UnusedLoopbackPort()) + "/x";
    struct Case {
        const char* name;
        std::string url;
        bool post;
        // Looked for as a part of the answer's text, so wording around it may change without
        // breaking the test.
        const char* reason;  // what the answer's text says
    };
    const std::vector<Case> cases = {
        {"404 page", m_server.Url("/gone.xml"), false, "HTTP 404"},
        {"500 on a post", m_server.Url("/broken"), true, "HTTP 500"},
        {"stalled server", m_server.Url("/stall.xml"), false, "Timeout was reached"},
        {"refused connection", refused, false, "Couldn't connect to server"},
        {"not a web address", "file:///etc/passwd", false, "Unsupported protocol"},
        {"empty address", "", true, "URL"},
    };
    CAsyncHttpRequest request;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Ids start at 1, so an answer finds its case at id - 1 whatever the order of arrival: id
        // 3 belongs to cases[2], the stalled server.
        const int id = static_cast<int>(i + 1);
        if (cases[i].post)
            request.Post(m_network, Wnd(), id, cases[i].url, FALSE, "", "", "x");
        else
            request.Get(m_network, Wnd(), id, cases[i].url, FALSE, "", "");
    }
    ASSERT_TRUE(WaitForAnswers(cases.size(), 20000));
    for (const CAnswer& a : m_answers) {
        // These two bounds have to be fatal, because the id is used as an index right after. It is
        // unsigned, so an id of 0 would wrap round at id - 1.
        ASSERT_GE(a.id, 1u);
        ASSERT_LE(a.id, cases.size());
        SCOPED_TRACE(cases[a.id - 1].name);
        EXPECT_EQ(a.msg, WM_ASYNC_REQUEST_FAILED);
        // The reason travels with the answer.
        EXPECT_TRUE(a.hadText);
        EXPECT_NE(a.text.find(cases[a.id - 1].reason), std::string::npos) << a.text;
    }
}

TEST_F(AsyncHttpRequestTest, AnExceptionInTheThreadOrAFailedStartStillAnswers) {
    m_server.SetReply("/ok", 200, "text/xml", "<a/>");
    // One hook makes two different failures. Request 1 throws once its transfer is reached;
    // request 2 throws the error that std::thread itself throws when the system has no thread to
    // give. Request 3 passes untouched and shows that its neighbours' failures do not spread.
    SetAsyncRequestFaultHookForTesting([](AsyncRequestStage stage, const CAsyncHttpRequestArgs& a) {
        if (stage == AsyncRequestStage::kTransfer && a.nRequestId == 1)
            throw std::runtime_error("boom");
        if (stage == AsyncRequestStage::kStart && a.nRequestId == 2)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    CAsyncHttpRequest request;
    request.Get(m_network, Wnd(), 1, m_server.Url("/ok"), FALSE, "", "");
    request.Get(m_network, Wnd(), 2, m_server.Url("/ok"), FALSE, "", "");
    request.Get(m_network, Wnd(), 3, m_server.Url("/ok"), FALSE, "", "");
    ASSERT_TRUE(WaitForAnswers(3));
    std::map<DWORD, UINT> byId;
    std::map<DWORD, std::string> reasons;
    // Sorted by id because the three answers may come in any order. An id that never answered
    // would read as 0 and an empty reason below.
    for (const CAnswer& a : m_answers) byId[a.id] = a.msg, reasons[a.id] = a.text;
    EXPECT_EQ(byId[1], WM_ASYNC_REQUEST_FAILED);
    // The exception's own words become the reason, whereas a failed start is reported in fixed
    // words.
    EXPECT_EQ(reasons[1], "boom");
    EXPECT_EQ(byId[2], WM_ASYNC_REQUEST_FAILED);
    EXPECT_EQ(reasons[2], "no request thread could start");
    EXPECT_EQ(byId[3], WM_ASYNC_REQUEST_DONE);
    EXPECT_EQ(m_server.RequestCount("/ok"), 1u);  // neither failed one reached the server
}

TEST_F(AsyncHttpRequestTest, AnswersComeInTheOrderTheRequestsFinish) {
    std::mutex m;
    std::condition_variable cv;
    bool slowMayGo = false;
    // The handler holds the slow reply until the test sets the flag. The predicate is checked
    // before the first wait, so a notification sent too early is not lost, and the ten seconds end
    // the wait if the test gives up.
    m_server.SetHandler("/slow", [&](const qvtest::CRecordedRequest&, qvtest::CTestResponse& res) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return slowMayGo; });
        res.Set("<slow/>", "text/xml");
    });
    m_server.SetReply("/fast", 200, "text/xml", "<fast/>");
    CAsyncHttpRequest request;
    request.Get(m_network, Wnd(), 1, m_server.Url("/slow"), FALSE, "", "");
    request.Get(m_network, Wnd(), 2, m_server.Url("/fast"), FALSE, "", "");
    // Only the fast reply can have come by now, since the slow one still waits for the flag. The
    // order is thus forced and does not depend on timing.
    ASSERT_TRUE(WaitForAnswers(1));
    {
        std::lock_guard<std::mutex> lock(m);
        slowMayGo = true;
    }
    cv.notify_all();
    ASSERT_TRUE(WaitForAnswers(2));
    EXPECT_EQ(m_answers[0].id, 2u);
    EXPECT_EQ(m_answers[1].id, 1u);
}

TEST_F(AsyncHttpRequestTest, AWindowThatGoesMeanwhileGetsNothingAndTheThreadEnds) {
    m_server.SetStall("/stall.xml");
    int answersToGoneWindow = 0;
    auto other = std::make_unique<CMessageWindow>(m_loop.get(), [&](UINT, WPARAM, LPARAM) {
        ++answersToGoneWindow;
        return LRESULT(1);
    });
    // Kept apart because the handle is still needed after the window object is gone.
    const HWND gone = other->GetHwnd();
    CAsyncHttpRequest request;
    request.Get(m_network, gone, 1, m_server.Url("/stall.xml"), FALSE, "", "");
    // Without this wait the window could be destroyed before the transfer began, and the test
    // would not cover a request under way.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return m_server.RequestCount("/stall.xml") > 0; }, 10000))
        << "the request reached the server";
    other.reset();  // destroyed while the request runs
    m_server.ReleaseStalls();
    WaitForThreads();
    EXPECT_EQ(GetActiveAsyncRequestCount(), 0);
    // With no request active any more, whatever was going to be posted has been posted. Running
    // the queue now would deliver it, so a count of 0 means that nothing was sent.
    m_loop->RunPending();
    EXPECT_EQ(answersToGoneWindow, 0);
    EXPECT_FALSE(IsWindow(gone));
}

// However many requests are under way at once, one thread carries them all.
TEST_F(AsyncHttpRequestTest, ManyRequestsAtOnceShareOneThread) {
    // The held requests wait as long as the test needs to see them all.
    CHttpTransportOptions o = m_network->Options();
    // The one second set in SetUp would fail the held requests before all of them had arrived.
    o.lowSpeedSeconds = 60;
    m_network->SetOptions(o);
    std::atomic<int> arrived{0};
    std::atomic<bool> release{false};
    // A connection counts as arrived once its header block has been read, up to the blank line. It
    // is then held, with a look at the flag every 20 ms, until the test releases it or the server
    // stops. The Content-Length of 4 is the length of the body <a/>.
    qvtest::CLoopbackServer server([&](int fd, qvtest::CLoopbackServer& s) {
        s.ReadUntil(fd, "\r\n\r\n");
        ++arrived;
        while (!release && !s.Stopping()) s.Sleep(20);
        qvtest::CLoopbackServer::SendAll(
            fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 4\r\n\r\n<a/>");
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/held.xml";
    // Taken before the first request, so the difference at the peak is what all 60 cost together.
    // The check allows no growth at all, too, as when a request thread is already running.
    const int before = qvtest::CountOwnThreads();
    constexpr int kRequests = 60;
    CAsyncHttpRequest request;
    for (int i = 0; i < kRequests; ++i) request.Get(m_network, Wnd(), i, url, FALSE, "", "");
    ASSERT_TRUE(qvtest::WaitUntil([&] { return arrived.load() == kRequests; }, 20000))
        << arrived.load() << " of " << kRequests << " under way at once";
    EXPECT_LE(qvtest::CountOwnThreads(), before + 1);
    // Has to come before the wait for answers, because no held request gets a reply until then.
    release = true;
    ASSERT_TRUE(WaitForAnswers(kRequests, 20000));
    for (const CAnswer& a : m_answers) EXPECT_EQ(a.msg, WM_ASYNC_REQUEST_DONE) << a.id;
}

// At the program's end a request that a server trickles is cancelled at
// once: its window hears so, the thread is joined, and no request starts
// after. In a process of its own, since the end is for good.
TEST_F(AsyncHttpRequestTest, TheProgramsEndCancelsARequestATricklingServerHolds) {
    // In this style the child process runs the test program afresh up to the statement below,
    // instead of going on from a fork of a process that already has threads. It therefore has its
    // own server, loop and window.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child cannot report through the parent's expectations, so it prints four results and
    // turns them into its exit code. The parent wants both code 0 and the printed line; on a
    // failure that line shows which of the four was 0.
    EXPECT_EXIT(
        {
            std::atomic<bool> trickling{false};
            qvtest::CLoopbackServer server([&](int fd, qvtest::CLoopbackServer& s) {
                s.ReadUntil(fd, "\r\n\r\n");
                if (!qvtest::CLoopbackServer::SendAll(
                        fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nx"))
                    return;
                // Set only after the headers and a first byte have gone out, so the shutdown meets
                // a transfer in progress. At one byte each half second the promised 100000 would
                // take about 50000 seconds, so an end within two seconds can only come from the
                // cancelling.
                trickling = true;
                while (!s.Stopping() && qvtest::CLoopbackServer::SendAll(fd, "x")) s.Sleep(500);
            });
            const std::string url =
                "http://127.0.0.1:" + std::to_string(server.Port()) + "/slow.xml";
            CAsyncHttpRequest request;
            request.Get(m_network, Wnd(), 1, url, FALSE, "", "");
            const bool started = qvtest::WaitUntil([&] { return trickling.load(); }, 10000);
            const auto t0 = std::chrono::steady_clock::now();
            ShutdownAsyncRequests();
            const bool prompt = std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2);
            const bool told = WaitForAnswers(1) && m_answers[0].msg == WM_ASYNC_REQUEST_FAILED &&
                              m_answers[0].text == "the transfer was cancelled";
            request.Get(m_network, Wnd(), 2, url, FALSE, "", "");
            const bool refused = WaitForAnswers(2) && m_answers[1].id == 2 &&
                                 m_answers[1].msg == WM_ASYNC_REQUEST_FAILED;
            server.Stop();
            std::fprintf(stderr, "started %d prompt %d told %d refused %d\n", started, prompt, told,
                         refused);
            std::exit(started && prompt && told && refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "started 1 prompt 1 told 1 refused 1");
}

}  // namespace
