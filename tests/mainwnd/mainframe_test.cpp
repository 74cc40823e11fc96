// The main frame in this process: its resources, the plug-in
// requests it serves and the tray restore message.
#include "mainwnd/frame/mainframe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "controls/art/controlart.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/toolkit/commandids.h"
#include "controls/toolkit/menuresource.h"
#include "core/app/stringtable.h"
#include "core/settings/settings.h"
#include "feeds/opmlexchange.h"
#include "frametestfixture.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/frame/childframe.h"
#include "platform/codepage.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

// Drives a real main frame from inside the test process and checks what it shows, what it answers
// and which commands it lets others trigger. Requests are handed to the frame as a shared-memory
// block, which it fills in place; the two block builders return that block so a test can read the
// result and the text. Forwarded commands are only posted, so tests must turn the event loop
// before they look at the effects. The later tests need no frame: they check the menu and tool bar
// parsers, the accelerator keys and the icon look-up.
class MainFrameTest : public qvtest::CFrameTest {
protected:
    MainFrameTest() : CFrameTest("qv-frame-test") {}
    // The frame starts with one reading window, so the tests have an active view to navigate and a
    // window count of 1.
    void PrepareFrame() override { m_frame->NewReadingWindow(); }

    // Builds a kind 1 request, with the query type in uMsg. The default peer of 0 stands for a
    // sender that was never registered as a started tool.
    SHARED_LINK_BLOCK Query(DWORD type, const std::string& text, DWORD peer = 0) {
        SHARED_LINK_BLOCK b{};
        b.hwndMain = m_frame->GetSafeHwnd();
        b.dwKind = 1;
        b.uMsg = type;
        // At most size - 1 bytes are copied into a zeroed block, so the text stays terminated even
        // when it is cut.
        std::strncpy(b.szText, text.c_str(), sizeof b.szText - 1);
        m_frame->ServeSharedMemRequest(b, peer);
        return b;
    }
    SHARED_LINK_BLOCK Forward(HWND target, DWORD msg, DWORD wParam) {
        SHARED_LINK_BLOCK b{};
        b.hwndMain = m_frame->GetSafeHwnd();
        b.hwndTarget = target;
        b.uMsg = msg;
        b.wParam = wParam;
        // Starting from -1 shows that an answer of 0 was written by the frame and is not just the
        // zeroed block.
        b.lResult = -1;
        m_frame->ServeSharedMemRequest(b, 4242);
        return b;
    }
    // Runs the loop until a command posted now has run: whatever was posted
    // to the frame before it has run too.
    bool RunPosted() {
        // The handler stays in the router after this method returns, so it shares ownership of the
        // flag instead of pointing at a local.
        auto marked = std::make_shared<bool>(false);
        m_frame->GetCommandRouter().Add(
            ID_STOP_REFRESH, [marked] { *marked = true; }, [] { return true; });
        // Posted messages run in order, so this one serves as a marker behind all the earlier
        // ones. A false result means the marker never ran in time.
        PostMessage(m_frame->GetSafeHwnd(), WM_COMMAND, ID_STOP_REFRESH, 0);
        return RunEventLoopUntil([&] { return *marked; });
    }
};

TEST_F(MainFrameTest, FrameCarriesItsCaptionMenusStatusAndInstanceMark) {
    EXPECT_EQ(m_frame->GetTitle().utf8_string(), "Varnelle");
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->FindMenu(wxString::FromUTF8("博客管理(&B)")), wxNOT_FOUND);
    // Menu items carry wx ids, not command ids, so each look-up converts the command first.
    wxMenuItem* exit = bar->FindItem(WxIdFromCommand(ID_EXIT_PROGRAM));
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->GetItemLabelText().utf8_string(), "退出");
    EXPECT_NE(bar->FindItem(WxIdFromCommand(ID_APP_ABOUT)), nullptr);
    ASSERT_NE(m_frame->GetStatusBar(), nullptr);
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0).utf8_string(), "就绪");
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(4).utf8_string(), "Varnelle");
    // The text goes in as UTF-8 bytes and must come back from field 0 unchanged.
    m_frame->SetStatusText(std::string("系统自动更新博客日记失败,很可能数据库不完整!!!"));
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0).utf8_string(),
              "系统自动更新博客日记失败,很可能数据库不完整!!!");

    HWND hwnd = m_frame->GetSafeHwnd();
    ASSERT_NE(hwnd, 0u);
    // The mark follows the name of the running binary, so renaming the test executable means
    // changing the string here and in the next check.
    EXPECT_EQ(GetProp(hwnd, "test_mainwnd"), 1) << "marked with the executable's base name";
    EXPECT_EQ(FindWindowWithProp("test_mainwnd"), hwnd);
    EXPECT_EQ(m_frame->GetReadingWindowCount(), 1);
    EXPECT_TRUE(m_frame->LoadAccelTable(IDR_QUORVETYPE));
    EXPECT_TRUE(m_frame->m_hAccelTable.IsOk());
}

TEST_F(MainFrameTest, QueriesAnswerByTypeAndGiveTheLogonIdOnlyToStartedTools) {
    // Type 1 is answered for any sender: the peer here is 0.
    SHARED_LINK_BLOCK b = Query(1, "");
    EXPECT_EQ(b.lResult, 1);
    EXPECT_STREQ(b.szText, "8.0");

    // Not a tool of ours, whatever the block claims as sender.
    b = Query(2, "keep", 777);
    EXPECT_EQ(b.lResult, 0);
    EXPECT_STREQ(b.szText, "keep");
    b = Query(2, "keep", 0);
    EXPECT_EQ(b.lResult, 0);
    // From here on the same request from the same peer is granted; nothing in the block itself has
    // changed.
    m_frame->AddStartedTool(777);
    b = Query(2, "keep", 777);
    EXPECT_EQ(b.lResult, 1);
    EXPECT_STREQ(b.szText, "") << "nobody is signed in";
    {
        m_frame->GetSettings().ChangeLogon(
            [&](CLogonSettings& s) { s.USERGUID = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"; });
    }
    // The id was set after the tool was registered, so the answer comes from the current settings
    // and not from a copy made earlier.
    b = Query(2, "keep", 777);
    EXPECT_EQ(b.lResult, 1);
    EXPECT_STREQ(b.szText, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    // Registering 777 opens nothing for its neighbour 778, even now that there is an id to give.
    b = Query(2, "keep", 778);
    EXPECT_EQ(b.lResult, 0);
    EXPECT_STREQ(b.szText, "keep");
    {
        m_frame->GetSettings().ChangeLogon([&](CLogonSettings& s) { s.USERGUID.clear(); });
    }

    for (DWORD type : {0u, 5u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(Query(type, "").lResult, 0) << type;
}

TEST_F(MainFrameTest, AddressQueriesOpenOnlyWebAddresses) {
    struct Case {
        const char* text;
        bool opened;
    } cases[] = {
        {"http://blog.example.org/feed", true},
        {"HTTPS://blog.example.org/", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"qvpage://token/list", false},
        {"  http://leading.blank/", false},
        {"http://", false},
        {"", false},
    };
    // The scheme is matched without regard to letter case, but leading blanks are not trimmed
    // away, and a scheme with no host after it is refused.
    for (const Case& c : cases) {
        // Each case starts from a known page, so a refused address shows as an unchanged location
        // and not as the page of the case before.
        m_frame->GetActiveHtmlView()->Navigate("about:start");
        SHARED_LINK_BLOCK b = Query(3, c.text);
        // The result is 1 for refused addresses too: it says that the query type was served, not
        // that a page was opened.
        EXPECT_EQ(b.lResult, 1) << c.text;
        EXPECT_EQ(m_frame->GetActiveHtmlView()->GetLocation(), c.opened ? c.text : "about:start")
            << c.text;
    }
    // Type 4 opens a new reading window; the text is in code page 936.
    int before = m_frame->GetReadingWindowCount();
    // The view's location is compared as UTF-8 below, so the frame has to convert the code page
    // 936 bytes on the way in.
    SHARED_LINK_BLOCK b = Query(4, Utf8ToGbk("http://例子.example/中文"));
    EXPECT_EQ(b.lResult, 1);
    EXPECT_EQ(m_frame->GetReadingWindowCount(), before + 1);
    EXPECT_EQ(m_frame->GetActiveHtmlView()->GetLocation(), "http://例子.example/中文");
    // A refused address must not leave an empty reading window behind, hence the unchanged count.
    Query(4, "javascript:void(0)");
    EXPECT_EQ(m_frame->GetReadingWindowCount(), before + 1);
}

TEST_F(MainFrameTest, ForwardsOnlyTheOrganiserCommandToTheMainWindow) {
    int organiser = 0, exits = 0, rebuilds = 0;
    // The blog tree's pane sets the rebuild hook when it is made, which a
    // loaded machine may put off until after the start: this test's hook
    // comes after it.
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_frame->GetBlogChannelPane() != nullptr; }, 20000))
        << "the blog tree's pane is made at start";
    SetRebuildBlogTreeHook([&] { ++rebuilds; });
    m_frame->GetCommandRouter().Add(ID_ORGANIZE_BLOG_TREE, [&] { ++organiser; });
    m_frame->GetCommandRouter().Add(ID_EXIT_PROGRAM, [&] { ++exits; });
    HWND self = m_frame->GetSafeHwnd();
    // A genuine window of this process, so its refusal is due to not being the main window and not
    // to a dead handle.
    CMessageWindow other(&CWxDispatcher::Get(), [](UINT, WPARAM, LPARAM) { return 0; });

    // Each of these four requests differs from the accepted one further down: another window,
    // another command, another message, and no target at all.
    EXPECT_EQ(Forward(other.GetHwnd(), WM_COMMAND, ID_ORGANIZE_BLOG_TREE).lResult, 0);
    EXPECT_EQ(Forward(self, WM_COMMAND, ID_EXIT_PROGRAM).lResult, 0);
    EXPECT_EQ(Forward(self, WM_CLOSE, 0).lResult, 0);
    EXPECT_EQ(Forward(0, WM_COMMAND, ID_ORGANIZE_BLOG_TREE).lResult, 0);
    // Forwards are posted, so counters of zero mean something only after the queue has been
    // drained.
    ASSERT_TRUE(RunPosted());
    EXPECT_EQ(organiser, 0);
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(rebuilds, 0);
    EXPECT_TRUE(m_frame->IsShown());

    SHARED_LINK_BLOCK b = Forward(self, WM_COMMAND, ID_ORGANIZE_BLOG_TREE);
    EXPECT_NE(b.lResult, 0);
    EXPECT_EQ(organiser, 0) << "a forward is posted, not run inside the request";
    // The posted command runs at the loop's next turn, however slow the
    // machine (a sanitizer build) makes that turn.
    EXPECT_TRUE(RunEventLoopUntil([&] { return organiser == 1; }, 5000));
    // Drains the queue once more, so that a command posted twice would show as a count of 2.
    ASSERT_TRUE(RunPosted());
    EXPECT_EQ(organiser, 1);
    // The importer's feeds show in the tree at once.
    EXPECT_EQ(rebuilds, 1);
    // The hook refers to the local counter and is emptied before that goes out of scope.
    SetRebuildBlogTreeHook({});
}

TEST_F(MainFrameTest, TrayNotifyShowsAHiddenOrMinimisedWindow) {
    m_frame->Hide();
    // SendMessage returns only after the handler has run, so the window's state can be checked at
    // once. The mouse message travels in the last parameter.
    EXPECT_EQ(SendMessage(m_frame->GetSafeHwnd(), WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN), 1);
    EXPECT_TRUE(m_frame->IsShown());
    m_frame->Iconize(true);
    // Lets the calls queued by the minimise run first, so the notification meets a window that has
    // settled.
    ASSERT_TRUE(RunFrameCalls());
    EXPECT_EQ(SendMessage(m_frame->GetSafeHwnd(), WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN), 1);
    // Nothing the minimise queued hides it again.
    ASSERT_TRUE(RunFrameCalls());
    EXPECT_TRUE(m_frame->IsShown());
    // Whether it came back maximised needs a window manager to tell; the
    // test display has none.
}

TEST(MenuResource, ParsesNestedPopupsAndRejectsMalformedText) {
    std::unique_ptr<wxMenuBar> bar(
        ParseMenuBar("POPUP \"文件\"\n  ID_NEW_BLOG \"打开\"\n  SEPARATOR\n  POPUP \"最近\"\n"
                     "    ID_NEW_WINDOW \"一\"\n  ID_EXIT_PROGRAM \"退出\"\nPOPUP \"帮助\"\n"
                     "  ID_APP_ABOUT \"关于\" CHECK\n"));
    // The bar is attached to no frame, so the test owns it through the unique_ptr. Nesting in the
    // text is given by two blanks per level.
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetMenuCount(), 2u);
    // The four are the first command, the separator, the nested popup and the exit command. The
    // item inside the nested popup belongs to that submenu and is not counted.
    EXPECT_EQ(bar->GetMenu(0)->GetMenuItemCount(), 4u);
    // FindItem searches submenus as well, which is how the nested item is reached.
    wxMenuItem* item = bar->FindItem(WxIdFromCommand(ID_NEW_WINDOW));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabelText().utf8_string(), "一");
    EXPECT_NE(bar->FindItem(WxIdFromCommand(ID_EXIT_PROGRAM)), nullptr);
    ASSERT_NE(bar->FindItem(WxIdFromCommand(ID_APP_ABOUT)), nullptr);
    EXPECT_TRUE(bar->FindItem(WxIdFromCommand(ID_APP_ABOUT))->IsCheckable());
    // A number, or a name that no command has, is no item.
    for (const char* bad : {"", "ID_NEW_BLOG \"no popup\"\n", "POPUP \"a\"\n  100 \"a number\"\n",
                            "POPUP \"a\"\n  ID_NO_SUCH_COMMAND \"unknown\"\n",
                            "POPUP \"a\"\n      ID_NEW_BLOG \"too deep\"\n", "POPUP no quotes\n"})
        EXPECT_EQ(std::unique_ptr<wxMenuBar>(ParseMenuBar(bad)), nullptr) << bad;

    // Tool bars likewise; SEPARATOR between buttons.
    auto bars =
        ParseToolBars("TOOLBAR 7 \"栏\"\n  ID_NEW_BLOG\n  SEPARATOR\n  ID_ADDRESS_BOX COMBO\n");
    ASSERT_EQ(bars.size(), 1u);
    // A separator takes an entry of its own, so the combo box is at index 2 and not 1.
    ASSERT_EQ(bars[0].buttons.size(), 3u);
    EXPECT_EQ(bars[0].buttons[0].id, static_cast<UINT>(ID_NEW_BLOG));
    EXPECT_EQ(bars[0].buttons[1].kind, CToolBarButton::kSeparator);
    EXPECT_EQ(bars[0].buttons[2].kind, CToolBarButton::kCombo);
    // One bad line empties the whole result; the tool bar is not returned without its faulty
    // button.
    EXPECT_TRUE(ParseToolBars("TOOLBAR 7 \"栏\"\n  100\n").empty());
}

// The keys of the main frame, as the frame's commands give them.
TEST(MenuResource, TheKeysAreTheCommandsOwn) {
    struct Key {
        int flags, code;
        UINT command;
    };
    const Key expected[] = {
        {wxACCEL_NORMAL, WXK_F1, ID_APP_ABOUT},
        {wxACCEL_NORMAL, WXK_F2, ID_BLOG_PROPERTIES},
        {wxACCEL_NORMAL, WXK_F3, ID_PREV_ITEM},
        {wxACCEL_NORMAL, WXK_F4, ID_NEXT_ITEM},
        {wxACCEL_NORMAL, WXK_F5, ID_REFRESH_SELECTED_BLOG},
        {wxACCEL_NORMAL, WXK_F6, ID_NEW_WINDOW},
        {wxACCEL_NORMAL, WXK_F8, ID_OPEN_IN_BROWSER},
        {wxACCEL_NORMAL, WXK_F11, ID_FULL_SCREEN},
        {wxACCEL_CTRL, 'P', ID_BROWSER_PRINT},
        {wxACCEL_CTRL, 'N', ID_NEW_BLOG},
        {wxACCEL_CTRL, 'B', ID_COLLECT_ITEM},
        {wxACCEL_CTRL, 'G', ID_SEARCH_ITEMS},
        {wxACCEL_CTRL, 'S', ID_SAVE_PAGE},
        {wxACCEL_CTRL, 'I', ID_MARK_IMPORTANT},
    };
    const auto keys = LoadCommandAccelerators();
    // Equal counts plus a match for each expected key mean the two sets are the same, since the 14
    // expected keys are all different. An additional accelerator fails here, a changed one in the
    // loop below.
    ASSERT_EQ(keys.size(), std::size(expected));
    for (const Key& k : expected) {
        bool found = false;
        // The order of the table does not matter. Entries hold wx ids, so they are turned back
        // into command ids before comparing.
        for (const wxAcceleratorEntry& e : keys)
            found = found || (e.GetFlags() == k.flags && e.GetKeyCode() == k.code &&
                              CommandFromWxId(e.GetCommand()) == k.command);
        EXPECT_TRUE(found) << k.command;
    }
}

TEST(ProgramIcons, ControlsFindTheThemesIconsAndKeepTheirOwnArt) {
    // Registration has to come before the look-ups, which expect to find the theme's icons.
    RegisterProgramResources();
    // Icons the controls and dialogs show that only the theme has (the blog
    // card's refresh button and its feed icon).
    for (UINT id : {180u, 235u}) {
        const wxImage icon = LoadResourceIconImage(id, 16);
        ASSERT_TRUE(icon.IsOk()) << id;
        EXPECT_EQ(icon.GetSize(), wxSize(16, 16)) << id;
    }
    // The same id serves both sizes, and the picture comes back in the size asked for.
    EXPECT_EQ(LoadResourceIcon(180, 32).GetSize(), wxSize(32, 32));
    // An id the theme lists too keeps the controls' own drawing.
    const wxImage drawn = DrawControlIcon(154, 16), loaded = LoadResourceIconImage(154, 16);
    // Both pictures must be valid before their pixels are read. The comparison covers 16 * 16 * 3
    // = 768 RGB bytes and leaves any alpha channel out.
    ASSERT_TRUE(drawn.IsOk() && loaded.IsOk());
    EXPECT_EQ(0, std::memcmp(drawn.GetData(), loaded.GetData(), 16 * 16 * 3));
    // An unknown id gives an invalid image and no placeholder, so callers can test for it with
    // IsOk.
    EXPECT_FALSE(LoadResourceIconImage(59999, 16).IsOk()) << "an unknown id is no picture";
}

}  // namespace
