#include "core/transport/httptransport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/xml/xmldocument.h"
#include "hostileserver.h"
#include "platform/codepage.h"
#include "testhttpserver.h"
#include "tinyproxy.h"

using qvtest::CCannedReply;
using qvtest::CTestHttpServer;

extern char** environ;

namespace {

// Short limits so failures come quickly; restored after each test.
class HttpTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        CHttpTransportOptions o;
        o.connectTimeoutSeconds = 5;
        o.lowSpeedSeconds = 1;
        m_network.SetOptions(o);
    }

    CTestHttpServer server;
    CHttpNetwork m_network;
};

std::string Utf16Le(const std::string& utf8) {
    std::string out;
    ConvertEncoding(utf8, "UTF-8", "UTF-16LE", "", out);
    return out;
}
std::string Utf16Be(const std::string& utf8) {
    std::string out;
    ConvertEncoding(utf8, "UTF-8", "UTF-16BE", "", out);
    return out;
}

struct CharsetCase {
    const char* name;
    std::string contentType;
    std::string body;
    std::string expected;
};

TEST_F(HttpTransportTest, RepliesAreDecodedByTheirDeclaredEncoding) {
    const std::string text = "<rss><title>中文博客 Ω</title></rss>";
    const std::string gbText = "<rss><title>中文博客</title></rss>";
    const std::string gbDecl = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";
    const std::string plainDecl = "<?xml version=\"1.0\"?>";
    const std::string ownDecl = "<?xml version='1.0' encoding='UTF-16'?>\r\n";
    const CharsetCase cases[] = {
        {"gbk_header", "text/xml; charset=gb2312", Utf8ToGbk(gbText), gbText},
        {"gbk_quoted_header", "text/xml; Charset=\"GBK\"", Utf8ToGbk(gbText), gbText},
        {"gbk_declaration", "text/xml", Utf8ToGbk(gbDecl + gbText), gbDecl + gbText},
        // The document's own declaration wins over a server default.
        {"declaration_over_header", "text/xml; charset=utf-8", Utf8ToGbk(gbDecl + gbText),
         gbDecl + gbText},
        {"utf8_header", "text/html; charset=utf-8", text, text},
        {"utf8_undeclared", "text/xml", text, text},
        {"utf8_plain_declaration", "application/xml", plainDecl + text, plainDecl + text},
        // A declaration without an encoding over bytes that are not UTF-8:
        // read as code page 936.
        {"gbk_plain_declaration", "text/xml", Utf8ToGbk(plainDecl + gbText), plainDecl + gbText},
        {"gbk_undeclared", "text/plain", Utf8ToGbk(gbText), gbText},
        {"utf16le_bom", "text/xml", "\xFF\xFE" + Utf16Le(text), text},
        {"utf16be_bom", "text/xml; charset=utf-16", "\xFE\xFF" + Utf16Be(text), text},
        {"utf16le_no_bom", "text/xml", Utf16Le(text), text},
        {"utf8_bom", "text/xml; charset=gbk", "\xEF\xBB\xBF" + text, text},
        // An 8-bit body that claims UTF-16 (a document saved from memory).
        {"false_utf16_claim", "text/xml; charset=utf-16", ownDecl + text, ownDecl + text},
        {"latin1_header", "text/plain; charset=ISO-8859-1", "caf\xE9", "café"},
        // Declared ISO-8859-1 or US-ASCII: windows-1252 unless the bytes are
        // UTF-8, or GBK pairs (which Chinese feeds send under that name).
        {"latin1_c1_bytes", "text/xml; charset=iso-8859-1", "\x93q\x94 it\x92s \x80\x81",
         "\u201Cq\u201D it\u2019s \u20AC\u0081"},
        {"latin1_declared_gbk", "text/xml",
         "<?xml version='1.0' encoding='ISO-8859-1'?>" + Utf8ToGbk(gbText),
         "<?xml version='1.0' encoding='ISO-8859-1'?>" + gbText},
        {"latin1_declared_utf8", "text/xml", "<?xml version='1.0' encoding='latin1'?>" + text,
         "<?xml version='1.0' encoding='latin1'?>" + text},
        {"ascii_declared_windows1252", "text/xml",
         "<?xml version='1.0' encoding='us-ascii'?>caf\xE9s \x96 \xE9t\xE9",
         "<?xml version='1.0' encoding='us-ascii'?>caf\u00E9s \u2013 \u00E9t\u00E9"},
        {"windows1252_header", "text/plain; charset=windows-1252", "\x85\x9D", "\u2026\u009D"},
        {"broken_utf8_declared", "text/plain; charset=utf-8",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string("/") + c.name;
        server.SetReply(path, 200, c.contentType, c.body);
        std::string reply = "stale";
        int status = -1;
        ASSERT_TRUE(HttpGet(m_network, server.Url(path), FALSE, "", "", reply, FALSE, &status));
        EXPECT_EQ(200, status);
        EXPECT_EQ(c.expected, reply);
    }
}

// Text declared ISO-8859-1 or US-ASCII is GBK only when every byte above 0x7F
// pairs with a second one: windows-1252 punctuation before an ASCII letter
// (it’s, Škoda) is a valid GBK pair with a low trail byte, and must stay
// windows-1252. Each windows-1252 case below has only such low pairs, so
// that nothing but the pairing rule keeps it from being read as GBK.
TEST(ReplyTextDecoding, Latin1DeclaredTextIsGbkOnlyWhenEveryHighByteIsAHighPair) {
    const std::string latin1 = "text/xml; charset=iso-8859-1";
    const std::string ascii = "text/xml; charset=us-ascii";
    const std::string asciiDecl = "<?xml version='1.0' encoding='us-ascii'?>";
    const CharsetCase cases[] = {
        {"quote_before_letter", latin1, "it\x92s", "it\u2019s"},
        {"letters_after_caron_and_ligature", ascii, "\x8Akoda \x9Cuvre", "\u0160koda \u0153uvre"},
        // '@' and '~' are the lowest and highest trail bytes GBK has below 0x80.
        {"lowest_and_highest_low_trail", latin1, "\x95@home \x85~", "\u2022@home \u2026~"},
        {"bracket_after_bullet", ascii, "\x95[1]\x97Z", "\u2022[1]\u2014Z"},
        // One such byte makes the whole body windows-1252, GBK pairs and all.
        {"gbk_with_one_quote", latin1, Utf8ToGbk("中文") + " it\x92s",
         "\u00D6\u00D0\u00CE\u00C4 it\u2019s"},
        // Pairs of high bytes that the code page has no character for.
        {"pair_gbk_lacks", latin1, "\xFE\xFE", "\u00FE\u00FE"},
        {"pair_gbk_lacks_beside_fffd_bytes", latin1, "\xA1\xA0\xEF\xBF\xBD\xA1",
         "\u00A1\u00A0\u00EF\u00BF\u00BD\u00A1"},
        // GBK: GB2312 text, and GBK pairs whose trail byte is 0x80 to 0xA0 or
        // 0xFE, with leads from 0x81 to 0xFD.
        {"gb2312_text", latin1, Utf8ToGbk("abc 中文标题 def"), "abc 中文标题 def"},
        {"gbk_high_trails", latin1, "\x81\x80\xAA\x80\x92\xA0\x81\xFE\xFD\x9B", "亐獉挔侢龥"},
        {"gbk_under_ascii_declaration", "text/xml", asciiDecl + Utf8ToGbk("<t>博客</t>"),
         asciiDecl + "<t>博客</t>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeReplyText(c.body, c.contentType), c.expected);
    }
}

TEST_F(HttpTransportTest, GetSendsNoCacheHeadersAndPostsSendTheirBody) {
    server.SetReply("/feed", 200, "text/xml", "<rss/>");
    std::string reply;
    ASSERT_TRUE(HttpGet(m_network, server.Url("/feed?a=1"), FALSE, "", "", reply, FALSE));
    auto get = server.LastRequest();
    EXPECT_EQ("GET", get.method);
    EXPECT_EQ("/feed?a=1", get.target);
    EXPECT_EQ("no-cache", get.Header("pragma"));
    EXPECT_EQ("no-cache, must-revalidate", get.Header("Cache-Control"));

    // Text bodies go out as their UTF-8 bytes; binary bodies byte for byte,
    // zero bytes and bytes from 0x80 up included.
    const std::string text = "<INFO>\r\n<NAME>博客</NAME>\r\n</INFO>";
    server.SetReply("/post", 200, "text/xml", "<INFO/>");
    ASSERT_TRUE(HttpPost(m_network, server.Url("/post"), FALSE, "", "", text, reply));
    auto post = server.LastRequest();
    EXPECT_EQ("POST", post.method);
    EXPECT_EQ("application/x-www-form-urlencoded", post.Header("Content-Type"));
    EXPECT_EQ(text, post.body);

    std::string binary;
    for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
    binary += Utf8ToGbk("博客");
    ASSERT_TRUE(HttpPostBinary(m_network, server.Url("/post"), FALSE, "", "", binary, reply));
    EXPECT_EQ(binary, server.LastRequest().body);
    EXPECT_EQ(2u, server.RequestCount("/post"));

    // A request after a post (on the same thread, over the same connection)
    // carries nothing of it.
    ASSERT_TRUE(HttpGet(m_network, server.Url("/feed"), FALSE, "", "", reply, FALSE));
    auto again = server.LastRequest();
    EXPECT_EQ("GET", again.method);
    EXPECT_EQ("", again.body);
    EXPECT_FALSE(again.HasHeader("Content-Type"));
    EXPECT_EQ("no-cache", again.Header("pragma"));
    // Every request names the program, as many servers require.
    EXPECT_EQ("Quorvel/8.0", again.Header("user-agent"));
}

TEST_F(HttpTransportTest, NothingStartsWhileTheProgramWorksOffline) {
    server.SetReply("/feed", 200, "text/plain", "ok");
    std::string reply;
    m_network.SetWorkOffline(true);
    EXPECT_FALSE(HttpGet(m_network, server.Url("/feed"), FALSE, "", "", reply, FALSE));
    EXPECT_FALSE(HttpPost(m_network, server.Url("/feed"), FALSE, "", "", "a=1", reply));
    CHttpBytesReply bytes;
    EXPECT_FALSE(HttpGetBytes(m_network, server.Url("/feed"), bytes));
    // A transfer of its own that takes the program's rules (the download
    // engines) fails before it connects too.
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    curl_easy_setopt(curl, CURLOPT_URL, server.Url("/feed").c_str());
    ApplyHttpTransferRules(curl, m_network, FALSE, "", "");
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    EXPECT_EQ(curl_easy_perform(curl), CURLE_COULDNT_CONNECT);
    curl_easy_cleanup(curl);
    m_network.SetWorkOffline(false);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(HttpGet(m_network, server.Url("/feed"), FALSE, "", "", reply, FALSE));
    EXPECT_EQ(reply, "ok");
    EXPECT_EQ(server.Requests().size(), 1u);
}

// Two profiles in one process: each request follows the options and the
// offline switch of the network it is made on, never the other's.
TEST_F(HttpTransportTest, TwoNetworksKeepTheirOptionsAndOfflineSwitchesApart) {
    server.SetReply("/long", 200, "text/plain", std::string(100, 'x'));
    server.SetReply("/short", 200, "text/plain", "ok");
    CHttpNetwork capped;
    CHttpTransportOptions o = m_network.Options();
    o.maxReplyBytes = 10;
    capped.SetOptions(o);
    std::string reply, failure;
    int status = 0;
    EXPECT_FALSE(
        HttpGet(capped, server.Url("/long"), FALSE, "", "", reply, FALSE, &status, &failure));
    EXPECT_EQ(failure, "the reply passed 10 bytes");
    ASSERT_TRUE(
        HttpGet(m_network, server.Url("/long"), FALSE, "", "", reply, FALSE, &status, &failure));
    EXPECT_EQ(reply.size(), 100u);

    m_network.SetWorkOffline(true);
    EXPECT_FALSE(HttpGet(m_network, server.Url("/short"), FALSE, "", "", reply, FALSE));
    ASSERT_TRUE(HttpGet(capped, server.Url("/short"), FALSE, "", "", reply, FALSE));
    EXPECT_EQ(reply, "ok");
    EXPECT_EQ(server.RequestCount("/short"), 1u);
    EXPECT_FALSE(capped.IsWorkOffline());
}

TEST_F(HttpTransportTest, ErrorStatusStillCountsAsReplyWithItsStatus) {
    std::string reply;
    int status = 0;
    ASSERT_TRUE(HttpGet(m_network, server.Url("/missing"), FALSE, "", "", reply, FALSE, &status));
    EXPECT_EQ(404, status);
    EXPECT_EQ("<html><body>Not Found</body></html>", reply);

    // Normalised, the page stands behind the program's own declaration.
    const std::string prolog = "<?xml version='1.0' encoding='utf-16'?>\r\n";
    ASSERT_TRUE(HttpGet(m_network, server.Url("/missing"), FALSE, "", "", reply, TRUE, &status));
    EXPECT_EQ(404, status);
    EXPECT_EQ(0u, reply.find(prolog));
    EXPECT_NE(std::string::npos, reply.find("Not Found"));

    // The POST replies are always normalised.
    server.SetReply("/err", 500, "text/xml", "<INFO><ERROR>1</ERROR></INFO>");
    ASSERT_TRUE(HttpPost(m_network, server.Url("/err"), FALSE, "", "", "<INFO/>", reply, &status));
    EXPECT_EQ(500, status);
    EXPECT_EQ(prolog + "<INFO><ERROR>1</ERROR></INFO>", reply);
}

TEST_F(HttpTransportTest, FailuresGiveFalseAndAnEmptyReply) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(qvtest::UnusedLoopbackPort());
    const std::string addresses[] = {
        refused + "/feed.xml",
        "file:///etc/hostname",
        "ftp://127.0.0.1/feed.xml",
        "dict://127.0.0.1/x",
        "not a url",
        "",
    };
    for (const auto& url : addresses) {
        SCOPED_TRACE(url);
        std::string reply = "stale";
        int status = -1;
        EXPECT_FALSE(HttpGet(m_network, url, FALSE, "", "", reply, TRUE, &status));
        EXPECT_EQ("", reply);
        EXPECT_EQ(0, status);
        reply = "stale";
        EXPECT_FALSE(HttpPost(m_network, url, FALSE, "", "", "<INFO/>", reply));
        EXPECT_EQ("", reply);
    }
}

TEST_F(HttpTransportTest, RedirectsAreFollowedOnlyToTheWeb) {
    server.SetReply("/new", 200, "text/xml", "<rss>moved</rss>");
    CCannedReply moved;
    moved.status = 301;
    moved.headers["Location"] = "/new";
    server.SetReply("/old", moved);
    std::string reply;
    int status = 0;
    ASSERT_TRUE(HttpGet(m_network, server.Url("/old"), FALSE, "", "", reply, FALSE, &status));
    EXPECT_EQ(200, status);
    EXPECT_EQ("<rss>moved</rss>", reply);

    CCannedReply toFile;
    toFile.status = 302;
    toFile.headers["Location"] = "file:///etc/hostname";
    server.SetReply("/tofile", toFile);
    EXPECT_FALSE(HttpGet(m_network, server.Url("/tofile"), FALSE, "", "", reply, FALSE));
    EXPECT_EQ("", reply);

    CCannedReply loop;
    loop.status = 302;
    loop.headers["Location"] = "/loop";
    server.SetReply("/loop", loop);
    EXPECT_FALSE(HttpGet(m_network, server.Url("/loop"), FALSE, "", "", reply, FALSE));
    // The first request and at most ten redirects.
    EXPECT_LE(server.RequestCount("/loop"), 11u);
}

TEST_F(HttpTransportTest, StalledServerFailsWithinTheLowSpeedTimeOut) {
    CCannedReply stall;
    stall.stall = true;
    stall.maxStall = std::chrono::milliseconds(20000);
    server.SetReply("/slow", stall);
    // The few bytes a POST sends count as speed too; a higher floor keeps
    // them from holding the check off.
    CHttpTransportOptions o = m_network.Options();
    o.lowSpeedBytes = 1000;
    m_network.SetOptions(o);
    auto start = std::chrono::steady_clock::now();
    std::string reply;
    EXPECT_FALSE(HttpGet(m_network, server.Url("/slow"), FALSE, "", "", reply, FALSE));
    EXPECT_FALSE(HttpPost(m_network, server.Url("/slow"), FALSE, "", "", "<INFO/>", reply));
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Given up by the client long before the server would have answered.
    EXPECT_LT(elapsed, std::chrono::seconds(15));
    EXPECT_EQ("", reply);
}

TEST_F(HttpTransportTest, HostThatAsksForCredentialsNeverGetsTheProxyCredentials) {
    CCannedReply challenge;
    challenge.status = 401;
    challenge.headers["WWW-Authenticate"] = "Basic realm=\"feeds\"";
    challenge.body = "<html>401</html>";
    challenge.contentType = "text/html";
    server.SetReply("/private", challenge);
    std::string reply;
    int status = 0;
    ASSERT_TRUE(
        HttpGet(m_network, server.Url("/private"), TRUE, "alice", "s3cret", reply, FALSE, &status));
    EXPECT_EQ(401, status);
    ASSERT_TRUE(
        HttpPost(m_network, server.Url("/private"), TRUE, "alice", "s3cret", "<INFO/>", reply));
    for (const auto& r : server.Requests()) {
        EXPECT_FALSE(r.HasHeader("Authorization"));
        EXPECT_FALSE(r.HasHeader("Proxy-Authorization"));
    }
    EXPECT_EQ(2u, server.RequestCount("/private"));
}

class HttpProxyTest : public HttpTransportTest {
protected:
    void SetUp() override {
        HttpTransportTest::SetUp();
        if (qvtest::CTinyProxy::Binary().empty()) GTEST_SKIP() << "tinyproxy is not installed";
        proxy = std::make_unique<qvtest::CTinyProxy>("alice", "s3cret");
        ASSERT_TRUE(proxy->IsRunning()) << proxy->Log();
    }
    void UseProxy(const std::string& url) {
        CHttpTransportOptions o = m_network.Options();
        o.proxy = url;
        m_network.SetOptions(o);
    }
    void ExpectServerSawNoCredentials() {
        for (const auto& r : server.Requests()) {
            EXPECT_FALSE(r.HasHeader("Authorization")) << r.target;
            EXPECT_FALSE(r.HasHeader("Proxy-Authorization")) << r.target;
        }
    }
    std::unique_ptr<qvtest::CTinyProxy> proxy;
};

TEST_F(HttpProxyTest, CredentialsGoToTheAuthenticatingProxyOnly) {
    UseProxy(proxy->Url());
    server.SetReply("/feed", 200, "text/xml", "<rss>via proxy</rss>");
    CCannedReply challenge;
    challenge.status = 401;
    challenge.headers["WWW-Authenticate"] = "Basic realm=\"feeds\"";
    server.SetReply("/private", challenge);

    std::string reply;
    int status = 0;
    ASSERT_TRUE(
        HttpGet(m_network, server.Url("/feed"), TRUE, "alice", "s3cret", reply, FALSE, &status));
    EXPECT_EQ(200, status);
    EXPECT_EQ("<rss>via proxy</rss>", reply);
    ASSERT_EQ(1u, server.RequestCount("/feed"));
    EXPECT_TRUE(server.LastRequest().HasHeader("Via"));  // it did pass the proxy

    ASSERT_TRUE(HttpPost(m_network, server.Url("/feed"), TRUE, "alice", "s3cret", "<INFO>博</INFO>",
                         reply, &status));
    EXPECT_EQ(200, status);
    EXPECT_EQ("<INFO>博</INFO>", server.LastRequest().body);

    ASSERT_TRUE(
        HttpGet(m_network, server.Url("/private"), TRUE, "alice", "s3cret", reply, FALSE, &status));
    EXPECT_EQ(401, status);
    EXPECT_EQ(1u, server.RequestCount("/private"));
    // A later request without the flag gets no credentials from the earlier
    // ones: the proxy refuses it.
    ASSERT_TRUE(
        HttpGet(m_network, server.Url("/feed"), FALSE, "alice", "s3cret", reply, FALSE, &status));
    EXPECT_EQ(407, status);
    ExpectServerSawNoCredentials();
}

TEST_F(HttpProxyTest, WithoutTheFlagOrWithWrongCredentialsTheProxyRefuses) {
    UseProxy(proxy->Url());
    server.SetReply("/feed", 200, "text/xml", "<rss/>");
    std::string reply;
    int status = 0;
    ASSERT_TRUE(
        HttpGet(m_network, server.Url("/feed"), FALSE, "alice", "s3cret", reply, FALSE, &status));
    EXPECT_EQ(407, status);
    // tinyproxy answers rejected credentials with 401 (and its own challenge,
    // which must not make the transport offer anything to anyone else).
    ASSERT_TRUE(
        HttpGet(m_network, server.Url("/feed"), TRUE, "alice", "wrong", reply, FALSE, &status));
    EXPECT_TRUE(status == 407 || status == 401) << status;
    EXPECT_EQ(0u, server.RequestCount());
}

TEST_F(HttpProxyTest, TheSystemProxySettingIsUsed) {
    const char* names[] = {"http_proxy", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        saved.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
        ::unsetenv(n);
    }
    ::setenv("http_proxy", proxy->Url().c_str(), 1);
    server.SetReply("/feed", 200, "text/xml", "<rss/>");
    std::string reply;
    int status = 0;
    BOOL ok =
        HttpGet(m_network, server.Url("/feed"), TRUE, "alice", "s3cret", reply, FALSE, &status);
    for (const auto& [n, v] : saved) {
        if (v)
            ::setenv(n.c_str(), v->c_str(), 1);
        else
            ::unsetenv(n.c_str());
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(200, status);
    EXPECT_TRUE(server.LastRequest().HasHeader("Via"));
    ExpectServerSawNoCredentials();
}

}  // namespace

namespace {

struct HostileCase {
    const char* what;
    qvtest::CHostileServer::Mode mode;
    std::string body;
};

// One request in a child process: its verdict and its own peak memory, which
// the test process's high-water mark would hide. The child is this program
// started afresh (a fork of a process with server threads can inherit a lock
// one of them held and wait on it for ever); it runs only the request below,
// with the limits it is given.
struct CChildResult {
    bool exited = false;
    int code = -1;
    long maxRssKb = 0;
    double seconds = 0;
};

constexpr const char* kChildUrl = "QV_HOSTILE_CHILD_URL";

CChildResult RequestInChild(const std::string& url, bool post, const CHttpTransportOptions& o) {
    CChildResult r;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.push_back(*e);
    envText.push_back(std::string(kChildUrl) + "=" + url);
    envText.push_back("QV_HOSTILE_CHILD_POST=" + std::string(post ? "1" : "0"));
    envText.push_back("QV_HOSTILE_CHILD_MAX=" + std::to_string(o.maxReplyBytes));
    envText.push_back("QV_HOSTILE_CHILD_TIME=" + std::to_string(o.totalTimeoutSeconds));
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=HostileRequestChild.Run";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return r;
    // A child that never ends is ended, and counts as not having exited.
    int wstatus = 0;
    rusage usage{};
    const auto deadline = start + std::chrono::seconds(60);
    pid_t got = 0;
    while ((got = ::wait4(pid, &wstatus, WNOHANG, &usage)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (got == 0) {
        ::kill(pid, SIGKILL);
        ::wait4(pid, &wstatus, 0, &usage);
    } else if (got == pid) {
        r.exited = WIFEXITED(wstatus);
        r.code = r.exited ? WEXITSTATUS(wstatus) : -1;
        r.maxRssKb = usage.ru_maxrss;
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

}  // namespace

// The child of RequestInChild: exits 0 for a clean failure (no reply, no
// status), 1 for a reply, 2 for anything else. Skipped in a normal run.
TEST(HostileRequestChild, Run) {
    const char* url = std::getenv(kChildUrl);
    if (!url) GTEST_SKIP() << "only in the child of the hostile-reply test";
    CHttpTransportOptions o;
    o.connectTimeoutSeconds = 5;
    o.lowSpeedSeconds = 1;
    o.maxReplyBytes = std::strtoull(std::getenv("QV_HOSTILE_CHILD_MAX"), nullptr, 10);
    o.totalTimeoutSeconds = std::atoi(std::getenv("QV_HOSTILE_CHILD_TIME"));
    CHttpNetwork network;
    network.SetOptions(o);
    const bool post = std::string(std::getenv("QV_HOSTILE_CHILD_POST")) == "1";
    std::string reply;
    int status = 0;
    const BOOL ok = post ? HttpPost(network, url, FALSE, "", "", "<INFO/>", reply, &status)
                         : HttpGet(network, url, FALSE, "", "", reply, TRUE, &status);
    ::_exit(ok ? 1 : (reply.empty() && status == 0 ? 0 : 2));
}

TEST_F(HttpTransportTest, HostileRepliesEndWithinTheirLimits) {
    using Mode = qvtest::CHostileServer::Mode;
    qvtest::CHostileServer hostile;
    ASSERT_TRUE(hostile.IsListening());
    // 256 MiB of zeros: a quarter of a megabyte on the wire.
    const std::string bomb = qvtest::GzipOfZeros(size_t{256} << 20);
    ASSERT_GT(bomb.size(), 1000u);
    const HostileCase cases[] = {
        {"endless body", Mode::endless, ""},
        {"5 GB Content-Length", Mode::hugeLength, ""},
        {"gzip bomb", Mode::gzipBomb, bomb},
        {"trickle", Mode::trickle, std::string(400, 'x')},
    };
    CHttpTransportOptions o = m_network.Options();
    o.maxReplyBytes = size_t{4} << 20;
    o.totalTimeoutSeconds = 3;
    m_network.SetOptions(o);
    const std::string good = "<INFO><OK>1</OK></INFO>";
    hostile.Route("/good", Mode::good, good);

    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/case" + std::to_string(static_cast<int>(c.mode));
        hostile.Route(path, c.mode, c.body);
        for (bool post : {false, true}) {
            const CChildResult r = RequestInChild(hostile.Url(path), post, o);
            ASSERT_TRUE(r.exited) << "the request ended the process";
            EXPECT_EQ(r.code, 0) << "not a clean failure";
            // The program's own size (this process's, which sanitizer builds
            // make large; the child has no servers and no bomb in memory) plus
            // at most a few times the cap; a decompressed bomb would add
            // 256 MiB.
            rusage self{};
            ::getrusage(RUSAGE_SELF, &self);
            EXPECT_LT(r.maxRssKb, self.ru_maxrss + 100 * 1024);
            EXPECT_LT(r.seconds, o.totalTimeoutSeconds + 3.0);
        }
        // And the next request works.
        std::string reply;
        ASSERT_TRUE(HttpGet(m_network, hostile.Url("/good"), FALSE, "", "", reply, FALSE));
        EXPECT_EQ(reply, good);
    }

    // A redirect loop: the eleventh redirect is refused.
    CCannedReply redirect;
    redirect.status = 302;
    redirect.headers["Location"] = "/loop";
    server.SetReply("/loop", redirect);
    const CChildResult loop = RequestInChild(server.Url("/loop"), false, o);
    ASSERT_TRUE(loop.exited);
    EXPECT_EQ(loop.code, 0);
    EXPECT_EQ(server.RequestCount("/loop"), 11u);

    // A reply just under the cap is still a reply.
    o.maxReplyBytes = good.size();
    m_network.SetOptions(o);
    std::string reply;
    EXPECT_TRUE(HttpGet(m_network, hostile.Url("/good"), FALSE, "", "", reply, FALSE));
    o.maxReplyBytes = good.size() - 1;
    m_network.SetOptions(o);
    EXPECT_FALSE(HttpGet(m_network, hostile.Url("/good"), FALSE, "", "", reply, FALSE));
}

// Server replies with a declaration of their own read as well as ones
// without: the normaliser's declaration takes the place of theirs.
TEST_F(HttpTransportTest, ServerRepliesWithTheirOwnDeclarationStillLoad) {
    for (const std::string& body :
         {std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><INFO><A>甲</A></INFO>"),
          std::string("\r\n<?xml version='1.0'?>\r\n<INFO><A>甲</A></INFO>"),
          std::string("<INFO><A>甲</A></INFO>")}) {
        SCOPED_TRACE(body);
        server.SetReply("/r", 200, "text/xml", body);
        std::string reply;
        ASSERT_TRUE(HttpPost(m_network, server.Url("/r"), FALSE, "", "", "<INFO/>", reply));
        CXmlDocument doc;
        ASSERT_TRUE(doc.loadXML(reply)) << reply;
        std::string a;
        EXPECT_TRUE(doc.GetNodeText("/INFO/A", a));
        EXPECT_EQ(a, "甲");
    }
}
