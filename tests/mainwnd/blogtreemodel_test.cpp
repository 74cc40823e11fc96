// The blog tree without a window, against a real database: captions and
// counts, lazy loading, the drag rules and moves (a drop into a group never
// opened, a drop on a group deleted meanwhile), delete and mark flows, the
// busy image, and a large tree.
#include "mainwnd/panes/blogtreemodel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files/installdir.h"
#include "core/storage/blogcounts.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/idqueuehelper.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadAll;

// The window's part: selecting and expanding report back at once, as the
// skinned tree does; answers to the questions are queued by the test.
class CFakeTreeWindow : public IBlogTreeHost, public IBlogTreePrompt {
public:
    explicit CFakeTreeWindow(CTreeModel& tree) : m_tree(tree) {}
    CBlogTreeModel* model = nullptr;
    void SelectTreeItem(HTREEITEM item) override { model->OnSelectionChanged(item); }
    void ExpandTreeItem(HTREEITEM item) override {
        if (m_tree.SetExpanded(item, true)) model->OnItemExpanded(item);
    }
    void DeleteTreeItem(HTREEITEM item) override { m_tree.DeleteItem(item); }
    void TreeChanged() override { ++changes; }
    void ShowFeedItems(int id) override { shown.push_back(id); }
    void ReloadFeedItems(int id) override { reloaded.push_back(id); }
    void ClearFeedItems() override { ++cleared; }
    bool AskYesNo(const std::string& q) override {
        questions.push_back(q);
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<bool> answers;
    std::vector<std::string> questions;
    std::vector<int> shown, reloaded;
    int cleared = 0, changes = 0;

private:
    CTreeModel& m_tree;
};

class BlogTreeModelTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.Open());
        m_dir = m_home.Dir();
        m_window.model = &m_model;
        m_model.SetImageBase(kOwnerPictureCount);
    }
    void TearDown() override { m_home.Close(); }

    int Add(const std::string& title, int parent, bool group, const std::string& owner = "") {
        CBlogNode n;
        n.title = title;
        n.parent_id = parent;
        n.isfolder = group ? 1 : 0;
        n.xml_url = group ? "" : "http://feeds.example/" + title;
        n.myuser = owner;
        EXPECT_TRUE(TestStore().InsertBlog(&n));
        return n.id;
    }
    int Group(const std::string& t, int parent = 0) { return Add(t, parent, true); }
    // A feed with total items of which unread are not read.
    int Feed(const std::string& t, int parent, int unread, int total,
             const std::string& owner = "") {
        const int id = Add(t, parent, false, owner);
        for (int i = 0; i < total; ++i) {
            CBlogItem item;
            item.blog_id = id;
            item.title = t + " item " + std::to_string(i);
            item.link = "http://feeds.example/" + t + "/" + std::to_string(i);
            item.downdate = CDateTime::Now();
            EXPECT_TRUE(TestStore().InsertItem(&item));
        }
        EXPECT_TRUE(
            ExecuteSql("update tbl_BlogItem set [read]=1 where blog_id=? and id in (select id from "
                       "tbl_BlogItem where blog_id=? order by id limit ?)",
                       {id, id, total - unread}));
        return id;
    }
    std::string Text(int id) {
        const CTreeItemData* d = m_tree.Get(m_model.FindBlogNode(id));
        return d ? d->text : "<none>";
    }
    bool Bold(int id) { return m_tree.Get(m_model.FindBlogNode(id))->bold; }
    int Image(int id) { return m_tree.Get(m_model.FindBlogNode(id))->image; }
    // What the skinned tree does on a drop: copy under the target, tell
    // the model, delete the source.
    HTREEITEM Drop(int feedId, int targetId) {
        const HTREEITEM source = m_model.FindBlogNode(feedId);
        const HTREEITEM target = m_model.FindBlogNode(targetId);
        const HTREEITEM copy = m_tree.CopyBranch(source, target, TVI_LAST);
        m_model.OnItemMoved(source, copy, target);
        m_tree.DeleteItem(source);
        return copy;
    }
    // Items in the tree that show the feed.
    int ItemsShowing(int id, HTREEITEM under = TVI_ROOT) {
        int n = 0;
        for (HTREEITEM c : m_tree.GetChildren(under)) {
            if (m_tree.Get(c)->data == id) ++n;
            n += ItemsShowing(id, c);
        }
        return n;
    }
    int ParentOf(int id) {
        CBlogNode row;
        row.id = id;
        return TestStore().GetBlog(&row) ? row.parent_id : -1;
    }
    int Base() const { return kOwnerPictureCount; }

    qvtest::CProgramHome m_home{"qv-blogtree"};
    fs::path m_dir;
    CTreeModel m_tree;
    CFakeTreeWindow m_window{m_tree};
    CIDQueue_Helper m_queue;
    CBlogTreeModel m_model{TestStore(), m_tree, m_window, m_window, m_queue};
};

}  // namespace

TEST_F(BlogTreeModelTest, CaptionsCountsBoldnessAndImages) {
    CUserInfo alice, odd, far;
    alice.myuser = "alice", alice.nickname = "爱丽丝", alice.pic = "12";
    odd.myuser = "odd", odd.nickname = "奇", odd.pic = "abc";
    far.myuser = "far", far.nickname = "远", far.pic = "150";
    for (CUserInfo* u : {&alice, &odd, &far}) ASSERT_TRUE(TestStore().InsertUser(u));

    const int news = Group("新闻");
    const int quiet = Group("安静");
    const int plain = Feed("科技", news, 2, 5);
    const int owned = Feed("日记", 0, 1, 3, "alice");
    const int read = Feed("旧闻", quiet, 0, 4);
    const int oddPic = Feed("杂谈", 0, 0, 0, "odd");
    const int farPic = Feed("远方", 0, 1, 1, "far");
    const int unknown = Feed("无名", 0, 1, 2, "nobody");  // owner not stored yet
    ASSERT_TRUE(m_model.BuildBlogTree());
    ASSERT_TRUE(m_model.ExpandBlogNode(news));
    ASSERT_TRUE(m_model.ExpandBlogNode(quiet));

    const HTREEITEM root = m_model.FindBlogNode(0);
    EXPECT_EQ(m_tree.Get(root)->text, "博客树");
    EXPECT_TRUE(m_tree.Get(root)->bold);
    EXPECT_EQ(m_tree.Get(root)->image, Base() + kBlogImageRoot);
    const struct {
        int id;
        const char* text;
        bool bold;
        int image;
    } cases[] = {
        {news, "新闻(2)", true, Base() + kBlogImageGroup},
        {quiet, "安静", false, Base() + kBlogImageGroup},
        {plain, "科技(2/5)", true, Base() + kBlogImageFeed},
        {owned, "(爱丽丝)日记(1/3)", true, 12},
        {read, "旧闻(0/4)", false, Base() + kBlogImageFeed},
        {oddPic, "(奇)杂谈(0/0)", false, 0},
        {farPic, "(远)远方(1/1)", true, Base() + kBlogImageFeed},
        {unknown, "无名(1/2)", true, Base() + kBlogImageFeed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(c.id), c.text);
        EXPECT_EQ(Bold(c.id), c.bold);
        EXPECT_EQ(Image(c.id), c.image);
    }
    EXPECT_EQ(m_tree.Get(m_model.FindBlogNode(news))->selectedImage,
              Base() + kBlogImageGroupSelected);
    // Groups come before every feed.
    const auto& top = m_tree.GetChildren(root);
    ASSERT_GE(top.size(), 2u);
    EXPECT_TRUE(m_model.GetNodeData(top[0])->isGroup);
    EXPECT_TRUE(m_model.GetNodeData(top[1])->isGroup);
}

TEST_F(BlogTreeModelTest, GroupsLoadTheirChildrenWhenFirstOpened) {
    const int outer = Group("外");
    const int inner = Group("内", outer);
    const int deep = Feed("深", inner, 1, 1);
    const int empty = Group("空");
    ASSERT_TRUE(m_model.BuildBlogTree());

    const HTREEITEM outerItem = m_model.FindBlogNode(outer);
    ASSERT_EQ(m_tree.GetChildCount(outerItem), 1);
    EXPECT_EQ(m_tree.Get(m_tree.GetChild(outerItem))->text, "正在加载...");
    EXPECT_TRUE(m_tree.HasButton(outerItem));
    EXPECT_FALSE(m_tree.HasButton(m_model.FindBlogNode(empty)));
    EXPECT_FALSE(m_model.GetNodeData(outerItem)->loaded);
    EXPECT_EQ(m_model.FindBlogNode(inner), 0u);
    // The counts of a group not opened yet include everything below it.
    EXPECT_EQ(Text(outer), "外(1)");
    // A refresh of a feed that has no item yet (two groups down, neither
    // opened) still recounts the group that shows: its new unread items
    // count at once, its read ones no more.
    ASSERT_TRUE(ExecuteSql("update tbl_BlogItem set [read]=1 where blog_id=?", {deep}));
    CBlogItem fresh;
    fresh.blog_id = deep;
    fresh.title = "新的";
    fresh.link = "http://feeds.example/深/new";
    fresh.downdate = CDateTime::Now();
    for (int i = 0; i < 3; ++i) {
        fresh.link += std::to_string(i);
        ASSERT_TRUE(TestStore().InsertItem(&fresh));
    }
    EXPECT_FALSE(m_model.RefreshBlogNode(deep, TRUE)) << "the feed itself has no item";
    EXPECT_EQ(Text(outer), "外(3)");
    EXPECT_TRUE(Bold(outer));
    ASSERT_TRUE(ExecuteSql("update tbl_BlogItem set [read]=1 where blog_id=?", {deep}));
    m_model.RefreshBlogNode(deep, TRUE);
    EXPECT_EQ(Text(outer), "外");
    EXPECT_FALSE(Bold(outer));
    // Without the recount nothing is touched.
    ASSERT_TRUE(ExecuteSql("update tbl_BlogItem set [read]=0 where blog_id=?", {deep}));
    m_model.RefreshBlogNode(deep, FALSE);
    EXPECT_EQ(Text(outer), "外");

    ASSERT_TRUE(m_model.ExpandBlogNode(outer));
    EXPECT_TRUE(m_model.GetNodeData(outerItem)->loaded);
    ASSERT_EQ(m_tree.GetChildCount(outerItem), 1);
    EXPECT_EQ(m_tree.GetChild(outerItem), m_model.FindBlogNode(inner));
    EXPECT_EQ(m_model.FindBlogNode(deep), 0u);
    ASSERT_TRUE(m_model.ExpandBlogNode(inner));
    EXPECT_EQ(Text(deep), "深(4/4)");
    // Collapsing and opening again loads nothing twice.
    m_tree.SetExpanded(outerItem, false);
    m_model.ExpandBlogNode(outer);
    EXPECT_EQ(ItemsShowing(inner), 1);
    EXPECT_EQ(ItemsShowing(deep), 1);
    EXPECT_EQ(m_model.FindBlogNode(-1), 0u);  // placeholders are no nodes
}

TEST_F(BlogTreeModelTest, DragRulesAndAMoveRecountBothGroups) {
    const int a = Group("甲");
    const int b = Group("乙");
    const int feed = Feed("文", a, 2, 3);
    const int other = Feed("章", a, 0, 1);
    ASSERT_TRUE(m_model.BuildBlogTree());
    m_model.ExpandBlogNode(a);
    m_model.ExpandBlogNode(b);
    const HTREEITEM feedItem = m_model.FindBlogNode(feed);

    EXPECT_TRUE(m_model.CanDrag(feedItem));
    EXPECT_FALSE(m_model.CanDrag(m_model.FindBlogNode(a)));
    EXPECT_FALSE(m_model.CanDrag(m_model.FindBlogNode(0)));
    EXPECT_FALSE(m_model.CanDrop(feedItem, m_model.FindBlogNode(a)));  // its own group
    EXPECT_TRUE(m_model.CanDrop(feedItem, m_model.FindBlogNode(b)));
    EXPECT_TRUE(m_model.CanDrop(feedItem, m_model.FindBlogNode(0)));
    EXPECT_FALSE(m_model.CanDrop(feedItem, m_model.FindBlogNode(other)));  // not a group

    Drop(feed, b);
    EXPECT_EQ(ParentOf(feed), b);
    EXPECT_EQ(Text(a), "甲");
    EXPECT_EQ(Text(b), "乙(2)");
    EXPECT_TRUE(Bold(b));
    EXPECT_EQ(ItemsShowing(feed), 1);
    EXPECT_EQ(m_tree.GetParent(m_model.FindBlogNode(feed)), m_model.FindBlogNode(b));

    // The last feed dragged out leaves the group without a button; the
    // root takes feeds to the top level.
    Drop(other, 0);
    EXPECT_EQ(ParentOf(other), 0);
    EXPECT_FALSE(m_tree.HasButton(m_model.FindBlogNode(a)));
    EXPECT_EQ(ItemsShowing(other), 1);
}

// A drop into a group that was never opened: the group's children come from
// the database once, the moved feed keeps its one item, and every later
// lookup finds that item.
TEST_F(BlogTreeModelTest, ADropIntoAGroupNeverOpenedShowsTheFeedOnce) {
    const int closed = Group("未开");
    const int inside = Feed("内", closed, 0, 1);
    const int moving = Feed("移", 0, 3, 3);
    ASSERT_TRUE(m_model.BuildBlogTree());
    ASSERT_FALSE(m_model.GetNodeData(m_model.FindBlogNode(closed))->loaded);

    const HTREEITEM copy = Drop(moving, closed);
    EXPECT_EQ(ParentOf(moving), closed);
    EXPECT_EQ(m_model.FindBlogNode(moving), copy);
    EXPECT_TRUE(m_model.GetNodeData(m_model.FindBlogNode(closed))->loaded);
    const HTREEITEM group = m_model.FindBlogNode(closed);
    EXPECT_EQ(m_tree.GetChildCount(group), 2);  // no placeholder left
    EXPECT_EQ(ItemsShowing(moving), 1);
    EXPECT_EQ(ItemsShowing(inside), 1);

    // Opening it now loads nothing again; busy image and captions reach the
    // live item.
    m_model.ExpandBlogNode(closed);
    EXPECT_EQ(ItemsShowing(moving), 1);
    EXPECT_EQ(m_model.FindBlogNode(moving), copy);
    m_queue.AddID(moving, TRUE);
    ASSERT_EQ(m_queue.GetID(), static_cast<DWORD>(moving));
    m_model.SetBlogNodeBusy(moving);
    EXPECT_EQ(m_tree.Get(copy)->image, Base() + kBlogImageBusy);
    m_queue.SetBlog(moving);
    m_queue.SetUser(moving);
    m_queue.DelID(moving);
    ASSERT_TRUE(ExecuteSql("update tbl_BlogItem set [read]=1 where blog_id=?", {moving}));
    EXPECT_TRUE(m_model.RefreshBlogNode(moving, TRUE));
    EXPECT_EQ(m_tree.Get(copy)->text, "移(0/3)");
    EXPECT_EQ(m_tree.Get(copy)->image, Base() + kBlogImageFeed);
    EXPECT_EQ(Text(closed), "未开");
}

// A drop on a group whose row was deleted meanwhile (by the organiser or
// the import tool): the database keeps the feed where it was, and so does
// the tree, once.
TEST_F(BlogTreeModelTest, ADropOnAGroupDeletedMeanwhileKeepsTheFeedWhereItWas) {
    const int home = Group("家");
    const int gone = Group("去");
    const int feed = Feed("文", home, 1, 1);
    ASSERT_TRUE(m_model.BuildBlogTree());
    m_model.ExpandBlogNode(home);
    m_model.OnSelectionChanged(m_model.FindBlogNode(feed));
    std::vector<DWORD> ids;
    ASSERT_TRUE(TestStore().DeleteBlogSubtree(gone, &ids));  // behind the tree's back

    Drop(feed, gone);
    EXPECT_EQ(ParentOf(feed), home);
    EXPECT_EQ(ItemsShowing(feed), 1);
    const HTREEITEM item = m_model.FindBlogNode(feed);
    ASSERT_NE(item, 0u);
    EXPECT_EQ(m_tree.GetParent(item), m_model.FindBlogNode(home));
    EXPECT_EQ(m_model.GetSelectedItem(), item);
    EXPECT_EQ(m_model.GetShownFeedItem(), item);
    EXPECT_EQ(Text(home), "家(1)");
}

TEST_F(BlogTreeModelTest, DeletingAGroupTakesItsSubtreeAndClearsTheListOnShow) {
    const int top = Group("上");
    const int sub = Group("下", top);
    const int f1 = Feed("一", sub, 1, 2);
    const int f2 = Feed("二", top, 1, 1);
    const int keep = Feed("留", 0, 1, 1);
    ASSERT_TRUE(m_model.BuildBlogTree());
    m_model.ExpandBlogNode(top);
    m_model.ExpandBlogNode(sub);
    m_window.SelectTreeItem(m_model.FindBlogNode(f1));
    ASSERT_EQ(m_window.shown, std::vector<int>{f1});
    const size_t nodesBefore = m_model.GetNodeCount();

    // No: nothing happens. The root cannot be deleted.
    m_window.SelectTreeItem(m_model.FindBlogNode(sub));
    EXPECT_FALSE(m_model.DeleteSelectedNode());
    // Every question names the group or feed without its counts.
    EXPECT_EQ(m_window.questions.back(), "确信要删除博客组: 下 以及其包含的所有博客吗？");
    m_window.SelectTreeItem(m_model.FindBlogNode(0));
    EXPECT_FALSE(m_model.CanRunBlogCommand());
    EXPECT_FALSE(m_model.DeleteSelectedNode());

    m_window.SelectTreeItem(m_model.FindBlogNode(sub));
    EXPECT_TRUE(m_model.CanRunBlogCommand());
    m_window.answers = {true};
    ASSERT_TRUE(m_model.DeleteSelectedNode());
    EXPECT_EQ(m_model.FindBlogNode(sub), 0u);
    EXPECT_EQ(m_model.FindBlogNode(f1), 0u);
    EXPECT_EQ(m_model.GetNodeCount(), nodesBefore - 2);
    EXPECT_EQ(m_model.GetSelectedItem(), m_model.FindBlogNode(0));
    EXPECT_EQ(m_model.GetShownFeedItem(), 0u);
    EXPECT_EQ(m_window.cleared, 1);
    EXPECT_EQ(Text(top), "上(1)");  // recounted
    int unread = -1, total = -1;
    ASSERT_TRUE(GetBlogItemCounts(TestStore(), f1, &unread, &total));
    EXPECT_EQ(total, 0);  // its items went with it
    EXPECT_EQ(Text(f2), "二(1/1)");
    EXPECT_EQ(Text(keep), "留(1/1)");

    // A feed: its own question; the list of another feed stays.
    m_window.SelectTreeItem(m_model.FindBlogNode(keep));
    m_window.SelectTreeItem(m_model.FindBlogNode(f2));
    m_window.answers = {true};
    ASSERT_TRUE(m_model.DeleteSelectedNode());
    EXPECT_EQ(m_window.questions.back(), "确信要删除博客: 二 吗？");
    EXPECT_EQ(m_window.cleared, 2);  // f2 was on show
    EXPECT_EQ(Text(top), "上");

    // An owned feed is named without its owner; one without a title by
    // its address, as it was subscribed.
    const int owned = Feed("三", 0, 1, 3, "zhang");
    CUserInfo user;
    user.myuser = "zhang";
    user.nickname = "张三";
    ASSERT_TRUE(TestStore().InsertUser(&user));
    const int nameless = Feed("", 0, 0, 0);
    ASSERT_TRUE(ExecuteSql("update tbl_Blog set xml_url='http://feeds.example/x.xml' where id=?",
                           {nameless}));
    ASSERT_TRUE(m_model.RebuildBlogTree());
    EXPECT_EQ(Text(owned), "(张三)三(1/3)");
    const struct {
        int id;
        const char* question;
    } cases[] = {{owned, "确信要删除博客: 三 吗？"},
                 {nameless, "确信要删除博客: http://feeds.example/x.xml 吗？"}};
    for (const auto& c : cases) {
        m_window.SelectTreeItem(m_model.FindBlogNode(c.id));
        m_window.answers = {false};
        EXPECT_FALSE(m_model.DeleteSelectedNode());
        EXPECT_EQ(m_window.questions.back(), c.question);
    }
}

TEST_F(BlogTreeModelTest, MarkingReadAndDeletingReadItemsAskAndRecount) {
    const int g = Group("组");
    const int a = Feed("甲", g, 2, 3);
    const int b = Feed("乙", 0, 1, 2);
    ASSERT_TRUE(m_model.BuildBlogTree());
    m_model.ExpandBlogNode(g);
    m_window.SelectTreeItem(m_model.FindBlogNode(a));

    // The root asks the group question with its caption and marks all.
    m_window.answers = {true};
    ASSERT_TRUE(m_model.MarkNodeItemsRead(m_model.FindBlogNode(0)));
    EXPECT_EQ(m_window.questions.back(),
              "确信要将博客组: 博客树 以及其包含的所有博客中的所以日记标记为已读吗？");
    EXPECT_EQ(Text(g), "组");
    EXPECT_FALSE(Bold(g));
    EXPECT_EQ(Text(a), "甲(0/3)");
    EXPECT_EQ(Text(b), "乙(0/2)");
    EXPECT_EQ(m_window.reloaded, std::vector<int>{a});  // the feed on show

    // A feed: its question; No changes nothing.
    ASSERT_TRUE(ExecuteSql("update tbl_BlogItem set [read]=0 where blog_id=?", {b}));
    EXPECT_FALSE(m_model.MarkNodeItemsRead(m_model.FindBlogNode(b)));
    EXPECT_EQ(m_window.questions.back(), "确信要将博客: 乙 中的所以日记标记为已读吗？");
    m_model.RefreshBlogNode(b, TRUE);
    EXPECT_EQ(Text(b), "乙(2/2)");

    // Deleting read items keeps unread and important ones.
    ASSERT_TRUE(ExecuteSql(
        "update tbl_BlogItem set [importmant]=1 where id=(select min(id) from tbl_BlogItem "
        "where blog_id=?)",
        {a}));
    m_window.answers = {true};
    ASSERT_TRUE(m_model.DeleteReadItems(m_model.FindBlogNode(g)));
    EXPECT_EQ(m_window.questions.back(),
              "确信要删除博客组: 组 以及其包含的所有博客中的所有已读并且非重要的日记吗？");
    EXPECT_EQ(Text(a), "甲(0/1)");
    EXPECT_EQ(Text(b), "乙(2/2)");
}

TEST_F(BlogTreeModelTest, SelectionShowsFeedsOnlyAndBusyFeedsShowTheBusyImage) {
    const int g = Group("组");
    const int f = Feed("文", 0, 0, 0);
    m_queue.AddID(f, TRUE);
    ASSERT_EQ(m_queue.GetID(), static_cast<DWORD>(f));
    ASSERT_TRUE(m_model.BuildBlogTree());
    EXPECT_EQ(Image(f), Base() + kBlogImageBusy);  // inserted while in progress

    m_window.SelectTreeItem(m_model.FindBlogNode(g));
    m_window.SelectTreeItem(m_model.FindBlogNode(0));
    EXPECT_TRUE(m_window.shown.empty());
    EXPECT_EQ(m_model.GetSelectedBlogId(), 0);
    m_window.SelectTreeItem(m_model.FindBlogNode(f));
    EXPECT_EQ(m_window.shown, std::vector<int>{f});
    EXPECT_EQ(m_model.GetSelectedBlogId(), f);

    m_queue.SetBlog(f);
    m_queue.SetUser(f);
    m_queue.DelID(f);
    m_model.RefreshBlogNode(f, TRUE);
    EXPECT_EQ(Image(f), Base() + kBlogImageFeed);
    // Rebuilding keeps no node data of the old items.
    ASSERT_TRUE(m_model.RebuildBlogTree());
    EXPECT_EQ(m_model.GetNodeCount(), 3u);
    EXPECT_EQ(ItemsShowing(f), 1);
}

TEST_F(BlogTreeModelTest, ThreeThousandFeedsInTwoHundredGroupsLoadAndCount) {
    // Speed only: the rows are made for this test and thrown away after it.
    ASSERT_TRUE(ExecuteSql("pragma synchronous=off"));
    std::vector<int> groups;
    for (int g = 0; g < 200; ++g) {
        CBlogNode n;
        n.title = "组" + std::to_string(g);
        n.isfolder = 1;
        ASSERT_TRUE(TestStore().InsertBlog(&n));
        groups.push_back(n.id);
    }
    for (int f = 0; f < 3000; ++f) {
        CBlogNode n;
        n.title = "博客" + std::to_string(f);
        n.parent_id = groups[f % 200];
        n.xml_url = "http://feeds.example/" + std::to_string(f);
        ASSERT_TRUE(TestStore().InsertBlog(&n));
        if (f % 3 == 0) {
            CBlogItem item;
            item.blog_id = n.id;
            item.title = "t";
            item.link = "http://feeds.example/i/" + std::to_string(f);
            item.downdate = CDateTime::Now();
            ASSERT_TRUE(TestStore().InsertItem(&item));
        }
    }

    ASSERT_TRUE(m_model.BuildBlogTree());
    EXPECT_EQ(m_model.GetNodeCount(), 201u);
    for (int g : groups) ASSERT_TRUE(m_model.ExpandBlogNode(g));
    EXPECT_EQ(m_model.GetNodeCount(), 3201u);
    EXPECT_EQ(m_tree.GetCount(), 3201u);
    // Feeds 0, 3, 6, ... each hold one unread item: group g gets those of
    // the feeds g, g+200, ... whose number is a multiple of 3.
    for (int g : {0, 1, 199}) {
        int unread = 0;
        for (int f = g; f < 3000; f += 200) unread += f % 3 == 0;
        EXPECT_EQ(Text(groups[g]), "组" + std::to_string(g) + "(" + std::to_string(unread) + ")");
    }
}
