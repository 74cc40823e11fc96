// The main frame hosting its reading views in real web views: the frame's
// item and media pages, tab captions from page titles, a page's new window
// as a new tab, a page that closes itself, the feed-found tab icon, the
// history of visited pages and the frame's element save.
#include "mainwnd/frame/readingwindows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/aui/auibook.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "childprocesses.h"
#include "core/storage/historystore.h"
#include "frametestfixture.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/dialogs/importexportdlg.h"
#include "mainwnd/frame/childframe.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/reading/quorvelview.h"
#include "pageclick.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadAll;

// The frame's pages come from the templates of the program folder the
// build made.
class ReadingWindowsTest : public qvtest::CFrameTest {
protected:
    ReadingWindowsTest() : CFrameTest("qv-reading-windows", EProgramFolder::kBuilt) {}
    void PrepareFrame() override {
        m_frame->GetReadingWindows()->SetHistoryFile((Dir() / "History.sqlite").string());
        m_tabs = dynamic_cast<wxAuiNotebook*>(m_frame->GetReadingWindowParent());
        ASSERT_NE(m_tabs, nullptr);
        m_frame->SetSize(0, 0, 1200, 860);
    }
    CQuorvelView* ViewAt(size_t i) const {
        auto* child = dynamic_cast<CChildFrame*>(m_tabs->GetPage(i));
        return child ? child->GetActiveView() : nullptr;
    }
    std::string Caption(size_t i) const { return m_tabs->GetPageText(i).utf8_string(); }
    static std::string Run(CQuorvelView* view, const std::string& js) {
        std::string out;
        return view->RunScript(js, &out) ? out : "<failed>";
    }
    static bool Loaded(CQuorvelView* view, const std::string& at) {
        return RunEventLoopUntil(
            [&] {
                return view->GetProgress() == -10 && view->GetLocationURL() == at &&
                       Run(view, "document.readyState") == "complete";
            },
            20000);
    }

    wxAuiNotebook* m_tabs = nullptr;
};

}  // namespace

TEST_F(ReadingWindowsTest, TheFrameShowsItsPagesAndKeepsTheTabs) {
    ASSERT_FALSE(m_frame->m_strLoadTemplate.empty());
    EXPECT_TRUE(m_frame->IsBackgroundShown());
    // Without a reading window the item page opens one.
    m_frame->ShowItemPage("http://127.0.0.1:9/item", FALSE, "日记 <标题>", "<p>正文</p>", "作者",
                          "2026-12-16 08:00", 7, "");
    ASSERT_EQ(m_tabs->GetPageCount(), 1u);
    EXPECT_FALSE(m_frame->IsBackgroundShown());
    CQuorvelView* view = ViewAt(0);
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return view->IsProgramPage() && view->GetProgress() == -10; }, 20000));
    EXPECT_EQ(Run(view, "String(document.body.textContent.indexOf('正文') >= 0)"), "true");
    // The caption names the item, not the page template, as the
    // document's title does.
    ASSERT_TRUE(RunEventLoopUntil([&] { return Caption(0) == "日记 <标题>"; })) << Caption(0);
    auto* child = dynamic_cast<CChildFrame*>(m_tabs->GetPage(0));
    EXPECT_EQ(child->GetDocument().GetTitle(), Caption(0));

    // A media page in a new window may open its file.
    const std::string media = (Dir() / "song.wav").string();
    std::ofstream(media) << "RIFF";
    m_frame->ShowMediaPage(media, TRUE);
    ASSERT_EQ(m_tabs->GetPageCount(), 2u);
    CQuorvelView* mediaView = ViewAt(1);
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return mediaView->IsProgramPage() && mediaView->GetProgress() == -10; }, 20000));
    EXPECT_EQ(mediaView->GetOpenableFiles(), std::vector<std::string>{media});
    EXPECT_EQ(m_frame->GetActiveHtmlView(), mediaView);

    // The frame's save: the chosen path gets the active page's element.
    mediaView->LoadHtml("<html><body><div id='blob'>UVY=</div></body></html>");
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return Run(mediaView, "String(!!document.getElementById('blob'))") == "true"; },
        20000));
    const std::string saved = (Dir() / "saved.bin").string();
    std::string offered;
    m_frame->SetFileChooser([&](wxWindow*, bool save, const std::string& start, const std::string&,
                                std::string& chosen) {
        offered = start + (save ? "|save" : "|open");
        chosen = saved;
        return true;
    });
    m_frame->SaveElementToFile("BLOB", "附件.dat");
    EXPECT_EQ(offered, "附件.dat|save");
    EXPECT_EQ(ReadAll(saved), "QV");
    SaveScreenshot(m_frame, "readingwindows_frame_pages");
}

TEST_F(ReadingWindowsTest, PagesOpenAndCloseWindowsAndVisitsAreKept) {
    qvtest::CTestHttpServer server;
    const std::string rss =
        "<?xml version='1.0'?><rss version='2.0'><channel><title>源</title>"
        "<item><title>a</title></item></channel></rss>";
    server.SetReply("/page.html", 200, "text/html; charset=utf-8",
                    "<html><head><title>回环页面</title></head><body>"
                    "<button id='b' onclick=\"window.open('/feed.xml')\">open</button>"
                    "<button id='c' onclick='window.close()'>close</button></body></html>");
    server.SetReply("/feed.xml", 200, "text/xml", rss);
    CChildFrame* first = m_frame->NewReadingWindow();
    ASSERT_NE(first, nullptr);
    CQuorvelView* view = first->GetActiveView();
    view->Navigate(server.Url("/page.html"));
    ASSERT_TRUE(Loaded(view, server.Url("/page.html")));
    ASSERT_TRUE(RunEventLoopUntil([&] { return Caption(0) == "回环页面"; }));

    // The page's window.open at a click: a new tab of the frame, which finds
    // a feed and animates its icon.
    ASSERT_TRUE(qvtest::ClickPageElement(view, "b"));
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_tabs->GetPageCount() == 2; }, 10000));
    CQuorvelView* feed = ViewAt(1);
    ASSERT_TRUE(Loaded(feed, server.Url("/feed.xml")));
    CReadingWindows* host = m_frame->GetReadingWindows();
    ASSERT_TRUE(RunEventLoopUntil([&] { return host->GetViewTabImage(feed) >= 1; }, 5000));
    EXPECT_TRUE(m_tabs->GetPageBitmap(1).IsOk());
    wxRect tab;
    ASSERT_TRUE(host->GetViewTabRect(feed, tab));
    EXPECT_TRUE(m_tabs->GetScreenRect().Contains(tab.GetTopLeft()));
    SaveScreenshot(m_frame, "readingwindows_feed_tab");

    // Both web pages are in the history, no program page is.
    CHistoryStore* history = host->GetHistoryStore();
    ASSERT_NE(history, nullptr);
    CHistoryVisit visit;
    ASSERT_TRUE(history->FindVisit(server.Url("/page.html"), visit));
    EXPECT_EQ(visit.title, "回环页面");
    EXPECT_TRUE(history->FindVisit(server.Url("/feed.xml"), visit));
    struct stat st {};
    ASSERT_EQ(stat((Dir() / "History.sqlite").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The feed's window goes by the close box; the page that closes itself
    // closes its own, and the background comes back.
    m_tabs->DeletePage(1);
    Run(view, "document.getElementById('c').click(); 'ok'");
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_tabs->GetPageCount() == 0; }, 10000));
    EXPECT_TRUE(m_frame->IsBackgroundShown());
}

TEST_F(ReadingWindowsTest, ReadingWindowsShareOneWebProcess) {
    // Four reading windows, each with an item page: their pages live in one
    // web process (the one the frame may have started already), not in one
    // each.
    const int before = qvtest::CountChildProcesses(getpid(), "WebKitWebProcess");
    for (int i = 0; i < 4; ++i) {
        m_frame->ShowItemPage("http://127.0.0.1:9/item" + std::to_string(i), TRUE,
                              "日记 " + std::to_string(i), "<p>正文</p>", "作者",
                              "2026-12-16 08:00", 7 + i, "");
        ASSERT_EQ(m_tabs->GetPageCount(), static_cast<size_t>(i + 1));
        CQuorvelView* view = ViewAt(i);
        ASSERT_TRUE(RunEventLoopUntil(
            [&] { return view->IsProgramPage() && view->GetProgress() == -10; }, 20000))
            << "window " << i;
        EXPECT_EQ(Run(view, "String(document.body.textContent.indexOf('日记 " + std::to_string(i) +
                                "') >= 0)"),
                  "true");
    }
    EXPECT_LE(qvtest::CountChildProcesses(getpid(), "WebKitWebProcess"), std::max(before, 1));
    SaveScreenshot(m_frame, "readingwindows_shared_process");
}
