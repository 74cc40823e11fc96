// The download window on a display: a real download from a loopback server
// to the end (file, summary, enclosure, play button), stopped by closing the
// window and resumed by a new one, a second window refused on a partial file
// in use, and the speed chart's points on the screen.
#include "media/downloadwindow/mediadownloaddlg.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/summary/summaryinfo.h"
#include "downloadtestutil.h"
#include "loopbackserver.h"
#include "programhome.h"
#include "screengrab.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "testitems.h"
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
    std::vector<long long> RangeStarts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ranges;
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
        for (size_t at = start; at < m_body.size() && !s.Stopping(); at += kBlock) {
            if (!s.SendAll(fd, m_body.data() + at, std::min(kBlock, m_body.size() - at))) return;
            if (m_pauseMs > 0) s.Sleep(m_pauseMs);
        }
    }

    static constexpr size_t kBlock = 16384;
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
        PumpEvents(50);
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

    CMediaDownloadDlg* Open(const std::string& url, int itemId) {
        auto* dlg = new CMediaDownloadDlg(nullptr, m_home.Settings(), m_prompt);
        // The timers are driven by the test.
        dlg->SetTimerPeriods(600000, 600000);
        dlg->SetOpener([this](const std::string& target) {
            m_opened.push_back(target);
            return TRUE;
        });
        dlg->Show();
        dlg->SetSource(url, itemId);
        dlg->GetFolderBox()->SetValue(wxString::FromUTF8(Folder()));
        m_open.push_back(dlg);
        PumpEvents(50);
        return dlg;
    }
    void Close(CMediaDownloadDlg* dlg) {
        m_open.erase(std::remove(m_open.begin(), m_open.end(), dlg), m_open.end());
        dlg->OnCancel();
        PumpEvents(50);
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
    };
    CMediaDownloadDlg* dlg = Open("", 0);
    for (const auto& c : cases) {
        dlg->SetSource(c.url, 0);
        EXPECT_EQ(dlg->GetDownloadButton()->IsEnabled(), c.enabled) << c.url;
        EXPECT_EQ(dlg->GetWarningLine()->IsShown(), !c.enabled) << c.url;
        EXPECT_EQ(dlg->GetProgressBar()->IsShown(), c.enabled) << c.url;
        if (!c.enabled) {
            EXPECT_NE(
                dlg->GetWarningLine()->GetText().find("警告:只支持HTTP FTP MMS RTSP协议的下载!"),
                std::string::npos)
                << c.url;
        }
    }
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
    PumpEvents(500);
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
    ASSERT_TRUE(CDataStore::GetItem(&item));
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

    // The speed chart: every tick adds one point, the kilobytes of that
    // second, and the plot moves on the screen.
    CStripChartCtrl* chart = first->GetChart();
    first->OnTimer(CMediaDownloadDlg::kSpeedTimer);  // the bytes so far
    std::uint64_t seen = first->GetCounters().Received();
    wxImage before;
    for (int tick = 1; tick <= 6; ++tick) {
        PumpEvents(120);
        const std::uint64_t now = first->GetCounters().Received();
        first->OnTimer(CMediaDownloadDlg::kSpeedTimer);
        EXPECT_EQ(chart->GetModel().PointCount(), tick + 1);
        EXPECT_DOUBLE_EQ(chart->GetModel().CurrentValue(), (now - seen) / 1024.0);
        const std::string readout = "       " + std::to_string((now - seen) / 1024) + "K";
        EXPECT_EQ(first->GetSpeedText(), readout.substr(readout.size() - 4));
        seen = now;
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

}  // namespace
