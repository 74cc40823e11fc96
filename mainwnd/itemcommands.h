// The item commands of the main frame without a window: which of them may
// run for the item list pane as it stands (the list on show, its first
// selected row, whether a reading window is active), and the walk that finds
// a feed's node in the blog tree by its tree path. The frame's router asks
// IsItemCommandEnabled before it runs any of them, whatever the source.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/treemodel.h"
#include "platform/wintypes.h"

class CItemListModel;

// Marks, moves, groups, copy, locate, deletes, hide-read, search, collect
// and save, and the favourites list's deletes.
constexpr UINT ID_MARK_UNREAD = 32801;
constexpr UINT ID_MARK_READ = 32802;
constexpr UINT ID_MARK_IMPORTANT = 32803;
constexpr UINT ID_MARK_UNIMPORTANT = 32804;
constexpr UINT ID_PREV_ITEM = 32884;
constexpr UINT ID_NEXT_ITEM = 32885;
constexpr UINT ID_FIRST_ITEM = 32886;
constexpr UINT ID_LAST_ITEM = 32887;
constexpr UINT ID_EXPAND_GROUP = 32904;
constexpr UINT ID_COLLAPSE_GROUP = 32905;
constexpr UINT ID_COPY_ITEM_URL = 32907;
constexpr UINT ID_LOCATE_ITEM_BLOG = 32908;
constexpr UINT ID_DELETE_ITEMS = 32852;
constexpr UINT ID_DELETE_ITEM_GROUP = 32903;
constexpr UINT ID_DELETE_ITEM_LIST = 32889;
constexpr UINT ID_DELETE_FAV_ITEMS = 32793;
constexpr UINT ID_DELETE_HISTORY_ROWS = 32896;
constexpr UINT ID_DELETE_WEB_FAVORITES = 32898;
constexpr UINT ID_DELETE_LOCAL_FILES = 32900;
constexpr UINT ID_DELETE_MESSAGES = 32902;
constexpr UINT ID_HIDE_READ_ITEMS = 32923;
constexpr UINT ID_SEARCH_ITEMS = 32805;
// ID_COLLECT_ITEM (32791) and ID_SAVE_PAGE (32797) are the list pane's.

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
