// The HTTP download engine against a loopback server that speaks HTTP byte
// by byte, so every reply shape (ranges right and wrong, no length, drips,
// stalls, cut bodies) can be made.
#include "media/download/httpdownloadengine.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "core/transport/httptransport.h"
#include "downloadtestutil.h"
#include "loopbackserver.h"
#include "namedthreads.h"
#include "testhttpserver.h"
#include "tinyproxy.h"

using namespace qvtest;

namespace {

// Runs the HTTP download engine against a small server in the same process and checks the messages
// the owner window gets, the bytes in the ".kx" file and the requests the server saw. RangeMode
// picks how the server answers a request for part of the file, while fixed paths such as /cut and
// /stall bring out the failures. A transfer is set up by Init, SetNetwork and Start in that order,
// and the test then pumps the owner's messages. Shape() writes those as letters: T, O, P, D and F
// for total, offset, progress, done and failed.
enum class RangeMode { Honour, Ignore, WrongStart, NoLength, Drip, Refuse416 };

struct CSeenRequest {
    std::string head;
    // The line break in front and the colon behind tie the match to a whole header name:
    // "Authorization" is not found inside "Proxy-Authorization:". Case does not matter, and the
    // request line itself can never match.
    bool HasHeader(const char* name) const {
        std::string n = std::string("\r\n") + name + ":";
        return strcasestr(head.c_str(), n.c_str()) != nullptr;
    }
};

// Serves one file at /file in the chosen way, and canned answers elsewhere.
class CFileServer {
public:
    explicit CFileServer(std::string body, RangeMode mode = RangeMode::Honour)
        : m_body(std::move(body)),
          m_mode(mode),
          m_server([this](int fd, CLoopbackServer& s) { Serve(fd, s); }) {}

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_server.Port()) + path;
    }
    // Returns a copy made under the lock, so a test can look through it while the server goes on
    // recording.
    std::vector<CSeenRequest> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    void SetMode(RangeMode mode) { m_mode = mode; }
    CLoopbackServer& Server() { return m_server; }

private:
    // Answers one request. The fixed paths are tried first and take no notice of Range or mode; a
    // path not listed here gets the file, whatever its name.
    void Serve(int fd, CLoopbackServer& s) {
        std::string head = s.ReadUntil(fd, "\r\n\r\n");
        {
            // Recorded before any answer goes out, so a test that has seen the reply, or is
            // waiting on /stall, finds the request in the list.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back({head});
        }
        std::string path = head.substr(4, head.find(' ', 4) - 4);
        if (path.rfind("http://", 0) == 0) path = path.substr(path.find('/', 7));
        const std::string& b = m_body;
        if (path == "/missing") return Send(fd, "404 Not Found", "", "gone");
        if (path == "/private")
            return Send(fd, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n", "no");
        if (path == "/stall") return s.Sleep(20000);
        if (path == "/toftp")
            return Send(fd, "302 Found", "Location: ftp://127.0.0.1/file\r\n", "");
        // Promises the full length but sends only half: for 300000 bytes the client gets 150000
        // and then the end of the connection. A Range header is ignored, so the answer is a 200
        // from the first byte.
        if (path == "/cut") {
            std::string h = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(b.size()) +
                            "\r\nConnection: close\r\n\r\n";
            s.SendAll(fd, h);
            s.SendAll(fd, b.substr(0, b.size() / 2));
            return;
        }
        // -1 stands for a request without Range, since 0 is a valid start. The matched text is 15
        // characters long, and atoll stops at the hyphen, so "bytes=150000-" gives 150000.
        long long from = -1;
        if (const char* r = strcasestr(head.c_str(), "\r\nRange: bytes="))
            from = std::atoll(r + 15);
        // Read once per request: SetMode from the test's thread changes later answers, while a
        // reply already dripping goes on as it began.
        RangeMode mode = m_mode;
        if (mode == RangeMode::Refuse416 && from >= 0)
            return Send(fd, "416 Range Not Satisfiable",
                        "Content-Range: bytes */" + std::to_string(b.size()) + "\r\n", "bad range");
        if (from >= 0 && (mode == RangeMode::Honour || mode == RangeMode::Drip)) {
            // A start at or past the end has no bytes to send; this check also keeps substr below
            // from throwing when the start lies past the end.
            if (from >= static_cast<long long>(b.size()))
                return Send(fd, "416 Range Not Satisfiable",
                            "Content-Range: bytes */" + std::to_string(b.size()) + "\r\n", "");
            std::string part = b.substr(static_cast<size_t>(from));
            return Send(fd, "206 Partial Content",
                        "Content-Range: bytes " + std::to_string(from) + "-" +
                            std::to_string(b.size() - 1) + "/" + std::to_string(b.size()) + "\r\n",
                        part, mode == RangeMode::Drip);
        }
        // A 206 that is correct in itself but starts at half the offset asked for: a request from
        // 150000 is answered from 75000, and Content-Range says so. Appending that body to the
        // held bytes would spoil the file.
        if (from >= 0 && mode == RangeMode::WrongStart) {
            long long wrong = from / 2;
            return Send(fd, "206 Partial Content",
                        "Content-Range: bytes " + std::to_string(wrong) + "-" +
                            std::to_string(b.size() - 1) + "/" + std::to_string(b.size()) + "\r\n",
                        b.substr(static_cast<size_t>(wrong)));
        }
        // With no Content-Length the end of the connection is the only sign that the body is
        // complete.
        if (mode == RangeMode::NoLength) {
            s.SendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            s.SendAll(fd, b);
            return;
        }
        // Reached without a Range header, and with one in Ignore mode: the whole file as a plain
        // 200.
        Send(fd, "200 OK", "", b, mode == RangeMode::Drip);
    }

    // Extra headers must each end in their own line break, as the blank line that closes the head
    // is added right after them. The length told is that of the whole body, dripped or not.
    void Send(int fd, const std::string& status, const std::string& headers,
              const std::string& body, bool drip = false) {
        std::string h = "HTTP/1.1 " + status +
                        "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n" + headers + "\r\n";
        if (!CLoopbackServer::SendAll(fd, h)) return;
        if (!drip) {
            CLoopbackServer::SendAll(fd, body);
            return;
        }
        // Blocks of 1000 bytes, 20 ms apart, make 300000 bytes last about six seconds. Asking
        // Stopping() before each block lets the server shut down without waiting for the rest, and
        // a failed send ends the drip when the client has gone.
        for (size_t at = 0; at < body.size() && !m_server.Stopping(); at += 1000) {
            if (!CLoopbackServer::SendAll(fd, body.substr(at, 1000))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::string m_body;
    std::atomic<RangeMode> m_mode;
    std::mutex m_mutex;
    std::vector<CSeenRequest> m_requests;
    CLoopbackServer m_server;  // last: stops before the rest goes
};

// Gives each test its own transport, temporary folder and 300000-byte body. The engine writes to
// the target name plus ".kx", so a test puts a partial file there to have something to resume.
class HttpDownloadTest : public ::testing::Test {
protected:
    // Downloads url into target with the engine, waiting for the end.
    void Download(CHttpDownloadEngine& engine, CDownloadOwner& owner, const std::string& url,
                  const std::string& target, BOOL resume) {
        // An ASSERT in this helper leaves the helper only; the calling test still goes on to its
        // own checks.
        ASSERT_TRUE(engine.Init(owner.Hwnd(), url, target, FALSE, "", ""));
        engine.SetNetwork(m_transport.Network());
        ASSERT_TRUE(engine.Start(resume));
        ASSERT_TRUE(owner.WaitForEnd());
        // Pumping a little longer after the end catches a message that comes too late, such as a
        // second DONE, which the callers' counts and shapes would then show.
        owner.Drain(30);
    }

    CTestTransport m_transport{5, 1};
    CTempFolder m_dir;
    const std::string m_body = TestBytes(300000);
};

TEST_F(HttpDownloadTest, WholeFileInMessageOrder) {
    CFileServer server(m_body);
    CDownloadOwner owner;
    CHttpDownloadEngine engine;
    // Resume is asked for but nothing is held, so the request has to go out without a Range header
    // and the offset told is 0.
    Download(engine, owner, server.Url("/file"), m_dir.Path("a.bin"), TRUE);
    EXPECT_EQ(owner.Shape(), "TOPD");
    EXPECT_EQ(owner.First(WM_DOWNLOAD_TOTAL), 300000);
    EXPECT_EQ(owner.First(WM_DOWNLOAD_OFFSET), 0);
    EXPECT_EQ(owner.Progress(), m_body.size());
    EXPECT_TRUE(ReadFile(m_dir.Path("a.bin.kx")) == m_body);
    EXPECT_FALSE(FileExists(m_dir.Path("a.bin"))) << "the owner renames, not the engine";
    EXPECT_FALSE(server.Requests()[0].HasHeader("Range"));
    // The lParam of each message has to be one the engine still accepts as belonging to its
    // present run.
    for (const auto& m : owner.Messages()) EXPECT_TRUE(engine.IsCurrentMessage(m.lParam));
}

// A partial file of every interesting length, against servers that honour
// the range, ignore it, or answer from the wrong offset: the result is the
// file, byte for byte, and the offset tells what was kept.
// A body that drips in 1000-byte blocks every 20 ms: the owner hears of it
// at most every 100 ms, and in the end of every byte.
TEST_F(HttpDownloadTest, ProgressIsToldAtMostEveryTenthOfASecond) {
    const std::string body = m_body.substr(0, 60000);
    CFileServer server(body, RangeMode::Drip);
    CDownloadOwner owner;
    CHttpDownloadEngine engine;
    const auto t0 = std::chrono::steady_clock::now();
    Download(engine, owner, server.Url("/file"), m_dir.Path("d"), FALSE);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    // Shape() shows a run of progress messages as a single P: at least five are counted below, yet
    // the shape stays TOPD.
    EXPECT_EQ(owner.Shape(), "TOPD");
    EXPECT_EQ(owner.Progress(), body.size());
    EXPECT_GE(ms, 1000) << "60 blocks 20 ms apart";
    // The limit follows the measured time, so a slow machine does not break it: 1250 ms allow at
    // most 13 messages.
    EXPECT_LE(owner.Count(WM_DOWNLOAD_PROGRESS), static_cast<size_t>(ms / 100 + 1));
    EXPECT_GE(owner.Count(WM_DOWNLOAD_PROGRESS), 5u) << "and it is told while it runs";
    EXPECT_TRUE(ReadFile(m_dir.Path("d.kx")) == body);
}

// The progress told must be the body less the offset kept. With 299999 bytes held and the range
// honoured, one byte is fetched. An ignored range brings the whole file in a 200, so the offset
// falls to 0 within the same request. A wrong start costs a second request, sent without Range,
// and also begins at 0.
TEST_F(HttpDownloadTest, ResumeEndsByteIdenticalWhateverTheServerDoes) {
    struct Case {
        RangeMode mode;
        size_t held;
        std::int64_t offset;
        int requests;
    } cases[] = {
        {RangeMode::Honour, 1, 1, 1},           {RangeMode::Honour, 150000, 150000, 1},
        {RangeMode::Honour, 299999, 299999, 1}, {RangeMode::Ignore, 150000, 0, 1},
        {RangeMode::WrongStart, 150000, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << static_cast<int>(c.mode) << " held " << c.held);
        CFileServer server(m_body, c.mode);
        CDownloadOwner owner;
        CHttpDownloadEngine engine;
        WriteFile(m_dir.Path("r.kx"), m_body.substr(0, c.held));
        Download(engine, owner, server.Url("/file"), m_dir.Path("r"), TRUE);
        EXPECT_EQ(owner.Count(WM_DOWNLOAD_DONE), 1u);
        EXPECT_EQ(owner.First(WM_DOWNLOAD_TOTAL), 300000);
        EXPECT_EQ(owner.First(WM_DOWNLOAD_OFFSET), c.offset);
        EXPECT_EQ(owner.Progress(), m_body.size() - static_cast<size_t>(c.offset));
        EXPECT_TRUE(ReadFile(m_dir.Path("r.kx")) == m_body);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), static_cast<size_t>(c.requests));
        EXPECT_TRUE(requests[0].HasHeader("Range"));
        if (c.requests == 2) {
            EXPECT_FALSE(requests[1].HasHeader("Range"));
        }
    }
}

TEST_F(HttpDownloadTest, WithoutResumeAPartialFileIsDiscarded) {
    CFileServer server(m_body);
    CDownloadOwner owner;
    CHttpDownloadEngine engine;
    // Content that is no part of the body, so any of it left in the result would show in the
    // comparison.
    WriteFile(m_dir.Path("n.kx"), "stale bytes");
    Download(engine, owner, server.Url("/file"), m_dir.Path("n"), FALSE);
    EXPECT_EQ(owner.First(WM_DOWNLOAD_OFFSET), 0);
    EXPECT_FALSE(server.Requests()[0].HasHeader("Range"));
    EXPECT_TRUE(ReadFile(m_dir.Path("n.kx")) == m_body);
}

TEST_F(HttpDownloadTest, A416ForTheWholeFileCompletesIt) {
    CFileServer server(m_body, RangeMode::Refuse416);
    CDownloadOwner owner;
    CHttpDownloadEngine engine;
    WriteFile(m_dir.Path("c.kx"), m_body);
    Download(engine, owner, server.Url("/file"), m_dir.Path("c"), TRUE);
    EXPECT_EQ(owner.Shape(), "TOD");
    EXPECT_EQ(owner.First(WM_DOWNLOAD_OFFSET), 300000);
    EXPECT_TRUE(ReadFile(m_dir.Path("c.kx")) == m_body);

    // A 416 for some other size is a failure, and the partial file stays.
    CDownloadOwner owner2;
    WriteFile(m_dir.Path("d.kx"), m_body.substr(0, 10));
    // Ten bytes are held but the 416 names a size of five, so the sizes disagree and the download
    // fails without touching the file.
    CFileServer liar(m_body.substr(0, 5), RangeMode::Refuse416);
    Download(engine, owner2, liar.Url("/file"), m_dir.Path("d"), TRUE);
    EXPECT_EQ(owner2.Shape(), "F");
    EXPECT_EQ(ReadFile(m_dir.Path("d.kx")), m_body.substr(0, 10));
}

// No total is told as none is known, and the closing of the connection counts as a proper end,
// unlike in /cut, where a promised length was missed.
TEST_F(HttpDownloadTest, WithoutContentLengthDoneComesWithoutTotal) {
    CFileServer server(m_body, RangeMode::NoLength);
    CDownloadOwner owner;
    CHttpDownloadEngine engine;
    Download(engine, owner, server.Url("/file"), m_dir.Path("l"), FALSE);
    EXPECT_EQ(owner.Shape(), "OPD");
    EXPECT_TRUE(ReadFile(m_dir.Path("l.kx")) == m_body);
}

// Each failure ends with exactly one FAILED, no DONE, and the partial file
// holding what was there plus exactly the reported blocks.
TEST_F(HttpDownloadTest, FailuresEndWithOneFailedAndAnHonestPartialFile) {
    CFileServer server(m_body);
    // Nobody listens on this port, so the connection is refused before any HTTP is spoken.
    const std::string closed = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/f";
    const struct {
        std::string url;
        WPARAM reason;
    } cases[] = {
        {server.Url("/missing"), DownloadFailedStatus(404)},
        {server.Url("/private"), DownloadFailedStatus(401)},
        {server.Url("/stall"), DOWNLOAD_FAILED_NO_RESPONSE},
        {server.Url("/toftp"), DOWNLOAD_FAILED_BAD_REPLY},
        {server.Url("/cut"), DOWNLOAD_FAILED_CUT},
        {closed, DOWNLOAD_FAILED_REFUSED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CDownloadOwner owner;
        CHttpDownloadEngine engine;
        WriteFile(m_dir.Path("f.kx"), "held");
        Download(engine, owner, c.url, m_dir.Path("f"), TRUE);
        EXPECT_EQ(owner.Count(WM_DOWNLOAD_FAILED), 1u);
        EXPECT_EQ(owner.Count(WM_DOWNLOAD_DONE), 0u);
        EXPECT_EQ(owner.First(WM_DOWNLOAD_FAILED), static_cast<std::int64_t>(c.reason));
        std::string kept = ReadFile(m_dir.Path("f.kx"));
        // The four bytes of "held" count unless an offset of 0 was told, which means the file was
        // begun anew. For /missing that is 4 + 0. For /cut the server sends a 200 from the start,
        // so it is 0 + 150000.
        EXPECT_EQ(kept.size(), (owner.First(WM_DOWNLOAD_OFFSET) == 0 ? 0 : 4) + owner.Progress());
    }
    // The cut body: every byte that came is in the file, and was told.
    {
        CDownloadOwner owner;
        CHttpDownloadEngine engine;
        Download(engine, owner, server.Url("/cut"), m_dir.Path("c"), FALSE);
        EXPECT_EQ(owner.Shape(), "TOPF");
        EXPECT_TRUE(ReadFile(m_dir.Path("c.kx")) == m_body.substr(0, m_body.size() / 2));
        EXPECT_EQ(owner.Progress(), m_body.size() / 2);
    }
    // The 401 got no credentials: neither the URL's user information nor the
    // network user, which belongs to a proxy.
    CDownloadOwner owner;
    CHttpDownloadEngine engine;
    std::string url = server.Url("/private");
    url.insert(7, "bob:pw@");
    ASSERT_TRUE(engine.Init(owner.Hwnd(), url, m_dir.Path("p"), TRUE, "netuser", "netpw"));
    EXPECT_EQ(engine.RequestUrl().find("bob"), std::string::npos);
    engine.SetNetwork(m_transport.Network());
    ASSERT_TRUE(engine.Start(FALSE));
    ASSERT_TRUE(owner.WaitForEnd());
    EXPECT_EQ(owner.Shape(), "F");
    EXPECT_FALSE(server.Requests().back().HasHeader("Authorization"));
    EXPECT_FALSE(server.Requests().back().HasHeader("Proxy-Authorization"));
    EXPECT_FALSE(FileExists(m_dir.Path("p.kx"))) << "no empty partial file is left";
}

TEST_F(HttpDownloadTest, StopMidBodyKeepsReportedBlocksAndSaysNothingMore) {
    CFileServer server(m_body, RangeMode::Drip);
    CDownloadOwner owner;
    CHttpDownloadEngine engine;
    ASSERT_TRUE(engine.Init(owner.Hwnd(), server.Url("/file"), m_dir.Path("s"), FALSE, "", ""));
    engine.SetNetwork(m_transport.Network());
    ASSERT_TRUE(engine.Start(FALSE));
    // Stops only once 5000 bytes have been reported, so there is something to keep, while the drip
    // still has several seconds to run.
    owner.Loop().RunUntil([&] { return owner.Progress() >= 5000; }, 10000);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(engine.Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    std::int64_t size = FileSizeIfExists(m_dir.Path("s.kx"));
    // Pumps on for 300 ms, longer than the pause between two progress reports, so a worker still
    // running would show up as a grown file or a late message.
    owner.Drain(300);
    EXPECT_EQ(FileSizeIfExists(m_dir.Path("s.kx")), size);
    // Every byte told is in the file; what came after the last report is
    // there too, and the file is the body's start.
    EXPECT_LE(owner.Progress(), static_cast<std::uint64_t>(size));
    EXPECT_TRUE(ReadFile(m_dir.Path("s.kx")) == m_body.substr(0, static_cast<size_t>(size)));
    EXPECT_FALSE(owner.Ended());
    // Proves that the stop really fell inside the body; a finished download would make the checks
    // above say little.
    EXPECT_LT(size, static_cast<std::int64_t>(m_body.size()));

    // Resumed, it completes the same file.
    owner.Clear();
    server.SetMode(RangeMode::Honour);
    engine.SetNetwork(m_transport.Network());
    ASSERT_TRUE(engine.Start(TRUE));
    ASSERT_TRUE(owner.WaitForEnd());
    EXPECT_EQ(owner.First(WM_DOWNLOAD_OFFSET), size);
    EXPECT_TRUE(ReadFile(m_dir.Path("s.kx")) == m_body);
}

// A transfer that waits for a server that says nothing ends at the stop, at
// once: the stop's short wait is enough, and the worker is joined.
TEST_F(HttpDownloadTest, StopEndsATransferWaitingForASilentServerAtOnce) {
    CFileServer server(m_body);
    CDownloadOwner owner;
    CHttpDownloadEngine engine;
    engine.SetStopTimeout(std::chrono::milliseconds(100));
    ASSERT_TRUE(engine.Init(owner.Hwnd(), server.Url("/stall"), m_dir.Path("q"), FALSE, "", ""));
    for (int round = 0; round < 3; ++round) {
        engine.SetNetwork(m_transport.Network());
        ASSERT_TRUE(engine.Start(FALSE));
        // Once the request is recorded the worker is waiting for a reply. Stopping earlier could
        // end the transfer before it reached that wait. The list grows over the rounds, hence
        // round + 1.
        ASSERT_TRUE(qvtest::WaitUntil(
            [&] { return server.Requests().size() == static_cast<size_t>(round + 1); }));
        EXPECT_TRUE(engine.Stop()) << "round " << round;  // ended within the wait
        EXPECT_EQ(qvtest::CountThreadsNamedWaiting(kDownloadThreadName), 0);
    }
    owner.Drain(30);
    EXPECT_FALSE(owner.Ended());
}

// One download loses its window while its body is still dripping, and two others then run side by
// side on the same transport into files of their own. The first must neither disturb them nor
// deliver anything to the owner that is gone.
TEST_F(HttpDownloadTest, OwnerDestroyedMidTransferAndTwoDownloadsAtOnce) {
    CFileServer server(m_body, RangeMode::Drip);
    CDownloadOwner gone, a, b;
    CHttpDownloadEngine e0, e1, e2;
    ASSERT_TRUE(e0.Init(gone.Hwnd(), server.Url("/file"), m_dir.Path("g"), FALSE, "", ""));
    e0.SetNetwork(m_transport.Network());
    ASSERT_TRUE(e0.Start(FALSE));
    gone.Loop().RunUntil([&] { return gone.Progress() > 0; }, 10000);
    gone.DestroyWindow();
    // Drops what came before the window went, so the last check sees only messages delivered after
    // it.
    gone.Clear();

    // The two new downloads get their bodies at once; the first reply keeps dripping, as its mode
    // was read when it began.
    server.SetMode(RangeMode::Honour);
    ASSERT_TRUE(e1.Init(a.Hwnd(), server.Url("/file"), m_dir.Path("x"), FALSE, "", ""));
    ASSERT_TRUE(e2.Init(b.Hwnd(), server.Url("/file"), m_dir.Path("y"), FALSE, "", ""));
    e1.SetNetwork(m_transport.Network());
    ASSERT_TRUE(e1.Start(FALSE));
    e2.SetNetwork(m_transport.Network());
    ASSERT_TRUE(e2.Start(FALSE));
    ASSERT_TRUE(a.WaitForEnd());
    ASSERT_TRUE(b.WaitForEnd());
    EXPECT_TRUE(ReadFile(m_dir.Path("x.kx")) == m_body);
    EXPECT_TRUE(ReadFile(m_dir.Path("y.kx")) == m_body);
    e0.Stop();
    gone.Drain(50);
    EXPECT_TRUE(gone.Messages().empty());
}

// Only Init is called, so no window or network is needed. An address without a scheme is taken as
// http and keeps its port and query; an upper-case HTTPS is recognised and brings port 443. Other
// schemes are turned down by Init itself.
TEST_F(HttpDownloadTest, AddressesWithoutSchemeAndOfOtherSchemes) {
    CHttpDownloadEngine engine;
    EXPECT_TRUE(engine.Init(0, "example.com:8080/media/a.mp3?x=1", "/tmp/t", FALSE, "", ""));
    EXPECT_EQ(engine.SourceUrl(), "http://example.com:8080/media/a.mp3?x=1");
    EXPECT_EQ(engine.Host(), "example.com");
    EXPECT_EQ(engine.Port(), 8080);
    EXPECT_EQ(engine.Object(), "/media/a.mp3?x=1");
    EXPECT_TRUE(engine.Init(0, "HTTPS://example.com/a", "/tmp/t", FALSE, "", ""));
    EXPECT_EQ(engine.Port(), 443);
    EXPECT_FALSE(engine.Init(0, "ftp://example.com/a", "/tmp/t", FALSE, "", ""));
    EXPECT_FALSE(engine.Init(0, "file:///etc/passwd", "/tmp/t", FALSE, "", ""));
}

// Through a real authenticating proxy: the network credentials answer its
// 407, and the server behind it never sees them.
TEST_F(HttpDownloadTest, ProxyChallengeIsAnsweredOnceWithTheNetworkCredentials) {
    if (CTinyProxy::Binary().empty()) GTEST_SKIP() << "tinyproxy is not installed";
    CTinyProxy proxy("alice", "s3cret");
    ASSERT_TRUE(proxy.IsRunning());
    // Has to come before the SetNetwork calls below, which hand the engine the transport's network
    // with the proxy in it.
    m_transport.UseProxy(proxy.Url());
    CFileServer server(m_body);

    CDownloadOwner good, bad;
    CHttpDownloadEngine engine;
    ASSERT_TRUE(
        engine.Init(good.Hwnd(), server.Url("/file"), m_dir.Path("px"), TRUE, "alice", "s3cret"));
    engine.SetNetwork(m_transport.Network());
    ASSERT_TRUE(engine.Start(FALSE));
    ASSERT_TRUE(good.WaitForEnd());
    EXPECT_EQ(good.Count(WM_DOWNLOAD_DONE), 1u);
    EXPECT_TRUE(ReadFile(m_dir.Path("px.kx")) == m_body);
    // The file arrived, so the list holds at least one request, and each that reached the server
    // must be free of both credential headers.
    for (const auto& r : server.Requests()) {
        EXPECT_FALSE(r.HasHeader("Proxy-Authorization"));
        EXPECT_FALSE(r.HasHeader("Authorization"));
    }

    // The same engine is set up again with a wrong password. The proxy refuses it, and the shape
    // has to be a lone F: no total or offset may be told from the proxy's own error page.
    ASSERT_TRUE(
        engine.Init(bad.Hwnd(), server.Url("/file"), m_dir.Path("py"), TRUE, "alice", "wrong"));
    engine.SetNetwork(m_transport.Network());
    ASSERT_TRUE(engine.Start(FALSE));
    ASSERT_TRUE(bad.WaitForEnd());
    EXPECT_EQ(bad.Shape(), "F");
}

}  // namespace
