// The frame on a desktop with a window manager and a tray host, both
// started here on the test display (openbox and trayer), then once more
// with the tray host gone: maximised at start, the close box hides to the
// tray with its first balloon, the tray click restores, and without a tray
// the close box minimises.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/taskbar.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commandname.h"
#include "controls/toolkit/commandids.h"
#include "controls/windows/balloontip.h"
#include "core/app/commands.h"
#include "desktopprogram.h"
#include "frametestfixture.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/frame/statusnotifiertray.h"
#include "mainwnd/frame/trayicon.h"
#include "testfiles.h"
#include "userinput.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

using qvtest::CDesktopProgram;
using qvtest::HasWindowManager;

class TrayTest : public qvtest::CFrameTest {
protected:
    TrayTest() : CFrameTest("qv-tray") {}
    static void SetUpTestSuite() {
        s_wm = new CDesktopProgram({"openbox", "--sm-disable"});
        s_tray = new CDesktopProgram({"trayer", "--edge", "bottom", "--align", "right",
                                      "--widthtype", "request", "--height", "24", "--SetDockType",
                                      "true", "--transparent", "false"});
        RunEventLoopUntil([] { return HasWindowManager() && CTrayIcon::IsTrayAvailable(); }, 10000);
    }
    static void TearDownTestSuite() {
        delete s_tray;
        delete s_wm;
        s_tray = s_wm = nullptr;
    }

    // The frame waits for the test: each starts it after the desktop is set.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenHome());
        ASSERT_TRUE(s_wm->Started()) << "openbox is part of the test packages";
        ASSERT_TRUE(HasWindowManager());
    }
    void PrepareFrame() override { m_frame->Maximize(true); }

    // The frame maximised, with its icon in the tray when there is one.
    CMainFrame* StartMaximised() {
        StartFrame();
        if (HasFatalFailure()) return nullptr;
        RunEventLoopUntil([&] { return m_frame->IsMaximized(); }, 5000);
        wxPoint at;
        if (CTrayIcon::IsTrayAvailable())
            RunEventLoopUntil(
                [&] { return m_frame->GetTrayIcon() && m_frame->GetTrayIcon()->GetIconRect(at); });
        return m_frame;
    }

    static CDesktopProgram* s_wm;
    static CDesktopProgram* s_tray;
    // The tests point at the tray; the next ones expect the pointer back.
    qvtest::CPointerBack m_pointerBack;
};
CDesktopProgram* TrayTest::s_wm = nullptr;
CDesktopProgram* TrayTest::s_tray = nullptr;

TEST_F(TrayTest, CloseHidesToTheTrayAndTheTrayClickRestores) {
    ASSERT_TRUE(CTrayIcon::IsTrayAvailable()) << "trayer holds the tray";
    ASSERT_NE(StartMaximised(), nullptr);
    EXPECT_TRUE(m_frame->IsMaximized());
    ASSERT_NE(m_frame->GetTrayIcon(), nullptr);
    EXPECT_TRUE(m_frame->GetTrayIcon()->IsAdded());
    SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()), "mainframe_desktop");

    // The close box: hidden, not closed, with the balloon the first time.
    EXPECT_TRUE(m_frame->Close(false) || !m_frame->IsShown());
    ASSERT_TRUE(RunEventLoopUntil([&] { return !m_frame->IsShown(); }, 3000));
    CBalloonTip* balloon = m_frame->GetBalloonTip();
    ASSERT_TRUE(RunEventLoopUntil([&] { return balloon->IsShown(); }, 3000));
    EXPECT_EQ(balloon->GetText(), "Varnelle 8.0 最小化到托盘。");
    const wxRect area = wxGetClientDisplayRect();
    EXPECT_TRUE(area.Contains(balloon->GetScreenRect())) << "kept on the work area";
    SaveScreenshot(balloon->GetScreenRect(), "mainframe_tray_balloon");
    balloon->HideBalloon();

    // The tray icon's click brings it back.
    wxTaskBarIconEvent click(wxEVT_TASKBAR_LEFT_DOWN, m_frame->GetTrayIcon());
    m_frame->GetTrayIcon()->ProcessEvent(click);
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_frame->IsShown(); }, 3000));

    // Minimise hides as well; the balloon is not shown again.
    m_frame->Iconize(true);
    ASSERT_TRUE(RunEventLoopUntil([&] { return !m_frame->IsShown(); }, 3000));
    // The hide would have asked for the balloon before it hid the window.
    EXPECT_FALSE(balloon->IsShown() || balloon->IsShowPending());
    // The tray's click arrives in the event loop, as the icon's does (the
    // toolkit's call for the user's attention needs a running loop).
    LRESULT answer = 0;
    m_frame->CallAfter(
        [&] { answer = SendMessage(m_frame->GetSafeHwnd(), WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN); });
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return m_frame->IsShown() && !m_frame->IsIconized(); }, 3000));
    EXPECT_EQ(answer, 1);
}

TEST_F(TrayTest, TheTrayIconsRightClickOpensTheTrayMenu) {
    ASSERT_TRUE(CTrayIcon::IsTrayAvailable()) << "trayer holds the tray";
    ASSERT_NE(StartMaximised(), nullptr);
    m_frame->HideToTray();
    ASSERT_TRUE(RunEventLoopUntil([&] { return !m_frame->IsShown(); }, 3000));
    m_frame->GetBalloonTip()->HideBalloon();

    // The menu runs its own loop: what it shows is read when it opens, then
    // its first entry is chosen, as a click on it does.
    CTrayIcon* tray = m_frame->GetTrayIcon();
    std::vector<std::string> entries;
    wxTimer choose;
    wxMenu* shown = nullptr;
    tray->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        e.Skip();
        if (shown || !e.GetMenu()) return;
        shown = e.GetMenu();
        for (wxMenuItem* item : shown->GetMenuItems()) {
            if (item->IsSeparator()) continue;
            entries.push_back(qvtest::CommandName(CommandFromWxId(item->GetId())) + " " +
                              item->GetItemLabelText().utf8_string() +
                              (item->IsEnabled() ? "" : " (disabled)"));
        }
        choose.StartOnce(400);
    });
    choose.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()), "mainframe_tray_menu");
        wxMenuItem* first = shown->FindItem(WxIdFromCommand(ID_SHOW_MAIN_WINDOW));
        if (first) gtk_menu_item_activate(GTK_MENU_ITEM(first->GetMenuItem()));
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown->m_menu));
    });
    // Should the menu never open, the key closes it so the test goes on.
    wxTimer rescue;
    rescue.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!shown) wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    rescue.StartOnce(8000);
    // The pointer where the user's would be: on the tray, at the corner.
    wxPoint at;
    if (tray->GetIconRect(at)) {
        wxUIActionSimulator().MouseMove(at);
        RunEventLoopUntil([&] { return wxGetMousePosition() == at; });
    }
    wxTaskBarIconEvent right(wxEVT_TASKBAR_RIGHT_DOWN, tray);
    tray->ProcessEvent(right);
    rescue.Stop();

    ASSERT_NE(shown, nullptr) << "the tray menu opened";
    const std::vector<std::string> expected = {
        "ID_SHOW_MAIN_WINDOW 显示浏览器主界面", "ID_SHOW_COLLECTION_BOX 收集框显示",
        "ID_REFRESH_ALL_BLOGS 刷新全部博客", "ID_APP_ABOUT 关于 Quorvel(A)...",
        "ID_EXIT_PROGRAM 退出Varnelle"};
    EXPECT_EQ(entries, expected);
    // Its first entry brings the window back.
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_frame->IsShown(); }, 3000));
}

TEST_F(TrayTest, WithoutATrayTheCloseBoxMinimises) {
    s_tray->Stop();
    ASSERT_TRUE(RunEventLoopUntil([] { return !CTrayIcon::IsTrayAvailable(); }, 5000));
    ASSERT_NE(StartMaximised(), nullptr);
    EXPECT_FALSE(m_frame->IsTrayAvailable());
    m_frame->Close(false);
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_frame->IsIconized(); }, 3000));
    EXPECT_TRUE(m_frame->IsShown()) << "minimised, still reachable from the task list";
    // Minimising does not hide it either.
    m_frame->Iconize(false);
    RunEventLoopUntil([&] { return !m_frame->IsIconized(); }, 3000);
    m_frame->Iconize(true);
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_frame->IsIconized(); }, 3000));
    // What the minimise queued has run.
    ASSERT_TRUE(RunFrameCalls());
    EXPECT_TRUE(m_frame->IsShown());
}

// The StatusNotifier item's exit entry ends the tray from inside the
// entry's own handler (the host's click runs it): the menu and the item
// are still in use there, and go only once the event has been handled.
TEST(StatusNotifierTrayParts, AnEntryThatEndsTheTrayLeavesItsMenuUntilItsEventIsDone) {
    struct CWatchedMenu : wxMenu {
        explicit CWatchedMenu(bool& gone) : m_gone(gone) {}
        ~CWatchedMenu() override { m_gone = true; }
        bool& m_gone;
    };
    testfiles::CTempDir home("qv-sni");
    bool menuGone = false, goneInHandler = true;
    auto menu = std::make_unique<CWatchedMenu>(menuGone);
    wxMenuItem* exit = menu->Append(WxIdFromCommand(ID_EXIT_PROGRAM), "Exit");
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage icon(16, 16);
    icon.SetRGB(wxRect(0, 0, 16, 16), 200, 40, 40);
    auto tray = std::make_unique<CStatusNotifierTray>();
    CStatusNotifierTray::CHooks hooks;
    int prepared = 0;
    hooks.prepareMenu = [&](wxMenu&) { ++prepared; };
    hooks.onCommand = [&](UINT id) {
        if (id != ID_EXIT_PROGRAM) return;
        tray.reset();
        goneInHandler = menuGone;
    };
    ASSERT_TRUE(tray->Create("qv-sni-test", icon, (home.Path() / "icon.png").string(), "Quorvel",
                             std::move(menu), ID_EXIT_PROGRAM, std::move(hooks)));
    const int preparedBefore = prepared;
    // As the host's click comes: the menu item is activated.
    gtk_menu_item_activate(GTK_MENU_ITEM(exit->GetMenuItem()));
    EXPECT_EQ(tray, nullptr) << "the entry's command ran";
    EXPECT_FALSE(goneInHandler) << "the menu outlives the handler that ended its tray";
    EXPECT_EQ(prepared, preparedBefore) << "nothing of the gone tray ran after the command";
    EXPECT_TRUE(RunEventLoopUntil([&] { return menuGone; }, 5000))
        << "the menu goes once the event loop is back";
}

}  // namespace
