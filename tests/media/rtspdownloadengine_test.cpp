// The RealMedia RTSP engine against a scripted server of ours (no RealMedia
// server exists in Debian): it describes a RealMedia file made by ffmpeg
// and streams the file's packets as RDT packets interleaved on the RTSP
// connection, with a request of its own among them, at a chosen pace, and
// with the refusals and faults of the table below.
#include "media/download/rtspdownloadengine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "downloadtestutil.h"
#include "ffprobe.h"
#include "loopbackserver.h"
#include "media/download/realstream.h"
#include "mediaservers.h"
#include "testhttpserver.h"

using namespace qvtest;

namespace {

// A stream of ffprobe's with that codec and that many packets read.
testing::Matcher<std::map<std::string, std::string>> CodecPackets(const std::string& codec,
                                                                  size_t packets) {
    // The probe's values are text, so the packet count is compared as a string.
    return testing::AllOf(
        testing::Contains(testing::Pair("codec_name", codec)),
        testing::Contains(testing::Pair("nb_read_packets", std::to_string(packets))));
}

// Each test gets its own folder and RealMedia fixture. Within a test every Start with the default
// target writes the same clip.rm.kx, which is how a second run finds what the first one left.
class RtspDownloadTest : public ::testing::Test {
protected:
    // The TCP options are set before Init, and Init comes before Start. A failed ASSERT leaves
    // only this helper, so the calling test still goes on to its own waits and checks.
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
        // The walk goes from chunk to chunk by the big-endian size at offset 4. The DATA head
        // takes 18 bytes, so the result is the offset of the first packet. A size under 10 could
        // not hold a chunk's id, size and version, and returning 0 there also keeps a zero size
        // from looping forever.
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
        // A packet's 12-byte head holds its length at 2, stream at 4, timestamp at 6 and flags at
        // 11, where bit 2 marks a key frame. The length includes the head, so adding it leads to
        // the next packet; each round overwrites the value, and the last packet's remains.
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
        // The packets are compared as one byte string, so a missing, repeated or reordered packet
        // fails the test.
        const std::string all = m_rm.Packets(m_rm.packets.size());
        EXPECT_TRUE(file.substr(h) == all) << "every packet as the fixture holds it";
        const DWORD count = static_cast<DWORD>(m_rm.packets.size());
        // The file's first chunk is 18 bytes long, PROP's own head is 10, and four 4-byte fields
        // precede the packet count, which therefore lies at offset 44.
        EXPECT_EQ(Be32(file, 18 + 10 + 16), count) << "PROP packets";
        // The DATA chunk begins 18 bytes before the first packet, at h - 18. Its size counts that
        // head too, and its packet count follows at offset 10.
        EXPECT_EQ(Be32(file, h - 18 + 4), 18 + all.size()) << "DATA size";
        EXPECT_EQ(Be32(file, h - 18 + 10), count) << "DATA packets";
        if (earlier.empty()) return;
        std::string a = file.substr(0, h), b = earlier.substr(0, h);
        // These three fields depend on how many packets are in the file, so an interrupted run and
        // a complete one may differ there. They are zeroed in both copies before the headers are
        // compared.
        for (size_t at : {size_t(18 + 10 + 16), h - 18 + 4, h - 18 + 10})
            a.replace(at, 4, 4, '\0'), b.replace(at, 4, 4, '\0');
        EXPECT_TRUE(a == b) << "the header of the first run";
    }
    CTempFolder m_dir;
    CRmFixture m_rm;
};

TEST_F(RtspDownloadTest, RedirectedStreamIsAPlayableRealMediaFile) {
    // Later checks rely on exactly two streams, and the fixture has to be long enough for a run to
    // be more than a few packets.
    ASSERT_EQ(m_rm.streams.size(), 2u);
    ASSERT_GT(m_rm.packets.size(), 50u);
    // This server must exist before the redirecting one, because its address with the chosen port
    // goes into the Location.
    CScriptedRtsp media(m_rm, CRtspScript());
    CRtspScript redirect;
    redirect.describeStatus = 302;
    redirect.location = media.Url("Clip.rm");
    CScriptedRtsp front(m_rm, redirect);
    CDownloadOwner owner;
    CRtspDownloadEngine engine;
    Start(engine, owner, front.Url("Clip.rm"), FALSE);
    ASSERT_TRUE(owner.WaitForEnd(20000));
    // Draining after the end lets a late message still show up in Shape, so a second ending would
    // be noticed.
    owner.Drain(30);
    EXPECT_EQ(owner.Shape(), "TOPD");
    // A fresh download starts at 0; a continued one reports the size of the data it kept.
    EXPECT_EQ(owner.First(WM_DOWNLOAD_OFFSET), 0);

    const std::string file = Partial();
    const size_t header = HeaderLength(file);
    ASSERT_GT(header, 0u);
    EXPECT_EQ(owner.Progress(), file.size());
    ExpectComplete(file);
    // A finished file carries no resume trailer; only the return value matters here, and the
    // position read is thrown away.
    EXPECT_FALSE(ReadResumeTrailer(m_dir.Path("clip.rm.kx"), *std::make_unique<DWORD>()));

    // The refused description is acknowledged, then the location is asked.
    EXPECT_EQ(front.Requests().size(), 3u);
    // The last message the first server received is a status line, the client's reply to a request
    // from the server.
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
    // The session id is looked for in the second SETUP, since it has to be carried over from an
    // earlier answer.
    EXPECT_NE(setup1.find("\r\nSession: 8231\r\n"), std::string::npos);
    EXPECT_NE(
        media.Request("SET_PARAMETER").find("\r\nSubscribe: stream=0;rule=1,stream=1;rule=1\r\n"),
        std::string::npos);
    // A download from the start asks for time zero, while a resumed one derives its range from the
    // kept position.
    EXPECT_NE(media.Request("PLAY").find("\r\nRange: npt=0.000-\r\n"), std::string::npos);
    EXPECT_EQ(media.Requests().back(), "RTSP/1.0 451 Parameter Not Understood\r\nCSeq: 41\r\n\r\n");

    // Another reader finds every packet of both streams in the file.
    size_t video = 0, audio = 0;
    // The conditional picks which counter to increment. Anything but stream 0 counts as audio,
    // which holds because the test asserted two streams.
    for (const auto& p : m_rm.packets) (p.stream == 0 ? video : audio)++;
    EXPECT_THAT(
        qvtest::ProbeStreams(m_dir.Path("clip.rm.kx"), qvtest::ProbeCount::kPackets),
        testing::IsSupersetOf({CodecPackets("rv10", video), CodecPackets("ra_144", audio)}));
}

TEST_F(RtspDownloadTest, StopThenResumeGivesTheSameFile) {
    CRtspScript slow;
    // The pause between packets keeps the stream running long enough for Stop to interrupt it.
    slow.dripMs = 20;
    CScriptedRtsp server(m_rm, slow);
    CDownloadOwner owner;
    CRtspDownloadEngine engine;
    Start(engine, owner, server.Url(), FALSE);
    // Progress includes the file header, so the wait can end with somewhat fewer than 30 packets
    // on disk.
    owner.Loop().RunUntil([&] { return owner.Progress() >= m_rm.Packets(30).size(); }, 10000);
    auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(engine.Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    const std::string stopped = Partial();
    // Messages are pumped for another 300 ms to show that a stopped engine reports no end and
    // leaves the file alone.
    owner.Drain(300);
    EXPECT_FALSE(owner.Ended());
    EXPECT_TRUE(Partial() == stopped) << "nothing is written after Stop";

    DWORD kept = 0;
    ASSERT_TRUE(ReadResumeTrailer(m_dir.Path("clip.rm.kx"), kept));
    // The resume trailer takes the last 24 bytes and is no part of the media data, so it is cut
    // off before the packets are examined.
    const std::string body = stopped.substr(0, stopped.size() - 24);
    EXPECT_EQ(kept, engine.StreamPosition());
    EXPECT_EQ(kept, LastPacked(body)) << "the trailer names the file's last packet";
    const size_t header = HeaderLength(body);
    size_t written = 0;
    // This finds the smallest number of packets that reaches the body's length. Had the body ended
    // inside a packet, that number would give a longer string and the comparison below would fail.
    while (written < m_rm.packets.size() && m_rm.Packets(written).size() < body.size() - header)
        ++written;
    EXPECT_TRUE(body.substr(header) == m_rm.Packets(written)) << "whole packets";
    // The reported progress may lag behind the file at the moment of Stop, but must not run ahead
    // of it.
    EXPECT_LE(owner.Progress(), body.size()) << "every byte told is in the file";

    // A new owner keeps the second run's messages apart from the first run's, while the engine is
    // used again.
    CDownloadOwner again;
    Start(engine, again, server.Url(), TRUE);
    ASSERT_TRUE(again.WaitForEnd(20000));
    again.Drain(30);
    EXPECT_EQ(again.Shape(), "TOPD");
    // The offset leaves out the trailer, so new packets continue where the old ones end.
    EXPECT_EQ(again.First(WM_DOWNLOAD_OFFSET), static_cast<std::int64_t>(body.size()));
    ExpectComplete(Partial(), body);
    std::string range = RealRangeHeader(kept);
    // Index 1 is the second PLAY this server received, the one sent by the resumed run.
    EXPECT_NE(server.Request("PLAY", 1).find(range + "\r\n"), std::string::npos) << range;
}

TEST_F(RtspDownloadTest, AFileThatCannotGoOnStartsAgainOnResume) {
    CRtspScript mute;
    // The stream stalls before its first packet, so a single progress message, for the header, is
    // all that can be expected.
    mute.stallAt = 0;
    CScriptedRtsp silent(m_rm, mute);
    CDownloadOwner owner;
    CRtspDownloadEngine engine;
    Start(engine, owner, silent.Url(), FALSE);
    ASSERT_TRUE(
        owner.Loop().RunUntil([&] { return owner.Count(WM_DOWNLOAD_PROGRESS) == 1; }, 10000));
    EXPECT_TRUE(engine.Stop());
    // Starting from 1 shows that the 0 checked below was really read from the trailer.
    DWORD kept = 1;
    ASSERT_TRUE(ReadResumeTrailer(m_dir.Path("clip.rm.kx"), kept));
    EXPECT_EQ(kept, 0u) << "only the header is in the file";

    CScriptedRtsp server(m_rm, CRtspScript());
    CDownloadOwner again;
    Start(engine, again, server.Url(), TRUE);
    ASSERT_TRUE(again.WaitForEnd(20000));
    again.Drain(30);
    EXPECT_EQ(again.Shape(), "TOPD");
    // A resume was asked for, but a position of 0 names no packet to continue from, so the run
    // begins at 0 and requests the whole stream.
    EXPECT_EQ(again.First(WM_DOWNLOAD_OFFSET), 0);
    const std::string file = Partial();
    ExpectComplete(file);
    EXPECT_NE(server.Request("PLAY").find("Range: npt=0.000-"), std::string::npos);

    // A trailer that names another packet than the file's last: the file
    // cannot go on from there, so it starts again.
    const std::string complete = Partial();
    // The cut keeps packets 0 to 11, while the trailer written below describes packet 12, which is
    // not in the file.
    const size_t cut = HeaderLength(complete) + m_rm.Packets(12).size();
    const CRmFixture::Packet& next = m_rm.packets[12];
    // The packed position below is built with stream number 0, so packet 12 has to belong to that
    // stream.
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

// Each case changes one script and states the message shape, the packets left on disk and the
// failure reason. Refusals before any data give a lone F and no file; faults in the stream give
// TOPF and a partial file that can be resumed.
TEST_F(RtspDownloadTest, RefusalsAndFaultsEndWithOneFailure) {
    struct Case {
        const char* name;
        CRtspScript script;
        std::string shape;
        int packetsKept;  // -1: no partial file
        WPARAM reason;
        int idleMs = 3000;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto edit, const char* shape, int kept, WPARAM reason,
                   int idle = 3000) {
        // Each edit is applied to a default script, so a case differs from a good server only in
        // what its edit sets.
        CRtspScript s;
        edit(s);
        cases.push_back({name, s, shape, kept, reason, idle});
    };
    add(
        "description refused", [](CRtspScript& s) { s.describeStatus = 404; }, "F", -1,
        DownloadFailedStatus(404));
    add(
        "not a RealMedia server",
        [](CRtspScript& s) {
            s.serverName = "GenericStreamer/1.0";
            s.challenge = false;
        },
        "F", -1, DOWNLOAD_FAILED_BAD_REPLY);
    // Packet indices start at 0, so a fault at packet 7 leaves the seven packets 0 to 6 in the
    // file.
    add(
        "malformed packet", [](CRtspScript& s) { s.malformedAt = 7; }, "TOPF", 7,
        DOWNLOAD_FAILED_BAD_REPLY);
    // The connection ends inside packet 9, and the part of it already received must not reach the
    // file, which keeps nine whole packets.
    add(
        "connection cut in a packet", [](CRtspScript& s) { s.cutAt = 9; }, "TOPF", 9,
        DOWNLOAD_FAILED_CUT);
    // The idle limit is lowered to 400 ms so that the stall is noticed quickly and not after the
    // usual 3 seconds.
    add(
        "stalled stream", [](CRtspScript& s) { s.stallAt = 4; }, "TOPF", 4,
        DOWNLOAD_FAILED_NO_RESPONSE, 400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so a file left by an earlier case must not pass for a result
        // of this one.
        std::remove(m_dir.Path("clip.rm.kx").c_str());
        CScriptedRtsp server(m_rm, c.script);
        CDownloadOwner owner;
        CRtspDownloadEngine engine;
        Start(engine, owner, server.Url(), FALSE, c.idleMs);
        ASSERT_TRUE(owner.WaitForEnd(20000));
        owner.Drain(100);
        EXPECT_EQ(owner.Shape(), c.shape);
        EXPECT_EQ(owner.First(WM_DOWNLOAD_FAILED), static_cast<std::int64_t>(c.reason));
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
        // After a failure the reported progress matches the data exactly, without the 24 bytes of
        // the trailer; after Stop it only may not exceed it.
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
    // When the redirects run out, the failure carries the status of the last refused description,
    // 301.
    EXPECT_EQ(looped.First(WM_DOWNLOAD_FAILED),
              static_cast<std::int64_t>(DownloadFailedStatus(301)));
    // The first connection is followed by one for each redirect taken, so a limit of five makes
    // six.
    EXPECT_EQ(self.Connections(), 1 + REAL_MAX_REDIRECTS);

    CDownloadOwner refused;
    CRtspDownloadEngine closed;
    // Init turns down an address that is not RTSP, and the same engine can then be initialised
    // again with a valid one.
    EXPECT_FALSE(closed.Init(refused.Hwnd(), "http://127.0.0.1/a", m_dir.Path("x"), FALSE, "", ""));
    // Nobody listens on this port, so the failure arrives as a message after Start has already
    // returned true.
    Start(closed, refused, "rtsp://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/a",
          FALSE);
    ASSERT_TRUE(refused.WaitForEnd());
    EXPECT_EQ(refused.Shape(), "F");
    EXPECT_EQ(refused.First(WM_DOWNLOAD_FAILED),
              static_cast<std::int64_t>(DOWNLOAD_FAILED_REFUSED));
}

}  // namespace
