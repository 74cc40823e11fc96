/*
 * Checks how CDataStore keeps the tree of tbl_Blog in two forms at once: parent_id links, and a
 * path text made of the ancestors' segments followed by the row's own. TreeTest builds small trees
 * through InsertBlog, runs store operations on them, then compares ids, paths or whole-table
 * snapshots with the expected result. Many cases use ids whose digits also turn up across segment
 * borders, so a subtree match that ignores alignment shows. The due-feed case depends on the clock
 * that DatabaseTest holds still.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/storage/adorecordset.h"
#include "core/storage/datastore.h"
#include "dbtestutil.h"
#include "testdatabase.h"

using dbtest::QueryInt;
using dbtest::QueryText;

namespace {

// One path segment. A row's path is its parent's path plus its own segment, so feed 41 in
// top-level folder 3 has P(3) + P(41).
std::string P(int id) {
    return CDataStore::FormatPathId(id);
}

// Every row's path and parent, to compare a whole table before and after.
std::map<int, std::pair<std::string, int>> Paths() {
    std::map<int, std::pair<std::string, int>> out;
    CAdoRecordset rs(TestDatabase());
    EXPECT_TRUE(rs.Open("select ID,path,parent_id from tbl_Blog"));
    while (!rs.IsEOF()) {
        // Declared inside the loop so that a column that yields no value reads as 0 or empty, not
        // as the previous row's value.
        int id = 0, parent = 0;
        std::string path;
        rs.GetInt("ID", &id);
        rs.GetString("path", &path);
        rs.GetInt("parent_id", &parent);
        out[id] = {path, parent};
        rs.MoveNext();
    }
    return out;
}

// Each test gets its own database from the base class, so the same ids can be used again from test
// to test.
class TreeTest : public dbtest::DatabaseTest {
protected:
    // Inserts through InsertBlog with the given id (ids must rise).
    int Add(int id, int parent, int isfolder, const std::string& title = {}) {
        // SQLite gives an AUTOINCREMENT row one more than the larger of seq and the highest rowid
        // in the table. Storing id - 1 therefore yields id (40 gives 41), but just while id is
        // above the rows already there. The old entry goes first because sqlite_sequence has no
        // unique key on name and would keep both.
        EXPECT_TRUE(ExecuteSql("delete from sqlite_sequence where name='tbl_Blog'"));
        EXPECT_TRUE(
            ExecuteSql("insert into sqlite_sequence(name,seq) values('tbl_Blog',?)", {id - 1}));
        CBlogNode node;
        node.parent_id = parent;
        node.isfolder = isfolder;
        node.title = title.empty() ? "n" + std::to_string(id) : title;
        node.xml_url = "http://example.invalid/feed/" + std::to_string(id);
        EXPECT_TRUE(TestStore().InsertBlog(&node));
        EXPECT_EQ(node.id, id);
        return node.id;
    }
    // The first `unread` items stay unread and the rest are marked read: (101, 1, 1) inserts two
    // and marks the second. An ASSERT here leaves this helper but not the calling test.
    void AddItems(int blogId, int unread, int read) {
        for (int i = 0; i < unread + read; ++i) {
            CBlogItem item;
            item.blog_id = blogId;
            item.title = "t";
            item.downdate = m_now;
            ASSERT_TRUE(TestStore().InsertItem(&item));
            if (i >= unread) {
                int id = 0;
                // Must come straight after InsertItem, since another insert in between would
                // change the last identity.
                ASSERT_TRUE(TestStore().GetLastIdentity(&id));
                ASSERT_TRUE(TestStore().SetItemRead(id, 1));
            }
        }
    }
    // Folder 1 {feed 2, folder 3 {feed 5}}, folder 10 {feed 11, folder 100
    // {feed 101}}, feed 20. The children of 1 have paths that contain the
    // digits of 10's path at an unaligned place.
    void BuildTrap() {
        // Parents come before their children because InsertBlog builds a path from the parent's
        // row, and the ids rise as Add requires.
        Add(1, 0, 1);
        Add(2, 1, 0);
        Add(3, 1, 1);
        Add(5, 3, 0);
        Add(10, 0, 1);
        Add(11, 10, 0);
        Add(20, 0, 0);
        Add(100, 10, 1);
        Add(101, 100, 0);
    }
};

TEST(TreePath, SegmentsAreTenDigits) {
    EXPECT_EQ(P(1), "0000000001");
    EXPECT_EQ(P(25), "0000000025");
    EXPECT_EQ(P(1234567890), "1234567890");
}

TEST_F(TreeTest, InsertWritesIdAndPath) {
    Add(3, 0, 1, "folder");
    Add(41, 3, 0, "feed");
    std::string path;
    ASSERT_TRUE(TestStore().GetBlogPath(41, &path));
    EXPECT_EQ(path, P(3) + P(41));
    // The fixed width makes depth a division: 20 characters are two levels.
    EXPECT_EQ(path.size() / 10, 2u);
    // A parent that does not exist: own segment only.
    Add(50, 999, 0);
    ASSERT_TRUE(TestStore().GetBlogPath(50, &path));
    EXPECT_EQ(path, P(50));
    // New rows have full default dates, usable in date arithmetic.
    EXPECT_EQ(QueryText("select updatetime from tbl_Blog where ID=41"), "1900-01-01 00:00:00");
    // SQLite's datetime() returns NULL for text it can't read as a date, so a malformed default
    // would fail here.
    EXPECT_EQ(QueryText("select datetime(lasttime,'+1 minutes') from tbl_Blog where ID=41"),
              "1900-01-01 00:01:00");
    EXPECT_FALSE(TestStore().GetBlogPath(77, &path));
}

TEST_F(TreeTest, InsertThatFailsLeavesNoRow) {
    CBlogNode node;
    node.title = "x";
    // The trigger fires on an update of path, not on the insert. The row is therefore already in
    // the table when the failure comes, and InsertBlog has to take it back and leave node.id at 0.
    ASSERT_TRUE(
        ExecuteSql("create trigger nopath before update of path on tbl_Blog begin "
                   "select raise(abort,'no'); end"));
    EXPECT_FALSE(TestStore().InsertBlog(&node));
    EXPECT_EQ(node.id, 0);
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog"), 0);
}

TEST_F(TreeTest, GetBlogReadsTheRowAndFailsForMissing) {
    CBlogNode in;
    in.title = "it's 博客";
    in.description = "d";
    in.web_url = "http://w";
    in.xml_url = "http://x";
    in.copyright = "c";
    in.myuser = "u";
    ASSERT_TRUE(TestStore().InsertBlog(&in));
    CBlogNode out;
    // The id is the input of GetBlog and the other fields are its output. A missing row must leave
    // those fields as the caller set them, which the "kept" title shows.
    out.id = in.id;
    ASSERT_TRUE(TestStore().GetBlog(&out));
    EXPECT_EQ(out.title, in.title);
    EXPECT_EQ(out.web_url, "http://w");
    EXPECT_EQ(out.xml_url, "http://x");
    EXPECT_EQ(out.copyright, "c");
    EXPECT_EQ(out.myuser, "u");
    EXPECT_EQ(out.lasttime, CDateTime::DefaultDate());
    CBlogNode missing;
    missing.id = 999;
    missing.title = "kept";
    EXPECT_FALSE(TestStore().GetBlog(&missing));
    EXPECT_EQ(missing.title, "kept");
}

TEST_F(TreeTest, UpdatesOfOneRow) {
    Add(1, 0, 0);
    // A second row shows whether an update reaches beyond the id it was given.
    Add(2, 0, 0);
    CBlogNode node;
    node.id = 1;
    ASSERT_TRUE(TestStore().GetBlog(&node));
    node.title = "new";
    node.lasttime = CDateTime(2026, 5, 6, 7, 8, 9);
    ASSERT_TRUE(TestStore().UpdateBlog(&node));
    // lasttime comes from the node, while updatetime is stamped with the current time by
    // UpdateBlog itself.
    EXPECT_EQ(QueryText("select title||'|'||lasttime||'|'||updatetime from tbl_Blog where ID=1"),
              "new|2026-05-06 07:08:09|" + FormatSqlDate(m_now));
    // The clock moves first, so that the stamp of TouchBlog can be told from the time set up by
    // the fixture.
    SetNow(CDateTime(2026, 12, 17, 1, 2, 3));
    ASSERT_TRUE(TestStore().TouchBlog(2));
    EXPECT_EQ(QueryText("select updatetime from tbl_Blog where ID=2"), "2026-12-17 01:02:03");
    ASSERT_TRUE(TestStore().SetBlogOwner("owner", 2));
    ASSERT_TRUE(TestStore().RenameBlog("o'k", 2));
    EXPECT_EQ(QueryText("select myuser||'|'||title from tbl_Blog where ID=2"), "owner|o'k");
    EXPECT_EQ(QueryText("select title from tbl_Blog where ID=1"), "new");
}

TEST_F(TreeTest, FindBlogByXmlUrlIgnoresCase) {
    Add(1, 0, 0);
    BOOL exists = 7;
    ASSERT_TRUE(TestStore().FindBlogByXmlUrl("HTTP://EXAMPLE.INVALID/FEED/1", &exists));
    EXPECT_TRUE(exists);
    ASSERT_TRUE(TestStore().FindBlogByXmlUrl("http://example.invalid/feed/2", &exists));
    EXPECT_FALSE(exists);
    CloseDatabase();
    // 7 is neither TRUE nor FALSE, so finding it unchanged proves that a failed query writes no
    // answer. The caller must look at the return value before using exists.
    exists = 7;
    EXPECT_FALSE(TestStore().FindBlogByXmlUrl("x", &exists));
    EXPECT_EQ(exists, 7);
}

TEST_F(TreeTest, SubtreeIsAPrefixMatch) {
    BuildTrap();
    // The trap: 1's child 2 has a path that contains 10's path.
    ASSERT_NE((P(1) + P(2)).find(P(10)), std::string::npos);
    std::vector<DWORD> ids;
    ASSERT_TRUE(TestStore().GetBlogIds(10, &ids));
    // Folder 100 lies in the subtree too but is left out, because GetBlogIds lists feeds and not
    // folders.
    EXPECT_EQ(ids, (std::vector<DWORD>{11, 101}));
    ids.clear();
    ASSERT_TRUE(TestStore().GetBlogIds(1, &ids));
    EXPECT_EQ(ids, (std::vector<DWORD>{2, 5}));
    ids.clear();
    // Id 0 has no row and stands for the whole tree, and -1 below gives the same five feeds. An id
    // that is merely missing, such as 55, fails and leaves the list alone.
    ASSERT_TRUE(TestStore().GetBlogIds(0, &ids));
    EXPECT_EQ(ids, (std::vector<DWORD>{20, 2, 5, 11, 101}));  // by parent, then title
    ids.clear();
    ASSERT_TRUE(TestStore().GetBlogIds(-1, &ids));
    EXPECT_EQ(ids.size(), 5u);
    ids = {7};
    EXPECT_FALSE(TestStore().GetBlogIds(55, &ids));
    EXPECT_EQ(ids, (std::vector<DWORD>{7}));
}

TEST_F(TreeTest, DeleteSubtreeTakesExactlyTheSubtree) {
    BuildTrap();
    AddItems(2, 2, 0);
    AddItems(5, 1, 0);
    AddItems(11, 3, 0);
    AddItems(101, 1, 1);
    // The snapshot minus the four deleted rows must equal the table afterwards, which catches both
    // a row too many and a changed path in a surviving row.
    auto before = Paths();
    std::vector<DWORD> deleted;
    ASSERT_TRUE(TestStore().DeleteBlogSubtree(10, &deleted));
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<DWORD>{10, 11, 100, 101}));
    auto after = Paths();
    for (int id : {10, 11, 100, 101}) before.erase(id);
    EXPECT_EQ(after, before);
    // Folder 1's feeds keep their items; 10's are gone.
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem where blog_id in (2,5)"), 3);
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem"), 3);
    // Missing node: FALSE and nothing touched.
    deleted.clear();
    EXPECT_FALSE(TestStore().DeleteBlogSubtree(10, &deleted));
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog"), 5);
}

TEST_F(TreeTest, DeleteSubtreeOfRowWithoutPathDeletesNothing) {
    BuildTrap();
    // An empty path is a prefix of every path, so deleting by it would empty the table. The call
    // has to fail with all nine rows still there.
    ASSERT_TRUE(ExecuteSql("update tbl_Blog set path='' where ID=10"));
    std::vector<DWORD> deleted;
    EXPECT_FALSE(TestStore().DeleteBlogSubtree(10, &deleted));
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog"), 9);
}

TEST_F(TreeTest, MoveFolderRewritesTheWholeSubtreeByPrefix) {
    BuildTrap();
    Add(110, 0, 1);  // a second top-level folder to move into
    auto before = Paths();
    // Folder 10 (with 11, 100, 101) under folder 110.
    ASSERT_TRUE(TestStore().MoveBlog(10, 110, FALSE));
    auto after = Paths();
    EXPECT_EQ(after[10], std::make_pair(P(110) + P(10), 110));
    EXPECT_EQ(after[11].first, P(110) + P(10) + P(11));
    EXPECT_EQ(after[100].first, P(110) + P(10) + P(100));
    EXPECT_EQ(after[101].first, P(110) + P(10) + P(100) + P(101));
    for (int id : {1, 2, 3, 5, 20, 110}) EXPECT_EQ(after[id], before[id]) << id;
    // Back to the top level.
    ASSERT_TRUE(TestStore().MoveBlog(10, 0, FALSE));
    EXPECT_EQ(Paths(), before);
    // Folder 3 (depth 2) to the top: its segment and its child's keep order.
    ASSERT_TRUE(TestStore().MoveBlog(3, 0, FALSE));
    after = Paths();
    EXPECT_EQ(after[3], std::make_pair(P(3), 0));
    EXPECT_EQ(after[5].first, P(3) + P(5));
    EXPECT_EQ(after[2], before[2]);
}

TEST_F(TreeTest, MoveFolderWhosePathRepeatsItsParentPrefix) {
    // 1 > 10 > 12: the old parent prefix (P(1)) also occurs unaligned inside
    // P(10)+P(12); a text replacement would damage the descendants.
    Add(1, 0, 1);
    Add(10, 1, 1);
    Add(12, 10, 0);
    Add(30, 0, 1);
    // The path of 12 is 000000000100000000100000000012. P(1) stands at offset 0 and again at
    // offset 19, across the border of the last two segments, so just the first ten characters may
    // be exchanged.
    ASSERT_TRUE(TestStore().MoveBlog(10, 30, FALSE));
    auto after = Paths();
    EXPECT_EQ(after[10].first, P(30) + P(10));
    EXPECT_EQ(after[12].first, P(30) + P(10) + P(12));
}

TEST_F(TreeTest, MoveIntoOwnSubtreeIsRefused) {
    BuildTrap();
    auto before = Paths();
    // Putting a folder below itself would cut the branch off from the top level. A descendant as
    // target, the folder itself and a missing id all fail, and the snapshot shows that nothing was
    // written before the refusal.
    EXPECT_FALSE(TestStore().MoveBlog(10, 100, FALSE));
    EXPECT_FALSE(TestStore().MoveBlog(10, 10, FALSE));
    EXPECT_FALSE(TestStore().MoveBlog(999, 0, FALSE));
    EXPECT_EQ(Paths(), before);
    // Moving folder 1 under 10 is fine although 1's children's paths contain 10's.
    EXPECT_TRUE(TestStore().MoveBlog(1, 10, FALSE));
    EXPECT_EQ(Paths()[5].first, P(10) + P(1) + P(3) + P(5));
}

TEST_F(TreeTest, MoveFeed) {
    BuildTrap();
    // The last argument is TRUE for a feed and FALSE in the folder moves above.
    ASSERT_TRUE(TestStore().MoveBlog(2, 100, TRUE));
    EXPECT_EQ(Paths()[2], std::make_pair(P(10) + P(100) + P(2), 100));
    ASSERT_TRUE(TestStore().MoveBlog(2, 0, TRUE));
    EXPECT_EQ(Paths()[2], std::make_pair(P(2), 0));
}

TEST_F(TreeTest, EnumBlogTreeOrderAndStop) {
    Add(1, 0, 0, "b");
    Add(2, 0, 1, "A");
    Add(3, 2, 0, "a2");
    Add(4, 2, 0, "a1");
    Add(5, 0, 1, "Z folder");
    std::vector<std::string> seen;
    int parentOfA1 = 0;
    // The handle returned for a node is passed as parent to the calls for its children. Returning
    // the id as the handle lets the test see that "a1" was visited below row 2.
    auto cb = [&](CBlogNode* n, TreeHandle parent, void* ctx) -> TreeHandle {
        EXPECT_EQ(ctx, &seen);
        seen.push_back(n->title);
        if (n->title == "a1") parentOfA1 = static_cast<int>(reinterpret_cast<intptr_t>(parent));
        if (n->title == "A") {
            EXPECT_EQ(n->childnum, 2);
        }
        return reinterpret_cast<TreeHandle>(static_cast<intptr_t>(n->id));
    };
    ASSERT_TRUE(TestStore().EnumBlogTree(cb, 0, nullptr, &seen));
    // Folders come before feeds on the same level and titles decide within each group, so "Z
    // folder" precedes "b". The children of a folder follow it directly.
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "a1", "a2", "Z folder", "b"}));
    EXPECT_EQ(parentOfA1, 2);
    // A null handle for A stops the descent below it.
    seen.clear();
    auto stop = [&](CBlogNode* n, TreeHandle, void*) -> TreeHandle {
        seen.push_back(n->title);
        return n->title == "A" ? nullptr : reinterpret_cast<TreeHandle>(1);
    };
    ASSERT_TRUE(TestStore().EnumBlogTree(stop, 0, nullptr, nullptr));
    // Only the branch below "A" is skipped; its siblings are still visited.
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "Z folder", "b"}));
    // One level.
    seen.clear();
    ASSERT_TRUE(TestStore().EnumBlogChildren([&](CBlogNode* n) { seen.push_back(n->title); }, 2));
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2"}));
    // A null callback is allowed.
    EXPECT_TRUE(TestStore().EnumBlogTree(nullptr, 0, nullptr, nullptr));
}

TEST_F(TreeTest, EnumBlogTreeSurvivesAParentLoop) {
    Add(1, 0, 1, "a");
    Add(2, 1, 1, "b");
    // A damaged file whose parent links go round in a circle.
    Add(3, 0, 1, "c");
    ASSERT_TRUE(ExecuteSql("update tbl_Blog set parent_id=3 where ID=1"));
    // Row 4 is written directly because InsertBlog would give it a proper path, and the damaged
    // tree doesn't need one.
    ASSERT_TRUE(
        ExecuteSql("insert into tbl_Blog(ID,title,parent_id,isfolder,path) "
                   "values(4,'d',2,1,'x')"));
    ASSERT_TRUE(ExecuteSql("update tbl_Blog set parent_id=4 where ID=3"));
    ASSERT_TRUE(ExecuteSql("update tbl_Blog set parent_id=0 where ID=2"));
    ASSERT_TRUE(ExecuteSql("update tbl_Blog set parent_id=3 where ID=2"));
    // Now 3 > {1, 2}, 2 > 4, 4 > 3: a loop not reachable from 0.
    int calls = 0;
    auto cb = [&](CBlogNode*, TreeHandle, void*) -> TreeHandle {
        ++calls;
        return reinterpret_cast<TreeHandle>(1);
    };
    // The walk starts at 3 since the loop can't be reached from 0. The callback never returns
    // null, so nothing in the test ends the descent. With four rows, fewer than ten calls means
    // that the walk ended by itself.
    EXPECT_TRUE(TestStore().EnumBlogTree(cb, 3, nullptr, nullptr));
    EXPECT_LT(calls, 10);
    calls = 0;
    EXPECT_TRUE(TestStore().EnumBlogFolders([&](CBlogNode*, void*) { ++calls; }, nullptr, 3));
    EXPECT_LT(calls, 10);
}

TEST_F(TreeTest, EnumBlogFoldersGivesPathsAndSubfolderCounts) {
    BuildTrap();
    std::vector<std::pair<int, std::string>> seen;
    std::map<int, int> childnum;
    ASSERT_TRUE(TestStore().EnumBlogFolders(
        [&](CBlogNode* n, void*) {
            // EnumBlogFolders hands over the path in the description field, so a node from this
            // call doesn't carry the row's own description.
            seen.emplace_back(n->id, n->description);
            childnum[n->id] = n->childnum;
        },
        nullptr, 0));
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{
                        {1, P(1)}, {3, P(1) + P(3)}, {10, P(10)}, {100, P(10) + P(100)}}));
    // Folder 1 holds feed 2 and folder 3 but counts 1. EnumBlogTree differs: there childnum was 2
    // for a folder that held two feeds.
    EXPECT_EQ(childnum[1], 1);  // folders only
    EXPECT_EQ(childnum[100], 0);
}

TEST_F(TreeTest, FolderTreeMarkup) {
    const std::string head =
        "<?xml version=\"1.0\">\r\n<root>\r\n<folder name=\"博客树\" id=\"0\">\r\n";
    const std::string tail = "</folder>\r\n</root>";
    std::string xml;
    ASSERT_TRUE(TestStore().GetBlogFolderTreeXml(&xml));
    EXPECT_EQ(xml, head + tail);
    Add(1, 0, 1, "a<b&\"c'");
    Add(2, 1, 1, "sub");
    Add(3, 1, 0, "feed");
    Add(4, 0, 1, "b");
    ASSERT_TRUE(TestStore().GetBlogFolderTreeXml(&xml));
    // A folder with subfolders is written as an open element and one without as a closed item.
    // Feed 3 doesn't appear at all.
    EXPECT_EQ(xml, head +
                       "<folder name=\"a?b??c?\" id=\"1\">\r\n"
                       "<item name=\"sub\" id=\"2\" />\r\n"
                       "</folder>\r\n"
                       "<item name=\"b\" id=\"4\" />\r\n" +
                       tail);
}

TEST_F(TreeTest, DueFeeds) {
    // Clock at 12:00; the global interval is 30 minutes.
    const CDateTime threshold = m_now.AddMinutes(-30);
    struct Case {
        int id;
        int interval;
        int updatedMinutesAgo;
        int isfolder;
        bool due;
    };
    // Interval 0 means the global threshold, and both limits are inclusive: 30 minutes is due and
    // 29 is not. Case 4 is past the global 30 minutes but not its own 120, so its own interval
    // wins. Cases 8 and 9 are long overdue but are folders.
    const std::vector<Case> cases = {
        {1, 0, 31, 0, true},     {2, 0, 30, 0, true},    {3, 0, 29, 0, false},
        {4, 120, 90, 0, false},  {5, 120, 121, 0, true}, {6, 120, 120, 0, true},
        {7, 120, 119, 0, false}, {8, 0, 600, 1, false},  {9, 60, 600, 1, false},
    };
    for (const Case& c : cases) {
        Add(c.id, 0, c.isfolder);
        ASSERT_TRUE(ExecuteSql("update tbl_Blog set intervalTime=?,updatetime=? where ID=?",
                               {c.interval, m_now.AddMinutes(-c.updatedMinutesAgo), c.id}));
    }
    // A fresh feed with an interval of its own is due at once.
    Add(10, 0, 0);
    ASSERT_TRUE(TestStore().SetSubtreeInterval(10, 60));
    std::vector<DWORD> ids;
    ASSERT_TRUE(TestStore().GetDueBlogIds(threshold, &ids));
    std::vector<DWORD> expected;
    for (const Case& c : cases)
        if (c.due) expected.push_back(c.id);
    // The due cases are 1, 2, 5 and 6, so adding 10 at the end keeps the list in rising order for
    // the comparison with the sorted ids.
    expected.push_back(10);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, expected);
}

TEST_F(TreeTest, SubtreeInterval) {
    BuildTrap();
    ASSERT_TRUE(TestStore().SetSubtreeInterval(10, 45));
    int m = -1;
    for (int id : {10, 11, 100, 101}) {
        ASSERT_TRUE(TestStore().GetBlogInterval(id, &m));
        EXPECT_EQ(m, 45) << id;
    }
    // Rows 2, 3 and 5 have the digits of P(10) in their paths and must still keep interval 0.
    for (int id : {1, 2, 3, 5, 20}) {
        ASSERT_TRUE(TestStore().GetBlogInterval(id, &m));
        EXPECT_EQ(m, 0) << id;
    }
    // Unlike GetBlogIds, this call doesn't take 0 as the whole tree.
    EXPECT_FALSE(TestStore().SetSubtreeInterval(0, 5));
    EXPECT_FALSE(TestStore().SetSubtreeInterval(55, 5));
    EXPECT_FALSE(TestStore().GetBlogInterval(55, &m));
}

}  // namespace
