// The MMS engine against a scripted server of ours (no MMS server exists in
// Debian) that streams an ASF file made by ffmpeg: the header in header
// packets, the data packets without their zero padding, pings between them,
// every message cut into pieces of a chosen size.
#include "media/download/mmsdownloadengine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "downloadtestutil.h"
#include "ffprobe.h"
#include "loopbackserver.h"
#include "mediaservers.h"
#include "namedthreads.h"
#include "peakmemory.h"
#include "testhttpserver.h"
#include "testwait.h"

using namespace qvtest;

namespace {

TEST(MmsProtocol, CommandsAddressesAndHeaders) {
    std::string streams = MmsPayloadStreams({1, 2});
    EXPECT_EQ(streams, std::string("\0\0\xFF\xFF\x02\0\0\0\0\0\0\0\0\0", 14));
    std::string m = MmsBuildCommand(3, 0x33, 2, 0x0001FFFF, streams);
    ASSERT_EQ(m.size(), 48u + 14u);
    EXPECT_EQ(U32(m, 4), 0xB00BFACEu);
    EXPECT_EQ(U32(m, 8), 14u + 32u);
    EXPECT_EQ(U32(m, 12), 0x20534D4Du);
    EXPECT_EQ(U32(m, 16), (14u + 14u % 8) / 8 + 4);
    EXPECT_EQ(U32(m, 20), 3u);
    EXPECT_EQ(U32(m, 36), 0x00030033u);
    EXPECT_EQ(U32(m, 40), 2u);
    EXPECT_EQ(U32(m, 44), 0x0001FFFFu);
    EXPECT_EQ(MmsPayloadConnect("{G}", "1.2.3.4").size(),
              2 * std::string("NSPlayer/7.0.0.1956; {G}; Host: 1.2.3.4").size() + 8);
    EXPECT_EQ(MmsPayloadTransport("127.0.0.1", 5000).size(), 8 + 2 * (9 + 4 + 11u));
    EXPECT_EQ(MmsPayloadOpenFile("live/stream").size(), 2 * 11 + 12u);
    EXPECT_EQ(MmsPayloadOpenFile("节目").size(), 2 * 2 + 12u) << "UTF-16 of the UTF-8 path";
    std::string start = MmsPayloadStart(TRUE, 41);
    EXPECT_EQ(U32(start, 12), 41u);
    EXPECT_EQ(U32(MmsPayloadStart(FALSE, 41), 12), 0xFFFFFFFFu);
    std::string guid = MmsMakeClientGuid();
    ASSERT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid.find_first_not_of("{}-0123456789ABCDE"), std::string::npos);

    CMmsUrl u;
    ASSERT_TRUE(ParseMmsUrl("MMST://media.example:8080/live/stream", u));
    EXPECT_EQ(u.host, "media.example");
    EXPECT_EQ(u.port, 8080);
    EXPECT_EQ(u.path, "live/stream");
    ASSERT_TRUE(ParseMmsUrl("mms://h/a.asf", u));
    EXPECT_EQ(u.port, 1755);
    ASSERT_TRUE(ParseMmsUrl("mms://[::1]:8080/a b?c", u));
    EXPECT_EQ(u.host, "::1");
    EXPECT_EQ(u.port, 8080);
    EXPECT_EQ(u.path, "a b?c");
    for (const char* bad :
         {"mms://h", "mms://h:0/a", "mms://h:/a", "mms://h:99999/a", "mms://:80/a", "http://h/a"})
        EXPECT_FALSE(ParseMmsUrl(bad, u)) << bad;

    CAsfFixture asf;
    ASSERT_FALSE(asf.header.empty());
    CAsfHeaderInfo info;
    ASSERT_TRUE(MmsParseAsfHeader(asf.header, info));
    EXPECT_EQ(info.packetLength, 1500u);
    EXPECT_EQ(info.streams, (std::vector<int>{1, 2}));
    EXPECT_EQ(info.dataSize, static_cast<std::int64_t>(50 + 1500 * asf.packets.size()));
    // Hostile headers: cut short, an object running past the end.
    EXPECT_FALSE(MmsParseAsfHeader(asf.header.substr(0, 100), info));
    std::string grown = asf.header;
    grown[30 + 16] = static_cast<char>(0xFF);
    grown[30 + 17] = static_cast<char>(0xFF);
    EXPECT_FALSE(MmsParseAsfHeader(grown, info));
}

class MmsDownloadTest : public ::testing::Test {
protected:
    void Start(CMmsDownloadEngine& engine, CDownloadOwner& owner, const std::string& url,
               BOOL resume) {
        CTcpOptions o;
        o.connectTimeoutMs = 3000;
        o.idleTimeoutMs = 3000;
        engine.SetTcpOptions(o);
        ASSERT_TRUE(engine.Init(owner.Hwnd(), url, m_dir.Path("clip.asf"), FALSE, "", ""));
        ASSERT_TRUE(engine.Start(resume));
    }
    CTempFolder m_dir;
    CAsfFixture m_asf;
};

TEST_F(MmsDownloadTest, WholeStreamInThreeBytePiecesIsThePlayableFile) {
    CMmsScript script;
    script.chunk = 3;
    CScriptedMms server(m_asf, script);
    CDownloadOwner owner;
    CMmsDownloadEngine engine;
    Start(engine, owner, server.Url("mmst", "live/stream"), TRUE);
    ASSERT_TRUE(owner.WaitForEnd(20000));
    owner.Drain(30);
    EXPECT_EQ(owner.Shape(), "TOPD");
    const std::string expected = m_asf.Whole(m_asf.packets.size());
    EXPECT_EQ(owner.First(WM_DOWNLOAD_TOTAL), static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(owner.First(WM_DOWNLOAD_OFFSET), static_cast<std::int64_t>(m_asf.header.size()));
    EXPECT_EQ(owner.Progress(), 1500u * m_asf.packets.size());
    std::string got = ReadFile(m_dir.Path("clip.asf.kx"));
    EXPECT_TRUE(got == expected) << got.size() << " bytes";

    std::vector<DWORD> order;
    for (const auto& c : server.Commands())
        if (c.command != 0x1B) order.push_back(c.command);
    EXPECT_EQ(order, (std::vector<DWORD>{0x01, 0x02, 0x05, 0x15, 0x33, 0x07}));
    size_t pongs = 0;
    for (const auto& c : server.Commands()) pongs += c.command == 0x1B;
    EXPECT_GE(pongs, 4u) << "pings in the header and the data are answered";
    EXPECT_EQ(server.Commands()[2].payload.substr(8, 22), MmsUtf8ToUtf16("live/stream"));

    // Another reader takes the file for the clip's video and sound.
    EXPECT_THAT(qvtest::ProbeStreams(m_dir.Path("clip.asf.kx"), qvtest::ProbeCount::kPackets),
                testing::IsSupersetOf({testing::Contains(testing::Pair("codec_name", "wmv2")),
                                       testing::Contains(testing::Pair("codec_name", "wmav2"))}));
}

// A name server that does not answer holds up no stop: the worker ends at
// once, and the lookup is left to end by itself.
TEST_F(MmsDownloadTest, AStopDoesNotWaitForANameLookup) {
    auto gate = std::make_shared<std::promise<void>>();
    auto answer = gate->get_future().share();
    auto asked = std::make_shared<std::atomic<bool>>(false);
    CTcpOptions o;
    o.resolver = [answer, asked](const std::string&, int) {
        *asked = true;
        answer.wait();
        return std::vector<CTcpAddress>{};
    };
    CDownloadOwner owner;
    CMmsDownloadEngine engine;
    engine.SetTcpOptions(o);
    engine.SetStopTimeout(std::chrono::milliseconds(100));
    ASSERT_TRUE(engine.Init(owner.Hwnd(), "mmst://silent.invalid/clip.asf", m_dir.Path("clip.asf"),
                            FALSE, "", ""));
    ASSERT_TRUE(engine.Start(FALSE));
    ASSERT_TRUE(WaitUntil([&] { return asked->load(); }));
    EXPECT_TRUE(engine.Stop());  // ended within the stop's wait
    EXPECT_EQ(CountThreadsNamedWaiting(kDownloadThreadName), 0);
    EXPECT_EQ(CountThreadsNamed(kTcpLookupThreadName), 1);  // still waiting for its answer
    gate->set_value();
    EXPECT_TRUE(WaitUntil([] { return CountThreadsNamed(kTcpLookupThreadName) == 0; }));
    owner.Drain(30);
    EXPECT_FALSE(owner.Ended());
}

TEST_F(MmsDownloadTest, StopThenResumeGivesTheSameFile) {
    CMmsScript script;
    script.dripMs = 60;
    CScriptedMms server(m_asf, script);
    CDownloadOwner owner;
    CMmsDownloadEngine engine;
    Start(engine, owner, server.Url("mms", "clip.asf"), FALSE);
    owner.Loop().RunUntil([&] { return owner.Count(WM_DOWNLOAD_PROGRESS) >= 4; }, 10000);
    EXPECT_TRUE(engine.Stop());
    owner.Drain(200);
    EXPECT_FALSE(owner.Ended());
    DWORD kept = 0;
    ASSERT_TRUE(ReadResumeTrailer(m_dir.Path("clip.asf.kx"), kept));
    EXPECT_EQ(kept, engine.PacketCount());
    EXPECT_LE(owner.Progress(), 1500u * kept) << "every packet told is in the file";
    EXPECT_EQ(FileSizeIfExists(m_dir.Path("clip.asf.kx")),
              static_cast<std::int64_t>(m_asf.header.size() + 1500 * kept + 24));

    CDownloadOwner again;
    Start(engine, again, server.Url("mms", "clip.asf"), TRUE);
    ASSERT_TRUE(again.WaitForEnd(20000));
    EXPECT_EQ(again.Shape(), "TOPD");
    EXPECT_EQ(again.First(WM_DOWNLOAD_OFFSET),
              static_cast<std::int64_t>(m_asf.header.size() + 1500 * kept));
    EXPECT_TRUE(ReadFile(m_dir.Path("clip.asf.kx")) == m_asf.Whole(m_asf.packets.size()));
    DWORD asked = 0;
    for (const auto& c : server.Commands())
        if (c.command == 0x07) asked = U32(c.payload, 12);
    EXPECT_EQ(asked, kept) << "asks for the next packet";
}

TEST_F(MmsDownloadTest, AHostilePacketLengthFailsWithOnlyWholePacketsKept) {
    CMmsScript script;
    script.hostileLength = true;
    CScriptedMms server(m_asf, script);
    CDownloadOwner owner;
    CMmsDownloadEngine engine;
    Start(engine, owner, server.Url("mms", "clip.asf"), FALSE);
    ASSERT_TRUE(owner.WaitForEnd(20000));
    owner.Drain(30);
    EXPECT_EQ(owner.Shape(), "TOPF");
    EXPECT_EQ(owner.First(WM_DOWNLOAD_FAILED),
              static_cast<std::int64_t>(DOWNLOAD_FAILED_BAD_REPLY));
    EXPECT_EQ(owner.Progress(), 1500u * 3) << "the packets before the fault, all told";
    DWORD kept = 0;
    ASSERT_TRUE(ReadResumeTrailer(m_dir.Path("clip.asf.kx"), kept));
    EXPECT_EQ(kept, 3u);
    RemoveResumeTrailer(m_dir.Path("clip.asf.kx"));
    EXPECT_TRUE(ReadFile(m_dir.Path("clip.asf.kx")) == m_asf.Whole(3));

    CDownloadOwner refused;
    CMmsDownloadEngine closed;
    EXPECT_FALSE(closed.Init(refused.Hwnd(), "mms://127.0.0.1", m_dir.Path("x"), FALSE, "", ""));
    ASSERT_TRUE(closed.Init(refused.Hwnd(),
                            "mms://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/a",
                            m_dir.Path("x"), FALSE, "", ""));
    ASSERT_TRUE(closed.Start(FALSE));
    ASSERT_TRUE(refused.WaitForEnd());
    EXPECT_EQ(refused.Shape(), "F");
    EXPECT_EQ(refused.First(WM_DOWNLOAD_FAILED),
              static_cast<std::int64_t>(DOWNLOAD_FAILED_REFUSED));
}

TEST_F(MmsDownloadTest, ACommandLengthThatWrapsFailsWithoutReadingOrAllocatingIt) {
    // Twelve bytes from the server: a command head whose length field lies
    // within 16 of 2^32, so that adding the head's size wraps round to a
    // small number (a 4 GB buffer, or a read before the start of none).
    // The server then goes on as if nothing had happened.
    for (DWORD length : {0xFFFFFFF0u, 0xFFFFFFFCu}) {
        SCOPED_TRACE(length);
        CMmsScript script;
        script.commandLength = length;
        CScriptedMms server(m_asf, script);
        CDownloadOwner owner;
        CMmsDownloadEngine engine;
        qvtest::CPeakMemory peak;
        Start(engine, owner, server.Url("mms", "clip.asf"), FALSE);
        ASSERT_TRUE(owner.WaitForEnd(20000));
        owner.Drain(30);
        EXPECT_EQ(owner.Shape(), "F");
        EXPECT_LT(peak.Growth(), 64ll << 20);
        EXPECT_EQ(server.Commands().size(), 1u) << "nothing is sent after the bad answer";
    }
}

}  // namespace
