/*
 * Decides which item commands may run, and finds a feed's node in a tree that loads its branches
 * on demand. DescribeItemCommandState copies the facts the rules need out of the list model, and
 * IsItemCommandEnabled judges from that copy, so the answer holds only until the list or selection
 * changes. LocateBlogNode reaches the tree through callbacks alone and expands groups along the
 * feed's path when the node is not there yet.
 */
#include "mainwnd/panes/itemcommands.h"

#include "mainwnd/panes/favtreemodel.h"
#include "mainwnd/panes/itemlistmodel.h"
#include "mainwnd/panes/itemlistpane.h"

namespace {

// Ten digits are enough for the largest 32-bit id, 2147483647.
constexpr size_t kBlogPathDigits = 10;

bool IsFavouritesDelete(UINT cmd) {
    return cmd == ID_DELETE_FAV_ITEMS || cmd == ID_DELETE_HISTORY_ROWS ||
           cmd == ID_DELETE_WEB_FAVORITES || cmd == ID_DELETE_LOCAL_FILES ||
           cmd == ID_DELETE_MESSAGES;
}

}  // namespace

const std::vector<UINT>& GetItemCommandIds() {
    static const std::vector<UINT> ids = {
        ID_MARK_UNREAD,          ID_MARK_READ,           ID_MARK_IMPORTANT,     ID_MARK_UNIMPORTANT,
        ID_FIRST_ITEM,           ID_PREV_ITEM,           ID_NEXT_ITEM,          ID_LAST_ITEM,
        ID_EXPAND_GROUP,         ID_COLLAPSE_GROUP,      ID_COPY_ITEM_URL,      ID_LOCATE_ITEM_BLOG,
        ID_DELETE_ITEMS,         ID_DELETE_ITEM_GROUP,   ID_DELETE_ITEM_LIST,   ID_DELETE_FAV_ITEMS,
        ID_DELETE_WEB_FAVORITES, ID_DELETE_HISTORY_ROWS, ID_DELETE_LOCAL_FILES, ID_DELETE_MESSAGES,
        ID_HIDE_READ_ITEMS,      ID_SEARCH_ITEMS,        ID_COLLECT_ITEM,       ID_SAVE_PAGE};
    return ids;
}

// Each early return leaves the later fields at their defaults. A selected number that the model
// has no row for thus counts as no selection (-1).
CItemCommandState DescribeItemCommandState(const CItemListModel* model, int selected, bool view) {
    CItemCommandState s;
    s.view = view;
    if (!model) return s;
    s.pane = true;
    s.mode = model->GetMode();
    s.grouped = model->IsGroupedMode() != FALSE;
    s.rowCount = model->GetRowCount();
    const CItemListRow* row = model->GetRow(selected);
    if (!row) return s;
    s.selected = selected;
    // A favourites row is described by its kind alone; header, read and important stay false.
    if (s.mode == 1) {
        s.favKind = row->fav.nFirst;
    } else if (row->header) {
        s.header = true;
        const auto& groups = model->GetGroups();
        s.expanded = row->group >= 0 && row->group < static_cast<int>(groups.size()) &&
                     groups[row->group].kind == 1;
    } else {
        s.read = row->item.read != 0;
        s.important = row->item.importmant != 0;
    }
    return s;
}

// The commands that need no list are settled first, since the check for a pane would refuse them.
// Everything below that check may rely on the list fields.
bool IsItemCommandEnabled(UINT cmd, const CItemCommandState& s) {
    // The ones that need no list.
    switch (cmd) {
        case ID_SEARCH_ITEMS:
        case ID_HIDE_READ_ITEMS:
            return true;
        case ID_SAVE_PAGE:
            // From a reading window, unless the row would name something
            // that is no page: a local file, a stored message, or a header.
            if (!s.view) return false;
            if (s.pane && s.mode == 1 && s.selected >= 0)
                return s.favKind != kFavRowLocalFile && s.favKind != kFavRowMediaFile &&
                       s.favKind != kFavRowMessage && s.favKind != kFavRowSentMessage;
            return !(s.pane && s.mode == 0 && s.grouped && s.header);
        default:
            break;
    }
    if (!s.pane) return false;
    const bool items = s.mode == 0;
    const bool favs = s.mode == 1;
    const bool chosen = s.selected >= 0;
    const bool itemRow = items && chosen && !s.header;
    const bool moves = s.rowCount >= 2;
    if (IsFavouritesDelete(cmd)) return favs && chosen && IsFavListDeleteEnabled(cmd, s.favKind);
    switch (cmd) {
        case ID_MARK_UNREAD:
            return itemRow && s.read;
        case ID_MARK_READ:
            return itemRow && !s.read;
        case ID_MARK_IMPORTANT:
            return itemRow && !s.important;
        case ID_MARK_UNIMPORTANT:
            return itemRow && s.important;
        case ID_FIRST_ITEM:
        case ID_LAST_ITEM:
            return moves;
        case ID_PREV_ITEM:
            return moves && s.selected > 0;
        // With nothing selected (-1) the next command is still enabled in a list of two or more
        // rows, while the previous one needs a selection above row 0.
        case ID_NEXT_ITEM:
            return moves && s.selected != s.rowCount - 1;
        case ID_EXPAND_GROUP:
            return items && s.grouped && chosen && s.header && !s.expanded;
        case ID_COLLAPSE_GROUP:
            // An item row will do here too: it is visible, so its group is open.
            return items && s.grouped && chosen && (!s.header || s.expanded);
        case ID_COPY_ITEM_URL:
            // A message row has no address to give.
            return (items && chosen) ||
                   (favs && chosen && s.favKind != kFavKindMessages &&
                    s.favKind != kFavRowMessage && s.favKind != kFavRowSentMessage);
        case ID_LOCATE_ITEM_BLOG:
        case ID_DELETE_ITEMS:
            return itemRow;
        case ID_DELETE_ITEM_GROUP:
            return items && s.grouped && chosen && s.header;
        case ID_DELETE_ITEM_LIST:
            return items && s.rowCount > 0;
        case ID_COLLECT_ITEM:
            // Local files and media are not filed as favourite items.
            return itemRow || (favs && chosen && s.favKind != kFavRowLocalFile &&
                               s.favKind != kFavRowMediaFile);
        default:
            return false;
    }
}

// "00000000120000000345" gives 12 and 345. One bad level empties the whole result, so a caller
// never gets part of a path.
std::vector<int> SplitBlogPath(const std::string& path) {
    std::vector<int> ids;
    if (path.empty() || path.size() % kBlogPathDigits != 0) return ids;
    for (size_t at = 0; at < path.size(); at += kBlogPathDigits) {
        // Ten digits can exceed an int, so the value is built in a wider type and refused below
        // when it is too large, not wrapped.
        long long id = 0;
        for (size_t i = at; i < at + kBlogPathDigits; ++i) {
            if (path[i] < '0' || path[i] > '9') return {};
            id = id * 10 + (path[i] - '0');
        }
        if (id > 0x7FFFFFFF) return {};
        ids.push_back(static_cast<int>(id));
    }
    return ids;
}

// The direct lookup comes first, so a node already loaded is found without reading a path or
// expanding anything.
HTREEITEM LocateBlogNode(int blogId, const CBlogNodeWalk& walk) {
    if (blogId <= 0 || !walk.find) return 0;
    if (const HTREEITEM item = walk.find(blogId)) return item;
    std::string path;
    if (!walk.path || !walk.path(blogId, path)) return 0;
    std::vector<int> ids = SplitBlogPath(path);
    // The node's own id comes last; the ones before it are its groups.
    if (ids.empty() || ids.back() != blogId) return 0;
    ids.pop_back();
    // The order matters: a group's node can be missing until the group above it is expanded. For
    // the path 12, 345 it finds 12, expands it and then looks for 345.
    for (int id : ids) {
        if (!walk.find(id)) return 0;
        if (walk.expand) walk.expand(id);
    }
    return walk.find(blogId);
}
