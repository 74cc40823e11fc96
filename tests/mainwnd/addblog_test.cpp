// The add-blog dialog and the blog-group and interval dialogs. Headless:
// the clipboard rule (case kept, only the address), the one address form,
// the OPML clean-up, the report body, the reply outcomes against a real
// database, the interval text and the interval dialog's opening state.
// Windows, in the real main frame against a loopback feed and account
// server: subscribing shows the feed in the tree and reports it; a stored
// address, a failed download and a dialog closed while downloading; the
// clipboard; a new group; a group's interval. Screenshots are artifacts.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/clipbrd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "accountserver.h"
#include "core/app/appglobals.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/asynchttprequest.h"
#include "feeds/idqueuehelper.h"
#include "frametesthome.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/dialogs/addblogdlg.h"
#include "mainwnd/dialogs/bloggroupdlg.h"
#include "mainwnd/panes/blogchannelpane.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

// Two items, so a stored copy gives a row count of 2 and the tree caption "Loopback(2/2)".
const char kRss[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel>"
    "<title>Loopback</title><link>http://127.0.0.1/</link><description>d</description>"
    "<item><title>第一篇</title><link>http://127.0.0.1/1</link></item>"
    "<item><title>第二篇</title><link>http://127.0.0.1/2</link></item>"
    "</channel></rss>";
// The stylesheet line is a second processing instruction, which gives CleanOpmlReply something to
// cut. The two outlines become two feeds on import.
const char kOpml[] =
    "<?xml version=\"1.0\"?>\r\n<?xml-stylesheet href=\"x.xsl\"?>\r\n"
    "<opml version='1.0'><head><title>list</title></head><body>"
    "<outline text='甲' type='rss' xmlUrl='http://opml.test/a'/>"
    "<outline text='乙' type='rss' xmlUrl='http://opml.test/b'/></body></opml>";

TEST(AddBlogRules, AddressesFromTheClipboardAndAsTyped) {
    const std::pair<const char*, const char*> clipboard[] = {
        {"See HTTP://X.com/Feed now", "HTTP://X.com/Feed"},
        {"https://a.example/Rss.aspx?u=B\r\nmore", "https://a.example/Rss.aspx?u=B"},
        {"<a href=\"http://b.example/atom\">", "http://b.example/atom"},
        {"no address here", "http://"},
        {"", "http://"},
    };
    for (auto [text, want] : clipboard) EXPECT_EQ(ClipboardFeedAddress(text), want) << text;
    // Blanks and the tab go first, then a single trailing slash: "feed//" keeps one of its two. A
    // trailing backslash is treated the same way.
    EXPECT_EQ(NormalizeFeedAddress("  http://a.example/feed//\t"), "http://a.example/feed/");
    EXPECT_EQ(NormalizeFeedAddress("http://a.example/feed\\"), "http://a.example/feed");
    EXPECT_EQ(NormalizeFeedAddress("/"), "");
    for (const char* ok : {"http://a.example/x", "HTTPS://a.example"})
        EXPECT_TRUE(IsDownloadableFeedAddress(ok)) << ok;
    for (const char* bad : {"http://", "file:///etc/passwd", "ftp://a.example/", "http:///x",
                            "javascript:alert(1)", ""})
        EXPECT_FALSE(IsDownloadableFeedAddress(bad)) << bad;
}

TEST(AddBlogRules, OpmlCleanUpAndTheReport) {
    // rfind with position 0 can match at the very start alone, so this checks that everything
    // before the opml element is gone.
    EXPECT_EQ(CleanOpmlReply(kOpml).rfind("<opml version='1.0'>", 0), 0u);
    // One declaration only, or no opml after the second: unchanged.
    const std::string plain = "<?xml version=\"1.0\"?><opml/>";
    EXPECT_EQ(CleanOpmlReply(plain), plain);
    const std::string rss = "<?xml version=\"1.0\"?><?xml-stylesheet?><rss/>";
    EXPECT_EQ(CleanOpmlReply(rss), rss);
    // Base64 of the GBK bytes of "http://例子.cn/" (例 C0FD, 子 D7D3).
    EXPECT_EQ(FormatAddedFeedReport("http://例子.cn/"),
              "<INFO>\r\n<URL>aHR0cDovL8D919MuY24v</URL>\r\n</INFO>");
}

TEST(BlogGroupRules, IntervalTextAndOpeningState) {
    // Leading digits count and the rest is dropped, so "12abc" gives 12. Text without leading
    // digits and negative numbers give 0. Values above the maximum are clamped, including
    // 99999999999, which does not fit in a 32-bit int.
    const std::pair<const char*, int> texts[] = {{"15", 15},
                                                 {"12abc", 12},
                                                 {"abc", 0},
                                                 {"0", 0},
                                                 {"", 0},
                                                 {"-5", 0},
                                                 {"99999999999", kMaxIntervalMinutes},
                                                 {"525601", kMaxIntervalMinutes}};
    for (auto [text, want] : texts) EXPECT_EQ(ParseIntervalMinutes(text), want) << text;
    // The arguments are whether the node is a group, its own minutes and the system's minutes. A
    // feed with 45 of its own opens on 45 with the edit enabled.
    const CIntervalDialogState own = InitialIntervalState(false, 45, 30);
    EXPECT_FALSE(own.systemChecked);
    EXPECT_TRUE(own.editEnabled);
    EXPECT_EQ(own.minutes, 45);
    EXPECT_TRUE(own.leadLabelShown);
    // Zero means the feed has no interval of its own, so the dialog shows the system's 30 and
    // locks the edit.
    const CIntervalDialogState none = InitialIntervalState(false, 0, 30);
    EXPECT_TRUE(none.systemChecked);
    EXPECT_FALSE(none.editEnabled);
    EXPECT_EQ(none.minutes, 30);
    // A group's own 45 is not shown: it opens on the system's 30 with the group box unchecked, so
    // setting the whole group takes a deliberate check.
    const CIntervalDialogState group = InitialIntervalState(true, 45, 30);
    EXPECT_TRUE(group.systemChecked);
    EXPECT_TRUE(group.groupCheckShown);
    EXPECT_FALSE(group.groupChecked);
    EXPECT_FALSE(group.leadLabelShown);
    EXPECT_EQ(group.minutes, 30);
}

// Gives each test a program home, a loopback server and a list of the messages the add-blog dialog
// would show. The frame is opened by the tests that need one, so the storage test runs without a
// window.
class AddBlogTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterProgramResources();
        ASSERT_TRUE(m_home.Open({"Style"}));
        m_dir = m_home.Dir();
        m_log = qvtest::PointProgramAt(m_dir, "/qv-addblog-");
        {
            m_home.Settings().ChangeBase([&](CBaseSettings& s) { s.ISSHOWSTYLE = 0; });
            // The program's server address points at the loopback server, so reports of added
            // feeds arrive where AddedFeedUrls can read them.
            m_home.Settings().ChangeNetwork(
                [&](CNetworkSettings& s) { s.SERVER = m_server.BaseUrl(); });
        }
        m_home.App().strCaption = "Quorvel";
        m_server.SetReply("/feed.xml", 200, "application/rss+xml", kRss);
        m_server.SetReply("/list.opml", 200, "text/xml", kOpml);
        m_server.SetReply("/page.html", 200, "text/html", "<html><body>not a feed</body></html>");
        CAddBlogDlg::SetMessageSink([this](const std::string& m) { m_messages.push_back(m); });
    }
    // The order matters. The sink goes first because it holds a pointer to this fixture. The frame
    // must be gone and running requests get time to finish before the home closes, since both work
    // with what the home provides.
    void TearDown() override {
        CAddBlogDlg::SetMessageSink({});
        if (m_frame) m_frame->Close(true);
        // Close asks for destruction, but a top-level window goes later, from the event loop, so
        // the loop has to run. A test that opened no frame passes straight through.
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
        ASSERT_TRUE(WaitLaidOut(m_frame)) << "the frame is laid out";
        ASSERT_TRUE(RunQueuedCalls()) << "the frame's start has run";
        ASSERT_NE(m_frame->GetBlogChannelPane(), nullptr);
    }
    // The query must name its column n. A failed query or an empty result leaves -1, which no
    // expected count equals, so an error cannot pass for zero rows.
    int Count(const std::string& sql) {
        CAdoRecordset rs(TestDatabase());
        int n = -1;
        if (rs.Open(sql, {}) && !rs.IsEOF()) rs.GetInt("n", &n);
        return n;
    }
    int AddGroup(const std::string& title, int parent = 0) {
        CBlogNode g;
        EXPECT_TRUE(AddBlogGroup(TestStore(), title, parent, &g));
        return g.id;
    }
    // Runs a dialog for the address as the user would: shown, "添加"
    // pressed, the answer awaited.
    CAddBlogDlg* Press(CAddBlogRunner& runner, const std::string& address) {
        // The dialog is returned still alive, whether shown or hidden, and the caller has to call
        // Destroy on it.
        auto* dlg = new CAddBlogDlg(m_frame, TestStore(), m_frame->GetSettings(), &runner);
        // The preset goes in before Show, because a dialog shown without one takes its address
        // from the clipboard.
        dlg->SetPresetAddress(address);
        dlg->Show();
        EXPECT_TRUE(WaitLaidOut(dlg));
        dlg->OnOK();
        // OnOK starts the download and returns, and the answer comes through the event loop. An
        // address refused at once is not fetching, so the wait ends immediately.
        EXPECT_TRUE(RunEventLoopUntil([&] { return !dlg->IsFetching(); }, 10000));
        return dlg;
    }

    qvtest::CProgramHome m_home{"qv-addblog"};
    fs::path m_dir, m_log;
    qvtest::CAccountServer m_server;
    // Not owned here: the frame is destroyed by way of Close in TearDown.
    CMainFrame* m_frame = nullptr;
    std::vector<std::string> m_messages;
};

TEST_F(AddBlogTest, RepliesBecomeAFeedAnImportOrNothing) {
    CBlogNode feed;
    const std::string url = m_server.Url("/feed.xml");
    // The reply text is passed in directly, so no download takes part. Group 0 is the root, and
    // the new row's id comes back in the last argument, which may be null.
    EXPECT_EQ(StoreAddBlogReply(TestStore(), kRss, 0, url, &feed), EAddBlogOutcome::kFeedAdded);
    EXPECT_GT(feed.id, 0);
    EXPECT_EQ(
        Count("select count(*) as n from tbl_BlogItem where blog_id=" + std::to_string(feed.id)),
        2);
    // The same address again is refused by the store, and nothing changes.
    EXPECT_EQ(StoreAddBlogReply(TestStore(), kRss, 0, url, nullptr), EAddBlogOutcome::kFeedFailed);
    EXPECT_EQ(Count("select count(*) as n from tbl_Blog"), 1);
    // Not a feed: nothing is stored.
    EXPECT_EQ(StoreAddBlogReply(TestStore(), "<html><body>hi</body></html>", 0, "http://x.test/p",
                                nullptr),
              EAddBlogOutcome::kFeedFailed);
    EXPECT_EQ(StoreAddBlogReply(TestStore(), "", 0, "http://x.test/p", nullptr),
              EAddBlogOutcome::kFeedFailed);
    EXPECT_EQ(Count("select count(*) as n from tbl_Blog"), 1);
    // OPML with a second processing instruction: imported under the group.
    const int group = AddGroup("订阅");
    CBlogNode list;
    EXPECT_EQ(StoreAddBlogReply(TestStore(), kOpml, group, "http://x.test/list.opml", &list),
              EAddBlogOutcome::kOpmlImported);
    // An import can add several feeds, so no single one is handed back and the id is -1.
    EXPECT_EQ(list.id, -1);
    // Counting by parent shows both that the two outlines were stored and that they went under the
    // chosen group.
    EXPECT_EQ(Count("select count(*) as n from tbl_Blog where parent_id=" + std::to_string(group)),
              2);
}

// Follows one subscription from the typed address through download and storage to the tree caption
// and the server's report, then tries the same address again.
TEST_F(AddBlogTest, SubscribingShowsTheFeedAndReportsIt) {
    OpenFrame();
    CAddBlogRunner runner(m_frame);
    const std::string url = m_server.Url("/feed.xml");
    // The address typed with a trailing slash is the one checked, fetched
    // and stored without it.
    auto* dlg = new CAddBlogDlg(m_frame, TestStore(), m_frame->GetSettings(), &runner);
    dlg->SetPresetAddress(url + "/");
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    // The edit still shows the slash; the address is tidied when OK is pressed, not while it is
    // being entered.
    EXPECT_EQ(dlg->GetAddressEdit()->GetValue().utf8_string(), url + "/");
    EXPECT_EQ(dlg->GetGroupPicker()->GetText(), wxString::FromUTF8("博客树"));
    EXPECT_FALSE(dlg->GetBusyBar()->IsShown());
    SaveScreenshot(dlg, "addblog_dialog");
    dlg->OnOK();
    // Checked before the event loop runs again, while the dialog is still waiting: the button is
    // disabled so that a second press cannot start another download.
    EXPECT_TRUE(dlg->IsFetching());
    EXPECT_FALSE(dlg->GetAddButton()->IsEnabled());
    ASSERT_TRUE(RunEventLoopUntil([&] { return !dlg->IsFetching(); }, 10000));
    EXPECT_EQ(m_messages, std::vector<std::string>{"添加成功"});
    // Success hides the dialog but does not destroy it, so it can still be asked about its state
    // until Destroy.
    EXPECT_FALSE(dlg->IsShown());
    dlg->Destroy();

    BOOL exists = FALSE;
    int id = 0;
    // Looked up without the slash, so a row stored under the typed form would not be found.
    ASSERT_TRUE(TestStore().FindBlogByXmlUrl(url, &exists, &id));
    ASSERT_TRUE(exists);
    CBlogNode row;
    row.id = id;
    ASSERT_TRUE(TestStore().GetBlog(&row));
    EXPECT_EQ(row.xml_url, url);
    EXPECT_EQ(row.parent_id, 0);
    CBlogChannelPane* pane = m_frame->GetBlogChannelPane();
    const HTREEITEM item = pane->GetModel().FindBlogNode(id);
    ASSERT_NE(item, 0u);
    // The caption gives unread and total items; both are 2 because nothing has been read yet.
    EXPECT_EQ(pane->GetTree()->GetItemText(item), "Loopback(2/2)");
    // Comparing the whole list proves that one report was sent, not merely that the address is
    // among several.
    EXPECT_EQ(m_server.AddedFeedUrls(), std::vector<std::string>{url});
    for (const auto& r : m_server.Requests()) EXPECT_FALSE(r.HasHeader("Authorization"));
    EXPECT_TRUE(WaitLaidOut(m_frame->GetPanePage(IDW_BLOG_CHANNEL_PANE)));
    SaveScreenshot(m_frame->GetPanePage(IDW_BLOG_CHANNEL_PANE), "addblog_tree");

    // Stored already: refused at once, the dialog stays.
    m_messages.clear();
    dlg = Press(runner, url);
    EXPECT_EQ(m_messages, std::vector<std::string>{AddBlogMessage(EAddBlogOutcome::kDuplicate)});
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_TRUE(dlg->GetAddButton()->IsEnabled());
    dlg->Destroy();
}

TEST_F(AddBlogTest, FailuresLeaveTheDialogOpenOrStoreNothing) {
    OpenFrame();
    CAddBlogRunner runner(m_frame);
    // The three cases fail at different points: an address the server was given no reply for, a
    // scheme that is refused, and a page that downloads but is no feed. The first two share a
    // message and leave the dialog open.
    const std::pair<std::string, EAddBlogOutcome> cases[] = {
        {m_server.Url("/missing.xml"), EAddBlogOutcome::kInvalidAddress},
        {"file:///etc/passwd", EAddBlogOutcome::kInvalidAddress},
        {m_server.Url("/page.html"), EAddBlogOutcome::kFeedFailed},
    };
    for (const auto& [address, outcome] : cases) {
        m_messages.clear();
        CAddBlogDlg* dlg = Press(runner, address);
        // The list is cleared for each case, so equality also means that exactly one message was
        // shown.
        EXPECT_EQ(m_messages, std::vector<std::string>{AddBlogMessage(outcome)}) << address;
        // A failed download leaves the dialog open for another address.
        EXPECT_EQ(dlg->IsShown(), outcome == EAddBlogOutcome::kInvalidAddress) << address;
        dlg->Destroy();
    }
    EXPECT_EQ(Count("select count(*) as n from tbl_Blog"), 0);
    EXPECT_TRUE(m_server.AddedFeedUrls().empty());

    // Closed while the download runs: the late answer stores nothing.
    m_server.SetStall("/slow.xml");
    // Built by hand because Press would wait for the end of a download that the server is holding
    // back.
    auto* dlg = new CAddBlogDlg(m_frame, TestStore(), m_frame->GetSettings(), &runner);
    dlg->SetPresetAddress(m_server.Url("/slow.xml"));
    dlg->Show();
    dlg->OnOK();
    EXPECT_TRUE(dlg->GetBusyBar()->IsShown());
    EXPECT_TRUE(WaitLaidOut(dlg));
    SaveScreenshot(dlg, "addblog_busy");
    dlg->Destroy();
    // The reply is released only once the window is really gone. The pointer now serves as an
    // identity to look up and must not be dereferenced.
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }, 10000));
    // The late answer is a valid feed on purpose: if it were still handled, a row would appear in
    // tbl_Blog and the count below would not be 0.
    m_server.SetReply("/slow.xml", 200, "application/rss+xml", kRss);
    m_server.ReleaseStalls();
    ASSERT_TRUE(RunEventLoopUntil([] { return GetActiveAsyncRequestCount() == 0; }, 10000));
    // The late answer's report has run before its absence is looked at.
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_EQ(Count("select count(*) as n from tbl_Blog"), 0);
    // Only the last case's message: the closed dialog told nothing.
    EXPECT_EQ(m_messages.size(), 1u);
}

TEST_F(AddBlogTest, TheClipboardOffersItsAddressAsWritten) {
    OpenFrame();
    if (!wxTheClipboard->Open()) GTEST_SKIP() << "no clipboard on this display";
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8("见 HTTP://X.com/Feed 吧")));
    wxTheClipboard->Close();
    // The display takes the clipboard's offer; the dialog reads it back.
    const wxString offered = wxString::FromUTF8("见 HTTP://X.com/Feed 吧");
    // The offer may take a while to become readable, so this polls until the text comes back.
    // Close is called only after a successful Open, and a failed Open just means another try.
    EXPECT_TRUE(RunEventLoopUntil([&] {
        wxTextDataObject data;
        const bool open = wxTheClipboard->Open();
        const bool got = open && wxTheClipboard->GetData(data);
        if (open) wxTheClipboard->Close();
        return got && data.GetText() == offered;
    }));
    CAddBlogRunner runner(m_frame);
    auto* dlg = new CAddBlogDlg(m_frame, TestStore(), m_frame->GetSettings(), &runner);
    dlg->Show();
    EXPECT_TRUE(WaitLaidOut(dlg));
    // The surrounding Chinese text is cut away and the capitals stay as they were written.
    EXPECT_EQ(dlg->GetAddressEdit()->GetValue().utf8_string(), "HTTP://X.com/Feed");
    dlg->Destroy();
    // A preset address leaves the clipboard unread.
    dlg = new CAddBlogDlg(m_frame, TestStore(), m_frame->GetSettings(), &runner);
    dlg->SetPresetAddress("http://preset.example/rss");
    dlg->Show();
    // The clipboard still offers the other address, so this value shows that the preset wins.
    EXPECT_EQ(dlg->GetAddressEdit()->GetValue().utf8_string(), "http://preset.example/rss");
    dlg->Destroy();
}

TEST_F(AddBlogTest, ANewGroupAndAGroupsInterval) {
    OpenFrame();
    CAddBlogRunner runner(m_frame);
    const int parent = AddGroup("新闻");
    CBlogNode inside;
    inside.title = "内";
    inside.parent_id = parent;
    inside.xml_url = "http://x.test/in";
    ASSERT_TRUE(TestStore().InsertBlog(&inside));
    // The feed starts with its own 45 minutes, which is what later shows whether the group dialog
    // left it alone or overwrote it.
    ASSERT_TRUE(TestStore().SetSubtreeInterval(inside.id, 45));

    // Blank: refused with the message, nothing stored.
    auto* dlg = new CNewBlogGroupDlg(m_frame, TestStore(), &runner);
    dlg->Show();
    EXPECT_TRUE(WaitLaidOut(dlg));
    dlg->GetTitleEdit()->SetValue("   ");
    dlg->OnOK();
    // This dialog's message is looked for in the message-box log, not in m_messages, which is
    // filled by the add-blog dialog's sink.
    EXPECT_NE(testfiles::ReadAll(m_log).find(kBlankGroupTitleMessage), std::string::npos);
    EXPECT_TRUE(dlg->IsShown());
    dlg->GetTitleEdit()->SetValue(wxString::FromUTF8(" 科技 "));
    SaveScreenshot(dlg, "newblog_group_dialog");
    dlg->OnOK();
    EXPECT_FALSE(dlg->IsShown());
    // Copied before Destroy, since the dialog must not be used afterwards.
    const CBlogNode added = dlg->GetAddedGroup();
    dlg->Destroy();
    ASSERT_GT(added.id, 0);
    EXPECT_EQ(added.title, "科技");
    EXPECT_EQ(added.parent_id, 0);
    EXPECT_NE(m_frame->GetBlogChannelPane()->GetModel().FindBlogNode(added.id), 0u);

    // A group's dialog opens on the system's minutes; OK untouched keeps the
    // feeds' own intervals.
    auto* interval = new CBlogIntervalDlg(m_frame, TestStore(), m_frame->GetSettings());
    // The second argument marks the node as a group, and SetNode comes before Show so that the
    // dialog opens in the right state.
    ASSERT_TRUE(interval->SetNode(parent, TRUE));
    interval->Show();
    EXPECT_TRUE(WaitLaidOut(interval));
    EXPECT_TRUE(interval->GetSystemCheck()->m_bChecked);
    EXPECT_FALSE(interval->GetMinutesEdit()->IsEnabled());
    SaveScreenshot(interval, "blog_interval_group");
    interval->OnOK();
    interval->Destroy();
    int minutes = -1;
    ASSERT_TRUE(TestStore().GetBlogInterval(inside.id, &minutes));
    EXPECT_EQ(minutes, 45);
    // Checking "博客组每隔" with 15 sets the group and every feed below.
    interval = new CBlogIntervalDlg(m_frame, TestStore(), m_frame->GetSettings());
    ASSERT_TRUE(interval->SetNode(parent, TRUE));
    interval->Show();
    EXPECT_TRUE(WaitLaidOut(interval));
    // Setting the field runs no handler, so OnGroupInterval is called by hand, as a click would
    // do. It clears the system check and unlocks the minutes.
    interval->GetGroupCheck()->m_bChecked = TRUE;
    interval->OnGroupInterval();
    EXPECT_FALSE(interval->GetSystemCheck()->m_bChecked);
    EXPECT_TRUE(interval->GetMinutesEdit()->IsEnabled());
    // ChangeValue sets the text without sending a change event, unlike SetValue. "abc" parses to
    // 0, which is refused, so the dialog stays open.
    interval->GetMinutesEdit()->ChangeValue("abc");
    interval->OnOK();
    EXPECT_TRUE(interval->IsShown());
    EXPECT_NE(testfiles::ReadAll(m_log).find(kBadIntervalMessage), std::string::npos);
    // The leading digits are enough: the text parses to 15 and the unit after them is ignored.
    interval->GetMinutesEdit()->ChangeValue(wxString::FromUTF8("15分钟"));
    interval->OnOK();
    interval->Destroy();
    // The feed's own 45 has been replaced, so a group interval reaches the feeds below as well as
    // the group's own row.
    ASSERT_TRUE(TestStore().GetBlogInterval(inside.id, &minutes));
    EXPECT_EQ(minutes, 15);
    ASSERT_TRUE(TestStore().GetBlogInterval(parent, &minutes));
    EXPECT_EQ(minutes, 15);
}

}  // namespace
