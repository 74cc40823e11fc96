// The RTSP client against a scripted server: the first request's identity
// lines, CSeq taken from the server, the session id, and a server request
// among the interleaved data.
#include "media/download/rtspclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "loopbackserver.h"

using namespace qvtest;

namespace {

// The table pairs each address with the parts expected from it. A missing port gives 554, and so
// does 70000, which is over 65535. Brackets around an IPv6 host are dropped, and a query or
// fragment stays in the path. With no slash after the host, hasPath is false and the path is
// empty.
TEST(RtspClient, AddressesAndStatusLines) {
    struct {
        const char* url;
        const char* host;
        int port;
        bool hasPath;
        const char* path;
    } cases[] = {
        {"rtsp://media.example:8554/a/B.rm", "media.example", 8554, true, "a/B.rm"},
        {"rtsp://media.example/a.rm", "media.example", 554, true, "a.rm"},
        {"rtsp://media.example:70000/a.rm", "media.example", 554, true, "a.rm"},
        {"rtsp://media.example", "media.example", 554, false, ""},
        {"rtsp://[::1]:8554/a.rm?x#y", "::1", 8554, true, "a.rm?x#y"},
    };
    for (const auto& c : cases) {
        CRtspUrl u;
        ASSERT_TRUE(ParseRtspUrl(c.url, u)) << c.url;
        EXPECT_EQ(u.host, c.host);
        EXPECT_EQ(u.port, c.port);
        EXPECT_EQ(u.hasPath, c.hasPath);
        EXPECT_EQ(u.path, c.path);
    }
    CRtspUrl u;
    // These fail for a foreign scheme, no host at all, a line break that would put an extra header
    // into the request, and an empty host before a port.
    for (const char* bad : {"http://h/a", "rtsp://", "rtsp://h/a\r\nX: y", "rtsp://:554/a"})
        EXPECT_FALSE(ParseRtspUrl(bad, u)) << bad;
    EXPECT_EQ(RtspStatusCode("RTSP/1.0 404 Not Found"), 404);
    EXPECT_EQ(RtspStatusCode("RTSP/1.0 200 OK"), 200);
    // A request line yields 10, which is neither a three-digit status nor the 0 given for the
    // malformed lines below, so the three kinds of line stay apart.
    EXPECT_EQ(RtspStatusCode("SET_PARAMETER rtsp://h RTSP/1.0"), 10);
    EXPECT_EQ(RtspStatusCode("HTTP/1.0 200 OK"), 0);
    EXPECT_EQ(RtspStatusCode("RTSP/1.0 2x0"), 0);
}

TEST(RtspClient, CSeqSessionAndServerRequestsAmongTheData) {
    // The server's script and the test body share requests and answerTo451, so both lock this
    // mutex while the script may still be running.
    std::mutex mutex;
    std::vector<std::string> requests;
    std::string answerTo451;
    CLoopbackServer server([&](int fd, CLoopbackServer& s) {
        auto record = [&](const std::string& r) {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(r);
        };
        record(s.ReadUntil(fd, "\r\n\r\n"));  // OPTIONS
        // The reply numbers itself 7 although the request was 1, and spells the header Cseq, so
        // the checks below can tell whether the client adopts the server's count.
        s.SendAll(fd,
                  "RTSP/1.0 200 OK\r\nCseq: 7\r\nServer: TestServer 1.0\r\n"
                  "Session: 4711;timeout=60\r\n\r\n");
        record(s.ReadUntil(fd, "\r\n\r\n"));  // DESCRIBE
        s.SendAll(fd, "RTSP/1.0 404 Not Found\r\nCSeq: 8\r\n\r\n");
        record(s.ReadUntil(fd, "\r\n\r\n"));  // PLAY
        s.SendAll(fd, "RTSP/1.0 200 OK\r\nCSeq: 9\r\n\r\n");
        // Data, a request of the server with a body, more data.
        s.SendAll(fd, std::string("$\x00\x00\x04"
                                  "abcd",
                                  8));
        // The body has to be skipped by its Content-length of 5; otherwise "hello" would be taken
        // for the start of the next frame.
        s.SendAll(
            fd, "SET_PARAMETER rtsp://h/a RTSP/1.0\r\nCSeq: 33\r\nContent-length: 5\r\n\r\nhello");
        s.SendAll(fd, std::string("$\x00\x00\x04"
                                  "efgh",
                                  8));
        std::string a = s.ReadUntil(fd, "\r\n\r\n");
        std::lock_guard<std::mutex> lock(mutex);
        answerTo451 = a;
    });
    CTcpOptions o;
    o.idleTimeoutMs = 3000;
    CRtspClient client(nullptr, o);
    ASSERT_TRUE(client.Connect("rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/Clip.rm"));
    EXPECT_EQ(client.Server(), "TestServer");
    EXPECT_EQ(client.Session(), "4711");
    // A refused DESCRIBE is returned as a plain status and leaves the connection usable, as the
    // PLAY after it shows.
    EXPECT_EQ(client.RequestDescribe(), 404);
    EXPECT_EQ(client.RequestPlay(), 200);

    char data[8];
    // ReadData hands over the frame with its 4-byte head, so 8 bytes are asked for and the payload
    // starts at data + 4.
    ASSERT_EQ(client.ReadData(data, 8), 8);
    EXPECT_EQ(std::string(data + 4, 4), "abcd");
    ASSERT_EQ(client.ReadData(data, 8), 8);
    EXPECT_EQ(std::string(data + 4, 4), "efgh") << "the data goes on after the request";
    // The 451 answer is recorded by the script after the client has its data, so this polls for up
    // to 300 times 10 ms, about 3 seconds, and lets go of the lock before each sleep.
    for (int i = 0; i < 300; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!answerTo451.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.Stop();

    // OPTIONS, DESCRIBE and PLAY are counted here; the 451 answer is kept apart in answerTo451.
    ASSERT_EQ(requests.size(), 3u);
    const std::string& options = requests[0];
    std::string port = std::to_string(server.Port());
    EXPECT_EQ(options.rfind(
                  "OPTIONS rtsp://127.0.0.1:" + port + " RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: ", 0),
              0u);
    const char* order[] = {"CSeq: 1",
                           "User-Agent: ",
                           "ClientChallenge: 4c81f07a93be5d2618ca04f9b73e6d25",
                           "PlayerStarttime: [",
                           "CompanyID: Rb7TwQx2Lm9ZpC4nVs8Hdg==",
                           "GUID: 00000000-0000-0000-0000-000000000000",
                           "RegionData: 0",
                           "ClientID: ",
                           "Pragma: initiate-session"};
    size_t at = 0;
    for (const char* line : order) {
        // Each search starts where the previous line was found, so the lines must come in this
        // order. After a miss the position is npos, and the remaining lines fail as well.
        size_t found = options.find(line, at);
        EXPECT_NE(found, std::string::npos) << line;
        at = found;
    }
    // The server's Cseq 7 makes the next request 8; the session id alone,
    // and the path with its letter case.
    EXPECT_EQ(requests[1], "DESCRIBE rtsp://127.0.0.1:" + port +
                               "/Clip.rm RTSP/1.0\r\nCseq: 8\r\nSession: 4711\r\n\r\n");
    EXPECT_NE(requests[2].find("Cseq: 9\r\n"), std::string::npos);
    // The answer repeats the number of the server's request, 33, and not the client's own count.
    EXPECT_EQ(answerTo451, "RTSP/1.0 451 Parameter Not Understood\r\nCSeq: 33\r\n\r\n");

    CRtspClient refused(nullptr, o);
    EXPECT_FALSE(refused.Connect("rtsp://127.0.0.1:" + port + "/a"));
}

}  // namespace
