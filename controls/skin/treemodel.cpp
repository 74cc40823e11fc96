/*
 * Stores the rows of a tree by handle, each with its data, its parent and an ordered list of
 * children, all hanging from a root node under TVI_ROOT. Changes to rows or expansion set m_dirty,
 * and the flat list of visible rows is rebuilt at the next query. Check states are kept in bits 12
 * to 15 of a row's state and spread down and up the tree by ToggleCheck.
 */
#include "controls/skin/treemodel.h"

#include <algorithm>

namespace {
// Returned by reference for unknown items, so it has to outlive the call.
const std::vector<HTREEITEM> kNoChildren;
}

CTreeModel::CTreeModel() {
    m_nodes[TVI_ROOT] = CNode{};
}

// 0 and TVI_ROOT both mean the root node, so a parent of 0 works as the top level.
const CTreeModel::CNode* CTreeModel::Node(HTREEITEM item) const {
    if (item == 0) item = TVI_ROOT;
    auto it = m_nodes.find(item);
    return it == m_nodes.end() ? nullptr : &it->second;
}

CTreeModel::CNode* CTreeModel::Node(HTREEITEM item) {
    return const_cast<CNode*>(static_cast<const CTreeModel*>(this)->Node(item));
}

// The root yields null, so expansion and check changes cannot touch it.
CTreeItemData* CTreeModel::Get(HTREEITEM item) {
    CNode* n = item == TVI_ROOT || item == 0 ? nullptr : Node(item);
    return n ? &n->data : nullptr;
}

const CTreeItemData* CTreeModel::Get(HTREEITEM item) const {
    const CNode* n = item == TVI_ROOT || item == 0 ? nullptr : Node(item);
    return n ? &n->data : nullptr;
}

// An "after" that is not a child of the parent puts the row at the end. With children 5 and 7,
// after = 5 gives 5, new, 7.
HTREEITEM CTreeModel::InsertItem(const CTreeItemData& data, HTREEITEM parent, HTREEITEM after) {
    if (parent == 0) parent = TVI_ROOT;
    CNode* p = Node(parent);
    if (!p) return 0;
    // The counter is not reset by DeleteAllItems, so an old handle does not come to mean a new
    // row.
    const HTREEITEM id = m_next++;
    auto& kids = p->children;
    auto pos = kids.end();
    if (after == TVI_FIRST) {
        pos = kids.begin();
    } else if (after != TVI_LAST && after != 0) {
        auto it = std::find(kids.begin(), kids.end(), after);
        if (it != kids.end()) pos = it + 1;
    }
    kids.insert(pos, id);
    CNode n;
    n.data = data;
    n.parent = parent;
    m_nodes.emplace(id, std::move(n));
    m_dirty = true;
    return id;
}

// Removes the nodes of a branch but not the entry in the parent's child list; DeleteItem takes
// that out first.
void CTreeModel::Erase(HTREEITEM item) {
    CNode* n = Node(item);
    if (!n) return;
    for (HTREEITEM c : std::vector<HTREEITEM>(n->children)) Erase(c);
    m_nodes.erase(item);
}

bool CTreeModel::DeleteItem(HTREEITEM item) {
    // Without this check, operator[] below would create an empty node for an unknown handle.
    if (!Exists(item)) return false;
    CNode* p = Node(m_nodes[item].parent);
    if (p)
        p->children.erase(std::remove(p->children.begin(), p->children.end(), item),
                          p->children.end());
    Erase(item);
    m_dirty = true;
    return true;
}

void CTreeModel::DeleteAllItems() {
    m_nodes.clear();
    m_nodes[TVI_ROOT] = CNode{};
    m_dirty = true;
}

// Top-level rows report 0 rather than TVI_ROOT, which is what ends the upward loops in this class.
HTREEITEM CTreeModel::GetParent(HTREEITEM item) const {
    if (!Exists(item)) return 0;
    const HTREEITEM p = Node(item)->parent;
    return p == TVI_ROOT ? 0 : p;
}

const std::vector<HTREEITEM>& CTreeModel::GetChildren(HTREEITEM item) const {
    const CNode* n = Node(item);
    return n ? n->children : kNoChildren;
}

HTREEITEM CTreeModel::GetChild(HTREEITEM item) const {
    const auto& kids = GetChildren(item);
    return kids.empty() ? 0 : kids.front();
}

// Searches the parent's child list, so stepping through n siblings this way costs n searches;
// GetChildren is cheaper for a full pass.
HTREEITEM CTreeModel::GetNextSibling(HTREEITEM item) const {
    if (!Exists(item)) return 0;
    const auto& kids = GetChildren(Node(item)->parent);
    auto it = std::find(kids.begin(), kids.end(), item);
    return it == kids.end() || it + 1 == kids.end() ? 0 : *(it + 1);
}

HTREEITEM CTreeModel::GetPrevSibling(HTREEITEM item) const {
    if (!Exists(item)) return 0;
    const auto& kids = GetChildren(Node(item)->parent);
    auto it = std::find(kids.begin(), kids.end(), item);
    return it == kids.end() || it == kids.begin() ? 0 : *(it - 1);
}

int CTreeModel::GetDepth(HTREEITEM item) const {
    int d = 0;
    for (HTREEITEM p = GetParent(item); p; p = GetParent(p)) ++d;
    return d;
}

// An item counts as part of its own subtree, so CopyBranch also refuses a copy of a row into
// itself.
bool CTreeModel::IsInSubtree(HTREEITEM item, HTREEITEM top) const {
    for (HTREEITEM i = item; i; i = GetParent(i))
        if (i == top) return true;
    return false;
}

bool CTreeModel::HasButton(HTREEITEM item) const {
    const CNode* n = Exists(item) ? Node(item) : nullptr;
    if (!n) return false;
    // A childrenFlag of 1 gives a row its button before it has children.
    return !n->children.empty() || n->data.childrenFlag == 1;
}

bool CTreeModel::IsExpanded(HTREEITEM item) const {
    const CTreeItemData* d = Get(item);
    return d && (d->state & TVIS_EXPANDED);
}

// Returns true just for a real change. A row without a button cannot be expanded, but it can be
// collapsed.
bool CTreeModel::SetExpanded(HTREEITEM item, bool expanded) {
    CTreeItemData* d = Get(item);
    if (!d || IsExpanded(item) == expanded) return false;
    if (expanded && !HasButton(item)) return false;
    d->state = expanded ? d->state | TVIS_EXPANDED : d->state & ~TVIS_EXPANDED;
    m_dirty = true;
    return true;
}

void CTreeModel::ExpandTo(HTREEITEM item) {
    for (HTREEITEM p = GetParent(item); p; p = GetParent(p)) SetExpanded(p, true);
}

void CTreeModel::Rebuild() const {
    m_rows.clear();
    m_depths.clear();
    m_rowOf.clear();
    // An explicit stack: a deep or wide tree never nests calls.
    std::vector<std::pair<HTREEITEM, int>> stack;
    const auto& top = GetChildren(TVI_ROOT);
    // Children are pushed in reverse, so the first one is popped first. For an expanded A with
    // children B and C, followed by D, the rows come out as A, B, C, D with depths 0, 1, 1, 0.
    for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back({*it, 0});
    while (!stack.empty()) {
        auto [item, depth] = stack.back();
        stack.pop_back();
        m_rowOf[item] = static_cast<int>(m_rows.size());
        m_rows.push_back(item);
        m_depths.push_back(depth);
        const CNode* n = Node(item);
        if (n->data.state & TVIS_EXPANDED)
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                stack.push_back({*it, depth + 1});
    }
    m_dirty = false;
}

const std::vector<HTREEITEM>& CTreeModel::GetVisibleRows() const {
    if (m_dirty) Rebuild();
    return m_rows;
}

const std::vector<int>& CTreeModel::GetVisibleDepths() const {
    if (m_dirty) Rebuild();
    return m_depths;
}

// Gives -1 for an unknown row and for one hidden in a collapsed branch.
int CTreeModel::RowOf(HTREEITEM item) const {
    if (m_dirty) Rebuild();
    auto it = m_rowOf.find(item);
    return it == m_rowOf.end() ? -1 : it->second;
}

HTREEITEM CTreeModel::CopyBranch(HTREEITEM source, HTREEITEM newParent, HTREEITEM after) {
    const CTreeItemData* src = Get(source);
    // A copy into its own branch would keep finding the rows it has just added.
    if (!src || IsInSubtree(newParent, source)) return 0;
    CTreeItemData copy = *src;
    copy.state &= ~(TVIS_SELECTED | TVIS_DROPHILITED);
    const HTREEITEM item = InsertItem(copy, newParent, after);
    for (HTREEITEM c : std::vector<HTREEITEM>(GetChildren(source))) CopyBranch(c, item, TVI_LAST);
    return item;
}

int CTreeModel::GetCheck(HTREEITEM item) const {
    const CTreeItemData* d = Get(item);
    return d ? static_cast<int>((d->state & TVIS_STATEIMAGEMASK) >> 12) : 0;
}

// Leaves the other state bits alone. m_dirty is not set, since a check does not change which rows
// are visible.
void CTreeModel::SetCheck(HTREEITEM item, int check) {
    if (CTreeItemData* d = Get(item))
        d->state = (d->state & ~TVIS_STATEIMAGEMASK) | ((static_cast<UINT>(check) & 0xF) << 12);
}

// Goes through all levels below the item, but just image 3 rows take the state; the item itself is
// left to the caller.
void CTreeModel::PropagateDown(HTREEITEM item, int check) {
    bool first = true;
    for (HTREEITEM c : GetChildren(item)) {
        const CTreeItemData* d = Get(c);
        if (d->image == 3 && (first || GetCheck(c) != 0)) SetCheck(c, check);
        first = false;
        PropagateDown(c, check);
    }
}

// Compares the siblings at each level with the new state, ignoring rows without a box. If all
// agree, the parent takes the state and the climb goes on. If a leaf is cleared (1) next to a
// checked one (3), all folders above that have a box become mixed (2) and the climb ends.
void CTreeModel::PropagateUp(HTREEITEM item, int check) {
    HTREEITEM cur = item;
    while (HTREEITEM parent = GetParent(cur)) {
        for (HTREEITEM sib : GetChildren(parent)) {
            if (sib == cur || GetCheck(sib) == 0) continue;
            if (GetCheck(sib) != check) {
                for (HTREEITEM a = parent; a; a = GetParent(a))
                    if (GetCheck(a) != 0) SetCheck(a, 2);
                return;
            }
        }
        if (GetCheck(parent) != 0) SetCheck(parent, check);
        cur = parent;
    }
}

void CTreeModel::ToggleCheck(HTREEITEM item) {
    if (!Get(item)) return;
    // A mixed folder (2) becomes checked, as does a clear one; just 3 turns into 1.
    const int next = GetCheck(item) == 3 ? 1 : 3;
    SetCheck(item, next);
    PropagateDown(item, next);
    PropagateUp(item, next);
}

// Appends to out without clearing it, each row before its children. Checked folders are included,
// mixed ones are not.
void CTreeModel::CollectChecked(HTREEITEM parent, std::vector<HTREEITEM>& out) const {
    for (HTREEITEM c : GetChildren(parent)) {
        if (GetCheck(c) == 3) out.push_back(c);
        CollectChecked(c, out);
    }
}

// Tells which way to scroll when the mouse is near an edge: -1 up, 1 down, 0 not at all. With
// first row 10 and 5 visible out of 100, row 10 gives -1, rows 14 and 15 give 1 and row 12 gives
// 0. The cap at rowCount - 1 keeps the lower edge on a real row in a short list.
int TreeEdgeScroll(int firstVisibleRow, int visibleCount, int hoveredRow, int rowCount) {
    if (hoveredRow < 0) return 0;
    if (hoveredRow == firstVisibleRow) return -1;
    const int reached = std::min(firstVisibleRow + visibleCount, rowCount - 1);
    if (hoveredRow == reached || hoveredRow == reached - 1) return 1;
    return 0;
}
