// The new-items popup in the real main frame: a refresh against a loopback
// feed server announces the feed in the popup, which stays while the queue
// has entries and hides five seconds after the last announcement (on a
// clock of the test's), and a click on it leads to the feed in the blog tree.
#include "mainwnd/boxes/newitemsnotifier.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/uiaction.h>

#include <filesystem>

#include "accountserver.h"
#include "controls/pictures/gifstatic.h"
#include "core/app/appglobals.h"
#include "core/app/commands.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/transport/httptransport.h"
#include "feeds/idqueuehelper.h"
#include "hostilepictures.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/panes/blogchannelpane.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "testwait.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

TEST(NewItemsLines, TheHeadingIsEscapedAndTheCountsFilled) {
    // The heading goes in raw, with <, > and & in it, and must come out as entities, so that a
    // feed's or owner's name is shown as text and cannot act as markup. The 2 fills the second
    // line and the 8 the third.
    const auto lines = FormatNewItemsLines("(爱丽丝)<b>A & B</b>", 2, 8);
    EXPECT_EQ(lines[0],
              "<font size=\"2\" face=\"隶书\" color=\"blue\">(爱丽丝)&lt;b&gt;A &amp; B&lt;/b&gt;"
              "</font>");
    EXPECT_EQ(lines[1],
              "<font size=\"2\" face=\"隶书\" color=\"green\">&nbsp;&nbsp;&nbsp;&nbsp;收到 2 "
              "条新日记</font>");
    EXPECT_EQ(lines[2], "<font size=\"2\" face=\"隶书\" color=\"red\">共有：8 条新日记</font>");
}

// Worked through in whole numbers: a 16 wide picture in 49 starts at (49 - 16) / 2 = 16. One of 45
// starts at 2, and its height is cut to 49 - 2 - 4 = 43. For 96 the centred start would be
// negative, so it is raised to 2 and the width becomes 49 - 2 - 2 = 45. An empty picture gets the
// middle, 24, with no size.
TEST(NewItemsLines, TheOwnersPictureIsCentredAndKeptInsideTheFrame) {
    struct Case {
        wxSize frame, picture;
        wxRect placed;
    } cases[] = {
        {{49, 49}, {16, 16}, {16, 16, 16, 16}},  // centred
        {{49, 49}, {45, 45}, {2, 2, 45, 43}},    // at least 2 in; bottom kept 4 in
        {{49, 49}, {96, 96}, {2, 2, 45, 43}},    // larger than the frame: cut
        {{49, 49}, {0, 0}, {24, 24, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CentreOwnerPicture(c.frame, c.picture), c.placed)
            << c.picture.x << "x" << c.picture.y;
}

// Three items, so one refresh of this feed must announce 3. The entities in the title read as 笔记
// <新>, the same title SetUp stores for the feed.
const char* const kFeed =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel>"
    "<title>笔记 &lt;新&gt;</title><link>http://127.0.0.1:9/n</link><description>d</description>"
    "<item><title>一</title><link>http://127.0.0.1:9/n/1</link></item>"
    "<item><title>二</title><link>http://127.0.0.1:9/n/2</link></item>"
    "<item><title>三</title><link>http://127.0.0.1:9/n/3</link></item>"
    "</channel></rss>";

// Runs the real frame on a temporary program folder with two loopback servers, one for feeds and
// one for accounts. The notifier's clock and sound player are replaced by lambdas that point into
// the fixture, so the frame has to be gone before the fixture is.
class NewItemsNotifierTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterProgramResources();
        ASSERT_TRUE(m_home.Open());
        m_dir = m_home.Dir();
        // The environment, the transport options and the server address are all set before the
        // frame is constructed, so it starts with them in place.
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        setenv("QV_REGISTRY_DIR", m_dir.c_str(), 1);
        // The process id keeps test processes that run side by side from sharing one memory
        // segment.
        setenv("QV_SHARED_MEM_NAME", ("/qv-notifier-" + std::to_string(getpid())).c_str(), 1);
        setenv("QV_MESSAGEBOX_LOG", (m_dir / "messages.log").c_str(), 1);
        CHttpTransportOptions o;
        o.connectTimeoutSeconds = 5;
        o.lowSpeedSeconds = 5;
        m_home.Settings().Transport().SetOptions(o);
        {
            m_home.Settings().ChangeNetwork([&](CNetworkSettings& s) {
                s.SERVER = m_account.BaseUrl();
                s.ISPROXY = 0;
            });
        }
        m_feeds.SetReply("/notes.xml", 200, "text/xml", kFeed);
        // The feed waits in a group that the tree has not opened yet.
        CBlogNode group;
        group.isfolder = 1;
        group.title = "技术";
        // InsertBlog fills in the id of the node it stores. The group therefore goes in first, as
        // the feed needs group.id for its parent.
        ASSERT_TRUE(TestStore().InsertBlog(&group));
        CBlogNode feed;
        feed.parent_id = group.id;
        feed.title = "笔记 <新>";
        feed.xml_url = m_feeds.Url("/notes.xml");
        ASSERT_TRUE(TestStore().InsertBlog(&feed));
        m_feedId = feed.id;

        // wxWidgets destroys a top-level window itself after it closes, so there is no delete for
        // this; TearDown closes it.
        m_frame = new CMainFrame(TestStore(), m_home.SharedSettings(), m_home.SharedApp());
        ASSERT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME));
        m_frame->Show();
        ASSERT_TRUE(WaitLaidOut(m_frame));
        m_notifier = m_frame->GetNotifier();
        ASSERT_NE(m_notifier, nullptr);
        // The lambda reads m_now at each call, so a test moves the popup's time by assigning to
        // m_now. Between assignments the clock stands still, however long the event loop runs.
        m_notifier->SetClock([this] { return m_now; });
        // File names are recorded instead of played, which lets a test check how many sounds were
        // asked for and which.
        m_notifier->SetSoundPlayer([this](const std::string& name) { m_sounds.push_back(name); });
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when an ASSERT stopped SetUp, so the frame may still be
        // null here. The forced close cannot be vetoed.
        if (m_frame) m_frame->Close(true);
        // Close only schedules the destruction, which needs the event loop. The wait comes before
        // m_home.Close() because the frame was given the home's store, settings and app.
        EXPECT_TRUE(RunEventLoopUntil([&] { return !m_frame || !TopLevelStands(m_frame); }, 10000))
            << "the frame is destroyed";
        m_home.Close();
        unsetenv("QV_MESSAGEBOX_LOG");
    }
    // Runs the event loop until the popup is in the state, and returns false if ms milliseconds
    // pass first.
    bool WaitForState(CTaskbarNotifier::EState state, int ms = 5000) {
        return RunEventLoopUntil([&] { return m_notifier->GetState() == state; }, ms);
    }

    qvtest::CProgramHome m_home{"qv-notifier"};
    fs::path m_dir;
    qvtest::CTestHttpServer m_feeds;
    qvtest::CAccountServer m_account;
    CMainFrame* m_frame = nullptr;
    CNewItemsNotifier* m_notifier = nullptr;
    int m_feedId = 0;
    CDateTime m_now = CDateTime::Now();
    std::vector<std::string> m_sounds;
};

TEST_F(NewItemsNotifierTest, ARefreshAnnouncesTheFeedWhichHidesFiveSecondsAfterTheQueueEmpties) {
    m_frame->ExecuteCommand(ID_REFRESH_ALL_BLOGS);
    // An empty queue only says that the fetches are done. The popup still has to reach its staying
    // state, hence the second wait.
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return m_frame->GetRefreshQueue()->GetCount() == 0; }, 30000));
    ASSERT_TRUE(WaitForState(CTaskbarNotifier::kStaying));
    EXPECT_EQ(m_notifier->GetLastBlogId(), m_feedId);
    EXPECT_NE(m_notifier->GetLineText(0).find(">笔记 &lt;新&gt;</font>"), std::string::npos)
        << m_notifier->GetLineText(0);
    EXPECT_NE(m_notifier->GetLineText(1).find("收到 3 条新日记"), std::string::npos);
    EXPECT_NE(m_notifier->GetLineText(2).find("共有：3 条新日记"), std::string::npos);
    EXPECT_EQ(m_sounds, std::vector<std::string>{"online.wav"});
    EXPECT_TRUE(WaitLaidOut(m_notifier));
    SaveScreenshot(m_notifier, "mainframe_new_items_popup");

    // It stays while the queue has entries, however long that takes, and
    // hides once five seconds have passed and the queue is empty.
    m_now = m_now.AddSeconds(4);
    // Four seconds are short of the five, so this check must not hide it. The queued calls are run
    // before the state is read, so that a hide that had been queued would show.
    m_notifier->CheckHide();
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_EQ(m_notifier->GetState(), CTaskbarNotifier::kStaying);
    int asked = 0;
    // The comma expression counts the question and then answers 1, so the queue never looks empty.
    // The lambda refers to the local counter and is replaced below while that counter still
    // exists.
    m_notifier->SetQueueCount([&asked] { return ++asked, 1; });
    m_now = m_now.AddSeconds(60);
    // The clock is now 64 seconds past the announcement, so the queue alone keeps the popup up.
    // This direct call may account for one question; the wait for a second one brings in the
    // timer.
    m_notifier->CheckHide();
    // The periodic check has looked at the queue again since.
    EXPECT_TRUE(RunEventLoopUntil([&] { return asked >= 2; }, 10000))
        << "the check runs every 500 ms";
    EXPECT_EQ(m_notifier->GetState(), CTaskbarNotifier::kStaying);
    // No direct check follows: the time is long over, and the timer's next look at the empty queue
    // has to hide the popup.
    m_notifier->SetQueueCount([] { return 0; });
    EXPECT_TRUE(WaitForState(CTaskbarNotifier::kHidden)) << "the check runs every 500 ms";

    // The next batch starts its total again.
    m_frame->ExecuteCommand(ID_REFRESH_ALL_BLOGS);
    // Read before the event loop runs again, so no announcement of the new batch can have added to
    // the total yet.
    EXPECT_EQ(m_notifier->GetTotal(), 0);
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return m_frame->GetRefreshQueue()->GetCount() == 0; }, 30000));
}

TEST_F(NewItemsNotifierTest, AnOwnersHostilePictureLeavesThePopupWithoutOneAndTheReaderGoesOn) {
    // The owners' pictures come from the account server at the refresh, are
    // stored with the owner and shown at every announcement of the feed.
    struct Case {
        const char* name;
        std::string picture;
        // Whether the popup must show the picture; for a refused one the control stays hidden
        // while the heading still names the owner.
        bool shown;
    } cases[] = {
        {"a picture", qvtest::BlackPng(20, 20), true},
        {"bytes that crashed wx's GIF decoder",
         qvtest::FuzzCorpusInput("gifplayer", "wx_gif_decoder_crash_4"), false},
        {"a GIF whose only frame lies outside its screen",
         qvtest::FuzzCorpusInput("gifplayer", "frame_outside_screen.gif"), false},
        {"87 KB of PNG that declares 10000 x 9000", qvtest::BlackPng(10000, 9000), false},
    };
    // Only the owners' feeds have new items.
    m_feeds.SetReply("/notes.xml", 404, "text/html", "<html></html>");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string owner = "owner" + std::to_string(n);
        // The number is raised only here, after the owner's name has used it, so the first round
        // pairs owner0 with /owned0.xml.
        const std::string path = "/owned" + std::to_string(n++) + ".xml";
        qvtest::CServerAccount account;
        account.nickname = "主人";
        account.picture = c.picture;
        m_account.AddAccount(owner, account);
        m_feeds.SetReply(path, 200, "text/xml", kFeed);
        m_account.SetFeedOwner(m_feeds.Url(path), owner);
        CBlogNode feed;
        feed.title = owner;
        feed.xml_url = m_feeds.Url(path);
        ASSERT_TRUE(TestStore().InsertBlog(&feed));
        // Lives to the end of the round, so it covers the later announcement and the drawing of
        // the picture as well as the refresh.
        qvtest::CHangGuard guard(std::string("the refresh with ") + c.name,
                                 std::chrono::seconds(120));
        m_frame->ExecuteCommand(ID_REFRESH_ALL_BLOGS);
        CUserInfo stored;
        // The name is the key of the lookup. The wait asks for both the empty queue and the stored
        // owner, since either may come first.
        stored.myuser = owner;
        ASSERT_TRUE(RunEventLoopUntil(
            [&] {
                return m_frame->GetRefreshQueue()->GetCount() == 0 &&
                       TestStore().FindUserByName(&stored);
            },
            30000));
        // The owner may come in after the items were announced: the next
        // announcement of the feed shows the stored owner.
        m_frame->ShowNewItems(feed.id, 3);
        EXPECT_TRUE(RunEventLoopUntil(
            [&] {
                return m_notifier->GetOwnerId() > 0 &&
                       m_notifier->GetLineText(0).find("(主人)") != std::string::npos;
            },
            10000));
        EXPECT_GT(m_notifier->GetOwnerId(), 0);
        EXPECT_NE(m_notifier->GetLineText(0).find("(主人)"), std::string::npos);
        CUserPictureStatic* picture = m_notifier->GetOwnerPicture();
        EXPECT_EQ(picture->IsShown(), c.shown);
        if (c.shown) {
            EXPECT_EQ(picture->GetPictureSize(), wxSize(20, 20));
        }
    }
    EXPECT_TRUE(WaitLaidOut(m_notifier));
    SaveScreenshot(m_notifier, "mainframe_new_items_hostile_owner_picture");
}

TEST_F(NewItemsNotifierTest, AClickBringsTheWindowBackAndSelectsTheFeedInItsUnopenedGroup) {
    CBlogChannelPane* pane = m_frame->GetBlogChannelPane();
    ASSERT_NE(pane, nullptr);
    // FindBlogNode gives 0 for a feed without a node in the tree. This makes sure that the click
    // has to open the group to select the feed.
    ASSERT_EQ(pane->GetModel().FindBlogNode(m_feedId), 0u) << "its group is not open";
    m_frame->Hide();
    m_frame->ShowNewItems(m_feedId, 2);
    ASSERT_TRUE(WaitForState(CTaskbarNotifier::kStaying));

    // A click on a text line counts as a click on the popup.
    const wxPoint at = m_notifier->GetScreenPosition() + wxPoint(120, 58);
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    // The click goes wherever the pointer is, so it waits until the pointer has arrived.
    EXPECT_TRUE(RunEventLoopUntil([&] { return wxGetMousePosition() == at; }));
    sim.MouseClick();
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_frame->IsShown(); }, 3000));
    // The frame may be visible before the tree has opened the group and selected the feed, so the
    // selection gets a wait of its own.
    EXPECT_TRUE(
        RunEventLoopUntil([&] { return pane->GetModel().GetSelectedBlogId() == m_feedId; }, 10000));
    EXPECT_EQ(pane->GetModel().GetSelectedBlogId(), m_feedId);
    EXPECT_NE(pane->GetModel().FindBlogNode(m_feedId), 0u);

    // The close button hides it at once.
    m_notifier->OnClose();
    // Checked without running the event loop or moving the clock: the close button waits for
    // neither the timer nor the five seconds.
    EXPECT_EQ(m_notifier->GetState(), CTaskbarNotifier::kHidden);
}

TEST_F(NewItemsNotifierTest, WithTheSwitchOffAnnouncementsCountButNothingShows) {
    CCommandRouter& router = m_frame->GetCommandRouter();
    EXPECT_TRUE(router.IsChecked(ID_TOGGLE_NEW_ITEM_POPUP));
    m_frame->ExecuteCommand(ID_TOGGLE_NEW_ITEM_POPUP);
    EXPECT_FALSE(router.IsChecked(ID_TOGGLE_NEW_ITEM_POPUP));
    m_frame->ShowNewItems(m_feedId, 2);
    // The total adds up over announcements, 2 + 5 = 7, while the popup is switched off.
    m_frame->ShowNewItems(m_feedId, 5);
    // Counted: then nothing that the announcements queued is left to show.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return m_notifier->GetLineText(2).find("共有：7 条新日记") != std::string::npos; },
        10000));
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_EQ(m_notifier->GetState(), CTaskbarNotifier::kHidden);
    EXPECT_TRUE(m_sounds.empty());
    EXPECT_NE(m_notifier->GetLineText(2).find("共有：7 条新日记"), std::string::npos);
    // A feed that is not stored announces nothing.
    m_frame->ShowNewItems(m_feedId + 100, 1);
    // Both the total and the last feed keep their values, so the unknown id was turned away before
    // it changed either.
    EXPECT_EQ(m_notifier->GetTotal(), 7);
    EXPECT_EQ(m_notifier->GetLastBlogId(), m_feedId);

    m_frame->ExecuteCommand(ID_TOGGLE_NEW_ITEM_POPUP);
    m_frame->ShowNewItems(m_feedId, 1);
    EXPECT_TRUE(WaitForState(CTaskbarNotifier::kStaying));
    // Exactly one sound: the two announcements made with the switch off are not made up for once
    // it is on again.
    EXPECT_EQ(m_sounds.size(), 1u);
}

}  // namespace
