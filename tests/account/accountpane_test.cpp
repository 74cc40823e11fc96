// The account pane: the server's link list, the command rule, the avatar
// number and picture placing, the icon chain against a scripted engine, and
// the pane itself on the display against the account-server double.
#include "account/accountpane.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/webview.h>
#include <wx/wfstream.h>

#include <set>

#include "account/logon.h"
#include "accounttestdb.h"
#include "controls/pictures/imageholder.h"
#include "core/app/commands.h"
#include "core/storage/datastore.h"
#include "media/download/downloadengine.h"
#include "screengrab.h"
#include "testdatabase.h"
#include "wxtestutil.h"

namespace {

// ParseLinkList turns this encoded form back into UTF-8, so the tests can both give and expect
// plain UTF-8 tips.
std::string Gbk64(const std::string& utf8) {
    return qvtest::TestGbk64(utf8);
}

// Nothing is escaped here. A url or tip holding an ampersand or an angle bracket would break the
// XML, and the tip must already be encoded by the caller, which lets a test pass a broken one on
// purpose.
std::string Item(int id, const std::string& url, const std::string& icon, const std::string& tip) {
    return "<ITEM ID=\"" + std::to_string(id) + "\" URL=\"" + url + "\" ICON=\"" + icon + "\">" +
           tip + "</ITEM>";
}

TEST(AccountPaneModel, LinkList) {
    std::vector<CAccountLink> links;
    ASSERT_TRUE(ParseLinkList("<INFO>" + Item(5, "a.aspx", "i/a.ico", Gbk64("朋友")) +
                                  Item(6, "b.aspx?x=1", "i/b.ico", "%%not base64%%") +
                                  Item(7, "c.aspx", "i/c.ico", "") + "</INFO>",
                              links));
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].id, 5);
    EXPECT_EQ(links[0].url, "a.aspx");
    EXPECT_EQ(links[0].icon, "i/a.ico");
    EXPECT_EQ(links[0].tooltip, "朋友");
    EXPECT_EQ(links[1].url, "b.aspx?x=1");
    // A tip that cannot be decoded costs only the tooltip. The link itself stays, which is why
    // three links are counted above.
    EXPECT_EQ(links[1].tooltip, "");
    // On the first round the vector still holds the three links from above, so the empty check
    // proves that a refused reply also clears an earlier list.
    for (const char* bad : {"<INFO></INFO>", "<html><ITEM URL=\"x\"/></html>", "not xml", ""}) {
        EXPECT_FALSE(ParseLinkList(bad, links)) << bad;
        EXPECT_TRUE(links.empty());
    }
    // A server that lists more links than the strip holds is cut short.
    std::string many = "<INFO>";
    for (int i = 0; i < 150; ++i) many += Item(i, "p", "i", "");
    // Cutting the list still counts as success: of 150 items the first call returns true and 99
    // are kept.
    ASSERT_TRUE(ParseLinkList(many + "</INFO>", links));
    EXPECT_EQ(links.size(), 99u) << "tab 0 and 99 link tabs";

    // Server and page are joined by exactly one slash, whether neither side brings one or both do.
    EXPECT_EQ(LinkPageUrl("http://kx.test", "a.aspx"), "http://kx.test/a.aspx");
    EXPECT_EQ(LinkPageUrl("http://kx.test/", "/a.aspx"), "http://kx.test/a.aspx");
}

TEST(AccountPaneModel, CommandRuleAvatarAndPicture) {
    for (UINT id : kNeedLogonCommands) {
        EXPECT_FALSE(IsAccountCommandEnabled(id, "")) << id;
        EXPECT_TRUE(IsAccountCommandEnabled(id, "G")) << id;
    }
    EXPECT_TRUE(IsAccountCommandEnabled(ID_LOGON, ""));
    // Being logged on is not enough for this command: the rule refuses it even with a GUID.
    EXPECT_FALSE(IsAccountCommandEnabled(ID_RECEIVE_MESSAGES, "G"));
    // Every function but log-on needs the log-on.
    for (const CAccountFunction& f : kAccountFunctions)
        EXPECT_EQ(f.command == ID_LOGON, !IsNeedLogonCommand(f.command)) << f.command;

    // The count passed below is 99, so the valid numbers run from 0 to 98. Blanks around a number
    // are accepted, but the rest must be a number throughout: "3x" gives -1 rather than 3, and a
    // value too large for an int gives -1 as well.
    const struct {
        const char* pic;
        int index;
    } avatars[] = {{"3", 3},   {" 0 ", 0},  {"98", 98}, {"99", -1}, {"999", -1},
                   {"-1", -1}, {"abc", -1}, {"", -1},   {"3x", -1}, {"99999999999", -1}};
    for (const auto& a : avatars) EXPECT_EQ(AvatarIndex(a.pic, 99), a.index) << a.pic;

    // Frame size, picture size and the expected place. Halves round down: a 32 pixel picture in a
    // 49 pixel frame starts at (49 - 32) / 2 = 8. The start is never less than 2, and the size is
    // cut to 45 wide and 43 high in this frame, so the 48 by 48 picture starts at 2 and not at 0.
    // An empty picture lands on the middle, 49 / 2 = 24, with no size.
    const struct {
        int fw, fh, pw, ph;
        CPictureRect r;
    } pictures[] = {
        {49, 49, 32, 32, {8, 8, 32, 32}},
        {49, 49, 100, 20, {2, 14, 45, 20}},  // wider than the frame: cut
        {49, 49, 48, 48, {2, 2, 45, 43}},
        {49, 49, 0, 0, {24, 24, 0, 0}},
    };
    for (const auto& p : pictures) {
        const CPictureRect r = CentrePicture(p.fw, p.fh, p.pw, p.ph);
        EXPECT_EQ(r.x, p.r.x);
        EXPECT_EQ(r.y, p.r.y);
        EXPECT_EQ(r.width, p.r.width);
        EXPECT_EQ(r.height, p.r.height);
    }
    EXPECT_EQ(StatusLine(""), "我的状态:");
    EXPECT_EQ(StatusLine("7"), "我的状态(聚合7次):");
    EXPECT_EQ(LogonStateText(""), "未登陆");
    EXPECT_EQ(LogonStateText("G"), "已登陆");
}

// An engine that records what it was asked and fails where told.
class CScriptedEngine : public CDownloadEngine {
public:
    // The request is recorded before the failure is returned, so a url that is refused still
    // counts in urls.
    BOOL Init(HWND, const std::string& url, const std::string& target, BOOL auth,
              const std::string& user, const std::string&) override {
        urls.push_back(url);
        targets.push_back(target);
        auths.push_back(auth);
        users.push_back(user);
        return !failInit.count(url);
    }
    // Each start takes a new serial, and IsCurrentMessage accepts only the latest one. The engine
    // never lowers running itself: the test does so after it reports an end, so maxRunning would
    // reach 2 if the chain started a download before the last one was over.
    BOOL Start(BOOL resume) override {
        ++serial;
        ++running;
        maxRunning = std::max(maxRunning, running);
        return resume;
    }
    BOOL Stop() override { return TRUE; }
    BOOL IsCurrentMessage(LPARAM lParam) const override { return lParam == serial; }
    std::vector<std::string> urls, targets, users;
    std::vector<BOOL> auths;
    std::set<std::string> failInit;
    int serial = 0, running = 0, maxRunning = 0;
};

// Time and engine are driven by hand. The schedule callback only notes the delay, so the chain
// moves only when the test calls OnTimer, OnDone or OnFailed.
TEST(AccountPaneModel, IconsOneAfterTheOther) {
    testfiles::CTempDir dir("qv_icons");
    CScriptedEngine engine;
    std::vector<int> scheduled;
    std::vector<std::pair<int, std::string>> icons;
    // Both callbacks write to locals captured by reference, and the chain drives this same engine
    // object, so all of them are declared before the chain and outlive it.
    CLinkIconChain chain(
        engine, 7, [&](int tab, const std::string& file) { icons.emplace_back(tab, file); },
        [&](int ms) { scheduled.push_back(ms); });
    CLinkIconChain::CSource source;
    source.server = "http://kx.test";
    source.proxyAuth = TRUE;
    source.proxyUser = "proxyuser";
    // The closing slash is needed, as the chain puts the file name straight after this text.
    source.tempDir = dir.Path().string() + "/";
    // This is the icon of tab 2, whose Init will fail.
    engine.failInit.insert("http://kx.test/i/2.ico");
    // Begin only asks for the first pause. The download starts with the timer, so the engine has
    // seen no url yet.
    chain.Begin(source, {"i/1.ico", "i/2.ico", "i/3.ico", "i/4.ico"});
    ASSERT_EQ(scheduled, std::vector<int>({100}));
    EXPECT_TRUE(engine.urls.empty());

    chain.OnTimer();
    ASSERT_EQ(engine.urls.size(), 1u);
    EXPECT_EQ(engine.urls[0], "http://kx.test/i/1.ico");
    EXPECT_EQ(engine.targets[0], source.tempDir + "Quorvel_Res_1.ico");
    EXPECT_TRUE(engine.auths[0]);
    EXPECT_EQ(engine.users[0], "proxyuser");
    // Nothing more until the engine reports; a stale message is ignored.
    chain.OnTimer();
    chain.OnDone(engine.serial - 1);
    EXPECT_EQ(engine.urls.size(), 1u);
    // The test plays the engine's part and leaves the data under the target name plus ".kx". On
    // OnDone the chain must bring it to the plain target name before it reports the icon, which
    // the checks below read back.
    testfiles::WriteText(engine.targets[0] + ".kx", "icon bytes");
    chain.OnDone(engine.serial);
    --engine.running;
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0], std::make_pair(1, engine.targets[0]));
    EXPECT_EQ(testfiles::ReadAll(engine.targets[0]), "icon bytes");
    // Tab 2 cannot start: on to tab 3 after the pause.
    chain.OnTimer();
    // The refused url is the second one recorded. The chain has already moved on to tab 3 but
    // waits for the next timer before it asks for it.
    EXPECT_EQ(engine.urls.size(), 2u);
    EXPECT_EQ(chain.GetNextIcon(), 3);
    chain.OnTimer();
    EXPECT_EQ(engine.urls.back(), "http://kx.test/i/3.ico");
    // A failure reported by the engine moves the chain on just as a finished download does, only
    // without calling the icon callback.
    chain.OnFailed(engine.serial);
    --engine.running;
    chain.OnTimer();
    EXPECT_EQ(engine.urls.back(), "http://kx.test/i/4.ico");
    chain.OnFailed(engine.serial);
    --engine.running;
    // All four icons have been tried, so this tick finds nothing to start and urls stays at four.
    chain.OnTimer();
    EXPECT_FALSE(chain.IsRunning());
    EXPECT_EQ(engine.urls.size(), 4u);
    EXPECT_EQ(icons.size(), 1u);  // the failed ones keep their placeholder
    EXPECT_EQ(engine.maxRunning, 1);
    for (int ms : scheduled) EXPECT_EQ(ms, 100);
}

class AccountPaneTest : public accounttest::AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        qvtest::CServerAccount a;
        a.password = "pw";
        a.nickname = "小明";
        // Not a number on purpose: LogOnFillsThePane relies on it to show that tab 0 keeps its
        // icon.
        a.pic = "abc";
        a.rssCount = 2;
        server.AddAccount("abc", a);
        frame = new wxFrame(nullptr, wxID_ANY, "account pane", wxPoint(60, 60), wxSize(260, 560));
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        // Destroy does not delete a top-level window at once; wxWidgets does that later from the
        // event loop. The loop has to run until the frame is gone, because its pane uses the store
        // and settings that the base fixture tears down next.
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
        AccountTest::TearDown();
    }
    // The pane is a child of the frame and is deleted with it, so tests must not delete the
    // pointer. It is returned only once laid out, since tests click at tab positions and grab its
    // picture.
    CAccountPane* MakePane() {
        // The pane's icon files in this test's own folder, not in a /tmp/
        // that other test programs share.
        auto* pane =
            new CAccountPane(frame, TestStore(), m_settings, m_home.Dir().string() + "/",
                             CAccountPane::CBrowser(), [this](UINT id) { posted.push_back(id); });
        frame->SendSizeEvent();
        EXPECT_TRUE(WaitLaidOut(frame));
        return pane;
    }
    // One flat colour fills the whole picture, so a test can recognise the icon by a single pixel.
    // The PNG handler must be registered before SaveFile can write the format.
    static std::string Png(const wxColour& colour) {
        EnsureImageHandlers();
        wxImage image(32, 32);
        image.SetRGB(wxRect(0, 0, 32, 32), colour.Red(), colour.Green(), colour.Blue());
        wxMemoryOutputStream out;
        image.SaveFile(out, wxBITMAP_TYPE_PNG);
        std::string bytes(out.GetSize(), '\0');
        out.CopyTo(bytes.data(), bytes.size());
        return bytes;
    }
    // Does the log-on without the dialog: it stores the session, the feed count and the profile,
    // but does not tell the pane. The pane shows the change only after RefreshAfterLogon.
    void LogOn() {
        const CLogonResult r = RequestLogon(Net(), FALSE, "abc", "pw");
        ASSERT_TRUE(r.ok);
        StoreLogon(TestStore(), m_settings, r.guid, "abc", "pw", FALSE);
        // The count in the status line comes from this stored text, not from the rssCount given to
        // the server in SetUp.
        StoreFeedCount(m_settings, "2");
        CUserInfo user;
        user.myuser = "abc";
        CFetchedProfile fetched;
        ASSERT_TRUE(CDataStore::FetchUserProfile(Net(), "abc", fetched));
        ASSERT_TRUE(TestStore().StoreUserProfile(&user, fetched));
    }
    wxFrame* frame = nullptr;
    // The command ids the pane handed to its callback, in order. They are only collected here, so
    // no command runs.
    std::vector<UINT> posted;
};

TEST_F(AccountPaneTest, LinksIconsAndTabs) {
    // The replies are set before the pane is made, because the pane asks for the link list on its
    // own. No reply is set for the third icon.
    server.SetLinkPages(Item(1, "page1.aspx", "ico/1.png", Gbk64("第一")) +
                        Item(2, "page2.aspx", "ico/2.png", Gbk64("第二")) +
                        Item(3, "page3.aspx", "ico/missing.png", Gbk64("第三")));
    server.SetReply("/ico/1.png", 200, "image/png", Png(*wxRED));
    server.SetReply("/ico/2.png", 200, "image/png", Png(*wxGREEN));
    server.SetReply("/page2.aspx", 200, "text/html", "<html><body>page two</body></html>");
    CAccountPane* pane = MakePane();
    ASSERT_TRUE(RunEventLoopUntil([&] { return !pane->IsLinkListPending(); }, 5000));
    // Three links and the fixed tab 0 make four tabs, so link number n sits on tab n.
    ASSERT_EQ(pane->GetTabs()->GetModel().GetTabCount(), 4);
    EXPECT_EQ(pane->GetTabs()->GetModel().GetTabTooltip(0), "KX 个人信息");
    EXPECT_EQ(pane->GetTabs()->GetModel().GetTabTooltip(2), "第二");
    ASSERT_TRUE(pane->GetBrowser());
    // The icons arrive one after the other; the missing one keeps the
    // placeholder.
    ASSERT_TRUE(RunEventLoopUntil([&] { return !pane->GetIconChain().IsRunning(); }, 10000));
    std::vector<std::string> iconPaths;
    // The server also sees the link list and page requests, so only paths starting with /ico/ are
    // kept. Their order shows the chain at work, and the missing icon appears once: it is not
    // tried again.
    for (const auto& r : server.Requests())
        if (r.path.rfind("/ico/", 0) == 0) iconPaths.push_back(r.path);
    EXPECT_EQ(iconPaths,
              std::vector<std::string>({"/ico/1.png", "/ico/2.png", "/ico/missing.png"}));
    // The middle of the red picture tells the downloaded icon from the placeholder.
    const wxImage first = pane->GetTabs()->GetTabIcon(1).ConvertToImage();
    EXPECT_EQ(first.GetRed(16, 16), 255);
    EXPECT_EQ(first.GetGreen(16, 16), 0);

    // Tab 0 shows the function bar and does not navigate; tab 2 navigates.
    const wxRect tab2 = pane->GetTabs()->GetModel().GetTabRect(2);
    // Five pixels in from the corner, to hit the tab itself and not its edge.
    pane->GetTabs()->HandleClick(tab2.GetTopLeft() + wxPoint(5, 5));
    EXPECT_EQ(pane->GetTabs()->GetSelectedTab(), 2);
    EXPECT_EQ(pane->GetBrowserUrl(), server.BaseUrl() + "/page2.aspx");
    EXPECT_TRUE(pane->GetContainer()->IsShown());
    const wxRect tab0 = pane->GetTabs()->GetModel().GetTabRect(0);
    pane->GetTabs()->HandleClick(tab0.GetTopLeft() + wxPoint(5, 5));
    EXPECT_EQ(pane->GetTabs()->GetSelectedTab(), 0);
    // Going back to tab 0 only hides the container; the browser stays on the page of tab 2.
    EXPECT_EQ(pane->GetBrowserUrl(), server.BaseUrl() + "/page2.aspx");
    EXPECT_FALSE(pane->GetContainer()->IsShown());
    EXPECT_FALSE(server.SawAuthorization());
}

TEST_F(AccountPaneTest, LogOnFillsThePane) {
    server.SetLinkPages(Item(1, "page1.aspx", "ico/1.png", Gbk64("第一")));
    CAccountPane* pane = MakePane();
    ASSERT_TRUE(RunEventLoopUntil([&] { return !pane->IsLinkListPending(); }, 5000));
    EXPECT_EQ(pane->GetStatusPanel()->GetStateText(), "未登陆");
    EXPECT_TRUE(pane->AreFunctionIconsGrey());
    // Grey items still post their commands; the main window's rule decides.
    pane->OnFunction(3);
    pane->OnFunction(0);
    // Function 3 was called first and function 0 second, and both arrive although nobody is logged
    // on.
    EXPECT_EQ(posted, std::vector<UINT>({ID_EDIT_BASIC_INFO, ID_LOGON}));

    EXPECT_EQ(pane->GetStatusPanel()->GetStatusLine(), "我的状态:");
    // Logged on and counted while the panel still shows the state before:
    // both of its lines stay with that state until it is refreshed.
    LogOn();
    pane->GetStatusPanel()->Update();
    EXPECT_EQ(pane->GetStatusPanel()->GetStatusLine(), "我的状态:");
    EXPECT_EQ(pane->GetStatusPanel()->GetStateText(), "未登陆");
    pane->RefreshAfterLogon();
    EXPECT_EQ(pane->GetStatusPanel()->GetStatusLine(), "我的状态(聚合2次):");
    EXPECT_EQ(pane->GetStatusPanel()->GetLabel().utf8_string(),
              "我的状态(聚合2次): 小明（已登陆）");
    EXPECT_EQ(pane->GetStatusPanel()->GetStateText(), "已登陆");
    EXPECT_EQ(pane->GetStatusPanel()->GetNickname(), "小明");
    EXPECT_FALSE(pane->AreFunctionIconsGrey());
    // The avatar number "abc" is no index: tab 0 keeps its icon, no crash.
    EXPECT_TRUE(pane->GetTabs()->GetTabIcon(0).IsOk());
    EXPECT_TRUE(WaitLaidOut(frame));
    GrabWindow(frame, "accountpane");

    // Under the pointer a function keeps its label: the text band below the
    // icon holds dark ink on the light face, as it does without the pointer.
    CFlatButton* button = pane->GetFunctionButton(1);
    // Counts dark pixels in the lowest 20 rows, where the label is drawn. Black ink passes both
    // limits and a white face neither, and asking for more than 10 keeps a few stray pixels from
    // passing as a label.
    auto inked = [&](const std::string& name) {
        const wxImage shot = GrabWindow(button, name);
        int dark = 0;
        for (int y = shot.GetHeight() - 20; y < shot.GetHeight(); ++y)
            for (int x = 0; x < shot.GetWidth(); ++x)
                if (shot.GetRed(x, y) < 160 && shot.GetBlue(x, y) < 200) ++dark;
        return dark;
    };
    EXPECT_GT(inked("accountpane_function"), 10);
    // The event is made by hand, so the real pointer need not move. ProcessEvent runs the handlers
    // before it returns, so the next grab already sees the hovered state.
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    enter.SetPosition(wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
    button->GetEventHandler()->ProcessEvent(enter);
    EXPECT_GT(inked("accountpane_function_hovered"), 10) << "the hovered label is gone";
}

// A failed request must also end the pending state, or the wait below would run out. Without links
// there is nothing to navigate to, so no browser is made and the container stays hidden.
TEST_F(AccountPaneTest, WithoutALinkListOnlyTheFunctions) {
    server.SetReply("/Server.aspx", 500, "text/html", "<html>busy</html>");
    CAccountPane* pane = MakePane();
    ASSERT_TRUE(RunEventLoopUntil([&] { return !pane->IsLinkListPending(); }, 5000));
    EXPECT_EQ(pane->GetTabs()->GetModel().GetTabCount(), 1);
    EXPECT_FALSE(pane->GetBrowser());
    EXPECT_FALSE(pane->GetContainer()->IsShown());
}

}  // namespace
