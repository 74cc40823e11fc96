/*
 * Checks the count and lookup queries on feeds, folders and favourites against rows that the tests
 * insert themselves. Add and Items build the tree and its items through the store, and the
 * functions under test then read that same store. Several outputs are preset to odd values,
 * because what a failed call leaves in them differs: counts and folder ids become 0, while a title
 * or the URL flag keeps its value.
 */
#include "core/storage/blogcounts.h"

#include <gtest/gtest.h>

#include "core/storage/datastore.h"
#include "dbtestutil.h"
#include "testdatabase.h"

namespace {

class CountsTest : public dbtest::DatabaseTest {
protected:
    int Add(int parent, int isfolder, const std::string& title, const std::string& url = {}) {
        CBlogNode node;
        node.parent_id = parent;
        node.isfolder = isfolder;
        node.title = title;
        node.xml_url = url;
        EXPECT_TRUE(TestStore().InsertBlog(&node));
        return node.id;
    }
    // The first items stay unread and the rest are marked afterwards, so Items(feed, 3, 2) gives 5
    // rows with 3 unread. A failed ASSERT in here leaves only this helper; the calling test goes
    // on.
    void Items(int blogId, int unread, int read) {
        for (int i = 0; i < unread + read; ++i) {
            CBlogItem item;
            item.blog_id = blogId;
            item.downdate = m_now;
            ASSERT_TRUE(TestStore().InsertItem(&item));
            int id = 0;
            // Has to come before the next insert, since the id is taken from the latest one.
            ASSERT_TRUE(TestStore().GetLastIdentity(&id));
            if (i >= unread) {
                ASSERT_TRUE(TestStore().SetItemRead(id, 1));
            }
        }
    }
};

TEST_F(CountsTest, FeedCounts) {
    int empty = Add(0, 0, "empty");
    int feed = Add(0, 0, "feed");
    Items(feed, 3, 2);
    int unread = -1, total = -1;
    ASSERT_TRUE(GetBlogItemCounts(TestStore(), empty, &unread, &total));
    EXPECT_EQ(unread, 0);
    EXPECT_EQ(total, 0);
    ASSERT_TRUE(GetBlogItemCounts(TestStore(), feed, &unread, &total));
    EXPECT_EQ(unread, 3);
    EXPECT_EQ(total, 5);
    // With the database closed the query fails, and the counts must drop from 3 and 5 to 0 instead
    // of staying stale.
    CloseDatabase();
    EXPECT_FALSE(GetBlogItemCounts(TestStore(), feed, &unread, &total));
    EXPECT_EQ(unread, 0);
    EXPECT_EQ(total, 0);
}

TEST_F(CountsTest, FolderUnreadCountOverTheSubtree) {
    int group = Add(0, 1, "组");
    int sub = Add(group, 1, "sub");
    int a = Add(group, 0, "a");
    int b = Add(sub, 0, "b");
    int outside = Add(0, 0, "outside");
    Items(a, 3, 1);
    Items(b, 4, 0);
    Items(outside, 5, 0);
    int unread = -1;
    std::string title;
    // 3 unread in a and 4 in b, one level deeper, make 7; the read item of a and the 5 of outside
    // stay out.
    ASSERT_TRUE(GetFolderUnreadCount(TestStore(), group, &unread, &title));
    EXPECT_EQ(unread, 7);
    EXPECT_EQ(title, "组");
    ASSERT_TRUE(
        GetFolderUnreadCount(TestStore(), a, &unread, &title));  // a feed's own id works too
    EXPECT_EQ(unread, 3);
    EXPECT_EQ(title, "a");
    title = "kept";
    EXPECT_FALSE(GetFolderUnreadCount(TestStore(), 999, &unread, &title));
    EXPECT_EQ(title, "kept");
}

TEST_F(CountsTest, FolderUnreadCountOfRowWithoutPathIsNotEveryFeed) {
    int group = Add(0, 1, "g");
    int other = Add(0, 0, "other");
    Items(other, 2, 0);
    // An empty path is the start of every path, so a match by prefix would take in other's 2
    // unread items. The call has to fail with 0 instead.
    ASSERT_TRUE(ExecuteSql("update tbl_Blog set path='' where ID=?", {group}));
    int unread = -1;
    std::string title;
    EXPECT_FALSE(GetFolderUnreadCount(TestStore(), group, &unread, &title));
    EXPECT_EQ(unread, 0);
}

TEST_F(CountsTest, FindFolderByTitle) {
    int p1 = Add(0, 1, "p1");
    int p2 = Add(0, 1, "p2");
    // The same title under two parents, so only the parent id can decide between them.
    int n1 = Add(p1, 1, "News");
    int n2 = Add(p2, 1, "News");
    int q = Add(p1, 1, "it's");
    Add(p1, 0, "feed");  // a feed is not a group
    int id = -1;
    ASSERT_TRUE(FindBlogFolderByTitle(TestStore(), "news", p1, &id));
    EXPECT_EQ(id, n1);
    ASSERT_TRUE(FindBlogFolderByTitle(TestStore(), "NEWS", p2, &id));
    EXPECT_EQ(id, n2);
    ASSERT_TRUE(FindBlogFolderByTitle(TestStore(), "it's", p1, &id));
    EXPECT_EQ(id, q);
    EXPECT_FALSE(FindBlogFolderByTitle(TestStore(), "feed", p1, &id));
    EXPECT_EQ(id, 0);
    // Only direct children count: both News folders lie one level below the top.
    EXPECT_FALSE(FindBlogFolderByTitle(TestStore(), "News", 0, &id));
}

TEST_F(CountsTest, FindFavFolderByTitle) {
    // Fixed ids let the second row name the first as its parent.
    ASSERT_TRUE(ExecuteSql("insert into tbl_Fav(ID,title,path,parent_id) values(1,'收藏','x',0)"));
    ASSERT_TRUE(
        ExecuteSql("insert into tbl_Fav(ID,title,path,parent_id) values(2,'Sub''s','y',1)"));
    int id = -1;
    ASSERT_TRUE(FindFavFolderByTitle(TestStore(), "收藏", 0, &id));
    EXPECT_EQ(id, 1);
    ASSERT_TRUE(FindFavFolderByTitle(TestStore(), "SUB'S", 1, &id));
    EXPECT_EQ(id, 2);
    EXPECT_FALSE(FindFavFolderByTitle(TestStore(), "收藏", 1, &id));
    EXPECT_EQ(id, 0);
}

TEST_F(CountsTest, FeedUrlExists) {
    Add(0, 0, "f", "http://a/feed");
    // 5 is neither TRUE nor FALSE, so it shows whether the call wrote the flag.
    BOOL flag = 5;
    ASSERT_TRUE(FeedUrlExists(TestStore(), "HTTP://A/feed", &flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(FeedUrlExists(TestStore(), "http://a/other", &flag));
    EXPECT_FALSE(flag);
    CloseDatabase();
    flag = 5;
    EXPECT_FALSE(FeedUrlExists(TestStore(), "http://a/feed", &flag));
    EXPECT_EQ(flag, 5);
}

}  // namespace
