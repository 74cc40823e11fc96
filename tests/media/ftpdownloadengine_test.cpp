// The FTP engine: against a real FTP server (pyftpdlib, on IPv4 and on ::1,
// directly and through a real proxy) for the main paths, and against a
// scripted server of ours for the exact replies real servers do not give on
// demand (multi-line greetings, no EPSV, REST refused, a PASV naming another
// host, a data connection cut short or longer than announced, a slow drip).
// The TCP layer of the stream engines is tested here too.
#include "media/download/ftpdownloadengine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/transport/httptransport.h"
#include "downloadtestutil.h"
#include "ftpserver.h"
#include "loopbackserver.h"
#include "media/download/tcpsocket.h"
#include "scriptedftp.h"
#include "testwait.h"
#include "tinyproxy.h"

using namespace qvtest;

namespace {

TEST(FtpAddress, PartsRefusalsAndWhatIsAskedFor) {
    CFtpUrl u;
    ASSERT_TRUE(ParseFtpUrl("ftp://bob:p%40ss@files.example:2121/pub/my%20song.mp3", u));
    EXPECT_EQ(u.host, "files.example");
    EXPECT_EQ(u.port, 2121);
    EXPECT_EQ(u.user, "bob");
    EXPECT_EQ(u.password, "p@ss");
    EXPECT_EQ(u.path, "/pub/my song.mp3");
    ASSERT_TRUE(ParseFtpUrl("FTP://h", u));
    EXPECT_EQ(u.port, 21);
    EXPECT_EQ(u.path, "/");
    EXPECT_TRUE(u.user.empty());
    ASSERT_TRUE(ParseFtpUrl("ftp://[::1]:2121/a", u));
    EXPECT_EQ(u.host, "::1");
    // Nothing from an address may end a command line and start another.
    for (const char* bad :
         {"ftp://h/a%0D%0ADELE%20x", "ftp://h/a\r\nDELE x", "ftp://h/a%00b", "ftp://u%0A:p@h/a",
          "ftp://u:p%0D@h/a", "ftp://h:0/a", "ftp://h:70000/a", "ftp://h:21x/a", "ftp://h:/a",
          "ftp:///a", "http://h/a"})
        EXPECT_FALSE(ParseFtpUrl(bad, u)) << bad;

    // The request: no user information, the path from the root, encoded;
    // the address's own user logs on, anonymous without one.
    CFtpDownloadEngine engine;
    ASSERT_TRUE(engine.Init(0, "ftp://bob:pw@h:2121/pub/my%20song.mp3", "/tmp/t", FALSE, "", ""));
    EXPECT_EQ(engine.RequestUrl(), "ftp://h:2121/%2Fpub/my%20song.mp3");
    EXPECT_EQ(engine.Address().user, "bob");
    ASSERT_TRUE(engine.Init(0, "ftp://[::1]/%E8%8A%82.mp3", "/tmp/t", FALSE, "", ""));
    EXPECT_EQ(engine.RequestUrl(), "ftp://[::1]:21/%2F%E8%8A%82.mp3");
    EXPECT_EQ(engine.Address().user, "anonymous");
    EXPECT_EQ(engine.Address().password, FTP_ANONYMOUS_PASSWORD);
    // A folder is no file.
    EXPECT_FALSE(engine.Init(0, "ftp://h/", "/tmp/t", FALSE, "", ""));
    EXPECT_FALSE(engine.Init(0, "ftp://h/pub/", "/tmp/t", FALSE, "", ""));
}

TEST(TcpSocket, FallsBackToTheNextAddressAndCancelsWaits) {
    CLoopbackServer server([](int fd, CLoopbackServer& s) {
        s.SendAll(fd, "ABCDEFG\rX\r\nlast");
        s.Sleep(3000);
    });
    int closedPort = UnusedLoopbackPort();
    CTcpOptions o;
    o.connectTimeoutMs = 2000;
    o.idleTimeoutMs = 300;
    // 127.0.0.2 refuses; the connect goes on to the next address.
    o.resolver = [&](const std::string&, int) {
        std::vector<CTcpAddress> list;
        for (auto [ip, port] :
             {std::pair{"127.0.0.2", closedPort}, std::pair{"127.0.0.1", server.Port()}}) {
            CTcpAddress a;
            auto* in = reinterpret_cast<sockaddr_in*>(&a.addr);
            in->sin_family = AF_INET;
            in->sin_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET, ip, &in->sin_addr);
            a.length = sizeof(sockaddr_in);
            list.push_back(a);
        }
        return list;
    };
    int fd = TcpConnect(nullptr, "any", 1, o);
    ASSERT_GE(fd, 0);
    CTcpLineReader reader(fd);
    std::string line;
    EXPECT_FALSE(reader.ReadLine(nullptr, line, 4, o.idleTimeoutMs)) << "too long";
    ASSERT_TRUE(reader.ReadLine(nullptr, line, 100, o.idleTimeoutMs));
    EXPECT_EQ(line, "EFG") << "a bare CR ends the line";
    ASSERT_TRUE(reader.ReadLine(nullptr, line, 100, o.idleTimeoutMs));
    EXPECT_EQ(line, "X");

    // The data stalls: the idle time-out ends the read; a set flag ends it at once.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(reader.ReadLine(nullptr, line, 100, o.idleTimeoutMs));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    std::atomic<int> cancel{1};
    char c;
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(TcpRecvSome(&cancel, fd, &c, 1, 10000), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    TcpClose(fd);

    o.resolver = nullptr;
    EXPECT_LT(TcpConnect(nullptr, "127.0.0.1", closedPort, o), 0);

    // A bare CR ends a line and does not swallow the next byte.
    CLoopbackServer crs([](int fd, CLoopbackServer& s) { s.SendAll(fd, "one\rtwo\r\n"); });
    fd = TcpConnect(nullptr, "127.0.0.1", crs.Port(), o);
    CTcpLineReader cr(fd);
    ASSERT_TRUE(cr.ReadLine(nullptr, line, 100, 1000));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(cr.ReadLine(nullptr, line, 100, 1000));
    EXPECT_EQ(line, "two");
    TcpClose(fd);
}

class FtpDownloadTest : public ::testing::Test {
protected:
    void Run(CFtpDownloadEngine& engine, CDownloadOwner& owner, const std::string& url,
             const std::string& target, BOOL resume, BOOL auth = FALSE,
             const std::string& user = "", const std::string& password = "") {
        ASSERT_TRUE(engine.Init(owner.Hwnd(), url, target, auth, user, password));
        engine.SetNetwork(m_transport.Network());
        ASSERT_TRUE(engine.Start(resume));
        ASSERT_TRUE(owner.WaitForEnd(20000));
        owner.Drain(30);
    }
    CTestTransport m_transport{3, 2};
    CTempFolder m_dir;
    const std::string m_body = TestBytes(400000, 11);
};

TEST_F(FtpDownloadTest, RealServerWholeResumedAndCompleteOnIpv4AndIpv6) {
    if (CPyFtpServer::Python().empty()) GTEST_SKIP() << "pyftpdlib is not installed";
    for (const std::string address : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(address);
        if (address == "::1" && !HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
        // On ::1 there is no PASV: the passive port comes from EPSV.
        CPyFtpServer server("", "", address);
        ASSERT_TRUE(server.IsRunning());
        WriteFile(server.FilePath("my song.mp3"), m_body);
        const std::string url = server.Url(server.Base() + "/my%20song.mp3");

        struct Case {
            size_t held;
            BOOL resume;
            std::int64_t offset;
            const char* shape;
        } cases[] = {
            {0, TRUE, 0, "TOPD"},            // nothing held: no REST
            {123457, TRUE, 123457, "TOPD"},  // REST 350 continues
            {123457, FALSE, 0, "TOPD"},      // not resuming: afresh
            {400000, TRUE, 400000, "TOD"},   // everything held: done, no transfer
            {400005, TRUE, 0, "TOPD"},       // longer than the server's: afresh
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.held);
            CDownloadOwner owner;
            CFtpDownloadEngine engine;
            if (c.held)
                WriteFile(m_dir.Path("s.kx"), (m_body + "extra").substr(0, c.held));
            else
                std::remove(m_dir.Path("s.kx").c_str());
            Run(engine, owner, url, m_dir.Path("s"), c.resume);
            EXPECT_EQ(owner.Shape(), c.shape);
            EXPECT_EQ(owner.First(WM_DOWNLOAD_TOTAL), 400000);
            EXPECT_EQ(owner.First(WM_DOWNLOAD_OFFSET), c.offset);
            EXPECT_EQ(owner.Progress(), m_body.size() - static_cast<size_t>(c.offset));
            EXPECT_TRUE(ReadFile(m_dir.Path("s.kx")) == m_body);
        }

        // A missing file fails with the server's answer; the partial file is
        // left as it was.
        CDownloadOwner owner;
        CFtpDownloadEngine engine;
        WriteFile(m_dir.Path("m.kx"), "held");
        Run(engine, owner, server.Url(server.Base() + "/none.mp3"), m_dir.Path("m"), TRUE);
        EXPECT_EQ(owner.Shape(), "F");
        EXPECT_EQ(owner.First(WM_DOWNLOAD_FAILED),
                  static_cast<std::int64_t>(DownloadFailedStatus(550)));
        EXPECT_EQ(ReadFile(m_dir.Path("m.kx")), "held");
    }
}

TEST_F(FtpDownloadTest, RealServerWithAUserRefusesAWrongPassword) {
    if (CPyFtpServer::Python().empty()) GTEST_SKIP() << "pyftpdlib is not installed";
    CPyFtpServer server("bob", "s3cret");
    ASSERT_TRUE(server.IsRunning());
    WriteFile(server.FilePath("a.bin"), m_body);
    // The server answers a wrong password after three seconds (the log-on
    // counts as the connection's set-up).
    CHttpTransportOptions o = m_transport.Network()->Options();
    o.connectTimeoutSeconds = 8;
    o.lowSpeedSeconds = 8;
    m_transport.Network()->SetOptions(o);
    CDownloadOwner good, bad, anon;
    CFtpDownloadEngine engine;
    Run(engine, good, server.Url("bob:s3cret@" + server.Base() + "/a.bin"), m_dir.Path("g"), FALSE);
    EXPECT_EQ(good.Shape(), "TOPD");
    EXPECT_TRUE(ReadFile(m_dir.Path("g.kx")) == m_body);
    Run(engine, bad, server.Url("bob:wrong@" + server.Base() + "/a.bin"), m_dir.Path("b"), FALSE);
    EXPECT_EQ(bad.Shape(), "F");
    EXPECT_EQ(bad.First(WM_DOWNLOAD_FAILED), static_cast<std::int64_t>(DownloadFailedStatus(530)));
    Run(engine, anon, server.Url(server.Base() + "/a.bin"), m_dir.Path("c"), FALSE);
    EXPECT_EQ(anon.Shape(), "F");
}

// Through a real authenticating proxy, as HTTP goes: the session is
// tunnelled, the network credentials answer the proxy's challenge, and a
// wrong one fails with the proxy's refusal.
TEST_F(FtpDownloadTest, ThroughTheProxyWithTheNetworkCredentials) {
    if (CPyFtpServer::Python().empty()) GTEST_SKIP() << "pyftpdlib is not installed";
    if (CTinyProxy::Binary().empty()) GTEST_SKIP() << "tinyproxy is not installed";
    CPyFtpServer server;
    ASSERT_TRUE(server.IsRunning());
    WriteFile(server.FilePath("a.bin"), m_body);
    CTinyProxy proxy("alice", "s3cret");
    ASSERT_TRUE(proxy.IsRunning());
    m_transport.UseProxy(proxy.Url());

    const std::string url = server.Url(server.Base() + "/a.bin");
    CDownloadOwner good, bad;
    CFtpDownloadEngine engine;
    Run(engine, good, url, m_dir.Path("p"), FALSE, TRUE, "alice", "s3cret");
    EXPECT_EQ(good.Shape(), "TOPD");
    EXPECT_TRUE(ReadFile(m_dir.Path("p.kx")) == m_body);
    EXPECT_NE(proxy.Log().find("CONNECT"), std::string::npos) << "the session went through it";
    Run(engine, bad, url, m_dir.Path("q"), FALSE, TRUE, "alice", "wrong");
    EXPECT_EQ(bad.Shape(), "F");
    EXPECT_EQ(bad.First(WM_DOWNLOAD_FAILED), static_cast<std::int64_t>(DOWNLOAD_FAILED_PROXY));
}

TEST_F(FtpDownloadTest, ExactCommandsMultiLineGreetingAndTheControlPeerForData) {
    CScriptedFtp server(m_body, CScript{});
    CDownloadOwner owner;
    CFtpDownloadEngine engine;
    WriteFile(m_dir.Path("e.kx"), m_body.substr(0, 1000));
    Run(engine, owner, server.Url("/dir/a%20b.mp3"), m_dir.Path("e"), TRUE);
    EXPECT_EQ(owner.Shape(), "TOPD");
    EXPECT_EQ(owner.First(WM_DOWNLOAD_OFFSET), 1000);
    EXPECT_TRUE(ReadFile(m_dir.Path("e.kx")) == m_body);
    // No EPSV here: PASV, whose reply named 10.255.255.1; the data came from
    // the control peer.
    EXPECT_TRUE(server.DataConnected());
    std::vector<std::string> expected = {"USER anonymous\r\n",
                                         "PASS qv\r\n",
                                         "PWD\r\n",
                                         "EPSV\r\n",
                                         "PASV\r\n",
                                         "TYPE I\r\n",
                                         "SIZE /dir/a b.mp3\r\n",
                                         "REST 1000\r\n",
                                         "RETR /dir/a b.mp3\r\n",
                                         "QUIT\r\n"};
    EXPECT_EQ(server.Commands(), expected);
}

TEST_F(FtpDownloadTest, ScriptedRefusalsAndCutsKeepTheBytesAndSayWhy) {
    struct Case {
        const char* name;
        CScript script;
        size_t held;
        const char* shape;
        size_t kept;  // bytes of the partial file afterwards
        WPARAM reason;
    };
    CScript restRefused;
    restRefused.restReply = "502 REST not implemented";
    CScript sizeError;
    sizeError.sizeReply = "550 No such file";
    CScript sizeGarbage;
    sizeGarbage.sizeReply = "213 lots";
    CScript cut;
    cut.cutDataAt = 150000;
    CScript endless;
    endless.greeting = "220-never ending\r\n";
    // 100,000 bytes announced, 400,000 sent: the file is what was announced.
    CScript oversent;
    oversent.sizeReply = "213 100000";
    Case cases[] = {
        {"REST refused: afresh", restRefused, 5000, "TOPD", m_body.size(), 0},
        {"SIZE error", sizeError, 5000, "F", 5000, DownloadFailedStatus(550)},
        {"SIZE without a number", sizeGarbage, 5000, "F", 5000, DOWNLOAD_FAILED_BAD_REPLY},
        {"data cut short", cut, 0, "TOPF", 150000, DOWNLOAD_FAILED_CUT},
        {"greeting never ends", endless, 5000, "F", 5000, DOWNLOAD_FAILED_NO_RESPONSE},
        {"more sent than announced", oversent, 0, "TOPF", 100000, DOWNLOAD_FAILED_BAD_REPLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedFtp server(m_body, c.script);
        CDownloadOwner owner;
        CFtpDownloadEngine engine;
        if (c.held)
            WriteFile(m_dir.Path("r.kx"), m_body.substr(0, c.held));
        else
            std::remove(m_dir.Path("r.kx").c_str());
        Run(engine, owner, server.Url("/a.bin"), m_dir.Path("r"), TRUE);
        EXPECT_EQ(owner.Shape(), c.shape);
        // The reason of a failure (0 for one that did not fail).
        EXPECT_EQ(std::max<std::int64_t>(0, owner.First(WM_DOWNLOAD_FAILED)),
                  static_cast<std::int64_t>(c.reason));
        EXPECT_EQ(static_cast<size_t>(FileSizeIfExists(m_dir.Path("r.kx"))), c.kept);
        EXPECT_TRUE(ReadFile(m_dir.Path("r.kx")) == m_body.substr(0, c.kept));
        if (c.shape[0] == 'T') {
            EXPECT_EQ(owner.Progress(), c.kept) << "every byte kept was told";
        }
    }

    // Nobody listens: the connection is refused.
    CDownloadOwner refused;
    CFtpDownloadEngine engine;
    Run(engine, refused, "ftp://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/a.bin",
        m_dir.Path("n"), FALSE);
    EXPECT_EQ(refused.Shape(), "F");
    EXPECT_EQ(refused.First(WM_DOWNLOAD_FAILED),
              static_cast<std::int64_t>(DOWNLOAD_FAILED_REFUSED));
}

TEST_F(FtpDownloadTest, OfflineNothingConnectsAndThePartialFileStays) {
    CScriptedFtp server(m_body, CScript());
    WriteFile(m_dir.Path("o.kx"), m_body.substr(0, 5000));
    m_transport.Network()->SetWorkOffline(true);
    for (BOOL resume : {TRUE, FALSE}) {
        CDownloadOwner owner;
        CFtpDownloadEngine engine;
        Run(engine, owner, server.Url("/a.bin"), m_dir.Path("o"), resume);
        EXPECT_EQ(owner.Shape(), "F");
        EXPECT_EQ(owner.First(WM_DOWNLOAD_FAILED),
                  static_cast<std::int64_t>(DOWNLOAD_FAILED_OFFLINE));
    }
    m_transport.Network()->SetWorkOffline(false);
    EXPECT_TRUE(server.Commands().empty());
    EXPECT_EQ(ReadFile(m_dir.Path("o.kx")), m_body.substr(0, 5000));
}

TEST_F(FtpDownloadTest, StopInTheDataLoopEndsTheSessionAndSaysNothing) {
    CScript drip;
    drip.drip = true;
    CScriptedFtp server(m_body, drip);
    CDownloadOwner owner;
    CFtpDownloadEngine engine;
    ASSERT_TRUE(engine.Init(owner.Hwnd(), server.Url("/a.bin"), m_dir.Path("d"), FALSE, "", ""));
    engine.SetNetwork(m_transport.Network());
    ASSERT_TRUE(engine.Start(FALSE));
    owner.Loop().RunUntil([&] { return owner.Progress() >= 3000; }, 10000);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(engine.Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_FALSE(engine.HasCompleted()) << "half a file is no finished one";
    const std::int64_t size = FileSizeIfExists(m_dir.Path("d.kx"));
    owner.Drain(300);
    EXPECT_FALSE(owner.Ended());
    // Every byte told is in the file, and the file is the file's start.
    EXPECT_LE(owner.Progress(), static_cast<std::uint64_t>(size));
    EXPECT_EQ(FileSizeIfExists(m_dir.Path("d.kx")), size);
    EXPECT_TRUE(ReadFile(m_dir.Path("d.kx")) == m_body.substr(0, static_cast<size_t>(size)));
    // The session ends with no command after the retrieval but a QUIT.
    EXPECT_TRUE(WaitUntil([&] { return server.Ended(); }, 5000));
    const std::vector<std::string> commands = server.Commands();
    auto retr = std::find(commands.begin(), commands.end(), "RETR /a.bin\r\n");
    ASSERT_NE(retr, commands.end());
    for (auto it = retr + 1; it != commands.end(); ++it) EXPECT_EQ(*it, "QUIT\r\n");
}

// Every byte is in, the server's closing reply still to come (and the
// transfer waits for it): a stop then, as a window closed at that moment
// gives, leaves the whole file and says so, since no WM_DOWNLOAD_DONE
// reaches the owner. A server that never gives the reply does not keep the
// finished file from the owner either.
TEST_F(FtpDownloadTest, EveryByteInIsAWholeFileWhateverComesAfter) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "the reply never comes");
        CScript held;
        held.holdDone = true;
        CScriptedFtp server(m_body, held);
        CDownloadOwner owner;
        CFtpDownloadEngine engine;
        const std::string target = m_dir.Path(stop ? "h" : "n");
        ASSERT_TRUE(engine.Init(owner.Hwnd(), server.Url("/a.bin"), target, FALSE, "", ""));
        engine.SetNetwork(m_transport.Network());
        ASSERT_TRUE(engine.Start(FALSE));
        // The last bytes are told while the transfer waits for the reply.
        ASSERT_TRUE(owner.Loop().RunUntil(
            [&] { return server.DataSent() && owner.Progress() == m_body.size(); }, 15000))
            << owner.Progress();
        EXPECT_FALSE(owner.Ended());
        if (stop) {
            engine.Stop();
            EXPECT_TRUE(engine.HasCompleted());
            EXPECT_TRUE(ReadFile(target + ".kx") == m_body);
            owner.Drain(100);
            EXPECT_FALSE(owner.Ended()) << "nothing is posted after the stop";
        } else {
            // The server's time-out for the reply is the transport's (2 s).
            ASSERT_TRUE(owner.WaitForEnd(15000));
            EXPECT_EQ(owner.Shape().back(), 'D');
            EXPECT_TRUE(ReadFile(target + ".kx") == m_body);
        }
        server.ReleaseDone();
    }
}

}  // namespace
