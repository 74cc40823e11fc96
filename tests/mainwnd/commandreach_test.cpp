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

#include "controls/toolkit/commandids.h"
#include "controls/toolkit/menuresource.h"
#include "core/app/appglobals.h"
#include "core/app/commands.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/storage/favoritesstore.h"
#include "core/storage/historystore.h"
#include "feeds/idqueuehelper.h"
#include "frametesthome.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/frame/readingwindows.h"
#include "mainwnd/panes/blogchannelpane.h"
#include "mainwnd/panes/favoritespane.h"
#include "mainwnd/panes/itemlistpane.h"
#include "mainwnd/reading/quorvelview.h"
#include "platform/shell.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

// The ids of the menus, the tool bars and the keys that the main frame does
// not run, with the reason.
const std::map<UINT, const char*> kNotTheFramesCommands = {
    {ID_MSG_COPY, "拷贝: the message viewer's own page menu runs it"},
    {ID_MSG_SELECT_ALL, "全选: the message viewer's own page menu runs it"},
    {ID_CHARSET_GB2312, "编码 GB2312: the message viewer's own page menu runs it"},
    {ID_CHARSET_BIG5, "编码 Big5: the message viewer's own page menu runs it"},
    {ID_CHARSET_UTF8, "编码 UTF-8: the message viewer's own page menu runs it"},
    {ID_CHECK_SELECT, "选择: the organisers' check tree runs it"},
    {ID_CHECK_UNSELECT, "不选择: the organisers' check tree runs it"},
    {ID_FILE_CLOSE, "关闭: the tab row closes the tab it was opened on"},
    {ID_FAV_FOLDERS_MENU, "日记收藏夹 ...: stands for the folders the submenu lists when it opens"},
    {ID_WEB_FAVORITES_MENU, "网页收藏夹 ...: stands for the links the submenu lists when it opens"},
    {ID_STYLES_MENU, "样式 ...: stands for the styles the submenu lists when it opens"},
    {ID_WINDOW_ARRANGE, "排列图标: reading windows are tabs on Linux, no windows to arrange"},
    {ID_WINDOW_CASCADE, "层叠: reading windows are tabs on Linux, no windows to cascade"},
};

// What running a command shows.
enum class EShows {
    // The wait for these ends at once; what is checked is that the router has the command enabled
    // and that Execute reports it ran.
    kNothingToCount,  // its effect is tested with the command's own window
    kModal,           // a modal dialog
    kWindow,          // a window of its own (not modal)
    kMenu,            // a menu at its button
    kApplication,     // goes on to the application object
    // Recognised by the message box log growing while the command runs.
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

// One run of one command. An id may stand in the table more than once: the toggles, such as
// ID_FULL_SCREEN or ID_WORK_OFFLINE, are listed twice in a row so that the second run turns back
// what the first one switched.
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
    {ID_NEW_BLOG_GROUP, EState::kAny, EShows::kModal},
    {ID_REFRESH_SELECTED_BLOG, EState::kFeed, EShows::kNothingToCount},
    {ID_STOP_REFRESH, EState::kAny, EShows::kNothingToCount},
    {ID_SEARCH_ITEMS, EState::kAny, EShows::kModal},
    {ID_FULL_SCREEN, EState::kAny, EShows::kNothingToCount},
    {ID_FULL_SCREEN, EState::kAny, EShows::kNothingToCount},
    {ID_IMPORT_BLOGS, EState::kAny, EShows::kModal},
    {ID_EXPORT_BLOGS, EState::kAny, EShows::kModal},
    {ID_IMPORT_FAVORITES, EState::kAny, EShows::kModal},
    {ID_EXPORT_FAVORITES, EState::kAny, EShows::kModal},
    {ID_BROWSER_STOP, EState::kAny, EShows::kNothingToCount},
    {ID_BROWSER_REFRESH, EState::kAny, EShows::kNothingToCount},
    {ID_BROWSER_PRINT, EState::kWebPage, EShows::kNothingToCount},
    {ID_BROWSER_HOME, EState::kAny, EShows::kNothingToCount},
    {ID_NEW_BLOG, EState::kAny, EShows::kModal},
    {ID_CHECK_NEW_VERSION, EState::kAny, EShows::kNothingToCount},
    {ID_LOGON, EState::kAny, EShows::kModal},
    {ID_SYSTEM_SETTINGS, EState::kAny, EShows::kModal},
    {ID_ORGANIZE_WEB_FAVORITES, EState::kAny, EShows::kModal},
    {ID_OPEN_IN_BROWSER, EState::kWebPage, EShows::kNothingToCount},
    {ID_BROWSE_SERVER_BLOGS, EState::kAny, EShows::kNothingToCount},
    {ID_TEXT_SIZE_LARGEST, EState::kAny, EShows::kNothingToCount},
    {ID_TEXT_SIZE_LARGER, EState::kAny, EShows::kNothingToCount},
    {ID_TEXT_SIZE_MEDIUM, EState::kAny, EShows::kNothingToCount},
    {ID_TEXT_SIZE_SMALLER, EState::kAny, EShows::kNothingToCount},
    {ID_TEXT_SIZE_SMALLEST, EState::kAny, EShows::kNothingToCount},
    {ID_NEW_WINDOW, EState::kAny, EShows::kNothingToCount},
    {ID_SHOW_MAIN_WINDOW, EState::kAny, EShows::kNothingToCount},
    {ID_REFRESH_ALL_BLOGS, EState::kAny, EShows::kNothingToCount},
    {ID_STOP_REFRESH, EState::kAny, EShows::kNothingToCount},
    {ID_SHOW_COLLECTION_BOX, EState::kAny, EShows::kNothingToCount},
    {ID_SHOW_COLLECTION_BOX, EState::kAny, EShows::kNothingToCount},
    {ID_EXIT_PROGRAM, EState::kAny, EShows::kApplication},
    {ID_RECEIVE_MESSAGES, EState::kAny, EShows::kNothingToCount},
    {ID_TOGGLE_NEW_ITEM_POPUP, EState::kAny, EShows::kNothingToCount},
    {ID_TOGGLE_NEW_ITEM_POPUP, EState::kAny, EShows::kNothingToCount},
    {ID_ORGANIZE_BLOG_TREE, EState::kAny, EShows::kModal},
    {ID_ORGANIZE_FAVORITES, EState::kAny, EShows::kModal},
    {ID_WORK_OFFLINE, EState::kAny, EShows::kNothingToCount},
    {ID_WORK_OFFLINE, EState::kAny, EShows::kNothingToCount},
    {ID_HIDE_READ_ITEMS, EState::kAny, EShows::kNothingToCount},
    {ID_HIDE_READ_ITEMS, EState::kAny, EShows::kNothingToCount},
    {ID_WINDOW_TILE_HORZ, EState::kTwoTabs, EShows::kNothingToCount},
    {ID_APP_ABOUT, EState::kAny, EShows::kApplication},
    {ID_VIEW_BLOG_PANE, EState::kAny, EShows::kNothingToCount},
    {ID_VIEW_BLOG_PANE, EState::kAny, EShows::kNothingToCount},
    {ID_VIEW_FAV_PANE, EState::kAny, EShows::kNothingToCount},
    {ID_VIEW_FAV_PANE, EState::kAny, EShows::kNothingToCount},
    {ID_VIEW_ITEM_LIST_PANE, EState::kAny, EShows::kNothingToCount},
    {ID_VIEW_ITEM_LIST_PANE, EState::kAny, EShows::kNothingToCount},
    {ID_VIEW_ACCOUNT_PANE, EState::kAny, EShows::kNothingToCount},
    {ID_VIEW_ACCOUNT_PANE, EState::kAny, EShows::kNothingToCount},
    {ID_BROWSER_BACK, EState::kWebPage, EShows::kNothingToCount},
    {ID_BROWSER_FORWARD, EState::kWebPageAhead, EShows::kNothingToCount},
    {ID_ADD_WEB_FAVORITE, EState::kWebPage, EShows::kModal},
    {ID_BLOG_PROPERTIES, EState::kFeed, EShows::kModal},
    {ID_BLOG_INTERVAL, EState::kFeed, EShows::kModal},
    {ID_MARK_READ, EState::kUnreadItem, EShows::kNothingToCount},
    {ID_MARK_UNREAD, EState::kReadItem, EShows::kNothingToCount},
    {ID_MARK_IMPORTANT, EState::kUnreadItem, EShows::kNothingToCount},
    {ID_MARK_UNIMPORTANT, EState::kReadItem, EShows::kNothingToCount},
    {ID_COLLECT_ITEM, EState::kUnreadItem, EShows::kModal},
    {ID_SAVE_PAGE, EState::kUnreadItem, EShows::kModal},
    {ID_COPY_ITEM_URL, EState::kUnreadItem, EShows::kNothingToCount},
    {ID_LOCATE_ITEM_BLOG, EState::kUnreadItem, EShows::kNothingToCount},
    {ID_PREV_ITEM, EState::kReadItem, EShows::kNothingToCount},
    {ID_NEXT_ITEM, EState::kUnreadItem, EShows::kNothingToCount},
    {ID_FIRST_ITEM, EState::kUnreadItem, EShows::kNothingToCount},
    {ID_LAST_ITEM, EState::kUnreadItem, EShows::kNothingToCount},
    {ID_COLLAPSE_GROUP, EState::kUnreadItem, EShows::kNothingToCount},
    {ID_EXPAND_GROUP, EState::kCollapsedGroup, EShows::kNothingToCount},
    {ID_DOWNLOAD_BLOGS, EState::kLoggedOn, EShows::kQuestion},
    {ID_UPLOAD_BLOGS, EState::kLoggedOn, EShows::kQuestion},
    {ID_DOWNLOAD_FAVORITES, EState::kLoggedOn, EShows::kQuestion},
    {ID_UPLOAD_FAVORITES, EState::kLoggedOn, EShows::kQuestion},
    {ID_EDIT_BASIC_INFO, EState::kLoggedOn, EShows::kModal},
    {ID_EDIT_PICTURE, EState::kLoggedOn, EShows::kModal},
    {ID_EDIT_DETAILS, EState::kLoggedOn, EShows::kModal},
    {ID_EDIT_PASSWORD, EState::kLoggedOn, EShows::kModal},
    {ID_MY_BLOG_PROPERTIES, EState::kLoggedOn, EShows::kModal},
    {ID_PUBLISH_BLOG, EState::kLoggedOn, EShows::kWindow},
    {ID_EDIT_MEDIA, EState::kLoggedOn, EShows::kModal},
    {ID_NEW_FAV_FOLDER, EState::kFavFolder, EShows::kModal},
    {ID_RENAME_FAV_FOLDER, EState::kFavFolder, EShows::kModal},
    {ID_REFRESH_HISTORY, EState::kHistoryFolder, EShows::kNothingToCount},
    {ID_DELETE_FAV_ITEMS, EState::kFavItemRow, EShows::kQuestion},
    {ID_DELETE_WEB_FAVORITES, EState::kWebFavRow, EShows::kQuestion},
    {ID_DELETE_HISTORY_ROWS, EState::kHistoryRow, EShows::kNothingToCount},
    {ID_DELETE_LOCAL_FILES, EState::kLocalFileRow, EShows::kQuestion},
    {ID_DELETE_MESSAGES, EState::kMessageRow, EShows::kQuestion},
    {ID_DELETE_HISTORY_FOLDER, EState::kHistoryFolder, EShows::kNothingToCount},
    {ID_DELETE_WEB_FAV_FOLDER, EState::kWebFolder, EShows::kQuestion},
    {ID_DELETE_FAV_FOLDER, EState::kFavFolder, EShows::kQuestion},
    {ID_MARK_ALL_READ, EState::kFeed, EShows::kQuestion},
    {ID_DELETE_ITEMS, EState::kUnreadItem, EShows::kQuestion},
    {ID_DELETE_ITEM_GROUP, EState::kCollapsedGroup, EShows::kQuestion},
    {ID_DELETE_ITEM_LIST, EState::kFeed, EShows::kQuestion},
    {ID_DELETE_READ_ITEMS, EState::kFeed, EShows::kQuestion},
    {ID_DELETE_BLOG, EState::kFeed, EShows::kQuestion},
};

// The favourites list's rows, one of a kind, as the favourites pane fills it.
class CReachFavRows : public IFavListRows {
public:
    CReachFavRows(int kind, const fs::path& dir) : m_kind(kind), m_dir(dir) {}
    // Hands out two rows through the callback. The row is a local of the loop body, so its address
    // is valid during the callback only.
    BOOL ReadFavListRows(const ListRowCallback& cb) override {
        for (int i = 0; i < 2; ++i) {
            CListRow r;
            // The kind is a kFavRow constant, except for favourite items, where the test passes
            // the id of their folder.
            r.nFirst = m_kind;
            r.strFirst = "行 " + std::to_string(i);
            r.strSecond =
                m_kind == kFavRowMessage ? "4711" : "http://127.0.0.1:9/fav/" + std::to_string(i);
            // Filled in for all kinds, though it is meant for the saved files. Only the path is
            // made up here; the file is not created.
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
    // Class names in the order the dialogs were opened. The test compares the size before and
    // after a command, which is why nothing is removed from it.
    std::vector<std::string> opened;

protected:
    // Any result other than wxID_NONE makes ShowModal return that value without showing the
    // dialog. The command's handler therefore goes on as if the user had cancelled, and Execute is
    // not held up.
    int Enter(wxDialog* dialog) override {
        opened.push_back(wxString(dialog->GetClassInfo()->GetClassName()).utf8_string());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Closes the menus that pop up and GTK's own dialogs (the print dialog)
// while a command runs in their loops.
gboolean CloseGtkPopups(gpointer closed) {
    // Called by a GLib timer, which also fires in the nested loop that a popup menu or a GTK
    // dialog runs. Without it, such a command could wait there for a user. The argument points to
    // the test's int counter.
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        // The list also holds windows that are not on screen, which must not be counted as closed.
        if (!gtk_widget_get_mapped(GTK_WIDGET(w))) continue;
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
        // GTK puts a popup menu into a toplevel window of its own, so the menu is found as that
        // window's child.
        if (child && GTK_IS_MENU(child)) {
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(child));
            ++*static_cast<int*>(closed);
        } else if (GTK_IS_DIALOG(w) && !g_object_get_data(G_OBJECT(w), "wxWindow")) {
            // Dialogs that carry the "wxWindow" data are passed over; CDialogCatcher deals with
            // wxWidgets' modal dialogs. The others get the answer of their cancel button, which
            // ends their loop.
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
            ++*static_cast<int*>(closed);
        }
    }
    // The caller owns the list but not the windows in it, so just the list is freed.
    g_list_free(windows);
    // Keeps the timer going for the commands that follow; the test removes it itself at the end.
    return G_SOURCE_CONTINUE;
}

// SetUp fills a program folder, a store and a web server with known data and opens the real frame
// on them. Reach then brings that one frame into the state a command needs. The frame lives
// through the whole table, so what one command changes is seen by the next.
class CommandReachTest : public testing::Test {
protected:
    // The order matters: the folder and settings come first, then the stored rows, then the frame
    // that is built on them, and last a reading window and a history entry. The selections in
    // Reach count on these rows.
    void SetUp() override {
        RegisterProgramResources();
        ASSERT_TRUE(m_home.Open({"Style"}));
        m_dir = m_home.Dir();
        // The growth of this log is what tells the test that a command asked a question.
        m_log = qvtest::PointProgramAt(m_dir, "/qv-reach-");
        m_home.App().strCaption = "Quorvel";
        {
            m_home.Settings().ChangeBase([&](CBaseSettings& s) { s.ISSHOWSTYLE = 0; });
            m_home.Settings().ChangeNetwork([&](CNetworkSettings& s) { s.SERVER.clear(); });
        }
        // The outside browser: a program that opens nothing.
        setenv("QV_OPENER", "/bin/true", 1);
        m_fav = m_dir / "Favorites";
        fs::create_directories(m_fav / "新闻");
        testfiles::WriteText(m_fav / "新闻" / "a.url", "[InternetShortcut]\r\nURL=http://a/\r\n");
        // Set for the whole process, so TearDown clears it again. The trailing slash belongs to
        // the form in which Reach later looks up the web folder.
        SetFavoritesStoreFolder(m_fav.string() + "/");

        // A group with a feed, its items today and long ago; a folder of
        // favourite items with one item.
        CBlogNode group;
        group.title = "组";
        group.isfolder = 1;
        // The insert has to come before the feed is set up, because it fills in the id used as the
        // feed's parent_id.
        ASSERT_TRUE(TestStore().InsertBlog(&group));
        CBlogNode feed;
        feed.title = "源";
        feed.parent_id = group.id;
        // A loopback address, so that refreshing the feed does not leave the machine.
        feed.xml_url = "http://127.0.0.1:9/feed";
        ASSERT_TRUE(TestStore().InsertBlog(&feed));
        m_feed = feed.id;
        // Both recent items are counted from midnight, at 03:00 and 02:00. They share one day
        // whatever the time of the run, which "an hour ago" would not ensure shortly after
        // midnight.
        const CDateTime today = CDateTime::Now().DatePart();
        // 甲 is unread; 乙 and 丙 are read and important. With the newest first, the list is row 0
        // the header of today's group, row 1 甲 and row 2 乙. SelectRow(1) for the unread and
        // SelectRow(2) for the read item in Reach depend on this.
        for (auto [title, when, read] : {std::tuple{"甲", today.AddSeconds(3 * 3600), 0},
                                         std::tuple{"乙", today.AddSeconds(2 * 3600), 1},
                                         std::tuple{"丙", CDateTime(2020, 1, 1, 8, 0, 0), 1}}) {
            CBlogItem item;
            item.blog_id = m_feed;
            item.title = title;
            item.link = std::string("http://127.0.0.1:9/item/") + title;
            // Both dates are equal, so the grouping comes out the same whichever of them it uses.
            item.downdate = item.pubdate = when;
            ASSERT_TRUE(TestStore().InsertItem(&item));
            int id = 0;
            // Has to follow the insert directly: another insert in between would change the last
            // identity.
            ASSERT_TRUE(TestStore().GetLastIdentity(&id));
            if (read) {
                ASSERT_TRUE(TestStore().SetItemRead(id, 1) && TestStore().SetItemImportant(id, 1));
            }
        }
        CFavFolderNode folder;
        folder.title = "收藏";
        ASSERT_TRUE(TestStore().InsertFavFolder(&folder));
        // Used in two ways: to find the folder's node in the favourites tree, and as the kind of
        // the favourite item rows.
        m_favFolder = folder.id;

        // The web search goes to the test's own server.
        testfiles::WriteText(m_dir / "Data" / "setting.ini",
                             "[SEARCH]\r\nurl=" + m_web.Url("/search?q=%s") + "\r\nencoding=0\r\n");
        m_web.SetReply("/search", 200, "text/html; charset=utf-8", "<html><body>找</body></html>");
        // The two pages have different titles, by which Loaded tells that the wanted one has
        // really come.
        m_web.SetReply("/one.html", 200, "text/html; charset=utf-8",
                       "<html><head><title>一</title></head><body>一</body></html>");
        m_web.SetReply("/two.html", 200, "text/html; charset=utf-8",
                       "<html><head><title>二</title></head><body>二</body></html>");

        m_frame = new CMainFrame(TestStore(), m_home.SharedSettings(), m_home.SharedApp());
        ASSERT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME));
        ASSERT_TRUE(m_frame->LoadAccelTable(IDR_QUORVETYPE));
        // Set before the first reading window opens and before the history store is asked for, so
        // that visits are written to the test's folder.
        m_frame->GetReadingWindows()->SetHistoryFile((m_dir / "History.sqlite").string());
        m_frame->Show();
        ASSERT_TRUE(WaitLaidOut(m_frame)) << "the frame is laid out";
        // Work the frame queued while starting is let through first; otherwise it could run in the
        // middle of the first command.
        ASSERT_TRUE(RunQueuedCalls()) << "the frame's start has run";
        ASSERT_NE(m_frame->NewReadingWindow(), nullptr);
        // A visited page in the history.
        CHistoryStore* history = m_frame->GetReadingWindows()->GetHistoryStore();
        ASSERT_NE(history, nullptr);
        // Gives the history tree a day that kHistoryFolder can select.
        ASSERT_TRUE(history->RecordVisit("http://127.0.0.1:9/visited", "看过", std::time(nullptr)));
    }
    void TearDown() override {
        // The pointer is still null when SetUp failed before the frame was made. A forced close
        // cannot be vetoed, but the frame is destroyed later from the event loop, hence the wait.
        if (m_frame) m_frame->Close(true);
        EXPECT_TRUE(RunEventLoopUntil([&] { return !m_frame || !TopLevelStands(m_frame); }, 10000))
            << "the frame is destroyed";
        // Comes after the wait, because the frame was built on this home's settings and on the
        // test store.
        m_home.Close();
        // These settings belong to the process and would otherwise reach the tests that run after
        // this one.
        SetFavoritesStoreFolder("");
        unsetenv("QV_OPENER");
        unsetenv("QV_MESSAGEBOX_LOG");
    }

    // Asked anew each time, since opening or closing a reading window changes the active view. The
    // result can be null.
    CQuorvelView* View() { return m_frame->GetActiveHtmlView(); }
    // The page has come: its title is on show and nothing loads.
    bool Loaded(const std::string& url, const char* title) {
        return RunEventLoopUntil(
            [&] {
                // The address, the idle state and the title must all fit in the same poll. The
                // address alone could already be the new one while the page is still being read,
                // and an idle view could still show the page before.
                CQuorvelView* v = View();
                return v && v->GetLocationURL() == url && !v->GetWebView()->IsBusy() &&
                       v->GetWebView()->GetCurrentTitle().utf8_string() == title;
            },
            10000);
    }
    void SelectRow(int row) {
        CSkinListCtrl* list = m_frame->GetItemListPane()->GetShownList();
        // Deselects row by row first, so that a selection left by an earlier command does not
        // widen what the next one acts on. Rows are list positions, and group headers count among
        // them.
        for (int i = 0; i < list->GetItemCount(); ++i) list->SetItemState(i, 0, LVIS_SELECTED);
        list->SelectOnly(row);
    }
    void ShowFavourites() {
        if (!m_frame->GetFavoritesPane()) m_frame->TogglePane(IDW_FAVORITES_PANE);
        // A second try, made only when the first toggle left no pane. The callers use the pane
        // without checking it again.
        if (!m_frame->GetFavoritesPane()) m_frame->TogglePane(IDW_FAVORITES_PANE);
    }
    void SelectFavNode(HTREEITEM item) {
        // 0 stands for "not found". The assertion leaves this helper only; the failure it records
        // is what stops the table's loop later.
        ASSERT_NE(item, 0u);
        m_frame->GetFavoritesPane()->GetTree()->SelectItem(item);
        // The command's state depends on what the selection sets off, and part of that is queued.
        ASSERT_TRUE(RunQueuedCalls()) << "what the selection queued has run";
    }
    void FavRows(int kind) {
        // The row source is a local, so it ends with this helper, after the list has been loaded
        // and its first row selected.
        CReachFavRows rows(kind, m_dir);
        m_frame->GetItemListPane()->LoadFavList(rows);
        SelectRow(0);
    }

    // Puts the frame into the state (a failed assertion when it cannot).
    void Reach(EState state) {
        CItemListPane* items = m_frame->GetItemListPane();
        ASSERT_NE(items, nullptr);
        { m_home.Settings().SetLogon(CLogonSettings()); }
        // A command run earlier may have closed the last reading window, while the states below
        // use the view without a check.
        if (!View()) {
            ASSERT_NE(m_frame->NewReadingWindow(), nullptr);
        }
        switch (state) {
            case EState::kAny:
                break;
            // At least two: windows left over from earlier rows count as well.
            case EState::kTwoTabs:
                while (m_frame->GetReadingWindowCount() < 2) m_frame->NewReadingWindow();
                break;
            case EState::kWebPage:
            case EState::kWebPageAhead: {
                // A window of its own keeps the pages behind and ahead independent of where
                // earlier commands have navigated.
                ASSERT_NE(m_frame->NewReadingWindow(), nullptr);
                View()->Navigate(m_web.Url("/one.html"));
                ASSERT_TRUE(Loaded(m_web.Url("/one.html"), "一"))
                    << View()->GetLocationURL() << " busy " << View()->GetWebView()->IsBusy();
                View()->Navigate(m_web.Url("/two.html"));
                ASSERT_TRUE(Loaded(m_web.Url("/two.html"), "二"));
                // The back state is waited for by itself, as it may be updated after the title has
                // changed.
                ASSERT_TRUE(RunEventLoopUntil([&] { return View()->CanGoBack(); }, 5000));
                if (state == EState::kWebPageAhead) {
                    // Going from 一 to 二 and back leaves 一 on show with 二 ahead of it, which is
                    // what the forward command needs.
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
                // Located anew for each state by the stored id, as a node handle kept from earlier
                // could be out of date after a command has changed the tree.
                const HTREEITEM node = tree->GetModel().LocateBlogNode(m_feed);
                ASSERT_NE(node, 0u);
                tree->GetTree()->SelectItem(node);
                ASSERT_TRUE(RunQueuedCalls()) << "what the selection queued has run";
                // Loaded directly after the queued work, so that the rows selected next are those
                // of this feed.
                items->LoadFeed(m_feed);
                // Row 0 is the header of today's group, so the newest item, 甲, is row 1.
                if (state == EState::kUnreadItem) SelectRow(1);
                if (state == EState::kReadItem) SelectRow(2);
                if (state == EState::kCollapsedGroup) {
                    // The header is selected to name the group to collapse, and again afterwards,
                    // so that it is the selected row in the list as it stands then.
                    SelectRow(0);
                    items->CollapseSelectedGroup();
                    SelectRow(0);
                }
                break;
            }
            case EState::kLoggedOn: {
                // Only the stored settings say that someone is logged on; no request is made here.
                // The SetLogon at the start of the next Reach takes it back.
                m_home.Settings().ChangeLogon([&](CLogonSettings& s) {
                    s.USERID = "alice";
                    s.USERGUID = "GUID-ALICE";
                });
                break;
            }
            case EState::kFavFolder:
                ShowFavourites();
                SelectFavNode(m_frame->GetFavoritesPane()->GetModel().FindFavNode(m_favFolder));
                break;
            case EState::kWebFolder:
                ShowFavourites();
                // The path must have the same form as the store's folder: that folder, a slash,
                // the name and a closing slash.
                SelectFavNode(m_frame->GetFavoritesPane()->GetModel().FindFavNodeByPath(
                    m_fav.string() + "/新闻/", kFavKindWeb));
                break;
            case EState::kHistoryFolder: {
                ShowFavourites();
                CFavoritesPane* pane = m_frame->GetFavoritesPane();
                const HTREEITEM history = pane->GetModel().FindFavNode(kFavKindHistory);
                ASSERT_NE(history, 0u);
                // The days are children of the history node and are there once it has been
                // expanded and the queued work has run. The first child is then taken; with no day
                // at all it would be 0, and SelectFavNode would fail.
                pane->GetTree()->Expand(history, TVE_EXPAND);
                ASSERT_TRUE(RunQueuedCalls()) << "what the expansion queued has run";
                SelectFavNode(pane->GetTree()->GetChildItem(history));
                break;
            }
            case EState::kFavItemRow:
                // Passes the folder's id as the kind, unlike the states below, which pass
                // constants.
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

    qvtest::CProgramHome m_home{"qv-reach"};
    fs::path m_dir, m_log, m_fav;
    qvtest::CTestHttpServer m_web;
    // Not deleted by the fixture: the frame destroys itself after the Close in TearDown.
    CMainFrame* m_frame = nullptr;
    int m_feed = 0, m_favFolder = 0;
};

}  // namespace

TEST_F(CommandReachTest, EveryCommandRunsItsHandlerInAStateThatEnablesIt) {
    // The table covers every id of the resources, once as the frame's or once
    // as another window's.
    std::set<UINT> covered;
    // A set, so a toggle that is listed twice counts once.
    for (const CReach& r : kReaches) covered.insert(r.id);
    for (const auto& [id, why] : kNotTheFramesCommands) {
        // Checked before the insert, because the set would silently swallow an id that stands in
        // both tables.
        EXPECT_FALSE(covered.count(id)) << id << " is in both lists";
        covered.insert(id);
    }
    // Works in both directions: an id added to a menu, tool bar or key table must be entered in
    // one of the two lists, and an id removed from the resources must leave them.
    EXPECT_EQ(covered, GetResourceCommandIds());

    CCommandRouter& router = m_frame->GetCommandRouter();
    // Run in the state SetUp leaves, with one reading window open.
    for (const auto& [id, why] : kNotTheFramesCommands)
        EXPECT_FALSE(router.IsEnabled(id)) << id << ": " << why;

    CDialogCatcher dialogs;
    // The hook is global and stays in force until Unregister, so from here on no modal dialog of
    // wxWidgets really runs.
    dialogs.Register();
    int closed = 0;
    // The timer gets the address of a local variable and therefore has to be removed before the
    // test returns.
    const guint closer = g_timeout_add(150, CloseGtkPopups, &closed);
    int forwarded = 0;
    // Bound at run time, so it is called ahead of the application's static event table.
    // Skip(false) ends the handling there: without that, ID_EXIT_PROGRAM would go on to the
    // application's own handler in the middle of the table.
    const auto toApp = [&](wxCommandEvent& e) {
        ++forwarded;
        e.Skip(false);
    };
    for (UINT id : {ID_APP_ABOUT, ID_EXIT_PROGRAM})
        wxTheApp->Bind(wxEVT_MENU, toApp, WxIdFromCommand(id));

    for (const CReach& r : kReaches) {
        // Adds the id to the failures reported in this turn, also to those from within Reach,
        // which does not know the command.
        SCOPED_TRACE(r.id);
        Reach(r.state);
        // A fatal assertion in Reach returns from Reach only. Leaving the loop keeps the command
        // from running in a wrong state and still reaches the cleanup after the loop.
        if (HasFatalFailure()) break;
        ASSERT_TRUE(router.IsEnabled(r.id)) << r.id << " in its state";
        // The counts are taken after Reach, so that windows or dialogs brought up while getting
        // into the state are not credited to the command.
        const size_t modal = dialogs.opened.size();
        const size_t tops = wxTopLevelWindows.size();
        const int menus = closed, apps = forwarded;
        const size_t asked = testfiles::ReadAll(m_log).size();
        EXPECT_TRUE(router.Execute(r.id)) << r.id << " ran";
        // What the command shows is waited for; what it queued has run.
        const auto shown = [&] {
            // For the wait, any increase over the earlier count is enough; the exact number is
            // checked afterwards.
            switch (r.shows) {
                case EShows::kModal:
                    return dialogs.opened.size() > modal;
                case EShows::kWindow:
                    return wxTopLevelWindows.size() > tops;
                case EShows::kMenu:
                    return closed > menus;
                case EShows::kApplication:
                    return forwarded > apps;
                case EShows::kQuestion:
                    return testfiles::ReadAll(m_log).size() > asked;
                case EShows::kNothingToCount:
                    break;
            }
            // Reached for kNothingToCount alone, where there is nothing to wait for.
            return true;
        };
        EXPECT_TRUE(RunEventLoopUntil(shown, 10000)) << r.id << " showed what it shows";
        // Lets work queued by the command finish, so that a second dialog opened from it is still
        // counted in this turn.
        EXPECT_TRUE(RunQueuedCalls());
        switch (r.shows) {
            case EShows::kModal:
                // Stricter than the wait: with 3 dialogs before the command there must be 4 now. A
                // fifth would have satisfied the wait but fails here.
                EXPECT_EQ(dialogs.opened.size(), modal + 1) << r.id << " opened its dialog";
                break;
            case EShows::kWindow:
                EXPECT_GT(wxTopLevelWindows.size(), tops) << r.id << " opened its window";
                break;
            case EShows::kMenu:
                EXPECT_GT(closed, menus) << r.id << " dropped its menu";
                break;
            case EShows::kApplication:
                // Exactly one event: a command forwarded twice would fail.
                EXPECT_EQ(forwarded, apps + 1) << r.id << " went to the application";
                break;
            case EShows::kQuestion:
                // Only growth is asked for, since the length of the logged text differs from
                // question to question.
                EXPECT_GT(testfiles::ReadAll(m_log).size(), asked) << r.id << " asked first";
                break;
            case EShows::kNothingToCount:
                break;
        }
        // Windows of their own go again: the next command starts clean.
        if (r.shows == EShows::kWindow)
            for (wxWindow* w :
                 std::vector<wxWindow*>(wxTopLevelWindows.begin(), wxTopLevelWindows.end())) {
                // The loop walks a copy of the window list, because closing a window can change
                // wxTopLevelWindows.
                auto* dialog = dynamic_cast<wxDialog*>(w);
                // The frame and the collection box are needed by later rows and stay open, hidden
                // windows are left alone, and a modal dialog is not closed from outside its own
                // loop.
                if (w != m_frame && w->IsShown() && w != m_frame->GetCollectionBox() &&
                    !(dialog && dialog->IsModal()))
                    w->Close(true);
            }
        // A closed window is destroyed later, from the event loop. It should be gone before the
        // next turn counts the top level windows.
        EXPECT_TRUE(RunQueuedCalls()) << "the closes have run";
    }
    // Stops the timer while the counter it points to still exists.
    g_source_remove(closer);
    // Unbind finds a handler by the same function object that was bound, which is why toApp is a
    // named variable. The handler also refers to the local counter and must not outlive it.
    for (UINT id : {ID_APP_ABOUT, ID_EXIT_PROGRAM})
        wxTheApp->Unbind(wxEVT_MENU, toApp, WxIdFromCommand(id));
    dialogs.Unregister();
}
