/*
 * Checks how the data store keeps, finds, lists, marks and deletes feed items. The fixture creates
 * feeds and items with controlled dates and flags, and the tests compare the store's answers with
 * counts and values read by SQL. Listings hand rows to a callback and end with a completion value,
 * 1 for a full walk and 0 for one that failed. The date-group tests depend on the test clock,
 * since groups such as today and last week are worked out from the current day. Several tests pass
 * in text that is not a plain id list or order clause and check that it is refused and no row is
 * lost.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/storage/datastore.h"
#include "dbtestutil.h"
#include "platform/codepage.h"
#include "testdatabase.h"
#include "testitems.h"

using dbtest::QueryInt;
using dbtest::QueryText;

namespace {

// Every item gets its own link from a counter, and the group walk is recorded in a structure that
// the tests compare as a whole.
class ItemTest : public dbtest::DatabaseTest {
protected:
    // Makes a feed by default; isfolder 1 makes a folder that can serve as parent for others.
    int AddFeed(int parent = 0, int isfolder = 0) {
        CBlogNode node;
        node.parent_id = parent;
        node.isfolder = isfolder;
        node.title = "f";
        EXPECT_TRUE(TestStore().InsertBlog(&node));
        return node.id;
    }
    // The flags go to StoreItem separately because a plain insert always stores an item as unread
    // and not important. The publication date equals the download date, so neither is affected by
    // the replacement of very old dates.
    int AddItem(int blogId, const CDateTime& downdate, int read = 0, int important = 0,
                const std::string& title = "t") {
        CBlogItem item;
        item.blog_id = blogId;
        item.title = title;
        item.link = "http://example.invalid/" + std::to_string(++m_links);
        item.downdate = downdate;
        item.pubdate = downdate;
        return qvtest::StoreItem(item, read, important);
    }
    // Vectors of done values, and not a single number, also show whether the completion callback
    // ran more than once.
    struct Walk {
        std::vector<std::string> labels;
        std::vector<std::pair<int, int>> counts;  // unread, total
        std::vector<std::pair<int, int>> items;   // id, hItem
        std::vector<int> done;
    };
    // Runs the walk and numbers the groups from 100 in the order they are reported. The return
    // value is not used; success or failure is read from done.
    Walk Groups(int blogId, const std::string& tail = "order by downdate desc") {
        Walk w;
        int next = 100;
        TestStore().EnumDateGroups(
            [&](CItemDateGroup* g) {
                // These are the values a group has on arrival: no handle yet, and the feed it
                // belongs to.
                EXPECT_EQ(g->hItem, -1);
                EXPECT_EQ(g->reserved, 0);
                EXPECT_EQ(g->kind, 1);
                EXPECT_EQ(g->blog_id, blogId);
                w.labels.push_back(g->label);
                w.counts.emplace_back(g->unread, g->total);
                // The callback gives the group its handle, and the store passes that handle on to
                // each item of the group. This is how a caller ties items to the tree node it has
                // just created.
                g->hItem = next++;
            },
            [&](CBlogItem* item) { w.items.emplace_back(item->id, item->hItem); }, blogId,
            [&](int done) { w.done.push_back(done); }, tail);
        return w;
    }
    int m_links = 0;
};

TEST_F(ItemTest, InsertAndReadBack) {
    int feed = AddFeed();
    CBlogItem in;
    in.blog_id = feed;
    in.title = "it's 标题";
    in.link = "http://a/1";
    in.author = "作者";
    in.category = "c";
    in.pubdate = CDateTime(2025, 1, 2, 3, 4, 5);
    in.downdate = CDateTime(2026, 12, 16, 8, 0, 0);
    in.description = "<p>text with 'quotes'</p>";
    in.myext = "<enclosure/>";
    in.read = 1;        // ignored: a new item is unread
    in.importmant = 1;  // and not important
    ASSERT_TRUE(TestStore().InsertItem(&in));
    CBlogItem out;
    // The new key is fetched from the connection right after the insert, before any other insert
    // can replace it.
    ASSERT_TRUE(TestStore().GetLastIdentity(&out.id));
    // A handle set by the caller does not survive the read: GetItem resets it to -1, as checked
    // below.
    out.hItem = 5;
    ASSERT_TRUE(TestStore().GetItem(&out));
    EXPECT_EQ(out.blog_id, feed);
    EXPECT_EQ(out.title, in.title);
    EXPECT_EQ(out.link, in.link);
    EXPECT_EQ(out.author, in.author);
    EXPECT_EQ(out.category, in.category);
    EXPECT_EQ(out.pubdate, in.pubdate);
    EXPECT_EQ(out.downdate, in.downdate);
    EXPECT_EQ(out.description, in.description);
    EXPECT_EQ(out.myext, in.myext);
    EXPECT_EQ(out.read, 0);
    EXPECT_EQ(out.importmant, 0);
    EXPECT_EQ(out.hItem, -1);

    // A row that is not there: TRUE, the record as it was, and the caller
    // told; only a query that cannot run is FALSE.
    CBlogItem missing;
    missing.id = 999;
    missing.title = "kept";
    EXPECT_TRUE(TestStore().GetItem(&missing));
    EXPECT_EQ(missing.title, "kept");
    // Set to the opposite of the expected answer before each call, so an output that is never
    // written would be noticed.
    BOOL exists = TRUE;
    EXPECT_TRUE(TestStore().GetItem(&missing, &exists));
    EXPECT_FALSE(exists);
    EXPECT_EQ(missing.title, "kept");
    exists = FALSE;
    EXPECT_TRUE(TestStore().GetItem(&out, &exists));
    EXPECT_TRUE(exists);
    // With the table renamed the query itself cannot run, which is the one case here where GetItem
    // returns FALSE.
    ASSERT_TRUE(ExecuteSql("alter table tbl_BlogItem rename to tbl_Gone"));
    EXPECT_FALSE(TestStore().GetItem(&missing));
    ASSERT_TRUE(ExecuteSql("alter table tbl_Gone rename to tbl_BlogItem"));
}

// A publication date before 1902 counts as missing and is replaced by the download date.
TEST_F(ItemTest, PublicationDateFix) {
    int feed = AddFeed();
    const CDateTime down(2026, 12, 16, 9, 0, 0);
    struct Case {
        CDateTime pub;
        CDateTime stored;
    };
    // The limit is exact: the last second of 1901 is replaced, while the first moment of 1902 is
    // kept. Zero and invalid dates are treated like old ones.
    const std::vector<Case> cases = {
        {CDateTime(1901, 12, 31, 23, 59, 59), down},
        {CDateTime(1900, 1, 1), down},
        {CDateTime::ZeroDate(), down},
        {CDateTime::Invalid(), down},
        {CDateTime(1902, 1, 1), CDateTime(1902, 1, 1)},
    };
    for (const Case& c : cases) {
        CBlogItem item;
        item.blog_id = feed;
        item.pubdate = c.pub;
        item.downdate = down;
        ASSERT_TRUE(TestStore().InsertItem(&item));
        // The correction is also written back to the caller's record, so record and row agree.
        EXPECT_EQ(item.pubdate, c.stored);
        EXPECT_EQ(QueryText("select pubdate from tbl_BlogItem where ID=last_insert_rowid()"),
                  FormatSqlDate(c.stored));
    }
}

TEST_F(ItemTest, LongTextBecomesTheNotice) {
    int feed = AddFeed();
    struct Case {
        std::string text;
        bool kept;
    };
    const std::string han = "汉";  // 3 bytes of UTF-8, 2 of GBK
    std::string gbk16000;
    for (int i = 0; i < 16000; ++i) gbk16000 += han;
    // Both kinds of text are tried exactly at the limit and one byte above it. The Chinese text
    // shows that length is measured in GBK: 16000 characters of 2 bytes give 32000, and a single
    // added letter makes 32001.
    const std::vector<Case> cases = {
        {std::string(32000, 'a'), true},
        {std::string(32001, 'a'), false},
        {gbk16000, true},  // 48000 bytes of UTF-8 but 32000 in the stored code page
        {gbk16000 + "a", false},
    };
    for (const Case& c : cases) {
        CBlogItem item;
        item.blog_id = feed;
        item.description = c.text;
        ASSERT_TRUE(TestStore().InsertItem(&item));
        // last_insert_rowid belongs to the connection, so this must follow the insert directly.
        std::string stored =
            QueryText("select description from tbl_BlogItem where ID=last_insert_rowid()");
        if (c.kept)
            EXPECT_EQ(stored, c.text);
        else
            EXPECT_EQ(stored, "详细内容太长，请点击标题链接查看日记的详细内容。");
    }
}

TEST_F(ItemTest, FlagsAndExtra) {
    int feed = AddFeed();
    int id = AddItem(feed, m_now);
    ASSERT_TRUE(TestStore().SetItemRead(id, 1));
    ASSERT_TRUE(TestStore().SetItemImportant(id, 1));
    // SetItemExtra has two overloads with the arguments in opposite order, text first or id first.
    // Both write the same column, and the second call replaces the first value.
    ASSERT_TRUE(TestStore().SetItemExtra("<x a='1'/>", id));
    CBlogItem item;
    item.id = id;
    ASSERT_TRUE(TestStore().GetItem(&item));
    EXPECT_EQ(item.read, 1);
    EXPECT_EQ(item.importmant, 1);
    EXPECT_EQ(item.myext, "<x a='1'/>");
    ASSERT_TRUE(TestStore().SetItemExtra(id, "second"));
    ASSERT_TRUE(TestStore().GetItem(&item));
    EXPECT_EQ(item.myext, "second");
}

TEST_F(ItemTest, FindItemByLink) {
    int feed = AddFeed();
    AddItem(feed, m_now);
    BOOL exists = FALSE;
    // Link 1 is the first number the fixture's counter gives out. The upper-case spelling shows
    // that case does not matter when links are compared.
    ASSERT_TRUE(TestStore().FindItemByLink("HTTP://EXAMPLE.INVALID/1", &exists));
    EXPECT_TRUE(exists);
    // A link that is not there is no error: the call returns TRUE and the answer is in the flag.
    ASSERT_TRUE(TestStore().FindItemByLink("http://example.invalid/2", &exists));
    EXPECT_FALSE(exists);
}

TEST_F(ItemTest, EnumItemsWithBoundCondition) {
    int a = AddFeed(), b = AddFeed();
    AddItem(a, m_now.AddMinutes(-2), 0, 0, "x'1");
    AddItem(a, m_now.AddMinutes(-1), 1, 0, "x2");
    AddItem(b, m_now, 0, 0, "x3");
    std::vector<std::string> titles;
    std::vector<int> done;
    // The feed id is a bound value for the question mark. The minutes between the items make the
    // newest-first order definite.
    ASSERT_TRUE(TestStore().EnumItems(
        [&](CBlogItem* item) {
            EXPECT_EQ(item->hItem, -1);
            titles.push_back(item->title);
        },
        "blog_id=?", {a}, [&](int d) { done.push_back(d); }, "order by downdate desc"));
    EXPECT_EQ(titles, (std::vector<std::string>{"x2", "x'1"}));
    EXPECT_EQ(done, std::vector<int>{1});
    titles.clear();
    // The quote is part of a bound value, so it needs no doubling and cannot end the condition.
    ASSERT_TRUE(TestStore().EnumItems([&](CBlogItem* item) { titles.push_back(item->title); },
                                      "title like ?", {"%'%"}, nullptr));
    EXPECT_EQ(titles, std::vector<std::string>{"x'1"});
    done.clear();
    // An unknown column makes the statement fail, and completion is still reported, with 0.
    EXPECT_FALSE(
        TestStore().EnumItems(nullptr, "no_such_column=1", {}, [&](int d) { done.push_back(d); }));
    // Only a plain order clause follows the condition.
    EXPECT_FALSE(TestStore().EnumItems([&](CBlogItem*) { ADD_FAILURE(); }, "1", {},
                                       [&](int d) { done.push_back(d); },
                                       "order by id; delete from tbl_BlogItem"));
    // One 0 from each of the two failed calls; the second was refused before any item reached the
    // callback.
    EXPECT_EQ(done, (std::vector<int>{0, 0}));
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem"), 3);
}

TEST_F(ItemTest, DeleteItemsByList) {
    int feed = AddFeed();
    std::vector<int> ids;
    // Enough rows for a list of 1100 ids further down, with some left over to show that nothing
    // else was removed.
    for (int i = 0; i < 1200; ++i) ids.push_back(AddItem(feed, m_now));
    // An empty list is refused in both forms rather than taken to mean all items.
    EXPECT_FALSE(TestStore().DeleteItems(std::vector<int>{}));
    EXPECT_FALSE(TestStore().DeleteItems(std::string()));
    // Anything but ids and commas is refused and deletes nothing.
    for (const char* bad : {"1,", "1;delete from tbl_Blog", "1 or 1=1", "a", "1,,2", "99999999999"})
        EXPECT_FALSE(TestStore().DeleteItems(std::string(bad))) << bad;
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem"), 1200);
    // A blank after the comma is accepted.
    ASSERT_TRUE(TestStore().DeleteItems(std::to_string(ids[0]) + ", " + std::to_string(ids[1])));
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem"), 1198);
    // More ids than one statement takes.
    std::vector<int> many(ids.begin() + 2, ids.begin() + 1102);
    ASSERT_TRUE(TestStore().DeleteItems(many));
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem"), 98);
}

TEST_F(ItemTest, DeleteItemsInRangeIncludesBothEnds) {
    int feed = AddFeed(), other = AddFeed();
    // The end is the last second of the day. Items exactly on either end are deleted, and those
    // one second outside stay, which leaves 2 in this feed.
    const CDateTime from(2026, 12, 14), to(2026, 12, 14, 23, 59, 59);
    AddItem(feed, from);
    AddItem(feed, to);
    AddItem(feed, to.AddSeconds(1));
    AddItem(feed, from.AddSeconds(-1));
    AddItem(other, from);
    ASSERT_TRUE(TestStore().DeleteItemsInRange(feed, from, to));
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem where blog_id=?", {feed}), 2);
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem where blog_id=?", {other}), 1);
}

TEST_F(ItemTest, MarkReadAndDeleteReadBySubtree) {
    // Folder 1 holds feed 2; folder 3 holds feed 4; with ids 1..4 the
    // unaligned-match trap needs 10: make folder 10 with feed 11.
    int f1 = AddFeed(0, 1);
    int feedA = AddFeed(f1);
    // SQLite keeps the last key it gave out in this table, so setting it to 9 makes the next
    // folder number 10 without creating the ones between.
    ASSERT_TRUE(ExecuteSql("update sqlite_sequence set seq=9 where name='tbl_Blog'"));
    int f10 = AddFeed(0, 1);
    // Stops the test if the counter did not take effect, since the ids are the point of the setup.
    ASSERT_EQ(f10, 10);
    int feedB = AddFeed(f10);
    for (int i = 0; i < 3; ++i) AddItem(feedA, m_now);
    for (int i = 0; i < 2; ++i) AddItem(feedB, m_now);
    // Marking a folder reaches the feeds below it, and the feed under the other folder must stay
    // unread.
    ASSERT_TRUE(TestStore().MarkItemsRead(f10));
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem where [read]=1 and blog_id=?", {feedB}),
              2);
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem where [read]=1 and blog_id=?", {feedA}),
              0);
    // An important read item stays.
    int keep = AddItem(feedB, m_now, 1, 1);
    ASSERT_TRUE(TestStore().DeleteReadItems(f10));
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem where blog_id=?", {feedB}), 1);
    EXPECT_EQ(QueryInt("select ID from tbl_BlogItem where blog_id=?", {feedB}), keep);
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem where blog_id=?", {feedA}), 3);
    // An unknown id fails instead of matching nothing in silence.
    EXPECT_FALSE(TestStore().MarkItemsRead(999));
    EXPECT_FALSE(TestStore().DeleteReadItems(999));
    // The whole tree.
    ASSERT_TRUE(TestStore().MarkItemsRead(0));
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem where [read]=0"), 0);
    ASSERT_TRUE(TestStore().DeleteReadItems(0));
    // By now every item is read, so all go except the important one.
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem"), 1);
}

TEST_F(ItemTest, OrderClauseCheck) {
    // No clause at all is valid too. Keywords may be in either case, blanks may repeat, column
    // names may stand in brackets, and several columns may follow each other.
    for (const char* ok : {"", "order by downdate desc", "ORDER BY title, [read] asc",
                           "order by pubdate desc,id", "  order  by  id  "})
        EXPECT_TRUE(CDataStore::IsItemOrderClause(ok)) << ok;
    // Refused are a missing or unknown column, a doubled direction, a trailing comma, and anything
    // that goes beyond a list of columns.
    for (const char* bad : {"order by", "order by nosuch", "order by id; drop table tbl_Blog",
                            "union select * from tbl_User", "order by id desc desc", "order by id,",
                            "limit 1", "order by (select 1)"})
        EXPECT_FALSE(CDataStore::IsItemOrderClause(bad)) << bad;
    // A refused tail leaves the statement empty, so there is nothing that could be run by mistake.
    EXPECT_TRUE(CDataStore::FormatRangeSql(1, m_now, m_now, "; delete from tbl_Blog").sql.empty());
}

TEST_F(ItemTest, DateGroupsOnAWednesday) {
    // Wednesday 2026-12-16 12:00.
    int feed = AddFeed();
    int today = AddItem(feed, CDateTime(2026, 12, 16, 0, 0, 0));
    // A date later than today is counted with today's group instead of getting one of its own.
    int future = AddItem(feed, CDateTime(2027, 3, 1));
    int tueLate = AddItem(feed, CDateTime(2026, 12, 15, 23, 59, 59), 1);
    int mon = AddItem(feed, CDateTime(2026, 12, 14, 0, 0, 0));
    // Last week runs from Monday the 7th to Sunday the 13th. The two items sit on its first and
    // last second, and the one from the 6th falls just outside.
    int lastSun = AddItem(feed, CDateTime(2026, 12, 13, 23, 59, 59));
    int lastMon = AddItem(feed, CDateTime(2026, 12, 7, 0, 0, 0));
    int older = AddItem(feed, CDateTime(2026, 12, 6, 23, 59, 59));
    // Items without a download date are not lost from the list.
    int undated = AddItem(feed, CDateTime::ZeroDate());
    AddItem(AddFeed(), CDateTime(2026, 12, 16, 1, 0, 0));  // another feed's

    Walk w = Groups(feed);
    EXPECT_EQ(w.labels, (std::vector<std::string>{"今天", "星期二", "星期一", "上周", "两周之前"}));
    // Each pair is unread and total. Tuesday's only item was stored as read, hence 0 of 1, while
    // today's 2 include the one dated next year.
    EXPECT_EQ(w.counts, (std::vector<std::pair<int, int>>{{2, 2}, {0, 1}, {1, 1}, {2, 2}, {2, 2}}));
    // Handles rise by one per group, and within a group the newest item comes first. The undated
    // item has the smallest date and so ends the list.
    EXPECT_EQ(w.items, (std::vector<std::pair<int, int>>{{future, 100},
                                                         {today, 100},
                                                         {tueLate, 101},
                                                         {mon, 102},
                                                         {lastSun, 103},
                                                         {lastMon, 103},
                                                         {older, 104},
                                                         {undated, 104}}));
    EXPECT_EQ(w.done, std::vector<int>{1});
}

TEST_F(ItemTest, DateGroupsOnMondayAndSunday) {
    int feed = AddFeed();
    // Something on every day from 2026-11-30 (Monday) to 2026-12-20 (Sunday).
    for (int d = 0; d < 21; ++d) AddItem(feed, CDateTime(2026, 11, 30, 10, 0, 0).AddDays(d));

    // On a Monday the week has no earlier days, so today is followed directly by last week. The 21
    // items split evenly into 7 from the 14th on, 7 for the 7th to the 13th, and 7 before that.
    SetNow(CDateTime(2026, 12, 14, 0, 0, 0));  // Monday: no weekday groups
    Walk mon = Groups(feed);
    EXPECT_EQ(mon.labels, (std::vector<std::string>{"今天", "上周", "两周之前"}));
    EXPECT_EQ(mon.counts[0].second, 7);  // the 14th and the six later days
    EXPECT_EQ(mon.counts[1].second, 7);
    EXPECT_EQ(mon.counts[2].second, 7);

    // On a Sunday the six days before it each have their own group, which makes nine groups in
    // all. The first seven hold one item each, the last two hold 7.
    SetNow(CDateTime(2026, 12, 20, 23, 59, 59));  // Sunday: six weekday groups
    Walk sun = Groups(feed);
    EXPECT_EQ(sun.labels, (std::vector<std::string>{"今天", "星期六", "星期五", "星期四", "星期三",
                                                    "星期二", "星期一", "上周", "两周之前"}));
    for (size_t i = 0; i < sun.counts.size(); ++i)
        EXPECT_EQ(sun.counts[i].second, i < 7 ? 1 : 7) << sun.labels[i];
}

TEST_F(ItemTest, DateGroupsEmptyFeedAndFailures) {
    int feed = AddFeed();
    Walk w = Groups(feed);
    EXPECT_TRUE(w.labels.empty());
    // A feed without items is a complete walk with no groups, so it reports 1 and not 0.
    EXPECT_EQ(w.done, std::vector<int>{1});
    AddItem(feed, m_now);
    // A tail that is not an order clause is refused, and the walk says so.
    w = Groups(feed, "; delete from tbl_BlogItem");
    EXPECT_EQ(w.done, std::vector<int>{0});
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem"), 1);
    CloseDatabase();
    w = Groups(feed);
    EXPECT_EQ(w.done, std::vector<int>{0});
}

// A group is reported only if its count query finds something. This keeps empty groups out of the
// list.
TEST_F(ItemTest, AddDateGroupReportsOnlyGroupsWithItems) {
    int feed = AddFeed();
    const CDateTime from(2026, 12, 16), to(2026, 12, 16, 23, 59, 59);
    // Starts at 7 to show that the handle is overwritten: with no items it becomes -1 and the
    // callback is not called.
    int h = 7;
    int calls = 0;
    auto cb = [&](CItemDateGroup* g) {
        ++calls;
        g->hItem = 42;
    };
    EXPECT_FALSE(TestStore().AddDateGroup(CDataStore::FormatCountSql(feed, from, to), feed, &h,
                                          "今天", cb, from, to));
    EXPECT_EQ(h, -1);
    EXPECT_EQ(calls, 0);
    AddItem(feed, m_now);
    EXPECT_TRUE(TestStore().AddDateGroup(CDataStore::FormatCountSql(feed, from, to), feed, &h,
                                         "今天", cb, from, to));
    EXPECT_EQ(h, 42);
    std::vector<int> handles;
    // The handle from the group callback is passed in here and must appear on each item listed for
    // the same range.
    EXPECT_TRUE(TestStore().EnumItemsInRange(CDataStore::FormatRangeSql(feed, from, to, ""), h,
                                             [&](CBlogItem* i) { handles.push_back(i->hItem); }));
    EXPECT_EQ(handles, std::vector<int>{42});
}

// Thirty-seven items take statements of 32, 4 and 1 rows; one that the store
// refuses (here a trigger) costs only itself, in whichever statement it is.
TEST_F(ItemTest, InsertItemsStoresInOrderAndLeavesOutOnlyARefusedItem) {
    const int feed = AddFeed();
    // Makes the database itself reject one title, so the failure arises while the statement runs
    // and not in a check made beforehand.
    ASSERT_TRUE(
        ExecuteSql("create trigger refuse before insert on tbl_BlogItem "
                   "when new.title='refused' begin select raise(abort,'refused'); end"));
    // The positions cover each size of statement: 5 is in the first 32 rows, 33 in the next 4, and
    // 36 is the single last row. With -1 nothing is refused.
    for (const int refused : {-1, 5, 33, 36}) {
        ASSERT_TRUE(ExecuteSql("delete from tbl_BlogItem"));
        // Created at full size, because the pointers collected below would become invalid if the
        // vector grew.
        std::vector<CBlogItem> items(37);
        std::vector<CBlogItem*> pointers;
        for (int i = 0; i < 37; ++i) {
            CBlogItem& it = items[i];
            it.blog_id = feed;
            it.title = i == refused ? "refused" : "t" + std::to_string(i);
            it.link = "http://a/" + std::to_string(i);
            // Item 7 is one byte over the limit and item 3 below has no usable publication date.
            // Neither position is ever the refused one, so their rows can be looked up in every
            // round.
            it.description = i == 7 ? std::string(kMaxItemDescriptionBytes + 1, 'x') : "d";
            it.downdate = CDateTime(2026, 12, 16, 8, 0, 0);
            // The remainder keeps the day between 1 and 28, which is valid in January: item 27
            // gets the 28th and item 28 starts again at the 1st.
            it.pubdate = i == 3 ? CDateTime() : CDateTime(2025, 1, 1 + i % 28, 3, 4, 5);
            pointers.push_back(&it);
        }
        // The answer has one flag per pointer in the order they were passed, so a caller can tell
        // which item was left out.
        const std::vector<bool> stored = TestStore().InsertItems(pointers);
        ASSERT_EQ(stored.size(), 37u);
        std::string expected;
        for (int i = 0; i < 37; ++i) {
            EXPECT_EQ(stored[i], i != refused) << refused << " " << i;
            if (i != refused) expected += (expected.empty() ? "" : ",") + items[i].title;
        }
        // Titles are joined in the order of their ids, which shows that the rows were stored in
        // the order given, even when a statement had to be repeated around a refused item.
        EXPECT_EQ(QueryText("select group_concat(title) from "
                            "(select title from tbl_BlogItem order by ID)"),
                  expected)
            << "refused " << refused;
        // The rules of a single insert hold for every row.
        EXPECT_EQ(QueryText("select description from tbl_BlogItem where link='http://a/7'"),
                  kItemTooLongNotice);
        // Comparing the two columns with each other shows that the download date took the place of
        // the missing one.
        EXPECT_EQ(QueryText("select pubdate from tbl_BlogItem where link='http://a/3'"),
                  QueryText("select downdate from tbl_BlogItem where link='http://a/3'"));
        EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem where read<>0 or importmant<>0"), 0);
    }
}

}  // namespace
