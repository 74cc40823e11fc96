// The item search against a small database: each criterion alone and
// together, the day boundaries of the date range, blank criteria, and texts
// whose LIKE wildcards or quotes would find other items if they were not
// taken literally. Results are checked by id, in the order the search gives.
#include "core/storage/itemsearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/storage/datastore.h"
#include "dbtestutil.h"
#include "testdatabase.h"

namespace {

// One row of the fixture table. The two flags are not stored with the insert: SetUp applies them
// afterwards through the store's own calls, and only where they are nonzero.
struct SearchFixtureItem {
    const char* title;
    const char* author;
    const char* description;
    CDateTime pubdate;
    int read;
    int important;
};

// Every test starts with the same eight items, and the expected lists are written in their ids, 1
// to 8 in table order. Inserting, removing or reordering a row therefore shifts the expectations
// of the tests below.
class ItemSearchTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override {
        dbtest::DatabaseTest::SetUp();
        int feeds[2];
        // The loop variable is a reference, so the id read from the node after its insert lands in
        // the array.
        for (int& feed : feeds) {
            CBlogNode node;
            node.title = "feed";
            ASSERT_TRUE(TestStore().InsertBlog(&node));
            feed = node.id;
        }
        // The rows are near misses for each other. Read as a wildcard, "50%" would also find "500
        // days", and "a_b" would also find "axb". The publication times sit on day edges: items 2
        // and 3 are the first and last second of 2 March, and item 4 is the first second of 3
        // March.
        const SearchFixtureItem items[] = {
            {"50% off", "王小明", "<p>big sale</p>", {2026, 3, 1, 10, 0, 0}, 0, 0},
            {"500 days", "Li", "x", {2026, 3, 2, 0, 0, 0}, 1, 1},
            {"a_b test", "a_b", "y", {2026, 3, 2, 23, 59, 59}, 0, 1},
            {"axb", "axb", "z", {2026, 3, 3, 0, 0, 0}, 1, 0},
            {"[a] note", "", "it's here", {2026, 3, 2, 12, 0, 0}, 0, 0},
            {"a", "", "", {2026, 2, 28, 23, 59, 59}, 1, 0},
            {"O'Brien said", "", "", {2026, 3, 2, 12, 0, 0}, 0, 0},
            {"back\\slash", "", "100%", {2025, 12, 31, 8, 0, 0}, 0, 0},
        };
        int n = 0;
        for (const SearchFixtureItem& f : items) {
            CBlogItem item;
            // Items spread over both feeds: the search covers every feed.
            item.blog_id = feeds[n++ % 2];
            item.title = f.title;
            item.author = f.author;
            item.description = f.description;
            item.link = "http://example.invalid/" + std::to_string(n);
            item.pubdate = f.pubdate;
            // The same for all rows, so it cannot account for the order of the results.
            item.downdate = m_now;
            ASSERT_TRUE(TestStore().InsertItem(&item));
            int id = 0;
            ASSERT_TRUE(TestStore().GetLastIdentity(&id));
            // The link and this check use n after its increment, so the first row has link 1 and
            // must have id 1. Stopping here keeps a numbering shift from showing up as wrong
            // search results.
            ASSERT_EQ(id, n);
            if (f.read) {
                ASSERT_TRUE(TestStore().SetItemRead(id, 1));
            }
            if (f.important) {
                ASSERT_TRUE(TestStore().SetItemImportant(id, 1));
            }
        }
    }

    // Keeps the order of the items, so comparing with a list of ids checks the sorting as well as
    // the matches.
    static std::vector<int> Ids(const std::vector<CBlogItem>& items) {
        std::vector<int> ids;
        for (const CBlogItem& i : items) ids.push_back(i.id);
        return ids;
    }
};

// Leaves the other criteria at their defaults, which ask for nothing, so only the title can select
// items.
CItemSearchCriteria SearchTitle(const std::string& t) {
    CItemSearchCriteria c;
    c.title = t;
    return c;
}

CDateTime SearchDay(int y, int m, int d) {
    // Any time of day: only the calendar day counts.
    return CDateTime(y, m, d, 17, 30, 0);
}

}  // namespace

TEST_F(ItemSearchTest, CriteriaFindTheirItemsNewestFirst) {
    struct Case {
        const char* name;
        CItemSearchCriteria criteria;
        std::vector<int> ids;
    };
    // Lets a table row set just the fields it is about; the rest stay at their defaults.
    auto make = [](auto fill) {
        CItemSearchCriteria c;
        fill(c);
        return c;
    };
    const std::vector<Case> cases = {
        // Wildcards and quotes in typed text match only themselves.
        {"percent", SearchTitle("50%"), {1}},
        {"underscore", SearchTitle("a_b"), {3}},
        {"bracket", SearchTitle("[a]"), {5}},
        {"quote", SearchTitle("O'Brien"), {7}},
        {"backslash", SearchTitle("\\"), {8}},
        {"injection", SearchTitle("x' or '1'='1"), {}},
        {"statement", SearchTitle("'); delete from tbl_BlogItem; --"), {}},
        // Blanks around the text are not part of it; letter case is not kept.
        {"trimmed", SearchTitle(" \t500\xE3\x80\x80 "), {2}},
        {"case", SearchTitle("AXB"), {4}},
        {"substring", SearchTitle("a"), {4, 3, 5, 7, 2, 6, 8}},
        {"author", make([](auto& c) { c.author = "小明"; }), {1}},
        {"author wildcard", make([](auto& c) { c.author = "a_b"; }), {3}},
        {"description", make([](auto& c) { c.description = "sale"; }), {1}},
        {"description quote", make([](auto& c) { c.description = "'"; }), {5}},
        {"description percent", make([](auto& c) { c.description = "0%"; }), {8}},
        // Same-day range: 00:00:00 through 23:59:59; ties by id.
        {"same day",
         make([](auto& c) {
             // Both ends carry 17:30, so taken as exact times they would find nothing. Widened to
             // the whole day they take in items 2 and 3 at its edges and leave out item 4, one
             // second later.
             c.from = SearchDay(2026, 3, 2);
             c.to = SearchDay(2026, 3, 2);
         }),
         {3, 5, 7, 2}},
        {"from only", make([](auto& c) { c.from = SearchDay(2026, 3, 2); }), {4, 3, 5, 7, 2}},
        {"to only", make([](auto& c) { c.to = SearchDay(2026, 2, 28); }), {6, 8}},
        {"from after to",
         make([](auto& c) {
             // The ends are not swapped: 1 to 3 March would give 4, 3, 5, 7, 2, 1. An impossible
             // range is still a criterion, so the result is kFound with no items.
             c.from = SearchDay(2026, 3, 3);
             c.to = SearchDay(2026, 3, 1);
         }),
         {}},
        {"unread", make([](auto& c) { c.unread = true; }), {3, 5, 7, 1, 8}},
        {"important", make([](auto& c) { c.important = true; }), {3, 2}},
        {"unread and important",
         make([](auto& c) {
             // The flags narrow each other: of the unread 3, 5, 7, 1, 8 and the important 3, 2,
             // only 3 is in both.
             c.unread = true;
             c.important = true;
         }),
         {3}},
        {"all together",
         make([](auto& c) {
             // The title alone gives 4, 3, 5, 7, 2, 6, 8; the dates drop 6 and 8; unread drops 4
             // and 2.
             c.title = "a";
             c.from = SearchDay(2026, 3, 2);
             c.to = SearchDay(2026, 3, 3);
             c.unread = true;
         }),
         {3, 5, 7}},
    };
    for (const Case& c : cases) {
        // Starts with a leftover item, so a search that appended instead of replacing would fail,
        // even where no match is expected.
        std::vector<CBlogItem> items{CBlogItem()};
        EXPECT_EQ(SearchItems(TestStore(), c.criteria, &items), EItemSearchResult::kFound)
            << c.name;
        EXPECT_EQ(Ids(items), c.ids) << c.name;
    }
    // Counted after all the searches: the delete typed as a title must not have run.
    EXPECT_EQ(dbtest::QueryInt("select count(*) from tbl_BlogItem"), 8);
}

TEST_F(ItemSearchTest, NothingAskedForReadsNothing) {
    CItemSearchCriteria blank;
    blank.title = "   ";
    blank.author = "\t";
    blank.description = "\xE3\x80\x80";
    for (const CItemSearchCriteria& c : {CItemSearchCriteria(), blank}) {
        // Filled beforehand to show that a refusal also clears the condition and its values.
        CSqlQuery cond{"stale", {1}};
        EXPECT_FALSE(BuildItemSearchCondition(c, &cond));
        EXPECT_TRUE(cond.sql.empty());
        EXPECT_TRUE(cond.params.empty());
        std::vector<CBlogItem> items{CBlogItem()};
        // Blank criteria have a result of their own, so a caller can tell them from a search that
        // matched nothing.
        EXPECT_EQ(SearchItems(TestStore(), c, &items), EItemSearchResult::kNoCriteria);
        EXPECT_TRUE(items.empty());
    }
}

TEST_F(ItemSearchTest, TypedTextAndDatesAreBoundValues) {
    CItemSearchCriteria c;
    // "qz" and the year serve as markers: finding either in the SQL would mean a value had been
    // written into the statement.
    c.title = "qz's 50%";
    c.author = "a_b";
    c.from = SearchDay(2026, 3, 2);
    c.to = SearchDay(2026, 3, 2);
    CSqlQuery cond;
    ASSERT_TRUE(BuildItemSearchCondition(c, &cond));
    EXPECT_EQ(cond.sql.find("qz"), std::string::npos) << cond.sql;
    EXPECT_EQ(cond.sql.find("2026"), std::string::npos) << cond.sql;
    // One value each for title, author and the two ends of the date range.
    EXPECT_EQ(cond.params.size(), 4u);
}

TEST_F(ItemSearchTest, FailedQueryIsNotAnEmptyAnswer) {
    // With the database closed the query cannot run, and that must come back as kFailed, not as
    // kFound with an empty list.
    CloseDatabase();
    std::vector<CBlogItem> items;
    EXPECT_EQ(SearchItems(TestStore(), SearchTitle("a"), &items), EItemSearchResult::kFailed);
    EXPECT_TRUE(items.empty());
}
