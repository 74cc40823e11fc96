// The items of the skinned tree, without a window: handles, texts, images,
// states, the rows on show (expanded branches only), copying a branch, the
// drop and edge-scroll rules of a drag, and the three-state check boxes of
// the check tree.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/markup/textmeasurer.h"
#include "platform/wintypes.h"

// An item handle: never reused within a run; 0 is none.
using HTREEITEM = std::uint32_t;
constexpr HTREEITEM TVI_ROOT = 0xFFFF0000u;
constexpr HTREEITEM TVI_FIRST = 0xFFFF0001u;
constexpr HTREEITEM TVI_LAST = 0xFFFF0002u;

constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_DROPHILITED = 0x0008;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT TVE_COLLAPSE = 1;
constexpr UINT TVE_EXPAND = 2;
constexpr UINT TVE_TOGGLE = 3;

struct CTreeItemData {
    std::string text;  // UTF-8
    int image = 0;
    int selectedImage = 0;
    LPARAM data = 0;
    bool bold = false;
    bool hasFont = false;
    CTextFont font;
    COLORREF textColour = 0xFF000000;  // none of its own
    UINT state = 0;
    // The expand button: -1 as the children say, 0 none, 1 always.
    int childrenFlag = -1;
};

class CTreeModel {
public:
    CTreeModel();

    HTREEITEM InsertItem(const CTreeItemData& data, HTREEITEM parent, HTREEITEM after = TVI_LAST);
    // Deletes the item with its subtree; false for no such item.
    bool DeleteItem(HTREEITEM item);
    void DeleteAllItems();
    size_t GetCount() const { return m_nodes.size() - 1; }

    // Null for no such item.
    CTreeItemData* Get(HTREEITEM item);
    const CTreeItemData* Get(HTREEITEM item) const;
    bool Exists(HTREEITEM item) const { return item != TVI_ROOT && m_nodes.count(item) != 0; }

    // 0 for a top-level item (and for none).
    HTREEITEM GetParent(HTREEITEM item) const;
    // TVI_ROOT (or 0) asks for the top level.
    HTREEITEM GetChild(HTREEITEM item) const;
    HTREEITEM GetNextSibling(HTREEITEM item) const;
    HTREEITEM GetPrevSibling(HTREEITEM item) const;
    HTREEITEM GetRoot() const { return GetChild(TVI_ROOT); }
    const std::vector<HTREEITEM>& GetChildren(HTREEITEM item) const;
    int GetChildCount(HTREEITEM item) const { return static_cast<int>(GetChildren(item).size()); }
    int GetDepth(HTREEITEM item) const;
    bool IsInSubtree(HTREEITEM item, HTREEITEM top) const;

    bool HasButton(HTREEITEM item) const;
    bool IsExpanded(HTREEITEM item) const;
    // True when the state changed.
    bool SetExpanded(HTREEITEM item, bool expanded);
    // Expands every collapsed ancestor.
    void ExpandTo(HTREEITEM item);

    // The rows on show, top to bottom, with their depths.
    const std::vector<HTREEITEM>& GetVisibleRows() const;
    const std::vector<int>& GetVisibleDepths() const;
    int RowOf(HTREEITEM item) const;
    void Touch() { m_dirty = true; }

    // Copies the item and its subtree under newParent; the source stays.
    HTREEITEM CopyBranch(HTREEITEM source, HTREEITEM newParent, HTREEITEM after);

    // Check states: the state-image index (0 no box, 1 unchecked, 2 partly,
    // 3 checked).
    int GetCheck(HTREEITEM item) const;
    void SetCheck(HTREEITEM item, int check);
    // Rows of image 3 (leaves) below item take the state; folders keep theirs.
    void PropagateDown(HTREEITEM item, int check);
    // Folders above item show whether their leaves agree.
    void PropagateUp(HTREEITEM item, int check);
    // A click on a box: checked becomes unchecked, anything else checked.
    void ToggleCheck(HTREEITEM item);
    // Every checked row below parent, depth first in tree order.
    void CollectChecked(HTREEITEM parent, std::vector<HTREEITEM>& out) const;

private:
    struct CNode {
        CTreeItemData data;
        HTREEITEM parent = 0;
        std::vector<HTREEITEM> children;
    };
    const CNode* Node(HTREEITEM item) const;
    CNode* Node(HTREEITEM item);
    void Rebuild() const;
    void Erase(HTREEITEM item);

    std::unordered_map<HTREEITEM, CNode> m_nodes;
    HTREEITEM m_next = 1;
    mutable bool m_dirty = true;
    mutable std::vector<HTREEITEM> m_rows;
    mutable std::vector<int> m_depths;
    mutable std::unordered_map<HTREEITEM, int> m_rowOf;
};

// Edge scrolling while dragging: -1 (a line up) over the first row on
// screen, +1 (a line down) over the last row reached by the count of rows on
// screen or the one before it, else 0.
int TreeEdgeScroll(int firstVisibleRow, int visibleCount, int hoveredRow, int rowCount);
