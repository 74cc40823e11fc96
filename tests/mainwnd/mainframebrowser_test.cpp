// The main frame's browser surface in this process, on real web views and a
// loopback server: the address box and its history across two frames, back
// and forward through three pages, stop and refresh, the text size, full
// screen, the web search through the search box, the offline switch, and the
// menus built when they open (opened for real with the pointer, screenshots
// in build/artifacts/).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/aui/auibar.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/toolkit/commandids.h"
#include "controls/toolkit/menuresource.h"
#include "core/app/commands.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/storage/favoritesstore.h"
#include "core/transport/httptransport.h"
#include "feeds/displaystyles.h"
#include "feeds/feedparser.h"
#include "feeds/idqueuehelper.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/reading/browsermenus.h"
#include "mainwnd/reading/browsermodel.h"
#include "mainwnd/reading/quorvelview.h"
#include "platform/codepage.h"
#include "platform/shell.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "userinput.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;
using qvtest::CRecordedRequest;
using qvtest::CTestHttpServer;
using testfiles::ReadAll;
using testfiles::TestData;

namespace {

std::string Page(const std::string& name) {
    return "<html><head><title>" + name + "</title></head><body><h1>" + name +
           "</h1><p>正文 text of the page " + name + "</p></body></html>";
}

// Where a widget of a menu is on the screen, at its middle.
wxPoint WidgetCentre(GtkWidget* widget) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    gint x = 0, y = 0;
    if (GdkWindow* win = gtk_widget_get_window(widget)) gdk_window_get_origin(win, &x, &y);
    return wxPoint(x + a.x + a.width / 2, y + a.y + a.height / 2);
}

// The menus of this process open on the screen.
int MenusShown() {
    int shown = 0;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
        GtkWindow* window = GTK_WINDOW(l->data);
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP && child && GTK_IS_MENU(child) &&
            gtk_widget_get_mapped(GTK_WIDGET(window)))
            ++shown;
    }
    g_list_free(windows);
    return shown;
}

// The pointer there, and a click when asked, while this process's loop
// runs (a menu's own loop takes them).
void Pointer(const wxPoint& at, bool click) {
    qvtest::Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                        (click ? " click 1" : ""),
                    true);
}

class MainFrameBrowserTest : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterProgramResources(); }

    void SetUp() override {
        ASSERT_TRUE(m_home.Open({"Style", "run", "Favorites"}));
        m_dir = m_home.Dir();
        setenv("XDG_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
        setenv("QV_REGISTRY_DIR", m_dir.c_str(), 1);
        setenv("QV_SHARED_MEM_NAME", ("/qv-browser-" + std::to_string(getpid())).c_str(), 1);
        setenv("QV_MESSAGEBOX_LOG", (m_dir / "messages.log").c_str(), 1);
        m_home.App().strStyleDir = (m_dir / "Style").string() + "/";
        SetFavoritesStoreFolder((m_dir / "Favorites").string() + "/");
        const fs::path data = TestData() / ".." / "data";
        for (const char* f : {"load.htm", "down.htm", "media.htm", "load.css"})
            fs::copy_file(data / f, m_dir / "Data" / f);
        ASSERT_TRUE(ExtractHtmlResource(IDR_HTML_DEFAULT_BLOG,
                                        (m_dir / "Data" / "default_blog.xsl").string()));
        ASSERT_TRUE(ExtractHtmlResource(IDR_HTML_DEFAULT_LIST,
                                        (m_dir / "Data" / "default_list.xsl").string()));
        ASSERT_TRUE(ExtractHtmlResource(IDR_HTML_DEFAULT_MEDIA,
                                        (m_dir / "Data" / "default_media.xsl").string()));
        {
            m_home.Settings().ChangeNetwork([&](CNetworkSettings& s) { s.SERVER.clear(); });
        }
        for (const char* name : {"/One", "/Two", "/Three"})
            m_server.SetReply(name, 200, "text/html; charset=utf-8", Page(name + 1));
        m_frame = OpenFrame();
        ASSERT_NE(m_frame, nullptr);
    }
    void TearDown() override {
        if (m_frame) m_frame->Close(true);
        EXPECT_TRUE(RunEventLoopUntil([&] { return !m_frame || !TopLevelStands(m_frame); }, 10000))
            << "the frame is destroyed";
        m_home.Settings().Transport().SetWorkOffline(false);
        m_home.Close();
        SetFavoritesStoreFolder("");
    }

    CMainFrame* OpenFrame() {
        auto* frame = new CMainFrame(TestStore(), m_home.SharedSettings(), m_home.SharedApp());
        if (!frame->LoadFrame(IDR_MAINFRAME)) return nullptr;
        frame->Show();
        EXPECT_TRUE(WaitLaidOut(frame)) << "the frame is laid out";
        return frame;
    }

    std::string Run(CQuorvelView* view, const std::string& js) {
        std::string out;
        return view->RunScript(js, &out) ? out : "<failed>";
    }
    // The view shows the page at that address, loaded.
    bool WaitShows(CQuorvelView* view, const std::string& url, int ms = 20000) {
        return RunEventLoopUntil(
            [&] {
                // The document itself, not only the address being loaded.
                return view && view->GetLocationURL() == url &&
                       Run(view, "document.URL + ' ' + document.readyState") == url + " complete";
            },
            ms);
    }
    int Served(const std::string& path) const {
        int n = 0;
        for (const CRecordedRequest& r : m_server.Requests()) n += r.path == path;
        return n;
    }
    void TypeAddress(const std::string& text) {
        auto* box = dynamic_cast<wxComboBox*>(m_frame->FindWindow(WxIdFromCommand(117)));
        ASSERT_NE(box, nullptr);
        box->ChangeValue(wxString::FromUTF8(text));
        m_frame->ExecuteCommand(ID_GO);
    }
    // Opens a menu of the bar with the pointer, as a user does; then, for
    // each caption in path, moves onto that item of the menu that opened, so
    // its submenu opens too.
    bool OpenMenu(const std::string& title, const std::vector<std::string>& path) {
        wxMenuBar* bar = m_frame->GetMenuBar();
        const int index = bar->FindMenu(wxString::FromUTF8(title));
        if (index == wxNOT_FOUND) return false;
        wxMenu* menu = bar->GetMenu(index);
        std::atomic<int> opened{0};
        auto count = [&](wxMenuEvent& e) {
            e.Skip();
            ++opened;
        };
        m_frame->Bind(wxEVT_MENU_OPEN, count);
        Pointer(WidgetCentre(menu->m_owner), true);
        bool ok = RunEventLoopUntil([&] { return opened > 0; }, 5000);
        for (const std::string& caption : path) {
            // The items are pointed at where the open menu came to rest.
            ok = RunUntilSteady([&] { return WidgetCentre(menu->m_menu); },
                                [&] { return gtk_widget_get_mapped(menu->m_menu) != FALSE; });
            if (!ok) break;
            wxMenuItem* item = nullptr;
            for (wxMenuItem* i : menu->GetMenuItems())
                if (i->GetItemLabelText().utf8_string() == caption) item = i;
            if (!item || !item->IsSubMenu()) {
                ok = false;
                break;
            }
            const int before = opened;
            Pointer(WidgetCentre(item->GetMenuItem()), false);
            ok = RunEventLoopUntil([&] { return opened > before; }, 5000);
            menu = item->GetSubMenu();
        }
        if (ok)
            ok = RunUntilSteady([&] { return WidgetCentre(menu->m_menu); },
                                [&] { return gtk_widget_get_mapped(menu->m_menu) != FALSE; });
        m_frame->Unbind(wxEVT_MENU_OPEN, count);
        return ok;
    }
    // Esc, one at a time, until no menu of this process is on the screen
    // (a key more would close the next menu the test opens).
    void CloseMenus() {
        for (int keys = 0; keys < 8 && MenusShown() > 0; ++keys) {
            const int before = MenusShown();
            qvtest::Key({"Escape"}, true);
            RunEventLoopUntil([&] { return MenusShown() < before; }, 5000);
        }
        EXPECT_EQ(MenusShown(), 0) << "the menus stay open";
    }

    qvtest::CProgramHome m_home{"qv-browser"};
    fs::path m_dir;
    CTestHttpServer m_server;
    CMainFrame* m_frame = nullptr;
};

TEST_F(MainFrameBrowserTest, TheAddressBoxOpensTypedAddressesAndKeepsThemAcrossRuns) {
    const std::string host = "127.0.0.1:" + std::to_string(m_server.Port());
    // Blanks around, no scheme, a path in capitals: opened trimmed, as typed.
    TypeAddress("  " + host + "/One  ");
    CQuorvelView* view = m_frame->GetActiveHtmlView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitShows(view, "http://" + host + "/One")) << view->GetLocationURL();
    EXPECT_EQ(Served("/One"), 1);
    // The same address in other letter case is not listed twice.
    TypeAddress("HTTP://" + host + "/one");
    TypeAddress("http://" + host + "/Two");
    ASSERT_TRUE(WaitShows(view, "http://" + host + "/Two"));
    EXPECT_EQ(m_frame->GetReadingWindowCount(), 1);  // the current view, not a new one
    const std::vector<std::string> entries = {"http://" + host + "/Two", "http://" + host + "/One"};
    EXPECT_EQ(m_frame->GetAddressEntries(), entries);
    // Script and internal addresses typed there open nothing.
    TypeAddress("javascript:document.title='pwned'");
    TypeAddress("quorvel-page://view-0/");
    PumpEvents(300);
    EXPECT_EQ(view->GetLocationURL(), "http://" + host + "/Two");

    // The next run finds the history as it was left.
    m_frame->Close(true);
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(m_frame); }, 10000));
    m_frame = OpenFrame();
    ASSERT_NE(m_frame, nullptr);
    std::vector<std::string> again = m_frame->GetAddressEntries();
    ASSERT_GE(again.size(), 2u);
    again.resize(2);
    EXPECT_EQ(again, entries);
}

TEST_F(MainFrameBrowserTest, BrowserCommandsWorkOnTheActiveView) {
    CCommandRouter& router = m_frame->GetCommandRouter();
    // Without a reading window the view commands are off.
    for (UINT id :
         {ID_BROWSER_BACK, ID_BROWSER_FORWARD, ID_BROWSER_STOP, ID_BROWSER_REFRESH,
          ID_BROWSER_PRINT, ID_OPEN_IN_BROWSER, ID_TEXT_SIZE_LARGEST, ID_TEXT_SIZE_MENU_BUTTON})
        EXPECT_FALSE(router.IsEnabled(id)) << id;
    for (UINT id : {ID_BROWSER_HOME, ID_FULL_SCREEN, ID_WORK_OFFLINE, ID_CHECK_NEW_VERSION,
                    ID_BROWSE_SERVER_BLOGS, ID_GO, ID_STYLE_MENU_BUTTON})
        EXPECT_TRUE(router.IsEnabled(id)) << id;

    m_frame->Navigate(m_server.Url("/One"), FALSE);
    CQuorvelView* view = m_frame->GetActiveHtmlView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitShows(view, m_server.Url("/One")));
    m_frame->Navigate(m_server.Url("/Two"), FALSE);
    ASSERT_TRUE(WaitShows(view, m_server.Url("/Two")));
    m_frame->Navigate(m_server.Url("/Three"), FALSE);
    ASSERT_TRUE(WaitShows(view, m_server.Url("/Three")));
    EXPECT_FALSE(router.IsEnabled(ID_BROWSER_FORWARD));
    ASSERT_TRUE(RunEventLoopUntil([&] { return router.IsEnabled(ID_BROWSER_BACK); }));
    m_frame->ExecuteCommand(ID_BROWSER_BACK);
    ASSERT_TRUE(WaitShows(view, m_server.Url("/Two")));
    m_frame->ExecuteCommand(ID_BROWSER_BACK);
    ASSERT_TRUE(WaitShows(view, m_server.Url("/One")));
    ASSERT_TRUE(RunEventLoopUntil([&] { return !router.IsEnabled(ID_BROWSER_BACK); }));
    ASSERT_TRUE(RunEventLoopUntil([&] { return router.IsEnabled(ID_BROWSER_FORWARD); }));
    m_frame->ExecuteCommand(ID_BROWSER_FORWARD);
    ASSERT_TRUE(WaitShows(view, m_server.Url("/Two")));

    // Refresh asks the server again, past the cache.
    const int before = Served("/Two");
    m_frame->ExecuteCommand(ID_BROWSER_REFRESH);
    ASSERT_TRUE(RunEventLoopUntil([&] { return Served("/Two") > before; }));
    ASSERT_TRUE(WaitShows(view, m_server.Url("/Two")));
    for (UINT id : {ID_BROWSER_STOP, ID_BROWSER_REFRESH, ID_BROWSER_PRINT, ID_OPEN_IN_BROWSER,
                    ID_TEXT_SIZE_MENU_BUTTON})
        EXPECT_TRUE(router.IsEnabled(id)) << id;

    // Text size: the page's zoom follows and the check mark with it.
    wxWebView* web = view->GetWebView();
    EXPECT_TRUE(router.IsChecked(ID_TEXT_SIZE_MEDIUM));
    const float middle = web->GetZoomFactor();
    m_frame->ExecuteCommand(ID_TEXT_SIZE_LARGEST);
    EXPECT_EQ(view->GetTextSize(), 4);
    EXPECT_EQ(m_frame->m_nTextSize, 4);
    EXPECT_GT(web->GetZoomFactor(), middle);
    EXPECT_TRUE(router.IsChecked(ID_TEXT_SIZE_LARGEST));
    EXPECT_FALSE(router.IsChecked(ID_TEXT_SIZE_MEDIUM));
    m_frame->ExecuteCommand(ID_TEXT_SIZE_SMALLEST);
    EXPECT_LT(web->GetZoomFactor(), middle);
    EXPECT_TRUE(router.IsChecked(ID_TEXT_SIZE_SMALLEST));
    // The menu's check marks follow.
    m_frame->GetMenuBar()->UpdateMenus();
    EXPECT_TRUE(
        m_frame->GetMenuBar()->FindItem(WxIdFromCommand(ID_TEXT_SIZE_SMALLEST))->IsChecked());
    EXPECT_FALSE(
        m_frame->GetMenuBar()->FindItem(WxIdFromCommand(ID_TEXT_SIZE_LARGEST))->IsChecked());
    m_frame->ExecuteCommand(ID_TEXT_SIZE_MEDIUM);
    EXPECT_FLOAT_EQ(web->GetZoomFactor(), middle);
    // A new reading window takes the frame's size over.
    m_frame->ExecuteCommand(ID_TEXT_SIZE_LARGER);
    m_frame->NewReadingWindow();
    EXPECT_EQ(m_frame->GetActiveHtmlView()->GetTextSize(), 3);

    // Full screen closes the four panes and brings them all back; the frame
    // keeps its size. One pane was closed before: it comes back too.
    m_frame->TogglePane(IDW_FAVORITES_PANE);
    ASSERT_FALSE(m_frame->IsPaneOpen(IDW_FAVORITES_PANE));
    const wxSize size = m_frame->GetSize();
    const UINT panes[] = {IDW_BLOG_CHANNEL_PANE, IDW_FAVORITES_PANE, IDW_ITEM_LIST_PANE,
                          IDW_ACCOUNT_PANE};
    m_frame->ExecuteCommand(ID_FULL_SCREEN);
    EXPECT_TRUE(RunEventLoopUntil([&] {
        return std::none_of(std::begin(panes), std::end(panes),
                            [&](UINT p) { return m_frame->IsPaneOpen(p) != FALSE; });
    }));
    EXPECT_TRUE(WaitLaidOut(m_frame));
    EXPECT_TRUE(router.IsChecked(ID_FULL_SCREEN));
    for (UINT p : panes) EXPECT_FALSE(m_frame->IsPaneOpen(p)) << p;
    EXPECT_EQ(m_frame->GetSize(), size);
    EXPECT_TRUE(WaitPainted(m_frame->GetScreenRect(), "browser_full_screen").IsOk());
    m_frame->ExecuteCommand(ID_FULL_SCREEN);
    EXPECT_TRUE(RunEventLoopUntil([&] {
        return std::all_of(std::begin(panes), std::end(panes),
                           [&](UINT p) { return m_frame->IsPaneOpen(p) != FALSE; });
    }));
    EXPECT_TRUE(WaitLaidOut(m_frame));
    EXPECT_FALSE(router.IsChecked(ID_FULL_SCREEN));
    for (UINT p : panes) EXPECT_TRUE(m_frame->IsPaneOpen(p)) << p;
    EXPECT_EQ(m_frame->GetSize(), size);

    // F11 from the keyboard reaches the frame while the page has the focus.
    ASSERT_TRUE(m_frame->LoadAccelTable(IDR_QUORVETYPE));
    // The new window is blank and has no web view yet: it shows a page first.
    CQuorvelView* active = m_frame->GetActiveHtmlView();
    active->Navigate(m_server.Url("/One"));
    ASSERT_TRUE(WaitShows(active, m_server.Url("/One")));
    active->GetWebView()->SetFocus();
    Pointer(m_frame->GetScreenRect().GetPosition() + wxPoint(700, 600), false);
    auto f11 = [] { return qvtest::Key({"F11"}, true); };
    ASSERT_TRUE(InputUntil(f11, [&] { return m_frame->m_bFullScreen != FALSE; }));
    ASSERT_TRUE(InputUntil(f11, [&] { return m_frame->m_bFullScreen == FALSE; }));
    for (UINT p : panes) EXPECT_TRUE(m_frame->IsPaneOpen(p)) << p;
    EXPECT_EQ(m_frame->GetSize(), size);
}

TEST_F(MainFrameBrowserTest, TheSearchBoxSearchesThroughTheTemplateOfTheSettingsFile) {
    std::ofstream(m_dir / "Data" / "setting.ini")
        << "[SEARCH]\r\nurl=" << m_server.Url("/One") << "?from=%25qv&q=%s\r\nencoding=1\r\n";
    auto* box = dynamic_cast<wxTextCtrl*>(m_frame->FindWindow(WxIdFromCommand(116)));
    ASSERT_NE(box, nullptr);
    box->ChangeValue(wxString::FromUTF8("c# 笔记 & 100%"));
    m_frame->ExecuteCommand(ID_SEARCH_BOX);
    ASSERT_TRUE(RunEventLoopUntil([&] { return Served("/One") == 1; }, 20000));
    const CRecordedRequest r = m_server.Requests().back();
    EXPECT_EQ(GbkToUtf8(r.Param("q")), "c# 笔记 & 100%");
    EXPECT_EQ(r.Param("from"), "%qv");
    EXPECT_EQ(m_frame->GetReadingWindowCount(), 1);  // a new reading window
}

TEST_F(MainFrameBrowserTest, TheOfflineSwitchStopsRefreshesAndPageLoads) {
    CBlogNode blog;
    blog.title = "feed";
    blog.xml_url = m_server.Url("/feed.xml");
    m_server.SetReply("/feed.xml", 200, "text/xml",
                      ReadAll(TestData() / "feeds" / "fixtures" / "readingview_rss.xml"));
    ASSERT_TRUE(TestStore().InsertBlog(&blog));
    wxStatusBar* bar = m_frame->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    const wxString onlineLogo = bar->GetStatusText(4);

    m_frame->ExecuteCommand(ID_WORK_OFFLINE);
    EXPECT_TRUE(m_home.Settings().Transport().IsWorkOffline());
    EXPECT_TRUE(m_frame->GetCommandRouter().IsChecked(ID_WORK_OFFLINE));
    EXPECT_EQ(bar->GetStatusText(4).utf8_string(), "脱机工作！");
    EXPECT_TRUE(LoadWorkOfflineSetting());
    m_frame->ExecuteCommand(ID_REFRESH_ALL_BLOGS);
    // The refusal's report in the status bar comes after the command.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return bar->GetStatusText(0).utf8_string().find("脱机工作") != std::string::npos; },
        10000));
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_EQ(m_frame->GetRefreshQueue()->GetCount(), 0);
    EXPECT_EQ(Served("/feed.xml"), 0);
    EXPECT_NE(bar->GetStatusText(0).utf8_string().find("脱机工作"), std::string::npos);
    // No web page loads either.
    m_frame->Navigate(m_server.Url("/One"), FALSE);
    PumpEvents(800);
    EXPECT_EQ(Served("/One"), 0);
    SaveScreenshot(m_frame, "browser_offline");

    // The next run starts offline too.
    m_frame->Close(true);
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(m_frame); }, 10000));
    m_home.Settings().Transport().SetWorkOffline(false);
    m_frame = OpenFrame();
    ASSERT_NE(m_frame, nullptr);
    EXPECT_TRUE(m_home.Settings().Transport().IsWorkOffline());
    m_frame->ExecuteCommand(ID_WORK_OFFLINE);
    EXPECT_FALSE(m_home.Settings().Transport().IsWorkOffline());
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(4), onlineLogo);
    m_frame->ExecuteCommand(ID_REFRESH_ALL_BLOGS);
    ASSERT_TRUE(RunEventLoopUntil([&] { return Served("/feed.xml") > 0; }, 20000));
    // The refresh ends here, not in the next test's frame.
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return m_frame->GetRefreshQueue()->GetCount() == 0; }, 20000));
}

TEST_F(MainFrameBrowserTest, TheStyleMenuSwitchesTheReadingViewsStyle) {
    // Two styles numbered by the server 5 and 9; the second marks its page.
    std::string xsl = ReadAll(m_dir / "Data" / "default_blog.xsl");
    const std::string marker =
        "<script type=\"text/javascript\">document.body.setAttribute('data-style', '9');</script>";
    xsl.replace(xsl.rfind("</body>"), 7, marker + "</body>");
    std::ofstream(m_dir / "Style" / "nine_blog.xsl") << xsl;
    ASSERT_TRUE(SaveStyleSettings(
        TestStore(),
        "<INFO SELECT=\"0\"><ITEM ID=\"5\" NAME=\"五号样式\"><BLOG NAME=\"missing.xsl\" "
        "HREF=\"s/5.xsl\"/></ITEM><ITEM ID=\"9\" NAME=\"九号样式\"><BLOG NAME=\"nine_blog.xsl\" "
        "HREF=\"s/9.xsl\"/></ITEM></INFO>"));
    CBlogNode blog;
    blog.xml_url = "http://127.0.0.1:9/rss.xml";
    ASSERT_TRUE(ParseFeedIntoDb(
        TestStore(), ReadAll(TestData() / "feeds" / "fixtures" / "readingview_rss.xml"), blog));
    std::vector<CBlogItem> items;
    TestStore().EnumItems([&](CBlogItem* i) { items.push_back(*i); }, "blog_id=?", {blog.id},
                          nullptr, "order by id");
    ASSERT_FALSE(items.empty());
    CQuorvelView* view = m_frame->GetHtmlView(FALSE);
    ASSERT_NE(view, nullptr);
    view->SetContent(items[0].id, kModeBlog);
    ASSERT_TRUE(view->RenderContent(0));
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return view->IsProgramPage() && Run(view, "document.readyState") == "complete"; },
        20000));

    // The menu opened for real: "默认" ticked, the two styles after a line.
    ASSERT_TRUE(OpenMenu("浏览器(&W)", {"样式"}));
    SaveScreenshot(wxRect(0, 0, 700, 500), "menu_styles");
    CloseMenus();
    wxMenu* styles = m_frame->GetDynamicMenu(ID_STYLES_MENU);
    ASSERT_NE(styles, nullptr);
    ASSERT_EQ(styles->GetMenuItemCount(), 4u);
    EXPECT_TRUE(styles->FindItemByPosition(0)->IsChecked());
    wxMenuItem* nine = styles->FindItemByPosition(3);
    EXPECT_EQ(nine->GetItemLabelText().utf8_string(), "九号样式");

    // Choosing it stores its own ID and shows the page in it.
    wxCommandEvent choose(wxEVT_MENU, nine->GetId());
    m_frame->ProcessWindowEvent(choose);
    EXPECT_EQ(GetSelectedStyleId(TestStore()), 9);
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return Run(view, "document.body.getAttribute('data-style')") == "9"; }, 20000));
    m_frame->FillDynamicMenu(ID_STYLES_MENU, styles);
    EXPECT_TRUE(styles->FindItemByPosition(3)->IsChecked());
    EXPECT_FALSE(styles->FindItemByPosition(0)->IsChecked());
}

TEST_F(MainFrameBrowserTest, TheFavoritesMenusListTheFolderAndTheDatabase) {
    const fs::path fav = m_dir / "Favorites";
    fs::create_directories(fav / "技术博客");
    fs::create_directories(fav / "Art");
    auto shortcut = [](const fs::path& p, const std::string& url) {
        std::ofstream(p) << "[InternetShortcut]\r\nURL=" << url << "\r\n";
    };
    shortcut(fav / "Two.url", m_server.Url("/Two"));
    shortcut(fav / "one.URL", m_server.Url("/One"));
    shortcut(fav / "evil.url", "javascript:document.title='pwned'");
    shortcut(fav / "技术博客" / "Three.url", m_server.Url("/Three"));
    {
        CFavFolderNode n;
        n.title = "我的收藏夹";
        ASSERT_TRUE(TestStore().InsertFavFolder(&n));
        CListRow row;
        row.nSecond = n.id;
        row.strFirst = "收藏的日记";
        row.strSecond = m_server.Url("/Three");
        ASSERT_TRUE(TestStore().SaveFavItem(&row));
        row.nSecond = 0;
        row.strFirst = "顶层日记";
        row.strSecond = m_server.Url("/One");
        ASSERT_TRUE(TestStore().SaveFavItem(&row));
    }

    ASSERT_TRUE(OpenMenu("我的收藏(&F)", {"网页收藏夹", "技术博客"}));
    SaveScreenshot(wxRect(0, 0, 900, 600), "menu_web_favorites");
    CloseMenus();
    wxMenu* web = m_frame->GetDynamicMenu(ID_WEB_FAVORITES_MENU);
    ASSERT_NE(web, nullptr);
    std::vector<std::string> captions;
    for (wxMenuItem* i : web->GetMenuItems())
        captions.push_back(i->IsSeparator() ? "-" : i->GetItemLabelText().utf8_string());
    EXPECT_EQ(captions, (std::vector<std::string>{"Art", "技术博客", "-", "evil", "one", "Two"}));

    ASSERT_TRUE(OpenMenu("我的收藏(&F)", {"日记收藏夹", "我的收藏夹"}));
    SaveScreenshot(wxRect(0, 0, 900, 600), "menu_item_favorites");
    CloseMenus();
    wxMenu* items = m_frame->GetDynamicMenu(ID_FAV_FOLDERS_MENU);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->GetMenuItemCount(), 3u);  // the folder, a line, the item

    // A link opens in the current reading view; a script link opens nothing.
    auto choose = [&](wxMenu* menu, const std::string& caption) {
        for (wxMenuItem* i : menu->GetMenuItems())
            if (i->GetItemLabelText().utf8_string() == caption) {
                wxCommandEvent e(wxEVT_MENU, i->GetId());
                m_frame->ProcessWindowEvent(e);
                return;
            }
        ADD_FAILURE() << caption;
    };
    choose(web, "Two");
    CQuorvelView* view = m_frame->GetActiveHtmlView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitShows(view, m_server.Url("/Two")));
    choose(web, "evil");
    choose(items, "顶层日记");
    ASSERT_TRUE(WaitShows(view, m_server.Url("/One")));
    EXPECT_EQ(Run(view, "document.title"), "One");
    EXPECT_EQ(m_frame->GetReadingWindowCount(), 1);
}

TEST_F(MainFrameBrowserTest, TheToolBarButtonsDropTheirMenus) {
    m_frame->NewReadingWindow();
    ASSERT_TRUE(WaitLaidOut(m_frame));
    wxAuiToolBar* bar = nullptr;
    for (wxWindow* w : m_frame->GetChildren())
        if (auto* b = dynamic_cast<wxAuiToolBar*>(w); b && b->FindTool(WxIdFromCommand(118)))
            bar = b;
    ASSERT_NE(bar, nullptr);
    for (UINT button : {258u, 118u}) {
        const wxRect r = bar->GetToolRect(WxIdFromCommand(button));
        ASSERT_FALSE(r.IsEmpty());
        // The popup runs its own loop until it closes: the click comes in
        // the background, and the menu is grabbed once it is painted.
        const wxPoint centre =
            bar->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
        const wxPoint at = bar->ClientToScreen(r.GetPosition());
        CPaintedCheck painted(wxRect(std::max(0, at.x - 20), std::max(0, at.y - 10), 360, 260),
                              button == 258 ? "menu_text_size_button" : "menu_style_button");
        std::atomic<bool> opened{false}, closed{false};
        auto seen = [&](wxMenuEvent& e) {
            e.Skip();
            opened = true;
        };
        auto gone = [&](wxMenuEvent& e) {
            e.Skip();
            closed = opened.load();
        };
        m_frame->Bind(wxEVT_MENU_OPEN, seen);
        bar->Bind(wxEVT_MENU_OPEN, seen);
        m_frame->Bind(wxEVT_MENU_CLOSE, gone);
        bar->Bind(wxEVT_MENU_CLOSE, gone);
        // One loop for the whole round, since the menu's loop runs inside
        // it: the click (given again when no menu came), the grab once the
        // menu is painted, then Escape.
        int clicks = 0;
        auto clickedAt = std::chrono::steady_clock::now();
        bool shown = false, escaped = false;
        EXPECT_TRUE(RunEventLoopUntil(
            [&] {
                if (!opened) {
                    if (clicks == 0 || (clicks < 3 && std::chrono::steady_clock::now() - clickedAt >
                                                          std::chrono::seconds(10))) {
                        ++clicks;
                        clickedAt = std::chrono::steady_clock::now();
                        qvtest::Click(centre, 1, 1, true);
                    }
                    return false;
                }
                if (!shown) {
                    shown = painted();
                    return false;
                }
                if (!escaped) escaped = qvtest::Key({"Escape"}, true);
                return closed.load();
            },
            60000))
            << button;
        EXPECT_TRUE(opened && shown) << button << ": the menu dropped and was painted";
        m_frame->Unbind(wxEVT_MENU_CLOSE, gone);
        bar->Unbind(wxEVT_MENU_CLOSE, gone);
        m_frame->Unbind(wxEVT_MENU_OPEN, seen);
        bar->Unbind(wxEVT_MENU_OPEN, seen);
    }
}

}  // namespace
