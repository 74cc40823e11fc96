// A new user's first session in the real main frame, against a loopback
// feed and the account-server double: subscribe through the add-blog
// dialog, see the feed in the tree, refresh it by hand after the server
// added an item, read an item from the item list, and find everything as it
// was left after the frame and the database are opened again. Each step is
// checked in the database and on screen; screenshots are test artifacts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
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
#include "core/app/commands.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "desktopprogram.h"
#include "feeds/asynchttprequest.h"
#include "feeds/idqueuehelper.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/app/teststate.h"
#include "mainwnd/dialogs/addblogdlg.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/panes/blogchannelpane.h"
#include "mainwnd/panes/itemlistpane.h"
#include "mainwnd/reading/quorvelview.h"
#include "programcopy.h"
#include "programhome.h"
#include "testdatabase.h"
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
        ASSERT_TRUE(m_home.Open({"Style"}));
        m_dir = m_home.Dir();
        m_db = m_home.Database();
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        setenv("QV_REGISTRY_DIR", m_dir.c_str(), 1);
        setenv("QV_SHARED_MEM_NAME", ("/qv-story-" + std::to_string(getpid())).c_str(), 1);
        setenv("QV_MESSAGEBOX_LOG", (m_dir / "messages.log").c_str(), 1);
        m_home.App().strStyleDir = (m_dir / "Style").string() + "/";
        for (auto [id, name] : {std::pair{IDR_HTML_DEFAULT_LIST, "default_list.xsl"},
                                std::pair{IDR_HTML_DEFAULT_BLOG, "default_blog.xsl"},
                                std::pair{IDR_HTML_DEFAULT_MEDIA, "default_media.xsl"}})
            ASSERT_TRUE(ExtractHtmlResource(id, (m_dir / "Data" / name).string()));
        {
            m_home.Settings().ChangeBase([&](CBaseSettings& s) { s.ISSHOWSTYLE = 0; });
            m_home.Settings().ChangeNetwork(
                [&](CNetworkSettings& s) { s.SERVER = m_server.BaseUrl(); });
        }
        m_home.App().strCaption = "Quorvel";
        m_server.SetHandler("/feed.xml",
                            [this](const qvtest::CRecordedRequest&, qvtest::CTestResponse& res) {
                                res.Set(StoryFeed(m_items.load()), "application/rss+xml");
                            });
        CAddBlogDlg::SetMessageSink([this](const std::string& m) { m_messages.push_back(m); });
    }
    void TearDown() override {
        CAddBlogDlg::SetMessageSink({});
        if (m_frame) m_frame->Close(true);
        EXPECT_TRUE(RunEventLoopUntil([&] { return !m_frame || !TopLevelStands(m_frame); }, 10000))
            << "the frame is destroyed";
        RunEventLoopUntil([] { return GetActiveAsyncRequestCount() == 0; }, 5000);
        m_home.Close();
        unsetenv("QV_MESSAGEBOX_LOG");
    }
    void OpenFrame() {
        m_frame = new CMainFrame(TestStore(), m_home.SharedSettings(), m_home.SharedApp());
        ASSERT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME));
        m_frame->Show();
        ASSERT_TRUE(WaitLaidOut(m_frame));
        ASSERT_NE(m_frame->GetBlogChannelPane(), nullptr);
        ASSERT_NE(m_frame->GetItemListPane(), nullptr);
    }
    CBlogTreeModel& Tree() { return m_frame->GetBlogChannelPane()->GetModel(); }
    std::string Caption(int id) {
        return m_frame->GetBlogChannelPane()->GetTree()->GetItemText(Tree().FindBlogNode(id));
    }
    int Scalar(const std::string& sql, const CSqlParams& params = {}) {
        CAdoRecordset rs(TestDatabase());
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

    qvtest::CProgramHome m_home{"qv-story"};
    fs::path m_dir;
    std::string m_db;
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
    ASSERT_TRUE(TestStore().FindBlogByXmlUrl(url, &exists, &feed));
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
    EXPECT_TRUE(RunEventLoopUntil([&] { return ListRows().size() == 3u; }, 10000));
    // Stored in the same second: their order among themselves is open.
    std::vector<std::string> rows = ListRows();
    std::sort(rows.begin() + 1, rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"[今天 (2/2)]", "日记1", "日记2"}));

    // The server adds an item; the manual refresh of the node (F5) brings
    // it, and the list of the selected feed is loaded again.
    m_items = 3;
    m_frame->ExecuteCommand(ID_REFRESH_SELECTED_BLOG);
    ASSERT_TRUE(RunEventLoopUntil(
        [&] {
            return m_frame->GetRefreshQueue()->GetCount() == 0 && Caption(feed) == "Title(3/3)";
        },
        15000))
        << Caption(feed);
    EXPECT_EQ(Scalar("select count(*) as n from tbl_BlogItem where blog_id=?", {feed}), 3);
    ASSERT_TRUE(RunEventLoopUntil([&] { return ListRows().size() == 4; }, 5000));
    EXPECT_EQ(ListRows()[0], "[今天 (3/3)]");
    EXPECT_FALSE(m_server.SawAuthorization());
    EXPECT_TRUE(WaitLaidOut(m_frame));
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
    EXPECT_TRUE(WaitLaidOut(m_frame));
    SaveScreenshot(m_frame, "story_3_read");

    // Open the frame and the database again: everything as it was left.
    wxWindow* closed = m_frame;
    m_frame->Close(true);
    m_frame = nullptr;
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(closed); }, 10000));
    ASSERT_TRUE(RunEventLoopUntil([] { return GetActiveAsyncRequestCount() == 0; }, 5000));
    CloseDatabase();
    ASSERT_TRUE(OpenDatabase(m_db));
    OpenFrame();
    EXPECT_EQ(Caption(feed), "Title(2/3)");
    m_frame->GetBlogChannelPane()->GetTree()->SelectItem(Tree().FindBlogNode(feed));
    EXPECT_TRUE(RunEventLoopUntil([&] { return ListRows().size() == 4u; }, 10000));
    pane = m_frame->GetItemListPane();
    ASSERT_EQ(ListRows().size(), 4u);
    EXPECT_EQ(ListRows()[0], "[今天 (2/3)]");
    const int row = pane->GetModel().FindItemRow(itemId);
    ASSERT_GT(row, 0);
    EXPECT_EQ(pane->GetItemList()->GetItemImage(row, 0), kItemImageRead);
    EXPECT_TRUE(WaitLaidOut(m_frame));
    SaveScreenshot(m_frame, "story_4_again");
}

// The same story in the real program, driven from outside as a user drives
// it on a desktop with a window manager: the address typed into the add-blog
// dialog, F5 on the feed's node, clicks on the item list's rows and the
// Delete key there; then the program is started again. The report of the
// program's windows and the database (read beside the running program)
// tell each step.
TEST(ReaderStoryProcess, SubscribeRefreshReadDeleteAndFindItAgainInTheRealProgram) {
    using qvtest::CProgramState;
    qvtest::CPointerBack pointerBack;
    qvtest::CDesktopProgram wm({"openbox", "--sm-disable"});
    ASSERT_TRUE(wm.Started()) << "openbox is part of the test packages";
    ASSERT_TRUE(qvtest::WaitUntil([] { return qvtest::HasWindowManager(); }, 10000));
    qvtest::CAccountServer server;
    std::atomic<int> items{2};
    server.SetHandler("/feed.xml", [&](const qvtest::CRecordedRequest&, qvtest::CTestResponse& r) {
        r.Set(StoryFeed(items.load()), "application/rss+xml");
    });
    const std::string url = server.Url("/feed.xml");
    qvtest::CProgramCopy copy;
    ASSERT_TRUE(copy.EditDatabase([&] {
        return qvtest::CProgramCopy::SetSetting("_KX_NETWORKSET", "SERVER", server.BaseUrl()) &&
               qvtest::CProgramCopy::SetSetting("_KX_BASESET", "ISDELITEM", "1");
    }));
    // One number from the copy's database, read beside the running program.
    auto scalar = [&](const std::string& sql) {
        return qvtest::DatabaseScalar(copy.Database(), sql);
    };
    const fs::path stateFile = copy.root / "state.txt";
    copy.childEnv = {{"QV_TEST_STATE_FILE", stateFile.string()},
                     {"QV_TEST_JOB_TIMES", ",600000/600000"}};
    pid_t pid = copy.Start();
    ASSERT_NE(pid, 0);
    auto screen = [&](const char* name) {
        qvtest::RequestState(pid, stateFile);  // the screen has caught up
        SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()), name);
    };
    auto center = [](const wxRect& r) { return r.GetPosition() + r.GetSize() / 2; };
    // The item rows of the shown list.
    auto itemRows = [](const CProgramState& s) {
        std::vector<CProgramState::Row> rows;
        for (const auto& r : s.rows)
            if (r.list == 0 && !r.header) rows.push_back(r);
        return rows;
    };
    // What the tree and the list showed, for a failure's message.
    auto shown = [&](const std::optional<CProgramState>& s) {
        std::string out;
        if (!s) return std::string("no report");
        for (const auto& t : s->tree)
            out += "\n  tree " + t.caption + (t.placed ? "" : " (off screen)");
        for (const auto& r : s->rows)
            out += "\n  row " + std::to_string(r.index) + (r.header ? " header " : " ") + r.first +
                   " | " + r.title + (r.read ? " read" : "") + (r.selected ? " selected" : "");
        return out + "\n  view " + std::to_string(s->contentId) + " " + s->address;
    };
    auto started = [&](const CProgramState& s) {
        return s.hasFrame && s.maximized && s.hasView && !s.loading;
    };
    auto state = qvtest::WaitForState(pid, stateFile, started, 60000);
    ASSERT_TRUE(state && started(*state)) << copy.Errors();

    // Subscribe: 博客管理, 添加博客; the address typed over the dialog's
    // proposal and "添加" clicked.
    auto closeMenus = [] { qvtest::Key({"Escape", "Escape", "Escape"}); };
    const std::vector<std::string> addKeys = state->MenuKeys(ID_NEW_BLOG);
    ASSERT_FALSE(addKeys.empty()) << "the add-blog command is in reach";
    auto addressBox = [](const CProgramState& s) { return s.Control(IDC_ADD_BLOG_ADDRESS); };
    state = qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Key(addKeys); },
        [&](const CProgramState& s) { return addressBox(s) != nullptr; }, closeMenus);
    ASSERT_TRUE(state && addressBox(*state)) << "the add-blog dialog opened";
    const CProgramState::Win box = *addressBox(*state);
    auto addressText = [](const CProgramState& s) { return s.BoxText(IDC_ADD_BLOG_ADDRESS); };
    state = qvtest::ActUntil(
        pid, stateFile,
        [&] {
            return qvtest::Click(center(box.rect)) && qvtest::Key({"ctrl+a", "BackSpace"}) &&
                   qvtest::TypeText(url);
        },
        [&](const CProgramState& s) { return addressText(s) == url; });
    ASSERT_TRUE(state && addressText(*state) == url) << (state ? addressText(*state) : "");
    const CProgramState::Win* ok = nullptr;
    for (const auto& w : state->wins)
        if (w.top == box.top && w.id == wxID_OK) ok = &w;
    ASSERT_NE(ok, nullptr);
    const wxPoint okAt = center(ok->rect);
    screen("story_process_1_subscribe");
    state = qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Click(okAt); },
        [&](const CProgramState& s) { return !addressBox(s) && s.Item("Title(2/2)"); });
    ASSERT_TRUE(state && state->Item("Title(2/2)")) << "messages: " << copy.Messages();
    EXPECT_TRUE(state->Item("Title(2/2)")->bold);
    EXPECT_NE(copy.Messages().find("添加成功"), std::string::npos) << copy.Messages();
    const int feed = state->Item("Title(2/2)")->blogId;
    EXPECT_EQ(scalar("select count(*) from tbl_Blog where parent_id=0 and id=" +
                     std::to_string(feed) + " and path='" + CDataStore::FormatPathId(feed) + "'"),
              1);
    EXPECT_EQ(scalar("select count(*) from tbl_BlogItem where blog_id=" + std::to_string(feed)), 2);
    EXPECT_EQ(server.AddedFeedUrls(), std::vector<std::string>{url});
    screen("story_process_2_subscribed");

    // A click on the node: its items under their date group.
    ASSERT_TRUE(state->Item("Title(")->placed) << shown(state);
    const wxPoint nodeAt = center(state->Item("Title(")->rect);
    state = qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Click(nodeAt); },
        [&](const CProgramState& s) { return s.ListRow("今天 (2/2)") && itemRows(s).size() == 2; });
    ASSERT_TRUE(state && state->ListRow("今天 (2/2)"))
        << "the feed's items in the list" << shown(state);
    EXPECT_EQ(state->rows.size(), 3u);
    EXPECT_TRUE(state->rows[0].header);
    screen("story_process_3_feed_selected");

    // The server adds an item; F5 on the selected node fetches it, and the
    // list of the feed on show follows.
    items = 3;
    state = qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Key({"F5"}); },
        [&](const CProgramState& s) {
            return s.Item("Title(3/3)") && s.ListRow("今天 (3/3)") && itemRows(s).size() == 3 &&
                   s.StatusText(3).find_first_not_of(' ') == std::string::npos;
        });
    ASSERT_TRUE(state && state->Item("Title(3/3)") && state->ListRow("今天 (3/3)"))
        << "refreshed by F5" << shown(state);
    EXPECT_EQ(scalar("select count(*) from tbl_BlogItem where blog_id=" + std::to_string(feed)), 3);
    EXPECT_FALSE(server.SawAuthorization());
    screen("story_process_4_refreshed");

    // Open the first item: the reading view shows it, the list, the header,
    // the caption and the database have it read.
    std::vector<CProgramState::Row> rows = itemRows(*state);
    ASSERT_TRUE(rows[0].placed && rows[1].placed);
    const std::string readTitle = rows[0].title, deletedTitle = rows[1].title;
    // The titles compare as bytes: the program's own collation of titles is
    // not on this connection.
    auto byTitle = [](const std::string& title) {
        return " where hex(title)=hex('" + title + "')";
    };
    const std::string readId =
        std::to_string(scalar("select id from tbl_BlogItem" + byTitle(readTitle)));
    const wxPoint readAt(rows[0].rect.x + 200, rows[0].rect.y + rows[0].rect.height / 2);
    const wxPoint deleteAt(rows[1].rect.x + 200, rows[1].rect.y + rows[1].rect.height / 2);
    state = qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Click(readAt); },
        [&](const CProgramState& s) {
            const CProgramState::Row* r = s.ListRow(readTitle);
            return r && r->selected && r->read && s.ListRow("今天 (2/3)") && s.Item("Title(2/3)") &&
                   s.hasView && !s.loading && std::to_string(s.contentId) == readId;
        });
    ASSERT_TRUE(state && state->ListRow(readTitle) && state->ListRow(readTitle)->read)
        << "the item opened" << shown(state);
    EXPECT_EQ(std::to_string(state->contentId), readId);
    EXPECT_TRUE(state->Item("Title(2/3)")->bold) << "unread items remain";
    EXPECT_EQ(scalar("select [read] from tbl_BlogItem where id=" + readId), 1);
    screen("story_process_5_read");

    // Delete the second: a click (which opens it, so it is read), then the
    // Delete key; the question is answered yes.
    state = qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Click(deleteAt); },
        [&](const CProgramState& s) {
            const CProgramState::Row* r = s.ListRow(deletedTitle);
            return r && r->selected && r->read && s.ListRow("今天 (1/3)");
        });
    ASSERT_TRUE(state && state->ListRow("今天 (1/3)")) << "the second item opened" << shown(state);
    state = qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Key({"Delete"}); },
        [&](const CProgramState& s) {
            return !s.ListRow(deletedTitle) && s.ListRow("今天 (1/2)") && s.Item("Title(1/2)");
        });
    ASSERT_TRUE(state && state->ListRow("今天 (1/2)") && state->Item("Title(1/2)"))
        << "deleted; messages: " << copy.Messages() << shown(state);
    EXPECT_EQ(itemRows(*state).size(), 2u);
    EXPECT_NE(copy.Messages().find(deletedTitle), std::string::npos)
        << "the question names the item: " << copy.Messages();
    EXPECT_EQ(scalar("select count(*) from tbl_BlogItem where blog_id=" + std::to_string(feed)), 2);
    EXPECT_EQ(scalar("select count(*) from tbl_BlogItem" + byTitle(deletedTitle)), 0);
    screen("story_process_6_deleted");

    ASSERT_EQ(kill(pid, TestExitSignal()), 0);
    EXPECT_EQ(qvtest::CProgramCopy::WaitExit(pid, 30000), 255);

    // Started again: the tree, the list and the marks as they were left.
    // The last run's report goes first: the new run takes the request
    // signal only once it has written its own.
    fs::remove(stateFile);
    pid = copy.Start();
    ASSERT_NE(pid, 0);
    state = qvtest::WaitForState(
        pid, stateFile,
        [&](const CProgramState& s) {
            // Laid out too: the click goes where the row is drawn.
            return started(s) && s.Item("Title(1/2)") && s.Item("Title(1/2)")->placed;
        },
        60000);
    ASSERT_TRUE(state && state->Item("Title(1/2)")) << copy.Errors() << shown(state);
    const wxPoint againAt = center(state->Item("Title(")->rect);
    state = qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Click(againAt); },
        [&](const CProgramState& s) { return s.ListRow("今天 (1/2)") && itemRows(s).size() == 2; });
    ASSERT_TRUE(state && state->ListRow("今天 (1/2)")) << "the list as it was left" << shown(state);
    ASSERT_NE(state->ListRow(readTitle), nullptr);
    EXPECT_TRUE(state->ListRow(readTitle)->read);
    EXPECT_EQ(state->ListRow(deletedTitle), nullptr);
    screen("story_process_7_again");
    ASSERT_EQ(kill(pid, TestExitSignal()), 0);
    EXPECT_EQ(qvtest::CProgramCopy::WaitExit(pid, 30000), 255);
}

}  // namespace
