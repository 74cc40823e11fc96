// The item commands of the main frame: the walk that finds a feed's node
// by its tree path, every command's enabling in the states of the item list
// (written out from what each command is for, not computed), what each
// enabled command does to the database and the list, the search and
// collect dialogs run from their commands, and the keys.
#include "mainwnd/panes/itemcommands.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/eventfilter.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <map>
#include <set>

#include "controls/toolkit/commandids.h"
#include "core/app/appglobals.h"
#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/idqueuehelper.h"
#include "frametestfixture.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/dialogs/collectitemdlg.h"
#include "mainwnd/dialogs/itemsearchdlg.h"
#include "mainwnd/dialogs/saveitempagedlg.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/panes/blogchannelpane.h"
#include "mainwnd/panes/favoritespane.h"
#include "mainwnd/panes/itemlistpane.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testitems.h"
#include "userinput.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

TEST(ItemCommandRules, LocatingAFeedExpandsEachGroupOnTheWayDown) {
    EXPECT_EQ(SplitBlogPath("00000000030000000007"), (std::vector<int>{3, 7}));
    for (const char* bad : {"", "123", "000000000a", "00000000030000000"})
        EXPECT_TRUE(SplitBlogPath(bad).empty()) << bad;

    // Groups 3 and 7 above feed 9; a node exists once its parent expanded.
    std::set<int> loaded = {0, 3};
    const std::map<int, int> parentOf = {{3, 0}, {7, 3}, {9, 7}};
    std::vector<int> expanded;
    int pathReads = 0;
    std::string path = "000000000300000000070000000009";
    CBlogNodeWalk walk;
    walk.find = [&](int id) -> HTREEITEM { return loaded.count(id) ? 100 + id : 0; };
    walk.expand = [&](int id) {
        expanded.push_back(id);
        for (auto [child, parent] : parentOf)
            if (parent == id) loaded.insert(child);
    };
    walk.path = [&](int, std::string& p) {
        ++pathReads;
        p = path;
        return true;
    };
    EXPECT_EQ(LocateBlogNode(9, walk), 109u);
    EXPECT_EQ(expanded, (std::vector<int>{3, 7}));
    // Now in the tree: found without the path.
    EXPECT_EQ(LocateBlogNode(9, walk), 109u);
    EXPECT_EQ(pathReads, 1);

    // A group missing on the way stops the walk; a path that does not end
    // in the feed, or none at all, finds nothing.
    loaded = {0};
    expanded.clear();
    EXPECT_EQ(LocateBlogNode(9, walk), 0u);
    EXPECT_TRUE(expanded.empty());
    loaded = {0, 3, 7};
    path = "00000000030000000007";
    EXPECT_EQ(LocateBlogNode(9, walk), 0u);
    walk.path = [](int, std::string&) { return false; };
    EXPECT_EQ(LocateBlogNode(9, walk), 0u);
    EXPECT_EQ(LocateBlogNode(0, walk), 0u);
}

// The rows of a favourites list: one row of each kind.
class CIcFavRows : public IFavListRows {
public:
    std::vector<int> kinds;
    BOOL ReadFavListRows(const ListRowCallback& cb) override {
        for (int kind : kinds) {
            CListRow r;
            r.nFirst = kind;
            r.strFirst = "row " + std::to_string(kind);
            r.strSecond = "http://127.0.0.1:9/fav/" + std::to_string(kind < 0 ? -kind : kind);
            r.strThird = "/tmp/file" + std::to_string(kind);
            cb(&r);
        }
        return TRUE;
    }
};

// Counts the key releases any window of the program receives.
class CKeyReleases : public wxEventFilter {
public:
    CKeyReleases() { wxEvtHandler::AddFilter(this); }
    ~CKeyReleases() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_KEY_UP) ++count;
        return Event_Skip;
    }
    int count = 0;
};

class ItemCommandsTest : public qvtest::CFrameTest {
protected:
    ItemCommandsTest() : CFrameTest("qv-itemcmds") {}
    void PrepareHome() override {
        Home().Settings().ChangeBase([&](CBaseSettings& s) { s.ISSHOWSTYLE = 0; });
        Home().Settings().ChangeNetwork([&](CNetworkSettings& s) { s.SERVER.clear(); });
        Home().App().strCaption = "Quorvel";

        // A feed two groups down ("外层" > "内层" > "科技"), not loaded in
        // the tree at start.
        m_outer = Node("外层", 0, 1);
        m_inner = Node("内层", m_outer, 1);
        m_feed = Node("科技", m_inner, 0);
        const CDateTime today = CDateTime::Now().DatePart();
        m_unread = Item("甲", today.AddSeconds(3 * 3600), 0, 0);
        m_important = Item("乙", today.AddSeconds(2 * 3600), 1, 1);
        m_read = Item("丙", today.AddSeconds(3600), 1, 0);
        m_old = Item("丁", CDateTime(2020, 1, 1, 8, 0, 0), 1, 0);
    }
    void PrepareFrame() override { ASSERT_TRUE(m_frame->LoadAccelTable(IDR_QUORVETYPE)); }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CFrameTest::SetUp());
        m_log = MessageLog();
        fs::remove(m_log);  // the page templates this folder does not hold
        m_pane = m_frame->GetItemListPane();
        ASSERT_NE(m_pane, nullptr);
    }

    int Node(const std::string& title, int parent, int folder) {
        CBlogNode n;
        n.title = title;
        n.parent_id = parent;
        n.isfolder = folder;
        if (!folder) n.xml_url = "http://127.0.0.1:9/" + title;
        EXPECT_TRUE(TestStore().InsertBlog(&n));
        return n.id;
    }
    int Item(const std::string& title, const CDateTime& when, int read, int important) {
        CBlogItem item;
        item.blog_id = m_feed;
        item.title = title;
        item.link = "http://127.0.0.1:9/item/" + title;
        item.downdate = item.pubdate = when;
        return qvtest::StoreItem(item, read, important);
    }
    CBlogItem Stored(int id) {
        CBlogItem item;
        item.id = id;
        EXPECT_TRUE(TestStore().GetItem(&item)) << id;
        return item;
    }
    // The feed's grouped list: [今天], 甲, 乙, 丙, [两周之前], 丁.
    void LoadFeed() {
        m_pane->LoadFeed(m_feed);
        ASSERT_EQ(m_pane->GetRowCount(), 6);
    }
    void Select(int row) {
        CSkinListCtrl* list = m_pane->GetShownList();
        for (int i = 0; i < list->GetItemCount(); ++i) list->SetItemState(i, 0, LVIS_SELECTED);
        if (row >= 0) list->SelectOnly(row);
    }
    std::set<UINT> Enabled() {
        std::set<UINT> on;
        for (UINT id : GetItemCommandIds())
            if (m_frame->GetCommandRouter().IsEnabled(id)) on.insert(id);
        return on;
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> rows;
        for (int i = 0; i < m_pane->GetModel().GetRowCount(); ++i) {
            const CItemListRow* r = m_pane->GetModel().GetRow(i);
            rows.push_back(r->header ? "[]" : r->item.title);
        }
        return rows;
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> lines;
        std::istringstream in(testfiles::ReadAll(m_log));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        fs::remove(m_log);
        return lines;
    }
    // Gives the window the keyboard: the frame active, the focus in it.
    bool TakeFocus(wxWindow* window) {
        // The pointer over it too: where the display gives the keyboard to
        // the window under the pointer (no window manager), it is this one.
        const wxPoint over = window->GetScreenRect().GetPosition() + wxPoint(4, 4);
        wxUIActionSimulator().MouseMove(over);
        RunEventLoopUntil([&] { return wxGetMousePosition() == over; });
        m_frame->Raise();
        window->SetFocus();
        return RunEventLoopUntil([&] {
            wxWindow* focus = wxWindow::FindFocus();
            return m_frame->IsActive() && focus && (focus == window || window->IsDescendant(focus));
        });
    }
    // Runs the command while a timer hands the modal dialog it opens to act.
    template <class Dialog>
    bool RunWithDialog(UINT id, const std::function<void(Dialog*)>& act) {
        bool seen = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<Dialog*>(w); d && d->IsModal() && !seen) {
                    seen = true;
                    act(d);
                    if (d->IsModal()) d->EndModal(wxID_CANCEL);
                }
        });
        timer.Start(80);
        m_frame->ExecuteCommand(static_cast<int>(id));
        timer.Stop();
        return seen;
    }

    fs::path m_log;
    CItemListPane* m_pane = nullptr;
    int m_outer = 0, m_inner = 0, m_feed = 0;
    int m_unread = 0, m_important = 0, m_read = 0, m_old = 0;
};

// Commands named by what they are, for the expectations.
constexpr UINT kUnread = ID_MARK_UNREAD, kRead = ID_MARK_READ, kImp = ID_MARK_IMPORTANT,
               kUnimp = ID_MARK_UNIMPORTANT, kFirst = ID_FIRST_ITEM, kPrev = ID_PREV_ITEM,
               kNext = ID_NEXT_ITEM, kLast = ID_LAST_ITEM, kExpand = ID_EXPAND_GROUP,
               kCollapse = ID_COLLAPSE_GROUP, kCopy = ID_COPY_ITEM_URL,
               kLocate = ID_LOCATE_ITEM_BLOG, kDel = ID_DELETE_ITEMS,
               kDelGroup = ID_DELETE_ITEM_GROUP, kDelList = ID_DELETE_ITEM_LIST,
               kHide = ID_HIDE_READ_ITEMS, kSearch = ID_SEARCH_ITEMS, kCollect = ID_COLLECT_ITEM,
               kSave = ID_SAVE_PAGE;

}  // namespace

TEST_F(ItemCommandsTest, EachCommandIsEnabledAsTheListStands) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        bool view;
        std::set<UINT> on;
    };
    // The ones without a reading window first: one is opened for the rest.
    const Case cases[] = {
        {"unread item",
         [&] {
             LoadFeed();
             Select(1);
         },
         false,
         {kRead, kImp, kFirst, kPrev, kNext, kLast, kCollapse, kCopy, kLocate, kDel, kDelList,
          kCollect, kHide, kSearch}},
        {"collapsed header, the last row",
         [&] {
             LoadFeed();
             Select(4);
             m_pane->CollapseSelectedGroup();
             ASSERT_EQ(m_pane->GetRowCount(), 5);
             Select(4);
         },
         false,
         {kFirst, kPrev, kLast, kExpand, kCopy, kDelGroup, kDelList, kHide, kSearch}},
        {"a flat search result of one row",
         [&] {
             std::vector<CBlogItem> items = {Stored(m_unread)};
             m_frame->ShowItemSearchResult(items);
             Select(0);
         },
         false,
         {kRead, kImp, kCopy, kLocate, kDel, kDelList, kCollect, kHide, kSearch}},
        {"an empty list", [&] { m_pane->ClearItems(); }, false, {kHide, kSearch}},
        {"read important item, reading window open",
         [&] {
             LoadFeed();
             Select(2);
         },
         true,
         {kUnread, kUnimp, kFirst, kPrev, kNext, kLast, kCollapse, kCopy, kLocate, kDel, kDelList,
          kCollect, kSave, kHide, kSearch}},
        {"expanded header, the first row",
         [&] {
             LoadFeed();
             Select(0);
         },
         true,
         {kFirst, kNext, kLast, kCollapse, kCopy, kDelGroup, kDelList, kHide, kSearch}},
        {"nothing selected",
         [&] {
             LoadFeed();
             Select(-1);
         },
         true,
         {kFirst, kNext, kLast, kDelList, kSave, kHide, kSearch}},
    };
    ASSERT_EQ(m_frame->GetActiveHtmlView(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.view && !m_frame->GetActiveHtmlView()) {
            m_frame->NewReadingWindow();
            ASSERT_NE(m_frame->GetActiveHtmlView(), nullptr);
        }
        c.setup();
        EXPECT_EQ(Enabled(), c.on);
    }

    // The favourites list, one row of each kind, a reading window open:
    // which delete, and whether copy, collect and save, by the row's kind.
    CIcFavRows rows;
    rows.kinds = {5,
                  kFavRowWebFavourite,
                  kFavRowHistory,
                  kFavRowLocalFile,
                  kFavRowMediaFile,
                  kFavRowMessage,
                  kFavRowSentMessage};
    m_pane->LoadFavList(rows);
    struct Kind {
        int kind;
        UINT del;
        bool copy, collect, save;
    };
    const Kind kinds[] = {
        {5, ID_DELETE_FAV_ITEMS, true, true, true},
        {kFavRowWebFavourite, ID_DELETE_WEB_FAVORITES, true, true, true},
        {kFavRowHistory, ID_DELETE_HISTORY_ROWS, true, true, true},
        {kFavRowLocalFile, ID_DELETE_LOCAL_FILES, true, false, false},
        {kFavRowMediaFile, ID_DELETE_LOCAL_FILES, true, false, false},
        {kFavRowMessage, ID_DELETE_MESSAGES, false, true, false},
        {kFavRowSentMessage, ID_DELETE_MESSAGES, false, true, false},
    };
    for (size_t i = 0; i < std::size(kinds); ++i) {
        const Kind& k = kinds[i];
        SCOPED_TRACE(k.kind);
        Select(static_cast<int>(i));
        std::set<UINT> on = {kFirst, kLast, kHide, kSearch, k.del};
        if (i > 0) on.insert(kPrev);
        if (i + 1 < std::size(kinds)) on.insert(kNext);
        if (k.copy) on.insert(kCopy);
        if (k.collect) on.insert(kCollect);
        if (k.save) on.insert(kSave);
        EXPECT_EQ(Enabled(), on);
    }
}

TEST_F(ItemCommandsTest, EnabledCommandsChangeTheDatabaseAndTheList) {
    LoadFeed();
    CSkinListCtrl* list = m_pane->GetItemList();
    // Marks: the row's state in the database and its picture in the list.
    Select(1);
    m_frame->ExecuteCommand(kRead);
    EXPECT_EQ(Stored(m_unread).read, 1);
    EXPECT_EQ(list->GetItemImage(1, 0), kItemImageRead);
    m_frame->ExecuteCommand(kUnread);
    EXPECT_EQ(Stored(m_unread).read, 0);
    m_frame->ExecuteCommand(kImp);
    EXPECT_EQ(Stored(m_unread).importmant, 1);
    m_frame->ExecuteCommand(kUnimp);
    EXPECT_EQ(Stored(m_unread).importmant, 0);
    // A disabled command does nothing, from any source.
    m_frame->ExecuteCommand(kUnimp);
    SendMessage(m_frame->GetSafeHwnd(), WM_COMMAND, kExpand, 0);
    EXPECT_EQ(m_pane->GetRowCount(), 6);

    // Moves through the list (each also shows the row).
    m_frame->ExecuteCommand(kLast);
    EXPECT_EQ(m_pane->GetSelectedIndex(), 5);
    m_frame->ExecuteCommand(kPrev);
    EXPECT_EQ(m_pane->GetSelectedIndex(), 4);
    m_frame->ExecuteCommand(kFirst);
    EXPECT_EQ(m_pane->GetSelectedIndex(), 0);
    m_frame->ExecuteCommand(kNext);
    EXPECT_EQ(m_pane->GetSelectedIndex(), 1);
    EXPECT_EQ(Stored(m_unread).read, 1);  // shown, so read

    // Collapse from an item row folds its group; expand from the header.
    m_frame->ExecuteCommand(kCollapse);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"[]", "[]", "丁"}));
    EXPECT_EQ(m_pane->GetSelectedIndex(), 0);
    m_frame->ExecuteCommand(kExpand);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"[]", "甲", "乙", "丙", "[]", "丁"}));

    // The address of the selected item on the clipboard.
    Select(2);
    m_frame->ExecuteCommand(kCopy);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject text;
    EXPECT_TRUE(wxTheClipboard->GetData(text));
    wxTheClipboard->Close();
    EXPECT_EQ(text.GetText().utf8_string(), "http://127.0.0.1:9/item/乙");

    // Hiding read items reloads the feed's list without them (and without
    // a group left with nothing unread); again shows them.
    Select(1);
    m_frame->ExecuteCommand(kUnread);
    m_frame->ExecuteCommand(kHide);
    EXPECT_TRUE(m_frame->GetCommandRouter().IsChecked(kHide));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"[]", "甲"}));
    m_frame->ExecuteCommand(kHide);
    EXPECT_FALSE(m_frame->GetCommandRouter().IsChecked(kHide));
    EXPECT_EQ(m_pane->GetRowCount(), 6);

    // Deletes: the selected item, a group, the list (each asked, the
    // logged box answers yes).
    Select(3);
    m_frame->ExecuteCommand(kDel);
    CBlogItem gone;
    gone.id = m_read;
    BOOL exists = TRUE;
    EXPECT_TRUE(TestStore().GetItem(&gone, &exists));
    EXPECT_FALSE(exists);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"[]", "甲", "乙", "[]", "丁"}));
    Select(3);
    m_frame->ExecuteCommand(kDelGroup);
    gone.id = m_old;
    EXPECT_TRUE(TestStore().GetItem(&gone, &exists));
    EXPECT_FALSE(exists);
    m_frame->ExecuteCommand(kDelList);
    gone.id = m_unread;
    exists = TRUE;
    EXPECT_TRUE(TestStore().GetItem(&gone, &exists));
    EXPECT_FALSE(exists);
    EXPECT_EQ(m_pane->GetRowCount(), 0);

    // The favourites list's delete of a favourite item.
    ASSERT_TRUE(
        ExecuteSql("insert into tbl_FavItem(fav_id,title,url,saveurl,favtime) "
                   "values(0,'收',?,'','2026-12-01 10:00:00')",
                   {std::string("http://127.0.0.1:9/fav")}));
    int favId = 0;
    ASSERT_TRUE(TestStore().GetLastIdentity(&favId));
    CIcFavRows rows;
    rows.kinds = {favId};
    m_pane->LoadFavList(rows);
    Select(0);
    m_frame->ExecuteCommand(ID_DELETE_FAV_ITEMS);
    CAdoRecordset rs(TestDatabase());
    ASSERT_TRUE(rs.Open("select count(*) as n from tbl_FavItem", {}));
    int n = -1;
    rs.GetInt("n", &n);
    EXPECT_EQ(n, 0);
}

TEST_F(ItemCommandsTest, LocatingTheBlogMarksItsNodeAndKeepsTheList) {
    // A search result from the feed two collapsed groups down.
    std::vector<CBlogItem> found = {Stored(m_important), Stored(m_old)};
    m_frame->ShowItemSearchResult(found);
    Select(1);
    CBlogChannelPane* blogs = m_frame->GetBlogChannelPane();
    ASSERT_NE(blogs, nullptr);
    CBlogTreeModel& tree = blogs->GetModel();
    ASSERT_EQ(tree.FindBlogNode(m_feed), 0u);  // its groups are not loaded
    m_frame->ExecuteCommand(kLocate);
    const HTREEITEM node = tree.FindBlogNode(m_feed);
    ASSERT_NE(node, 0u);
    EXPECT_EQ(blogs->GetTree()->GetSelectedItem(), node);
    EXPECT_EQ(tree.GetSelectedItem(), node);
    EXPECT_TRUE(blogs->GetTree()->GetModel().IsExpanded(tree.FindBlogNode(m_inner)));
    // The list still shows the search, with its selection.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"乙", "丁"}));
    EXPECT_EQ(m_pane->GetSelectedIndex(), 1);
    EXPECT_FALSE(m_pane->GetModel().IsGroupedMode());
    EXPECT_TRUE(WaitLaidOut(m_frame));
    SaveScreenshot(m_frame, "itemcommands_located");
    // Hiding read items leaves a search as it is.
    m_frame->ExecuteCommand(kHide);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"乙", "丁"}));
    m_frame->ExecuteCommand(kHide);
    // A selection of the user's still loads the feed.
    blogs->GetTree()->SelectItem(tree.FindBlogNode(m_inner));
    blogs->GetTree()->SelectItem(node);
    EXPECT_EQ(m_pane->GetRowCount(), 6);
}

TEST_F(ItemCommandsTest, SearchFromItsCommandFillsTheListFlat) {
    LoadFeed();
    ASSERT_TRUE(RunWithDialog<CItemSearchDlg>(kSearch, [](CItemSearchDlg* dlg) {
        dlg->GetImportantBox()->SetChecked(TRUE);
        dlg->OnOK();
    }));
    EXPECT_FALSE(m_pane->GetModel().IsGroupedMode());
    EXPECT_EQ(Titles(), (std::vector<std::string>{"乙"}));
    EXPECT_FALSE(m_pane->GetItemList()->IsOwnerDrawFixed());
    // The flat list's rules: no groups to expand, collapse or delete.
    Select(0);
    const std::set<UINT> on = Enabled();
    for (UINT id : {kExpand, kCollapse, kDelGroup, kFirst, kLast}) EXPECT_FALSE(on.count(id)) << id;
    EXPECT_TRUE(WaitLaidOut(m_frame->GetPanePage(IDW_ITEM_LIST_PANE)));
    SaveScreenshot(m_frame->GetPanePage(IDW_ITEM_LIST_PANE), "itemcommands_search_result");

    // Closing with "关闭" leaves the list as it was.
    ASSERT_TRUE(
        RunWithDialog<CItemSearchDlg>(kSearch, [](CItemSearchDlg* dlg) { dlg->OnCancel(); }));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"乙"}));
}

TEST_F(ItemCommandsTest, CollectFilesTheSelectedRowInThePickedFolder) {
    CFavFolderNode folder;
    folder.title = "技术";
    ASSERT_TRUE(TestStore().InsertFavFolder(&folder));
    LoadFeed();
    Select(2);
    auto favItems = [] {
        std::vector<std::string> rows;
        CAdoRecordset rs(TestDatabase());
        EXPECT_TRUE(rs.Open("select fav_id, title, url from tbl_FavItem order by ID", {}));
        while (!rs.IsEOF()) {
            int fav = 0;
            std::string title, url;
            rs.GetInt("fav_id", &fav);
            rs.GetString("title", &title);
            rs.GetString("url", &url);
            rows.push_back(std::to_string(fav) + " " + title + " " + url);
            rs.MoveNext();
        }
        return rows;
    };

    // The row's title, the root folder chosen; a blank title is refused.
    ASSERT_TRUE(RunWithDialog<CCollectItemDlg>(kCollect, [&](CCollectItemDlg* dlg) {
        EXPECT_EQ(dlg->GetTitleEdit()->GetValue().utf8_string(), "乙");
        EXPECT_TRUE(dlg->GetCollectButton()->IsEnabled());
        EXPECT_EQ(dlg->GetFolderBox()->GetText().utf8_string(), "日记收藏夹");
        EXPECT_TRUE(WaitLaidOut(dlg));
        SaveScreenshot(dlg, "collect_item_dialog");
        dlg->GetTitleEdit()->SetValue("  ");
        dlg->OnOK();
        EXPECT_EQ(Boxes(), std::vector<std::string>{kEmptyCollectTitleMessage});
        EXPECT_TRUE(dlg->IsModal());
        dlg->GetTitleEdit()->SetValue(wxString::FromUTF8(" 乙's 收藏 "));
        dlg->OnOK();
        EXPECT_FALSE(dlg->IsModal());
    }));
    EXPECT_EQ(favItems(), std::vector<std::string>{"0 乙's 收藏 http://127.0.0.1:9/item/乙"});

    // The same address again, into the picked folder: moved, not doubled.
    ASSERT_TRUE(RunWithDialog<CCollectItemDlg>(kCollect, [&](CCollectItemDlg* dlg) {
        CTreeComboTree* combo = dlg->GetFolderBox()->GetTree();
        HTREEITEM pick = 0;
        for (HTREEITEM c = combo->GetChildItem(combo->GetRootItem()); c;
             c = combo->GetNextSiblingItem(c))
            if (combo->GetItemText(c) == "技术") pick = c;
        ASSERT_NE(pick, 0u);
        combo->SelectItem(pick);
        dlg->GetFolderBox()->AcceptTreeSelection();
        EXPECT_TRUE(WaitLaidOut(dlg));
        SaveScreenshot(dlg, "collect_item_dialog_folder");
        dlg->OnOK();
    }));
    EXPECT_EQ(favItems(), std::vector<std::string>{std::to_string(folder.id) +
                                                   " 乙 http://127.0.0.1:9/item/乙"});
    EXPECT_TRUE(Boxes().empty());

    // The folder chosen in the favourites tree lists it in the item list
    // pane, where the favourites list's commands take it.
    m_frame->ExecuteCommand(IDW_FAVORITES_PANE);  // open at start: closed first
    m_frame->ExecuteCommand(IDW_FAVORITES_PANE);
    CFavoritesPane* favs = m_frame->GetFavoritesPane();
    ASSERT_NE(favs, nullptr);
    favs->GetTree()->SelectItem(favs->GetModel().FindFavNode(folder.id));
    ASSERT_EQ(m_pane->GetModel().GetMode(), 1);
    ASSERT_EQ(m_pane->GetRowCount(), 1);
    EXPECT_EQ(m_pane->GetModel().GetCellText(0, kFavColTitle), "乙");
    Select(0);
    EXPECT_TRUE(m_frame->GetCommandRouter().IsEnabled(ID_DELETE_FAV_ITEMS));
    EXPECT_TRUE(m_frame->GetCommandRouter().IsEnabled(kCollect));
}

TEST(CollectItemDialog, AnUntitledRowCannotBeCollectedAndAFailureIsTold) {
    RegisterProgramResources();
    qvtest::CProgramHome home("qv-collect");
    ASSERT_TRUE(home.OpenDatabaseOnly());
    const fs::path log = home.Dir() / "boxes.log";
    setenv("QV_MESSAGEBOX_LOG", log.c_str(), 1);

    auto* dlg = new CCollectItemDlg(nullptr, TestStore(), "", "http://127.0.0.1:9/x");
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    EXPECT_FALSE(dlg->GetCollectButton()->IsEnabled());
    dlg->GetTitleEdit()->SetValue("typed");
    dlg->OnOK();  // the button stays off: Enter does nothing either
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_FALSE(fs::exists(log));
    dlg->Destroy();

    // A row without an address cannot be stored: said, and the dialog stays.
    dlg = new CCollectItemDlg(nullptr, TestStore(), "标题", "");
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    dlg->OnOK();
    EXPECT_EQ(testfiles::ReadAll(log), std::string(kCollectFailedMessage) + "\n");
    EXPECT_TRUE(dlg->IsShown());
    dlg->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
    unsetenv("QV_MESSAGEBOX_LOG");
}

TEST_F(ItemCommandsTest, KeysRunTheirCommandsExceptInAnEditBox) {
    // The menu shows the key that the table binds.
    wxMenuItem* collect = m_frame->GetMenuBar()->FindItem(WxIdFromCommand(kCollect));
    ASSERT_NE(collect, nullptr);
    EXPECT_EQ(collect->GetItemLabel().utf8_string(), "日记收藏\tCtrl+B");
    wxMenuItem* important = m_frame->GetMenuBar()->FindItem(WxIdFromCommand(kImp));
    ASSERT_NE(important, nullptr);
    EXPECT_EQ(important->GetItemLabel().utf8_string(), "为重要\tCtrl+I");

    LoadFeed();
    Select(1);
    qvtest::CPointerBack pointerBack;
    wxWindow* list = m_pane->GetItemList();
    ASSERT_TRUE(TakeFocus(list));
    wxUIActionSimulator sim;
    // A key has been handled once its release has reached the program
    // (wherever the press moved the focus).
    CKeyReleases released;
    const auto press = [&](int key, int modifiers) {
        const int before = released.count;
        sim.Char(key, modifiers);
        return RunEventLoopUntil([&] { return released.count > before; });
    };
    ASSERT_TRUE(press(WXK_F4, wxMOD_NONE));
    EXPECT_EQ(m_pane->GetSelectedIndex(), 2);
    ASSERT_TRUE(press('I', wxMOD_CONTROL));
    EXPECT_EQ(Stored(m_important).importmant, 1);  // was already
    Select(1);
    ASSERT_TRUE(press('I', wxMOD_CONTROL));
    EXPECT_EQ(Stored(m_unread).importmant, 1);

    // In the search box F4 goes to the box first.
    wxWindow* address = wxWindow::FindWindowById(WxIdFromCommand(116), m_frame);
    ASSERT_NE(address, nullptr);
    int keys = 0;
    address->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_F4) ++keys;
        e.Skip();
    });
    Select(1);
    ASSERT_TRUE(TakeFocus(address));
    sim.Char(WXK_F4);
    EXPECT_TRUE(RunEventLoopUntil([&] { return keys == 1; }));
    EXPECT_EQ(keys, 1);
}
