// The account windows as a user meets them in the real program on openbox,
// with the account-server double: the blog card's message menu opens with
// nothing of the toolkit's checks on the screen or in the log; a message that
// the poll brings while the log-on dialog is open stays beneath that dialog,
// which keeps the keys; a tool's forward brings the reader and its organiser
// in front of the tool's window; a stored Chinese message reads as it was
// sent. Screenshots go to the artifacts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "account/bloginfodlg.h"
#include "account/logondialog.h"
#include "account/messageviewerdialog.h"
#include "accountserver.h"
#include "core/app/commands.h"
#include "core/storage/datastore.h"
#include "desktoptestutil.h"
#include "platform/codepage.h"
#include "platform/sharedlink.h"
#include "readerrun.h"
#include "testdatabase.h"
#include "testfiles.h"

// Named: the suite is built as one unit, whose other files have helpers of
// the same names.
namespace accountwindows {

using qvtest::CProgramCopy;
using qvtest::CProgramState;
using State = std::optional<CProgramState>;

using qvtest::CommandOutput;

using qvtest::ScreenRectOf;
using qvtest::SettledStackingOrder;
using qvtest::StackPlace;

// The reader with a feed, logged on at the account server double; the
// message poll runs every few seconds where asked to, the refresh never.
class CAccountRun : public qvtest::CReaderRun {
public:
    explicit CAccountRun(const char* pollTimes = "600000/600000") {
        qvtest::CServerAccount alice;
        alice.nickname = "爱丽丝";
        alice.pic = "3";
        alice.msn = "alice@example.cn";
        alice.password = "pw";
        alice.rssCount = 5;
        server.AddAccount("alice", alice);
        server.AddSession("GUID-windows", "alice");
        server.SetFeedOwner(server.Url("/feed.xml"), "alice");
        copy.childEnv.push_back(
            {"QV_TEST_JOB_TIMES", std::string(pollTimes) + ",600000/600000,600000/600000"});
        // The log of this run alone.
        copy.childEnv.push_back({"XDG_STATE_HOME", (copy.root / "state").string()});
    }
    // What the program logged so far.
    std::string Log() const {
        return testfiles::ReadAll(copy.root / "state" / "quorvel" / "quorvel.log");
    }
    // Logged on at the last run with the password kept, or (kept false)
    // only the account name remembered.
    bool Prepare(const std::function<BOOL()>& more = {}, bool kept = true) {
        return copy.EditDatabase([&] {
            CBlogNode feed;
            feed.title = "博客一";
            feed.xml_url = server.Url("/feed.xml");
            feed.myuser = "alice";
            return TestStore().InsertBlog(&feed) &&
                           CProgramCopy::SetSetting("_KX_NETWORKSET", "SERVER", server.BaseUrl()) &&
                           CProgramCopy::SetSetting("_KX_LOGONSET", "USERGUID",
                                                    kept ? "GUID-windows" : "") &&
                           CProgramCopy::SetSetting("_KX_LOGONSET", "USERID", "alice") &&
                           CProgramCopy::SetSetting("_KX_LOGONSET", "ISSAVEPWD",
                                                    kept ? "1" : "0") &&
                           (!more || more())
                       ? TRUE
                       : FALSE;
        });
    }
    // A text note from bob, which can be answered, for the next poll.
    void AddMessageFromBob(int id, const std::string& body) {
        qvtest::CServerMessage message;
        message.id = id;
        message.title = "留言";
        message.fromUser = "鲍勃";
        message.fromMyUser = "bob";
        message.pubDate = "2030-01-01 08:00:00";
        message.body = body;
        server.AddMessage(message);
    }
    // The status panel's two lines as it drew them, empty while the pane is
    // not made.
    static std::string PanelText(const CProgramState& s) {
        for (const auto& w : s.wins)
            if (w.label.rfind("我的状态", 0) == 0) return w.label;
        return std::string();
    }
    // The account pane on the screen, through the view menu.
    State ShowAccountPane() {
        State s = Now();
        if (s && !PanelText(*s).empty()) return s;
        if (!s || !FocusFrame()) return std::nullopt;
        s = Now();
        const std::vector<std::string> keys =
            s ? s->MenuKeys(ID_VIEW_ACCOUNT_PANE) : std::vector<std::string>{};
        if (keys.empty()) return std::nullopt;
        return Act([&] { return qvtest::Key(keys); },
                   [](const CProgramState& st) { return !PanelText(st).empty(); });
    }
    // A command through the menu bar's keys, done when done holds.
    State Command(unsigned command, const std::function<bool(const CProgramState&)>& done) {
        if (!FocusFrame()) return std::nullopt;
        State s = Now();
        const std::vector<std::string> keys = s ? s->MenuKeys(command) : std::vector<std::string>{};
        if (keys.empty()) return std::nullopt;
        return Act([&] { return qvtest::Key(keys); }, done);
    }
    // The frame gets the focus, as a user's click on it gives it.
    bool FocusFrame() {
        return Act(
                   [] {
                       return qvtest::Xdotool(
                           "search --onlyvisible --name '^Varnelle$' windowactivate --sync");
                   },
                   qvtest::FrameActive)
            .has_value();
    }
    // The command through the menu bar's keys; the report once a window that
    // was not on the screen before is.
    State OpenByMenu(unsigned command, const std::vector<wxRect>& before) {
        State s = Now();
        if (!s || !FocusFrame()) return std::nullopt;
        s = Now();
        const std::vector<std::string> keys = s ? s->MenuKeys(command) : std::vector<std::string>{};
        if (keys.empty()) return std::nullopt;
        return Act([&] { return qvtest::Key(keys); },
                   [&](const CProgramState& st) { return NewTop(st, before) != nullptr; },
                   [] {
                       qvtest::Key({"Escape", "Escape", "Escape"});
                   });
    }
    static std::vector<wxRect> Tops(const CProgramState& s) {
        std::vector<wxRect> rects;
        for (const auto& t : s.tops) rects.push_back(t.rect);
        return rects;
    }
    static const CProgramState::Top* NewTop(const CProgramState& s,
                                            const std::vector<wxRect>& before) {
        for (const auto& t : s.tops)
            if (t.cls != "wxFrame" && t.rect.width > 100 && t.rect.height > 30 &&
                std::find(before.begin(), before.end(), t.rect) == before.end())
                return &t;
        return nullptr;
    }
    wxImage ShotOf(const wxRect& r, const std::string& name) {
        Now();
        return SaveScreenshot(r, name);
    }

    qvtest::CAccountServer server;
};

}  // namespace accountwindows

using namespace accountwindows;

// The card's 留言 button drops its menu of four entries at once: no check of
// the toolkit fails on the way (none is shown, none is logged), and an
// entry chosen does what it says.
TEST(AccountWindows, TheBlogCardsMessageMenuOpensWithoutAFailedCheck) {
    qvtest::ReleaseTheScreen();
    CAccountRun run;
    ASSERT_TRUE(run.Prepare()) << run.copy.Errors();
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();
    // The tree lays its rows out after the frame is up.
    s = run.Wait(
        [](const CProgramState& st) {
            const auto* t = st.Item("博客一");
            return t && t->placed;
        },
        30000);
    ASSERT_TRUE(s) << "the feed's row in the tree";
    const CProgramState::TreeItem* feed = s->Item("博客一");
    const wxRect feedAt = feed->rect;
    s = run.Act([&] { return qvtest::Click(feedAt); },
                [](const CProgramState& st) {
                    const auto* t = st.Item("博客一");
                    return t != nullptr;
                });
    ASSERT_TRUE(s);
    const std::vector<wxRect> before = CAccountRun::Tops(*s);
    s = run.OpenByMenu(ID_BLOG_PROPERTIES, before);
    ASSERT_TRUE(s && CAccountRun::NewTop(*s, before)) << "the blog card opened";
    // The card at rest and painted before its button is clicked.
    const wxSize cardSize = CAccountRun::NewTop(*s, before)->rect.GetSize();
    s = run.Settled([&](const CProgramState& st) -> const CProgramState::Top* {
        for (const auto& t : st.tops)
            if (t.rect.GetSize() == cardSize && t.cls != "wxFrame") return &t;
        return nullptr;
    });
    ASSERT_TRUE(s && CAccountRun::NewTop(*s, before)) << "the card comes to rest";
    const CProgramState::Top card = *CAccountRun::NewTop(*s, before);
    const CProgramState::Win* button = nullptr;
    for (const auto& w : s->wins)
        if (w.top == card.index && w.id == static_cast<unsigned>(IDC_BLOGINFO_MESSAGE)) button = &w;
    ASSERT_NE(button, nullptr) << "the card's 留言 button";
    const wxRect buttonAt = button->rect;
    s = run.Act([&] { return qvtest::Click(buttonAt); },
                [](const CProgramState& st) { return !st.popups.empty(); });
    ASSERT_TRUE(s && !s->popups.empty()) << "the message menu dropped";
    EXPECT_EQ(s->PopupLabels(),
              (std::vector<std::string>{"文本留言", "文件留言", "发送邮件", "访问主页"}));
    const wxRect menu = s->popups[0].rect;
    run.ShotOf(card.rect.Union(menu), "account_card_message_menu");
    // No window but the program's own came up: a toolkit's check dialog is
    // no window of the report, so the display's list is asked.
    const std::string names =
        CommandOutput("xdotool search --onlyvisible --pid " + std::to_string(run.pid) +
                      " --name . getwindowname %@ 2>/dev/null");
    EXPECT_EQ(names.find("assert"), std::string::npos) << names;
    EXPECT_EQ(names.find("Debug"), std::string::npos) << names;
    // 访问主页 stands for the card's blog, which has no home page here.
    const CProgramState::PopupItem* home = s->PopupEntry("访问主页");
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->enabled);
    // 文本留言 opens the server's comment page for the card's owner.
    const CProgramState::PopupItem* text = s->PopupEntry("文本留言");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->enabled);
    const wxRect textAt = text->rect;
    s = run.Act([&] { return qvtest::Click(textAt); },
                [](const CProgramState& st) {
                    return st.popups.empty() &&
                           st.address.find("/Comment.aspx?From=alice&To=alice") !=
                               std::string::npos;
                });
    ASSERT_TRUE(s);
    EXPECT_NE(s->address.find("/Comment.aspx?From=alice&To=alice"), std::string::npos)
        << s->address;
    const std::string log = run.Log();
    EXPECT_EQ(log.find("assertion"), std::string::npos) << log;
}

// The poll finds a message while the log-on dialog is open: the viewer opens
// beneath the dialog, which stays the active window on top, and what the
// user types goes into its name box.
TEST(AccountWindows, AMessageThePollOpensStaysBeneathTheLogOnDialog) {
    qvtest::ReleaseTheScreen();
    CAccountRun run("2000/2000");
    ASSERT_TRUE(run.Prepare()) << run.copy.Errors();
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();
    const std::vector<wxRect> before = CAccountRun::Tops(*s);
    s = run.OpenByMenu(ID_LOGON, before);
    ASSERT_TRUE(s && CAccountRun::NewTop(*s, before)) << "the log-on dialog opened";
    const CProgramState::Top logon = *CAccountRun::NewTop(*s, before);
    const wxRect frame = s->frame;
    // Centred on the frame.
    EXPECT_LE(std::abs(logon.rect.x + logon.rect.width / 2 - (frame.x + frame.width / 2)), 2);
    EXPECT_LE(std::abs(logon.rect.y + logon.rect.height / 2 - (frame.y + frame.height / 2)), 2);

    // Now the server has a message for the next poll.
    run.AddMessageFromBob(11, "<p>你好,爱丽丝</p>");
    std::vector<wxRect> withLogon = CAccountRun::Tops(*s);
    s = run.Wait([&](const CProgramState& st) { return CAccountRun::NewTop(st, withLogon); },
                 30000);
    ASSERT_TRUE(s && CAccountRun::NewTop(*s, withLogon)) << "the viewer opened by itself";
    const CProgramState::Top viewer = *CAccountRun::NewTop(*s, withLogon);
    // Both at rest and painted, and the window manager's stack settled.
    const wxSize viewerSize = viewer.rect.GetSize();
    s = run.Settled([&](const CProgramState& st) -> const CProgramState::Top* {
        for (const auto& t : st.tops)
            if (t.rect.GetSize() == viewerSize && t.rect != logon.rect) return &t;
        return nullptr;
    });
    ASSERT_TRUE(s) << "the viewer comes to rest";
    s = run.Settled([&](const CProgramState& st) -> const CProgramState::Top* {
        for (const auto& t : st.tops)
            if (t.rect == logon.rect) return &t;
        return nullptr;
    });
    ASSERT_TRUE(s) << "the log-on dialog stays where it was";
    const std::vector<unsigned long> stack = SettledStackingOrder();
    const int logonPlace = StackPlace(stack, logon.rect);
    const int viewerPlace = StackPlace(stack, viewer.rect, true);
    std::string places;
    for (unsigned long id : stack) {
        const wxRect r = ScreenRectOf(id);
        places +=
            "\n" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
            "x" + std::to_string(r.height) + " " +
            CommandOutput("xprop -id " + std::to_string(id) +
                          " WM_TRANSIENT_FOR _NET_WM_STATE _NET_WM_WINDOW_TYPE | tr '\n' ' '");
    }
    ASSERT_GE(logonPlace, 0) << places;
    ASSERT_GE(viewerPlace, 0) << places << " viewer " << viewer.rect.x << "," << viewer.rect.y
                              << " " << viewer.rect.width << "x" << viewer.rect.height;
    EXPECT_GT(logonPlace, viewerPlace) << "the viewer covers the log-on dialog" << places;
    const CProgramState::Top* active = nullptr;
    for (const auto& t : s->tops)
        if (t.index == s->active) active = &t;
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->rect, logon.rect) << "the log-on dialog keeps the focus";
    run.ShotOf(wxRect(wxPoint(0, 0), wxGetDisplaySize()), "account_logon_over_viewer");

    // The keys go into the dialog's name box.
    const std::string nameBefore = s->BoxText(IDC_LOGON_NAME);
    const CProgramState::Win* name = s->Control(IDC_LOGON_NAME);
    ASSERT_NE(name, nullptr);
    const wxRect nameAt = name->rect;
    s = run.Act(
        [&] { return qvtest::Click(nameAt) && qvtest::Key({"End"}) && qvtest::TypeText("zq"); },
        [&](const CProgramState& st) { return st.BoxText(IDC_LOGON_NAME) == nameBefore + "zq"; });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->BoxText(IDC_LOGON_NAME), nameBefore + "zq") << "typing went elsewhere";
}

// A tool's forward while the tool's own window has the focus: the reader's
// frame and the blog-tree organiser the forward opens come in front of it,
// the organiser active.
TEST(AccountWindows, AToolsForwardBringsTheOrganiserInFrontOfTheTool) {
    qvtest::ReleaseTheScreen();
    CAccountRun run;
    ASSERT_TRUE(run.Prepare()) << run.copy.Errors();
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();
    const std::vector<wxRect> before = CAccountRun::Tops(*s);

    // The tool, from the copy's PlugIn folder, clicked as the user does.
    const pid_t tool = run.copy.Start(run.copy.programDir / "PlugIn" / "Kestrin");
    ASSERT_NE(tool, 0);
    const std::string window = qvtest::WaitForKestrinWindow(tool);
    ASSERT_FALSE(window.empty()) << "Kestrin's window shows";
    const unsigned long toolId = std::stoul(window);
    const wxRect toolRect = ScreenRectOf(toolId);
    // Clicked until it has the focus (a click that came before it took
    // input is given again).
    bool focused = false;
    for (int attempt = 0; attempt < 3 && !focused; ++attempt) {
        ASSERT_TRUE(qvtest::Click(wxPoint(toolRect.x + toolRect.width / 2, toolRect.y + 8)));
        focused = qvtest::WaitUntil(
            [&] { return CommandOutput("xdotool getactivewindow") == window; }, 10000);
    }
    ASSERT_TRUE(focused) << "the tool has the focus";

    // What the tool's export ends with: the forward of the organiser's
    // command through the reader's shared block.
    {
        CSharedMemView view;
        ASSERT_TRUE(view.OpenForRequest(10000));
        SHARED_LINK_BLOCK* block = view.Get();
        block->dwKind = 0;
        block->hwndSender = 5;
        block->hwndTarget = block->hwndMain;
        block->uMsg = 0x0111;
        block->wParam = ID_ORGANIZE_BLOG_TREE;
        block->lParam = 0;
        block->lResult = 0;
        std::memset(block->szText, 0, sizeof block->szText);
        LRESULT result = 0;
        ASSERT_TRUE(SendSharedMsg(block->hwndMain, 0, 0, 10000, &result));
    }
    s = run.Wait([&](const CProgramState& st) { return CAccountRun::NewTop(st, before); });
    ASSERT_TRUE(s && CAccountRun::NewTop(*s, before)) << "the organiser opened";
    const CProgramState::Top organiser = *CAccountRun::NewTop(*s, before);
    // At rest and painted, the frame too, and the window manager's stack
    // settled.
    const wxSize organiserSize = organiser.rect.GetSize();
    s = run.Settled([&](const CProgramState& st) -> const CProgramState::Top* {
        for (const auto& t : st.tops)
            if (t.rect.GetSize() == organiserSize && t.cls != "wxFrame") return &t;
        return nullptr;
    });
    ASSERT_TRUE(s) << "the organiser comes to rest";
    const std::vector<unsigned long> stack = SettledStackingOrder();
    const auto toolPlace = std::find(stack.begin(), stack.end(), toolId) - stack.begin();
    const int organiserPlace = StackPlace(stack, organiser.rect);
    const int framePlace = StackPlace(stack, s->frame);
    run.ShotOf(wxRect(wxPoint(0, 0), wxGetDisplaySize()), "account_organiser_after_forward");
    ASSERT_GE(organiserPlace, 0);
    EXPECT_GT(organiserPlace, toolPlace) << "the organiser opened beneath the tool";
    if (framePlace >= 0) {
        EXPECT_GT(framePlace, toolPlace) << "the frame stayed beneath the tool";
    }
    EXPECT_EQ(std::stoul(CommandOutput("xdotool getactivewindow")), stack[organiserPlace])
        << "the organiser is the active window";
    kill(tool, SIGTERM);
}

// A text message stored in code page 936, opened from 我的收藏夹 → 历史消息录
// → 文本留言: the reading window shows its Chinese text, and its tab the
// message page's own title.
TEST(AccountWindows, AStoredChineseMessageReadsAsItWasSent) {
    qvtest::ReleaseTheScreen();
    CAccountRun run;
    const std::string page =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "<title>老朋友的留言</title></head><body><p>你好，这是一条中文留言。</p></body></html>";
    ASSERT_TRUE(run.Prepare([&] {
        CMessageInfo info;
        info.msgtype = 1;
        info.myuser = "alice";
        info.mymate = "bob";
        info.mynote = "鲍勃";
        info.myext = "2030-01-01 08:00:00";
        if (!TestStore().InsertMessage(&info)) return FALSE;
        CBlobData blob;
        blob.id = info.id;
        const std::string bytes = Utf8ToGbk(page);
        blob.data.assign(bytes.begin(), bytes.end());
        return TestStore().WriteMessageBody(&blob);
    })) << run.copy.Errors();
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();

    // The favourites pane, by its tab.
    auto paneShown = [](const CProgramState& st) {
        const CProgramState::Win* pane = st.Control(ID_VIEW_FAV_PANE);
        return pane && !pane->rect.IsEmpty();
    };
    for (int x = 100; x <= 190 && !paneShown(*s); x += 30) {
        const CProgramState::Win* tabs = nullptr;
        for (const auto& w : s->wins)
            if (w.top == 0 && w.cls == "wxAuiTabCtrl" && w.rect.x < 100) tabs = &w;
        ASSERT_NE(tabs, nullptr);
        qvtest::Click(wxPoint(tabs->rect.x + x, tabs->rect.y + tabs->rect.height / 2));
        if (State t = run.Wait(paneShown, 3000)) s = t;
    }
    ASSERT_TRUE(paneShown(*s)) << "the favourites pane";
    const wxRect pane = s->Control(ID_VIEW_FAV_PANE)->rect;
    // 日记收藏夹 is the second row; 历史消息录 the fifth branch after it.
    auto listed = [](const CProgramState& st) {
        for (const auto& r : st.rows)
            if (r.list == 1 && r.title.rfind("留言时间:", 0) == 0) return true;
        return false;
    };
    s = run.Act(
        [&] {
            return qvtest::Click(wxPoint(pane.x + 80, pane.y + 30)) &&
                   qvtest::Key({"Down", "Down", "Down", "Down", "Right", "Down"});
        },
        listed,
        [] {
            qvtest::Key({"Left", "Left"});
        });
    ASSERT_TRUE(s && listed(*s)) << "文本留言 lists the stored message";
    wxRect row;
    for (const auto& r : s->rows)
        if (r.list == 1 && r.placed && r.title.rfind("留言时间:", 0) == 0) row = r.rect;
    ASSERT_FALSE(row.IsEmpty());
    s = run.Act([&] { return qvtest::Click(wxPoint(row.x + 120, row.y + row.height / 2)); },
                [](const CProgramState& st) {
                    for (const auto& t : st.tabs)
                        if (t.caption == "老朋友的留言") return !st.loading;
                    return false;
                });
    ASSERT_TRUE(s);
    std::vector<std::string> captions;
    for (const auto& t : s->tabs) captions.push_back(t.caption);
    EXPECT_NE(std::find(captions.begin(), captions.end(), "老朋友的留言"), captions.end())
        << "the tab takes the message's title";
    run.ShotOf(s->viewRect.IsEmpty() ? wxRect(wxPoint(0, 0), wxGetDisplaySize()) : s->viewRect,
               "account_stored_message");
}

// Only the account name kept from the last log-on: the log-on dialog shows
// it and takes the password typed into its password box. While it greets,
// the status panel never counts feeds beside "未登陆"; once it closes the
// panel reads the count beside "已登陆". Then 接收留言 with nothing new says
// so in the status bar.
TEST(AccountWindows, TheLogOnKnowsTheAccountAndThePanelTellsOneMoment) {
    qvtest::ReleaseTheScreen();
    CAccountRun run;
    ASSERT_TRUE(run.Prepare({}, false)) << run.copy.Errors();
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();
    s = run.ShowAccountPane();
    ASSERT_TRUE(s) << "the account pane";
    EXPECT_EQ(CAccountRun::PanelText(*s), "我的状态: （未登陆）");

    const std::vector<wxRect> before = CAccountRun::Tops(*s);
    s = run.OpenByMenu(ID_LOGON, before);
    ASSERT_TRUE(s && CAccountRun::NewTop(*s, before)) << "the log-on dialog opened";
    const CProgramState::Top logon = *CAccountRun::NewTop(*s, before);
    s = run.Settled([&](const CProgramState& st) -> const CProgramState::Top* {
        for (const auto& t : st.tops)
            if (t.rect == logon.rect) return &t;
        return nullptr;
    });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->BoxText(IDC_LOGON_NAME), "alice");
    EXPECT_TRUE(s->FocusWithin(IDC_LOGON_PASSWORD)) << "the password is what is left to type";
    run.ShotOf(logon.rect, "account_logon_remembered_name");
    s = run.Act([] { return qvtest::TypeText("pw"); },
                [](const CProgramState& st) { return st.BoxText(IDC_LOGON_PASSWORD).size() == 2; });
    ASSERT_TRUE(s) << "typed into the password box";
    const CProgramState::Win* button = s->Control(IDC_LOGON_BUTTON);
    ASSERT_NE(button, nullptr);
    const wxRect buttonAt = button->rect;
    // Every report from the click until the dialog is gone.
    std::vector<std::string> panels;
    auto closed = [&](const CProgramState& st) {
        panels.push_back(CAccountRun::PanelText(st));
        for (const auto& t : st.tops)
            if (t.rect == logon.rect) return false;
        return true;
    };
    s = run.Act(
        [&] { return qvtest::Click(buttonAt); },
        [&](const CProgramState& st) { return !st.Control(IDC_LOGON_BUTTON) || closed(st); });
    ASSERT_TRUE(s) << "the log-on went through";
    s = run.Wait(closed, 30000);
    ASSERT_TRUE(s && closed(*s)) << "the dialog closed itself";
    for (const std::string& p : panels) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(p.find("聚合") != std::string::npos && p.find("未登陆") != std::string::npos);
    }
    s = run.Wait([](const CProgramState& st) {
        return CAccountRun::PanelText(st) == "我的状态(聚合5次): 爱丽丝（已登陆）";
    });
    ASSERT_TRUE(s);
    EXPECT_EQ(CAccountRun::PanelText(*s), "我的状态(聚合5次): 爱丽丝（已登陆）");

    // Nothing queued on the server: the poll the command asks for says so.
    s = run.Command(ID_RECEIVE_MESSAGES,
                    [](const CProgramState& st) { return st.StatusText(0) == "没有新的留言"; });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->StatusText(0), "没有新的留言");
    EXPECT_GE(run.server.RequestCount("/AD.aspx"), 1u);
}

// A log-on kept from the last run: once the server confirms it, the panel
// shows the account's feed count as after a log-on in the dialog.
TEST(AccountWindows, AKeptLogOnShowsTheFeedCount) {
    qvtest::ReleaseTheScreen();
    CAccountRun run;
    ASSERT_TRUE(run.Prepare()) << run.copy.Errors();
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();
    s = run.ShowAccountPane();
    ASSERT_TRUE(s) << "the account pane";
    // The account's profile is not stored yet: no nickname.
    auto counted = [](const CProgramState& st) {
        const std::string p = CAccountRun::PanelText(st);
        return p.rfind("我的状态(聚合5次): ", 0) == 0 && p.size() > std::strlen("（已登陆）") &&
               p.compare(p.size() - std::strlen("（已登陆）"), std::string::npos, "（已登陆）") ==
                   0;
    };
    s = run.Wait(counted);
    ASSERT_TRUE(s);
    EXPECT_TRUE(counted(*s)) << CAccountRun::PanelText(*s);
}

// 回复 and 文本留言 in the viewer the poll opened: the comment page opens in
// a new reading view of the frame, and the frame with it comes in front of
// the viewer.
TEST(AccountWindows, TheCommentPageTheViewerOpensComesInFront) {
    qvtest::ReleaseTheScreen();
    // One poll, early: a later one would bring the viewer up again.
    CAccountRun run("2000/600000");
    run.AddMessageFromBob(21, "<p>请回复</p>");
    run.server.SetReply("/Comment.aspx", 200, "text/html; charset=utf-8",
                        "<html><head><title>写留言</title></head><body><textarea rows=20>"
                        "</textarea></body></html>");
    ASSERT_TRUE(run.Prepare()) << run.copy.Errors();
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();
    auto viewerOf = [](const CProgramState& st) -> const CProgramState::Top* {
        for (const auto& t : st.tops)
            if (t.cls != "wxFrame" && t.rect.width > 100 && t.rect.height > 100) return &t;
        return nullptr;
    };
    s = run.Wait([&](const CProgramState& st) { return viewerOf(st) != nullptr; }, 30000);
    ASSERT_TRUE(s && viewerOf(*s)) << "the poll opened the viewer";
    const wxSize viewerSize = viewerOf(*s)->rect.GetSize();
    s = run.Settled([&](const CProgramState& st) -> const CProgramState::Top* {
        for (const auto& t : st.tops)
            if (t.rect.GetSize() == viewerSize && t.cls != "wxFrame") return &t;
        return nullptr;
    });
    ASSERT_TRUE(s && viewerOf(*s));
    const CProgramState::Top viewer = *viewerOf(*s);
    const CProgramState::Win* reply = nullptr;
    for (const auto& w : s->wins)
        if (w.top == viewer.index && w.id == static_cast<unsigned>(IDC_MSG_REPLY) &&
            w.rect.width > 0)
            reply = &w;
    ASSERT_NE(reply, nullptr) << "the viewer's 回复 button";
    const wxRect replyAt = reply->rect;
    s = run.Act([&] { return qvtest::Click(replyAt); },
                [](const CProgramState& st) { return st.PopupEntry("文本留言") != nullptr; });
    ASSERT_TRUE(s && s->PopupEntry("文本留言")) << "the reply menu";
    const wxRect textAt = s->PopupEntry("文本留言")->rect;
    s = run.Act([&] { return qvtest::Click(textAt); },
                [](const CProgramState& st) {
                    return st.popups.empty() &&
                           st.address.find("/Comment.aspx?From=alice&To=bob") != std::string::npos;
                });
    ASSERT_TRUE(s) << "the comment page opened";
    const std::vector<unsigned long> stack = SettledStackingOrder();
    // The frame by its title (the window manager may draw its caption
    // around the place the program reports).
    const std::string frameIds =
        CommandOutput("xdotool search --onlyvisible --name '^Varnelle$' 2>/dev/null");
    int framePlace = -1;
    for (size_t i = 0; i < stack.size(); ++i)
        if (frameIds.find(std::to_string(stack[i])) != std::string::npos)
            framePlace = static_cast<int>(i);
    const int viewerPlace = StackPlace(stack, viewer.rect);
    ASSERT_GE(framePlace, 0);
    ASSERT_GE(viewerPlace, 0);
    std::string places;
    for (unsigned long id : stack)
        places += "\n" + std::to_string(id) + " " +
                  CommandOutput(
                      "xprop -id " + std::to_string(id) +
                      " WM_NAME WM_TRANSIENT_FOR _NET_WM_STATE _NET_WM_WINDOW_TYPE | tr '\n' ' '");
    EXPECT_GT(framePlace, viewerPlace) << "the frame with the comment page is in front" << places;
    run.ShotOf(wxRect(wxPoint(0, 0), wxGetDisplaySize()), "account_comment_page_in_front");
}
