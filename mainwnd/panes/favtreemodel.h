// The favourites tree of the favourites pane without its window. Under the
// root "收藏夹" five branches gather what the user keeps:
//   "日记收藏夹"  the program's favourites folders (tbl_Fav),
//   "网页收藏夹"  the sub-folders of the web Favorites folder,
//   "历史浏览夹"  the history folders (CHistoryFolder),
//   "本地存储夹"  "博客日记" (saved item pages) and "播客媒体" (media files),
//   "历史消息录"  "文本留言" and "文件留言" (stored server messages).
// Selecting a node asks the host to show the node's favourites list, whose
// rows ListNodeRows gives; the delete, reload and rename commands of the
// "收藏夹" menu work here on the selected node.
//
// Node data live in one map keyed by tree item; an item that leaves the tree
// takes the data of its whole subtree with it, so no item is ever left with
// data that was freed, and no data outlives its item. Paths of web folders
// end in '/' and compare byte for byte (file names tell case apart), so a
// folder "News" never claims the nodes of "NewsArchive" or "news". A history
// node's path is its full history path ("今天\host"), so a site folder named
// like a period still hangs under its own period.
//
// User-interface thread only (the database connection).
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls/skin/treemodel.h"
#include "core/app/commands.h"
#include "core/storage/datastore.h"
#include "core/storage/records.h"
#include "mainwnd/panes/historyfolder.h"
#include "platform/wintypes.h"

// Kind codes of the nodes.
constexpr int kFavKindRoot = -1;
constexpr int kFavKindBlogFav = 0;  // "日记收藏夹"; a folder is its id (> 0)
constexpr int kFavKindWeb = -2;
constexpr int kFavKindWebFolder = -3;
constexpr int kFavKindHistory = -4;
constexpr int kFavKindHistoryFolder = -5;
constexpr int kFavKindLocal = -6;
constexpr int kFavKindSavedPages = -7;
constexpr int kFavKindMedia = -8;
constexpr int kFavKindMessages = -9;
constexpr int kFavKindTextMessages = -10;
constexpr int kFavKindFileMessages = -11;

// Images of the tree's list.
enum EFavImage {
    kFavImageRoot = 0,
    kFavImageBlogFav,
    kFavImageFolder,
    kFavImageWeb,
    kFavImageWebFolder,
    kFavImageHistory,
    kFavImageHistoryPeriod,
    kFavImageHistorySite,
    kFavImageHistorySiteSelected,
    kFavImageLocal,
    kFavImageSavedPages,
    kFavImageMedia,
    kFavImageMessages,
    kFavImageTextMessages,
    kFavImageFileMessages,
    kFavImageCount
};

// The colour of the five branch captions.
constexpr COLORREF kFavBranchColour = RGB(100, 122, 172);

// The partial-download suffix: such files are never listed.
extern const char* const kPartialDownloadSuffix;

struct CFavNodeData {
    BOOL leaf = TRUE;  // FALSE for the five branches
    HTREEITEM item = 0;
    std::string path;  // web folder (ending in '/'), history path, else empty
    int kind = 0;
    int group = 0;
};

class IFavTreeHost {
public:
    virtual ~IFavTreeHost() = default;
    // The window selects the item (and reports back through
    // OnSelectionChanged).
    virtual void SelectTreeItem(HTREEITEM item) = 0;
    virtual void ExpandTreeItem(HTREEITEM item) = 0;
    // The window deletes the item with its subtree (the model has dropped
    // their data first).
    virtual void DeleteTreeItem(HTREEITEM item) = 0;
    // Items were added, removed or rewritten: repaint and lay out.
    virtual void TreeChanged() = 0;
    // A node was selected: the item list pane shows its favourites list
    // (ListNodeRows of the node).
    virtual void ShowFavList(const CFavNodeData& node) = 0;
};

class IFavTreePrompt {
public:
    virtual ~IFavTreePrompt() = default;
    virtual bool AskYesNo(const std::string& question) = 0;
};

// Where the branches come from.
struct CFavTreeSources {
    // The web Favorites folder, without a trailing '/'.
    std::string favoritesFolder;
    // The history store; null while there is none.
    std::function<CHistoryStore*()> history;
    // The clock of the history periods; empty for the system's.
    CHistoryFolder::Clock clock;
    // The saved-pages and media folders (FAVPATH, MEDIAPATH of the basic
    // settings) as they are when asked; empty: no folder.
    std::function<std::string()> savedPagesFolder;
    std::function<std::string()> mediaFolder;
};

// The files of a local storage folder as rows: nFirst the code, nSecond 0,
// strFirst the file name, strSecond its keywords property, strThird its
// full path, date its creation time. Only regular files that are not hidden
// and do not end in the partial-download suffix (any case). An empty folder
// path calls nothing and gives FALSE; a folder that cannot be listed gives
// done(0) and FALSE; else done(1) and TRUE.
BOOL ListLocalFolderFiles(const ListRowCallback& rowCb, const std::string& folder, int code,
                          const DoneCallback& doneCb);

// The update rule of the favourites list's delete commands (ID_DELETE_FAV_ITEMS,
// ID_DELETE_HISTORY_ROWS, ID_DELETE_WEB_FAVORITES, ID_DELETE_LOCAL_FILES, ID_DELETE_MESSAGES):
// whether cmd may run while the item list shows the favourites list and its first selected row has
// that kind code.
bool IsFavListDeleteEnabled(UINT cmd, int rowKind);

class CFavTreeModel {
public:
    // store: the favourites folders and items shown.
    CFavTreeModel(CDataStore& store, CTreeModel& tree, IFavTreeHost& host, IFavTreePrompt& prompt,
                  CFavTreeSources sources);

    // The root, the five branches and everything in them; the root is
    // expanded. Visits too old for any history period are dropped first.
    void CreateTree();

    const CFavNodeData* GetNodeData(HTREEITEM item) const;
    // The selected node's data; null when nothing is selected.
    const CFavNodeData* GetSelectedFavNode() const { return GetNodeData(m_selected); }
    HTREEITEM GetSelectedItem() const { return m_selected; }
    size_t GetNodeCount() const { return m_nodes.size(); }

    // The first node of that kind, or 0.
    HTREEITEM FindFavNode(int kind) const;
    // The first node of the group whose path is exactly the text, or 0.
    HTREEITEM FindFavNodeByPath(const std::string& path, int group) const;
    // Drops the node data that match: 1 every node, a negative value the
    // nodes of that kind, 0 every favourites folder. The items stay.
    void ClearFavNodes(int kind);

    // The folder branch again from the database.
    void LoadFavFolders();
    void ReloadFavFolders();
    // The web branch again from the Favorites folder.
    void ReloadWebFavorites();
    // The history branch again from the store (visits too old for any
    // period are dropped first).
    void ReloadHistory();

    BOOL InsertFavFolderNode(const CFavFolderNode& folder);
    // parentPath: the web folder that holds it, ending in '/'.
    BOOL InsertWebFavFolderNode(const CFavFolderNode& folder, const std::string& parentPath);
    // parentPath: the history path of the folder that holds it ("" at the
    // top).
    BOOL InsertHistoryNode(const CFavFolderNode& folder, const std::string& parentPath);

    // The names of the item and of the history nodes above it, joined with
    // "\" from the outermost down.
    std::string GetHistoryPath(HTREEITEM item) const;

    // Selection, as the window reports it.
    void OnSelectionChanged(HTREEITEM item);

    // The favourites list of a node, as the item list pane shows it: the
    // rows, and the done code its load gets (1 complete, 0 could not be
    // read), or -1 for a node that lists nothing (the root, "本地存储夹",
    // "历史消息录"; the list is only emptied).
    int ListNodeRows(const CFavNodeData& node, std::vector<CListRow>& rows) const;
    int ListNodeRows(const CFavNodeData& node, const ListRowCallback& rowCb) const;

    // The commands on the selected node; each asks first; a refused or
    // failed deletion leaves the tree as it was. TRUE when done.
    BOOL DeleteFavFolder();
    BOOL DeleteWebFavFolder();
    BOOL DeleteHistoryFolder();
    // The selected favourites folder's caption after a rename.
    void SetSelectedText(const std::string& text);

    // Update rules of the menu's commands.
    bool CanNewFavFolder() const;         // ID_NEW_FAV_FOLDER: "日记收藏夹" or a folder
    bool CanEditFavFolder() const;        // ID_DELETE_FAV_FOLDER, ID_RENAME_FAV_FOLDER: a folder
    bool CanDeleteWebFavFolder() const;   // ID_DELETE_WEB_FAV_FOLDER
    bool CanDeleteHistoryFolder() const;  // ID_DELETE_HISTORY_FOLDER
    bool CanRefreshHistory() const;       // ID_REFRESH_HISTORY

    CHistoryFolder History() const;
    const CFavTreeSources& GetSources() const { return m_sources; }

private:
    HTREEITEM AddNode(const std::string& text, int image, int selectedImage, HTREEITEM parent,
                      HTREEITEM after, const CFavNodeData& data, bool branch);
    HTREEITEM SortedPlace(HTREEITEM parent, const std::string& text) const;
    void LoadWebFavorites();
    void LoadHistory();
    // Deletes the children of an item with their data.
    void DeleteChildren(HTREEITEM item);
    // Deletes an item with its subtree and their data.
    void DeleteNode(HTREEITEM item);
    void ForgetSubtree(HTREEITEM item);
    int SelectedKind() const;

    CDataStore& m_store;
    CTreeModel& m_tree;
    IFavTreeHost& m_host;
    IFavTreePrompt& m_prompt;
    CFavTreeSources m_sources;
    std::map<HTREEITEM, CFavNodeData> m_nodes;  // items count up: insertion order
    HTREEITEM m_selected = 0;
};

// The confirmation questions (%s = the folder's name).
extern const char* const kDeleteFavFolderQuestion;
extern const char* const kDeleteWebFavFolderQuestion;
