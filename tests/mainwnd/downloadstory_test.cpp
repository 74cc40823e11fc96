// Downloads as a user meets them in the real reader: an item with an ftp, an
// mms, an rtsp, an unsupported and an unreachable enclosure, each taken from
// the media page's "下 载" into a download window and downloaded there with
// its "下载" (pyftpdlib and the tests' scripted MMS and RTSP servers), and
// the exit command with a download window open. Every step is a click or a
// key sent with xdotool; the program's report of its windows and the files
// in its media folder are the evidence, and each window is a screenshot.
#include "downloadstory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app/commands.h"
#include "core/storage/datastore.h"
#include "ftpserver.h"
#include "media/download/downloadengine.h"
#include "mediaservers.h"
#include "readerrun.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "testwait.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

using namespace downloadstory;
using qvtest::CProgramState;
using qvtest::CReaderRun;
using State = std::optional<CProgramState>;

}  // namespace

// An ftp, an mms and an rtsp enclosure downloaded to the end from the media
// page; an unsupported address gets the window's warning, and one whose
// server refuses the connection fails with that reason.
TEST(DownloadStory, EveryProtocolFromTheMediaPageToTheEnd) {
    if (qvtest::CPyFtpServer::Python().empty()) GTEST_SKIP() << "pyftpdlib is not installed";
    qvtest::CPyFtpServer ftp;
    ASSERT_TRUE(ftp.IsRunning());
    const std::string song = qvtest::TestBytes(600000, 5);
    testfiles::WriteText(ftp.FilePath("show.mp3"), song);
    const qvtest::CAsfFixture asf;
    const qvtest::CRmFixture rm;
    ASSERT_FALSE(asf.header.empty());
    ASSERT_FALSE(rm.packets.empty());
    qvtest::CScriptedMms mms(asf, qvtest::CMmsScript{});
    qvtest::CScriptedRtsp rtsp(rm, qvtest::CRtspScript{});
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(qvtest::UnusedLoopbackPort()) + "/gone.mp3";
    const std::vector<CEnclosure> enclosures = {
        {ftp.Url(ftp.Base() + "/show.mp3"), "第一期_show.mp3"},
        {mms.Url("mms", "clip.asf"), "第一期_clip.asf"},
        {rtsp.Url("Clip.rm"), "第一期_Clip.rm"},
        {"gopher://127.0.0.1/1/media", ""},
        {closed, "第一期_gone.mp3"},
    };

    CReaderRun run;
    const int item = AddMediaItem(run, "第一期", enclosures);
    ASSERT_GT(item, 0);
    CDownloadStory story(run, enclosures);
    ASSERT_EQ(story.ShowItem(item), "");
    run.Shot("download_story_page");

    // Each protocol to the end: the button turns into "播放", the file is
    // in the media folder under the name the window proposed.
    const char* shots[] = {"download_story_ftp", "download_story_mms", "download_story_rtsp"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(enclosures[i].url);
        State s;
        const int top = story.Open(i, s);
        ASSERT_GT(top, 0) << "下 载 opens the download window";
        auto finished = [&](const CProgramState& st) { return st.Labeled(top, "播放") != nullptr; };
        s = story.Press(top, "下载", finished);
        ASSERT_TRUE(s && finished(*s))
            << "downloaded to the end; the window says " << (s ? WarningOf(*s, top) : "");
        SaveScreenshot(TopRect(*s, top), shots[i]);
        ASSERT_TRUE(fs::exists(story.MediaFile(i)));
        EXPECT_FALSE(fs::exists(story.MediaFile(i).string() + ".kx"));
        EXPECT_TRUE(story.Close(top, enclosures[i].url));
    }
    EXPECT_TRUE(testfiles::ReadAll(story.MediaFile(0)) == song);
    EXPECT_TRUE(testfiles::ReadAll(story.MediaFile(1)) == asf.Whole(asf.packets.size()));
    const std::string real = testfiles::ReadAll(story.MediaFile(2));
    const std::string packets = rm.Packets(rm.packets.size());
    EXPECT_EQ(real.compare(0, 4, ".RMF"), 0);
    EXPECT_TRUE(real.size() > packets.size() &&
                real.compare(real.size() - packets.size(), packets.size(), packets) == 0)
        << "every packet of the stream";

    // Another scheme: the window names the protocols it speaks.
    {
        State s;
        const int top = story.Open(3, s);
        ASSERT_GT(top, 0);
        EXPECT_EQ(WarningOf(*s, top), "警告:只支持HTTP FTP MMS RTSP协议的下载!");
        SaveScreenshot(TopRect(*s, top), "download_story_unsupported");
        EXPECT_TRUE(story.Close(top, enclosures[3].url));
    }
    // Nobody listens: the error and its reason, the button ready again.
    {
        State s;
        const int top = story.Open(4, s);
        ASSERT_GT(top, 0);
        const std::string reason = "警告:下载出错,请重试!(连接被拒绝)";
        s = story.Press(
            top, "下载", [&](const CProgramState& st) { return WarningOf(st, top) == reason; },
            30000);
        ASSERT_TRUE(s) << "no report";
        EXPECT_EQ(WarningOf(*s, top), reason);
        SaveScreenshot(TopRect(*s, top), "download_story_refused");
        EXPECT_TRUE(story.Close(top, enclosures[4].url));
    }
    EXPECT_EQ(qvtest::CProgramCopy::WaitExit(run.pid, 100), -1000) << "still running";
}

// The exit command while a window downloads a stream: the transfer stops,
// the partial file keeps its resume trailer, and the process ends.
TEST(DownloadStory, ExitWithADownloadWindowOpenEndsTheProgramAndKeepsTheTrailer) {
    const qvtest::CAsfFixture asf;
    ASSERT_FALSE(asf.header.empty());
    // A packet a second: eleven seconds for the stream.
    qvtest::CMmsScript slow;
    slow.dripMs = 1000;
    qvtest::CScriptedMms mms(asf, slow);
    const std::vector<CEnclosure> enclosures = {{mms.Url("mms", "clip.asf"), "第二期_clip.asf"}};

    CReaderRun run;
    const int item = AddMediaItem(run, "第二期", enclosures);
    ASSERT_GT(item, 0);
    CDownloadStory story(run, enclosures);
    ASSERT_EQ(story.ShowItem(item), "");
    State s;
    const int top = story.Open(0, s);
    ASSERT_GT(top, 0);
    const wxRect window = TopRect(*s, top);
    const std::string partial = story.MediaFile(0).string() + ".kx";
    s = story.Press(top, "下载", [&](const CProgramState&) {
        return static_cast<size_t>(FileSizeIfExists(partial)) >= asf.header.size() + 2 * 1500;
    });
    ASSERT_TRUE(s) << "the stream is coming in";
    SaveScreenshot(window, "download_story_before_exit");

    // The exit command from the frame's menu, the download window still open.
    s = run.Wait(FeedPlaced);
    ASSERT_TRUE(s && FeedPlaced(*s));
    const wxRect feedRect = s->Item("媒体博客")->rect;
    s = run.Act([&] { return qvtest::Click(feedRect); }, qvtest::FrameActive);
    ASSERT_TRUE(s && qvtest::FrameActive(*s));
    const std::vector<std::string> keys = s->MenuKeys(ID_EXIT_PROGRAM);
    ASSERT_FALSE(keys.empty()) << "退出 is in reach";
    ASSERT_TRUE(qvtest::Key(keys));
    const int code = qvtest::CProgramCopy::WaitExit(run.pid, 30000);
    EXPECT_NE(code, -1000) << "the program ended";
    if (code != -1000) run.pid = 0;

    DWORD packets = 0;
    ASSERT_TRUE(ReadResumeTrailer(partial, packets)) << "the partial file keeps its trailer";
    EXPECT_GE(packets, 2u);
    EXPECT_LT(packets, asf.packets.size()) << "stopped before the end";
    EXPECT_TRUE(testfiles::ReadAll(partial) == asf.Whole(packets) + ResumeTrailer(packets))
        << "the header, whole packets and the trailer";
}

// Three download windows opened one after the other from the media page
// stand each a caption lower and further right than the one before, whole
// on the frame's screen, and each moves where its caption is dragged, the
// lowest by the strip of its caption left in sight.
TEST(DownloadStory, DownloadWindowsCascadeAndMoveByTheirCaptions) {
    const std::vector<CEnclosure> enclosures = {{"http://127.0.0.1:9/one.mp3", ""},
                                                {"http://127.0.0.1:9/two.mp3", ""},
                                                {"http://127.0.0.1:9/three.mp3", ""}};
    CReaderRun run;
    const int item = AddMediaItem(run, "第三期", enclosures);
    ASSERT_GT(item, 0);
    CDownloadStory story(run, enclosures);
    ASSERT_EQ(story.ShowItem(item), "");
    std::vector<int> tops;
    State s;
    for (size_t i = 0; i < enclosures.size(); ++i) {
        const int top = story.Open(i, s);
        ASSERT_GT(top, 0) << "下 载 opens window " << i;
        s = run.Settled([&](const CProgramState& st) -> const CProgramState::Top* {
            const int index = DownloadWindow(st, enclosures[i].url);
            for (const auto& t : st.tops)
                if (t.index == index) return &t;
            return nullptr;
        });
        ASSERT_TRUE(s) << "window " << i << " comes to rest";
    }
    auto rects = [&](const CProgramState& st) {
        std::vector<wxRect> r;
        for (const CEnclosure& e : enclosures) r.push_back(TopRect(st, DownloadWindow(st, e.url)));
        return r;
    };
    const std::vector<wxRect> placed = rects(*s);
    const wxRect screen(wxPoint(0, 0), s->display);
    const wxPoint step = placed[1].GetPosition() - placed[0].GetPosition();
    EXPECT_GT(step.x, 0);
    EXPECT_GT(step.y, 12) << "more than a caption's height";
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_TRUE(screen.Contains(placed[i])) << "window " << i << " whole on the screen";
        if (i > 0) {
            EXPECT_EQ(placed[i].GetPosition() - placed[i - 1].GetPosition(), step) << i;
        }
    }
    wxRect all = placed[0];
    for (const wxRect& r : placed) all.Union(r);
    run.Painted(all, "download_story_cascaded");

    // Dragged by the caption, the top one first, then the one beneath it,
    // then the lowest, each by the strip of its caption that stays in sight.
    for (int i = static_cast<int>(placed.size()) - 1; i >= 0; --i) {
        SCOPED_TRACE(i);
        s = run.Now();
        ASSERT_TRUE(s);
        const int top = DownloadWindow(*s, enclosures[i].url);
        const CProgramState::Win* caption = s->Labeled(top, "日记下载");
        ASSERT_NE(caption, nullptr) << "the caption line";
        const wxRect before = TopRect(*s, top);
        const wxPoint from(before.x + 8, caption->rect.y + caption->rect.height / 2);
        const wxPoint by(120 + 10 * i, 90);
        s = run.Once([&] { return qvtest::Drag(from, from + by); },
                     [&](const CProgramState& st) {
                         return TopRect(st, DownloadWindow(st, enclosures[i].url)).GetPosition() ==
                                before.GetPosition() + by + wxPoint(2, 1);
                     });
        ASSERT_TRUE(s) << "no report";
        EXPECT_EQ(TopRect(*s, top).GetPosition(), before.GetPosition() + by + wxPoint(2, 1))
            << "moved with the pointer";
    }
    s = run.Now();
    ASSERT_TRUE(s);
    all = wxRect();
    for (const wxRect& r : rects(*s)) all = all.IsEmpty() ? r : all.Union(r);
    run.Painted(all, "download_story_moved");
}
