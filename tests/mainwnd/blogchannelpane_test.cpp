// The blog channel pane in the real main frame: the tree built from the
// database with its captions and pictures, a selected feed's list page in the
// reading view, the tree's commands through the frame's router (with their
// update rules), and the refresh road's busy image and captions. Screenshots
// of the pane are test artifacts.
#include "mainwnd/panes/blogchannelpane.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/webview.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/app/appglobals.h"
#include "core/app/commands.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/idqueuehelper.h"
#include "frametesthome.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/reading/quorvelview.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadAll;

class BlogChannelPaneTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterProgramResources();
        ASSERT_TRUE(m_home.Open({"Style"}));
        m_dir = m_home.Dir();
        m_log = qvtest::PointProgramAt(m_dir, "/qv-blogpane-");
        m_home.App().strStyleDir = (m_dir / "Style").string() + "/";
        ASSERT_TRUE(ExtractHtmlResource(IDR_HTML_DEFAULT_LIST,
                                        (m_dir / "Data" / "default_list.xsl").string()));
        {
            m_home.Settings().ChangeBase([&](CBaseSettings& s) { s.ISSHOWSTYLE = 1; });
            m_home.Settings().ChangeNetwork([&](CNetworkSettings& s) { s.SERVER.clear(); });
        }
        m_home.App().strCaption = "Quorvel";

        CUserInfo alice;
        alice.myuser = "alice", alice.nickname = "爱丽丝", alice.pic = "3";
        ASSERT_TRUE(TestStore().InsertUser(&alice));
        m_news = Add("新闻", 0, true);
        m_tech = Add("科技博客", m_news, false, 2, 5);
        m_diary = Add("日记", 0, false, 1, 1, "alice");
        m_quiet = Add("安静的博客", 0, false, 0, 3);

        m_frame = new CMainFrame(TestStore(), m_home.SharedSettings(), m_home.SharedApp());
        ASSERT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME));
        m_frame->Show();
        ASSERT_TRUE(WaitLaidOut(m_frame)) << "the frame is laid out";
        ASSERT_TRUE(RunQueuedCalls()) << "the frame's start has run";
        m_pane = m_frame->GetBlogChannelPane();
        ASSERT_NE(m_pane, nullptr);
    }
    void TearDown() override {
        if (m_frame) m_frame->Close(true);
        EXPECT_TRUE(RunEventLoopUntil([&] { return !m_frame || !TopLevelStands(m_frame); }, 10000))
            << "the frame is destroyed";
        m_home.Close();
        unsetenv("QV_MESSAGEBOX_LOG");
    }
    int Add(const std::string& title, int parent, bool group, int unread = 0, int total = 0,
            const std::string& owner = "") {
        CBlogNode n;
        n.title = title;
        n.parent_id = parent;
        n.isfolder = group ? 1 : 0;
        n.xml_url = group ? "" : "http://127.0.0.1:9/" + std::to_string(parent) + title;
        n.myuser = owner;
        EXPECT_TRUE(TestStore().InsertBlog(&n));
        for (int i = 0; i < total; ++i) {
            CBlogItem item;
            item.blog_id = n.id;
            item.title = title + "的日记 " + std::to_string(i + 1);
            item.link = "http://127.0.0.1:9/" + std::to_string(n.id) + "/" + std::to_string(i);
            item.description = "<p>第 " + std::to_string(i + 1) + " 篇</p>";
            item.pubdate = CDateTime(2026, 12, 10 + i, 9, 0, 0);
            item.downdate = item.pubdate;
            EXPECT_TRUE(TestStore().InsertItem(&item));
        }
        EXPECT_TRUE(ExecuteSql(
            "update tbl_BlogItem set [read]=1 where id in (select id from tbl_BlogItem where "
            "blog_id=? order by id limit ?)",
            {n.id, total - unread}));
        return n.id;
    }
    std::string Caption(int id) {
        return m_pane->GetTree()->GetItemText(m_pane->GetModel().FindBlogNode(id));
    }
    wxWindow* LeftPane() const { return m_frame->GetPanePage(IDW_BLOG_CHANNEL_PANE); }

    qvtest::CProgramHome m_home{"qv-blogpane"};
    fs::path m_dir, m_log;
    CMainFrame* m_frame = nullptr;
    CBlogChannelPane* m_pane = nullptr;
    int m_news = 0, m_tech = 0, m_diary = 0, m_quiet = 0;
};

}  // namespace

TEST_F(BlogChannelPaneTest, TheTreeShowsTheDatabaseAndASelectedFeedsListPage) {
    CSkinTreeCtrl* tree = m_pane->GetTree();
    EXPECT_EQ(tree->GetId(), IDC_BLOG_TREE);
    EXPECT_TRUE(tree->IsShownOnScreen());
    CBlogTreeModel& model = m_pane->GetModel();
    EXPECT_EQ(Caption(0), "博客树");
    EXPECT_EQ(Caption(m_news), "新闻(2)");
    EXPECT_TRUE(tree->GetItemBold(model.FindBlogNode(m_news)));
    EXPECT_EQ(Caption(m_diary), "(爱丽丝)日记(1/1)");
    EXPECT_EQ(Caption(m_quiet), "安静的博客(0/3)");
    EXPECT_FALSE(tree->GetItemBold(model.FindBlogNode(m_quiet)));
    int image = -1, selected = -1;
    ASSERT_TRUE(tree->GetItemImage(model.FindBlogNode(m_diary), &image, &selected));
    EXPECT_EQ(image, 3);  // the owner's picture
    EXPECT_EQ(model.GetImageBase(), kOwnerPictureCount);
    EXPECT_EQ(tree->GetImageList()->GetImageCount(), kOwnerPictureCount + 5);

    // The group opens on the window's expand, loading its feed.
    EXPECT_EQ(model.FindBlogNode(m_tech), 0u);
    ASSERT_TRUE(tree->Expand(model.FindBlogNode(m_news), TVE_EXPAND));
    EXPECT_EQ(Caption(m_tech), "科技博客(2/5)");
    EXPECT_TRUE(WaitLaidOut(LeftPane()));
    SaveScreenshot(LeftPane(), "blogpane_tree");

    // Nothing selected: the node commands wait; the root cannot be deleted.
    CCommandRouter& router = m_frame->GetCommandRouter();
    EXPECT_FALSE(router.IsEnabled(ID_MARK_ALL_READ));
    tree->SelectItem(model.FindBlogNode(0));
    EXPECT_TRUE(router.IsEnabled(ID_MARK_ALL_READ));
    EXPECT_FALSE(router.IsEnabled(ID_DELETE_BLOG));

    // A group changes nothing; a feed shows its list page.
    const int viewsBefore = m_frame->GetReadingWindowCount();
    tree->SelectItem(model.FindBlogNode(m_news));
    EXPECT_EQ(m_frame->GetReadingWindowCount(), viewsBefore);
    tree->SelectItem(model.FindBlogNode(m_tech));
    EXPECT_TRUE(router.IsEnabled(ID_DELETE_BLOG));
    CQuorvelView* view = m_frame->GetActiveHtmlView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetContentId(), m_tech);
    EXPECT_EQ(view->GetViewMode(), 2);
    // The list page is a program page of the view.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return view->IsProgramPage() && !view->GetWebView()->IsBusy(); }, 10000));
    EXPECT_TRUE(WaitLaidOut(m_frame));
    SaveScreenshot(m_frame, "blogpane_feed_selected");
}

TEST_F(BlogChannelPaneTest, CommandsAskAndTheRefreshRoadRewritesCaptions) {
    CSkinTreeCtrl* tree = m_pane->GetTree();
    CBlogTreeModel& model = m_pane->GetModel();
    tree->SelectItem(model.FindBlogNode(m_diary));
    m_frame->ExecuteCommand(ID_MARK_ALL_READ);  // the logged box answers Yes
    EXPECT_EQ(Caption(m_diary), "(爱丽丝)日记(0/1)");
    EXPECT_NE(ReadAll(m_log).find("确信要将博客: 日记 中的所以日记标记为已读吗？"),
              std::string::npos);

    // The refresh road: busy image while the feed's entry runs, captions
    // rewritten when it finishes.
    m_frame->GetRefreshQueue()->AddID(m_quiet, TRUE);
    ASSERT_EQ(m_frame->GetRefreshQueue()->GetID(), static_cast<DWORD>(m_quiet));
    m_frame->SetBlogNodeBusy(m_quiet);
    int image = -1, selected = -1;
    tree->GetItemImage(model.FindBlogNode(m_quiet), &image, &selected);
    EXPECT_EQ(image, model.GetImageBase() + kBlogImageBusy);
    EXPECT_TRUE(WaitLaidOut(LeftPane()));
    SaveScreenshot(LeftPane(), "blogpane_busy");
    ASSERT_TRUE(ExecuteSql("update tbl_BlogItem set [read]=0 where blog_id=?", {m_quiet}));
    m_frame->GetRefreshQueue()->SetBlog(m_quiet);
    m_frame->GetRefreshQueue()->SetUser(m_quiet);
    m_frame->GetRefreshQueue()->DelID(m_quiet);
    m_frame->RefreshBlogNode(m_quiet, TRUE);
    EXPECT_EQ(Caption(m_quiet), "安静的博客(3/3)");
    tree->GetItemImage(model.FindBlogNode(m_quiet), &image, &selected);
    EXPECT_EQ(image, model.GetImageBase() + kBlogImageFeed);

    // Delete through the router: the feed goes, the root is selected.
    tree->SelectItem(model.FindBlogNode(m_quiet));
    m_frame->ExecuteCommand(ID_DELETE_BLOG);
    EXPECT_EQ(model.FindBlogNode(m_quiet), 0u);
    EXPECT_EQ(tree->GetSelectedItem(), model.FindBlogNode(0));
    CBlogNode row;
    row.id = m_quiet;
    EXPECT_FALSE(TestStore().GetBlog(&row));
    EXPECT_TRUE(WaitLaidOut(LeftPane()));
    SaveScreenshot(LeftPane(), "blogpane_after_delete");
}

TEST_F(BlogChannelPaneTest, APagesSetBlogReadMarksThatFeedAfterTheQuestion) {
    CSkinTreeCtrl* tree = m_pane->GetTree();
    CBlogTreeModel& model = m_pane->GetModel();
    tree->SelectItem(model.FindBlogNode(m_quiet));
    CQuorvelView* view = m_frame->GetActiveHtmlView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return view->IsProgramPage() && !view->GetWebView()->IsBusy(); }, 10000));
    auto call = [&](int id) {
        std::string out;
        // The script has run once its value is back; what its call queued
        // runs next.
        EXPECT_TRUE(
            view->RunScript("window.external.SetBlogRead(" + std::to_string(id) + "); 'ok'", &out));
        EXPECT_EQ(out, "ok");
        EXPECT_TRUE(RunQueuedCalls());
    };
    // A feed that is not in the tree (inside a closed group) and an unknown
    // id change nothing and ask nothing.
    call(m_tech);
    call(987654);
    EXPECT_EQ(ReadAll(m_log).find("标记为已读"), std::string::npos);
    // The page's own call on a feed of the tree: the question, then the mark.
    call(m_diary);
    ASSERT_TRUE(RunEventLoopUntil([&] { return Caption(m_diary) == "(爱丽丝)日记(0/1)"; }, 5000));
    EXPECT_NE(ReadAll(m_log).find("确信要将博客: 日记 中的所以日记标记为已读吗？"),
              std::string::npos);
    ASSERT_TRUE(tree->Expand(model.FindBlogNode(m_news), TVE_EXPAND));
    EXPECT_EQ(Caption(m_tech), "科技博客(2/5)");
}
