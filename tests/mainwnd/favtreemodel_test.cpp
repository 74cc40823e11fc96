// The favourites tree without a window, against a real database, a real
// Favorites folder and a real history store: the branches as built (hidden
// folders, a symbolic-link loop, letter case), the lists of every kind of
// node, deleting folders of each branch (a sibling whose name begins with
// the deleted one's, a link out of the Favorites folder, two levels of
// sub-folders), and the update rules of the menu.
#include "mainwnd/panes/favtreemodel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <set>

#include "core/app/commands.h"
#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/storage/favoritesstore.h"
#include "platform/shell.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"

namespace fs = std::filesystem;
using testfiles::CScopedEnv;
using testfiles::CTempDir;
using testfiles::ReadAll;
using testfiles::WriteText;

namespace {

// Plays both the tree's window and its question box. Requests from the model are carried out on
// the shared CTreeModel, while questions and shown lists are recorded for the tests to read.
class CFakeFavWindow : public IFavTreeHost, public IFavTreePrompt {
public:
    explicit CFakeFavWindow(CTreeModel& tree) : m_tree(tree) {}
    // Set by Build after construction, because the model itself needs this window as a constructor
    // argument. It must be set before an item is selected.
    CFavTreeModel* model = nullptr;
    // Goes straight back into the model, as a real tree control's selection event would, so a
    // selection the model asks for also updates its selected item and the list.
    void SelectTreeItem(HTREEITEM item) override { model->OnSelectionChanged(item); }
    void ExpandTreeItem(HTREEITEM item) override { m_tree.SetExpanded(item, true); }
    // Removes the item from the tree alone. The model has to drop its own node data, which
    // ExpectConsistent checks.
    void DeleteTreeItem(HTREEITEM item) override { m_tree.DeleteItem(item); }
    void TreeChanged() override { ++changes; }
    void ShowFavList(const CFavNodeData& node) override { shown.push_back(node.kind); }
    // Uses up one prepared answer per question. With none left it answers No, so a question a test
    // did not expect cannot delete anything.
    bool AskYesNo(const std::string& q) override {
        questions.push_back(q);
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<bool> answers;
    std::vector<std::string> questions;
    // Only the kind of each node is kept, in the order shown; the last entry is the list now on
    // view.
    std::vector<int> shown;
    int changes = 0;

private:
    CTreeModel& m_tree;
};

std::string ShortcutFileText(const std::string& address) {
    return "[InternetShortcut]\r\nURL=" + address + "\r\n";
}

// Gives each test its own program home, Favorites folder and history store. It does not build the
// model, so a test can fill the stores first.
class FavTreeModelTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.Open());
        m_dir = m_home.Dir();
        m_fav = m_dir / "Favorites";
        fs::create_directories(m_fav);
        // The store folder is given with its closing slash; paths of web nodes are later compared
        // in the same form.
        SetFavoritesStoreFolder(m_fav.string() + "/");
        ASSERT_TRUE(m_history.Open((m_dir / "History.sqlite").string()));
        // Read once and also handed to the model as its clock, so visits recorded at m_now minus
        // some seconds keep their age however long the test runs.
        m_now = std::time(nullptr);
    }
    void TearDown() override {
        m_home.Close();
        // The folder is set through a free function and would otherwise outlive the fixture and
        // reach the next test.
        SetFavoritesStoreFolder("");
    }

    // Returns the id that InsertFavFolder writes into the node. The same number is the kind of the
    // folder's tree node, which is why tests can call Find with it. Parent 0 puts the folder
    // directly under the branch.
    int Folder(const std::string& title, int parent = 0) {
        CFavFolderNode n;
        n.title = title;
        n.parent_id = parent;
        EXPECT_TRUE(TestStore().InsertFavFolder(&n));
        return n.id;
    }
    void Item(const std::string& title, int folder) {
        CListRow row;
        // The folder id travels in nSecond. An item saved with 0 is in no folder and is listed by
        // the branch node itself.
        row.nSecond = folder;
        row.strFirst = title;
        row.strSecond = "http://items.example/" + title;
        EXPECT_TRUE(TestStore().SaveFavItem(&row));
    }
    // The lambdas capture the fixture and are evaluated when the model calls them. The model lives
    // in the derived fixture, whose members are destroyed before these, so the captured stores
    // outlast it.
    CFavTreeSources Sources() {
        CFavTreeSources s;
        std::string fav;
        GetFavoritesFolder(fav);
        s.favoritesFolder = fav;
        s.history = [this] { return &m_history; };
        s.clock = [this] { return m_now; };
        s.savedPagesFolder = [this] { return (m_dir / "Saved").string(); };
        s.mediaFolder = [this] { return (m_dir / "Media").string(); };
        return s;
    }
    // Looks at direct children only and compares the text exactly, case included; 0 means there is
    // no such child.
    HTREEITEM Child(HTREEITEM parent, const std::string& text) const {
        for (HTREEITEM c : m_tree.GetChildren(parent))
            if (m_tree.Get(c)->text == text) return c;
        return 0;
    }
    // Keeps the tree's own order, so comparing the result with a list checks the sorting as well
    // as the names.
    std::vector<std::string> Texts(HTREEITEM parent) const {
        std::vector<std::string> t;
        for (HTREEITEM c : m_tree.GetChildren(parent)) t.push_back(m_tree.Get(c)->text);
        return t;
    }
    qvtest::CProgramHome m_home{"qv-favtree"};
    CScopedEnv m_registry{"QV_REGISTRY_DIR", "/nonexistent-qv-registry"};
    fs::path m_dir, m_fav;
    CHistoryStore m_history;
    std::time_t m_now = 0;
    CTreeModel m_tree;
    CFakeFavWindow m_window{m_tree};
};

// The model under test needs the sources made in SetUp.
class FavTreeBuiltTest : public FavTreeModelTest {
protected:
    // Call it after the test's folders, files and visits are in place, since CreateTree reads
    // them. Later changes need one of the model's reload calls.
    void Build() {
        m_built =
            std::make_unique<CFavTreeModel>(TestStore(), m_tree, m_window, m_window, Sources());
        // Comes before CreateTree, so that a selection made while the tree is being built finds
        // the model.
        m_window.model = m_built.get();
        m_built->CreateTree();
    }
    CFavTreeModel& M() { return *m_built; }
    void Select(HTREEITEM item) { m_built->OnSelectionChanged(item); }
    // Every item has its node data and no data is without its item.
    void ExpectConsistent() const {
        // Equal counts together with data found for every item make the match one to one: a stale
        // node left after a delete would raise the model's count above the tree's.
        EXPECT_EQ(m_built->GetNodeCount(), m_tree.GetCount());
        // A std::function, because the lambda calls itself and needs a named type to do so.
        std::function<void(HTREEITEM)> walk = [&](HTREEITEM at) {
            for (HTREEITEM c : m_tree.GetChildren(at)) {
                const CFavNodeData* d = m_built->GetNodeData(c);
                EXPECT_NE(d, nullptr) << m_tree.Get(c)->text;
                if (d) {
                    // The link must also hold backwards, from the data to the very item it was
                    // looked up by.
                    EXPECT_EQ(d->item, c);
                }
                walk(c);
            }
        };
        walk(TVI_ROOT);
    }
    // Takes a branch constant or a folder id from the database, and returns 0 when no node has
    // that kind.
    HTREEITEM Find(int kind) const { return m_built->FindFavNode(kind); }
    std::unique_ptr<CFavTreeModel> m_built;
};

// Each store is filled out of order or with something to be left out, so the expected lists check
// sorting and filtering together.
TEST_F(FavTreeBuiltTest, BuildsEveryBranchFromItsStore) {
    // Inserted as C, A, B and expected as A, B, C, so the order cannot come from the ids.
    const int c = Folder("C"), a = Folder("A");
    Folder("B");
    Folder("A2", a);
    Folder("C1", c);
    fs::create_directories(m_fav / "News" / "Sport");
    fs::create_directories(m_fav / "NewsArchive");
    // Differs from "News" only in case and is a folder of its own. The expected order News, news,
    // NewsArchive puts the two side by side before the longer name.
    fs::create_directories(m_fav / "news");
    // A name with a leading dot hides the folder and, with it, everything inside.
    fs::create_directories(m_fav / ".hidden" / "inside");
    // A link back to the Favorites folder is not a folder of its own.
    fs::create_directory_symlink(m_fav, m_fav / "News" / "loop");
    ASSERT_TRUE(m_history.RecordVisit("http://b.example/1", "B1", m_now - 5));
    ASSERT_TRUE(m_history.RecordVisit("http://a.example/1", "A1", m_now - 10));
    // Forty days at 86400 seconds each. Building the tree drops this visit from the store itself,
    // not just from the branch, as the FindVisit below shows.
    ASSERT_TRUE(m_history.RecordVisit("http://old.example/1", "", m_now - 40 * 86400));
    Build();
    CHistoryVisit old;
    EXPECT_FALSE(m_history.FindVisit("http://old.example/1", old)) << "kept no longer";

    const HTREEITEM root = m_tree.GetRoot();
    EXPECT_EQ(m_tree.Get(root)->text, "收藏夹");
    EXPECT_TRUE(m_tree.Get(root)->bold);
    EXPECT_TRUE(m_tree.IsExpanded(root));
    EXPECT_EQ(Texts(root), (std::vector<std::string>{"日记收藏夹", "网页收藏夹", "历史浏览夹",
                                                     "本地存储夹", "历史消息录"}));
    for (HTREEITEM b : m_tree.GetChildren(root)) {
        EXPECT_EQ(m_tree.Get(b)->textColour, kFavBranchColour);
        EXPECT_FALSE(M().GetNodeData(b)->leaf);
    }
    const HTREEITEM fav = Find(kFavKindBlogFav);
    EXPECT_EQ(Texts(fav), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Texts(Child(fav, "A")), std::vector<std::string>{"A2"});
    // The node of a favourites folder carries its database id as its kind.
    EXPECT_EQ(M().GetNodeData(Child(fav, "C"))->kind, c);

    const HTREEITEM web = Find(kFavKindWeb);
    EXPECT_EQ(M().GetNodeData(web)->path, m_fav.string() + "/");
    EXPECT_EQ(Texts(web), (std::vector<std::string>{"News", "news", "NewsArchive"}));
    EXPECT_EQ(Texts(Child(web, "News")), std::vector<std::string>{"Sport"});
    // The lookup takes the full path with its closing slash, at any depth below the branch.
    EXPECT_EQ(M().FindFavNodeByPath(m_fav.string() + "/News/Sport/", kFavKindWeb),
              Child(Child(web, "News"), "Sport"));
    // Paths are compared with their case, so "NEWS" finds neither "News" nor "news".
    EXPECT_EQ(M().FindFavNodeByPath(m_fav.string() + "/NEWS/", kFavKindWeb), 0u);

    const HTREEITEM history = Find(kFavKindHistory);
    EXPECT_EQ(Texts(history), std::vector<std::string>{"今天"});
    const HTREEITEM today = Child(history, "今天");
    // Sites are sorted by name: b.example was recorded first and visited later, yet comes second.
    EXPECT_EQ(Texts(today), (std::vector<std::string>{"a.example", "b.example"}));
    EXPECT_EQ(m_tree.Get(today)->image, kFavImageHistoryPeriod);
    EXPECT_EQ(m_tree.Get(Child(today, "a.example"))->selectedImage, kFavImageHistorySiteSelected);
    // Period and site are joined by a backslash; the branch above them has no path of its own.
    EXPECT_EQ(M().GetHistoryPath(Child(today, "a.example")), "今天\\a.example");
    EXPECT_EQ(M().GetHistoryPath(history), "");

    EXPECT_EQ(Texts(Find(kFavKindLocal)), (std::vector<std::string>{"博客日记", "播客媒体"}));
    EXPECT_EQ(Texts(Find(kFavKindMessages)), (std::vector<std::string>{"文本留言", "文件留言"}));
    ExpectConsistent();
}

// ListNodeRows returns a status, not a count: 1 when a list was read, even an empty one, 0 when
// there was nothing to read from, and -1 for a node that has no list. The web folder below returns
// 1 with two rows.
TEST_F(FavTreeBuiltTest, ListsTheEntriesOfEveryKindOfNode) {
    const int a = Folder("A");
    Item("one", a);
    Item("loose", 0);
    fs::create_directories(m_fav / "Web");
    // A byte order mark, a lower-case section and a lower-case key must not keep the address from
    // being read.
    WriteText(m_fav / "Web" / "Good.url", "\xEF\xBB\xBF[internetshortcut]\r\nurl=http://good/\r\n");
    // A shortcut without an address is still listed, with an empty second column.
    WriteText(m_fav / "Web" / "NoAddress.url", "[InternetShortcut]\r\nIconIndex=0\r\n");
    WriteText(m_fav / "Web" / ".Hidden.url", ShortcutFileText("http://hidden/"));
    WriteText(m_fav / "Web" / "notes.txt", "x");
    fs::create_directories(m_dir / "Saved" / "sub");
    // Only "a.mht" should come through: .kx files are left out in either case, as are the dot
    // file, the sub-folder and the link made next.
    for (const char* f : {"x.kx", "X.KX", ".dot", "a.mht"}) WriteText(m_dir / "Saved" / f, "x");
    fs::create_symlink(m_dir / "Saved" / "a.mht", m_dir / "Saved" / "link.mht");
    ASSERT_TRUE(m_history.RecordVisit("http://h.example/p", "P", m_now - 5));
    CMessageInfo msg;
    // Type 1 puts the message in the text list; the file list is read as well and stays empty.
    msg.msgtype = 1;
    msg.mynote = "你好";
    ASSERT_TRUE(TestStore().InsertMessage(&msg));
    Build();

    auto list = [&](HTREEITEM item, std::vector<CListRow>& rows) {
        const CFavNodeData* node = M().GetNodeData(item);
        EXPECT_NE(node, nullptr);
        // -2 is this lambda's own value for an item without node data, distinct from the statuses
        // the model returns.
        return node ? M().ListNodeRows(*node, rows) : -2;
    };
    std::vector<CListRow> rows;
    for (HTREEITEM nothing : {m_tree.GetRoot(), Find(kFavKindLocal), Find(kFavKindMessages)}) {
        EXPECT_EQ(list(nothing, rows), -1);
        EXPECT_TRUE(rows.empty());
    }
    EXPECT_EQ(list(Find(a), rows), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].strFirst, "one");
    EXPECT_EQ(list(Find(kFavKindBlogFav), rows), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].strFirst, "loose");

    EXPECT_EQ(list(Child(Find(kFavKindWeb), "Web"), rows), 1);
    // Collected in a map, so the order in which the folder is read does not matter.
    std::map<std::string, std::string> links;
    for (const CListRow& r : rows) {
        // Rows carry the sort of entry in nFirst: -2 for a web link here, -7 for a saved page
        // below.
        EXPECT_EQ(r.nFirst, -2);
        links[r.strFirst] = r.strSecond;
    }
    EXPECT_EQ(links,
              (std::map<std::string, std::string>{{"Good", "http://good/"}, {"NoAddress", ""}}));

    EXPECT_EQ(list(Find(kFavKindSavedPages), rows), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].strFirst, "a.mht");
    EXPECT_EQ(rows[0].nFirst, -7);
    // For a local file the full path is in the third column.
    EXPECT_EQ(rows[0].strThird, (m_dir / "Saved" / "a.mht").string());
    EXPECT_EQ(list(Find(kFavKindMedia), rows), 0);  // the folder does not exist

    const HTREEITEM site = Child(Child(Find(kFavKindHistory), "今天"), "h.example");
    EXPECT_EQ(list(site, rows), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].strSecond, "http://h.example/p");
    // Visits are listed at a site, while the branch itself yields nothing although a visit exists.
    EXPECT_EQ(list(Find(kFavKindHistory), rows), 0);

    EXPECT_EQ(list(Find(kFavKindTextMessages), rows), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].strFirst.find("你好"), std::string::npos);
    EXPECT_EQ(list(Find(kFavKindFileMessages), rows), 1);
    EXPECT_TRUE(rows.empty());

    // Selecting a node hands it to the list.
    M().OnSelectionChanged(Find(kFavKindMedia));
    EXPECT_EQ(m_window.shown.back(), kFavKindMedia);
}

// "NewsArchive" begins with "News", so matching nodes by bare path prefix would take the sibling
// too. "out" links to a folder beyond Favorites, so following it would delete files there.
TEST_F(FavTreeBuiltTest, DeletingAWebFolderKeepsSiblingsAndWhatLinksPointTo) {
    fs::create_directories(m_fav / "News" / "Deep");
    fs::create_directories(m_fav / "NewsArchive");
    WriteText(m_fav / "News" / "a.url", ShortcutFileText("http://a/"));
    WriteText(m_fav / "News" / "Deep" / "b.url", ShortcutFileText("http://b/"));
    WriteText(m_fav / "NewsArchive" / "c.url", ShortcutFileText("http://c/"));
    fs::create_directories(m_dir / "Outside");
    WriteText(m_dir / "Outside" / "keep.txt", "keep");
    fs::create_directory_symlink(m_dir / "Outside", m_fav / "News" / "out");
    Build();
    const HTREEITEM web = Find(kFavKindWeb);
    const HTREEITEM news = Child(web, "News");
    const HTREEITEM archive = Child(web, "NewsArchive");

    Select(news);
    // First a refusal: the question is asked with the folder's name, and the files stay.
    m_window.answers = {false};
    EXPECT_FALSE(M().DeleteWebFavFolder());
    EXPECT_EQ(m_window.questions.back(), "确信要删除网页收藏夹: News 吗？");
    EXPECT_TRUE(fs::exists(m_fav / "News" / "a.url"));

    m_window.answers = {true};
    EXPECT_TRUE(M().DeleteWebFavFolder());
    EXPECT_FALSE(fs::exists(m_fav / "News"));
    // The link went with its folder, but what it pointed to is untouched.
    EXPECT_TRUE(fs::exists(m_dir / "Outside" / "keep.txt"));
    EXPECT_TRUE(fs::exists(m_fav / "NewsArchive" / "c.url"));
    // The selected node is gone, so the selection moves up to its parent.
    EXPECT_EQ(M().GetSelectedItem(), web);
    // The handle was taken before the deletion and must still lead to the sibling's data.
    ASSERT_NE(M().GetNodeData(archive), nullptr);
    EXPECT_EQ(Texts(web), std::vector<std::string>{"NewsArchive"});
    ExpectConsistent();
    // The sibling still lists its links.
    std::vector<CListRow> rows;
    EXPECT_EQ(M().ListNodeRows(*M().GetNodeData(archive), rows), 1);
    EXPECT_EQ(rows.size(), 1u);
}

// The chain is 顶层, 中间, 底层, each inside the one before. Deleting the first must take out all three,
// in the tree and in the database, and leave the folder beside it alone.
TEST_F(FavTreeBuiltTest, DeletingAFavouritesFolderDropsItsWholeBranch) {
    const int top = Folder("顶层");
    const int mid = Folder("中间", top);
    const int low = Folder("底层", mid);
    const int other = Folder("其他");
    Item("deep", low);
    Item("kept", other);
    Build();
    Select(Find(top));
    EXPECT_TRUE(M().CanEditFavFolder());
    m_window.answers = {true};
    EXPECT_TRUE(M().DeleteFavFolder());
    EXPECT_EQ(m_window.questions.back(), "确信要删除日记收藏夹: 顶层 吗？");
    for (int gone : {top, mid, low}) EXPECT_EQ(Find(gone), 0u);
    EXPECT_NE(Find(other), 0u);
    EXPECT_EQ(M().GetSelectedItem(), Find(kFavKindBlogFav));
    ExpectConsistent();
    std::string path;
    // Asks the database for the deepest folder, two levels below the deleted one; clearing only
    // the direct children would leave it behind.
    EXPECT_FALSE(TestStore().GetFavFolderPath(low, &path));
    std::vector<std::string> titles;
    EXPECT_TRUE(TestStore().GetFavItemList(&titles, nullptr, other));
    EXPECT_EQ(titles, std::vector<std::string>{"kept"});

    // The branch node itself cannot be deleted.
    Select(Find(kFavKindBlogFav));
    // Folders can be made under the branch node, but it has no folder record of its own to delete.
    EXPECT_FALSE(M().DeleteFavFolder());
}

// Deletion works from the bottom up: the first site leaves the period standing, the last one
// removes the period as well. Visits go from the store along with the nodes.
TEST_F(FavTreeBuiltTest, DeletingAHistoryFolderAndRefreshingTheBranch) {
    ASSERT_TRUE(m_history.RecordVisit("http://a.example/1", "", m_now - 5));
    ASSERT_TRUE(m_history.RecordVisit("http://b.example/1", "", m_now - 6));
    Build();
    const HTREEITEM history = Find(kFavKindHistory);
    // Not const, because the period's item is deleted during the test and a new one is made by the
    // reload.
    HTREEITEM today = Child(history, "今天");
    Select(Child(today, "a.example"));
    EXPECT_TRUE(M().CanDeleteHistoryFolder());
    EXPECT_TRUE(M().DeleteHistoryFolder());
    // Uses the handle from before the deletion: the period's item stays as long as it has a site.
    EXPECT_EQ(Texts(today), std::vector<std::string>{"b.example"});
    CHistoryVisit v;
    EXPECT_FALSE(m_history.FindVisit("http://a.example/1", v));
    // The last site of a period takes the period with it.
    Select(Child(today, "b.example"));
    EXPECT_TRUE(M().DeleteHistoryFolder());
    EXPECT_TRUE(Texts(history).empty());
    ExpectConsistent();

    // Recorded when the branch is already empty; the visit reaches the tree through ReloadHistory,
    // which also makes the period's node again.
    ASSERT_TRUE(m_history.RecordVisit("http://c.example/1", "", m_now - 7));
    Select(history);
    EXPECT_TRUE(M().CanRefreshHistory());
    M().ReloadHistory();
    today = Child(history, "今天");
    EXPECT_EQ(Texts(today), std::vector<std::string>{"c.example"});
    ExpectConsistent();
}

// The rules depend on the selected node alone, so each case selects an item and compares all five
// answers.
TEST_F(FavTreeBuiltTest, MenuUpdateRulesFollowTheSelectedNode) {
    const int a = Folder("A");
    fs::create_directories(m_fav / "W");
    ASSERT_TRUE(m_history.RecordVisit("http://a.example/1", "", m_now - 5));
    Build();
    struct Case {
        HTREEITEM item;
        // In the order of the checks in the loop. The row for 今天, for example, allows deleting and
        // refreshing history and nothing else.
        bool newFolder, edit, deleteWeb, deleteHistory, refreshHistory;
    };
    const HTREEITEM history = Find(kFavKindHistory);
    const Case cases[] = {
        {m_tree.GetRoot(), false, false, false, false, false},
        {Find(kFavKindBlogFav), true, false, false, false, false},
        {Find(a), true, true, false, false, false},
        {Find(kFavKindWeb), false, false, false, false, false},
        {Child(Find(kFavKindWeb), "W"), false, false, true, false, false},
        {history, false, false, false, false, true},
        {Child(history, "今天"), false, false, false, true, true},
        {Find(kFavKindSavedPages), false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(m_tree.Get(c.item)->text);
        Select(c.item);
        EXPECT_EQ(M().CanNewFavFolder(), c.newFolder);
        EXPECT_EQ(M().CanEditFavFolder(), c.edit);
        EXPECT_EQ(M().CanDeleteWebFavFolder(), c.deleteWeb);
        EXPECT_EQ(M().CanDeleteHistoryFolder(), c.deleteHistory);
        EXPECT_EQ(M().CanRefreshHistory(), c.refreshHistory);
    }
    // A delete command of the list and the node kinds that enable it; any other kind tried must
    // leave it disabled.
    struct Rule {
        UINT cmd;
        std::set<int> kinds;
    };
    // Positive kinds are folder ids, so 1 and 7 stand for two arbitrary favourites folders.
    const Rule rules[] = {{ID_DELETE_FAV_ITEMS, {1, 7}},
                          {ID_DELETE_HISTORY_ROWS, {-4}},
                          {ID_DELETE_WEB_FAVORITES, {-2}},
                          {ID_DELETE_LOCAL_FILES, {-7, -8}},
                          {ID_DELETE_MESSAGES, {-10, -11}}};
    // Five commands with nine kinds make 45 checks, so a command enabled for another branch's list
    // is caught too.
    for (const Rule& r : rules)
        for (int kind : {-11, -10, -8, -7, -4, -2, 0, 1, 7})
            EXPECT_EQ(IsFavListDeleteEnabled(r.cmd, kind), r.kinds.count(kind) > 0)
                << r.cmd << " " << kind;
}

// Changes made behind the model's back, one folder added to the database, one added to the disk
// and one removed from it, show up after the reloads.
TEST_F(FavTreeBuiltTest, ReloadsPickUpChangesAndKeepNoStaleNodes) {
    Folder("A");
    fs::create_directories(m_fav / "W");
    Build();
    Folder("B");
    fs::create_directories(m_fav / "X");
    // fs::remove deletes a folder only when it is empty, which this one is.
    fs::remove(m_fav / "W");
    M().ReloadFavFolders();
    M().ReloadWebFavorites();
    EXPECT_EQ(Texts(Find(kFavKindBlogFav)), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Texts(Find(kFavKindWeb)), std::vector<std::string>{"X"});
    // The web branch was reloaded last, and the selection ends on its top node, not on an item
    // that no longer exists.
    EXPECT_EQ(M().GetSelectedItem(), Find(kFavKindWeb));
    ExpectConsistent();
    M().ClearFavNodes(1);
    // Clearing drops the data of every node, not just that of the branch reloaded last.
    EXPECT_EQ(M().GetNodeCount(), 0u);
}

}  // namespace
