// The item commands of the main frame without a window: which of them may
// run for the item list pane as it stands (the list on show, its first
// selected row, whether a reading window is active), and the walk that finds
// a feed's node in the blog tree by its tree path. The frame's router asks
// IsItemCommandEnabled before it runs any of them, whatever the source.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/skin/treemodel.h"
#include "core/app/commands.h"
#include "platform/wintypes.h"

class CItemListModel;

// Marks, moves, groups, copy, locate, deletes, hide-read, search, collect
// and save, and the favourites list's deletes.
// ID_COLLECT_ITEM (ID_COLLECT_ITEM) and ID_SAVE_PAGE (ID_SAVE_PAGE) are the list pane's.

// Every command above, with collect and save.
const std::vector<UINT>& GetItemCommandIds();

// What the rules look at.
struct CItemCommandState {
    // The item list pane exists; without it only the commands that need no
    // list (search, hide-read, save from a reading window) can run.
    bool pane = false;
    // 0: the item list is shown, 1: the favourites list.
    int mode = 0;
    // The item list in its grouped form (a feed's items under date headers).
    bool grouped = false;
    int rowCount = 0;
    // The first selected row of the shown list; -1 for none.
    int selected = -1;
    // The selected row: a group header (and its group expanded), or an
    // item's read and important marks, or a favourites row's kind.
    bool header = false;
    bool expanded = false;
    bool read = false;
    bool important = false;
    int favKind = 0;
    // A reading window is active.
    bool view = false;
};

// The state of the pane's model with the selected row (-1: none).
CItemCommandState DescribeItemCommandState(const CItemListModel* model, int selected, bool view);

// Whether cmd may run in that state; false for a command that is not an
// item command.
bool IsItemCommandEnabled(UINT cmd, const CItemCommandState& state);

// The ids of a tree path, top first: ten decimal digits per level, the
// node's own id last. Empty for a path whose length is no multiple of ten
// or that holds anything but digits.
std::vector<int> SplitBlogPath(const std::string& path);

// What locating a feed's node asks of the blog tree.
struct CBlogNodeWalk {
    // The node of an id, or 0 while its group has not been loaded.
    std::function<HTREEITEM(int id)> find;
    // Expands the node of an id, which loads its children.
    std::function<void(int id)> expand;
    // The feed's tree path; false when it cannot be read.
    std::function<bool(int id, std::string& path)> path;
};

// The feed's node; when it is not in the tree yet, each group above it is
// expanded from the top, stopping at the first one without a node. 0 when
// the feed has no node even then (or id is 0).
HTREEITEM LocateBlogNode(int blogId, const CBlogNodeWalk& walk);
