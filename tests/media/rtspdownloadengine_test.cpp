// The RealMedia RTSP engine against a scripted server of ours (no RealMedia
// server exists in Debian): it describes a RealMedia file made by ffmpeg
// and streams the file's packets as RDT packets interleaved on the RTSP
// connection, with a request of its own among them, at a chosen pace, and
// with the refusals and faults of the table below.
#include "media/download/rtspdownloadengine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "downloadtestutil.h"
#include "loopbackserver.h"
#include "media/download/realstream.h"
#include "testhttpserver.h"

using namespace qvtest;

namespace {

// The RealMedia fixture as a server offers it: its streams' properties
// and its packets.
struct CRmFixture {
    struct Stream {
        unsigned id = 0;
        DWORD maxBitRate = 0, avgBitRate = 0, maxPacket = 0, avgPacket = 0, start = 0, preroll = 0,
              duration = 0;
        std::string name, mime, typeSpecific;
    };
    struct Packet {
        unsigned stream = 0;
        DWORD timestamp = 0;
        bool key = false;
        std::string bytes;  // the file packet: 12-byte head and payload
        std::string Payload() const { return bytes.substr(12); }
    };
    std::vector<Stream> streams;
    std::vector<Packet> packets;

    CRmFixture() {
        std::string f =
            ReadFile(std::string(std::getenv("QV_TEST_DATA")) + "/media/fixtures/clip.rm");
        size_t at = 0;
        while (at + 10 <= f.size()) {
            std::string tag = f.substr(at, 4);
            DWORD size = Be32(f, at + 4);
            if (tag == "MDPR") {
                Stream s;
                s.id = Be16(f, at + 10);
                s.maxBitRate = Be32(f, at + 12);
                s.avgBitRate = Be32(f, at + 16);
                s.maxPacket = Be32(f, at + 20);
                s.avgPacket = Be32(f, at + 24);
                s.start = Be32(f, at + 28);
                s.preroll = Be32(f, at + 32);
                s.duration = Be32(f, at + 36);
                size_t p = at + 40;
                s.name = f.substr(p + 1, static_cast<unsigned char>(f[p]));
                p += 1 + s.name.size();
                s.mime = f.substr(p + 1, static_cast<unsigned char>(f[p]));
                p += 1 + s.mime.size();
                s.typeSpecific = f.substr(p + 4, Be32(f, p));
                streams.push_back(s);
            } else if (tag == "DATA") {
                DWORD count = Be32(f, at + 10);
                size_t p = at + 18;
                for (DWORD i = 0; i < count && p + 12 <= f.size(); ++i) {
                    Packet k;
                    unsigned length = Be16(f, p + 2);
                    k.stream = Be16(f, p + 4);
                    k.timestamp = Be32(f, p + 6);
                    k.key = (f[p + 11] & 2) != 0;
                    k.bytes = f.substr(p, length);
                    packets.push_back(k);
                    p += length;
                }
                break;
            }
            if (size < 10) break;
            at += size;
        }
    }
    std::string Packets(size_t n) const {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += packets[i].bytes;
        return s;
    }

    static std::string Mlti(const std::vector<std::string>& codecs) {
        // Two rules: the first takes codec 1, the second codec 0.
        std::string m("MLTI\0\x02\0\x01\0\x00\0", 11);
        m.push_back(static_cast<char>(codecs.size()));
        for (const std::string& c : codecs) {
            for (int i = 3; i >= 0; --i) m.push_back(static_cast<char>(c.size() >> (8 * i)));
            m += c;
        }
        return m;
    }
    std::string Description() const {
        std::string d = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=clip\r\n";
        d += "a=Title:buffer;\"" + Base64("测试片段") + "\"\r\n";
        d += "a=StreamCount:integer;" + std::to_string(streams.size()) + "\r\n";
        d += "a=Flags:integer;2\r\n";
        for (const Stream& s : streams) {
            d += "m=" + std::string(s.mime.find("video") != std::string::npos ? "video" : "audio") +
                 " 0 RTP/AVP 101\r\n";
            d += "a=control:streamid=" + std::to_string(s.id) + "\r\n";
            d += "a=MaxBitRate:integer;" + std::to_string(s.maxBitRate) + "\r\n";
            d += "a=AvgBitRate:integer;" + std::to_string(s.avgBitRate) + "\r\n";
            d += "a=MaxPacketSize:integer;" + std::to_string(s.maxPacket) + "\r\n";
            d += "a=AvgPacketSize:integer;" + std::to_string(s.avgPacket) + "\r\n";
            d += "a=Preroll:integer;" + std::to_string(s.preroll) + "\r\n";
            d += "a=length:npt=" + std::to_string(s.duration / 1000.0) + "\r\n";
            d += "a=StreamName:string;\"" + s.name + "\"\r\n";
            d += "a=mimetype:string;\"" + s.mime + "\"\r\n";
            // Stream 0 offers a codec list whose second rule names the real
            // codec; the bandwidth picks that rule.
            std::string opaque =
                s.id == 0 ? Mlti({s.typeSpecific, "not-this-codec"}) : s.typeSpecific;
            d += "a=OpaqueData:buffer;\"" + Base64(opaque) + "\"\r\n";
            d += s.id == 0 ? "a=ASMRuleBook:string;\"#$Bandwidth < 67959,TimestampDelivery=T;"
                             "#$Bandwidth >= 67959,TimestampDelivery=T;\"\r\n"
                           : "a=ASMRuleBook:string;\"#$OldPNMPlayer;#$Bandwidth >= 0;\"\r\n";
        }
        return d;
    }
};

struct CRtspScript {
    std::string serverName = "RealServer Version 9.0.2.794";
    bool challenge = true;
    int describeStatus = 200;
    std::string location;  // with a refused description
    bool redirectToSelf = false;
    std::string silentAt;  // no answer to this method
    int dripMs = 0;
    int serverRequestAt = 5;  // a SET_PARAMETER of the server before this packet
    int malformedAt = -1;     // this packet's size is below its own header
    int stallAt = -1;         // nothing more from this packet on
    int cutAt = -1;           // half of this packet, then the connection closes
};

class CScriptedRtsp {
public:
    CScriptedRtsp(const CRmFixture& rm, CRtspScript script)
        : m_rm(rm),
          m_script(std::move(script)),
          m_server([this](int fd, CLoopbackServer& s) { Serve(fd, s); }) {}
    std::string Url(const std::string& path = "Clip.rm") const {
        return "rtsp://127.0.0.1:" + std::to_string(m_server.Port()) + "/" + path;
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // The first request with that method, or "".
    std::string Request(const std::string& method, int nth = 0) {
        for (const std::string& r : Requests())
            if (r.rfind(method + " ", 0) == 0 && nth-- == 0) return r;
        return std::string();
    }
    int Connections() const { return m_server.Connections(); }
    void Stop() { m_server.Stop(); }

private:
    void Record(const std::string& r) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(r);
    }
    static std::string CSeqOf(const std::string& request) {
        for (const char* name : {"CSeq: ", "Cseq: "}) {
            size_t at = request.find(name);
            if (at != std::string::npos)
                return request.substr(at + 6, request.find('\r', at) - at - 6);
        }
        return "0";
    }
    std::string Rdt(const CRmFixture::Packet& p, size_t i) const {
        const std::string payload = p.Payload();
        std::string s = "$";
        bool leading = i % 3 == 2;  // some packets carry another header first
        DWORD size = static_cast<DWORD>(payload.size()) + (leading ? 19 : 10);
        if (static_cast<int>(i) == m_script.malformedAt) size = 4;
        s.push_back(static_cast<char>(size >> 16));
        s.push_back(static_cast<char>(size >> 8));
        s.push_back(static_cast<char>(size));
        char flags = static_cast<char>(0x40 | (p.stream << 1));
        char keyBit = p.key ? 0 : 1;
        if (leading)
            s += std::string("\x00\x11\x22\x33", 4) + std::string("\x44\x55\x66\x77\x88", 5) +
                 flags + std::string("\x00\x01", 2) + keyBit;
        else
            s += flags + std::string("\x00\x01", 2) + keyBit;
        for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>(p.timestamp >> (8 * k)));
        s += std::string("\x00\x00", 2);
        return s + payload;
    }

    void Serve(int fd, CLoopbackServer& s) {
        for (;;) {
            std::string r = s.ReadUntil(fd, "\r\n\r\n");
            if (r.empty() || s.Stopping()) return;
            Record(r);
            std::string method = r.substr(0, r.find(' '));
            std::string cseq = CSeqOf(r);
            if (method == m_script.silentAt) return s.Sleep(60000);
            std::string ok = "RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\n";
            if (method == "OPTIONS") {
                std::string a = ok;
                if (!m_script.serverName.empty()) a += "Server: " + m_script.serverName + "\r\n";
                if (m_script.challenge) a += "RealChallenge1: 3f8c2d9e1a7b4c6d5e0f1a2b3c4d5e6f\r\n";
                CLoopbackServer::SendAll(fd, a + "\r\n");
            } else if (method == "DESCRIBE") {
                if (m_script.describeStatus != 200) {
                    std::string a = "RTSP/1.0 " + std::to_string(m_script.describeStatus) +
                                    " Refused\r\nCSeq: " + cseq + "\r\n";
                    std::string location = m_script.redirectToSelf ? Url() : m_script.location;
                    if (!location.empty()) a += "Location: " + location + "\r\n";
                    CLoopbackServer::SendAll(fd, a + "\r\n");
                    continue;
                }
                std::string body = m_rm.Description();
                CLoopbackServer::SendAll(fd,
                                         ok +
                                             "ETag: \"clip-1\"\r\nContent-Type: application/sdp\r\n"
                                             "Content-Length: " +
                                             std::to_string(body.size()) + "\r\n\r\n" + body);
            } else if (method == "SETUP") {
                CLoopbackServer::SendAll(fd, ok + "Session: 8231;timeout=80\r\n\r\n");
            } else if (method == "SET_PARAMETER") {
                CLoopbackServer::SendAll(fd, ok + "\r\n");
            } else if (method == "PLAY") {
                CLoopbackServer::SendAll(fd, ok + "RTP-Info: url=" + Url() + "\r\n\r\n");
                return Stream(fd, s, r);
            }
            // Anything else (the client's acknowledgement) gets no answer.
        }
    }

    void Stream(int fd, CLoopbackServer& s, const std::string& play) {
        size_t at = play.find("Range: npt=");
        double from = at == std::string::npos ? 0 : std::atof(play.c_str() + at + 11);
        // Like a real server, start a little before the asked time.
        size_t first = 0;
        while (first < m_rm.packets.size() && m_rm.packets[first].timestamp + 300 < from * 1000)
            ++first;
        for (size_t i = first; i < m_rm.packets.size(); ++i) {
            if (m_script.dripMs) s.Sleep(m_script.dripMs);
            if (s.Stopping()) return;
            if (static_cast<int>(i) == m_script.stallAt) return s.Sleep(60000);
            if (static_cast<int>(i) == m_script.serverRequestAt)
                CLoopbackServer::SendAll(fd,
                                         "SET_PARAMETER " + Url() +
                                             " RTSP/1.0\r\nCSeq: 41\r\nContent-length: 11\r\n\r\n"
                                             "Ping: 1234\n");
            std::string packet = Rdt(m_rm.packets[i], i);
            if (static_cast<int>(i) == m_script.cutAt) {
                CLoopbackServer::SendAll(fd, packet.substr(0, packet.size() / 2));
                return;
            }
            if (!CLoopbackServer::SendAll(fd, packet)) return;
        }
        CLoopbackServer::SendAll(fd, std::string("$\x00\x00\x08\x00\x00\x06\x00", 8));
        // What the client sends after PLAY (its answer to our request).
        Record(s.ReadUntil(fd, "\r\n\r\n", 2000));
        s.Sleep(2000);
    }

    const CRmFixture& m_rm;
    CRtspScript m_script;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    CLoopbackServer m_server;
};

class RtspDownloadTest : public ::testing::Test {
protected:
    void Start(CRtspDownloadEngine& engine, CDownloadOwner& owner, const std::string& url,
               BOOL resume, int idleMs = 3000) {
        CTcpOptions o;
        o.connectTimeoutMs = 3000;
        o.idleTimeoutMs = idleMs;
        engine.SetTcpOptions(o);
        ASSERT_TRUE(engine.Init(owner.Hwnd(), url, m_dir.Path("clip.rm"), FALSE, "", ""));
        ASSERT_TRUE(engine.Start(resume));
    }
    std::string Partial() const { return ReadFile(m_dir.Path("clip.rm.kx")); }
    // The length of the file header: up to the DATA chunk's head.
    static size_t HeaderLength(const std::string& file) {
        size_t at = 0;
        while (at + 8 <= file.size()) {
            if (file.compare(at, 4, "DATA") == 0) return at + 18;
            DWORD size = Be32(file, at + 4);
            if (size < 10) return 0;
            at += size;
        }
        return 0;
    }
    // The packed position of a file's last packet.
    static DWORD LastPacked(const std::string& file) {
        DWORD packed = 0;
        for (size_t at = HeaderLength(file); at + 12 <= file.size(); at += Be16(file, at + 2))
            packed = RealPackedPosition(Be32(file, at + 6), Be16(file, at + 2),
                                        (file[at + 11] & 2) != 0, Be16(file, at + 4));
        return packed;
    }
    // A complete file: every packet of the fixture after the header, whose
    // packet counts and data size are the real ones. With the header of an
    // earlier run, the rest of the header must be that one.
    void ExpectComplete(const std::string& file, const std::string& earlier = std::string()) {
        const size_t h = HeaderLength(file);
        ASSERT_GT(h, 18u);
        const std::string all = m_rm.Packets(m_rm.packets.size());
        EXPECT_TRUE(file.substr(h) == all) << "every packet as the fixture holds it";
        const DWORD count = static_cast<DWORD>(m_rm.packets.size());
        EXPECT_EQ(Be32(file, 18 + 10 + 16), count) << "PROP packets";
        EXPECT_EQ(Be32(file, h - 18 + 4), 18 + all.size()) << "DATA size";
        EXPECT_EQ(Be32(file, h - 18 + 10), count) << "DATA packets";
        if (earlier.empty()) return;
        std::string a = file.substr(0, h), b = earlier.substr(0, h);
        for (size_t at : {size_t(18 + 10 + 16), h - 18 + 4, h - 18 + 10})
            a.replace(at, 4, 4, '\0'), b.replace(at, 4, 4, '\0');
        EXPECT_TRUE(a == b) << "the header of the first run";
    }
    CTempFolder m_dir;
    CRmFixture m_rm;
};

TEST_F(RtspDownloadTest, RedirectedStreamIsAPlayableRealMediaFile) {
    ASSERT_EQ(m_rm.streams.size(), 2u);
    ASSERT_GT(m_rm.packets.size(), 50u);
    CScriptedRtsp media(m_rm, CRtspScript());
    CRtspScript redirect;
    redirect.describeStatus = 302;
    redirect.location = media.Url("Clip.rm");
    CScriptedRtsp front(m_rm, redirect);
    CDownloadOwner owner;
    CRtspDownloadEngine engine;
    Start(engine, owner, front.Url("Clip.rm"), FALSE);
    ASSERT_TRUE(owner.WaitForEnd(20000));
    owner.Drain(30);
    EXPECT_EQ(owner.Shape(), "TOPD");
    EXPECT_EQ(owner.First(WM_DOWNLOAD_OFFSET), 0);

    const std::string file = Partial();
    const size_t header = HeaderLength(file);
    ASSERT_GT(header, 0u);
    EXPECT_EQ(owner.Progress(), file.size());
    ExpectComplete(file);
    EXPECT_FALSE(ReadResumeTrailer(m_dir.Path("clip.rm.kx"), *std::make_unique<DWORD>()));

    // The refused description is acknowledged, then the location is asked.
    EXPECT_EQ(front.Requests().size(), 3u);
    EXPECT_EQ(front.Requests().back().rfind("RTSP/1.0 200 OK\r\n", 0), 0u);
    EXPECT_EQ(
        media.Request("DESCRIBE").rfind("DESCRIBE " + media.Url("Clip.rm") + " RTSP/1.0\r\n", 0),
        0u)
        << "the path keeps its letter case";
    for (const char* line :
         {"Accept: application/sdp", "Bandwidth: 10485800", "SupportsMaximumASMBandwidth: 1",
          "Language: en-US", "Require: com.real.retain-entity-for-setup"})
        EXPECT_NE(media.Request("DESCRIBE").find(line), std::string::npos) << line;
    std::string setup0 = media.Request("SETUP");
    EXPECT_EQ(setup0.rfind("SETUP " + media.Url("Clip.rm") + "/streamid=0 RTSP/1.0\r\n", 0), 0u);
    // The answer to the server's RealChallenge1 3f8c2d9e...5e6f, as recorded
    // (the challenge test says how it was worked out).
    EXPECT_NE(setup0.find("\r\nRealChallenge2: 446d700edcdfe8944ce258b42c254afc01d0a8e3, "
                          "sd=47de4524\r\n"),
              std::string::npos)
        << setup0;
    EXPECT_NE(setup0.find("\r\nIf-Match: \"clip-1\"\r\n"), std::string::npos);
    EXPECT_NE(setup0.find("\r\nTransport: x-pn-tng/tcp;mode=play\r\n"), std::string::npos);
    std::string setup1 = media.Request("SETUP", 1);
    EXPECT_EQ(setup1.rfind("SETUP " + media.Url("Clip.rm") + "/streamid=1 RTSP/1.0\r\n", 0), 0u);
    EXPECT_NE(setup1.find("\r\nSession: 8231\r\n"), std::string::npos);
    EXPECT_NE(
        media.Request("SET_PARAMETER").find("\r\nSubscribe: stream=0;rule=1,stream=1;rule=1\r\n"),
        std::string::npos);
    EXPECT_NE(media.Request("PLAY").find("\r\nRange: npt=0.000-\r\n"), std::string::npos);
    EXPECT_EQ(media.Requests().back(), "RTSP/1.0 451 Parameter Not Understood\r\nCSeq: 41\r\n\r\n");

    if (::access("/usr/bin/ffprobe", X_OK) == 0) {
        std::string cmd =
            "/usr/bin/ffprobe -v error -count_packets -show_entries "
            "stream=codec_name,nb_read_packets -of csv '" +
            m_dir.Path("clip.rm.kx") + "' > '" + m_dir.Path("probe.txt") + "' 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::string probe = ReadFile(m_dir.Path("probe.txt"));
        size_t video = 0, audio = 0;
        for (const auto& p : m_rm.packets) (p.stream == 0 ? video : audio)++;
        EXPECT_NE(probe.find("stream,rv10," + std::to_string(video)), std::string::npos) << probe;
        EXPECT_NE(probe.find("stream,ra_144," + std::to_string(audio)), std::string::npos) << probe;
    }
}

TEST_F(RtspDownloadTest, StopThenResumeGivesTheSameFile) {
    CRtspScript slow;
    slow.dripMs = 20;
    CScriptedRtsp server(m_rm, slow);
    CDownloadOwner owner;
    CRtspDownloadEngine engine;
    Start(engine, owner, server.Url(), FALSE);
    owner.Loop().RunUntil([&] { return owner.Count(WM_DOWNLOAD_PROGRESS) >= 30; }, 10000);
    auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(engine.Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    const std::string stopped = Partial();
    owner.Drain(300);
    EXPECT_FALSE(owner.Ended());
    EXPECT_TRUE(Partial() == stopped) << "nothing is written after Stop";

    DWORD kept = 0;
    ASSERT_TRUE(ReadResumeTrailer(m_dir.Path("clip.rm.kx"), kept));
    const std::string body = stopped.substr(0, stopped.size() - 24);
    EXPECT_EQ(kept, engine.StreamPosition());
    EXPECT_EQ(kept, LastPacked(body)) << "the trailer names the file's last packet";
    const size_t header = HeaderLength(body);
    const size_t written = owner.Count(WM_DOWNLOAD_PROGRESS) - 1;
    EXPECT_TRUE(body.substr(header) == m_rm.Packets(written));

    CDownloadOwner again;
    Start(engine, again, server.Url(), TRUE);
    ASSERT_TRUE(again.WaitForEnd(20000));
    again.Drain(30);
    EXPECT_EQ(again.Shape(), "TOPD");
    EXPECT_EQ(again.First(WM_DOWNLOAD_OFFSET), static_cast<std::int64_t>(body.size()));
    ExpectComplete(Partial(), body);
    std::string range = RealRangeHeader(kept);
    EXPECT_NE(server.Request("PLAY", 1).find(range + "\r\n"), std::string::npos) << range;
}

TEST_F(RtspDownloadTest, AFileThatCannotGoOnStartsAgainOnResume) {
    CRtspScript mute;
    mute.stallAt = 0;
    CScriptedRtsp silent(m_rm, mute);
    CDownloadOwner owner;
    CRtspDownloadEngine engine;
    Start(engine, owner, silent.Url(), FALSE);
    ASSERT_TRUE(
        owner.Loop().RunUntil([&] { return owner.Count(WM_DOWNLOAD_PROGRESS) == 1; }, 10000));
    EXPECT_TRUE(engine.Stop());
    DWORD kept = 1;
    ASSERT_TRUE(ReadResumeTrailer(m_dir.Path("clip.rm.kx"), kept));
    EXPECT_EQ(kept, 0u) << "only the header is in the file";

    CScriptedRtsp server(m_rm, CRtspScript());
    CDownloadOwner again;
    Start(engine, again, server.Url(), TRUE);
    ASSERT_TRUE(again.WaitForEnd(20000));
    again.Drain(30);
    EXPECT_EQ(again.Shape(), "TOPD");
    EXPECT_EQ(again.First(WM_DOWNLOAD_OFFSET), 0);
    const std::string file = Partial();
    ExpectComplete(file);
    EXPECT_NE(server.Request("PLAY").find("Range: npt=0.000-"), std::string::npos);

    // A trailer that names another packet than the file's last: the file
    // cannot go on from there, so it starts again.
    const std::string complete = Partial();
    const size_t cut = HeaderLength(complete) + m_rm.Packets(12).size();
    const CRmFixture::Packet& next = m_rm.packets[12];
    ASSERT_EQ(next.stream, 0u);
    WriteFile(m_dir.Path("clip.rm.kx"),
              complete.substr(0, cut) + ResumeTrailer(RealPackedPosition(
                                            next.timestamp, next.bytes.size(), next.key, 0)));
    CDownloadOwner third;
    Start(engine, third, server.Url(), TRUE);
    ASSERT_TRUE(third.WaitForEnd(20000));
    third.Drain(30);
    EXPECT_EQ(third.Shape(), "TOPD");
    EXPECT_EQ(third.First(WM_DOWNLOAD_OFFSET), 0);
    EXPECT_TRUE(Partial() == complete);
}

TEST_F(RtspDownloadTest, RefusalsAndFaultsEndWithOneFailure) {
    struct Case {
        const char* name;
        CRtspScript script;
        std::string shape;
        int packetsKept;  // -1: no partial file
        int idleMs = 3000;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto edit, const char* shape, int kept, int idle = 3000) {
        CRtspScript s;
        edit(s);
        cases.push_back({name, s, shape, kept, idle});
    };
    add(
        "description refused", [](CRtspScript& s) { s.describeStatus = 404; }, "F", -1);
    add(
        "not a RealMedia server",
        [](CRtspScript& s) {
            s.serverName = "GenericStreamer/1.0";
            s.challenge = false;
        },
        "F", -1);
    add(
        "malformed packet", [](CRtspScript& s) { s.malformedAt = 7; }, "TOPF", 7);
    add(
        "connection cut in a packet", [](CRtspScript& s) { s.cutAt = 9; }, "TOPF", 9);
    add(
        "stalled stream", [](CRtspScript& s) { s.stallAt = 4; }, "TOPF", 4, 400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(m_dir.Path("clip.rm.kx").c_str());
        CScriptedRtsp server(m_rm, c.script);
        CDownloadOwner owner;
        CRtspDownloadEngine engine;
        Start(engine, owner, server.Url(), FALSE, c.idleMs);
        ASSERT_TRUE(owner.WaitForEnd(20000));
        owner.Drain(100);
        EXPECT_EQ(owner.Shape(), c.shape);
        if (c.packetsKept < 0) {
            EXPECT_FALSE(FileExists(m_dir.Path("clip.rm.kx")));
            continue;
        }
        DWORD kept = 0;
        ASSERT_TRUE(ReadResumeTrailer(m_dir.Path("clip.rm.kx"), kept));
        std::string file = Partial();
        file.resize(file.size() - 24);
        EXPECT_TRUE(file.substr(HeaderLength(file)) == m_rm.Packets(c.packetsKept));
        EXPECT_EQ(kept, LastPacked(file));
        EXPECT_EQ(owner.Progress(), file.size());
    }

    // A server that sends every client to itself: five redirects, then the end.
    CRtspScript loop;
    loop.describeStatus = 301;
    loop.redirectToSelf = true;
    CScriptedRtsp self(m_rm, loop);
    CDownloadOwner looped;
    CRtspDownloadEngine engine;
    Start(engine, looped, self.Url(), FALSE);
    ASSERT_TRUE(looped.WaitForEnd(20000));
    looped.Drain(30);
    EXPECT_EQ(looped.Shape(), "F");
    EXPECT_EQ(self.Connections(), 1 + REAL_MAX_REDIRECTS);

    CDownloadOwner refused;
    CRtspDownloadEngine closed;
    EXPECT_FALSE(closed.Init(refused.Hwnd(), "http://127.0.0.1/a", m_dir.Path("x"), FALSE, "", ""));
    Start(closed, refused, "rtsp://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/a",
          FALSE);
    ASSERT_TRUE(refused.WaitForEnd());
    EXPECT_EQ(refused.Shape(), "F");
}

}  // namespace
