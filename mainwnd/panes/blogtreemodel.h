// The blog tree of the channel pane without its window: every group and feed
// of tbl_Blog as items of the skinned tree's model, with their captions
// ("Title(2/5)" for a feed, "(Owner)Title(2/5)" with a known owner,
// "Title(3)" for a group, bold while unread), images, lazy loading of a
// group's children when it first opens, the drag rules and the moves they
// make in the database, deleting a node's subtree, marking a node's items
// read and deleting its read items, and the busy image of a refreshing feed.
//
// The node data of every item live in one map keyed by blog id, and the
// tree item's data is that id; an item that goes (a placeholder replaced, a
// subtree deleted, a branch moved) takes its entry with it, so FindBlogNode
// never answers with an item that no longer exists.
//
// The window binding hands the same CTreeModel to its CSkinTreeCtrl and
// routes the tree's events here; the headless tests drive it directly.
// User-interface thread only (the database connection).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "controls/skin/treemodel.h"
#include "core/storage/records.h"
#include "platform/wintypes.h"

class CDataStore;

class CIDQueue_Helper;

// Images after the base index of the tree's image list.
constexpr int kBlogImageRoot = 0;           // "博客树"
constexpr int kBlogImageGroupSelected = 1;  // a group, selected
constexpr int kBlogImageGroup = 2;          // a group
constexpr int kBlogImageFeed = 3;           // a feed without a known owner; the placeholder
constexpr int kBlogImageBusy = 4;           // a feed being refreshed
// The owners' pictures are the first images of the list (picture n is
// image n).
constexpr int kOwnerPictureCount = 99;

// The root's caption and the placeholder of a group not loaded yet.
extern const char* const kBlogTreeRootCaption;
extern const char* const kBlogTreeLoadingCaption;

// The name a feed is shown by: its title, or its address while the title
// is blank (a channel without one); what is stored is not changed.
std::string FeedShownName(const CBlogNode& feed);

// Yes/No questions of the commands (the wx binding shows a message box).
class IBlogTreePrompt {
public:
    virtual ~IBlogTreePrompt() = default;
    virtual bool AskYesNo(const std::string& question) = 0;
};

// What the tree asks of the frame around it.
class IBlogTreeHost {
public:
    virtual ~IBlogTreeHost() = default;
    // The window selects or expands the item (and reports back through
    // OnSelectionChanged / OnItemExpanded).
    virtual void SelectTreeItem(HTREEITEM item) = 0;
    virtual void ExpandTreeItem(HTREEITEM item) = 0;
    // The window deletes the item with its subtree.
    virtual void DeleteTreeItem(HTREEITEM item) = 0;
    // Items were added, removed or rewritten: repaint.
    virtual void TreeChanged() = 0;
    // A feed was selected: its items in the item list and, when the
    // settings ask for it, its list page in the reading view.
    virtual void ShowFeedItems(int feedId) = 0;
    // The items of the feed on show changed (marked read, deleted, new):
    // the item list loads them again.
    virtual void ReloadFeedItems(int feedId) = 0;
    // The feed on show was deleted: the item list is emptied.
    virtual void ClearFeedItems() = 0;
};

// One item's node data.
struct CBlogNodeData {
    BOOL loaded = TRUE;  // FALSE while a group's children are the placeholder
    HTREEITEM item = 0;
    int blogId = 0;        // 0 for the root
    BOOL isGroup = FALSE;  // also TRUE for the root
};

class CBlogTreeModel {
public:
    // store: the feeds shown. queue: the refresh queue whose running feeds
    // show the busy image.
    CBlogTreeModel(CDataStore& store, CTreeModel& tree, IBlogTreeHost& host,
                   IBlogTreePrompt& prompt, const CIDQueue_Helper& queue);

    // The index of the first of the five images of the tree.
    void SetImageBase(int base) { m_imageBase = base; }
    int GetImageBase() const { return m_imageBase; }

    // The root, its node data and the top level; the root is expanded.
    // FALSE when the top level could not be read (the root stays).
    BOOL BuildBlogTree();
    // Every item and node data dropped, then built again.
    BOOL RebuildBlogTree();
    void ClearBlogNodes();
    // Inserts one row as the last child of its parent's item; 0 when the
    // parent has no item (a group not loaded yet).
    BOOL InsertBlogNode(const CBlogNode& row);

    // The item of a blog id (0 for the root), or 0.
    HTREEITEM FindBlogNode(int id) const;
    const CBlogNodeData* GetNodeData(HTREEITEM item) const;
    size_t GetNodeCount() const { return m_nodes.size(); }
    // Expands the id's item (which loads it); FALSE when it has none.
    BOOL ExpandBlogNode(int id);
    // The id's item, its groups opened from the top (each loads the next
    // level) when it has none yet; 0 when it cannot be reached.
    HTREEITEM LocateBlogNode(int id);
    // The window reports an opened branch: a group not loaded yet gets its
    // children from the database in place of the placeholder.
    void OnItemExpanded(HTREEITEM item);

    // Rewrites one item from the database (recount: also the groups above a
    // feed); FALSE when the row, its counts or its item are missing. A feed
    // inside a group not opened yet has no item, but with recount the groups
    // above it that have one still get their counts from the database.
    BOOL RefreshBlogNode(int id, BOOL recount);
    // The item and each one above it (the root excluded) get their group
    // caption and boldness again.
    BOOL RecountAncestors(HTREEITEM item);
    // RefreshBlogNode(id, FALSE) for every item below, depth first.
    BOOL RefreshChildNodes(HTREEITEM item);
    // The feed's item gets the busy image (when it has an item).
    void SetBlogNodeBusy(int id);

    // Selection, as the window reports it.
    void OnSelectionChanged(HTREEITEM item);
    // A selection the program made to point at a node (locating an item's
    // feed): the item is the selected one, and nothing is loaded for it.
    void OnSelectionMarked(HTREEITEM item) { m_selected = item; }
    HTREEITEM GetSelectedItem() const { return m_selected; }
    // The selected node's id; 0 when nothing or the root is selected.
    int GetSelectedBlogId() const;
    // The feed whose items were loaded last (0 after it was deleted).
    HTREEITEM GetShownFeedItem() const { return m_shownFeed; }

    // Drag rules: only feeds are dragged; a drop goes on a group or the
    // root other than the feed's current parent.
    BOOL CanDrag(HTREEITEM item) const;
    BOOL CanDrop(HTREEITEM dragged, HTREEITEM target) const;
    // Called by the tree after it copied source as newItem under newParent
    // and before it deletes source. The feed is moved in the database; when
    // that fails (the target's row was deleted meanwhile, the database
    // refused) the copy is put back under the old parent, so the tree shows
    // the feed exactly once, where the database has it. A target not loaded
    // yet is loaded here, without a second item for the moved feed.
    void OnItemMoved(HTREEITEM source, HTREEITEM newItem, HTREEITEM newParent);

    // The commands on the selected item; each asks first, and a failed
    // database operation leaves the tree as it was. TRUE when done.
    BOOL DeleteSelectedNode();
    BOOL MarkNodeItemsRead(HTREEITEM item);
    BOOL DeleteReadItems(HTREEITEM item);
    // Update rules: delete and properties need a selected item other than
    // the root; mark and delete-read any selected item.
    bool CanRunBlogCommand() const;
    bool CanRunNodeCommand() const { return m_selected != 0 && m_tree.Exists(m_selected); }

    // The caption, image and boldness of a row as it would be shown.
    struct CCaption {
        std::string text;
        int image = 0;
        int selectedImage = 0;
        bool bold = false;
        int unread = 0;
    };
    BOOL DescribeRow(const CBlogNode& row, CCaption* caption) const;

private:
    void ApplyCaption(HTREEITEM item, const CCaption& c);
    void ApplyBusy(HTREEITEM item, int id);
    BOOL LoadChildren(HTREEITEM item, int skipId);
    // Drops the node data of the item and everything below it.
    void ForgetSubtree(HTREEITEM item);
    int IdOf(HTREEITEM item) const;
    std::string CaptionOf(HTREEITEM item) const;
    // The feed's or group's own title, as the questions name it (the root's
    // caption for the root; a feed without a title by its address).
    std::string NameOf(HTREEITEM item) const;
    // The question flow of the mark and delete-read commands.
    BOOL RunNodeItemsCommand(HTREEITEM item, const char* groupQuestion, const char* feedQuestion,
                             BOOL (CDataStore::*operation)(int));

    CDataStore& m_store;
    CTreeModel& m_tree;
    IBlogTreeHost& m_host;
    IBlogTreePrompt& m_prompt;
    const CIDQueue_Helper& m_queue;
    int m_imageBase = kOwnerPictureCount;
    std::map<int, CBlogNodeData> m_nodes;  // by blog id; 0 is the root
    HTREEITEM m_root = 0;
    HTREEITEM m_selected = 0;
    HTREEITEM m_shownFeed = 0;
};

// The confirmation questions (%s = the item's caption).
extern const char* const kDeleteGroupQuestion;
extern const char* const kDeleteFeedQuestion;
extern const char* const kMarkGroupReadQuestion;
extern const char* const kMarkFeedReadQuestion;
extern const char* const kDeleteGroupReadQuestion;
extern const char* const kDeleteFeedReadQuestion;
