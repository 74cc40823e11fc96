// The whole main frame in this process: its command table with every id of
// the menus, bars and keys, the router behind every source, the panes, the
// status panes, the animated background, the screenshot of the finished
// window and the grey fade with the orderly close.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "controls/toolkit/commandids.h"
#include "controls/toolkit/menuresource.h"
#include "controls/windows/mdiclient.h"
#include "core/app/commands.h"
#include "feeds/asynchttprequest.h"
#include "feeds/idqueuehelper.h"
#include "frametestfixture.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/boxes/closingdialog.h"
#include "mainwnd/frame/mainframe.h"
#include "testwait.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

// Every id of menu 129, menu 258, both tool bars and the accelerator table,
// with whether it works now (true) or waits, disabled, for its handler.
const std::map<UINT, bool> kCommandTable = {
    {ID_GO, true},
    {ID_SEARCH_BOX, true},
    {ID_ADDRESS_BOX, true},
    {ID_STYLE_MENU_BUTTON, true},
    {ID_TEXT_SIZE_MENU_BUTTON, true},
    {ID_NEW_BLOG_GROUP, true},
    {ID_REFRESH_SELECTED_BLOG, true},
    {ID_STOP_REFRESH, true},
    {ID_DELETE_BLOG, false},
    {ID_COLLECT_ITEM, false},
    {ID_NEW_FAV_FOLDER, false},
    {ID_DELETE_FAV_ITEMS, false},
    {ID_DELETE_FAV_FOLDER, false},
    {ID_SAVE_PAGE, true},
    {ID_MARK_UNREAD, false},
    {ID_MARK_READ, false},
    {ID_MARK_IMPORTANT, false},
    {ID_MARK_UNIMPORTANT, false},
    {ID_SEARCH_ITEMS, true},
    {ID_FULL_SCREEN, true},
    {ID_IMPORT_BLOGS, true},
    {ID_DOWNLOAD_BLOGS, false},
    {ID_EXPORT_BLOGS, true},
    {ID_UPLOAD_BLOGS, false},
    {ID_IMPORT_FAVORITES, true},
    {ID_DOWNLOAD_FAVORITES, false},
    {ID_EXPORT_FAVORITES, true},
    {ID_UPLOAD_FAVORITES, false},
    {ID_BROWSER_BACK, false},
    {ID_BROWSER_FORWARD, false},
    {ID_BROWSER_STOP, true},
    {ID_BROWSER_REFRESH, true},
    {ID_BROWSER_PRINT, true},
    {ID_BROWSER_HOME, true},
    {ID_NEW_BLOG, true},
    {ID_BLOG_PROPERTIES, false},
    {ID_CHECK_NEW_VERSION, true},
    {ID_LOGON, true},
    {ID_EDIT_BASIC_INFO, false},
    {ID_EDIT_PICTURE, false},
    {ID_EDIT_DETAILS, false},
    {ID_EDIT_PASSWORD, false},
    {ID_SYSTEM_SETTINGS, true},
    {ID_DELETE_ITEMS, false},
    {ID_ORGANIZE_WEB_FAVORITES, true},
    {ID_MY_BLOG_PROPERTIES, false},
    {ID_OPEN_IN_BROWSER, true},
    {ID_BROWSE_SERVER_BLOGS, true},
    {ID_TEXT_SIZE_LARGEST, true},
    {ID_TEXT_SIZE_LARGER, true},
    {ID_TEXT_SIZE_MEDIUM, true},
    {ID_TEXT_SIZE_SMALLER, true},
    {ID_TEXT_SIZE_SMALLEST, true},
    {ID_PUBLISH_BLOG, false},
    {ID_NEW_WINDOW, true},
    {ID_MSG_COPY, false},
    {ID_MSG_SELECT_ALL, false},
    {ID_SHOW_MAIN_WINDOW, true},
    {ID_REFRESH_ALL_BLOGS, true},
    {ID_SHOW_COLLECTION_BOX, true},
    {ID_CHARSET_GB2312, false},
    {ID_CHARSET_BIG5, false},
    {ID_CHARSET_UTF8, false},
    {ID_EDIT_MEDIA, false},
    {ID_PREV_ITEM, false},
    {ID_NEXT_ITEM, false},
    {ID_FIRST_ITEM, false},
    {ID_LAST_ITEM, false},
    {ID_EXIT_PROGRAM, true},
    {ID_DELETE_ITEM_LIST, false},
    {ID_RECEIVE_MESSAGES, true},
    {ID_DELETE_WEB_FAV_FOLDER, false},
    {ID_DELETE_HISTORY_ROWS, false},
    {ID_DELETE_HISTORY_FOLDER, false},
    {ID_DELETE_WEB_FAVORITES, false},
    {ID_REFRESH_HISTORY, false},
    {ID_DELETE_LOCAL_FILES, false},
    {ID_RENAME_FAV_FOLDER, false},
    {ID_DELETE_MESSAGES, false},
    {ID_DELETE_ITEM_GROUP, false},
    {ID_EXPAND_GROUP, false},
    {ID_COLLAPSE_GROUP, false},
    {ID_TOGGLE_NEW_ITEM_POPUP, true},
    {ID_COPY_ITEM_URL, false},
    {ID_LOCATE_ITEM_BLOG, false},
    {ID_CHECK_SELECT, false},
    {ID_CHECK_UNSELECT, false},
    {ID_ORGANIZE_BLOG_TREE, true},
    {ID_ORGANIZE_FAVORITES, true},
    {ID_ADD_WEB_FAVORITE, false},
    {ID_FAV_FOLDERS_MENU, false},
    {ID_WEB_FAVORITES_MENU, false},
    {ID_MARK_ALL_READ, false},
    {ID_DELETE_READ_ITEMS, false},
    {ID_BLOG_INTERVAL, false},
    {ID_WORK_OFFLINE, true},
    {ID_HIDE_READ_ITEMS, true},
    {ID_STYLES_MENU, false},
    {ID_FILE_CLOSE, false},
    {ID_WINDOW_ARRANGE, false},
    {ID_WINDOW_CASCADE, false},
    {ID_WINDOW_TILE_HORZ, true},
    {ID_APP_ABOUT, true},
    {ID_VIEW_BLOG_PANE, true},
    {ID_VIEW_FAV_PANE, true},
    {ID_VIEW_ITEM_LIST_PANE, true},
    {ID_VIEW_ACCOUNT_PANE, true},
};

class MainFrameWindowTest : public qvtest::CFrameTest {
protected:
    MainFrameWindowTest() : CFrameTest("qv-whole-frame") {}
};

TEST_F(MainFrameWindowTest, EveryCommandHasItsStateAndPrompt) {
    EXPECT_EQ(GetResourceCommandIds(), [] {
        std::set<UINT> ids;
        for (auto& [id, on] : kCommandTable) ids.insert(id);
        return ids;
    }()) << "the table lists every id of the menus, bars and keys";
    // Tiling needs two reading windows.
    m_frame->NewReadingWindow();
    m_frame->NewReadingWindow();
    CCommandRouter& router = m_frame->GetCommandRouter();
    for (auto& [id, on] : kCommandTable) {
        EXPECT_TRUE(router.IsKnown(id)) << id;
        EXPECT_EQ(router.IsEnabled(id), on) << id;
        EXPECT_FALSE(CMainFrame::GetCommandPrompt(id).empty()) << id;
    }
    EXPECT_EQ(CMainFrame::GetCommandPrompt(ID_EXIT_PROGRAM), "退出程序");
    EXPECT_EQ(CMainFrame::GetCommandPrompt(ID_VIEW_BLOG_PANE), "博客频道");
    // The item commands' prompts, as the user reads them.
    const std::map<UINT, std::string> itemPrompts = {
        {ID_MARK_UNREAD, "将当前日记标记为未读"},
        {ID_MARK_READ, "将当前日记标记为已读"},
        {ID_MARK_IMPORTANT, "将当前日记标记为重要"},
        {ID_MARK_UNIMPORTANT, "将当前日记标记为非重要"},
        {ID_FIRST_ITEM, "查看第一条日记"},
        {ID_PREV_ITEM, "查看上一条日记"},
        {ID_NEXT_ITEM, "查看下一条日记"},
        {ID_LAST_ITEM, "查看最后一条日记"},
        {ID_EXPAND_GROUP, "展开当前节点"},
        {ID_COLLAPSE_GROUP, "折叠当前节点"},
        {ID_COPY_ITEM_URL, "复制当前日记的URL到剪贴板"},
        {ID_LOCATE_ITEM_BLOG, "日记定位到博客树节点"},
        {ID_DELETE_ITEMS, "删除当前选择的日记"},
        {ID_DELETE_ITEM_GROUP, "删除日记列表中的分组"},
        {ID_DELETE_ITEM_LIST, "删除当前日记列表中的所有日记"},
        {ID_DELETE_FAV_ITEMS, "删除日记收藏"},
        {ID_DELETE_WEB_FAVORITES, "删除收藏的网页"},
        {ID_DELETE_HISTORY_ROWS, "删除历史浏览页"},
        {ID_DELETE_LOCAL_FILES, "删除本地存储"},
        {ID_DELETE_MESSAGES, "删除历史消息"},
        {ID_HIDE_READ_ITEMS, "将日记列表中已经阅读的日记隐藏"},
        {ID_SEARCH_ITEMS, "搜索日记"},
        {ID_COLLECT_ITEM, "将博客日记添加到博客收藏夹"},
        {ID_SAVE_PAGE, "将网页内容保存到本地"},
    };
    for (const auto& [id, prompt] : itemPrompts)
        EXPECT_EQ(CMainFrame::GetCommandPrompt(id), prompt) << id;
    // Menu items carry their prompts for the status bar.
    wxMenuItem* item = m_frame->GetMenuBar()->FindItem(WxIdFromCommand(ID_ORGANIZE_BLOG_TREE));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetHelp().utf8_string(), "整理博客树");

    // What the enabled ones do that can be seen.
    const int tabs = m_frame->GetReadingWindowCount();
    m_frame->ExecuteCommand(ID_NEW_WINDOW);
    EXPECT_EQ(m_frame->GetReadingWindowCount(), tabs + 1);
    m_frame->ExecuteCommand(ID_WINDOW_TILE_HORZ);  // tiled: the row is split, nothing closes
    EXPECT_EQ(m_frame->GetReadingWindowCount(), tabs + 1);
    m_frame->Hide();
    m_frame->ExecuteCommand(ID_SHOW_MAIN_WINDOW);
    EXPECT_TRUE(m_frame->IsShown());
    for (UINT pane :
         {ID_VIEW_BLOG_PANE, ID_VIEW_FAV_PANE, ID_VIEW_ITEM_LIST_PANE, ID_VIEW_ACCOUNT_PANE}) {
        EXPECT_TRUE(router.IsChecked(pane)) << pane;
        m_frame->ExecuteCommand(pane);
        EXPECT_FALSE(router.IsChecked(pane)) << pane;
        EXPECT_FALSE(m_frame->IsPaneOpen(pane));
    }
    for (UINT pane :
         {ID_VIEW_ACCOUNT_PANE, ID_VIEW_BLOG_PANE, ID_VIEW_ITEM_LIST_PANE, ID_VIEW_FAV_PANE})
        m_frame->ExecuteCommand(pane);
    for (UINT pane :
         {ID_VIEW_BLOG_PANE, ID_VIEW_FAV_PANE, ID_VIEW_ITEM_LIST_PANE, ID_VIEW_ACCOUNT_PANE})
        EXPECT_TRUE(m_frame->IsPaneOpen(pane));
    // The import dialogs open (closed again at once here).
    int dialogs = 0;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) {
                ++dialogs;
                d->EndModal(wxID_CANCEL);
            }
    });
    closer.Start(100);
    for (UINT id : {ID_IMPORT_BLOGS, ID_EXPORT_BLOGS, ID_IMPORT_FAVORITES, ID_EXPORT_FAVORITES})
        m_frame->ExecuteCommand(id);
    closer.Stop();
    EXPECT_EQ(dialogs, 4);
}

TEST_F(MainFrameWindowTest, ADisabledCommandRunsFromNoSource) {
    int runs = 0;
    bool enabled = false;
    for (UINT id : {ID_SYSTEM_SETTINGS, ID_ORGANIZE_BLOG_TREE})
        m_frame->GetCommandRouter().Add(
            id, [&] { ++runs; }, [&] { return enabled; });
    // Posted after the forward, so it runs after it: the forward is done.
    constexpr UINT kMarker = ID_STOP_REFRESH;
    bool marked = false;
    m_frame->GetCommandRouter().Add(
        kMarker, [&] { marked = true; }, [] { return true; });
    const HWND hwnd = m_frame->GetSafeHwnd();
    auto fromEverywhere = [&] {
        m_frame->ExecuteCommand(ID_SYSTEM_SETTINGS);           // a pane or a page
        SendMessage(hwnd, WM_COMMAND, ID_SYSTEM_SETTINGS, 0);  // WM_COMMAND
        wxCommandEvent menu(wxEVT_MENU,
                            WxIdFromCommand(ID_SYSTEM_SETTINGS));  // menu, key, tool bar
        m_frame->GetEventHandler()->ProcessEvent(menu);
        SHARED_LINK_BLOCK b{};  // a plug-in's forward
        b.hwndMain = b.hwndTarget = hwnd;
        b.uMsg = WM_COMMAND;
        b.wParam = ID_ORGANIZE_BLOG_TREE;
        m_frame->ServeSharedMemRequest(b, 1);
        marked = false;
        PostMessage(hwnd, WM_COMMAND, kMarker, 0);
        ASSERT_TRUE(RunEventLoopUntil([&] { return marked; }));
    };
    fromEverywhere();
    EXPECT_EQ(runs, 0);
    SendMessage(hwnd, WM_COMMAND, 0, 0);  // id 0: nothing
    enabled = true;
    fromEverywhere();
    EXPECT_EQ(runs, 4);
}

TEST_F(MainFrameWindowTest, PaneWindowsAreMadeOnFirstShow) {
    int made = 0;
    auto factory = [&](wxWindow* parent) -> wxWindow* {
        ++made;
        return new wxPanel(parent);
    };
    // The account page has not been shown: its window waits.
    EXPECT_TRUE(m_frame->IsPaneMade(IDW_BLOG_CHANNEL_PANE));
    EXPECT_FALSE(m_frame->IsPaneMade(IDW_ACCOUNT_PANE));
    m_frame->SetPaneFactory(IDW_ACCOUNT_PANE, factory);
    EXPECT_EQ(made, 0);
    m_frame->ExecuteCommand(IDW_ACCOUNT_PANE);  // open: closed first
    m_frame->ExecuteCommand(IDW_ACCOUNT_PANE);  // shown and selected
    EXPECT_EQ(made, 1);
    m_frame->ExecuteCommand(IDW_ACCOUNT_PANE);
    m_frame->ExecuteCommand(IDW_ACCOUNT_PANE);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(m_frame->GetPanePage(IDW_ACCOUNT_PANE)->GetChildren().size(), 1u);
}

bool Overlaps(const wxRect& a, const wxRect& b) {
    return a.Intersects(b) && a.Intersect(b).GetWidth() > 1 && a.Intersect(b).GetHeight() > 1;
}

TEST_F(MainFrameWindowTest, TheWholeFrameLooksFinishedAndItsBackgroundMoves) {
    m_frame->Maximize(true);
    m_frame->GetRefreshQueue()->AddID(4711, FALSE);
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_frame->IsBackgroundShown(); }, 2000));
    wxWindow* address = wxWindow::FindWindowById(WxIdFromCommand(117), m_frame);
    ASSERT_NE(address, nullptr);
    const auto addressWidth = [&] {
        const int left = m_frame->ScreenToClient(address->GetScreenPosition()).x;
        return std::max(100, m_frame->GetClientSize().GetWidth() - left - 80);
    };
    // The frame's managed windows where they stand.
    const auto placeParts = [&] {
        std::vector<std::pair<std::string, wxRect>> parts;
        for (wxWindow* child : m_frame->GetChildren()) {
            if (!child->IsShown() || child->IsTopLevel()) continue;
            parts.push_back({child->GetName().utf8_string(), child->GetRect()});
        }
        return parts;
    };
    // Settled: the places stay, the status pane counts the queued feed and
    // the address box has been fitted to its row.
    RunUntilSteady(placeParts, [&] {
        return m_frame->GetStatusBar()->GetStatusText(3) == "  1" &&
               address->GetSize().GetWidth() == addressWidth();
    });
    const std::vector<std::pair<std::string, wxRect>> parts = placeParts();

    // No managed window overlaps another.
    ASSERT_GE(parts.size(), 5u);  // two bars, two panes, the centre, the status bar
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(Overlaps(parts[i].second, parts[j].second))
                << parts[i].first << " and " << parts[j].first;

    // Every tool has its icon or its control, with a tip.
    int tools = 0;
    for (wxWindow* child : m_frame->GetChildren()) {
        auto* bar = dynamic_cast<wxAuiToolBar*>(child);
        if (!bar) continue;
        for (int i = 0; i < static_cast<int>(bar->GetToolCount()); ++i) {
            wxAuiToolBarItem* t = bar->FindToolByIndex(i);
            if (t->GetKind() == wxITEM_SEPARATOR) continue;
            ++tools;
            EXPECT_TRUE(t->GetBitmapBundle().IsOk() || t->GetWindow()) << t->GetId();
            EXPECT_FALSE(t->GetShortHelp().empty()) << t->GetId();
        }
    }
    EXPECT_EQ(tools, 31 + 11);

    wxStatusBar* status = m_frame->GetStatusBar();
    ASSERT_EQ(status->GetFieldsCount(), 5);
    EXPECT_EQ(status->GetStatusText(0).utf8_string(), "就绪");
    EXPECT_EQ(status->GetStatusText(3).utf8_string(), "  1");
    EXPECT_EQ(status->GetStatusText(4).utf8_string(), "Varnelle");
    wxRect field;
    status->GetFieldRect(1, field);
    bool progress = false, icon = false;
    for (wxWindow* w : status->GetChildren()) {
        if (field.Contains(w->GetRect().GetTopLeft())) progress = true;
        if (auto* b = dynamic_cast<wxStaticBitmap*>(w)) icon = b->GetBitmap().IsOk();
    }
    EXPECT_TRUE(progress);
    EXPECT_TRUE(icon);

    // The address box takes the rest of its tool bar's row.
    EXPECT_EQ(address->GetSize().GetWidth(), addressWidth());

    // The left group shows its three tabs whole: none cut at the edge.
    auto* group =
        dynamic_cast<wxAuiNotebook*>(m_frame->GetPanePage(ID_VIEW_BLOG_PANE)->GetParent());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetPageCount(), 3u);
    for (size_t i = 0; i < group->GetPageCount(); ++i) {
        wxAuiTabCtrl* ctrl = nullptr;
        int index = -1;
        ASSERT_TRUE(group->FindTab(group->GetPage(i), &ctrl, &index));
        const wxRect tab = ctrl->GetPage(static_cast<size_t>(index)).rect;
        EXPECT_GT(tab.width, 0) << group->GetPageText(i);
        EXPECT_LE(tab.GetRight(), ctrl->GetClientSize().GetWidth()) << group->GetPageText(i);
        wxClientDC dc(ctrl);
        EXPECT_TRUE(ctrl->IsTabVisible(index, static_cast<int>(ctrl->GetTabOffset()), &dc, ctrl))
            << group->GetPageText(i);
    }

    const wxImage shot = SaveScreenshot(m_frame, "mainframe_whole");
    ASSERT_TRUE(shot.IsOk());
    // The background turns: two grabs of its picture differ.
    CMdiClient* background = nullptr;
    std::function<void(wxWindow*)> find = [&](wxWindow* w) {
        if (auto* b = dynamic_cast<CMdiClient*>(w)) background = b;
        for (wxWindow* c : w->GetChildren()) find(c);
    };
    find(m_frame);
    ASSERT_NE(background, nullptr);
    ASSERT_TRUE(background->IsAnimating());
    const wxRect pic(background->ClientToScreen(background->GetPictureRect().GetTopLeft()),
                     background->GetPictureRect().GetSize());
    const wxImage a = SaveScreenshot(pic, "mainframe_background_1");
    ASSERT_TRUE(a.IsOk());
    const int angle = background->GetAnimation().Angle();
    wxImage b;
    // Grabbed again until the turn shows: a later frame has been computed
    // and painted.
    RunEventLoopUntil(
        [&] {
            if (background->GetAnimation().Angle() == angle) return false;
            background->Update();
            b = SaveScreenshot(pic, "mainframe_background_2");
            return b.IsOk() &&
                   std::memcmp(a.GetData(), b.GetData(), a.GetWidth() * a.GetHeight() * 3) != 0;
        },
        10000);
    ASSERT_TRUE(b.IsOk());
    EXPECT_NE(0, std::memcmp(a.GetData(), b.GetData(), a.GetWidth() * a.GetHeight() * 3));

    // A reading window takes the centre back; closing it shows the
    // background again.
    CChildFrame* child = m_frame->NewReadingWindow();
    EXPECT_FALSE(m_frame->IsBackgroundShown());
    EXPECT_FALSE(background->IsAnimating());
    auto* tabs = dynamic_cast<wxAuiNotebook*>(m_frame->GetReadingWindowParent());
    tabs->DeletePage(tabs->GetPageIndex(reinterpret_cast<wxWindow*>(child)));
    wxAuiNotebookEvent closed(wxEVT_AUINOTEBOOK_PAGE_CLOSED, tabs->GetId());
    closed.SetEventObject(tabs);
    tabs->GetEventHandler()->ProcessEvent(closed);
    EXPECT_TRUE(m_frame->IsBackgroundShown());
    EXPECT_TRUE(background->IsAnimating());
}

TEST_F(MainFrameWindowTest, TheFadeAndTheOrderlyCloseEndWithARefreshRunning) {
    constexpr DWORD kFeed = 4713;
    m_frame->GetRefreshQueue()->AddID(kFeed, FALSE);
    ASSERT_EQ(m_frame->GetRefreshQueue()->GetID(), kFeed);
    const HWND hwnd = m_frame->GetSafeHwnd();
    // The refresh answers, from its own thread, once the fade has run while
    // the countdown waits (or the countdown is over without it).
    std::atomic<bool> faded{false}, over{false};
    std::thread worker([hwnd, &faded, &over] {
        if (!qvtest::WaitUntil([&] { return faded || over; }, 30000) || !faded) return;
        SendTextMessage(hwnd, WM_ASYNC_REQUEST_FAILED, kFeed, "HTTP 500");
        SendTextMessage(hwnd, WM_ASYNC_REQUEST_FAILED, kFeed | REQUEST_FEED_BIT, "HTTP 404");
    });
    const auto start = std::chrono::steady_clock::now();
    // The exit command's steps.
    m_frame->Hide();
    EXPECT_EQ(SendMessage(hwnd, WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN), 1);
    EXPECT_TRUE(m_frame->IsShown());
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_frame->IsShownOnScreen(); }));
    m_frame->StartGreyFade();
    EXPECT_TRUE(m_frame->IsFading());
    // Ticks of half a second: the answers have five seconds to come.
    auto* countdown = new CClosingCountdownDialog(nullptr, *m_frame->GetRefreshQueue(), 500);
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (countdown->IsModal() && m_frame->GetFadeCounter() > 5) faded = true;
    });
    watch.Start(20);
    countdown->ShowModal();
    watch.Stop();
    over = true;
    const int ticksLeft = countdown->GetCountdown().GetTicksLeft();
    countdown->Destroy();
    const int fade = m_frame->GetFadeCounter();
    SaveScreenshot(m_frame, "mainframe_fading");
    SendMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFrameGone());
    m_frame = nullptr;
    worker.join();
    // A guard against a close that hangs, far above the second it takes.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
    EXPECT_GT(fade, 5);       // the fade ran while the countdown waited
    EXPECT_GT(ticksLeft, 0);  // ended by the answers, not by the clock
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(Queue().GetCount(), 0);
}

}  // namespace
