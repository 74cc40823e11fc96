// The organisers' stores without a window, on a real database and a real
// Favorites folder: the move menu's texts and ids, the rename rule, and the
// changes each store makes (the database or the folder checked after each),
// with the hostile names a user or a page can give.
#include "mainwnd/dialogs/organizerstore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "core/files/installdir.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/storage/favoritesstore.h"
#include "mainwnd/reading/webfavoriteadd.h"
#include "platform/shell.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"

namespace fs = std::filesystem;
using testfiles::CTempDir;
using testfiles::ReadAll;
using testfiles::WriteText;

namespace {

// Records what a store loads, as "parent/title" lines in order.
class CListSink : public IOrganizerSink {
public:
    // The parent's name is looked up before this folder's own is stored, and Name throws for an
    // unknown id, so a store has to report a parent before its children. A wrong order fails the
    // test instead of giving an odd row.
    void AddFolder(int parentId, int id, const std::string& title) override {
        rows.push_back("F " + Name(parentId) + "/" + title);
        names[id] = title;
    }
    // texts[0] is the title and must be present. The other columns follow it, joined with "|", so
    // tests can compare a whole row or cut it at the first "|".
    void AddItem(int folderId, int id, const std::vector<std::string>& texts) override {
        std::string line = "I " + Name(folderId) + "/" + texts[0];
        for (size_t i = 1; i < texts.size(); ++i) line += "|" + texts[i];
        rows.push_back(line);
        // Items are keyed by title alone, so when two folders hold the same title the one loaded
        // last wins.
        items[texts[0]] = id;
    }
    // Id 0 stands for the top level and has no entry in names. Its empty name is why top-level
    // rows start with "F /" or "I /".
    std::string Name(int id) const { return id == 0 ? "" : names.at(id); }
    // The map is walked in id order, so the lowest id with this title is returned, or -1 when no
    // folder has it.
    int FolderId(const std::string& title) const {
        for (const auto& [id, t] : names)
            if (t == title) return id;
        return -1;
    }
    std::vector<std::string> rows;
    std::map<int, std::string> names;
    std::map<std::string, int> items;
};

TEST(MoveMenuTest, IndentsByDepthWithAPlusForFoldersWithChildren) {
    // Each input is id, depth, has-children flag and title. The text gets three characters of
    // indent per depth: depth 1 gives "   C", depth 2 gives six spaces before B, and for A the
    // plus takes the middle one of the three.
    const std::vector<CMoveMenuEntry> menu =
        BuildMoveMenu("日记收藏夹", {{7, 1, true, "A"}, {8, 2, false, "B"}, {9, 1, false, "C"}});
    ASSERT_EQ(menu.size(), 4u);
    // Command ids count down from 64000, which belongs to the root entry, so the entry at index i
    // has id 64000 - i.
    const std::vector<std::pair<UINT, std::string>> expected = {
        {64000, "日记收藏夹"}, {63999, " + A"}, {63998, "      B"}, {63997, "   C"}};
    for (size_t i = 0; i < menu.size(); ++i) {
        EXPECT_EQ(menu[i].id, expected[i].first);
        EXPECT_EQ(menu[i].text, expected[i].second);
    }
    // The root entry maps to folder 0. The others carry the id they came with, not their place in
    // the menu.
    EXPECT_EQ(menu[0].folderId, 0);
    EXPECT_EQ(menu[2].folderId, 8);
    // More than a thousand folders still get distinct ids.
    std::vector<CMoveMenuFolder> many(1500, {1, 1, false, "x"});
    // The vector was filled with copies of one folder, so each gets its own id here to make the
    // last entry recognisable.
    for (int i = 0; i < 1500; ++i) many[i].id = i + 1;
    const std::vector<CMoveMenuEntry> big = BuildMoveMenu("r", many);
    // The root takes index 0, so folder 1500 sits at index 1500 and gets id 62500.
    EXPECT_EQ(big.back().id, 64000u - 1500u);
    EXPECT_EQ(big.back().folderId, 1500);
}

TEST(RenameRuleTest, TrimmedAndOnlyWhenItChangesSomething) {
    // An empty result means there is nothing to rename: the input is blank, or equals the old
    // title once trimmed. Quotes pass through unchanged.
    EXPECT_EQ(RenameTarget("旧", "  新 "), "新");
    EXPECT_EQ(RenameTarget("旧", "   "), "");
    EXPECT_EQ(RenameTarget("旧", ""), "");
    EXPECT_EQ(RenameTarget("旧", " 旧 "), "");
    EXPECT_EQ(RenameTarget("旧", "it's"), "it's");
}

// Gives each test its own program home with a database, and an empty Favorites folder inside that
// home.
class OrganizerStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // The home has to be open before its directory can be asked for, and the Favorites path is
        // built from that directory.
        ASSERT_TRUE(m_home.Open());
        m_dir = m_home.Dir();
        m_fav = m_dir / "Favorites";
        fs::create_directories(m_fav);
        SetFavoritesStoreFolder(m_fav.string() + "/");
    }
    void TearDown() override {
        m_home.Close();
        // The folder is set through a free function, so its value would outlive this fixture if it
        // were not reset here.
        SetFavoritesStoreFolder("");
    }
    // Reads one value as text. Each query must name its column "v". A failed query and an empty
    // result both give "", so the tests compare counts with "0", which a failure cannot produce.
    static std::string Sql1(const std::string& sql, const CSqlParams& params = {}) {
        CAdoRecordset rs(TestDatabase());
        std::string v;
        if (rs.Open(sql, params) && !rs.IsEOF()) rs.GetString("v", &v);
        return v;
    }
    // Inserts a group or a feed and returns the id that InsertBlog wrote into the node. A group
    // gets no address or description.
    int Blog(const std::string& title, int parent, bool group, const std::string& owner = "") {
        CBlogNode n;
        n.title = title;
        n.parent_id = parent;
        n.isfolder = group ? 1 : 0;
        n.xml_url = group ? "" : "http://feeds.example/" + title;
        n.myuser = owner;
        n.description = group ? "" : title + " 描述";
        // EXPECT is used because a gtest ASSERT returns without a value, which does not compile in
        // a function returning int.
        EXPECT_TRUE(TestStore().InsertBlog(&n));
        return n.id;
    }

    qvtest::CProgramHome m_home{"qv-organizer"};
    testfiles::CScopedEnv m_registry{"QV_REGISTRY_DIR", "/nonexistent-qv-registry"};
    fs::path m_dir, m_fav;
};

TEST_F(OrganizerStoreTest, FavouritesFoldersAndItems) {
    CFavOrganizerStore store(TestStore());
    int c = 0, a = 0, b = 0;
    // C is created before A, so the load order checked below shows sorting by title and not by
    // creation.
    ASSERT_TRUE(store.CreateFolder(0, "C", &c));
    ASSERT_TRUE(store.CreateFolder(0, "A", &a));
    ASSERT_TRUE(store.CreateFolder(a, "B", &b));
    CListRow row;
    // nSecond holds the id of the containing folder, with 0 for the top level; strFirst is the
    // title and strSecond the address.
    row.nSecond = b;
    row.strFirst = "深处";
    row.strSecond = "http://deep/";
    ASSERT_TRUE(TestStore().SaveFavItem(&row));
    row.nSecond = 0;
    row.strFirst = "外面";
    row.strSecond = "http://out/";
    ASSERT_TRUE(TestStore().SaveFavItem(&row));

    CListSink sink;
    ASSERT_TRUE(store.Load(sink));
    // Five rows are three folders and two items. The walk goes depth first: a folder's subfolders
    // come before its own items, and top-level items come last.
    ASSERT_EQ(sink.rows.size(), 5u);
    EXPECT_EQ(sink.rows[0], "F /A");
    EXPECT_EQ(sink.rows[1], "F A/B");
    // rfind with start position 0 is a "starts with" test, so the columns after the title are left
    // open.
    EXPECT_EQ(sink.rows[2].rfind("I B/深处|", 0), 0u) << sink.rows[2];
    EXPECT_EQ(sink.rows[3], "F /C");
    EXPECT_EQ(sink.rows[4].rfind("I /外面|", 0), 0u) << sink.rows[4];

    const std::vector<CMoveMenuEntry> menu = BuildMoveMenu("日记收藏夹", store.MenuFolders());
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[1].text, " + A");
    EXPECT_EQ(menu[2].text, "      B");
    EXPECT_EQ(menu[3].text, "   C");

    // A title with a quote, "/" and ".." is a database title like any other.
    for (const char* title : {"it's", "a/b", "..", "C"}) {
        // RenameFolder takes the title by non-const reference, because a store may hand back the
        // name it really stored. The literal therefore needs a copy, and the last title, "C",
        // restores the original.
        std::string t = title;
        ASSERT_TRUE(store.RenameFolder(c, t));
        EXPECT_EQ(Sql1("select title as v from tbl_Fav where id=?", {c}), title);
    }
    std::string root = "x";
    // Folder 0 is the top level and has no row of its own, so a rename of it must be refused.
    EXPECT_FALSE(store.RenameFolder(0, root));

    const int deep = sink.items.at("深处"), out = sink.items.at("外面");
    // Moving this item into C takes it out of the top level; it then has to survive the deletion
    // of A below.
    ASSERT_TRUE(store.MoveItem(out, c));
    EXPECT_EQ(Sql1("select fav_id as v from tbl_FavItem where id=?", {out}), std::to_string(c));
    ASSERT_TRUE(store.DeleteFolder(a));
    // Deleting A also takes its child B, which leaves C as the one remaining folder. The item
    // inside B goes too.
    EXPECT_EQ(Sql1("select count(*) as v from tbl_Fav"), "1");
    EXPECT_EQ(Sql1("select count(*) as v from tbl_FavItem where id=?", {deep}), "0");
    ASSERT_TRUE(store.DeleteItem(out));
    EXPECT_EQ(Sql1("select count(*) as v from tbl_FavItem"), "0");
}

TEST_F(OrganizerStoreTest, BlogGroupsAndFeeds) {
    // Alice is a known user with a nickname and bob is not, so the two feeds cover both forms of
    // the owner column: the nickname when there is one, the plain user name otherwise.
    CUserInfo alice;
    alice.myuser = "alice";
    alice.nickname = "爱丽丝";
    ASSERT_TRUE(TestStore().InsertUser(&alice));
    const int news = Blog("新闻", 0, true);
    const int tech = Blog("科技", news, true);
    const int feed = Blog("博客一", tech, false, "alice");
    const int loose = Blog("博客二", 0, false, "bob");
    CBlogOrganizerStore store(TestStore());
    CListSink sink;
    ASSERT_TRUE(store.Load(sink));
    EXPECT_EQ(sink.rows, (std::vector<std::string>{"F /新闻", "F 新闻/科技",
                                                   "I 科技/博客一|爱丽丝|博客一 描述",
                                                   "I /博客二|bob|博客二 描述"}));
    const std::vector<CMoveMenuEntry> menu = BuildMoveMenu("博客树", store.MenuFolders());
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[1].text, " + 新闻");
    EXPECT_EQ(menu[2].text, "      科技");

    int group = 0;
    ASSERT_TRUE(store.CreateFolder(tech, "新建博客组", &group));
    // A created group must be marked as a folder, since feeds and groups share tbl_Blog and differ
    // by this flag.
    EXPECT_EQ(Sql1("select isfolder as v from tbl_Blog where id=?", {group}), "1");
    EXPECT_EQ(Sql1("select parent_id as v from tbl_Blog where id=?", {group}),
              std::to_string(tech));

    // Feeds to the top level and into a group.
    ASSERT_TRUE(store.MoveItem(feed, 0));
    EXPECT_EQ(Sql1("select parent_id as v from tbl_Blog where id=?", {feed}), "0");
    // The feed now lies at 新闻/科技/新建博客组, three groups deep, so the delete that follows has to reach
    // through the whole subtree and not just direct children.
    ASSERT_TRUE(store.MoveItem(loose, group));
    // A group delete takes everything under it.
    ASSERT_TRUE(store.DeleteFolder(news));
    for (int gone : {news, tech, group, loose})
        EXPECT_EQ(Sql1("select count(*) as v from tbl_Blog where id=?", {gone}), "0") << gone;
    // This feed was moved to the top level before the delete, so it must remain.
    EXPECT_EQ(Sql1("select count(*) as v from tbl_Blog where id=?", {feed}), "1");
    // Id 0 is also the parent id of top-level rows. Taking it as a group to delete would sweep
    // away the whole tree.
    EXPECT_FALSE(store.DeleteFolder(0));
    ASSERT_TRUE(store.DeleteItem(feed));
    EXPECT_EQ(Sql1("select count(*) as v from tbl_Blog"), "0");
}

TEST_F(OrganizerStoreTest, WebFavoritesFolderWithHostileNames) {
    fs::create_directories(m_fav / "News" / "Deep");
    fs::create_directories(m_fav / "Other");
    fs::create_directories(m_fav / ".hidden");
    WriteText(m_fav / "News" / "a.url", "[InternetShortcut]\r\nURL=http://a/\r\n");
    // The same file name in two folders checks that links are told apart by their folder as well
    // as their title.
    WriteText(m_fav / "Other" / "a.url", "[InternetShortcut]\r\nURL=http://other-a/\r\n");
    WriteText(m_fav / "top.url", "[InternetShortcut]\r\nURL=http://top/\r\n");
    fs::create_directories(m_dir / "Outside");
    WriteText(m_dir / "Outside" / "keep.txt", "keep");
    // One link leads out of the Favorites folder and the other back to its root. Following the
    // second would make the walk go round in circles.
    fs::create_directory_symlink(m_dir / "Outside", m_fav / "News" / "out");
    fs::create_directory_symlink(m_fav, m_fav / "Other" / "loop");

    CWebFavOrganizerStore store(m_fav.string());
    CListSink sink;
    ASSERT_TRUE(store.Load(sink));
    // Neither symlink nor the hidden folder is listed. A link's title is its file name without
    // ".url", and its second column is the address read from the file.
    EXPECT_EQ(sink.rows,
              (std::vector<std::string>{"F /News", "F News/Deep", "I News/a|http://a/", "F /Other",
                                        "I Other/a|http://other-a/", "I /top|http://top/"}));
    const int news = sink.FolderId("News"), other = sink.FolderId("Other");
    const std::vector<CMoveMenuEntry> menu = BuildMoveMenu("网页收藏夹", store.MenuFolders());
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[1].text, " + News");
    EXPECT_EQ(menu[1].folderId, news);

    struct Rename {
        const char* typed;
        bool ok;
        // The name the folder bears after the step, which for a refused rename is the one it had
        // before.
        const char* stored;
    };
    // The cases run in order on the same folder. The refused ones come first, while it is still
    // called News; the last one gives that name back for the steps below.
    const Rename renames[] = {
        {"Other", false, "News"},    // taken: nothing is merged or replaced
        {"top.url", false, "News"},  // taken by a file
        {"../escape", true, "escape"}, {"a/b", true, "a b"}, {"..", true, "_"},
        {"News", true, "News"},
    };
    for (const Rename& r : renames) {
        SCOPED_TRACE(r.typed);
        std::string title = r.typed;
        // Comparing with FALSE turns the BOOL result into a bool that can be matched with the
        // expected one.
        EXPECT_EQ(store.RenameFolder(news, title) != FALSE, r.ok);
        if (r.ok) {
            EXPECT_EQ(title, r.stored);
        }
        // The disk and the store's own idea of the path must agree after each step, also after a
        // refusal.
        EXPECT_TRUE(fs::is_directory(m_fav / r.stored));
        EXPECT_EQ(store.PathOf(news), m_fav.string() + "/" + r.stored + "/");
    }
    EXPECT_TRUE(fs::exists(m_fav / "Other" / "a.url"));
    // Taken literally, "../escape" under Favorites would have ended up here, one level above it.
    EXPECT_FALSE(fs::exists(m_dir / "escape"));
    // Two links are called "a"; the sink kept the id of the later one, in Other. Its path must
    // still start inside the Favorites folder.
    EXPECT_EQ(store.PathOf(sink.items.at("a")).find(m_fav.string() + "/"), 0u);

    // Moving a link onto a taken name keeps both.
    ASSERT_TRUE(store.MoveItem(sink.items.at("top"), other));
    EXPECT_TRUE(fs::exists(m_fav / "Other" / "top.url"));
    int made = 0;
    ASSERT_TRUE(store.CreateFolder(other, "新建文件夹", &made));
    ASSERT_TRUE(fs::is_directory(m_fav / "Other" / "新建文件夹"));
    int again = 0;
    ASSERT_TRUE(store.CreateFolder(other, "新建文件夹", &again));
    // A second folder of the same name is not an error: it is created with "(1)" added and gets
    // its own entry.
    EXPECT_TRUE(fs::is_directory(m_fav / "Other" / "新建文件夹(1)"));
    // A folder made in this session is a move target too.
    const std::vector<CMoveMenuFolder> folders = store.MenuFolders();
    bool listed = false;
    for (const CMoveMenuFolder& f : folders) listed = listed || f.id == made;
    EXPECT_TRUE(listed);

    // Deleting a folder removes a link out of it, never what it points to.
    ASSERT_TRUE(store.DeleteFolder(news));
    EXPECT_FALSE(fs::exists(m_fav / "News"));
    EXPECT_TRUE(fs::exists(m_dir / "Outside" / "keep.txt"));
    // An id whose folder is gone gives an empty path, so a stale id cannot be turned into a place
    // on disk.
    EXPECT_EQ(store.PathOf(news), "");
    // The id from the first load still works after the move, because the store keeps the path
    // behind it up to date.
    ASSERT_TRUE(store.DeleteItem(sink.items.at("top")));
    EXPECT_FALSE(fs::exists(m_fav / "Other" / "top.url"));
    EXPECT_TRUE(fs::exists(m_fav / ".hidden"));
}

// A folder whose name (or whose row's id) begins another's: renaming,
// moving into and deleting the one never touches the other or what it
// holds. The database stores keep ids in their paths (folder 10 beside
// folder 1 and its folder 2, whose path holds "10" across its two parts);
// the Favorites folder keeps names ("News" beside "News 2", "News2" and
// "Newsroom").
TEST_F(OrganizerStoreTest, AFolderWhoseNameBeginsAnothersIsNeverTakenForIt) {
    CBlogOrganizerStore blogs(TestStore());
    CFavOrganizerStore favs(TestStore());
    // Both database stores run through the same steps. Adding an item is the one part that
    // differs, so each entry brings its own function for it.
    const struct {
        const char* name;
        IOrganizerStore* store;
        std::function<void(int folder, const std::string& title)> addItem;
    } stores[] = {
        {"blog tree", &blogs,
         [&](int folder, const std::string& title) { Blog(title, folder, false); }},
        {"favourites", &favs,
         [&](int folder, const std::string& title) {
             CListRow row;
             row.nSecond = folder;
             row.strFirst = title;
             row.strSecond = "http://fav.example/" + title;
             // A failed ASSERT in this lambda leaves the lambda and not the test, but the row
             // checks further down would then fail.
             ASSERT_TRUE(TestStore().SaveFavItem(&row));
         }},
    };
    for (const auto& st : stores) {
        SCOPED_TRACE(st.name);
        int news = 0, world = 0;
        ASSERT_TRUE(st.store->CreateFolder(0, "新闻", &news));
        ASSERT_TRUE(st.store->CreateFolder(news, "新闻世界", &world));
        // The fillers below count on consecutive ids, so this is checked before they are made.
        ASSERT_EQ(world, news + 1);
        // Fillers up to the id whose digits begin the first two ids' path.
        int next = world;
        while (next + 1 < news * 10) ASSERT_TRUE(st.store->CreateFolder(0, "x", &next));
        int news2 = 0;
        ASSERT_TRUE(st.store->CreateFolder(0, "新闻2", &news2));
        ASSERT_EQ(news2, news * 10);
        st.addItem(world, "里面");
        st.addItem(news2, "另一个");
        // Loads into a fresh sink each time, drops the fillers and cuts each row at its first "|".
        // A folder row has none, so find gives npos and substr keeps the row whole.
        auto rows = [&] {
            CListSink sink;
            EXPECT_TRUE(st.store->Load(sink));
            std::vector<std::string> kept;
            for (const std::string& r : sink.rows)
                if (r != "F /x") kept.push_back(r.substr(0, r.find('|')));
            return kept;
        };
        std::string renamed = "新闻二";
        ASSERT_TRUE(st.store->RenameFolder(news2, renamed));
        std::vector<std::string> all = rows();
        // The item under the first folder keeps its place, while the other one is listed under its
        // folder's new name.
        EXPECT_NE(std::find(all.begin(), all.end(), "I 新闻世界/里面"), all.end());
        EXPECT_NE(std::find(all.begin(), all.end(), "I 新闻二/另一个"), all.end());
        ASSERT_TRUE(st.store->DeleteFolder(news2));
        // Deleting folder 10 must leave folder 1, its child and the child's item alone, although
        // their path contains the digits "10".
        EXPECT_EQ(rows(),
                  (std::vector<std::string>{"F /新闻", "F 新闻/新闻世界", "I 新闻世界/里面"}));
        ASSERT_TRUE(st.store->DeleteFolder(news));
        EXPECT_TRUE(rows().empty());
        // The fillers are still in the table, since rows() merely hides them, so the tables are
        // emptied before the next pass.
        ASSERT_TRUE(ExecuteSql("delete from tbl_Blog", {}));
        ASSERT_TRUE(ExecuteSql("delete from tbl_Fav", {}));
        ASSERT_TRUE(ExecuteSql("delete from tbl_FavItem", {}));
    }

    // Each link has a title of its own, so the sink's title map can identify all four without one
    // replacing another.
    const std::pair<const char*, const char*> folders[] = {
        {"News", "a"}, {"News 2", "b"}, {"News2", "c"}, {"Newsroom", "d"}};
    for (const auto& [name, link] : folders) {
        fs::create_directories(m_fav / name);
        WriteText(m_fav / name / (std::string(link) + ".url"),
                  std::string("[InternetShortcut]\r\nURL=http://") + link + "/\r\n");
    }
    fs::create_directories(m_fav / "News" / "Deep");
    CWebFavOrganizerStore web(m_fav.string());
    CListSink sink;
    ASSERT_TRUE(web.Load(sink));
    const std::string root = m_fav.string() + "/";
    const int news = sink.FolderId("News"), deep = sink.FolderId("Deep");
    std::string to = "Old";
    ASSERT_TRUE(web.RenameFolder(news, to));
    // A rename has to rewrite the stored paths of everything below the folder. Matching on "News"
    // without the closing slash would also turn "News 2/b.url" into "Old 2/b.url".
    EXPECT_EQ(web.PathOf(news), root + "Old/");
    EXPECT_EQ(web.PathOf(deep), root + "Old/Deep/");
    EXPECT_EQ(web.PathOf(sink.items.at("a")), root + "Old/a.url");
    for (const auto& [name, link] : folders) {
        if (std::string(name) == "News") continue;
        EXPECT_EQ(web.PathOf(sink.FolderId(name)), root + name + "/") << name;
        EXPECT_EQ(web.PathOf(sink.items.at(link)), root + name + "/" + link + ".url") << name;
    }
    std::vector<std::string> menu;
    for (const CMoveMenuFolder& f : web.MenuFolders()) menu.push_back(f.title);
    // The menu is sorted by the current names: Old now comes after Newsroom, with its child Deep
    // directly behind it.
    EXPECT_EQ(menu, (std::vector<std::string>{"News 2", "News2", "Newsroom", "Old", "Deep"}));
    // Back to its name, which begins the others' again.
    to = "News";
    ASSERT_TRUE(web.RenameFolder(news, to));
    EXPECT_EQ(web.PathOf(sink.items.at("a")), root + "News/a.url");
    EXPECT_EQ(web.PathOf(sink.items.at("b")), root + "News 2/b.url");
    // Moves c from "News2" to "News 2", two names that differ by one space, so the later path
    // checks would show a mix-up.
    ASSERT_TRUE(web.MoveItem(sink.items.at("c"), sink.FolderId("News 2")));
    EXPECT_TRUE(fs::exists(m_fav / "News 2" / "c.url"));
    ASSERT_TRUE(web.DeleteFolder(news));
    EXPECT_FALSE(fs::exists(m_fav / "News"));
    // Deleting a folder also forgets the links in it, while the ids in the similarly named folders
    // keep their paths.
    EXPECT_EQ(web.PathOf(sink.items.at("a")), "");
    EXPECT_EQ(web.PathOf(sink.items.at("b")), root + "News 2/b.url");
    EXPECT_EQ(web.PathOf(sink.items.at("c")), root + "News 2/c.url");
    EXPECT_EQ(web.PathOf(sink.items.at("d")), root + "Newsroom/d.url");
    for (const char* name : {"News 2", "News2", "Newsroom"})
        EXPECT_EQ(web.PathOf(sink.FolderId(name)), root + name + "/") << name;
    ASSERT_TRUE(web.DeleteItem(sink.items.at("d")));
    EXPECT_FALSE(fs::exists(m_fav / "Newsroom" / "d.url"));
    EXPECT_TRUE(fs::exists(m_fav / "News 2" / "b.url"));
}

TEST_F(OrganizerStoreTest, AddedWebFavouritesStayInTheirFolder) {
    std::string written;
    ASSERT_TRUE(AddWebFavorite(m_fav.string(), "../x", "http://x.example/", &written));
    // The leading "../" is dropped from the title, so the file lands directly in the Favorites
    // folder.
    EXPECT_EQ(written, (m_fav / "x.url").string());
    ASSERT_TRUE(AddWebFavorite(m_fav.string(), "x", "http://x2.example/", &written));
    // A taken name gets a number instead of replacing the file. The address read back from x.url
    // below is still the first one.
    EXPECT_EQ(written, (m_fav / "x(1).url").string());
    std::string url;
    ASSERT_TRUE(ReadInternetShortcutUrl((m_fav / "x.url").string(), url));
    EXPECT_EQ(url, "http://x.example/");
    ASSERT_TRUE(AddWebFavorite(m_fav.string(), "  ", "http://Host.Example/p", &written));
    // A blank title falls back to the host of the address, in lower case and without the path.
    EXPECT_EQ(written, (m_fav / "host.example.url").string());
    // A blank address or an empty folder is refused.
    EXPECT_FALSE(AddWebFavorite(m_fav.string(), "t", " ", &written));
    EXPECT_FALSE(AddWebFavorite("", "t", "http://a/", &written));

    fs::create_directories(m_fav / "A" / "B");
    fs::create_directories(m_fav / ".h");
    fs::create_directory_symlink(m_fav, m_fav / "A" / "loop");
    std::vector<std::string> paths;
    const std::string xml = BuildWebFavFolderXml(m_fav.string(), paths);
    // A folder's id in the XML is its index in paths: B has id 2 and paths[2] is its directory.
    // The hidden folder and the looping symlink get no entry.
    EXPECT_EQ(paths, (std::vector<std::string>{m_fav.string() + "/", m_fav.string() + "/A/",
                                               m_fav.string() + "/A/B/"}));
    EXPECT_NE(xml.find("<folder name=\"B\" id=\"2\">"), std::string::npos);
    EXPECT_EQ(xml.find(".h"), std::string::npos);

    // Several folders side by side, each with one inside, names longer than
    // a short string holds: every folder listed once, in order, each path
    // whole (the walk went on over a list it had grown).
    const std::string tail(40, 'x');
    for (const char* name : {"C", "D", "E"})
        fs::create_directories(m_fav / (name + tail) / ("inner" + tail));
    // The same vector is passed again, and the expected list holds the root once, so the call must
    // replace the old contents and not append to them.
    const std::string more = BuildWebFavFolderXml(m_fav.string(), paths);
    const std::string root = m_fav.string() + "/";
    std::vector<std::string> expected = {root, root + "A/", root + "A/B/"};
    for (const char* name : {"C", "D", "E"}) {
        expected.push_back(root + name + tail + "/");
        expected.push_back(root + name + tail + "/inner" + tail + "/");
    }
    EXPECT_EQ(paths, expected);
    // Counting from the root at 0, A and B are 1 and 2, C and its inner folder 3 and 4, D's pair 5
    // and 6, E's pair 7 and 8. All three inner folders share a name, so id 8 pins the last one.
    EXPECT_NE(more.find("<folder name=\"inner" + tail + "\" id=\"8\">"), std::string::npos);
}

}  // namespace
