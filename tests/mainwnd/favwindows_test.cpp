// The favourites windows under a real display: the favourites pane in the
// real main frame with its commands through the frame's router, the
// new-folder, rename and add-to-web-favourites dialogs, and the three
// organisers driven as the user would (buttons, the in-place edit ended
// with Enter, the move menu answered by the test). The database and the
// Favorites folder are checked after each change; screenshots of the pane
// and the organisers are test artifacts.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <filesystem>
#include <sstream>

#include "controls/placement/dialogplacement.h"
#include "core/app/appglobals.h"
#include "core/app/commands.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/storage/favoritesstore.h"
#include "feeds/idqueuehelper.h"
#include "frametesthome.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/dialogs/favfolderdlgs.h"
#include "mainwnd/dialogs/organizerdlg.h"
#include "mainwnd/frame/childframe.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/frame/readingtabs.h"
#include "mainwnd/frame/readingwindows.h"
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
using testfiles::ReadAll;
using testfiles::WriteText;

namespace {

// Returns the first row's column "v" as text, so every query passed in must alias its result as v.
// An empty string means a failed open, no row or an empty value alike, and a caller that feeds it
// to std::stoi then gets an exception. Reading through a recordset of its own shows what was
// really stored, not what a dialog still holds.
std::string QueryText(const std::string& sql, const CSqlParams& params = {}) {
    CAdoRecordset rs(TestDatabase());
    std::string v;
    if (rs.Open(sql, params) && !rs.IsEOF()) rs.GetString("v", &v);
    return v;
}

// Each test gets a fresh program home with a Favorites folder inside it and a log of message
// boxes. Tests that need only a dialog never call OpenFrame, so m_frame stays null for them.
class FavWindowsTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterProgramResources();
        // A fatal failure here skips the test body, but TearDown still runs, so it must cope with
        // a half-made fixture.
        ASSERT_TRUE(m_home.Open({"Style"}));
        m_dir = m_home.Dir();
        m_log = qvtest::PointProgramAt(m_dir, "/qv-favwin-");
        m_home.App().strCaption = "Quorvel";
        m_fav = m_dir / "Favorites";
        fs::create_directories(m_fav);
        SetFavoritesStoreFolder(m_fav.string() + "/");
    }
    void TearDown() override {
        // A forced close cannot be vetoed. wxWidgets deletes top-level windows later, from the
        // event loop, so the loop runs until the frame is gone and only then is the home closed
        // whose settings and app object the frame was given.
        if (m_frame) m_frame->Close(true);
        EXPECT_TRUE(RunEventLoopUntil([&] { return !m_frame || !TopLevelStands(m_frame); }, 10000))
            << "the frame is destroyed";
        m_home.Close();
        SetFavoritesStoreFolder("");
        unsetenv("QV_MESSAGEBOX_LOG");
    }
    // The message boxes shown since the last call.
    std::vector<std::string> Boxes() {
        // Each line of the log becomes one entry. Reading deletes the log, so a call whose result
        // is dropped serves to clear older boxes before the next check.
        std::vector<std::string> lines;
        std::istringstream in(ReadAll(m_log));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        fs::remove(m_log);
        return lines;
    }
    // A parent of 0 puts the folder at the top level. The store writes the new id back into the
    // node, which is how the caller gets it.
    int Folder(const std::string& title, int parent = 0) {
        CFavFolderNode n;
        n.title = title;
        n.parent_id = parent;
        EXPECT_TRUE(TestStore().InsertFavFolder(&n));
        return n.id;
    }
    // The row's generic fields carry the favourite: nSecond the folder id, strFirst the title,
    // strSecond the address. The id is looked up afterwards by title alone, so titles must be
    // unique within a test.
    int Item(const std::string& title, int folder) {
        CListRow row;
        row.nSecond = folder;
        row.strFirst = title;
        row.strSecond = "http://items.example/" + title;
        EXPECT_TRUE(TestStore().SaveFavItem(&row));
        return std::stoi(QueryText("select id as v from tbl_FavItem where title=?", {title}));
    }
    // A group is stored with isfolder 1 and no address. A feed gets an address on the local
    // machine, so no outside host is named.
    int Blog(const std::string& title, int parent, bool group) {
        CBlogNode n;
        n.title = title;
        n.parent_id = parent;
        n.isfolder = group ? 1 : 0;
        n.xml_url = group ? "" : "http://127.0.0.1:9/" + title;
        EXPECT_TRUE(TestStore().InsertBlog(&n));
        return n.id;
    }
    // Ends the organiser's in-place edit with the text, as Enter does.
    static void TypeAndEnter(COrganizerDlg* dlg, const std::string& text) {
        // The ASSERT below leaves only this helper, not the calling test. ChangeValue sets the
        // text without raising a text-changed event, so the handler sees just the Enter that
        // follows.
        wxTextCtrl* edit = dlg->GetTreeList()->GetEdit();
        ASSERT_TRUE(dlg->GetTreeList()->IsEditing());
        edit->ChangeValue(wxString::FromUTF8(text));
        // The event is built by hand and given straight to the control's handler, so neither
        // keyboard focus nor an active window is needed. It has been handled by the time the
        // helper returns.
        wxCommandEvent enter(wxEVT_TEXT_ENTER, edit->GetId());
        enter.SetEventObject(edit);
        edit->GetEventHandler()->ProcessEvent(enter);
    }
    // Sends the click as an event, without the mouse, and returns once it has been handled. It
    // does not look at whether the button is enabled; tests that care check IsEnabled themselves.
    static void Press(CFlatButton* button) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    // Looks at direct children only and returns the first whose first column matches, or 0 when
    // there is none. Where siblings share a title, find a folder by its id instead.
    static HTREEITEM ChildByText(CTreeListCtrl* tl, HTREEITEM parent, const std::string& text) {
        CCheckTreeCtrl* tree = tl->GetTree();
        for (HTREEITEM c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c))
            if (tl->GetItemText(c, 0) == text) return c;
        return 0;
    }
    // The texts come in sibling order, so comparing the whole vector checks the sorting as well as
    // the content.
    static std::vector<std::string> ChildTexts(CTreeListCtrl* tl, HTREEITEM parent) {
        std::vector<std::string> texts;
        CCheckTreeCtrl* tree = tl->GetTree();
        for (HTREEITEM c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c))
            texts.push_back(tl->GetItemText(c, 0));
        return texts;
    }
    void OpenFrame() {
        // The pointer is stored before anything can fail, so TearDown closes the frame even when a
        // later ASSERT leaves this function early.
        m_frame = new CMainFrame(TestStore(), m_home.SharedSettings(), m_home.SharedApp());
        ASSERT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME));
        m_frame->Show();
        ASSERT_TRUE(WaitLaidOut(m_frame));
        // The page stands in the left group unmade: closing and opening it
        // again brings it to the front, which makes its window.
        m_frame->TogglePane(IDW_FAVORITES_PANE);
        m_frame->TogglePane(IDW_FAVORITES_PANE);
        // The pane pointer stays null until the page's window has been made, so tests may use
        // GetFavoritesPane only after this wait.
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_frame->GetFavoritesPane() != nullptr; }));
        ASSERT_TRUE(WaitLaidOut(m_frame));
    }

    qvtest::CProgramHome m_home{"qv-favwin"};
    fs::path m_dir, m_log, m_fav;
    CMainFrame* m_frame = nullptr;
};

TEST_F(FavWindowsTest, PaneInTheFrameRunsItsCommandsBehindTheirRules) {
    const int a = Folder("读书");
    Folder("技术", a);
    Folder("音乐");
    Item("一篇", a);
    fs::create_directories(m_fav / "News");
    // "News" is a plain prefix of "NewsArchive": a delete that compared the paths without the
    // closing separator would take both folders.
    fs::create_directories(m_fav / "NewsArchive");
    WriteText(m_fav / "News" / "a.url", "[InternetShortcut]\r\nURL=http://a/\r\n");
    OpenFrame();
    CFavoritesPane* pane = m_frame->GetFavoritesPane();
    CFavTreeModel& model = pane->GetModel();
    CSkinTreeCtrl* tree = pane->GetTree();
    EXPECT_EQ(tree->GetId(), IDC_FAV_TREE);
    EXPECT_TRUE(tree->IsShownOnScreen());
    EXPECT_EQ(tree->GetImageList()->GetImageCount(), kFavImageCount);
    std::vector<int> listed;
    // Records the kind of each node the pane hands to its list, so listed.back() tells what the
    // latest selection asked for.
    pane->SetListSink([&](const CFavNodeData& node) { listed.push_back(node.kind); });
    for (int kind : {kFavKindBlogFav, kFavKindWeb})
        tree->Expand(model.FindFavNode(kind), TVE_EXPAND);
    // The folder lies inside the favourites branch, so it is expanded after that branch for its
    // sub-folder to show in the screenshot.
    tree->Expand(model.FindFavNode(a), TVE_EXPAND);
    EXPECT_TRUE(WaitLaidOut(m_frame->GetPanePage(IDW_FAVORITES_PANE)));
    SaveScreenshot(m_frame->GetPanePage(IDW_FAVORITES_PANE), "favorites_pane");

    CCommandRouter& router = m_frame->GetCommandRouter();
    tree->SelectItem(model.FindFavNode(kFavKindBlogFav));
    EXPECT_EQ(listed.back(), kFavKindBlogFav);
    // The branch's own top node accepts new folders but can be neither deleted nor renamed, and
    // the web folder commands stay off because the selection is in the other branch.
    EXPECT_TRUE(router.IsEnabled(ID_NEW_FAV_FOLDER));
    EXPECT_FALSE(router.IsEnabled(ID_DELETE_FAV_FOLDER));
    EXPECT_FALSE(router.IsEnabled(ID_RENAME_FAV_FOLDER));
    EXPECT_TRUE(router.IsEnabled(ID_ORGANIZE_FAVORITES));
    EXPECT_TRUE(router.IsEnabled(ID_ORGANIZE_WEB_FAVORITES));
    EXPECT_FALSE(router.IsEnabled(ID_ADD_WEB_FAVORITE));  // no page on show
    EXPECT_FALSE(router.IsEnabled(ID_DELETE_WEB_FAV_FOLDER));

    // Delete a folder with its sub-folder (the logged box answers Yes).
    tree->SelectItem(model.FindFavNode(a));
    EXPECT_TRUE(router.IsEnabled(ID_DELETE_FAV_FOLDER));
    Boxes();  // the frame's own start-up boxes
    m_frame->ExecuteCommand(ID_DELETE_FAV_FOLDER);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"确信要删除日记收藏夹: 读书 吗？"});
    // Three folders were stored. Deleting 读书 takes its child 技术 too, which leaves only 音乐, and the
    // single item goes with the folder that held it.
    EXPECT_EQ(QueryText("select count(*) as v from tbl_Fav"), "1");
    EXPECT_EQ(QueryText("select count(*) as v from tbl_FavItem"), "0");
    EXPECT_EQ(model.FindFavNode(a), 0u);
    // With the selected node gone, the selection falls back to the branch that held it.
    EXPECT_EQ(tree->GetSelectedItem(), model.FindFavNode(kFavKindBlogFav));

    // Delete a web folder: its sibling with the longer name stays.
    const HTREEITEM web = model.FindFavNode(kFavKindWeb);
    // Web folders are found by full path with a closing slash, together with the kind of branch to
    // search.
    const HTREEITEM news = model.FindFavNodeByPath(m_fav.string() + "/News/", kFavKindWeb);
    const HTREEITEM archive =
        model.FindFavNodeByPath(m_fav.string() + "/NewsArchive/", kFavKindWeb);
    tree->SelectItem(news);
    EXPECT_TRUE(router.IsEnabled(ID_DELETE_WEB_FAV_FOLDER));
    m_frame->ExecuteCommand(ID_DELETE_WEB_FAV_FOLDER);
    EXPECT_FALSE(fs::exists(m_fav / "News"));
    EXPECT_TRUE(fs::exists(m_fav / "NewsArchive"));
    EXPECT_EQ(tree->GetSelectedItem(), web);
    tree->SelectItem(archive);
    EXPECT_EQ(listed.back(), kFavKindWebFolder);
    // The selected node's data must still point at its own tree item after a sibling has been
    // removed.
    EXPECT_EQ(model.GetSelectedFavNode()->item, archive);

    // A favourites import's reload reaches the pane; a branch taller than
    // the pane brings the skinned vertical bar, which takes its width.
    Folder("新来的");
    EXPECT_FALSE(tree->m_bVScrollShown);
    // With 音乐 and 新来的 this makes 62 top-level folders. Numbering from 100 to 159 keeps all the
    // titles equally long.
    for (int i = 0; i < 60; ++i) Folder("文件夹 " + std::to_string(100 + i));
    // The folders went straight into the store, so the tree learns of them only through this
    // reload.
    m_frame->ReloadFavFolders();
    const int fresh = std::stoi(QueryText("select id as v from tbl_Fav where title='新来的'"));
    EXPECT_NE(model.FindFavNode(fresh), 0u);
    tree->Expand(model.FindFavNode(kFavKindBlogFav), TVE_EXPAND);
    // The bar appears while events are being processed, not within Expand itself, hence the wait
    // before the sizes are compared.
    EXPECT_TRUE(RunEventLoopUntil([&] { return tree->m_bVScrollShown; }, 10000));
    ASSERT_TRUE(WaitLaidOut(pane));
    EXPECT_TRUE(tree->m_bVScrollShown);
    EXPECT_TRUE(tree->GetVScrollBar()->IsShown());
    // The tree gives up 12 pixels of the pane's client width to the bar.
    EXPECT_EQ(tree->GetSize().x, pane->GetClientSize().x - 12);
    tree->Expand(model.FindFavNode(kFavKindBlogFav), TVE_COLLAPSE);
    EXPECT_TRUE(RunEventLoopUntil([&] { return !tree->m_bVScrollShown; }, 10000));
    Boxes();
}

TEST_F(FavWindowsTest, AVisitedPageShowsInTheHistoryAndGoesToTheWebFavourites) {
    qvtest::CTestHttpServer server;
    // The title starts with "../" on purpose: the tab and the dialog must show it as it is, while
    // the link's file name must not climb out of the Favorites folder.
    server.SetReply("/page.html", 200, "text/html; charset=utf-8",
                    "<html><head><title>../回环页面</title></head><body>x</body></html>");
    OpenFrame();
    // Set before any page is visited, so that the visit is recorded in a file inside the test's
    // own directory.
    m_frame->GetReadingWindows()->SetHistoryFile((m_dir / "History.sqlite").string());
    CCommandRouter& router = m_frame->GetCommandRouter();
    CChildFrame* window = m_frame->NewReadingWindow();
    ASSERT_NE(window, nullptr);
    CQuorvelView* view = window->GetActiveView();
    EXPECT_FALSE(router.IsEnabled(ID_ADD_WEB_FAVORITE)) << "a blank window has no address to keep";
    const std::string url = server.Url("/page.html");
    view->Navigate(url);
    // Both conditions are needed: the address can already match while the page is still loading.
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return view->GetLocationURL() == url && !view->GetWebView()->IsBusy(); }, 20000));
    // The title reaches the tab through events of its own, so it gets a separate wait after the
    // load.
    ASSERT_TRUE(RunEventLoopUntil([&] {
        CReadingTabs* tabs = m_frame->GetReadingTabs();
        return tabs->GetPageCount() > 0 && tabs->GetPageText(0).utf8_string() == "../回环页面";
    }));
    CHistoryStore* history = m_frame->GetReadingWindows()->GetHistoryStore();
    CHistoryVisit visit;
    // Recording the visit is waited for as well. If there is no store, the wait runs out and the
    // test stops here instead of using a null pointer.
    ASSERT_TRUE(RunEventLoopUntil([&] { return history && history->FindVisit(url, visit); }));

    // The history branch again: the visit under today's folder of its site.
    CFavoritesPane* pane = m_frame->GetFavoritesPane();
    CFavTreeModel& model = pane->GetModel();
    pane->GetTree()->SelectItem(model.FindFavNode(kFavKindHistory));
    ASSERT_TRUE(router.IsEnabled(ID_REFRESH_HISTORY));
    m_frame->ExecuteCommand(ID_REFRESH_HISTORY);
    const HTREEITEM site = model.FindFavNodeByPath("今天\\127.0.0.1", kFavKindHistory);
    ASSERT_NE(site, 0u);
    std::vector<CListRow> rows;
    EXPECT_EQ(model.ListNodeRows(*model.GetNodeData(site), rows), 1);
    bool listed = false;
    // The address and the nFirst value must match in the same row; a match spread over two rows
    // would not count.
    for (const CListRow& r : rows) listed = listed || (r.strSecond == url && r.nFirst == -4);
    EXPECT_TRUE(listed);

    // Chosen in the tree, the site folder lists its page in the item list,
    // where deleting the row removes the visit from the store.
    pane->GetTree()->SelectItem(site);
    CItemListPane* items = m_frame->GetItemListPane();
    int row = -1;
    // The list fills while events run, so each poll scans the rows again. The row < 0 test ends
    // the scan at the first match, and row keeps its index for the selection below.
    ASSERT_TRUE(RunEventLoopUntil([&] {
        for (int i = 0; i < items->GetRowCount() && row < 0; ++i)
            if (items->GetModel().GetRow(i)->fav.strSecond == url) row = i;
        return row >= 0;
    }));
    const int before = items->GetRowCount();
    items->GetShownList()->SelectOnly(row);
    ASSERT_TRUE(router.IsEnabled(ID_DELETE_HISTORY_ROWS));
    m_frame->ExecuteCommand(ID_DELETE_HISTORY_ROWS);
    // Both ends are checked: the visit is gone from the store, and the list is exactly one row
    // shorter.
    EXPECT_FALSE(history->FindVisit(url, visit));
    EXPECT_EQ(items->GetRowCount(), before - 1);

    // Add the page: the dialog offers the tab's caption; its OK writes the
    // link inside the Favorites folder.
    ASSERT_TRUE(router.IsEnabled(ID_ADD_WEB_FAVORITE));
    std::string offered;
    // Queued before the command, because ExecuteCommand returns only once the dialog has been
    // answered. The function runs from the event loop while the dialog is open, and reads the
    // offered title before OnOK closes it.
    wxTheApp->CallAfter([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<CAddWebFavoriteDlg*>(w)) {
                offered = dlg->GetTitleEdit()->GetValue().utf8_string();
                dlg->OnOK();
            }
    });
    m_frame->ExecuteCommand(ID_ADD_WEB_FAVORITE);
    EXPECT_EQ(offered, "../回环页面");
    std::string stored;
    // The caption "../回环页面" has become the file name "回环页面.url", directly in the Favorites folder.
    ASSERT_TRUE(ReadInternetShortcutUrl((m_fav / "回环页面.url").string(), stored));
    EXPECT_EQ(stored, url);
    Boxes();
}

TEST_F(FavWindowsTest, TheBlogOrganizerWaitsForAnOpenDialogToClose) {
    OpenFrame();
    // Ends the organiser whenever it runs, and notes whether another dialog
    // was still modal then.
    class CCloser : public wxTimer {
    public:
        // Runs on each timer tick, in whichever event loop is active, modal ones included. It
        // therefore reaches the organiser even if that opens inside the other dialog, which is the
        // case to be caught.
        void Notify() override {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dlg = dynamic_cast<CBlogTreeOrganizerDlg*>(w);
                // EndModal is valid only for a dialog that is running modally, so one that is just
                // being made or is already closing is passed over.
                if (!dlg || !dlg->IsModal()) continue;
                if (other && other->IsModal()) nested = true;
                ++seen;
                dlg->EndModal(wxID_OK);
            }
        }
        // Stays null until the rename dialog exists, so a tick before that cannot report nesting.
        wxDialog* other = nullptr;
        int seen = 0;
        bool nested = false;
    } closer;
    closer.Start(5);
    CRenameDlg rename(nullptr, TestStore(), 1);
    closer.other = &rename;
    // Forwarded while another dialog runs modally: nothing opens inside it.
    wxTheApp->CallAfter([&] {
        // Runs once the rename dialog's modal loop is turning. The cancel is queued after the
        // command, so anything the command has itself queued gets its turn while the dialog is
        // still open. Capturing rename by reference works because ShowModal does not return before
        // that cancel.
        m_frame->ExecuteCommand(ID_ORGANIZE_BLOG_TREE);
        wxTheApp->CallAfter([&] { rename.EndModal(wxID_CANCEL); });
    });
    rename.ShowModal();
    // Once no dialog runs, the organiser comes.
    EXPECT_TRUE(RunEventLoopUntil([&] { return closer.seen > 0; }));
    closer.Stop();
    // Exactly one opening: the command was neither lost while the dialog stood nor carried out
    // twice.
    EXPECT_EQ(closer.seen, 1);
    EXPECT_FALSE(closer.nested);
}

TEST_F(FavWindowsTest, NewFolderDialogNeedsATitleAndStoresItUnderTheChosenParent) {
    const int parent = Folder("父");
    std::vector<CFavFolderNode> created;
    // The callback receives each folder the dialog stores, which lets the test compare the new
    // node with the database row.
    auto* dlg = new CNewFavFolderDlg(nullptr, TestStore(),
                                     [&](const CFavFolderNode& n) { created.push_back(n); });
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    SaveScreenshot(dlg, "newfavfolder_dialog");
    // Three blanks trim to nothing. The dialog must show its message, stay open and leave the
    // table with only the parent folder in it.
    dlg->GetTitleEdit()->SetValue("   ");
    dlg->OnOK();
    EXPECT_EQ(Boxes(), std::vector<std::string>{kEmptyFavFolderTitleMessage});
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(QueryText("select count(*) as v from tbl_Fav"), "1");

    // The parent picked in the tree combo.
    CTreeComboTree* combo = dlg->GetParentBox()->GetTree();
    // Searches the top level of the drop-down tree by title; 0 means that the folder was not
    // offered.
    HTREEITEM pick = 0;
    for (HTREEITEM c = combo->GetChildItem(combo->GetRootItem()); c;
         c = combo->GetNextSiblingItem(c))
        if (combo->GetItemText(c) == "父") pick = c;
    ASSERT_NE(pick, 0u);
    // The choice takes two steps: the node is selected in the drop-down tree, then the box accepts
    // it. The parent_id checked below shows that it got through.
    combo->SelectItem(pick);
    dlg->GetParentBox()->AcceptTreeSelection();
    // Only the outer blanks go. The apostrophe, the slash and the dots must be stored unchanged,
    // since a folder title is text in a table and not part of a path.
    dlg->GetTitleEdit()->SetValue(wxString::FromUTF8(" 它's/../名 "));
    dlg->OnOK();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].parent_id, parent);
    EXPECT_EQ(QueryText("select title as v from tbl_Fav where parent_id=?", {parent}),
              "它's/../名");
    EXPECT_TRUE(Boxes().empty());
    // OnOK does not delete a dialog shown this way, so the test destroys it. The actual deletion
    // happens in the event loop, which is why the wait follows.
    dlg->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));

    // Closing stores nothing.
    dlg = new CNewFavFolderDlg(nullptr, TestStore());
    dlg->Show();
    dlg->GetTitleEdit()->SetValue("不要");
    dlg->OnCancel();
    EXPECT_EQ(QueryText("select count(*) as v from tbl_Fav where title='不要'"), "0");
    dlg->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
}

TEST_F(FavWindowsTest, RenameDialogTrimsKeepsBlanksAndRenamesGroupsToo) {
    const int folder = Folder("旧名");
    const int group = Blog("博客组", 0, true);
    Folder("别的");
    struct Case {
        // Mode 0 renames a row of tbl_Blog, mode 1 a row of tbl_Fav; the id belongs to that table.
        int mode, id;
        const char* current;
        const char* typed;
        const char* stored;
    };
    // The cases run in order and build on each other: the second turns 旧名 into 别的, so the third
    // starts from 别的. Another folder already has that title, which shows that duplicates are
    // accepted.
    const Case cases[] = {
        {1, folder, "旧名", "   ", "旧名"},
        {1, folder, "旧名", " 别的 ", "别的"},
        {1, folder, "别的", "a/../b", "a/../b"},
        {0, group, "博客组", " 新组 ", "新组"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto* dlg = new CRenameDlg(nullptr, TestStore(), c.mode);
        dlg->SetName(c.id, c.current);
        dlg->Show();
        ASSERT_TRUE(WaitLaidOut(dlg));
        if (c.mode == 0 && c.id == group) SaveScreenshot(dlg, "rename_dialog");
        dlg->GetEdit()->SetValue(wxString::FromUTF8(c.typed));
        dlg->OnOK();
        EXPECT_EQ(dlg->GetNodeName(), c.stored);
        // A table name cannot be a bound parameter, so it is joined into the text from two fixed
        // literals; the id is still bound.
        const char* table = c.mode == 0 ? "tbl_Blog" : "tbl_Fav";
        EXPECT_EQ(QueryText(std::string("select title as v from ") + table + " where id=?", {c.id}),
                  c.stored);
        dlg->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
    }
    // Cancel keeps the current name and stores nothing.
    auto* dlg = new CRenameDlg(nullptr, TestStore(), 1);
    // The third case above left the folder with this name, so cancelling must give back exactly
    // this text.
    dlg->SetName(folder, "a/../b");
    dlg->Show();
    dlg->GetEdit()->SetValue("x");
    dlg->OnCancel();
    EXPECT_EQ(dlg->GetNodeName(), "a/../b");
    EXPECT_EQ(QueryText("select title as v from tbl_Fav where id=?", {folder}), "a/../b");
    dlg->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
}

TEST_F(FavWindowsTest, AddWebFavoriteWritesALinkInsideTheChosenFolder) {
    fs::create_directories(m_fav / "Sub");
    // The title "../x" must end up as x.url in the folder itself. No folder is picked, so the link
    // goes directly into Favorites.
    auto* dlg = new CAddWebFavoriteDlg(nullptr, m_fav.string(), "http://page.example/a", "../x");
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    SaveScreenshot(dlg, "addwebfavorite_dialog");
    dlg->OnOK();
    EXPECT_EQ(dlg->GetWritten(), (m_fav / "x.url").string());
    std::string url;
    ASSERT_TRUE(ReadInternetShortcutUrl((m_fav / "x.url").string(), url));
    EXPECT_EQ(url, "http://page.example/a");
    dlg->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));

    dlg = new CAddWebFavoriteDlg(nullptr, m_fav.string(), "http://page.example/b", "标题");
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    CTreeComboTree* combo = dlg->GetFolderBox()->GetTree();
    // Sub is the only folder below Favorites, so the root's first child is bound to be it.
    combo->SelectItem(combo->GetChildItem(combo->GetRootItem()));
    dlg->GetFolderBox()->AcceptTreeSelection();
    dlg->OnOK();
    EXPECT_EQ(dlg->GetWritten(), (m_fav / "Sub" / "标题.url").string());
    EXPECT_TRUE(fs::exists(m_fav / "Sub" / "标题.url"));
    dlg->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
}

TEST_F(FavWindowsTest, FavouritesOrganizerCreatesRenamesMovesAndDeletes) {
    // B is stored before A so that the order A, B, C expected below can come only from sorting,
    // not from the order of insertion. The item with folder 0 stands at the top level, after the
    // folders.
    const int b = Folder("B"), a = Folder("A");
    Folder("C");
    const int one = Item("一", a), two = Item("二", a);
    Item("外", 0);
    auto* dlg = new CFavFolderOrganizerDlg(nullptr, TestStore());
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    CTreeListCtrl* tl = dlg->GetTreeList();
    const HTREEITEM root = dlg->GetRoot();
    EXPECT_EQ(ChildTexts(tl, root), (std::vector<std::string>{"A", "B", "C", "外"}));
    EXPECT_EQ(tl->GetTree()->GetModel().GetCheck(ChildByText(tl, root, "A")), 0);
    // Buttons follow the selection: the root allows only a new folder.
    EXPECT_TRUE(dlg->GetButton(IDC_ORGANIZER_NEW)->IsEnabled());
    EXPECT_FALSE(dlg->GetButton(IDC_ORGANIZER_DELETE)->IsEnabled());
    EXPECT_FALSE(dlg->GetButton(IDC_ORGANIZER_RENAME)->IsEnabled());
    tl->GetTree()->SelectItem(ChildByText(tl, root, "外"));
    EXPECT_FALSE(dlg->GetButton(IDC_ORGANIZER_NEW)->IsEnabled());
    tl->GetTree()->SelectItem(ChildByText(tl, root, "A"));
    EXPECT_TRUE(dlg->GetButton(IDC_ORGANIZER_RENAME)->IsEnabled());
    tl->GetTree()->Expand(ChildByText(tl, root, "A"), TVE_EXPAND);
    EXPECT_TRUE(WaitLaidOut(dlg));
    SaveScreenshot(dlg, "favorites_organizer");

    // Create: first among its siblings, named in place.
    tl->GetTree()->SelectItem(root);
    Press(dlg->GetButton(IDC_ORGANIZER_NEW));
    EXPECT_TRUE(dlg->IsChanged());
    EXPECT_EQ(ChildTexts(tl, root).front(), "新建收藏夹");
    // Moving is off while the new row's name is still being edited, and comes back once Enter has
    // ended the edit.
    EXPECT_FALSE(dlg->GetButton(IDC_ORGANIZER_MOVE)->IsEnabled());
    TypeAndEnter(dlg, "  新的  ");
    EXPECT_EQ(ChildTexts(tl, root).front(), "新的");
    EXPECT_EQ(QueryText("select count(*) as v from tbl_Fav where title='新的'"), "1");
    EXPECT_TRUE(dlg->GetButton(IDC_ORGANIZER_MOVE)->IsEnabled());

    // Rename B: blank keeps it, an existing name and "/" with ".." are taken.
    struct Case {
        const char* typed;
        const char* stored;
    };
    // Each case starts from the name the one before left: B stays B, becomes a second A, then
    // becomes x/../y.
    for (const Case& c : {Case{"   ", "B"}, Case{"A", "A"}, Case{"x/../y", "x/../y"}}) {
        SCOPED_TRACE(c.typed);
        // Looked up by id in every round, because the title changes and for a while equals that of
        // another folder.
        const HTREEITEM item = dlg->FindFolder(b);
        tl->GetTree()->SelectItem(item);
        Press(dlg->GetButton(IDC_ORGANIZER_RENAME));
        TypeAndEnter(dlg, c.typed);
        EXPECT_EQ(tl->GetItemText(dlg->FindFolder(b), 0), c.stored);
        EXPECT_EQ(QueryText("select title as v from tbl_Fav where id=?", {b}), c.stored);
    }

    // Move: nothing checked, then the two items of A into C through the menu.
    Press(dlg->GetButton(IDC_ORGANIZER_MOVE));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"请选择需要移动的博客日记!"});
    const HTREEITEM folderA = dlg->FindFolder(a);
    // The state number sits in the state-image bits, which start at bit 12, hence the shift and
    // the mask. State 3 is what the organiser treats as checked in the move below.
    for (const char* t : {"一", "二"})
        tl->GetTree()->SetCheckState(ChildByText(tl, folderA, t), 3 << 12, TVIS_STATEIMAGEMASK,
                                     FALSE);
    const int c = std::stoi(QueryText("select id as v from tbl_Fav where title='C'"));
    // Takes the place of the popup menu. The organiser has filled m_lastMenu with its entries by
    // then; the function finds the one for folder C and returns its wxWidgets id. wxID_NONE stands
    // for a menu closed without a choice.
    dlg->m_chooseMenu = [&](wxMenu& menu, const wxPoint&) {
        for (const CMoveMenuEntry& e : dlg->m_lastMenu)
            if (e.folderId == c) return MoveMenuItemWxId(e.id);
        return static_cast<int>(wxID_NONE);
    };
    Press(dlg->GetButton(IDC_ORGANIZER_MOVE));
    EXPECT_EQ(dlg->m_lastMenu.front().text, "日记收藏夹");
    EXPECT_EQ(ChildTexts(tl, dlg->FindFolder(c)), (std::vector<std::string>{"一", "二"}));
    for (int id : {one, two})
        EXPECT_EQ(QueryText("select fav_id as v from tbl_FavItem where id=?", {id}),
                  std::to_string(c));

    // Delete checked: the question, then the rows and the database rows go.
    dlg->m_ask = [](const std::string&) { return false; };
    Press(dlg->GetButton(IDC_ORGANIZER_DELETE_CHECKED));
    EXPECT_EQ(QueryText("select count(*) as v from tbl_FavItem"), "3");
    dlg->m_ask = [](const std::string&) { return true; };
    // Nothing has been checked again since the move, so the marks must have travelled with the two
    // rows into C. Only 外 is left afterwards.
    Press(dlg->GetButton(IDC_ORGANIZER_DELETE_CHECKED));
    EXPECT_EQ(QueryText("select count(*) as v from tbl_FavItem"), "1");
    EXPECT_TRUE(ChildTexts(tl, dlg->FindFolder(c)).empty());

    // Delete folder A.
    tl->GetTree()->SelectItem(dlg->FindFolder(a));
    Press(dlg->GetButton(IDC_ORGANIZER_DELETE));
    EXPECT_EQ(dlg->FindFolder(a), 0u);
    EXPECT_EQ(QueryText("select count(*) as v from tbl_Fav where id=?", {a}), "0");
    dlg->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));

    // Opening and closing changes nothing.
    auto* quiet = new CFavFolderOrganizerDlg(nullptr, TestStore());
    quiet->Show();
    ASSERT_TRUE(WaitLaidOut(quiet));
    quiet->OnOK();
    EXPECT_FALSE(quiet->IsChanged());
    quiet->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(quiet); }));
}

TEST_F(FavWindowsTest, BlogTreeOrganizerMovesFeedsAndRebuildsAfterTheMenu) {
    const int news = Blog("新闻", 0, true);
    const int feed = Blog("新闻博客", news, false);
    Blog("技术", 0, true);
    auto* dlg = new CBlogTreeOrganizerDlg(nullptr, TestStore());
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    CTreeListCtrl* tl = dlg->GetTreeList();
    EXPECT_EQ(tl->GetColumnCount(), 3);
    const HTREEITEM root = dlg->GetRoot();
    EXPECT_EQ(tl->GetItemText(root, 0), "博客树");
    // The group 技术 was stored last but comes first, so the rows are sorted rather than listed as
    // inserted.
    EXPECT_EQ(ChildTexts(tl, root), (std::vector<std::string>{"技术", "新闻"}));
    tl->GetTree()->Expand(dlg->FindFolder(news), TVE_EXPAND);
    EXPECT_TRUE(WaitLaidOut(dlg));
    SaveScreenshot(dlg, "blogtree_organizer");
    EXPECT_FALSE(dlg->IsChanged());

    // The menu dismissed without a choice still counts as a change.
    tl->GetTree()->SetCheckState(ChildByText(tl, dlg->FindFolder(news), "新闻博客"), 3 << 12,
                                 TVIS_STATEIMAGEMASK, FALSE);
    dlg->m_chooseMenu = [](wxMenu&, const wxPoint&) { return static_cast<int>(wxID_NONE); };
    Press(dlg->GetButton(IDC_ORGANIZER_MOVE));
    EXPECT_TRUE(dlg->IsChanged());
    EXPECT_EQ(QueryText("select parent_id as v from tbl_Blog where id=?", {feed}),
              std::to_string(news));
    // To the top level.
    dlg->m_chooseMenu = [](wxMenu&, const wxPoint&) { return MoveMenuItemWxId(kMoveMenuFirstId); };
    Press(dlg->GetButton(IDC_ORGANIZER_MOVE));
    EXPECT_EQ(QueryText("select parent_id as v from tbl_Blog where id=?", {feed}), "0");
    EXPECT_NE(ChildByText(tl, root, "新闻博客"), 0u);

    // Renaming the root changes its label only; a new group comes first.
    tl->GetTree()->SelectItem(root);
    Press(dlg->GetButton(IDC_ORGANIZER_RENAME));
    TypeAndEnter(dlg, "我的博客");
    EXPECT_EQ(tl->GetItemText(root, 0), "我的博客");
    Press(dlg->GetButton(IDC_ORGANIZER_NEW));
    // A blank name keeps the default title, and the group is stored all the same.
    TypeAndEnter(dlg, "   ");
    EXPECT_EQ(ChildTexts(tl, root).front(), "新建博客组");
    EXPECT_EQ(
        QueryText("select count(*) as v from tbl_Blog where title='新建博客组' and isfolder=1"),
        "1");

    // A group delete takes its subtree.
    const int inner = Blog("里面", news, false);
    tl->GetTree()->SelectItem(dlg->FindFolder(news));
    // The question must name the group and warn that all the feeds in it go too.
    dlg->m_ask = [](const std::string& q) {
        EXPECT_EQ(q, "确信要删除博客组: 新闻 以及其包含的所有博客吗？");
        return true;
    };
    Press(dlg->GetButton(IDC_ORGANIZER_DELETE));
    EXPECT_EQ(QueryText("select count(*) as v from tbl_Blog where id in (?, ?)", {news, inner}),
              "0");
    dlg->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
    Boxes();
}

TEST_F(FavWindowsTest, WebFavouritesOrganizerChangesTheFolder) {
    fs::create_directories(m_fav / "News");
    fs::create_directories(m_fav / "Old");
    WriteText(m_fav / "News" / "a.url", "[InternetShortcut]\r\nURL=http://a/\r\n");
    WriteText(m_fav / "b.url", "[InternetShortcut]\r\nURL=http://b/\r\n");
    auto* dlg = new CWebFavOrganizerDlg(nullptr, m_fav.string());
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    CTreeListCtrl* tl = dlg->GetTreeList();
    const HTREEITEM root = dlg->GetRoot();
    // Folders come before links, and a link is shown without its .url ending.
    EXPECT_EQ(ChildTexts(tl, root), (std::vector<std::string>{"News", "Old", "b"}));
    tl->GetTree()->Expand(ChildByText(tl, root, "News"), TVE_EXPAND);
    EXPECT_TRUE(WaitLaidOut(dlg));
    SaveScreenshot(dlg, "webfavorites_organizer");

    // Rename onto a taken name keeps the old one; a path becomes a name.
    tl->GetTree()->SelectItem(ChildByText(tl, root, "News"));
    Press(dlg->GetButton(IDC_ORGANIZER_RENAME));
    // Old already exists, so the row must keep its name and the folder on disk must stay where it
    // is with its link.
    TypeAndEnter(dlg, "Old");
    EXPECT_NE(ChildByText(tl, root, "News"), 0u);
    EXPECT_TRUE(fs::exists(m_fav / "News" / "a.url"));
    Press(dlg->GetButton(IDC_ORGANIZER_RENAME));
    // Only the last part of the typed path counts. Taken literally, it would have moved the folder
    // beside Favorites, which the check on m_dir / "Up" rules out.
    TypeAndEnter(dlg, "../Up");
    EXPECT_NE(ChildByText(tl, root, "Up"), 0u);
    EXPECT_TRUE(fs::exists(m_fav / "Up" / "a.url"));
    EXPECT_FALSE(fs::exists(m_dir / "Up"));

    // Move the top-level link into Old; delete Up with its link.
    tl->GetTree()->SetCheckState(ChildByText(tl, root, "b"), 3 << 12, TVIS_STATEIMAGEMASK, FALSE);
    // The entries are matched by text here. Their indent shows the depth, so a folder directly
    // below the root has three blanks before its name.
    dlg->m_chooseMenu = [&](wxMenu&, const wxPoint&) {
        for (const CMoveMenuEntry& e : dlg->m_lastMenu)
            if (e.text == "   Old") return MoveMenuItemWxId(e.id);
        return static_cast<int>(wxID_NONE);
    };
    Press(dlg->GetButton(IDC_ORGANIZER_MOVE));
    EXPECT_TRUE(fs::exists(m_fav / "Old" / "b.url"));
    EXPECT_FALSE(fs::exists(m_fav / "b.url"));
    tl->GetTree()->SelectItem(ChildByText(tl, root, "Up"));
    // Up still holds a.url, so this covers removing a folder that is not empty.
    Press(dlg->GetButton(IDC_ORGANIZER_DELETE));
    EXPECT_FALSE(fs::exists(m_fav / "Up"));
    EXPECT_TRUE(dlg->IsChanged());
    dlg->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
    Boxes();
}

}  // namespace

// The user's own rename in the organiser: a click on Rename, the new name
// typed into the row, and Enter, which ends the edit and keeps the name.
TEST_F(FavWindowsTest, TheOrganizersRenameTakesTheTypedNameAtEnter) {
    const int a = Folder("A");
    auto* dlg = new CFavFolderOrganizerDlg(nullptr, TestStore());
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    // The simulator produces real mouse and key input, which goes to whatever window is in front,
    // so the dialog has to be active before the first click.
    BringToFront(dlg);
    ASSERT_TRUE(RunEventLoopUntil([&] { return dlg->IsActive(); }));
    CTreeListCtrl* tl = dlg->GetTreeList();
    tl->GetTree()->SelectItem(dlg->FindFolder(a));
    CFlatButton* rename = dlg->GetButton(IDC_ORGANIZER_RENAME);
    ASSERT_TRUE(rename->IsEnabled());
    wxUIActionSimulator sim;
    // Aims five pixels inside the button's top left corner, in screen coordinates.
    ASSERT_TRUE(SimPointTo(sim, rename->GetScreenRect().GetPosition() + wxPoint(5, 5)));
    sim.MouseClick();
    // The edit must have the focus as well as be open, or the keys typed next would go to another
    // control.
    ASSERT_TRUE(RunEventLoopUntil([&] { return tl->IsEditing() && tl->GetEdit()->HasFocus(); }));
    sim.Text("Bx");
    // Waits until both letters have arrived before Enter is sent. The value must be exactly "Bx",
    // so the typing has to replace the old name "A" and not add to it.
    ASSERT_TRUE(RunEventLoopUntil([&] { return tl->GetEdit()->GetValue() == "Bx"; }))
        << tl->GetEdit()->GetValue();
    sim.Char(WXK_RETURN);
    EXPECT_TRUE(RunEventLoopUntil([&] { return !tl->IsEditing(); })) << "Enter ends the edit";
    EXPECT_TRUE(dlg->IsShown()) << "and closes nothing";
    EXPECT_EQ(tl->GetItemText(dlg->FindFolder(a), 0), "Bx");
    EXPECT_EQ(QueryText("select title as v from tbl_Fav where id=?", {std::to_string(a)}), "Bx");
    dlg->Destroy();
}
