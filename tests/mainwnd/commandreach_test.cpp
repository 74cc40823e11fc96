// Every command of the menu bar (menu 129), the popup menus (menu 258), the
// two tool bars and the accelerator table, run through the real frame: each
// is put into a state a user can reach in which it is enabled, and runs its
// handler there. The dialogs it opens are caught as they go modal, a menu it
// pops up is closed again, the windows it opens are counted. The ids the
// frame never runs are listed with the reason (the README names them too).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/webview.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "controls/commandids.h"
#include "core/app/appglobals.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/idqueuehelper.h"
#include "frametesthome.h"
#include "mainwnd/blogchannelpane.h"
#include "mainwnd/favoritespane.h"
#include "mainwnd/itemlistpane.h"
#include "mainwnd/mainframe.h"
#include "mainwnd/menuresource.h"
#include "mainwnd/quorvelview.h"
#include "mainwnd/readingwindows.h"
#include "mainwnd/resourceids.h"
#include "platform/favoritesstore.h"
#include "platform/historystore.h"
#include "platform/shell.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

// The ids of the menus, the tool bars and the keys that the main frame does
// not run, with the reason.
const std::map<UINT, const char*> kNotTheFramesCommands = {
    {32874, "拷贝: the message viewer's own page menu runs it"},
    {32875, "全选: the message viewer's own page menu runs it"},
    {32880, "编码 GB2312: the message viewer's own page menu runs it"},
    {32881, "编码 Big5: the message viewer's own page menu runs it"},
    {32882, "编码 UTF-8: the message viewer's own page menu runs it"},
    {32909, "选择: the organisers' check tree runs it"},
    {32910, "不选择: the organisers' check tree runs it"},
    {57602, "关闭: the tab row closes the tab it was opened on"},
    {32914, "日记收藏夹 ...: stands for the folders the submenu lists when it opens"},
    {32915, "网页收藏夹 ...: stands for the links the submenu lists when it opens"},
    {32924, "样式 ...: stands for the styles the submenu lists when it opens"},
    {57649, "排列图标: reading windows are tabs on Linux, no windows to arrange"},
    {57650, "层叠: reading windows are tabs on Linux, no windows to cascade"},
};

// What running a command shows.
enum class EShows {
    kNothingToCount,  // its effect is tested with the command's own window
    kModal,           // a modal dialog
    kWindow,          // a window of its own (not modal)
    kMenu,            // a menu at its button
    kApplication,     // goes on to the application object
    kQuestion,        // asks the user first (the box's log answers Yes)
};

// Which state the command needs.
enum class EState {
    kAny,             // a reading window open, nothing selected
    kTwoTabs,         // two reading windows
    kWebPage,         // a web page with pages behind it
    kWebPageAhead,    // a web page with pages behind and ahead of it
    kFeed,            // a feed selected in the blog tree, its items listed
    kUnreadItem,      // an unread item selected
    kReadItem,        // a read, important item selected
    kCollapsedGroup,  // a collapsed date group's header selected
    kLoggedOn,        // logged on to the account server
    kFavFolder,       // a folder of favourite items selected
    kWebFolder,       // a folder of the web Favorites selected
    kHistoryFolder,   // a day of the history selected
    kFavItemRow,      // rows of the favourites list: a favourite item
    kWebFavRow,       // a web favourite
    kHistoryRow,      // a visited page
    kLocalFileRow,    // a saved file
    kMessageRow,      // a server message
};

struct CReach {
    UINT id;
    EState state;
    EShows shows;
};

// In the order they run: the ones that delete come last, each in a state the
// ones before it leave.
const CReach kReaches[] = {
    {1, EState::kAny, EShows::kNothingToCount},
    {116, EState::kAny, EShows::kNothingToCount},
    {117, EState::kAny, EShows::kNothingToCount},
    {118, EState::kAny, EShows::kMenu},
    {258, EState::kAny, EShows::kMenu},
    {32778, EState::kAny, EShows::kModal},
    {32784, EState::kFeed, EShows::kNothingToCount},
    {32785, EState::kAny, EShows::kNothingToCount},
    {32805, EState::kAny, EShows::kModal},
    {32806, EState::kAny, EShows::kNothingToCount},
    {32806, EState::kAny, EShows::kNothingToCount},
    {32809, EState::kAny, EShows::kModal},
    {32811, EState::kAny, EShows::kModal},
    {32813, EState::kAny, EShows::kModal},
    {32815, EState::kAny, EShows::kModal},
    {32823, EState::kAny, EShows::kNothingToCount},
    {32824, EState::kAny, EShows::kNothingToCount},
    {32825, EState::kWebPage, EShows::kNothingToCount},
    {32826, EState::kAny, EShows::kNothingToCount},
    {32841, EState::kAny, EShows::kModal},
    {32843, EState::kAny, EShows::kNothingToCount},
    {32845, EState::kAny, EShows::kModal},
    {32850, EState::kAny, EShows::kModal},
    {32853, EState::kAny, EShows::kModal},
    {32856, EState::kWebPage, EShows::kNothingToCount},
    {32864, EState::kAny, EShows::kNothingToCount},
    {32866, EState::kAny, EShows::kNothingToCount},
    {32867, EState::kAny, EShows::kNothingToCount},
    {32868, EState::kAny, EShows::kNothingToCount},
    {32869, EState::kAny, EShows::kNothingToCount},
    {32870, EState::kAny, EShows::kNothingToCount},
    {32873, EState::kAny, EShows::kNothingToCount},
    {32876, EState::kAny, EShows::kNothingToCount},
    {32877, EState::kAny, EShows::kNothingToCount},
    {32785, EState::kAny, EShows::kNothingToCount},
    {32879, EState::kAny, EShows::kNothingToCount},
    {32879, EState::kAny, EShows::kNothingToCount},
    {32888, EState::kAny, EShows::kApplication},
    {32894, EState::kAny, EShows::kNothingToCount},
    {32906, EState::kAny, EShows::kNothingToCount},
    {32906, EState::kAny, EShows::kNothingToCount},
    {32911, EState::kAny, EShows::kModal},
    {32912, EState::kAny, EShows::kModal},
    {32922, EState::kAny, EShows::kNothingToCount},
    {32922, EState::kAny, EShows::kNothingToCount},
    {32923, EState::kAny, EShows::kNothingToCount},
    {32923, EState::kAny, EShows::kNothingToCount},
    {57651, EState::kTwoTabs, EShows::kNothingToCount},
    {57664, EState::kAny, EShows::kApplication},
    {61446, EState::kAny, EShows::kNothingToCount},
    {61446, EState::kAny, EShows::kNothingToCount},
    {61447, EState::kAny, EShows::kNothingToCount},
    {61447, EState::kAny, EShows::kNothingToCount},
    {61448, EState::kAny, EShows::kNothingToCount},
    {61448, EState::kAny, EShows::kNothingToCount},
    {61450, EState::kAny, EShows::kNothingToCount},
    {61450, EState::kAny, EShows::kNothingToCount},
    {32821, EState::kWebPage, EShows::kNothingToCount},
    {32822, EState::kWebPageAhead, EShows::kNothingToCount},
    {32913, EState::kWebPage, EShows::kModal},
    {32842, EState::kFeed, EShows::kModal},
    {32921, EState::kFeed, EShows::kModal},
    {32802, EState::kUnreadItem, EShows::kNothingToCount},
    {32801, EState::kReadItem, EShows::kNothingToCount},
    {32803, EState::kUnreadItem, EShows::kNothingToCount},
    {32804, EState::kReadItem, EShows::kNothingToCount},
    {32791, EState::kUnreadItem, EShows::kModal},
    {32797, EState::kUnreadItem, EShows::kModal},
    {32907, EState::kUnreadItem, EShows::kNothingToCount},
    {32908, EState::kUnreadItem, EShows::kNothingToCount},
    {32884, EState::kReadItem, EShows::kNothingToCount},
    {32885, EState::kUnreadItem, EShows::kNothingToCount},
    {32886, EState::kUnreadItem, EShows::kNothingToCount},
    {32887, EState::kUnreadItem, EShows::kNothingToCount},
    {32905, EState::kUnreadItem, EShows::kNothingToCount},
    {32904, EState::kCollapsedGroup, EShows::kNothingToCount},
    {32810, EState::kLoggedOn, EShows::kQuestion},
    {32812, EState::kLoggedOn, EShows::kQuestion},
    {32814, EState::kLoggedOn, EShows::kQuestion},
    {32816, EState::kLoggedOn, EShows::kQuestion},
    {32846, EState::kLoggedOn, EShows::kModal},
    {32847, EState::kLoggedOn, EShows::kModal},
    {32848, EState::kLoggedOn, EShows::kModal},
    {32849, EState::kLoggedOn, EShows::kModal},
    {32854, EState::kLoggedOn, EShows::kModal},
    {32872, EState::kLoggedOn, EShows::kWindow},
    {32883, EState::kLoggedOn, EShows::kModal},
    {32792, EState::kFavFolder, EShows::kModal},
    {32901, EState::kFavFolder, EShows::kModal},
    {32899, EState::kHistoryFolder, EShows::kNothingToCount},
    {32793, EState::kFavItemRow, EShows::kQuestion},
    {32898, EState::kWebFavRow, EShows::kQuestion},
    {32896, EState::kHistoryRow, EShows::kNothingToCount},
    {32900, EState::kLocalFileRow, EShows::kQuestion},
    {32902, EState::kMessageRow, EShows::kQuestion},
    {32897, EState::kHistoryFolder, EShows::kNothingToCount},
    {32895, EState::kWebFolder, EShows::kQuestion},
    {32794, EState::kFavFolder, EShows::kQuestion},
    {32919, EState::kFeed, EShows::kQuestion},
    {32852, EState::kUnreadItem, EShows::kQuestion},
    {32903, EState::kCollapsedGroup, EShows::kQuestion},
    {32889, EState::kFeed, EShows::kQuestion},
    {32920, EState::kFeed, EShows::kQuestion},
    {32786, EState::kFeed, EShows::kQuestion},
};

// The favourites list's rows, one of a kind, as the favourites pane fills it.
class CReachFavRows : public IFavListRows {
public:
    CReachFavRows(int kind, const fs::path& dir) : m_kind(kind), m_dir(dir) {}
    BOOL ReadFavListRows(const ListRowCallback& cb) override {
        for (int i = 0; i < 2; ++i) {
            CListRow r;
            r.nFirst = m_kind;
            r.strFirst = "行 " + std::to_string(i);
            r.strSecond =
                m_kind == kFavRowMessage ? "4711" : "http://127.0.0.1:9/fav/" + std::to_string(i);
            r.strThird = (m_dir / ("saved" + std::to_string(i) + ".mht")).string();
            cb(&r);
        }
        return TRUE;
    }

private:
    int m_kind;
    fs::path m_dir;
};

// Counts the modal dialogs and lets none of them run.
class CDialogCatcher : public wxModalDialogHook {
public:
    std::vector<std::string> opened;

protected:
    int Enter(wxDialog* dialog) override {
        opened.push_back(wxString(dialog->GetClassInfo()->GetClassName()).utf8_string());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Closes the menus that pop up and GTK's own dialogs (the print dialog)
// while a command runs in their loops.
gboolean CloseGtkPopups(gpointer closed) {
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        if (!gtk_widget_get_mapped(GTK_WIDGET(w))) continue;
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
        if (child && GTK_IS_MENU(child)) {
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(child));
            ++*static_cast<int*>(closed);
        } else if (GTK_IS_DIALOG(w) && !g_object_get_data(G_OBJECT(w), "wxWindow")) {
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
            ++*static_cast<int*>(closed);
        }
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
}

class CommandReachTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterProgramResources();
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path();
        fs::create_directories(m_dir / "Style");
        m_log = qvtest::PointProgramAt(m_dir, "/qv-reach-");
        ASSERT_TRUE(qvtest::OpenFreshDatabase(m_dir));
        g_strCaption = "Quorvel";
        {
            CSettingsLock lock;
            m_savedBase = g_BaseSettings;
            g_BaseSettings.ISSHOWSTYLE = 0;
            g_NetworkSettings.SERVER.clear();
        }
        // The outside browser: a program that opens nothing.
        setenv("QV_OPENER", "/bin/true", 1);
        m_fav = m_dir / "Favorites";
        fs::create_directories(m_fav / "新闻");
        testfiles::WriteText(m_fav / "新闻" / "a.url", "[InternetShortcut]\r\nURL=http://a/\r\n");
        SetFavoritesStoreFolder(m_fav.string() + "/");

        // A group with a feed, its items today and long ago; a folder of
        // favourite items with one item.
        CBlogNode group;
        group.title = "组";
        group.isfolder = 1;
        ASSERT_TRUE(CDataStore::InsertBlog(&group));
        CBlogNode feed;
        feed.title = "源";
        feed.parent_id = group.id;
        feed.xml_url = "http://127.0.0.1:9/feed";
        ASSERT_TRUE(CDataStore::InsertBlog(&feed));
        m_feed = feed.id;
        const CDateTime today = CDateTime::Now().DatePart();
        for (auto [title, when, read] : {std::tuple{"甲", today.AddSeconds(3 * 3600), 0},
                                         std::tuple{"乙", today.AddSeconds(2 * 3600), 1},
                                         std::tuple{"丙", CDateTime(2020, 1, 1, 8, 0, 0), 1}}) {
            CBlogItem item;
            item.blog_id = m_feed;
            item.title = title;
            item.link = std::string("http://127.0.0.1:9/item/") + title;
            item.downdate = item.pubdate = when;
            ASSERT_TRUE(CDataStore::InsertItem(&item));
            int id = 0;
            ASSERT_TRUE(CDataStore::GetLastIdentity(&id));
            if (read)
                ASSERT_TRUE(CDataStore::SetItemRead(id, 1) && CDataStore::SetItemImportant(id, 1));
        }
        CFavFolderNode folder;
        folder.title = "收藏";
        ASSERT_TRUE(CDataStore::InsertFavFolder(&folder));
        m_favFolder = folder.id;

        // The web search goes to the test's own server.
        testfiles::WriteText(m_dir / "Data" / "setting.ini",
                             "[SEARCH]\r\nurl=" + m_web.Url("/search?q=%s") + "\r\nencoding=0\r\n");
        m_web.SetReply("/search", 200, "text/html; charset=utf-8", "<html><body>找</body></html>");
        m_web.SetReply("/one.html", 200, "text/html; charset=utf-8",
                       "<html><head><title>一</title></head><body>一</body></html>");
        m_web.SetReply("/two.html", 200, "text/html; charset=utf-8",
                       "<html><head><title>二</title></head><body>二</body></html>");

        m_frame = new CMainFrame;
        ASSERT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME));
        ASSERT_TRUE(m_frame->LoadAccelTable(IDR_QUORVETYPE));
        m_frame->GetReadingWindows()->SetHistoryFile((m_dir / "History.sqlite").string());
        m_frame->Show();
        PumpEvents(150);
        ASSERT_NE(m_frame->NewReadingWindow(), nullptr);
        // A visited page in the history.
        CHistoryStore* history = m_frame->GetReadingWindows()->GetHistoryStore();
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(history->RecordVisit("http://127.0.0.1:9/visited", "看过", std::time(nullptr)));
    }
    void TearDown() override {
        if (m_frame) m_frame->Close(true);
        PumpEvents(100);
        CIDQueue_Helper::DelAll();
        CloseDatabase();
        {
            CSettingsLock lock;
            g_BaseSettings = m_savedBase;
            g_LogonSettings = CLogonSettings();
        }
        SetFavoritesStoreFolder("");
        SetInstallDir("");
        unsetenv("QV_OPENER");
        unsetenv("QV_MESSAGEBOX_LOG");
    }

    CQuorvelView* View() { return m_frame->GetActiveHtmlView(); }
    // The page has come: its title is on show and nothing loads.
    bool Loaded(const std::string& url, const char* title) {
        return RunEventLoopUntil(
            [&] {
                CQuorvelView* v = View();
                return v && v->GetLocationURL() == url && !v->GetWebView()->IsBusy() &&
                       v->GetWebView()->GetCurrentTitle().utf8_string() == title;
            },
            10000);
    }
    void SelectRow(int row) {
        CSkinListCtrl* list = m_frame->GetItemListPane()->GetShownList();
        for (int i = 0; i < list->GetItemCount(); ++i) list->SetItemState(i, 0, LVIS_SELECTED);
        list->SelectOnly(row);
    }
    void ShowFavourites() {
        if (!m_frame->GetFavoritesPane()) m_frame->TogglePane(IDW_FAVORITES_PANE);
        if (!m_frame->GetFavoritesPane()) m_frame->TogglePane(IDW_FAVORITES_PANE);
    }
    void SelectFavNode(HTREEITEM item) {
        ASSERT_NE(item, 0u);
        m_frame->GetFavoritesPane()->GetTree()->SelectItem(item);
        PumpEvents(30);
    }
    void FavRows(int kind) {
        CReachFavRows rows(kind, m_dir);
        m_frame->GetItemListPane()->LoadFavList(rows);
        SelectRow(0);
    }

    // Puts the frame into the state (a failed assertion when it cannot).
    void Reach(EState state) {
        CItemListPane* items = m_frame->GetItemListPane();
        ASSERT_NE(items, nullptr);
        {
            CSettingsLock lock;
            g_LogonSettings = CLogonSettings();
        }
        if (!View()) ASSERT_NE(m_frame->NewReadingWindow(), nullptr);
        switch (state) {
            case EState::kAny:
                break;
            case EState::kTwoTabs:
                while (m_frame->GetReadingWindowCount() < 2) m_frame->NewReadingWindow();
                break;
            case EState::kWebPage:
            case EState::kWebPageAhead: {
                ASSERT_NE(m_frame->NewReadingWindow(), nullptr);
                View()->Navigate(m_web.Url("/one.html"));
                ASSERT_TRUE(Loaded(m_web.Url("/one.html"), "一"))
                    << View()->GetLocationURL() << " busy " << View()->GetWebView()->IsBusy();
                View()->Navigate(m_web.Url("/two.html"));
                ASSERT_TRUE(Loaded(m_web.Url("/two.html"), "二"));
                ASSERT_TRUE(RunEventLoopUntil([&] { return View()->CanGoBack(); }, 5000));
                if (state == EState::kWebPageAhead) {
                    View()->GetWebView()->GoBack();
                    ASSERT_TRUE(Loaded(m_web.Url("/one.html"), "一"))
                        << View()->GetLocationURL() << " busy " << View()->GetWebView()->IsBusy();
                    ASSERT_TRUE(RunEventLoopUntil([&] { return View()->CanGoForward(); }, 5000));
                }
                break;
            }
            case EState::kFeed:
            case EState::kUnreadItem:
            case EState::kReadItem:
            case EState::kCollapsedGroup: {
                CBlogChannelPane* tree = m_frame->GetBlogChannelPane();
                ASSERT_NE(tree, nullptr);
                const HTREEITEM node = tree->GetModel().LocateBlogNode(m_feed);
                ASSERT_NE(node, 0u);
                tree->GetTree()->SelectItem(node);
                PumpEvents(30);
                items->LoadFeed(m_feed);
                if (state == EState::kUnreadItem) SelectRow(1);
                if (state == EState::kReadItem) SelectRow(2);
                if (state == EState::kCollapsedGroup) {
                    SelectRow(0);
                    items->CollapseSelectedGroup();
                    SelectRow(0);
                }
                break;
            }
            case EState::kLoggedOn: {
                CSettingsLock lock;
                g_LogonSettings.USERID = "alice";
                g_LogonSettings.USERGUID = "GUID-ALICE";
                break;
            }
            case EState::kFavFolder:
                ShowFavourites();
                SelectFavNode(m_frame->GetFavoritesPane()->GetModel().FindFavNode(m_favFolder));
                break;
            case EState::kWebFolder:
                ShowFavourites();
                SelectFavNode(m_frame->GetFavoritesPane()->GetModel().FindFavNodeByPath(
                    m_fav.string() + "/新闻/", kFavKindWeb));
                break;
            case EState::kHistoryFolder: {
                ShowFavourites();
                CFavoritesPane* pane = m_frame->GetFavoritesPane();
                const HTREEITEM history = pane->GetModel().FindFavNode(kFavKindHistory);
                ASSERT_NE(history, 0u);
                pane->GetTree()->Expand(history, TVE_EXPAND);
                PumpEvents(30);
                SelectFavNode(pane->GetTree()->GetChildItem(history));
                break;
            }
            case EState::kFavItemRow:
                FavRows(m_favFolder);
                break;
            case EState::kWebFavRow:
                FavRows(kFavRowWebFavourite);
                break;
            case EState::kHistoryRow:
                FavRows(kFavRowHistory);
                break;
            case EState::kLocalFileRow:
                FavRows(kFavRowLocalFile);
                break;
            case EState::kMessageRow:
                FavRows(kFavRowMessage);
                break;
        }
    }

    testfiles::CTempDir m_tmp{"qv-reach"};
    fs::path m_dir, m_log, m_fav;
    CBaseSettings m_savedBase;
    qvtest::CTestHttpServer m_web;
    CMainFrame* m_frame = nullptr;
    int m_feed = 0, m_favFolder = 0;
};

}  // namespace

TEST_F(CommandReachTest, EveryCommandRunsItsHandlerInAStateThatEnablesIt) {
    // The table covers every id of the resources, once as the frame's or once
    // as another window's.
    std::set<UINT> covered;
    for (const CReach& r : kReaches) covered.insert(r.id);
    for (const auto& [id, why] : kNotTheFramesCommands) {
        EXPECT_FALSE(covered.count(id)) << id << " is in both lists";
        covered.insert(id);
    }
    EXPECT_EQ(covered, GetResourceCommandIds());

    CCommandRouter& router = m_frame->GetCommandRouter();
    for (const auto& [id, why] : kNotTheFramesCommands)
        EXPECT_FALSE(router.IsEnabled(id)) << id << ": " << why;

    CDialogCatcher dialogs;
    dialogs.Register();
    int closed = 0;
    const guint closer = g_timeout_add(150, CloseGtkPopups, &closed);
    int forwarded = 0;
    const auto toApp = [&](wxCommandEvent& e) {
        ++forwarded;
        e.Skip(false);
    };
    for (UINT id : {ID_APP_ABOUT, 32888u}) wxTheApp->Bind(wxEVT_MENU, toApp, WxIdFromCommand(id));

    for (const CReach& r : kReaches) {
        SCOPED_TRACE(r.id);
        Reach(r.state);
        if (HasFatalFailure()) break;
        ASSERT_TRUE(router.IsEnabled(r.id)) << r.id << " in its state";
        const size_t modal = dialogs.opened.size();
        const size_t tops = wxTopLevelWindows.size();
        const int menus = closed, apps = forwarded;
        const size_t asked = testfiles::ReadAll(m_log).size();
        EXPECT_TRUE(router.Execute(r.id)) << r.id << " ran";
        PumpEvents(30);
        switch (r.shows) {
            case EShows::kModal:
                EXPECT_EQ(dialogs.opened.size(), modal + 1) << r.id << " opened its dialog";
                break;
            case EShows::kWindow:
                EXPECT_GT(wxTopLevelWindows.size(), tops) << r.id << " opened its window";
                break;
            case EShows::kMenu:
                EXPECT_GT(closed, menus) << r.id << " dropped its menu";
                break;
            case EShows::kApplication:
                EXPECT_EQ(forwarded, apps + 1) << r.id << " went to the application";
                break;
            case EShows::kQuestion:
                EXPECT_GT(testfiles::ReadAll(m_log).size(), asked) << r.id << " asked first";
                break;
            case EShows::kNothingToCount:
                break;
        }
        // Windows of their own go again: the next command starts clean.
        if (r.shows == EShows::kWindow)
            for (wxWindow* w :
                 std::vector<wxWindow*>(wxTopLevelWindows.begin(), wxTopLevelWindows.end())) {
                auto* dialog = dynamic_cast<wxDialog*>(w);
                if (w != m_frame && w->IsShown() && w != m_frame->GetCollectionBox() &&
                    !(dialog && dialog->IsModal()))
                    w->Close(true);
            }
        PumpEvents(30);
    }
    g_source_remove(closer);
    for (UINT id : {ID_APP_ABOUT, 32888u}) wxTheApp->Unbind(wxEVT_MENU, toApp, WxIdFromCommand(id));
    dialogs.Unregister();
    CIDQueue_Helper::DelAll();
}
