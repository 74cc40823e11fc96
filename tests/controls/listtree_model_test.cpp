// The logic behind the list and the trees, without painting: the grouped
// sort with the pane's group numbering, text shortening on character
// boundaries, the tree's rows on show, lazy branches, copying and the drop
// rules, the check boxes' propagation, and the folder mark-up reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/skin/skinlistctrl.h"
#include "controls/skin/tagtree.h"
#include "controls/skin/treemodel.h"

namespace {

TEST(ListCompareRows, GroupKeyThenHeaderThenText) {
    auto rec = [](UINT key, bool group, const char* text) {
        CListSortRecord r;
        r.groupKey = key;
        r.isGroupRow = group;
        r.text = text;
        return r;
    };
    struct Case {
        CListSortRecord a, b;
        bool ascending;
        int sign;
    } cases[] = {
        {rec(0, false, "z"), rec(1, false, "a"), true, -1},  // group first, either way
        {rec(0, false, "z"), rec(1, false, "a"), false, -1},
        {rec(0xFFFFFFFF, false, "a"), rec(1, false, "a"), true, 1},  // unsigned keys
        {rec(2, true, "z"), rec(2, false, "a"), false, -1},          // the header heads its group
        {rec(2, false, "a"), rec(2, false, "b"), true, -1},
        {rec(2, false, "a"), rec(2, false, "b"), false, 1},
        {rec(2, false, "Abc"), rec(2, false, "abc"), true, 0},  // the database's order folds case
        {rec(2, false, "啊"), rec(2, false, "把"), true, -1},   // GBK puts a before ba
    };
    for (const Case& c : cases) {
        const int r = CompareRows(c.a, c.b, c.ascending);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.text << " " << c.b.text;
    }
}

TEST(ListFitText, CutsWholeCharactersOnly) {
    CFixedTextMeasurer m;  // 12 px font: ASCII 6, CJK 12
    m.SetFont(CTextFont{"宋体", 12});
    EXPECT_EQ(FitTextToWidth(m, "", 10, 4), "");
    EXPECT_EQ(FitTextToWidth(m, "abcd", 29, 4), "abcd");  // 24 + 4 < 29
    EXPECT_EQ(FitTextToWidth(m, "abcd", 28, 4),
              "a...");  // one pixel over: cut down to the first character
    // CJK texts never lose half a character.
    const std::string cut = FitTextToWidth(m, "中文标题很长", 50, 4);
    EXPECT_EQ(cut, "中文...");
    EXPECT_EQ(FitTextToWidth(m, "中文标题很长", 5, 4), "中...");  // down to the first character
}

// A pane-like fixture: two date groups as the item list holds them, with a
// collapsed third group (its header and no rows), rows sorted inside groups.
TEST(ListGroupedSort, GroupsStayInOrderAndHeadersFirst) {
    struct Row {
        LPARAM data;
        const char* title;
    };
    // Group table: header row indices 0, 3, 6 (the third collapsed).
    const std::vector<Row> rows = {
        {-1, "今天 (1/2)"},     {0, "b"}, {0, "a"}, {-2, "上周 (0/2)"}, {1, "d"}, {1, "c"},
        {-2, "两周之前 (0/3)"},
    };
    std::vector<CListSortRecord> recs;
    const std::vector<int> headers = {0, 3, 6};
    for (size_t i = 0; i < rows.size(); ++i) {
        CListSortRecord r;
        r.oldIndex = static_cast<int>(i);
        r.savedData = rows[i].data;
        r.text = rows[i].title;
        r.isGroupRow = IsGroupRowData(rows[i].data);
        int g = 0;
        while (g < 3 && headers[g] != static_cast<int>(i)) ++g;
        r.groupKey = static_cast<UINT>(r.isGroupRow ? g : rows[i].data);
        recs.push_back(r);
    }
    for (bool ascending : {true, false}) {
        std::vector<CListSortRecord> s = recs;
        std::stable_sort(s.begin(), s.end(), [&](const auto& a, const auto& b) {
            return CompareRows(a, b, ascending) < 0;
        });
        std::string order;
        for (const auto& r : s) order += std::to_string(r.oldIndex);
        EXPECT_EQ(order, ascending ? "0213546" : "0123456") << ascending;
    }
}

CTreeItemData Item(const char* text, int image = 0) {
    CTreeItemData d;
    d.text = text;
    d.image = image;
    return d;
}

TEST(TreeModel, RowsOnShowFollowExpansion) {
    CTreeModel m;
    const HTREEITEM a = m.InsertItem(Item("a"), TVI_ROOT);
    const HTREEITEM b = m.InsertItem(Item("b"), TVI_ROOT);
    const HTREEITEM a1 = m.InsertItem(Item("a1"), a);
    const HTREEITEM a2 = m.InsertItem(Item("a2"), a);
    const HTREEITEM a0 = m.InsertItem(Item("a0"), a, TVI_FIRST);
    EXPECT_EQ(m.GetVisibleRows(), (std::vector<HTREEITEM>{a, b}));
    ASSERT_TRUE(m.SetExpanded(a, true));
    EXPECT_EQ(m.GetVisibleRows(), (std::vector<HTREEITEM>{a, a0, a1, a2, b}));
    EXPECT_EQ(m.GetVisibleDepths(), (std::vector<int>{0, 1, 1, 1, 0}));
    EXPECT_EQ(m.RowOf(a2), 3);
    EXPECT_EQ(m.GetNextSibling(a1), a2);
    EXPECT_EQ(m.GetPrevSibling(a1), a0);
    EXPECT_EQ(m.GetParent(a1), a);
    EXPECT_EQ(m.GetParent(a), 0u);
    // A lazy branch: a button and no children; opening it is allowed.
    m.Get(b)->childrenFlag = 1;
    EXPECT_TRUE(m.HasButton(b));
    EXPECT_TRUE(m.SetExpanded(b, true));
    EXPECT_FALSE(m.HasButton(a1));
    EXPECT_FALSE(m.SetExpanded(a1, true));
    // Deleting a branch forgets its handles for good.
    ASSERT_TRUE(m.DeleteItem(a));
    EXPECT_FALSE(m.Exists(a1));
    EXPECT_EQ(m.Get(a1), nullptr);
    EXPECT_EQ(m.GetVisibleRows(), (std::vector<HTREEITEM>{b}));
    EXPECT_NE(m.InsertItem(Item("c"), TVI_ROOT), a);  // handles are not reused
}

TEST(TreeModel, CopyBranchKeepsFieldsAndRefusesItsOwnBranch) {
    CTreeModel m;
    const HTREEITEM folder = m.InsertItem(Item("folder", 1), TVI_ROOT);
    const HTREEITEM target = m.InsertItem(Item("target", 1), TVI_ROOT);
    CTreeItemData d = Item("feed", 3);
    d.selectedImage = 4;
    d.data = 77;
    d.bold = true;
    d.hasFont = true;
    d.font.face = "楷体";
    d.state = 0x2000 | TVIS_SELECTED;
    const HTREEITEM feed = m.InsertItem(d, folder);
    m.InsertItem(Item("child"), feed);
    const HTREEITEM copy = m.CopyBranch(feed, target, TVI_LAST);
    ASSERT_NE(copy, 0u);
    const CTreeItemData* c = m.Get(copy);
    EXPECT_EQ(c->text, "feed");
    EXPECT_EQ(c->image, 3);
    EXPECT_EQ(c->selectedImage, 4);
    EXPECT_EQ(c->data, 77);
    EXPECT_TRUE(c->bold);
    EXPECT_EQ(c->font.face, "楷体");
    EXPECT_EQ(c->state & TVIS_STATEIMAGEMASK, 0x2000u);
    EXPECT_EQ(m.GetChildCount(copy), 1);                  // the branch comes along
    EXPECT_EQ(m.CopyBranch(folder, feed, TVI_LAST), 0u);  // into its own branch
}

TEST(TreeModel, EdgeScrollDecision) {
    struct Case {
        int first, count, hovered, rows, step;
    } cases[] = {
        {5, 10, 5, 100, -1}, {5, 10, 15, 100, 1}, {5, 10, 14, 100, 1},
        {5, 10, 13, 100, 0}, {5, 10, -1, 100, 0}, {0, 10, 7, 8, 1},  // a short tree: the last row
    };
    for (const Case& c : cases)
        EXPECT_EQ(TreeEdgeScroll(c.first, c.count, c.hovered, c.rows), c.step) << c.hovered;
}

// root (no box) > folder A (box) > leaves a1 a2 a3; folder B (box) > b1.
class CheckTreeTest : public testing::Test {
protected:
    void SetUp() override {
        root = m.InsertItem(Item("root", 0), TVI_ROOT);
        A = m.InsertItem(Item("A", 1), root);
        B = m.InsertItem(Item("B", 1), root);
        for (const char* t : {"a1", "a2", "a3"}) leaves.push_back(m.InsertItem(Item(t, 3), A));
        b1 = m.InsertItem(Item("b1", 3), B);
        for (HTREEITEM i : {A, B, b1, leaves[0], leaves[1], leaves[2]}) m.SetCheck(i, 1);
    }
    CTreeModel m;
    HTREEITEM root, A, B, b1;
    std::vector<HTREEITEM> leaves;
};

TEST_F(CheckTreeTest, LeavesDecideTheirFolders) {
    m.ToggleCheck(leaves[0]);
    EXPECT_EQ(m.GetCheck(leaves[0]), 3);
    EXPECT_EQ(m.GetCheck(A), 2);  // partly
    EXPECT_EQ(m.GetCheck(root), 0);
    EXPECT_EQ(m.GetCheck(B), 1);
    m.ToggleCheck(leaves[1]);
    m.ToggleCheck(leaves[2]);
    EXPECT_EQ(m.GetCheck(A), 3);  // all three: checked
    m.ToggleCheck(leaves[1]);
    EXPECT_EQ(m.GetCheck(leaves[1]), 1);
    EXPECT_EQ(m.GetCheck(A), 2);
    std::vector<HTREEITEM> checked;
    m.CollectChecked(root, checked);
    EXPECT_EQ(checked, (std::vector<HTREEITEM>{leaves[0], leaves[2]}));
}

TEST_F(CheckTreeTest, SelectOnAFolderChecksItsLeavesOnly) {
    m.PropagateDown(root, 3);
    for (HTREEITEM l : leaves) EXPECT_EQ(m.GetCheck(l), 3);
    EXPECT_EQ(m.GetCheck(b1), 3);
    EXPECT_EQ(m.GetCheck(A), 1);  // folders keep their own box
    EXPECT_EQ(m.GetCheck(root), 0);
    // A toggle on a folder row goes down to its leaves and up again.
    m.ToggleCheck(B);
    EXPECT_EQ(m.GetCheck(b1), 3);
}

TEST(TagTree, ParsesTheDataStoreMarkup) {
    CTagTree t;
    t.Parse("<a x=\"1\"><b/>t</a>");
    CTagNode& root = t.GetRoot();
    EXPECT_EQ(root.m_strName, "a");
    EXPECT_EQ(root.m_strAttr, "x=\"1\"");
    ASSERT_EQ(root.GetChildren().size(), 1u);
    EXPECT_EQ(root.GetChildren()[0]->m_strName, "b");
    EXPECT_TRUE(root.GetChildren()[0]->GetChildren().empty());
    EXPECT_EQ(root.m_strText, "t");

    // The folder tree as the data store writes it, with hostile titles
    // (the store masks < > & and quotes as "?").
    t.Parse(
        "<?xml version=\"1.0\">\r\n<root>\r\n<folder name=\"博客树\" id=\"0\">\r\n"
        "<folder name=\"pid=3\" id=\"5\">\r\n<item name=\"xid=x12 id=?9?\" id=\"12\" />\r\n"
        "</folder>\r\n<item name=\"新闻\" id=\"7\" />\r\n</folder>\r\n</root>");
    CTagNode& r = t.GetRoot();
    EXPECT_EQ(r.m_strName, "\r\nroot");  // the skipped declaration's line break leads the name
    ASSERT_EQ(r.GetChildren().size(), 1u);
    CTagNode* all = r.GetChildren()[0].get();
    EXPECT_EQ(all->GetAttribute("name"), "博客树");
    EXPECT_EQ(all->GetAttribute("id"), "0");
    ASSERT_EQ(all->GetChildren().size(), 2u);
    CTagNode* pid = all->GetChildren()[0].get();
    EXPECT_EQ(pid->GetAttribute("name"), "pid=3");
    EXPECT_EQ(pid->GetAttribute("id"), "5");
    ASSERT_EQ(pid->GetChildren().size(), 1u);
    CTagNode* xid = pid->GetChildren()[0].get();
    EXPECT_EQ(xid->GetAttribute("id"), "12");
    EXPECT_EQ(xid->GetAttribute("name"), "xid=x12 id=?9?");
    EXPECT_EQ(xid->GetAttribute("pid"), "");
    EXPECT_EQ(all->GetChildren()[1]->GetAttribute("id"), "7");
    EXPECT_EQ(all->GetChildren()[1]->GetAttribute("ID"), "");  // names are case-sensitive
}

TEST(TagTree, ClassifyTag) {
    struct Case {
        const char* tag;
        int kind;
        const char* body;
    } cases[] = {
        {"<a b=\"c\">", 0, "a b=\"c\""},
        {"</a>", 1, "a"},
        {"<b/>", 2, "b"},
        {"<?xml v?>", -1, ""},
        {"<!-- x -->", -1, ""},
        {"", -1, ""},
        {"<a href=\"x/y\">", 0, "a href=\"x/y\""},
    };
    for (const Case& c : cases) {
        std::string body;
        EXPECT_EQ(CTagTree::ClassifyTag(c.tag, &body), c.kind) << c.tag;
        if (c.kind >= 0) {
            EXPECT_EQ(body, c.body) << c.tag;
        }
    }
}

}  // namespace
