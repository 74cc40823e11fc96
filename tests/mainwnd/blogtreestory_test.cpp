// A user's first session with the blog tree, in the real main frame with
// loopback feed servers and the account-server double: import an OPML list
// of three feeds (one in GBK, one Atom, one that answers 404), refresh them
// all, see the counts in the captions, the owner the server names and the
// warning for the 404 in the status bar, select a feed and see its list page
// in the reading view, mark it read and see its caption change. Screenshots
// of every step are test artifacts. The story runs twice: in this process,
// and in the real program driven from outside with keys and clicks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/modalhook.h>
#include <wx/statusbr.h>
#include <wx/webview.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "account/publishblogdialog.h"
#include "accountserver.h"
#include "core/app/appglobals.h"
#include "core/app/commands.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/transport/httptransport.h"
#include "desktopprogram.h"
#include "feeds/idqueuehelper.h"
#include "feeds/opmlexchange.h"
#include "frametesthome.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/app/teststate.h"
#include "mainwnd/dialogs/importexportdlg.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/panes/blogchannelpane.h"
#include "mainwnd/reading/quorvelview.h"
#include "media/upload/mediauploaddialog.h"
#include "platform/codepage.h"
#include "programcopy.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadAll;

// The literal is UTF-8 in this source although its XML declaration says gb2312, so it has to go
// through Utf8ToGbk before it is served; sent as it stands, its bytes would contradict the
// declaration. Its two items give the (2/2) the tests wait for.
const char* const kGbkFeed =
    "<?xml version=\"1.0\" encoding=\"gb2312\"?><rss version=\"2.0\"><channel>"
    "<title>中文博客</title><link>http://127.0.0.1:9/cn</link><description>国内</description>"
    "<item><title>第一篇日记</title><link>http://127.0.0.1:9/cn/1</link>"
    "<pubDate>Mon, 14 Dec 2026 08:00:00 +0800</pubDate><description>你好</description></item>"
    "<item><title>第二篇日记</title><link>http://127.0.0.1:9/cn/2</link>"
    "<pubDate>Tue, 15 Dec 2026 08:00:00 +0800</pubDate><description>再见</description></item>"
    "</channel></rss>";

// Served without conversion, since the literal already is the UTF-8 its declaration names. Each of
// the three entries has its own id and link, and the captions count them as (3/3).
const char* const kAtomFeed =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">"
    "<title>Atom Notes</title><link href=\"http://127.0.0.1:9/atom\"/>"
    "<updated>2026-12-15T08:00:00Z</updated><id>urn:atom-notes</id>"
    "<entry><title>Entry one</title><link href=\"http://127.0.0.1:9/atom/1\"/>"
    "<id>urn:1</id><updated>2026-12-15T08:00:00Z</updated><summary>One</summary></entry>"
    "<entry><title>Entry two</title><link href=\"http://127.0.0.1:9/atom/2\"/>"
    "<id>urn:2</id><updated>2026-12-15T09:00:00Z</updated><summary>Two</summary></entry>"
    "<entry><title>Entry three</title><link href=\"http://127.0.0.1:9/atom/3\"/>"
    "<id>urn:3</id><updated>2026-12-15T10:00:00Z</updated><summary>Three</summary></entry>"
    "</feed>";

// The home is declared first, so it is destroyed after the two servers. The frame is only a raw
// pointer here: TearDown closes it, and wxWidgets destroys it from the event loop, so nothing in
// the fixture deletes it.
class BlogTreeStoryTest : public testing::Test {
protected:
    // The order matters: home, settings and server replies are all in place before the frame is
    // built on them. A fatal assertion on the way leaves m_frame null, which TearDown allows for.
    void SetUp() override {
        RegisterProgramResources();
        ASSERT_TRUE(m_home.Open({"Style"}));
        m_dir = m_home.Dir();
        // The publishing test reads the program's announcement from the log at this path.
        m_log = qvtest::PointProgramAt(m_dir, "/qv-story-");
        m_home.App().strStyleDir = (m_dir / "Style").string() + "/";
        ASSERT_TRUE(ExtractHtmlResource(IDR_HTML_DEFAULT_LIST,
                                        (m_dir / "Data" / "default_list.xsl").string()));
        // A request that hangs gives up after about five seconds, well inside the 30000 ms the
        // import test allows for the refresh queue to empty.
        CHttpTransportOptions o;
        o.connectTimeoutSeconds = 5;
        o.lowSpeedSeconds = 5;
        m_home.Settings().Transport().SetOptions(o);
        {
            m_home.Settings().ChangeBase([&](CBaseSettings& s) { s.ISSHOWSTYLE = 1; });
            // Account requests go to the loopback double and directly, with the proxy off. The
            // process test sets the same SERVER value as a database row, because it cannot reach
            // into the other process.
            m_home.Settings().ChangeNetwork([&](CNetworkSettings& s) {
                s.SERVER = m_account.BaseUrl();
                s.ISPROXY = 0;
            });
        }
        m_home.App().strCaption = "Quorvel";

        m_feeds.SetReply("/cn.xml", 200, "text/xml", Utf8ToGbk(kGbkFeed));
        m_feeds.SetReply("/atom.xml", 200, "application/atom+xml", kAtomFeed);
        // The 404 comes with an HTML body, so the refresh has to go by the status and not by
        // whether something was received.
        m_feeds.SetReply("/gone.xml", 404, "text/html", "<html><body>Not Found</body></html>");
        qvtest::CServerAccount alice;
        alice.nickname = "爱丽丝";
        alice.pic = "5";
        m_account.AddAccount("alice", alice);
        // The owner is tied to the full feed address, so it has to be built from the running
        // server's Url(). After a refresh the nickname stands in front of the title, as in
        // "(爱丽丝)Atom Notes(3/3)".
        m_account.SetFeedOwner(m_feeds.Url("/atom.xml"), "alice");

        m_frame = new CMainFrame(TestStore(), m_home.SharedSettings(), m_home.SharedApp());
        ASSERT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME));
        m_frame->Show();
        ASSERT_TRUE(WaitLaidOut(m_frame)) << "the frame is laid out";
        // Calls the frame queued while starting are run here; otherwise they would run in the
        // middle of a test, at its first event loop.
        ASSERT_TRUE(RunQueuedCalls()) << "the frame's start has run";
        m_pane = m_frame->GetBlogChannelPane();
        ASSERT_NE(m_pane, nullptr);
    }
    // GoogleTest calls this even when SetUp ended in a fatal assertion, hence the null checks.
    void TearDown() override {
        if (m_frame) m_frame->Close(true);
        // Close only schedules the destruction, so the loop has to run until the window is gone.
        // The home is closed after that, because the frame was built on its store and settings.
        // m_frame is not cleared and must not be followed any more.
        EXPECT_TRUE(RunEventLoopUntil([&] { return !m_frame || !TopLevelStands(m_frame); }, 10000))
            << "the frame is destroyed";
        m_home.Close();
        // The environment belongs to the whole test process, so the variable would carry over into
        // later tests.
        unsetenv("QV_MESSAGEBOX_LOG");
    }
    // Finds a feed by its exact address and gives 0 when no row matches. Callers must check for
    // that, because FindBlogNode(0) is the root and a lookup with 0 would seem to succeed.
    int FeedId(const std::string& path) {
        std::vector<DWORD> ids;
        TestStore().GetBlogIds(0, &ids);
        for (DWORD id : ids) {
            CBlogNode row;
            row.id = static_cast<int>(id);
            if (TestStore().GetBlog(&row) && row.xml_url == m_feeds.Url(path)) return row.id;
        }
        return 0;
    }
    // The item is looked up anew on every call, because an import rebuilds the tree and a kept
    // HTREEITEM would then belong to a deleted item.
    std::string Caption(int id) {
        return m_pane->GetTree()->GetItemText(m_pane->GetModel().FindBlogNode(id));
    }
    std::string Status() { return m_frame->GetStatusBar()->GetStatusText(0).utf8_string(); }

    qvtest::CProgramHome m_home{"qv-story"};
    fs::path m_dir, m_log;
    qvtest::CTestHttpServer m_feeds;
    qvtest::CAccountServer m_account;
    CMainFrame* m_frame = nullptr;
    CBlogChannelPane* m_pane = nullptr;
};

}  // namespace

// Everything is driven through the frame's commands and the tree control. Where a result must be
// ready when the call returns, it is checked at once; only network work and page loading get an
// event loop with a time limit.
TEST_F(BlogTreeStoryTest, ImportRefreshReadAndMarkRead) {
    // Import: three feeds, the tree rebuilt from the database.
    const fs::path opml = m_dir / "list.opml";
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before the import opens it.
    std::ofstream(opml) << "<?xml version=\"1.0\" encoding=\"utf-8\"?><opml version=\"1.0\"><body>"
                        << "<outline text=\"中文博客\" type=\"rss\" xmlUrl=\""
                        << m_feeds.Url("/cn.xml") << "\"/>"
                        << "<outline text=\"Atom Notes\" type=\"rss\" xmlUrl=\""
                        << m_feeds.Url("/atom.xml") << "\"/>"
                        << "<outline text=\"消失的博客\" type=\"rss\" xmlUrl=\""
                        << m_feeds.Url("/gone.xml") << "\"/></body></opml>";
    // No event loop runs between the import and the first captions, so the tree must be up to date
    // when this returns.
    ASSERT_TRUE(ImportOpmlFile(TestStore(), opml.string(), RefreshBlogTreeCallback, 0));
    const int cn = FeedId("/cn.xml"), atom = FeedId("/atom.xml"), gone = FeedId("/gone.xml");
    ASSERT_TRUE(cn && atom && gone);
    EXPECT_EQ(Caption(cn), "中文博客(0/0)");
    EXPECT_TRUE(WaitLaidOut(m_frame));
    SaveScreenshot(m_frame, "story_1_imported");

    // Refresh every feed: counts in the captions, the owner, the warning.
    m_frame->ExecuteCommand(ID_REFRESH_ALL_BLOGS);
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return m_frame->GetRefreshQueue()->GetCount() == 0; }, 30000));
    // The last feed's captions and the warning follow the queue's end.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            // The three conditions are awaited together, since captions and warning can arrive in
            // any order once the queue is empty.
            return Caption(cn) == "中文博客(2/2)" && Caption(atom) == "(爱丽丝)Atom Notes(3/3)" &&
                   Status().find("警告：更新博客 消失的博客 信息失败!!") != std::string::npos;
        },
        10000));
    // These repeat the awaited conditions one at a time: if the wait ran out, they show which
    // caption is wrong and what it says.
    EXPECT_EQ(Caption(cn), "中文博客(2/2)");
    EXPECT_EQ(Caption(atom), "(爱丽丝)Atom Notes(3/3)");
    // The failed feed keeps its node and its title; it just has no items.
    EXPECT_EQ(Caption(gone), "消失的博客(0/0)");
    EXPECT_TRUE(m_pane->GetTree()->GetItemBold(m_pane->GetModel().FindBlogNode(cn)));
    EXPECT_NE(Status().find("警告：更新博客 消失的博客 信息失败!!"), std::string::npos) << Status();
    // Nobody is logged on in this story, so no request to the account server may carry an
    // authorization, not even the one that brings the owner's name.
    EXPECT_FALSE(m_account.SawAuthorization());
    SaveScreenshot(m_frame, "story_2_refreshed");

    // Select the GBK feed: its list page in the reading view.
    m_pane->GetTree()->SelectItem(m_pane->GetModel().FindBlogNode(cn));
    CQuorvelView* view = m_frame->GetActiveHtmlView();
    ASSERT_NE(view, nullptr);
    // The view takes over the feed's id and mode within the selection itself; only the page needs
    // the loop below.
    EXPECT_EQ(view->GetContentId(), cn);
    EXPECT_EQ(view->GetViewMode(), 2);
    // Both conditions are needed: a view that is not busy may simply not have started loading yet.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return view->IsProgramPage() && !view->GetWebView()->IsBusy(); }, 10000));
    EXPECT_TRUE(WaitLaidOut(m_frame));
    SaveScreenshot(m_frame, "story_3_feed_selected");

    // Mark it read (the logged question answers Yes).
    m_frame->ExecuteCommand(ID_MARK_ALL_READ);
    // Marking and recounting are finished when the command returns. Only the first number falls,
    // from (2/2) to (0/2), because the items stay; with no unread item left the caption loses its
    // bold face.
    EXPECT_EQ(Caption(cn), "中文博客(0/2)");
    EXPECT_FALSE(m_pane->GetTree()->GetItemBold(m_pane->GetModel().FindBlogNode(cn)));
    EXPECT_TRUE(WaitLaidOut(m_frame));
    SaveScreenshot(m_frame, "story_4_marked_read");
}

// The same story in the real program, driven from outside as a user drives
// it: keys and clicks on the display, a desktop with a window manager, the
// account server in the settings, and the refresh tick made short so that
// the imported feeds, due at once, refresh at its first run after the import.
TEST(BlogTreeStoryProcess, ImportRefreshReadAndMarkReadInTheRealProgram) {
    using qvtest::CProgramState;
    // Declared first, so it is destroyed last, after the program copy, the servers and the window
    // manager.
    qvtest::CPointerBack pointerBack;
    qvtest::CDesktopProgram wm({"openbox", "--sm-disable"});
    ASSERT_TRUE(wm.Started()) << "openbox is part of the test packages";
    // A started process does not yet manage windows. The story later waits for a maximized frame,
    // which depends on a window manager being in charge.
    ASSERT_TRUE(qvtest::WaitUntil([] { return qvtest::HasWindowManager(); }, 10000));
    qvtest::CTestHttpServer feeds;
    feeds.SetReply("/cn.xml", 200, "text/xml", Utf8ToGbk(kGbkFeed));
    feeds.SetReply("/atom.xml", 200, "application/atom+xml", kAtomFeed);
    feeds.SetReply("/gone.xml", 404, "text/html", "<html><body>Not Found</body></html>");
    qvtest::CAccountServer account;
    qvtest::CServerAccount alice;
    alice.nickname = "爱丽丝";
    alice.pic = "5";
    account.AddAccount("alice", alice);
    account.SetFeedOwner(feeds.Url("/atom.xml"), "alice");

    qvtest::CProgramCopy copy;
    // The settings are written before the program starts, since it is a separate process with its
    // own copy of the database. The && makes either failed write fail the assertion.
    ASSERT_TRUE(copy.EditDatabase([&] {
        return qvtest::CProgramCopy::SetSetting("_KX_NETWORKSET", "SERVER", account.BaseUrl()) &&
               qvtest::CProgramCopy::SetSetting("_KX_BASESET", "ISSHOWSTYLE", "1");
    }));
    const fs::path opml = copy.root / "list.opml";
    std::ofstream(opml) << "<?xml version=\"1.0\" encoding=\"utf-8\"?><opml version=\"1.0\"><body>"
                        << "<outline text=\"中文博客\" type=\"rss\" xmlUrl=\""
                        << feeds.Url("/cn.xml") << "\"/>"
                        << "<outline text=\"Atom Notes\" type=\"rss\" xmlUrl=\""
                        << feeds.Url("/atom.xml") << "\"/>"
                        << "<outline text=\"消失的博客\" type=\"rss\" xmlUrl=\""
                        << feeds.Url("/gone.xml") << "\"/></body></opml>";
    const fs::path stateFile = copy.root / "state.txt";
    // The environment is handed over at the start, so both variables must be set before Start().
    // The state file is how the test sees into the program: the waits below read it.
    copy.childEnv = {{"QV_TEST_STATE_FILE", stateFile.string()},
                     {"QV_TEST_JOB_TIMES", ",1000/1000"}};
    const pid_t pid = copy.Start();
    ASSERT_NE(pid, 0);
    // The frame lives in another process and there is no wxWindow for it here, so the whole
    // display is captured. The state itself is not used; asking for it only makes sure the program
    // has got that far.
    auto screen = [&](const char* name) {
        qvtest::RequestState(pid, stateFile);  // the screen has caught up
        SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()), name);
    };

    // Started: the first reading window shows the account server's page.
    auto state = qvtest::WaitForState(
        pid, stateFile,
        [&](const CProgramState& s) {
            // The address is part of the condition because an empty view that has not begun to
            // load would also count as not loading.
            return s.hasFrame && s.maximized && s.hasView && !s.loading &&
                   s.address.find(account.BaseUrl()) != std::string::npos;
        },
        60000);
    ASSERT_TRUE(state && state->hasView && state->maximized) << copy.Errors();
    EXPECT_NE(state->address.find(account.BaseUrl()), std::string::npos) << state->address;
    screen("story_process_1_started");

    // Import through the menu bar: 博客管理, 导入导出, 从本地文件导入; the
    // path typed into the dialog and its import button clicked.
    auto closeMenus = [] { qvtest::Key({"Escape", "Escape", "Escape"}); };
    // The keys are derived from the menus the program reports and are not spelled out here, so a
    // moved menu entry does not break the test. An empty list means the command cannot be reached.
    const std::vector<std::string> importKeys = state->MenuKeys(ID_IMPORT_BLOGS);
    ASSERT_FALSE(importKeys.empty()) << "the import command is in reach";
    // The path box exists only while the import dialog is open, so its presence shows that the
    // dialog opened and its absence, further down, that it closed.
    auto pathBox = [](const CProgramState& s) { return s.Control(IDC_EXCHANGE_PATH); };
    state = qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Key(importKeys); },
        [&](const CProgramState& s) { return pathBox(s) != nullptr; }, closeMenus);
    ASSERT_TRUE(state && pathBox(*state)) << "the import dialog opened";
    // Copied, because the pointer leads into the current state, and that is replaced by the next
    // ActUntil.
    const CProgramState::Win box = *pathBox(*state);
    auto pathText = [](const CProgramState& s) { return s.BoxText(IDC_EXCHANGE_PATH); };
    state = qvtest::ActUntil(
        pid, stateFile,
        [&] {
            // The click goes to the middle of the box to give it the focus: a box at (100, 40)
            // sized 200 by 20 is clicked at (200, 50).
            return qvtest::Click(box.rect.GetPosition() + box.rect.GetSize() / 2) &&
                   qvtest::TypeText(opml.string());
        },
        [&](const CProgramState& s) { return pathText(s) == opml.string(); },
        [] {
            // Empties the box before another try; otherwise the path would be typed behind what is
            // left of the last one and never match exactly.
            qvtest::Key({"ctrl+a", "BackSpace"});
        });
    ASSERT_TRUE(state && pathText(*state) == opml.string()) << (state ? pathText(*state) : "");
    const CProgramState::Win* ok = nullptr;
    // The button is matched by its top-level window as well as its id, because other windows may
    // have a wxID_OK of their own.
    for (const auto& w : state->wins)
        if (w.top == box.top && w.id == wxID_OK) ok = &w;
    ASSERT_NE(ok, nullptr);
    // Worked out now, while ok still points into the state it was found in.
    const wxPoint okAt = ok->rect.GetPosition() + ok->rect.GetSize() / 2;
    screen("story_process_2_import_dialog");
    // The dialog closed and all three feeds arrived (a caption may carry its
    // owner in front by now: the refresh runs every second).
    auto feedShown = [](const CProgramState& s, const std::string& title) {
        // The bracket after the title marks the start of the counts. The search is for a part of
        // the caption, so "中文博客(0/0)" and "(爱丽丝)Atom Notes(3/3)" both match, whether or not the
        // refresh has already run.
        for (const auto& t : s.tree)
            if (t.caption.find(title + "(") != std::string::npos) return true;
        return false;
    };
    auto imported = [&](const CProgramState& s) {
        return !pathBox(s) && feedShown(s, "中文博客") && feedShown(s, "Atom Notes") &&
               feedShown(s, "消失的博客");
    };
    state = qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Click(okAt); }, imported);
    ASSERT_TRUE(state && imported(*state))
        << "the dialog closed and all feeds arrived; messages: " << copy.Messages();
    EXPECT_NE(copy.Messages().find("导入"), std::string::npos) << copy.Messages();

    // The next tick refreshes the three: counts, the owner, the warning.
    state = qvtest::WaitForState(pid, stateFile, [](const CProgramState& s) {
        // No command is sent for this refresh; the test only waits for the program's own timer.
        return s.Item("中文博客(2/2)") && s.Item("(爱丽丝)Atom Notes(3/3)") &&
               s.Item("消失的博客(0/0)") && s.StatusText(0).find("消失的博客") != std::string::npos;
    });
    ASSERT_TRUE(state);
    ASSERT_NE(state->Item("中文博客(2/2)"), nullptr);
    EXPECT_TRUE(state->Item("中文博客(2/2)")->bold);
    EXPECT_NE(state->Item("(爱丽丝)Atom Notes(3/3)"), nullptr);
    EXPECT_NE(state->Item("消失的博客(0/0)"), nullptr);
    EXPECT_NE(state->StatusText(0).find("警告：更新博客 消失的博客 信息失败!!"), std::string::npos)
        << state->StatusText(0);
    EXPECT_FALSE(account.SawAuthorization());
    screen("story_process_3_refreshed");

    // A click on the GBK feed: its list page in the reading view.
    const CProgramState::TreeItem* cn = state->Item("中文博客(");
    ASSERT_TRUE(cn->placed);
    // Id and position are copied before the click, since cn points into the state that the click's
    // result replaces.
    const int cnId = cn->blogId;
    const wxPoint cnAt = cn->rect.GetPosition() + cn->rect.GetSize() / 2;
    state = qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Click(cnAt); },
        [&](const CProgramState& s) {
            // The content id ties the page to the clicked feed; the start page still on show would
            // not satisfy this.
            return s.hasView && s.contentId == cnId && s.viewMode == 2 && s.programPage &&
                   !s.loading;
        });
    ASSERT_TRUE(state && state->contentId == cnId) << "the feed's page in the reading view";
    EXPECT_EQ(state->viewMode, 2);
    EXPECT_TRUE(state->programPage);
    screen("story_process_4_feed_selected");

    // Mark it read from the menu bar (the question is answered yes).
    const std::vector<std::string> markKeys = state->MenuKeys(ID_MARK_ALL_READ);
    ASSERT_FALSE(markKeys.empty()) << "mark read is in reach";
    // Repeating the keys does no harm: marking a feed that is already read leaves it at (0/2).
    state = qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Key(markKeys); },
        [](const CProgramState& s) { return s.Item("中文博客(0/2)") != nullptr; }, closeMenus);
    ASSERT_TRUE(state && state->Item("中文博客(0/2)")) << copy.Messages();
    EXPECT_FALSE(state->Item("中文博客(0/2)")->bold);
    EXPECT_NE(state->Item("(爱丽丝)Atom Notes(3/3)"), nullptr) << "the other feeds keep theirs";
    screen("story_process_5_marked_read");

    // A successful kill only says that the signal was sent. Whether the program really ends, and
    // with which status, is checked by the wait below.
    ASSERT_EQ(kill(pid, TestExitSignal()), 0);
    EXPECT_EQ(qvtest::CProgramCopy::WaitExit(pid, 30000), 255);
}

// The command is run twice, logged off and logged on, and the hook counts the dialogs. The count
// must stay at 0 the first time and reach 1 the second.
TEST_F(BlogTreeStoryTest, TheMultimediaCommandOpensItsDialogWithTheServersTypes) {
    // The dialog is caught as it goes modal: what it shows by then is what
    // its user would see.
    class CCatch : public wxModalDialogHook {
    public:
        std::vector<std::string> types;
        int opened = 0;

    protected:
        // Returning anything but wxID_NONE makes ShowModal return that value without showing the
        // dialog, so the test never blocks. While the hook is registered this cancels every modal
        // dialog that goes through it, but only the upload dialog is counted.
        int Enter(wxDialog* dialog) override {
            if (auto* dlg = dynamic_cast<CMediaUploadDialog*>(dialog)) {
                ++opened;
                wxChoice* list = dlg->GetSelectPage()->GetTypeList();
                for (unsigned i = 0; i < list->GetCount(); ++i)
                    types.push_back(list->GetString(i).utf8_string());
            }
            return wxID_CANCEL;
        }
        // Pure virtual in wxModalDialogHook, so it needs a body even though there is nothing to
        // do.
        void Exit(wxDialog*) override {}
    } hook;
    hook.Register();
    // Builds one entry of the server's list. The text is turned into GBK first and then into
    // Base64, whose alphabet has no quotes or angle brackets, so neither the attribute nor the
    // element needs escaping.
    auto item = [](int id, const std::string& filter, const std::string& caption) {
        return "<ITEM ID='" + std::to_string(id) + "' VALUE='" +
               qvtest::TestBase64(Utf8ToGbk(filter)) + "'>" +
               qvtest::TestBase64(Utf8ToGbk(caption)) + "</ITEM>";
    };
    // The ids 4 and 9 differ from the positions 0 and 1 in the list, and the captions are expected
    // in the order sent.
    m_account.SetMediaTypes(item(4, "音乐|*.mp3", "音乐") + item(9, "视频|*.avi", "视频"));
    CCommandRouter& router = m_frame->GetCommandRouter();
    EXPECT_FALSE(router.IsEnabled(ID_EDIT_MEDIA));
    // Run directly although it is disabled, to show that the command itself refuses and not just
    // its menu entry.
    m_frame->ExecuteCommand(ID_EDIT_MEDIA);
    EXPECT_EQ(hook.opened, 0) << "logged off, the command does nothing";
    // The server has to know the session under the same GUID that the settings are given below.
    m_account.AddSession("GUID-ALICE", "alice");
    {
        m_home.Settings().ChangeLogon([&](CLogonSettings& s) {
            s.USERID = "alice";
            s.USERGUID = "GUID-ALICE";
        });
    }
    EXPECT_TRUE(router.IsEnabled(ID_EDIT_MEDIA));
    m_frame->ExecuteCommand(ID_EDIT_MEDIA);
    hook.Unregister();
    EXPECT_EQ(hook.opened, 1);
    EXPECT_EQ(hook.types, std::vector<std::string>({"音乐", "视频"}));
}

TEST_F(BlogTreeStoryTest, PublishingMyBlogAddsOneNodeAndAnnouncesIt) {
    CCommandRouter& router = m_frame->GetCommandRouter();
    EXPECT_FALSE(router.IsEnabled(ID_PUBLISH_BLOG));
    m_account.AddSession("GUID-ALICE", "alice");
    {
        m_home.Settings().ChangeLogon([&](CLogonSettings& s) {
            s.USERID = "alice";
            s.USERGUID = "GUID-ALICE";
        });
    }
    // The logon settings alone switch these on; no restart or event loop lies in between. The id
    // is printed because the loop would otherwise not tell which command failed.
    for (UINT id : {ID_DOWNLOAD_BLOGS, ID_UPLOAD_BLOGS, ID_DOWNLOAD_FAVORITES, ID_UPLOAD_FAVORITES,
                    ID_EDIT_BASIC_INFO, ID_EDIT_PICTURE, ID_EDIT_DETAILS, ID_EDIT_PASSWORD,
                    ID_MY_BLOG_PROPERTIES, ID_PUBLISH_BLOG, ID_EDIT_MEDIA})
        EXPECT_TRUE(router.IsEnabled(id)) << id;
    m_frame->ExecuteCommand(ID_PUBLISH_BLOG);
    // The dialog is not modal: the command returns while it is open, so the test can work on it
    // directly.
    auto* dlg = dynamic_cast<CPublishBlogDialog*>(m_frame->GetPublishDialog());
    ASSERT_NE(dlg, nullptr);
    // A second command only brings the open dialog forward.
    m_frame->ExecuteCommand(ID_PUBLISH_BLOG);
    EXPECT_EQ(m_frame->GetPublishDialog(), dlg);

    CSkinTreeCtrl* tree = m_pane->GetTree();
    const HTREEITEM root = m_pane->GetModel().FindBlogNode(0);
    const int before = tree->GetChildCount(root);
    const std::string url = m_feeds.Url("/cn.xml");
    const std::string list = url + "\r\n";
    // The data is put into the drop target as a drag source would leave it, and then delivered
    // without a mouse. A URI list ends its lines with CR LF, which must not reach the address box.
    dlg->GetLinkDropTarget()->GetComposite()->SetData(CLinkDropTarget::UriListFormat(), list.size(),
                                                      list.data());
    ASSERT_EQ(dlg->GetLinkDropTarget()->DeliverReceivedData(), wxDragCopy);
    EXPECT_EQ(dlg->GetAddressEdit()->GetValue().utf8_string(), url);
    // Publishing finishes in the event loop, and the frame then gives up its dialog. From there on
    // dlg is stale, which is why it is fetched again for the second round.
    dlg->OnOK();
    EXPECT_TRUE(RunEventLoopUntil([&] { return m_frame->GetPublishDialog() == nullptr; }))
        << "the dialog closes once published";
    EXPECT_NE(ReadAll(m_log).find("发布成功"), std::string::npos);
    const int id = FeedId("/cn.xml");
    // Without this check an id of 0 would pass the next one, since it finds the root.
    ASSERT_GT(id, 0);
    EXPECT_NE(m_pane->GetModel().FindBlogNode(id), 0u);
    EXPECT_EQ(tree->GetChildCount(root), before + 1);
    CBlogNode row;
    row.id = id;
    ASSERT_TRUE(TestStore().GetBlog(&row));
    // The owner is the logged-on USERID, and the new feed goes to the top level.
    EXPECT_EQ(row.myuser, "alice");
    EXPECT_EQ(row.parent_id, 0);

    // Published again: announced again, still one node.
    m_frame->ExecuteCommand(ID_PUBLISH_BLOG);
    dlg = dynamic_cast<CPublishBlogDialog*>(m_frame->GetPublishDialog());
    ASSERT_NE(dlg, nullptr);
    dlg->GetAddressEdit()->SetValue(wxString::FromUTF8(url));
    dlg->OnOK();
    // Announced, and the dialog gone, before the tree is counted.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            return m_account.PublishedFeeds().size() == 2u &&
                   m_frame->GetPublishDialog() == nullptr;
        },
        10000));
    // before still holds the count from the start of the test, so one more means that both rounds
    // together added a single node.
    EXPECT_EQ(tree->GetChildCount(root), before + 1);
    EXPECT_EQ(m_account.PublishedFeeds().size(), 2u);
}
