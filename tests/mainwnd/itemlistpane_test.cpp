// The item list pane in the real main frame: a feed selected in the blog
// tree fills it by date group, a selected item is rendered in the reading
// view and marked read (in the database, the header and the tree caption),
// a header click sorts inside the groups, collapsing and deleting keep the
// list and the model in step, and a server message of the favourites list
// opens as a sanitised program page. Screenshots are test artifacts.
#include "mainwnd/panes/itemlistpane.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/webview.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/app/appglobals.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/idqueuehelper.h"
#include "frametesthome.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/dialogs/collectitemdlg.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/panes/blogchannelpane.h"
#include "mainwnd/panes/favoritespane.h"
#include "mainwnd/reading/quorvelview.h"
#include "platform/codepage.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

// Row source handing the pane a single message row. The kind travels in nFirst and the message id
// as decimal text in strSecond, so id 12 becomes "12". The row is a local of ReadFavListRows, so
// the reference to it holds only while the callback runs.
class CMessageRows : public IFavListRows {
public:
    // Set this to a stored message's id before LoadFavList, as the row is built from it when the
    // list is read.
    int messageId = 0;
    BOOL ReadFavListRows(const ListRowCallback& cb) override {
        CListRow r;
        r.nFirst = kFavRowMessage;
        r.strFirst = "服务器消息";
        r.strSecond = std::to_string(messageId);
        cb(&r);
        return TRUE;
    }
};

// Each test gets its own program home, feed and frame. The feed holds three unread items of today
// and one read item from 2020, and the row numbers and counts in the tests rest on exactly that
// set.
class ItemListPaneTest : public testing::Test {
protected:
    // Styles, settings and feed are all in place before the frame is built, so it starts up with
    // them. A failed ASSERT leaves SetUp early and skips the test body, yet TearDown still runs,
    // possibly with m_frame still null.
    void SetUp() override {
        RegisterProgramResources();
        ASSERT_TRUE(m_home.Open({"Style"}));
        m_dir = m_home.Dir();
        m_log = qvtest::PointProgramAt(m_dir, "/qv-itempane-");
        m_home.App().strStyleDir = (m_dir / "Style").string() + "/";
        for (auto [id, name] : {std::pair{IDR_HTML_DEFAULT_LIST, "default_list.xsl"},
                                std::pair{IDR_HTML_DEFAULT_BLOG, "default_blog.xsl"},
                                std::pair{IDR_HTML_DEFAULT_MEDIA, "default_media.xsl"}})
            ASSERT_TRUE(ExtractHtmlResource(id, (m_dir / "Data" / name).string()));
        {
            m_home.Settings().ChangeBase([&](CBaseSettings& s) { s.ISSHOWSTYLE = 0; });
            m_home.Settings().ChangeNetwork([&](CNetworkSettings& s) { s.SERVER.clear(); });
        }
        m_home.App().strCaption = "Quorvel";

        CBlogNode feed;
        feed.title = "科技博客";
        feed.xml_url = "http://127.0.0.1:9/tech";
        ASSERT_TRUE(TestStore().InsertBlog(&feed));
        // InsertBlog writes the new row's id back into the node, and Item() needs it, so the feed
        // has to go in first.
        m_feed = feed.id;
        // Times count from midnight, so the hour of the run doesn't matter: 7200 s is 02:00, 3600
        // s is 01:00 and 60 s is 00:01. Newest first therefore gives 阿里, 中文, 北京, an order that
        // differs from the title order the sort test expects.
        const CDateTime today = CDateTime::Now().DatePart();
        Item("中文日记", today.AddSeconds(3600), "<p>第一篇<script>bad()</script></p>");
        Item("阿里日记", today.AddSeconds(7200), "<p>第二篇</p>");
        Item("北京日记", today.AddSeconds(60), "<p>第三篇</p>");
        // The one item stored as read. It gives the old group its (0/1) and makes the feed's
        // caption 3 unread of 4.
        m_old = Item("旧日记", CDateTime(2020, 1, 1, 8, 0, 0), "<p>旧</p>", 1);

        m_frame = new CMainFrame(TestStore(), m_home.SharedSettings(), m_home.SharedApp());
        ASSERT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME));
        m_frame->Show();
        ASSERT_TRUE(WaitLaidOut(m_frame));
        // Both panes are asked for only after LoadFrame. The fixture borrows these pointers and
        // never deletes them.
        m_pane = m_frame->GetItemListPane();
        ASSERT_NE(m_pane, nullptr);
        m_tree = m_frame->GetBlogChannelPane();
        ASSERT_NE(m_tree, nullptr);
    }
    // A closed wx frame is destroyed later, from the event loop, so the loop has to run until it
    // is gone. Only then may m_home close, because the frame was built on its shared settings and
    // app state.
    void TearDown() override {
        if (m_frame) m_frame->Close(true);
        EXPECT_TRUE(RunEventLoopUntil([&] { return !m_frame || !TopLevelStands(m_frame); }, 10000))
            << "the frame is destroyed";
        m_home.Close();
        // The environment belongs to the whole process, so a value left here would carry over into
        // the next test.
        unsetenv("QV_MESSAGEBOX_LOG");
    }
    // Stores one item of the test feed and returns its id. The link is built from year and title,
    // so two items of the same year need different titles to have different links. The checks are
    // EXPECT because a gtest ASSERT can't be used in a function that returns a value.
    int Item(const std::string& title, const CDateTime& downdate, const std::string& text,
             int read = 0) {
        CBlogItem item;
        item.blog_id = m_feed;
        item.title = title;
        item.link = "http://127.0.0.1:9/tech/" + std::to_string(downdate.GetYear()) + title;
        item.description = text;
        item.downdate = downdate;
        item.pubdate = downdate;
        EXPECT_TRUE(TestStore().InsertItem(&item));
        int id = 0;
        // The id is that of the latest insert, so no other insert may come between InsertItem and
        // this call.
        EXPECT_TRUE(TestStore().GetLastIdentity(&id));
        if (read) {
            EXPECT_TRUE(TestStore().SetItemRead(id, 1));
        }
        return id;
    }
    // The list's rows as it paints them: a header's text in brackets, else
    // the title.
    std::vector<std::string> Shown() {
        std::vector<std::string> rows;
        CSkinListCtrl* list = m_pane->GetItemList();
        // Reads the control and not the model, so a comparison shows when the two drift apart. The
        // item data tells a header from an item, and a header's text sits in column 0.
        for (int i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(IsGroupRowData(list->GetItemData(i))
                               ? "[" + list->GetItemText(i, 0) + "]"
                               : list->GetItemText(i, kColTitle));
        return rows;
    }
    // Looks the node up afresh on each call, so no tree handle is kept across changes. The text
    // has the form title(unread/total).
    std::string Caption() {
        return m_tree->GetTree()->GetItemText(m_tree->GetModel().FindBlogNode(m_feed));
    }
    // Goes through the tree control as a user would, then waits for rows. If the list already
    // holds rows the wait ends at once, so a second call doesn't prove that a new load took place.
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    void SelectFeed() {
        CBlogTreeModel& model = m_tree->GetModel();
        m_tree->GetTree()->SelectItem(model.FindBlogNode(m_feed));
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_pane->GetRowCount() > 0; }, 10000));
        ASSERT_TRUE(WaitLaidOut(m_pane));
    }

    qvtest::CProgramHome m_home{"qv-itempane"};
    fs::path m_dir, m_log;
    CMainFrame* m_frame = nullptr;
    CItemListPane* m_pane = nullptr;
    CBlogChannelPane* m_tree = nullptr;
    // Database ids, not row numbers: the feed, and its read item from 2020 that the delete test
    // removes.
    int m_feed = 0, m_old = 0;
};

}  // namespace

TEST_F(ItemListPaneTest, SelectingAFeedFillsTheListAndAnItemOpensAndIsRead) {
    CSkinListCtrl* list = m_pane->GetItemList();
    EXPECT_EQ(list->GetId(), IDC_ITEM_LIST);
    EXPECT_EQ(m_pane->GetRowCount(), 0);
    SelectFeed();
    EXPECT_TRUE(list->IsShownOnScreen());
    EXPECT_FALSE(m_pane->GetFavList()->IsShown());
    EXPECT_TRUE(list->IsOwnerDrawFixed());
    // Newest first within the group, the default order.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"[今天 (3/3)]", "阿里日记", "中文日记", "北京日记",
                                                 "[两周之前 (0/1)]", "旧日记"}));
    // A header's item data also carries its weight: bold while the group has unread items (3/3),
    // regular when it has none (0/1).
    EXPECT_EQ(list->GetItemData(0), kGroupRowBold);
    EXPECT_EQ(list->GetItemData(4), kGroupRowRegular);
    EXPECT_EQ(Caption(), "科技博客(3/4)");
    std::string text;
    ASSERT_TRUE(m_frame->GetItemListText(1, kColTitle, text));
    EXPECT_EQ(text, "阿里日记");
    // Row 99 lies far past the six rows, and the call must refuse it by returning false.
    EXPECT_FALSE(m_frame->GetItemListText(99, kColTitle, text));
    EXPECT_TRUE(WaitLaidOut(m_frame->GetPanePage(IDW_ITEM_LIST_PANE)));
    SaveScreenshot(m_frame->GetPanePage(IDW_ITEM_LIST_PANE), "itemlist_feed");

    // The row after the header: the first item, rendered through the item
    // style and marked read everywhere.
    list->SelectOnly(0);
    // The argument isn't a distance: starting from header row 0, a 2 ends on row 1. SelectOnly(0)
    // before it gives the move a known start.
    m_pane->MoveSelection(2);
    EXPECT_EQ(m_frame->GetSelectedItemIndex(), 1);
    CQuorvelView* view = m_frame->GetActiveHtmlView();
    ASSERT_NE(view, nullptr);
    // The item is fetched from the database by id, so the read flag checked below is the stored
    // one and not the model's copy.
    CBlogItem item;
    item.id = m_pane->GetModel().GetRow(1)->item.id;
    ASSERT_TRUE(TestStore().GetItem(&item));
    EXPECT_EQ(view->GetContentId(), item.id);
    EXPECT_EQ(item.read, 1);
    // Opening one item lowers the unread count from 3 to 2 in both header and caption, while the
    // totals 3 and 4 stay.
    EXPECT_EQ(list->GetItemText(0, 0), "今天 (2/3)");
    EXPECT_EQ(list->GetItemImage(1, 0), kItemImageRead);
    EXPECT_EQ(Caption(), "科技博客(2/4)");
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return view->IsProgramPage() && !view->GetWebView()->IsBusy(); }, 10000));
    // A finished load doesn't yet prove the right page, so the script is polled until the body of
    // row 1's item, 第二篇, turns up. The last text read is printed if it never does.
    std::string body;
    ASSERT_TRUE(RunEventLoopUntil(
        [&] {
            return view->RunScript("document.body.innerText", &body) &&
                   body.find("第二篇") != std::string::npos;
        },
        10000))
        << body;
    EXPECT_TRUE(WaitLaidOut(m_frame));
    SaveScreenshot(m_frame, "itemlist_item_read");

    // The item page calls on the list through the page scripting object:
    // an important mark, and picking another item.
    const int other = m_pane->GetModel().GetRow(3)->item.id;
    ASSERT_TRUE(view->RunScript("window.external.SetItemImportmant(" + std::to_string(item.id) +
                                "); window.external.LocateItem(" + std::to_string(other) +
                                ", false); 1"));
    // Row 3 is 北京日记, the item passed to LocateItem. Picking it marks it read too, which brings the
    // caption down to 1 of 4 below.
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_pane->GetSelectedIndex() == 3; }, 5000));
    ASSERT_TRUE(TestStore().GetItem(&item));
    EXPECT_EQ(item.importmant, 1);
    EXPECT_EQ(list->GetItemImage(1, kColImportant), kItemImageImportant);
    EXPECT_EQ(list->GetItemImage(3, 0), kItemImageRead);
    EXPECT_EQ(Caption(), "科技博客(1/4)");

    // A refresh of the shown feed reloads the list and keeps the selection.
    Item("新的日记", CDateTime::Now().DatePart().AddSeconds(9000), "<p>新</p>");
    // The new item's 9000 s is 02:30, later than 02:00, so it takes row 1 and pushes the others
    // down. The selection follows its item from row 3 to row 4, and the header counts one old and
    // one new unread item: 2 of 4.
    m_frame->ReloadItemsIfShown(m_feed);
    EXPECT_EQ(Shown()[1], "新的日记");
    EXPECT_EQ(list->GetItemText(0, 0), "今天 (2/4)");
    EXPECT_EQ(m_pane->GetSelectedIndex(), 4);
}

TEST_F(ItemListPaneTest, SortCollapseAndDeleteKeepListAndModelInStep) {
    SelectFeed();
    CSkinListCtrl* list = m_pane->GetItemList();
    // A click on the title header: pinyin order inside each group.
    list->GetHeader()->onClick(kColTitle);
    // The groups keep their places and only rows within them move. Pinyin gives a, bei, zhong,
    // whereas plain code point order would put 中 (U+4E2D) first and 阿 (U+963F) last.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"[今天 (3/3)]", "阿里日记", "北京日记", "中文日记",
                                                 "[两周之前 (0/1)]", "旧日记"}));
    EXPECT_EQ(m_pane->GetModel().BuildOrderBy(), " order by title asc");
    EXPECT_TRUE(WaitLaidOut(m_frame->GetPanePage(IDW_ITEM_LIST_PANE)));
    SaveScreenshot(m_frame->GetPanePage(IDW_ITEM_LIST_PANE), "itemlist_sorted_title");
    // The order holds for the next load.
    SelectFeed();
    // The feed is already the selected node, so the selection handler is called directly to make
    // the load happen.
    m_tree->GetModel().OnSelectionChanged(m_tree->GetModel().FindBlogNode(m_feed));
    EXPECT_EQ(Shown()[2], "北京日记");

    list->SelectOnly(0);
    m_pane->CollapseSelectedGroup();
    // The three item rows leave the list, but the header still counts them, and the old group's
    // header moves up from row 4 to row 1.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"[今天 (3/3)]", "[两周之前 (0/1)]", "旧日记"}));
    EXPECT_EQ(list->GetItemImage(0, 0), kItemImageCollapsed);
    EXPECT_EQ(m_pane->GetSelectedIndex(), 0);
    EXPECT_TRUE(WaitLaidOut(m_frame->GetPanePage(IDW_ITEM_LIST_PANE)));
    SaveScreenshot(m_frame->GetPanePage(IDW_ITEM_LIST_PANE), "itemlist_collapsed");
    m_pane->ExpandSelectedGroup();
    EXPECT_EQ(Shown()[2], "北京日记");

    // Delete: the logged box answers Yes.
    list->SelectOnly(5);
    m_pane->DeleteSelected();
    // The log shows that the question was asked, and that it named the right item.
    EXPECT_NE(testfiles::ReadAll(m_log).find("确信要删除该日记: 旧日记 吗？"), std::string::npos);
    CBlogItem gone;
    gone.id = m_old;
    // Starts as TRUE so that the FALSE below can only come from GetItem. The call itself succeeds
    // for a missing row and reports the absence through this flag.
    BOOL exists = TRUE;
    EXPECT_TRUE(TestStore().GetItem(&gone, &exists));
    EXPECT_FALSE(exists);
    // An emptied group keeps its header. The deleted item was already read, so the caption loses
    // one from the total only: 3/4 becomes 3/3.
    EXPECT_EQ(Shown().back(), "[两周之前 (0/0)]");
    EXPECT_EQ(Caption(), "科技博客(3/3)");
}

TEST_F(ItemListPaneTest, AServerMessageOpensAsASanitisedProgramPage) {
    CMessageInfo msg;
    msg.msgtype = 1;
    msg.mynote = "note";
    ASSERT_TRUE(TestStore().InsertMessage(&msg));
    // The body is stored apart from the message and tied to it by id, which is known only after
    // InsertMessage.
    CBlobData body;
    body.id = msg.id;
    // Both the script element and the image's error handler would change the document title if
    // they ran, so the title checked at the end tells whether either did.
    const std::string html =
        "<html><body><p id='m'>欢迎</p><script>document.title='pwned'</script>"
        "<img src=x onerror=\"document.title='pwned'\"></body></html>";
    // Stored as the viewer stores it: the server's code page 936 bytes.
    const std::string bytes = Utf8ToGbk(html);
    body.data.assign(bytes.begin(), bytes.end());
    ASSERT_TRUE(TestStore().WriteMessageBody(&body));
    CMessageRows rows;
    rows.messageId = msg.id;
    m_pane->LoadFavList(rows);
    EXPECT_TRUE(m_pane->GetFavList()->IsShown());
    EXPECT_FALSE(m_pane->GetItemList()->IsShown());
    // Loading the favourites list swaps it in for the item list and selects nothing, hence -1
    // until the move below picks the message row.
    EXPECT_EQ(m_frame->GetSelectedItemIndex(), -1);
    m_pane->MoveSelection(0);
    CQuorvelView* view = m_frame->GetActiveHtmlView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return view->IsProgramPage() && !view->GetWebView()->IsBusy(); }, 10000));
    std::string text, title;
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return view->RunScript("document.body.innerText", &text) && !text.empty(); }, 10000));
    EXPECT_NE(text.find("欢迎"), std::string::npos);
    ASSERT_TRUE(view->RunScript("document.title", &title));
    EXPECT_EQ(title.find("pwned"), std::string::npos);
    // rfind with position 0 matches only at the very start, so npos means that the address doesn't
    // begin with "file:".
    EXPECT_EQ(view->GetLocationURL().rfind("file:", 0), std::string::npos);
    EXPECT_TRUE(WaitLaidOut(m_frame->GetPanePage(IDW_ITEM_LIST_PANE)));
    SaveScreenshot(m_frame->GetPanePage(IDW_ITEM_LIST_PANE), "itemlist_favourites");
}

// Rows dragged over the favourites tree: only "日记收藏夹" and its folders
// light up, the highlight follows the pointer and goes on leaving the tree
// or dropping, and a drop on a folder files the row there.
TEST_F(ItemListPaneTest, DragOverFavouritesLightsFoldersOfFavouriteItems) {
    CFavFolderNode reading;
    reading.title = "读书";
    ASSERT_TRUE(TestStore().InsertFavFolder(&reading));
    // The page stands in the left group unmade: closing and opening it
    // again brings it to the front, which makes its window.
    m_frame->TogglePane(IDW_FAVORITES_PANE);
    m_frame->TogglePane(IDW_FAVORITES_PANE);
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_frame->GetFavoritesPane() != nullptr; }));
    CFavoritesPane* fav = m_frame->GetFavoritesPane();
    ASSERT_NE(fav, nullptr);
    // The folder went straight into the store, so the model has to read the folders again before
    // FindFavNode can find it.
    fav->GetModel().ReloadFavFolders();
    CSkinTreeCtrl* tree = fav->GetTree();
    const HTREEITEM blogFav = fav->GetModel().FindFavNode(kFavKindBlogFav);
    // The folder's node has to be unfolded and laid out before its rectangle can be used as a drag
    // target.
    tree->Expand(blogFav, TVE_EXPAND);
    ASSERT_TRUE(WaitLaidOut(fav));
    ASSERT_TRUE(tree->IsShownOnScreen());
    const HTREEITEM folder = fav->GetModel().FindFavNode(reading.id);
    const HTREEITEM web = fav->GetModel().FindFavNode(kFavKindWeb);
    const HTREEITEM history = fav->GetModel().FindFavNode(kFavKindHistory);
    ASSERT_NE(folder, 0u);
    // Gives the middle of a node's rectangle in screen coordinates, the form the drag and drop
    // callbacks take. It measures at the time of the call, so the node must be visible by then.
    auto over = [&](HTREEITEM item) {
        wxRect r;
        EXPECT_TRUE(tree->GetItemRect(item, &r, true));
        return tree->ClientToScreen(r.GetPosition() + r.GetSize() / 2);
    };

    SelectFeed();
    CSkinListCtrl* list = m_pane->GetItemList();
    list->SelectOnly(1);
    const wxPoint offTree = list->ClientToScreen(wxPoint(100, 40));
    // Each step pairs a pointer position with the node that should be lit, 0 meaning none. The
    // folder is lit again before the history node so that the clearing shows, and the last step
    // leaves it lit for the screenshot and the drop.
    const struct {
        wxPoint at;
        HTREEITEM lit;
    } moves[] = {
        {over(blogFav), blogFav}, {over(folder), folder}, {over(web), 0},
        {over(folder), folder},   {over(history), 0},     {offTree, 0},
        {over(folder), folder},
    };
    for (const auto& m : moves) {
        // The list's callback is called directly with the button flag and a screen point, so no
        // real mouse is involved.
        list->m_dragMoveCallback(list, MK_LBUTTON, m.at.x, m.at.y);
        EXPECT_EQ(tree->GetDropHilightItem(), m.lit) << m.at.x << "," << m.at.y;
        EXPECT_EQ(tree->GetItemState(folder, TVIS_DROPHILITED) != 0, m.lit == folder);
    }
    EXPECT_TRUE(WaitLaidOut(m_frame->GetPanePage(IDW_FAVORITES_PANE)));
    SaveScreenshot(m_frame->GetPanePage(IDW_FAVORITES_PANE), "itemlist_drag_over_folder");

    // The drop on the lit folder files the row there and shows the folder,
    // whose rows then take the list's place.
    const std::string link = m_pane->GetModel().GetCellText(1, kColLink);
    // Measured again so that the drop uses the folder's present place. The link was read
    // beforehand because the drop replaces the item list with the folder's rows.
    const wxPoint at = over(folder);
    list->m_dropCallback(list, MK_LBUTTON, at.x, at.y);
    EXPECT_EQ(tree->GetDropHilightItem(), 0u);
    EXPECT_EQ(tree->GetSelectedItem(), folder);
    // Reads the table itself, not the pane. One row is read, and reaching the end after a single
    // MoveNext proves there is no second.
    CAdoRecordset rs(TestDatabase());
    ASSERT_TRUE(rs.Open("select fav_id, title, url from tbl_FavItem", {}));
    ASSERT_FALSE(rs.IsEOF());
    int favId = -1;
    std::string title, url;
    rs.GetInt("fav_id", &favId);
    rs.GetString("title", &title);
    rs.GetString("url", &url);
    EXPECT_EQ(favId, reading.id);
    EXPECT_EQ(title, "阿里日记");
    EXPECT_EQ(url, link);
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF()) << "one row filed";
}

TEST_F(ItemListPaneTest, DropsAndHistoryRowsGoToWhatTheFavouritesPaneLends) {
    SelectFeed();
    CSkinListCtrl* list = m_pane->GetItemList();
    // Records every row offered to the drop handler, including those it turns down.
    std::vector<CListRow> filed;
    m_pane->SetFavouritesDrop([&](const wxPoint& at, const CListRow& row) {
        filed.push_back(row);
        return at.x > 100 ? TRUE : FALSE;  // a folder lies right of x = 100
    });
    list->SelectOnly(1);
    // x = 200 is past 100, so the handler returns TRUE and the drop ends there. The row it got has
    // kind 0, with the title in strFirst and the link in strSecond.
    list->m_dropCallback(list, 0, 200, 10);
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0].nFirst, 0);
    EXPECT_EQ(filed[0].strFirst, "阿里日记");
    EXPECT_EQ(filed[0].strSecond, m_pane->GetModel().GetCellText(1, kColLink));
    // Nowhere near a folder: the collect command opens its dialog on the
    // row (closed here at once).
    std::string collecting;
    // The dialog is modal, so the drop call doesn't return until it closes. The timer must be
    // running beforehand: its ticks arrive inside the dialog's own loop, where it reads the title
    // and then ends the dialog.
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<CCollectItemDlg*>(w); d && d->IsModal()) {
                collecting = d->GetTitleEdit()->GetValue().utf8_string();
                d->EndModal(wxID_CANCEL);
            }
    });
    closer.Start(80);
    list->m_dropCallback(list, 0, 10, 10);
    closer.Stop();
    // The handler was asked this time too and returned FALSE for x = 10, so the count grows to 2
    // although only the first row was taken.
    EXPECT_EQ(filed.size(), 2u);
    EXPECT_EQ(collecting, "阿里日记");

    // A history row goes through the lent removal, without a question.
    class CHistoryRows : public IFavListRows {
    public:
        BOOL ReadFavListRows(const ListRowCallback& cb) override {
            CListRow r;
            r.nFirst = kFavRowHistory;
            r.strFirst = "历史";
            r.strSecond = "http://127.0.0.1:9/seen";
            cb(&r);
            return TRUE;
        }
    } history;
    std::vector<std::string> removed;
    // The deleter receives the row's strSecond, here the address. After it returns TRUE the row
    // leaves the list, so the row count falls to 0.
    m_pane->SetHistoryEntryDeleter([&](const std::string& address) {
        removed.push_back(address);
        return TRUE;
    });
    m_pane->LoadFavList(history);
    m_pane->GetFavList()->SelectOnly(0);
    m_pane->DeleteSelected();
    EXPECT_EQ(removed, std::vector<std::string>{"http://127.0.0.1:9/seen"});
    EXPECT_EQ(m_pane->GetRowCount(), 0);
    // A question would have been logged with the row's title, as in the item delete test, so its
    // absence shows that none was asked.
    EXPECT_EQ(testfiles::ReadAll(m_log).find("历史"), std::string::npos);
}
