// The item list without a window, against a real database: the date groups
// at their boundaries, sorting every column in memory and in SQL alike
// (Chinese titles in GBK order), hide-read, collapsing and expanding, marks
// and deletions with their header and tree counts, and the deletion of
// favourites-list rows by kind.
#include "mainwnd/panes/itemlistmodel.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "controls/skin/treemodel.h"
#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/feedparser.h"
#include "feeds/idqueuehelper.h"
#include "mainwnd/panes/blogtreemodel.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testitems.h"

namespace fs = std::filesystem;

namespace {

// The frame: the hide-read flag, queued answers, and a real blog tree whose
// captions show what the marks and deletions did to the counts.
class CFakeFrame : public IItemListHost, public IBlogTreeHost, public IBlogTreePrompt {
public:
    // The tree receives this object as both of its interfaces while the members declared after it
    // are not built yet, so it must not call back from its constructor.
    CFakeFrame() : tree(TestStore(), treeItems, *this, *this, queue) {}
    BOOL IsHideReadItems() const override { return hideRead; }
    // Notes the call and passes it on to the real tree, so a caption read afterwards shows the
    // count the model's change led to.
    void RefreshBlogNode(int blogId, BOOL recount) override {
        refreshed.push_back(blogId);
        tree.RefreshBlogNode(blogId, recount);
    }
    // The question is recorded before the answer is chosen. With no answer queued it is No, so a
    // question a test did not expect deletes nothing and still shows up in the list.
    bool AskYesNo(const std::string& q) override {
        questions.push_back(q);
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    BOOL ConfirmItemDeletes() const override { return confirmDeletes; }
    // Records the address and touches no history. The row's fate then hangs on historyResult.
    BOOL DeleteHistoryEntry(const std::string& address) override {
        historyDeleted.push_back(address);
        return historyResult;
    }
    // IBlogTreeHost: the tree reports back at once, as the window does.
    void SelectTreeItem(HTREEITEM item) override { tree.OnSelectionChanged(item); }
    void ExpandTreeItem(HTREEITEM item) override {
        if (treeItems.SetExpanded(item, true)) tree.OnItemExpanded(item);
    }
    void DeleteTreeItem(HTREEITEM item) override { treeItems.DeleteItem(item); }
    void TreeChanged() override {}
    void ShowFeedItems(int) override {}
    void ReloadFeedItems(int) override {}
    void ClearFeedItems() override {}

    std::string Caption(int blogId) {
        const CTreeItemData* d = treeItems.Get(tree.FindBlogNode(blogId));
        return d ? d->text : "<none>";
    }

    // The tree takes references to the two members above it, so both must stay declared before it:
    // members are built in the order of declaration and destroyed in reverse.
    CTreeModel treeItems;
    CIDQueue_Helper queue;
    CBlogTreeModel tree;
    BOOL hideRead = FALSE;
    BOOL confirmDeletes = TRUE;
    BOOL historyResult = TRUE;
    // Taken from the front, one for each question. An answer left over would be given to a later
    // question, so tests queue as many as they expect to be asked.
    std::deque<bool> answers;
    std::vector<std::string> questions, historyDeleted;
    std::vector<int> refreshed;
};

// Wednesday, ten in the morning.
const CDateTime kNow(2026, 12, 16, 10, 0, 0);

// Every test starts on a fixed Wednesday with one feed, whose node is already in the tree. Items
// are added straight to the store, so neither the model nor the tree knows of them until a load or
// a recount.
class ItemListModelTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.Open());
        SetNow(kNow);
        CBlogNode feed;
        feed.title = "Feed";
        feed.xml_url = "http://feeds.example/feed";
        ASSERT_TRUE(TestStore().InsertBlog(&feed));
        // The insert fills in the id, which the items and the tree lookups then use.
        m_feed = feed.id;
        ASSERT_TRUE(m_frame.tree.BuildBlogTree());
    }
    void TearDown() override {
        // The clock is set for the whole process, so the real one has to be put back for the tests
        // that follow.
        SetClockForTesting(nullptr);
        m_home.Close();
    }
    // The time is captured by value, as the clock is asked long after this call has returned.
    void SetNow(const CDateTime& now) {
        SetClockForTesting([now] { return now; });
    }

    // The download time decides the date group. The publishing time is set an hour earlier, so the
    // two date columns never hold the same value and a mix-up between them would show.
    int Item(const std::string& title, const CDateTime& downdate, int read = 0,
             const std::string& author = "", const std::string& category = "", int important = 0) {
        CBlogItem item;
        item.blog_id = m_feed;
        item.title = title;
        item.link = "http://feeds.example/" + title;
        item.author = author;
        item.category = category;
        item.downdate = downdate;
        item.pubdate = downdate.AddSeconds(-3600);
        return qvtest::StoreItem(item, read, important);
    }
    // Asks the database and not the model, so a mark that reached just the row in memory is found
    // out. -1 stands for an item that could not be read, and matches neither flag.
    int ReadFlag(int id) {
        CBlogItem item;
        item.id = id;
        BOOL exists = FALSE;
        return TestStore().GetItem(&item, &exists) && exists ? item.read : -1;
    }
    bool Exists(int id) {
        CBlogItem item;
        item.id = id;
        BOOL exists = FALSE;
        return TestStore().GetItem(&item, &exists) && exists;
    }
    // The rows as "[header]" or the item's title, in list order.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        // A header keeps its caption in the cell of the read column, while an item's title is in
        // the title column, so the two kinds of row are read from different cells.
        for (int i = 0; i < m_model.GetRowCount(); ++i)
            out.push_back(m_model.IsGroupRow(i) ? "[" + m_model.GetCellText(i, kColRead) + "]"
                                                : m_model.GetCellText(i, kColTitle));
        return out;
    }
    // Rows move with each load, sort, collapse or deletion, so tests look the number up again
    // instead of keeping it. Headers are passed over, and -1 means that the title is not listed,
    // as for an item in a collapsed group.
    int Row(const std::string& title) {
        for (int i = 0; i < m_model.GetRowCount(); ++i)
            if (!m_model.IsGroupRow(i) && m_model.GetCellText(i, kColTitle) == title) return i;
        return -1;
    }
    // Every group's header row must be where its record says.
    void ExpectTableInStep() {
        for (size_t g = 0; g < m_model.GetGroups().size(); ++g) {
            const int h = m_model.GetGroups()[g].hItem;
            // A negative hItem marks a group without a header row, as DeleteGroup leaves it
            // behind.
            if (h < 0) continue;
            // The next line dereferences the row, so a wrong header position has to end the check
            // here. In a helper the fatal assertion leaves the helper, not the test that called
            // it.
            ASSERT_TRUE(m_model.IsGroupRow(h)) << "group " << g;
            // The link is checked in both directions: from the group's record to its row, and from
            // that row back to the group's index.
            EXPECT_EQ(m_model.GetRow(h)->group, static_cast<int>(g));
            EXPECT_EQ(m_model.FindGroupRow(h), static_cast<int>(g));
        }
    }

    qvtest::CProgramHome m_home{"qv-itemlist"};
    CFakeFrame m_frame;
    // The model refers to the frame, so it is declared after it. Both are built before SetUp opens
    // the home, so the store reference they take must remain good across the opening.
    CItemListModel m_model{TestStore(), m_frame};
    int m_feed = 0;
};

TEST_F(ItemListModelTest, ItemsFallIntoTheirDateGroupsAtTheBoundaries) {
    struct Case {
        CDateTime now;
        CDateTime downdate;
        const char* group;
    };
    // Without a time these are midnights, the first instants of this week and of the last one. One
    // second less falls on the Sunday before.
    const CDateTime monday(2026, 12, 14), lastMonday(2026, 12, 7);
    // Seen from Wednesday the 16th, midnight of the 16th is still today and one second earlier is
    // Tuesday. Monday the 14th opens this week, and last week runs from the 7th to one second
    // before the 14th. Earlier times, the zero date among them, go to the oldest group. Today has
    // no upper end, so a date in 2150 lands there too.
    const Case cases[] = {
        {kNow, CDateTime(2026, 12, 16, 0, 0, 0), "今天"},
        {kNow, CDateTime(2026, 12, 15, 23, 59, 59), "星期二"},
        {kNow, monday, "星期一"},
        {kNow, monday.AddSeconds(-1), "上周"},
        {kNow, lastMonday, "上周"},
        {kNow, lastMonday.AddSeconds(-1), "两周之前"},
        {kNow, CDateTime::ZeroDate(), "两周之前"},
        {kNow, CDateTime(2150, 1, 1), "今天"},
        // On Monday at midnight there are no weekdays before today.
        {monday, monday, "今天"},
        {monday, monday.AddSeconds(-1), "上周"},
    };
    for (const Case& c : cases) {
        // With the table emptied, a load must give two rows, one header and its item, so the
        // header looked at is sure to be the case's own.
        ASSERT_TRUE(ExecuteSql("delete from tbl_BlogItem", {}));
        SetNow(c.now);
        Item("x", c.downdate);
        ASSERT_TRUE(m_model.LoadFeed(m_feed));
        ASSERT_EQ(m_model.GetRowCount(), 2) << c.downdate.Format();
        // The figures are unread and total, here one unread item of one.
        EXPECT_EQ(m_model.GetCellText(0, kColRead), std::string(c.group) + " (1/1)")
            << c.downdate.Format() << " at " << c.now.Format();
    }
}

TEST_F(ItemListModelTest, GroupsComeYesterdayFirstAndMondayLast) {
    // Stored out of order and partly read, so the order below comes from the load and not from the
    // inserts. The groups run from today back through Tuesday and Monday to the oldest, and last
    // week, having no item, gets no header.
    Item("older", CDateTime(2026, 11, 1), 1);
    Item("monday", CDateTime(2026, 12, 14, 8, 0, 0));
    Item("today", CDateTime(2026, 12, 16, 9, 0, 0));
    Item("tuesday", CDateTime(2026, 12, 15, 8, 0, 0), 1);
    ASSERT_TRUE(m_model.LoadFeed(m_feed));
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"[今天 (1/1)]", "today", "[星期二 (0/1)]", "tuesday",
                                        "[星期一 (1/1)]", "monday", "[两周之前 (0/1)]", "older"}));
    // For a header the row data tells whether unread items are left in its group; for an item it
    // is the index of its group, as two lines further down.
    EXPECT_EQ(m_model.GetRowData(0), kHeaderWithUnread);
    EXPECT_EQ(m_model.GetRowData(2), kHeaderAllRead);
    EXPECT_EQ(m_model.GetRowData(3), 1);  // the item's group index
    EXPECT_EQ(m_model.GetCellImage(0, kColRead), kItemImageExpanded);
    EXPECT_EQ(m_model.GetCellImage(1, kColRead), kItemImageUnread);
    EXPECT_EQ(m_model.GetCellImage(3, kColRead), kItemImageRead);
    EXPECT_EQ(m_model.GetShownFeed(), m_feed);
    ExpectTableInStep();
}

// The items of one refresh share their download time: they keep the feed's
// own order under the newest refresh's, whatever the database's ties.
TEST_F(ItemListModelTest, TheItemsOfOneRefreshKeepTheFeedsOrder) {
    // Builds a feed whose items all carry the same publishing date, so neither that date nor the
    // shared download time can settle their order.
    auto feedOf = [](std::initializer_list<const char*> titles, int day) {
        std::string items;
        for (const char* t : titles)
            items += std::string("<item><title>") + t + "</title><link>http://feeds.example/" + t +
                     "</link><pubDate>" + std::to_string(day) +
                     " Dec 2026 08:00:00 +0800</pubDate></item>";
        return "<rss version='2.0'><channel><title>Feed</title>" + items + "</channel></rss>";
    };
    // The first refresh happens at nine and the second at ten, so the six items of the second must
    // come before the three of the first, though all nine belong to today.
    SetNow(CDateTime(2026, 12, 16, 9, 0, 0));
    CBlogNode feed;
    feed.id = m_feed;
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), feedOf({"一", "二", "三"}, 10), feed));
    SetNow(kNow);
    ASSERT_TRUE(
        ParseFeedIntoDb(TestStore(), feedOf({"甲", "乙", "丙", "丁", "戊", "己"}, 12), feed));
    ASSERT_TRUE(m_model.LoadFeed(m_feed));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[今天 (9/9)]", "甲", "乙", "丙", "丁", "戊", "己",
                                                "一", "二", "三"}));
}

TEST_F(ItemListModelTest, EverySortMatchesWhatTheNextLoadGets) {
    // Titles in pinyin order: 阿 北 张 中 (their GBK bytes), not their
    // Unicode order (中 4E2D < 北 5317 < 张 5F20 < 阿 963F).
    const CDateTime t(2026, 12, 16, 1, 0, 0);
    // Download times, authors and categories differ within the group, while the read and important
    // flags repeat, so the loop below meets columns with ties and columns without.
    Item("中文", t.AddSeconds(4), 0, "王", "新闻", 1);
    Item("阿里", t.AddSeconds(1), 1, "李", "科技", 0);
    Item("张三", t.AddSeconds(3), 1, "赵", "体育", 1);
    Item("北京", t.AddSeconds(2), 0, "陈", "财经", 0);
    Item("旧的", CDateTime(2026, 1, 1), 0, "周", "历史", 0);
    ASSERT_TRUE(m_model.LoadFeed(m_feed));
    // Sorting works inside each group: the old item stays under its own header at the end,
    // wherever its title would fall in the whole list.
    ASSERT_TRUE(m_model.Sort(kColTitle, TRUE));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[今天 (2/4)]", "阿里", "北京", "张三", "中文",
                                                "[两周之前 (1/1)]", "旧的"}));
    for (int col = kColRead; col < kItemListShownColumns; ++col) {
        for (BOOL asc : {TRUE, FALSE}) {
            // Each round starts from a fresh load, sorts the rows in memory, then loads again so
            // that the database orders them by the same choice. The two must agree, or rows would
            // jump at the next load.
            ASSERT_TRUE(m_model.LoadFeed(m_feed));
            ASSERT_TRUE(m_model.Sort(col, asc));
            std::vector<std::string> sorted;
            // Just the sorted column is compared. Rows that tie in it, such as the two read items
            // of today, may stand in a different order without breaking the rule.
            for (int i = 0; i < m_model.GetRowCount(); ++i)
                sorted.push_back(m_model.GetCellText(i, col));
            ASSERT_TRUE(m_model.LoadFeed(m_feed));
            std::vector<std::string> loaded;
            for (int i = 0; i < m_model.GetRowCount(); ++i)
                loaded.push_back(m_model.GetCellText(i, col));
            EXPECT_EQ(sorted, loaded) << "column " << col << (asc ? " asc" : " desc");
        }
    }
    // The last sort of the loop: the download time column, descending.
    EXPECT_EQ(m_model.BuildOrderBy(), " order by downdate desc");
    ASSERT_TRUE(m_model.Sort(kColRead, TRUE));
    EXPECT_EQ(m_model.BuildOrderBy(), " order by [read] asc");
    // The id column is not one to sort by, and the request is refused.
    EXPECT_FALSE(m_model.Sort(kColId, TRUE));
    // A model on which no sort was chosen also orders by download time, but with the id to break
    // ties. That is what keeps the items of one refresh in the feed's order.
    CItemListModel fresh(TestStore(), m_frame);
    EXPECT_EQ(fresh.BuildOrderBy(), " order by downdate desc, ID");
}

TEST_F(ItemListModelTest, CollapseAndExpandKeepTheTableAndTheSortOrder) {
    const CDateTime t(2026, 12, 16, 1, 0, 0);
    Item("b", t);
    Item("c", t.AddSeconds(1), 1);
    Item("a", t.AddSeconds(2));
    Item("old", CDateTime(2026, 1, 1));
    ASSERT_TRUE(m_model.LoadFeed(m_feed));
    ASSERT_TRUE(m_model.Sort(kColTitle, TRUE));
    // The items' rows go and the header stays with its counts. The second header moves up from row
    // 4 to row 1, so its group's record has to follow.
    ASSERT_TRUE(m_model.CollapseGroup(0));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[今天 (2/3)]", "[两周之前 (1/1)]", "old"}));
    EXPECT_EQ(m_model.GetCellImage(0, kColRead), kItemImageCollapsed);
    ExpectTableInStep();
    // A group already collapsed is left as it is, and the call says so.
    EXPECT_FALSE(m_model.CollapseGroup(0));
    // The items come back by title, as a, b, c, although they were stored as b, c, a: expanding
    // follows the sort chosen before the collapse.
    ASSERT_TRUE(m_model.ToggleGroupAt(0));
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"[今天 (2/3)]", "a", "b", "c", "[两周之前 (1/1)]", "old"}));
    ExpectTableInStep();
    // Expanding while read items are hidden brings only the unread ones.
    m_frame.hideRead = TRUE;
    ASSERT_TRUE(m_model.CollapseGroup(0));
    // Hide-read takes effect when the rows are fetched again, so "c" is missing now. The header
    // still counts it, with two unread of three.
    ASSERT_TRUE(m_model.ExpandGroup(0));
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"[今天 (2/3)]", "a", "b", "[两周之前 (1/1)]", "old"}));
    ExpectTableInStep();
    // A flat list has no groups to fold.
    ASSERT_TRUE(m_model.LoadItems("blog_id=?", {m_feed}, "order by title"));
    EXPECT_FALSE(m_model.ToggleGroupAt(0));
    // The list was filled by a condition and not for one feed, so there is no shown feed even
    // though the condition names one.
    EXPECT_EQ(m_model.GetShownFeed(), 0);
    // Hide-read is still on, yet the read item "c" is listed: the flat list shows what its
    // condition selects.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "b", "c", "old"}));
}

// A feed's rows keep only what the list shows; the link, the description
// and the enclosure document come from the store by id, whole, also for a
// row whose item has changed in the store since the load.
TEST_F(ItemListModelTest, HiddenColumnsAreReadByIdFromTheStore) {
    const int id = Item("长文", kNow.AddSeconds(-60));
    // More than 65,535 characters, so a description cut at a 16-bit length would not compare
    // equal.
    const std::string body = "<p>" + std::string(70000, 'x') + "</p>";
    ASSERT_TRUE(ExecuteSql("update tbl_BlogItem set description=? where ID=?", {body, id}));
    ASSERT_TRUE(TestStore().SetItemExtra(id, "<EXT><enclosure url='http://e/1.mp3'/></EXT>"));
    ASSERT_TRUE(m_model.LoadFeed(m_feed));
    const int row = Row("长文");
    ASSERT_GE(row, 0);
    const CBlogItem& kept = m_model.GetRow(row)->item;
    // These three fields stay empty in the row, which keeps a long feed's rows small. Code that
    // needs them has to go through GetCellText or GetItemRecord.
    EXPECT_TRUE(kept.link.empty() && kept.description.empty() && kept.myext.empty());
    EXPECT_EQ(kept.blog_id, m_feed);
    EXPECT_EQ(m_model.GetCellText(row, kColLink), "http://feeds.example/长文");
    EXPECT_EQ(m_model.GetRowAddress(row), "http://feeds.example/长文");
    EXPECT_EQ(m_model.GetCellText(row, kColDescription), body);
    // Changed behind the model's back, with no new load. The next cell read must show the new
    // text, so the value may not be kept from an earlier read.
    ASSERT_TRUE(TestStore().SetItemExtra(id, "<EXT/>"));
    EXPECT_EQ(m_model.GetCellText(row, kColExtra), "<EXT/>");
    CBlogItem whole;
    ASSERT_TRUE(m_model.GetItemRecord(row, &whole));
    EXPECT_EQ(whole.title, "长文");
    EXPECT_EQ(whole.description, body);
    // A header has no item; an item gone from the store keeps the row's
    // fields.
    EXPECT_FALSE(m_model.GetItemRecord(0, &whole));
    // Deleted in the store alone, so the row is still in the list and names an id that no longer
    // exists.
    ASSERT_TRUE(TestStore().DeleteItems(std::vector<int>{id}));
    ASSERT_TRUE(m_model.GetItemRecord(row, &whole));
    EXPECT_EQ(whole.title, "长文");
    // The record still held the long body from the call above. Finding it empty shows that the
    // call replaces the whole record instead of leaving old fields in it.
    EXPECT_TRUE(whole.description.empty());
}

TEST_F(ItemListModelTest, HideReadLeavesOutReadItemsAndAllReadGroups) {
    Item("new", CDateTime(2026, 12, 16, 9, 0, 0));
    Item("seen", CDateTime(2026, 12, 16, 8, 0, 0), 1);
    // The one item of its group, and read, so with hide-read on the group has nothing to show and
    // gets no header either.
    Item("old seen", CDateTime(2026, 1, 1), 1);
    m_frame.hideRead = TRUE;
    ASSERT_TRUE(m_model.LoadFeed(m_feed));
    // The header still counts every item of its group.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[今天 (1/2)]", "new"}));
    // The group left out has no record at all, unlike one deleted later, whose record remains
    // without a header.
    ASSERT_EQ(m_model.GetGroups().size(), 1u);
    ExpectTableInStep();
}

TEST_F(ItemListModelTest, MarksReachTheDatabaseTheHeaderAndTheTree) {
    const int a = Item("a", CDateTime(2026, 12, 16, 9, 0, 0));
    const int b = Item("b", CDateTime(2026, 12, 16, 8, 0, 0));
    Item("old", CDateTime(2026, 1, 1), 1);
    // The tree was built before the items were stored, so its counts have to be taken again. The
    // caption gives unread and total.
    ASSERT_TRUE(m_frame.tree.RefreshBlogNode(m_feed, TRUE));
    EXPECT_EQ(m_frame.Caption(m_feed), "Feed(2/3)");
    ASSERT_TRUE(m_model.LoadFeed(m_feed));
    // Taking the changed rows also clears them, so the set checked below holds what the marks did
    // and nothing from the load.
    m_model.TakeChangedRows();
    // The header row and an already read row are passed over.
    EXPECT_EQ(m_model.MarkRead({0, Row("a"), Row("b"), Row("old")}, TRUE), 2);
    EXPECT_EQ(ReadFlag(a), 1);
    EXPECT_EQ(ReadFlag(b), 1);
    // Two unread less. "old" was read before and sits in another group, so this header loses
    // nothing more.
    EXPECT_EQ(m_model.GetCellText(0, kColRead), "今天 (0/2)");
    EXPECT_EQ(m_model.GetRowData(0), kHeaderAllRead);
    EXPECT_EQ(m_model.GetCellText(Row("a"), kColRead), "  ");
    EXPECT_EQ(m_frame.Caption(m_feed), "Feed(0/3)");
    // The two marked rows and their header need painting again. "old" is not among them, as its
    // mark did not change.
    EXPECT_EQ(m_model.TakeChangedRows(), (std::set<int>{0, Row("a"), Row("b")}));
    EXPECT_EQ(m_model.MarkRead({Row("b")}, FALSE), 1);
    EXPECT_EQ(m_model.GetCellText(0, kColRead), "今天 (1/2)");
    EXPECT_EQ(m_model.GetRowData(0), kHeaderWithUnread);
    EXPECT_EQ(m_frame.Caption(m_feed), "Feed(1/3)");
    EXPECT_EQ(ReadFlag(b), 0);

    EXPECT_EQ(m_model.MarkImportant({Row("a")}, TRUE), 1);
    EXPECT_EQ(m_model.GetCellImage(Row("a"), kColImportant), kItemImageImportant);
    // The result counts rows whose mark changed, so marking an important item once more gives 0.
    EXPECT_EQ(m_model.MarkImportant({Row("a")}, TRUE), 0);

    // By id, as the page scripting object asks: the row and its header.
    ASSERT_TRUE(m_model.SetItemRead(b));
    // The item is given by id, so the model has to find its row itself. Row, header and tree then
    // change as they do for a mark by row.
    EXPECT_EQ(m_model.GetCellText(Row("b"), kColRead), "  ");
    EXPECT_EQ(m_model.GetCellText(0, kColRead), "今天 (0/2)");
    EXPECT_EQ(m_frame.Caption(m_feed), "Feed(0/3)");
    // A failing update leaves the row as it was.
    ASSERT_TRUE(
        ExecuteSql("create trigger nomark before update on tbl_BlogItem begin select "
                   "raise(abort, 'no'); end",
                   {}));
    // The trigger aborts any update of the table. The mark is not counted, and the row and its
    // header keep their read state, so the list does not claim something the database refused.
    EXPECT_EQ(m_model.MarkRead({Row("a")}, FALSE), 0);
    EXPECT_EQ(m_model.GetCellText(Row("a"), kColRead), "  ");
    EXPECT_EQ(m_model.GetCellText(0, kColRead), "今天 (0/2)");
}

// Marking an item read or unread that already is changes no count: after
// every step each header says what a fresh load from the database says, and
// what the step's own line says.
TEST_F(ItemListModelTest, HeaderCountsStayTrueWhenAMarkFindsTheItemAlreadySo) {
    // Today holds two unread of three, the oldest group one unread of two, and each group has a
    // read and an unread item to mark again.
    Item("a", CDateTime(2026, 12, 16, 9, 0, 0));
    const int b = Item("b", CDateTime(2026, 12, 16, 8, 0, 0), 1);
    Item("c", CDateTime(2026, 12, 16, 7, 0, 0));
    Item("x", CDateTime(2026, 1, 1), 1);
    Item("y", CDateTime(2026, 1, 2));
    ASSERT_TRUE(m_model.LoadFeed(m_feed));
    // Takes the model as an argument, so the list under test and a freshly loaded one are read in
    // the same way.
    auto headers = [](const CItemListModel& model) {
        std::vector<std::string> out;
        for (int i = 0; i < model.GetRowCount(); ++i)
            if (model.IsGroupRow(i)) out.push_back(model.GetCellText(i, kColRead));
        return out;
    };
    ASSERT_EQ(headers(m_model), (std::vector<std::string>{"今天 (2/3)", "两周之前 (1/2)"}));
    // Every row, headers included (a mark passes over those).
    auto allRows = [&] {
        std::vector<int> all;
        for (int i = 0; i < m_model.GetRowCount(); ++i) all.push_back(i);
        return all;
    };
    // The steps build on each other, each starting from the marks the one before left. After "both
    // groups to none" nothing is unread, so marking "a" unread twice counts 1 and then 0. Reading
    // the whole list changes that one item, and unreading it changes all five. A new step in the
    // middle would shift the figures after it.
    const struct {
        const char* step;
        // Run inside the loop, so Row() looks up positions at the time of the step and not when
        // the table is built.
        std::function<int()> act;
        // The number of items whose mark changed. SetItemRead tells just success or failure, so
        // its step turns success into 0 and failure into -1.
        int changed;
        const char* today;
        const char* older;
    } steps[] = {
        {"read again", [&] { return m_model.MarkRead({Row("b")}, TRUE); }, 0, "今天 (2/3)",
         "两周之前 (1/2)"},
        {"unread again", [&] { return m_model.MarkRead({Row("a")}, FALSE); }, 0, "今天 (2/3)",
         "两周之前 (1/2)"},
        {"one of two already read",
         [&] {
             return m_model.MarkRead({Row("a"), Row("b")}, TRUE);
         },
         1, "今天 (1/3)", "两周之前 (1/2)"},
        {"read again by id", [&] { return m_model.SetItemRead(b) ? 0 : -1; }, 0, "今天 (1/3)",
         "两周之前 (1/2)"},
        {"read again, older group", [&] { return m_model.MarkRead({Row("x")}, TRUE); }, 0,
         "今天 (1/3)", "两周之前 (1/2)"},
        {"unread again, older group", [&] { return m_model.MarkRead({Row("y")}, FALSE); }, 0,
         "今天 (1/3)", "两周之前 (1/2)"},
        {"both groups to none",
         [&] {
             return m_model.MarkRead({Row("c"), Row("y")}, TRUE);
         },
         2, "今天 (0/3)", "两周之前 (0/2)"},
        {"unread one, unread it again",
         [&] { return m_model.MarkRead({Row("a")}, FALSE) + m_model.MarkRead({Row("a")}, FALSE); },
         1, "今天 (1/3)", "两周之前 (0/2)"},
        {"the whole list read, some already", [&] { return m_model.MarkRead(allRows(), TRUE); }, 1,
         "今天 (0/3)", "两周之前 (0/2)"},
        {"the whole list unread", [&] { return m_model.MarkRead(allRows(), FALSE); }, 5,
         "今天 (3/3)", "两周之前 (2/2)"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        EXPECT_EQ(s.act(), s.changed);
        EXPECT_EQ(headers(m_model), (std::vector<std::string>{s.today, s.older}));
        CFakeFrame otherFrame;
        // A second model with a frame of its own counts from the database, so a header that
        // drifted in memory cannot agree with it by sharing state.
        CItemListModel fresh(TestStore(), otherFrame);
        ASSERT_TRUE(fresh.LoadFeed(m_feed));
        EXPECT_EQ(headers(m_model), headers(fresh)) << "the store counts otherwise";
    }
}

TEST_F(ItemListModelTest, DeletingItemsUpdatesHeadersAndAsksAsTheSettingsSay) {
    const int a = Item("a", CDateTime(2026, 12, 16, 9, 0, 0));
    const int b = Item("b", CDateTime(2026, 12, 16, 8, 0, 0), 1);
    const int old = Item("old", CDateTime(2026, 1, 1));
    // The rows are now the header 0, "a" 1, "b" 2, the header 3 and "old" 4, so 0 and 3 below are
    // the two headers.
    ASSERT_TRUE(m_model.LoadFeed(m_feed));
    // Header rows alone delete nothing and ask nothing.
    EXPECT_FALSE(m_model.DeleteRows({0, 3}));
    EXPECT_TRUE(m_frame.questions.empty());
    // No.
    EXPECT_FALSE(m_model.DeleteRows({Row("a")}));
    // A single item is named in the question. No answer was queued, so the frame said No and the
    // item stays.
    EXPECT_EQ(m_frame.questions.back(), "确信要删除该日记: a 吗？");
    EXPECT_TRUE(Exists(a));
    m_frame.answers = {true};
    // Row 0 is a header inside a mixed selection and is passed over. The one queued answer covers
    // both items, with a question that names neither.
    ASSERT_TRUE(m_model.DeleteRows({0, Row("a"), Row("b")}));
    EXPECT_EQ(m_frame.questions.back(), "确信要删除所有选中的日记吗？");
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(b));
    // Deleting the last items of a group by row keeps its header, now with (0/0). DeleteGroup, in
    // contrast, takes the header away as well.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[今天 (0/0)]", "[两周之前 (1/1)]", "old"}));
    ExpectTableInStep();
    EXPECT_EQ(m_frame.Caption(m_feed), "Feed(1/1)");
    // Without the setting there is no question.
    m_frame.confirmDeletes = FALSE;
    // Compares the number of questions before and after, as the earlier ones are still in the
    // list.
    const size_t asked = m_frame.questions.size();
    ASSERT_TRUE(m_model.DeleteRows({Row("old")}));
    EXPECT_EQ(m_frame.questions.size(), asked);
    EXPECT_FALSE(Exists(old));
    EXPECT_EQ(m_frame.Caption(m_feed), "Feed(0/0)");
}

TEST_F(ItemListModelTest, DeletingAGroupTakesTheHiddenReadItemsOfItsRange) {
    const int shown = Item("shown", CDateTime(2026, 12, 16, 9, 0, 0));
    // Read, so it has no row, and at midnight exactly, the first instant of today's range. The
    // next item lies one second before that range and must survive.
    const int hidden = Item("hidden", CDateTime(2026, 12, 16, 0, 0, 0), 1);
    const int other = Item("other", CDateTime(2026, 12, 15, 23, 59, 59));
    m_frame.hideRead = TRUE;
    ASSERT_TRUE(m_model.LoadFeed(m_feed));
    ASSERT_EQ(Rows(),
              (std::vector<std::string>{"[今天 (1/2)]", "shown", "[星期二 (1/1)]", "other"}));
    // An item's row is not a group, so nothing is asked or deleted.
    EXPECT_FALSE(m_model.DeleteGroup(Row("shown")));
    m_frame.answers = {true};
    ASSERT_TRUE(m_model.DeleteGroup(0));
    EXPECT_EQ(m_frame.questions.back(), "确信要删除日记组: 今天 (1/2) 吗？");
    EXPECT_FALSE(Exists(shown));
    EXPECT_FALSE(Exists(hidden));
    EXPECT_TRUE(Exists(other));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[星期二 (1/1)]", "other"}));
    // The deleted group keeps its record, with no header row. Rows of the later groups hold their
    // group's index, and these indexes stay right because no record moves up.
    EXPECT_EQ(m_model.GetGroups()[0].hItem, -1);
    ExpectTableInStep();
    EXPECT_EQ(m_frame.Caption(m_feed), "Feed(1/1)");

    // The whole list always asks, whatever the settings say.
    m_frame.confirmDeletes = FALSE;
    // No answer is queued, so this is a No. Had the setting silenced the question, the item would
    // be gone by the next check.
    EXPECT_FALSE(m_model.DeleteAll());
    EXPECT_EQ(m_frame.questions.back(), "确信要删除当前日记列表中的所有日记吗？");
    EXPECT_TRUE(Exists(other));
    m_frame.answers = {true};
    ASSERT_TRUE(m_model.DeleteAll());
    EXPECT_FALSE(Exists(other));
    EXPECT_EQ(m_model.GetRowCount(), 0);
    EXPECT_EQ(m_frame.Caption(m_feed), "Feed(0/0)");
}

// Hands out prepared rows in place of the favourites tree.
class CRows : public IFavListRows {
public:
    std::vector<CListRow> rows;
    BOOL ReadFavListRows(const ListRowCallback& cb) override {
        // The row is copied, so a callback that changes what it is given leaves the prepared rows
        // alone.
        for (CListRow r : rows) cb(&r);
        return TRUE;
    }
};

TEST_F(ItemListModelTest, FavouritesRowsAreDeletedByTheirKind) {
    const fs::path kept = m_home.Dir() / "kept.url", gone = m_home.Dir() / "gone.mp3";
    testfiles::WriteText(kept, "x");
    testfiles::WriteText(gone, "x");
    // The kind goes into nFirst, the field by which the deletion tells the rows apart.
    auto row = [](int kind, const std::string& title, const std::string& address,
                  const std::string& file) {
        CListRow r;
        r.nFirst = kind;
        r.strFirst = title;
        r.strSecond = address;
        r.strThird = file;
        return r;
    };
    CRows source;
    source.rows = {row(kFavRowHistory, "history", "http://h.example/", ""),
                   row(kFavRowWebFavourite, "web", "http://w.example/", kept.string()),
                   row(kFavRowMediaFile, "media", "", gone.string()),
                   row(kFavRowLocalFile, "missing", "", (m_home.Dir() / "none").string()),
                   row(0, "folder", "", "")};
    ASSERT_TRUE(m_model.LoadFavList(source));
    EXPECT_EQ(m_model.GetMode(), 1);
    EXPECT_FALSE(m_model.IsGroupedMode());
    EXPECT_EQ(m_model.GetCellText(1, kFavColMark), "  ");
    // The web favourite names a file of its own, its saved copy, and shows that by the image while
    // the cell's text is blank.
    EXPECT_EQ(m_model.GetCellImage(1, kFavColMark), kFavImageSaved);
    // A media file has no web address, so the row's address is the path of the file.
    EXPECT_EQ(m_model.GetRowAddress(2), gone.string());
    // One question a kind. History: none. Web favourite: No. The two local
    // files: Yes; the missing one fails and keeps its row. Kind 0: nothing.
    m_frame.answers = {false, true};
    // The history row goes because the frame reports success, and the media row because its file
    // was removed. The web favourite, the missing file and the folder remain, three rows of five.
    // The call succeeds although one deletion failed.
    ASSERT_TRUE(m_model.DeleteRows({0, 1, 2, 3, 4}));
    EXPECT_EQ(m_frame.historyDeleted, std::vector<std::string>{"http://h.example/"});
    EXPECT_EQ(m_frame.questions, (std::vector<std::string>{"确信要删除收藏的网页: web 吗？",
                                                           "确信要删除选择的本地存储文件吗？"}));
    // The No also covers the saved copy: the file stays with its favourite.
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(gone));
    ASSERT_EQ(m_model.GetRowCount(), 3);
    EXPECT_EQ(m_model.GetCellText(0, kFavColTitle), "web");
    EXPECT_EQ(m_model.GetCellText(1, kFavColTitle), "missing");
    EXPECT_EQ(m_model.GetCellText(2, kFavColTitle), "folder");
}

// Two favourite items selected: one question for both; No keeps both,
// Yes takes both. One selected: its own question with its title.
TEST_F(ItemListModelTest, SelectedFavouritesAreAskedForOnce) {
    // The favourites need a folder to belong to, and the insert gives it the id used below.
    CFavFolderNode folder;
    folder.title = "夹";
    ASSERT_TRUE(TestStore().InsertFavFolder(&folder));
    CRows source;
    for (const char* title : {"甲", "乙", "丙"}) {
        CListRow r;
        r.nSecond = folder.id;
        r.strFirst = title;
        r.strSecond = std::string("http://fav.example/") + title;
        r.date = CDateTime::Now();
        ASSERT_TRUE(TestStore().SaveFavItem(&r));
        CAdoRecordset rs(TestDatabase());
        // The id is looked up by address before the row is copied into the source, so the list
        // gets the number the database knows the favourite by.
        ASSERT_TRUE(rs.Open("select ID from tbl_FavItem where url=?", {r.strSecond}));
        rs.GetInt("ID", &r.nFirst);  // a favourite item's kind is its id
        source.rows.push_back(r);
    }
    // Ids must be positive: a row of kind 0 would be passed over by the deletion, as the folder
    // row was in the test before.
    for (const CListRow& r : source.rows) ASSERT_GT(r.nFirst, 0);
    ASSERT_TRUE(m_model.LoadFavList(source));
    m_frame.answers = {false};
    EXPECT_FALSE(m_model.DeleteRows({0, 1}));
    EXPECT_EQ(m_frame.questions, std::vector<std::string>{"确信要删除选择的收藏日记吗？"});
    EXPECT_EQ(m_model.GetRowCount(), 3);
    m_frame.answers = {true};
    ASSERT_TRUE(m_model.DeleteRows({0, 1}));
    // The No and the Yes make two questions for two attempts, so two selected items did not lead
    // to a question each.
    EXPECT_EQ(m_frame.questions.size(), 2u);
    ASSERT_EQ(m_model.GetRowCount(), 1);
    EXPECT_EQ(m_model.GetCellText(0, kFavColTitle), "丙");
    m_frame.answers = {false};
    EXPECT_FALSE(m_model.DeleteRows({0}));
    EXPECT_EQ(m_frame.questions.back(), "确信要删除收藏的日记: 丙 吗？");
    // The rows leaving the list are not enough: the table must have lost the same two favourites,
    // and the last No must have kept the third.
    CAdoRecordset rs(TestDatabase());
    ASSERT_TRUE(rs.Open("select count(*) as n from tbl_FavItem"));
    int n = -1;
    rs.GetInt("n", &n);
    EXPECT_EQ(n, 1);
}

}  // namespace
