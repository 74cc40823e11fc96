// A new user's first session in the real main frame, against a loopback
// feed and the account-server double: subscribe through the add-blog
// dialog, see the feed in the tree, refresh it by hand after the server
// added an item, read an item from the item list, and find everything as it
// was left after the frame and the database are opened again. Each step is
// checked in the database and on screen; screenshots are test artifacts.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/webview.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "accountserver.h"
#include "core/app/appglobals.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/asynchttprequest.h"
#include "feeds/idqueuehelper.h"
#include "mainwnd/addblogdlg.h"
#include "mainwnd/blogchannelpane.h"
#include "mainwnd/itemlistpane.h"
#include "mainwnd/mainframe.h"
#include "mainwnd/quorvelview.h"
#include "mainwnd/resourceids.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

std::string StoryFeed(int items) {
    std::string rss =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel>"
        "<title>Title</title><link>http://127.0.0.1/</link><description>d</description>";
    for (int i = 1; i <= items; ++i)
        rss += "<item><title>日记" + std::to_string(i) + "</title><link>http://127.0.0.1/" +
               std::to_string(i) + "</link><description>&lt;p&gt;正文" + std::to_string(i) +
               "&lt;/p&gt;</description></item>";
    return rss + "</channel></rss>";
}

class ReaderStoryTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterProgramResources();
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path();
        fs::create_directories(m_dir / "Data");
        fs::create_directories(m_dir / "Style");
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        setenv("QV_REGISTRY_DIR", m_dir.c_str(), 1);
        setenv("QV_SHARED_MEM_NAME", ("/qv-story-" + std::to_string(getpid())).c_str(), 1);
        setenv("QV_MESSAGEBOX_LOG", (m_dir / "messages.log").c_str(), 1);
        SetInstallDir(m_dir.string() + "/");
        g_strStyleDir = (m_dir / "Style").string() + "/";
        for (auto [id, name] : {std::pair{IDR_HTML_DEFAULT_LIST, "default_list.xsl"},
                                std::pair{IDR_HTML_DEFAULT_BLOG, "default_blog.xsl"},
                                std::pair{IDR_HTML_DEFAULT_MEDIA, "default_media.xsl"}})
            ASSERT_TRUE(ExtractHtmlResource(id, (m_dir / "Data" / name).string()));
        const fs::path data = fs::path(std::getenv("QV_TEST_DATA")) / ".." / "data";
        m_db = (m_dir / "Data" / "KXClient.mdb").string();
        ASSERT_TRUE(CreateDatabaseFile(m_db, testfiles::ReadAll(data / "schema.sql"),
                                       testfiles::ReadAll(data / "settings.sql")));
        ASSERT_TRUE(OpenDatabase(m_db));
        {
            CSettingsLock lock;
            m_savedBase = g_BaseSettings;
            m_savedNet = g_NetworkSettings;
            g_BaseSettings.ISSHOWSTYLE = 0;
            g_NetworkSettings.SERVER = m_server.BaseUrl();
        }
        g_strCaption = "Quorvel";
        m_server.SetHandler("/feed.xml",
                            [this](const qvtest::CRecordedRequest&, qvtest::CTestResponse& res) {
                                res.Set(StoryFeed(m_items.load()), "application/rss+xml");
                            });
        CAddBlogDlg::SetMessageSink([this](const std::string& m) { m_messages.push_back(m); });
    }
    void TearDown() override {
        CAddBlogDlg::SetMessageSink({});
        if (m_frame) m_frame->Close(true);
        PumpEvents(100);
        RunEventLoopUntil([] { return GetActiveAsyncRequestCount() == 0; }, 5000);
        CIDQueue_Helper::DelAll();
        CloseDatabase();
        {
            CSettingsLock lock;
            g_BaseSettings = m_savedBase;
            g_NetworkSettings = m_savedNet;
        }
        g_strStyleDir.clear();
        SetInstallDir("");
        unsetenv("QV_MESSAGEBOX_LOG");
    }
    void OpenFrame() {
        m_frame = new CMainFrame;
        ASSERT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME));
        m_frame->Show();
        PumpEvents(200);
        ASSERT_NE(m_frame->GetBlogChannelPane(), nullptr);
        ASSERT_NE(m_frame->GetItemListPane(), nullptr);
    }
    CBlogTreeModel& Tree() { return m_frame->GetBlogChannelPane()->GetModel(); }
    std::string Caption(int id) {
        return m_frame->GetBlogChannelPane()->GetTree()->GetItemText(Tree().FindBlogNode(id));
    }
    int Scalar(const std::string& sql, const CSqlParams& params = {}) {
        CAdoRecordset rs;
        int n = -1;
        if (rs.Open(sql, params) && !rs.IsEOF()) rs.GetInt("n", &n);
        return n;
    }
    std::vector<std::string> ListRows() {
        std::vector<std::string> rows;
        CSkinListCtrl* list = m_frame->GetItemListPane()->GetItemList();
        for (int i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(IsGroupRowData(list->GetItemData(i))
                               ? "[" + list->GetItemText(i, 0) + "]"
                               : list->GetItemText(i, kColTitle));
        return rows;
    }

    testfiles::CTempDir m_tmp{"qv-story"};
    fs::path m_dir;
    std::string m_db;
    CBaseSettings m_savedBase;
    CNetworkSettings m_savedNet;
    qvtest::CAccountServer m_server;
    std::atomic<int> m_items{2};
    CMainFrame* m_frame = nullptr;
    std::vector<std::string> m_messages;
};

TEST_F(ReaderStoryTest, SubscribeRefreshReadAndFindItAllAgain) {
    OpenFrame();
    const std::string url = m_server.Url("/feed.xml");

    // Subscribe: the dialog runs modally over the frame; "添加" is pressed
    // once it shows, as the user would.
    wxTheApp->CallAfter([this] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<CAddBlogDlg*>(w)) {
                SaveScreenshot(dlg, "story_1_subscribe");
                dlg->OnOK();
            }
    });
    m_frame->AddBlogFromUrl("  " + url + "  ");
    ASSERT_EQ(m_messages, std::vector<std::string>{"添加成功"});
    BOOL exists = FALSE;
    int feed = 0;
    ASSERT_TRUE(CDataStore::FindBlogByXmlUrl(url, &exists, &feed));
    ASSERT_TRUE(exists);
    EXPECT_EQ(Scalar("select count(*) as n from tbl_Blog where id=? and parent_id=0 and path=?",
                     {feed, CDataStore::FormatPathId(feed)}),
              1);
    EXPECT_EQ(Scalar("select count(*) as n from tbl_BlogItem where blog_id=?", {feed}), 2);
    EXPECT_EQ(Caption(feed), "Title(2/2)");
    EXPECT_TRUE(m_frame->GetBlogChannelPane()->GetTree()->GetItemBold(Tree().FindBlogNode(feed)));
    EXPECT_EQ(m_server.AddedFeedUrls(), std::vector<std::string>{url});

    // Select the feed: its items by date group.
    m_frame->GetBlogChannelPane()->GetTree()->SelectItem(Tree().FindBlogNode(feed));
    PumpEvents(50);
    // Stored in the same second: their order among themselves is open.
    std::vector<std::string> rows = ListRows();
    std::sort(rows.begin() + 1, rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"[今天 (2/2)]", "日记1", "日记2"}));

    // The server adds an item; the manual refresh of the node (F5) brings
    // it, and the list of the selected feed is loaded again.
    m_items = 3;
    m_frame->ExecuteCommand(32784);
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return CIDQueue_Helper::GetCount() == 0 && Caption(feed) == "Title(3/3)"; }, 15000))
        << Caption(feed);
    EXPECT_EQ(Scalar("select count(*) as n from tbl_BlogItem where blog_id=?", {feed}), 3);
    ASSERT_TRUE(RunEventLoopUntil([&] { return ListRows().size() == 4; }, 5000));
    EXPECT_EQ(ListRows()[0], "[今天 (3/3)]");
    EXPECT_FALSE(m_server.SawAuthorization());
    PumpEvents(100);
    SaveScreenshot(m_frame, "story_2_refreshed");

    // Read the first item: its text in the reading view, the marks in the
    // list, the header, the caption and the database.
    CItemListPane* pane = m_frame->GetItemListPane();
    pane->GetItemList()->SelectOnly(0);
    pane->MoveSelection(2);
    const int itemId = pane->GetModel().GetRow(1)->item.id;
    const std::string title = pane->GetModel().GetRow(1)->item.title;
    CQuorvelView* view = m_frame->GetActiveHtmlView();
    ASSERT_NE(view, nullptr);
    std::string text;
    ASSERT_TRUE(RunEventLoopUntil(
        [&] {
            return view->IsProgramPage() && view->RunScript("document.body.innerText", &text) &&
                   text.find(title) != std::string::npos;
        },
        10000))
        << text;
    EXPECT_EQ(Scalar("select [read] as n from tbl_BlogItem where id=?", {itemId}), 1);
    EXPECT_EQ(pane->GetItemList()->GetItemImage(1, 0), kItemImageRead);
    EXPECT_EQ(ListRows()[0], "[今天 (2/3)]");
    EXPECT_EQ(Caption(feed), "Title(2/3)");
    PumpEvents(300);
    SaveScreenshot(m_frame, "story_3_read");

    // Open the frame and the database again: everything as it was left.
    m_frame->Close(true);
    m_frame = nullptr;
    PumpEvents(100);
    ASSERT_TRUE(RunEventLoopUntil([] { return GetActiveAsyncRequestCount() == 0; }, 5000));
    CloseDatabase();
    ASSERT_TRUE(OpenDatabase(m_db));
    OpenFrame();
    EXPECT_EQ(Caption(feed), "Title(2/3)");
    m_frame->GetBlogChannelPane()->GetTree()->SelectItem(Tree().FindBlogNode(feed));
    PumpEvents(50);
    pane = m_frame->GetItemListPane();
    ASSERT_EQ(ListRows().size(), 4u);
    EXPECT_EQ(ListRows()[0], "[今天 (2/3)]");
    const int row = pane->GetModel().FindItemRow(itemId);
    ASSERT_GT(row, 0);
    EXPECT_EQ(pane->GetItemList()->GetItemImage(row, 0), kItemImageRead);
    PumpEvents(100);
    SaveScreenshot(m_frame, "story_4_again");
}

}  // namespace
