// The download window on a display: a real download from a loopback server
// to the end (file, summary, enclosure, play button), stopped by closing the
// window and resumed by a new one, a second window refused on a partial file
// in use, the speed chart's points on the screen, the read-outs against what
// a throttled server sent, a window closed as the last bytes arrive, a full
// disk, and where the windows open and how they move.
#include "media/downloadwindow/mediadownloaddlg.h"

#include <gtest/gtest.h>
#include <strings.h>
#include <sys/statvfs.h>
#include <wx/display.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "controls/placement/windowdrag.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/summary/summaryinfo.h"
#include "desktopprogram.h"
#include "downloadtestutil.h"
#include "loopbackserver.h"
#include "platform/log.h"
#include "programhome.h"
#include "screengrab.h"
#include "scriptedftp.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "testitems.h"
#include "userinput.h"
#include "wxtestapp.h"
#include "wxtestutil.h"

using namespace qvtest;
namespace fs = std::filesystem;

namespace {

// Serves one file at any path, honouring "Range: bytes=N-", in blocks with
// a pause between them that the test can change while it runs.
class CMediaServer {
public:
    explicit CMediaServer(std::string body)
        : m_body(std::move(body)), m_server([this](int fd, CLoopbackServer& s) { Serve(fd, s); }) {}

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_server.Port()) + path;
    }
    void SetPause(int ms) { m_pauseMs = ms; }
    // Sends a block of the size every period, on a fixed schedule.
    void Throttle(size_t block, int periodMs) {
        m_block = block;
        m_periodMs = periodMs;
    }
    std::vector<long long> RangeStarts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ranges;
    }
    // When each block had gone into the connection, with the bytes sent by
    // then.
    struct CSent {
        std::chrono::steady_clock::time_point at;
        size_t bytes;
    };
    std::vector<CSent> Sent() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }

private:
    void Serve(int fd, CLoopbackServer& s) {
        const std::string head = s.ReadUntil(fd, "\r\n\r\n");
        if (head.find(" /missing") != std::string::npos) {
            s.SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone");
            return;
        }
        long long from = -1;
        if (const char* r = strcasestr(head.c_str(), "\r\nRange: bytes="))
            from = std::atoll(r + 15);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ranges.push_back(from);
        }
        const size_t start = from > 0 ? static_cast<size_t>(from) : 0;
        std::string reply;
        if (start > 0)
            reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                    std::to_string(start) + "-" + std::to_string(m_body.size() - 1) + "/" +
                    std::to_string(m_body.size()) + "\r\n";
        else
            reply = "HTTP/1.1 200 OK\r\n";
        reply += "Content-Length: " + std::to_string(m_body.size() - start) +
                 "\r\nConnection: close\r\n\r\n";
        if (!s.SendAll(fd, reply)) return;
        const size_t block = m_block;
        auto next = std::chrono::steady_clock::now();
        for (size_t at = start; at < m_body.size() && !s.Stopping(); at += block) {
            if (m_periodMs > 0) std::this_thread::sleep_until(next);
            next += std::chrono::milliseconds(m_periodMs);
            const size_t n = std::min(block, m_body.size() - at);
            if (!s.SendAll(fd, m_body.data() + at, n)) return;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_sent.push_back({std::chrono::steady_clock::now(), at + n - start});
            }
            if (m_pauseMs > 0) s.Sleep(m_pauseMs);
        }
    }

    size_t m_block = 16384;
    int m_periodMs = 0;
    std::vector<CSent> m_sent;
    std::string m_body;
    std::atomic<int> m_pauseMs{0};
    std::mutex m_mutex;
    std::vector<long long> m_ranges;
    CLoopbackServer m_server;
};

class MediaDownloadDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartWxApp());
        ASSERT_TRUE(m_home.OpenDatabaseOnly());
        fs::create_directories(m_home.Dir() / "media");
        m_prompt.message = [this](wxWindow*, const std::string& text, long) {
            m_boxes.push_back(text);
            return m_answer;
        };
    }
    void TearDown() override {
        for (CMediaDownloadDlg* d : m_open) d->OnCancel();
        EXPECT_TRUE(RunEventLoopUntil([&] {
            return std::none_of(m_open.begin(), m_open.end(),
                                [](CMediaDownloadDlg* d) { return TopLevelStands(d); });
        }));
        m_home.Close();
    }

    int AddItem(const std::string& title, const std::string& enclosure) {
        CBlogItem item;
        item.blog_id = 1;
        item.title = title;
        item.link = "http://example.org/post";
        item.author = "作者";
        item.description = "节目说明";
        item.pubdate = CDateTime(2024, 5, 6, 7, 8, 9);
        item.myext =
            "<?xml version='1.0' encoding='UTF-16'?>\r\n<EXT><ENCLOSURES><ENCLOSURE url=\"" +
            enclosure + "\" length=\"1\" type=\"audio/mpeg\" file=\"\"/></ENCLOSURES></EXT>";
        return qvtest::StoreItem(item);
    }

    // realTimers: the window's own timers run at their periods; otherwise
    // the test drives them.
    CMediaDownloadDlg* Open(const std::string& url, int itemId, bool realTimers = false) {
        auto* dlg = new CMediaDownloadDlg(nullptr, TestStore(), m_home.Settings(), m_prompt);
        if (!realTimers) dlg->SetTimerPeriods(600000, 600000);
        dlg->SetOpener([this](const std::string& target) {
            m_opened.push_back(target);
            return TRUE;
        });
        dlg->Show();
        dlg->SetSource(url, itemId);
        dlg->GetFolderBox()->SetValue(wxString::FromUTF8(Folder()));
        m_open.push_back(dlg);
        EXPECT_TRUE(WaitLaidOut(dlg));
        return dlg;
    }
    void Close(CMediaDownloadDlg* dlg) {
        m_open.erase(std::remove(m_open.begin(), m_open.end(), dlg), m_open.end());
        dlg->OnCancel();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
    }
    std::string Folder() const { return (m_home.Dir() / "media").string(); }
    bool IsError(CMediaDownloadDlg* dlg) const {
        return dlg->GetWarningLine()->IsShown() &&
               dlg->GetWarningLine()->GetText().find("下载出错") != std::string::npos;
    }

    qvtest::CProgramHome m_home{"qv-dldlg"};
    CMediaPrompt m_prompt;
    int m_answer = wxYES;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_opened;
    std::vector<CMediaDownloadDlg*> m_open;
};

TEST_F(MediaDownloadDlgTest, AddressesAreCheckedByScheme) {
    // Another scheme, or an address its own engine cannot use: the warning
    // of the protocols spoken, and nothing to start.
    struct {
        const char* url;
        bool enabled;
    } cases[] = {
        {"http://h/a.mp3", true},
        {"HTTPS://h/a.mp3", true},
        {"ftp://u:secret@h/a.mp3", true},
        {"MMST://h/a.asf", true},
        {"rtsp://h/a.rm", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"  ", false},
        {"gopher://h/a", false},
        {"http://", false},
        {"mms://h", false},
        {"ftp://h/dir/", false},
        {"ftp://h:99999/a", false},
        {"rtsp://", false},
        {"http://exa mple.com:99999/big.bin", false},
        {"http://h:99999/big.bin", false},
    };
    CMediaDownloadDlg* dlg = Open("", 0);
    const int itemId = AddItem("乙", "http://h/big.bin");
    for (const auto& c : cases) {
        dlg->SetSource(c.url, itemId);
        EXPECT_EQ(dlg->GetDownloadButton()->IsEnabled(), c.enabled) << c.url;
        EXPECT_EQ(dlg->GetWarningLine()->IsShown(), !c.enabled) << c.url;
        EXPECT_EQ(dlg->GetProgressBar()->IsShown(), c.enabled) << c.url;
        // Only another scheme is told that it is not spoken; an address of
        // a spoken one that its engine cannot use (a bad host, a bad port)
        // is told that it is wrong, and the name is proposed all the same.
        const bool spoken = GetDownloadProtocol(c.url) != kProtocolUnknown;
        if (!c.enabled) {
            EXPECT_NE(dlg->GetWarningLine()->GetText().find(
                          spoken ? "警告:媒体源的地址有误,无法下载!"
                                 : "警告:只支持HTTP FTP MMS RTSP协议的下载!"),
                      std::string::npos)
                << c.url << ": " << dlg->GetWarningLine()->GetText();
        }
        EXPECT_EQ(dlg->GetNameBox()->GetValue().empty(), !spoken) << c.url;
    }
    dlg->SetSource("http://exa mple.com:99999/big.bin?n=2", itemId);
    EXPECT_EQ(dlg->GetNameBox()->GetValue().utf8_string(), "乙_big.bin");
    EXPECT_FALSE(dlg->GetDownloadButton()->IsEnabled());
    GrabWindow(dlg, "download_dialog_bad_address");
    // The password of an ftp address is not shown.
    dlg->SetSource("ftp://u:secret@h/a.mp3", 0);
    EXPECT_EQ(dlg->GetSourceBox()->GetValue().utf8_string(), "ftp://h/a.mp3");
    GrabWindow(dlg, "download_dialog_idle");

    // No name, then a folder that does not exist: a box each, nothing starts.
    dlg->SetSource("http://127.0.0.1:9/a.mp3", 0);
    dlg->GetNameBox()->SetValue("");
    dlg->OnOK();
    dlg->GetNameBox()->SetValue("a.mp3");
    dlg->GetFolderBox()->SetValue(wxString::FromUTF8(Folder() + "/missing"));
    dlg->OnOK();
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_NE(m_boxes[0].find("名称"), std::string::npos);
    EXPECT_NE(m_boxes[1].find("路径不存在"), std::string::npos);
    EXPECT_FALSE(dlg->GetEngine()->IsRunning());
    EXPECT_TRUE(dlg->GetDownloadButton()->IsEnabled());
}

TEST_F(MediaDownloadDlgTest, AFailedDownloadShowsTheErrorAndMayBeTriedAgain) {
    CMediaServer server(TestBytes(1000));
    // The reason follows the error: the status the server answered, or what
    // became of the connection. While the engine connects, the window says so.
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/a.mp3";
    const struct {
        std::string url;
        const char* reason;
    } cases[] = {{server.Url("/missing"), "警告:下载出错,请重试!(服务器回答 HTTP 404)"},
                 {closed, "警告:下载出错,请重试!(连接被拒绝)"}};
    CMediaDownloadDlg* dlg = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        dlg = Open(c.url, 0);
        dlg->GetNameBox()->SetValue("gone.mp3");
        dlg->OnOK();
        EXPECT_TRUE(dlg->GetWarningLine()->IsShown());
        EXPECT_NE(dlg->GetWarningLine()->GetText().find("正在连接服务器"), std::string::npos);
        ASSERT_TRUE(RunEventLoopUntil([&] { return IsError(dlg); }, 10000));
        EXPECT_NE(dlg->GetWarningLine()->GetText().find(c.reason), std::string::npos)
            << dlg->GetWarningLine()->GetText();
        EXPECT_TRUE(dlg->GetDownloadButton()->IsEnabled());
        EXPECT_FALSE(dlg->GetProgressBar()->IsShown());
        EXPECT_FALSE(dlg->IsTimerRunning(CMediaDownloadDlg::kSpeedTimer));
        EXPECT_FALSE(dlg->GetCounters().finished);
        EXPECT_FALSE(fs::exists(Folder() + "/gone.mp3"));
    }
    GrabWindow(dlg, "download_dialog_failed");

    // A server that takes the connection and never answers: the window
    // says that it connects for as long as it waits.
    CLoopbackServer silent([](int, CLoopbackServer& s) { s.Sleep(20000); });
    CMediaDownloadDlg* waiting =
        Open("http://127.0.0.1:" + std::to_string(silent.Port()) + "/a.mp3", 0);
    waiting->GetNameBox()->SetValue("silent.mp3");
    waiting->OnOK();
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            return waiting->GetWarningLine()->IsShown() &&
                   waiting->GetWarningLine()->GetText().find("正在连接服务器...") !=
                       std::string::npos;
        },
        10000));
    EXPECT_TRUE(waiting->GetWarningLine()->IsShown());
    EXPECT_NE(waiting->GetWarningLine()->GetText().find("正在连接服务器..."), std::string::npos);
    EXPECT_FALSE(waiting->GetDownloadButton()->IsEnabled());
    GrabWindow(waiting, "download_dialog_connecting");
    Close(waiting);

    // Tried again at an address that works, in the same window.
    dlg->SetSource(server.Url("/gone.mp3"), 0);
    dlg->GetNameBox()->SetValue("gone.mp3");
    dlg->OnOK();
    ASSERT_TRUE(RunEventLoopUntil([&] { return dlg->GetCounters().finished; }, 10000));
    EXPECT_EQ(fs::file_size(Folder() + "/gone.mp3"), 1000u);
}

TEST_F(MediaDownloadDlgTest, DownloadRunsToTheEndAndPlays) {
    const std::string body = TestBytes(700 * 1024);
    CMediaServer server(body);
    const std::string url = server.Url("/show/episode.mp3");
    const int itemId = AddItem("周末节目", url);
    CMediaDownloadDlg* dlg = Open(url, itemId);
    EXPECT_EQ(dlg->GetNameBox()->GetValue().utf8_string(), "周末节目_episode.mp3");
    EXPECT_TRUE(dlg->GetDownloadButton()->IsEnabled());

    dlg->OnOK();
    EXPECT_TRUE(m_boxes.empty()) << "no partial file: no resume question";
    EXPECT_FALSE(dlg->GetDownloadButton()->IsEnabled());
    ASSERT_TRUE(RunEventLoopUntil([&] { return dlg->GetCounters().finished; }, 20000));

    const std::string target = Folder() + "/周末节目_episode.mp3";
    EXPECT_EQ(dlg->GetTargetPath(), target);
    EXPECT_TRUE(ReadFile(target) == body);
    EXPECT_FALSE(fs::exists(target + ".kx"));
    EXPECT_EQ(dlg->GetCounters().Total(), body.size());
    EXPECT_EQ(dlg->GetCounters().Received(), body.size());
    EXPECT_EQ(dlg->GetProgressBar()->GetPos(), 100);
    EXPECT_EQ(dlg->GetDownloadButton()->GetLabel().utf8_string(), "播放");
    EXPECT_TRUE(dlg->GetDownloadButton()->IsEnabled());
    EXPECT_EQ(dlg->GetChart()->GetModel().XUnits(), "下载:" + std::to_string(body.size()) + "B");

    // The item knows where its file is; the file carries the item's texts.
    CBlogItem item;
    item.id = itemId;
    ASSERT_TRUE(TestStore().GetItem(&item));
    EXPECT_NE(item.myext.find("file=\"" + target + "\""), std::string::npos) << item.myext;
    CSummaryInfo info;
    if (info.Read(target)) {
        EXPECT_EQ(info.title, "周末节目");
        EXPECT_EQ(info.subject, url);
        EXPECT_EQ(info.keywords, "http://example.org/post");
        EXPECT_EQ(info.created, "2024-05-06 07:08:09");
    }
    GrabWindow(dlg, "download_dialog_done");

    // The play button opens the sound file and starts nothing new.
    dlg->OnOK();
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], target);
    EXPECT_EQ(server.RangeStarts().size(), 1u);

    // The same item again: the finished file keeps its name, the new one
    // takes the next free one.
    CMediaDownloadDlg* again = Open(url, itemId);
    again->OnOK();
    EXPECT_EQ(again->GetNameBox()->GetValue().utf8_string(), "周末节目_episode(1).mp3")
        << "the box shows the name the file is saved under";
    ASSERT_TRUE(RunEventLoopUntil([&] { return again->GetCounters().finished; }, 20000));
    EXPECT_EQ(again->GetTargetPath(), Folder() + "/周末节目_episode(1).mp3");
    EXPECT_TRUE(ReadFile(again->GetTargetPath()) == body);
    EXPECT_TRUE(ReadFile(target) == body);
}

TEST_F(MediaDownloadDlgTest, ClosedWindowLeavesAPartialFileThatANewOneResumes) {
    const std::string body = TestBytes(3 * 1024 * 1024, 11);
    CMediaServer server(body);
    // About ten seconds for the whole file.
    server.SetPause(50);
    const std::string url = server.Url("/clip.exe");
    CMediaDownloadDlg* first = Open(url, 0);
    first->GetNameBox()->SetValue("clip.exe");
    first->OnOK();
    const std::string target = Folder() + "/clip.exe";
    ASSERT_EQ(first->GetTargetPath(), target);
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return first->GetCounters().Received() > 200 * 1024; }, 20000));
    ASSERT_TRUE(fs::exists(target + ".kx"));

    // The speed chart: every tick adds one point, and the plot moves on the
    // screen.
    CStripChartCtrl* chart = first->GetChart();
    first->OnTimer(CMediaDownloadDlg::kSpeedTimer);  // the bytes so far
    wxImage before;
    for (int tick = 1; tick <= 6; ++tick) {
        PumpEvents(120);
        first->OnTimer(CMediaDownloadDlg::kSpeedTimer);
        EXPECT_EQ(chart->GetModel().PointCount(), tick + 1);
        EXPECT_EQ(chart->GetModel().YUnits(), first->GetSpeedText());
        if (tick == 3) before = GrabWindow(chart, "download_chart_1");
    }
    first->OnTimer(CMediaDownloadDlg::kPercentTimer);
    EXPECT_GT(first->GetProgressBar()->GetPos(), 0);
    EXPECT_EQ(chart->GetModel().XUnits().rfind("下载:", 0), 0u);
    const wxImage after = GrabWindow(chart, "download_chart_2");
    ASSERT_TRUE(before.IsOk() && after.IsOk());
    ASSERT_EQ(before.GetSize(), after.GetSize());
    size_t differ = 0, green = 0;
    for (int y = 0; y < after.GetHeight(); ++y)
        for (int x = 0; x < after.GetWidth(); ++x) {
            differ += PixelRgb(before, x, y) != PixelRgb(after, x, y);
            green += PixelRgb(after, x, y) == 0x008000;
        }
    EXPECT_GT(differ, 0u) << "the plot scrolled";
    EXPECT_GT(green, 0u) << "the line shows in background XOR plot colour";
    GrabWindow(first, "download_dialog_running");

    // A second window for the same file is refused while the first runs.
    ASSERT_FALSE(first->GetCounters().finished);
    CMediaDownloadDlg* second = Open(url, 0);
    second->GetNameBox()->SetValue("clip.exe");
    second->OnOK();
    EXPECT_EQ(m_boxes.size(), 1u) << "asked about the partial file";
    EXPECT_TRUE(IsError(second));
    Close(second);

    // Closing stops the download; the partial file stays.
    Close(first);
    const std::uintmax_t held = fs::file_size(target + ".kx");
    PumpEvents(200);
    EXPECT_EQ(fs::file_size(target + ".kx"), held) << "nothing written after the close";
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, body.size());

    // A new window asks, resumes from the partial file and completes it.
    server.SetPause(0);
    m_boxes.clear();
    CMediaDownloadDlg* third = Open(url, 0);
    third->GetNameBox()->SetValue("clip.exe");
    third->OnOK();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("断点续传"), std::string::npos);
    ASSERT_TRUE(RunEventLoopUntil([&] { return third->GetCounters().finished; }, 20000));
    EXPECT_TRUE(ReadFile(target) == body) << "byte for byte the server's file";
    EXPECT_EQ(server.RangeStarts().back(), static_cast<long long>(held));
    EXPECT_FALSE(fs::exists(target + ".kx"));

    // Not a sound or video file: the play button shows its folder.
    third->OnOK();
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], Folder());
}

// The kilobytes of a speed read-out below 10000K ("1280K"), -1 when it is
// none.
long SpeedFigure(const std::string& text) {
    size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos || text.back() != 'K') return -1;
    const std::string digits = text.substr(at, text.size() - 1 - at);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atol(digits.c_str());
}

// A server that sends 1280 KB a second for five seconds: each figure of the
// speed read-out is what it sent in that stretch, the chart's scale holds
// the figures, and the byte count is the bytes that came, to the whole
// size at the end. The download is started with a click on its button.
TEST_F(MediaDownloadDlgTest, ReadOutsSayWhatAThrottledServerSent) {
    qvtest::CPointerBack pointer;
    const std::string body = TestBytes(5 * 1280 * 1024, 3);
    CMediaServer server(body);
    server.Throttle(64 * 1024, 50);
    const std::string url = server.Url("/fast.bin");
    CMediaDownloadDlg* dlg = Open(url, AddItem("测速", url), true);
    ASSERT_TRUE(RunEventLoopUntil([&] { return dlg->IsShownOnScreen(); }, 5000));
    const wxRect button = dlg->GetDownloadButton()->GetScreenRect();
    ASSERT_TRUE(InputUntil([&] { return qvtest::Click(button); },
                           [&] { return !dlg->GetDownloadButton()->IsEnabled(); }));
    // The byte counts the window showed, in their order.
    std::vector<std::string> counts;
    ASSERT_TRUE(RunEventLoopUntil(
        [&] {
            const std::string& x = dlg->GetChart()->GetModel().XUnits();
            if (counts.empty() || counts.back() != x) counts.push_back(x);
            return dlg->GetCounters().finished;
        },
        60000));
    const wxImage done = WaitPainted(dlg->GetScreenRect(), "download_dialog_throttled");
    EXPECT_TRUE(done.IsOk());
    ASSERT_TRUE(ReadFile(dlg->GetTargetPath()) == body);

    const std::vector<CMediaServer::CSent> sent = server.Sent();
    ASSERT_GE(sent.size(), 2u);
    const auto sentBy = [&](std::chrono::steady_clock::time_point t) -> double {
        size_t bytes = 0;
        for (const auto& e : sent)
            if (e.at <= t) bytes = e.bytes;
        return static_cast<double>(bytes);
    };
    const double serverKbps =
        (sent.back().bytes - sent.front().bytes) / 1024.0 /
        std::chrono::duration<double>(sent.back().at - sent.front().at).count();

    // Every figure between the first and the end of the sending, compared
    // with what the server sent meanwhile.
    const auto& samples = dlg->GetSpeedSamples();
    ASSERT_GE(samples.size(), 3u);
    double windowBytes = 0, serverBytes = 0;
    double highest = 0;
    for (size_t i = 1; i < samples.size() && samples[i].at <= sent.back().at; ++i) {
        SCOPED_TRACE(samples[i].text);
        const long figure = SpeedFigure(samples[i].text);
        EXPECT_EQ(figure, static_cast<long>(samples[i].kilobytes)) << "the figure, whole";
        EXPECT_GT(figure, serverKbps / 3);
        EXPECT_LT(figure, serverKbps * 3);
        const double seconds =
            std::chrono::duration<double>(samples[i].at - samples[i - 1].at).count();
        windowBytes += samples[i].kilobytes * 1024 * seconds;
        serverBytes += sentBy(samples[i].at) - sentBy(samples[i - 1].at);
    }
    for (const auto& sample : samples) highest = std::max(highest, sample.kilobytes);
    ASSERT_GT(serverBytes, 0);
    EXPECT_NEAR(windowBytes / serverBytes, 1.0, 0.2)
        << "the figures add up to what the server sent at " << serverKbps << " KB a second";
    // The chart's scale is the first of 128, 256, ... that holds them all.
    const CStripChartModel& chart = dlg->GetChart()->GetModel();
    EXPECT_GE(chart.Upper(), highest);
    EXPECT_LT(chart.Upper() / 2, std::max(128.0, highest));
    char upper[32];
    std::snprintf(upper, sizeof upper, chart.Upper() > 128 ? "%.0f" : "%.1f", chart.Upper());
    EXPECT_EQ(chart.UpperText(), upper);
    EXPECT_EQ(chart.YUnits(), samples.back().text) << "the read-out shows the last figure";

    // The byte count: the Part's fixed width of the total's digits, never
    // more than had come, never going back, and the whole size at the end.
    const std::string size = std::to_string(body.size());
    ASSERT_GE(counts.size(), 3u);
    EXPECT_EQ(counts.back(), "下载:" + size + "B");
    unsigned long long last = 0;
    for (size_t i = 1; i + 1 < counts.size(); ++i) {
        SCOPED_TRACE(counts[i]);
        ASSERT_EQ(counts[i].rfind("下载:", 0), 0u);
        const std::string digits = counts[i].substr(std::strlen("下载:"), size.size());
        EXPECT_EQ(counts[i].size(), std::strlen("下载:") + size.size() + 1);
        const unsigned long long n = std::strtoull(digits.c_str(), nullptr, 10);
        EXPECT_GE(n, last);
        EXPECT_LE(n, body.size());
        last = n;
    }
}

// The window closed as the last bytes of an FTP download arrive, the
// server's closing reply still to come: the file is finished under its
// name, and the next download of it asks nothing about an unfinished one.
TEST_F(MediaDownloadDlgTest, AWindowClosedAsTheLastBytesArriveKeepsTheFinishedFile) {
    qvtest::CPointerBack pointer;
    const std::string body = TestBytes(600000, 5);
    CScript held;
    held.holdDone = true;
    CScriptedFtp server(body, held);
    const std::string url = server.Url("/show.mp3");
    const int itemId = AddItem("第一期", url);
    CMediaDownloadDlg* dlg = Open(url, itemId);
    ASSERT_TRUE(RunEventLoopUntil([&] { return dlg->IsShownOnScreen(); }, 5000));
    const wxRect download = dlg->GetDownloadButton()->GetScreenRect();
    ASSERT_TRUE(InputUntil([&] { return qvtest::Click(download); },
                           [&] { return !dlg->GetDownloadButton()->IsEnabled(); }));
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return server.DataSent() && dlg->GetCounters().Received() == body.size(); }, 20000));
    ASSERT_FALSE(dlg->GetCounters().finished) << "the server has not said its last word";
    const std::string target = dlg->GetTargetPath();
    EXPECT_EQ(target, Folder() + "/第一期_show.mp3");

    wxWeakRef<wxWindow> window(dlg);
    const wxRect close = dlg->GetCloseButton()->GetScreenRect();
    m_open.erase(std::remove(m_open.begin(), m_open.end(), dlg), m_open.end());
    ASSERT_TRUE(InputUntil([&] { return qvtest::Click(close); }, [&] { return !window; }));
    server.ReleaseDone();
    EXPECT_TRUE(ReadFile(target) == body);
    EXPECT_FALSE(fs::exists(target + ".kx"));
    CBlogItem item;
    item.id = itemId;
    ASSERT_TRUE(TestStore().GetItem(&item));
    EXPECT_NE(item.myext.find("file=\"" + target + "\""), std::string::npos) << item.myext;

    // Downloaded again: a new name, and no question about a partial file.
    CMediaDownloadDlg* again = Open(url, itemId);
    again->OnOK();
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_EQ(again->GetNameBox()->GetValue().utf8_string(), "第一期_show(1).mp3");
    ASSERT_TRUE(RunEventLoopUntil([&] { return again->GetCounters().finished; }, 20000));
    EXPECT_TRUE(ReadFile(again->GetTargetPath()) == body);
}

// A folder on a small file system of its own, which the test fills: a
// tmpfs mounted in a mount namespace that only a waiting child process
// has, reached through that process's root.
class CSmallDisk {
public:
    explicit CSmallDisk(const std::string& dir, size_t bytes)
        : m_dir(dir),
          m_child({"unshare", "-m", "--propagation", "private", "sh", "-c",
                   "mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs '" + dir +
                       "' && exec sleep 600"}) {
        if (m_child.Pid() <= 0) return;
        m_path = "/proc/" + std::to_string(m_child.Pid()) + "/root" + dir;
        // Mounted once the folder has the size asked for.
        m_ready = RunEventLoopUntil(
            [&] {
                struct statvfs st {};
                return ::statvfs(m_path.c_str(), &st) == 0 &&
                       static_cast<size_t>(st.f_blocks) * st.f_frsize == bytes;
            },
            10000);
    }
    bool Ready() const { return m_ready; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_dir;
    qvtest::CDesktopProgram m_child;
    std::string m_path;
    bool m_ready = false;
};

// A disk that fills during the download: the window and the log give the
// system's reason.
TEST_F(MediaDownloadDlgTest, AFullDiskGivesTheSystemsReason) {
    const testfiles::CTempDir mountPoint("qv-small-disk");
    CSmallDisk disk(mountPoint.Path().string(), 256 * 1024);
    if (!disk.Ready()) GTEST_SKIP() << "no mount namespace for a small file system here";
    const std::string body = TestBytes(1024 * 1024, 9);
    CMediaServer server(body);
    server.Throttle(32 * 1024, 20);
    const testfiles::CTempDir logs("qv-log");
    const std::string logFile = (logs.Path() / "test.log").string();
    ASSERT_TRUE(LogToFile(logFile));
    CMediaDownloadDlg* dlg = Open(server.Url("/big.bin"), 0);
    dlg->GetFolderBox()->SetValue(wxString::FromUTF8(disk.Path()));
    dlg->GetNameBox()->SetValue("big.bin");
    dlg->OnOK();
    const bool failed = RunEventLoopUntil([&] { return IsError(dlg); }, 20000);
    LogToStderr();
    ASSERT_TRUE(failed);
    const std::string reason = std::strerror(ENOSPC);
    EXPECT_EQ(dlg->GetWarningLine()->GetText(),
              "<font size=\"0\" face=\"宋体\" color=\"red\">警告:下载出错,请重试!(文件无法写入: " +
                  reason + ")</font>");
    const std::string log = ReadFile(logFile);
    EXPECT_NE(log.find("partial file not written: " + reason), std::string::npos) << log;
    EXPECT_TRUE(dlg->GetDownloadButton()->IsEnabled());
    // What was written stays for a later resume.
    const std::int64_t kept = FileSizeIfExists(disk.Path() + "/big.bin.kx");
    EXPECT_GT(kept, 0);
    EXPECT_TRUE(ReadFile(disk.Path() + "/big.bin.kx") == body.substr(0, kept));
    GrabWindow(dlg, "download_dialog_disk_full");
}

// Three windows open each a caption lower and further right than the one
// before, on the screen; each moves by its caption.
TEST_F(MediaDownloadDlgTest, WindowsCascadeOnTheScreenAndMoveByTheirCaption) {
    qvtest::CPointerBack pointer;
    std::vector<CMediaDownloadDlg*> windows;
    for (const char* name : {"a", "b", "c"})
        windows.push_back(Open(std::string("http://127.0.0.1:9/") + name + ".mp3", 0));
    ASSERT_TRUE(RunEventLoopUntil(
        [&] {
            for (CMediaDownloadDlg* w : windows)
                if (!w->IsShownOnScreen()) return false;
            return true;
        },
        5000));
    const wxRect area = wxDisplay(0u).GetClientArea();
    const int caption = windows[0]->GetCaption()->GetRect().GetBottom();
    std::vector<wxRect> rects;
    for (CMediaDownloadDlg* w : windows) {
        rects.push_back(w->GetScreenRect());
        EXPECT_TRUE(area.Contains(rects.back())) << "whole on the screen";
    }
    for (size_t i = 1; i < rects.size(); ++i) {
        const wxPoint step = rects[i].GetPosition() - rects[i - 1].GetPosition();
        EXPECT_GT(step.y, caption) << "the caption of the one before stays in sight";
        EXPECT_GT(step.x, 0);
        EXPECT_EQ(step, rects[1].GetPosition() - rects[0].GetPosition());
    }
    wxRect all = rects[0];
    for (const wxRect& r : rects) all.Union(r);
    EXPECT_TRUE(WaitPainted(all, "download_windows_cascaded").IsOk());

    // Each window taken by its caption, from the left of its title, and
    // dropped 150 to the right and 100 lower (the drag's last step goes on
    // by 2 and 1).
    for (size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(i);
        const wxRect bar = windows[i]->GetCaption()->GetScreenRect();
        const wxPoint from(bar.x + 20, bar.y + bar.height / 2);
        const wxPoint start = windows[i]->GetScreenPosition();
        const wxPoint to = from + wxPoint(150, 100);
        ASSERT_TRUE(qvtest::Drag(from, to, true));
        EXPECT_TRUE(RunEventLoopUntil(
            [&] { return windows[i]->GetScreenPosition() == start + wxPoint(152, 101); }, 10000))
            << windows[i]->GetScreenPosition().x << "," << windows[i]->GetScreenPosition().y;
        // The drag ends in the program before the next one starts.
        ASSERT_TRUE(RunEventLoopUntil([] { return !IsWindowDragActive(); }, 5000));
    }
    // A fourth one follows the one opened last, where it now is.
    CMediaDownloadDlg* fourth = Open("http://127.0.0.1:9/d.mp3", 0);
    ASSERT_TRUE(RunEventLoopUntil([&] { return fourth->IsShownOnScreen(); }, 5000));
    const wxPoint step = rects[1].GetPosition() - rects[0].GetPosition();
    const wxPoint expected = windows[2]->GetScreenPosition() + step;
    if (area.Contains(wxRect(expected, fourth->GetSize())))
        EXPECT_EQ(fourth->GetScreenPosition(), expected);
    else
        EXPECT_EQ(fourth->GetScreenPosition(), area.GetPosition());
}

}  // namespace
