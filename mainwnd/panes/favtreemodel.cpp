/*
 * Builds the tree of favourites, history, local files and messages, and records in m_nodes what
 * its items stand for. Items are found again through these records, by kind or by group and path,
 * so tree and map have to change together: AddNode fills both, DeleteNode clears both. CreateTree
 * comes first, because the load and reload methods look up the branches it made and do nothing
 * without them. A selection goes out to the host as a record, which ListNodeRows can turn into
 * rows. Deletions ask first, then change the stored data, and the tree last.
 */
#include "mainwnd/panes/favtreemodel.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/app/commands.h"
#include "core/files/filehelpers.h"
#include "core/settings/settings.h"
#include "core/storage/favoritesstore.h"
#include "core/summary/summaryinfo.h"
#include "feeds/favexchange.h"
#include "mainwnd/panes/favhelpers.h"

const char* const kPartialDownloadSuffix = ".kx";
// FormatFavMessage fills in only the first %s, so each question should hold exactly one.
const char* const kDeleteFavFolderQuestion = "确信要删除日记收藏夹: %s 吗？";
const char* const kDeleteWebFavFolderQuestion = "确信要删除网页收藏夹: %s 吗？";

namespace {

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix. With ".kx", "a.KX" is compared from offset 4 - 3 = 1 and matches.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           strcasecmp(text.c_str() + text.size() - suffix.size(), suffix.c_str()) == 0;
}

}  // namespace

// The outcomes differ for the caller: an empty folder name returns FALSE without calling doneCb, a
// folder that cannot be listed reports 0, and a listed folder reports 1 even if no file passed the
// filters.
BOOL ListLocalFolderFiles(const ListRowCallback& rowCb, const std::string& folder, int code,
                          const DoneCallback& doneCb) {
    if (folder.empty()) return FALSE;
    std::vector<CFavDirEntry> entries;
    if (!ListFavoritesFolder(folder, entries)) {
        if (doneCb) doneCb(0);
        return FALSE;
    }
    const std::string base = FavFolderWithSlash(folder);
    for (const CFavDirEntry& e : entries) {
        if (e.hidden || e.isDirectory || EndsWithNoCase(e.name, kPartialDownloadSuffix)) continue;
        const std::string path = base + e.name;
        // Regular files only: no links, devices or pipes.
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it and let a link to a regular
        // file through. A file that vanished since the listing is skipped here too.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        CListRow row;
        row.nFirst = code;
        row.nSecond = 0;
        row.strFirst = e.name;
        CSummaryInfo summary;
        // A file whose summary cannot be read still gets its row, just without keywords.
        if (summary.Read(path)) row.strSecond = summary.keywords;
        row.strThird = path;
        row.date = CDateTime::FromTimeT(e.created);
        // The row lives only for this pass of the loop, so a callback that wants to keep it has to
        // copy it.
        if (rowCb) rowCb(&row);
    }
    if (doneCb) doneCb(1);
    return TRUE;
}

// Diary favourite folders use their own positive id as kind, hence the open range in the first
// case, while the other cases name fixed negative kinds. An unknown command is disabled.
bool IsFavListDeleteEnabled(UINT cmd, int kind) {
    switch (cmd) {
        case ID_DELETE_FAV_ITEMS:
            return kind >= 1;
        case ID_DELETE_HISTORY_ROWS:
            return kind == -4;
        case ID_DELETE_WEB_FAVORITES:
            return kind == -2;
        case ID_DELETE_LOCAL_FILES:
            return kind == -7 || kind == -8;
        case ID_DELETE_MESSAGES:
            return kind == -10 || kind == -11;
        default:
            return false;
    }
}

CFavTreeModel::CFavTreeModel(CDataStore& store, CTreeModel& tree, IFavTreeHost& host,
                             IFavTreePrompt& prompt, CFavTreeSources sources)
    : m_store(store), m_tree(tree), m_host(host), m_prompt(prompt), m_sources(std::move(sources)) {}

// A new CHistoryFolder is made on each call, so the history source is asked again each time and a
// changed source takes effect without rebuilding the model.
CHistoryFolder CFavTreeModel::History() const {
    return CHistoryFolder(m_sources.history ? m_sources.history() : nullptr, m_sources.clock);
}

// The record is a copy of data with the new item's handle put in, so callers leave that field
// alone. If the insert fails, nothing is recorded and 0 is returned; 0 therefore never becomes a
// key here, and looking it up finds no node. The branch flag only sets the text colour.
HTREEITEM CFavTreeModel::AddNode(const std::string& text, int image, int selectedImage,
                                 HTREEITEM parent, HTREEITEM after, const CFavNodeData& data,
                                 bool branch) {
    CTreeItemData d;
    d.text = text;
    d.image = image;
    d.selectedImage = selectedImage;
    if (branch) d.textColour = kFavBranchColour;
    const HTREEITEM item = m_tree.InsertItem(d, parent, after);
    if (!item) return 0;
    CFavNodeData node = data;
    node.item = item;
    m_nodes[item] = node;
    return item;
}

HTREEITEM CFavTreeModel::SortedPlace(HTREEITEM parent, const std::string& text) const {
    // After the last sibling that sorts before or with the text (letter case
    // aside first, then byte for byte).
    HTREEITEM after = TVI_FIRST;
    // The walk stops at the first sibling that sorts later, so it relies on the siblings being in
    // order already. With "Alpha" and "beta" present, "Bar" passes "Alpha", stops at "beta" and
    // goes between them. TVI_FIRST remains when the text sorts before all of them.
    for (HTREEITEM child : m_tree.GetChildren(parent)) {
        const CTreeItemData* d = m_tree.Get(child);
        if (!d) continue;
        const int c = strcasecmp(d->text.c_str(), text.c_str());
        if (c < 0 || (c == 0 && d->text <= text))
            after = child;
        else
            break;
    }
    return after;
}

// Each branch is added before its load call, because the loaders find their branch by kind. The
// host hears of the change once, at the end, when the whole tree stands.
void CFavTreeModel::CreateTree() {
    auto node = [](BOOL leaf, int kind, int group, std::string path = {}) {
        CFavNodeData d;
        d.leaf = leaf;
        d.kind = kind;
        d.group = group;
        d.path = std::move(path);
        return d;
    };
    const HTREEITEM root = AddNode("收藏夹", kFavImageRoot, kFavImageRoot, TVI_ROOT, TVI_LAST,
                                   node(TRUE, kFavKindRoot, kFavKindRoot), false);
    if (CTreeItemData* d = m_tree.Get(root)) d->bold = true;

    AddNode("日记收藏夹", kFavImageBlogFav, kFavImageBlogFav, root, TVI_LAST,
            node(FALSE, kFavKindBlogFav, kFavKindBlogFav), true);
    LoadFavFolders();

    // With no favourites folder set, the path stays empty and LoadWebFavorites leaves the branch
    // without children. Otherwise the path ends in '/', the form in which sub-folders look up
    // their parent.
    AddNode("网页收藏夹", kFavImageWeb, kFavImageWeb, root, TVI_LAST,
            node(FALSE, kFavKindWeb, kFavKindWeb,
                 m_sources.favoritesFolder.empty() ? std::string()
                                                   : FavFolderWithSlash(m_sources.favoritesFolder)),
            true);
    LoadWebFavorites();

    AddNode("历史浏览夹", kFavImageHistory, kFavImageHistory, root, TVI_LAST,
            node(FALSE, kFavKindHistory, kFavKindHistory), true);
    // Visits older than every period are kept no longer.
    History().PurgeExpired();
    LoadHistory();

    const HTREEITEM local = AddNode("本地存储夹", kFavImageLocal, kFavImageLocal, root, TVI_LAST,
                                    node(FALSE, kFavKindLocal, kFavKindLocal), true);
    // These leaves have a kind of their own but the group of their branch: ListNodeRows picks the
    // source by group first and then tells them apart by kind.
    AddNode("博客日记", kFavImageSavedPages, kFavImageSavedPages, local, TVI_LAST,
            node(TRUE, kFavKindSavedPages, kFavKindLocal), false);
    AddNode("播客媒体", kFavImageMedia, kFavImageMedia, local, TVI_LAST,
            node(TRUE, kFavKindMedia, kFavKindLocal), false);

    const HTREEITEM messages =
        AddNode("历史消息录", kFavImageMessages, kFavImageMessages, root, TVI_LAST,
                node(FALSE, kFavKindMessages, kFavKindMessages), true);
    AddNode("文本留言", kFavImageTextMessages, kFavImageTextMessages, messages, TVI_LAST,
            node(TRUE, kFavKindTextMessages, kFavKindMessages), false);
    AddNode("文件留言", kFavImageFileMessages, kFavImageFileMessages, messages, TVI_LAST,
            node(TRUE, kFavKindFileMessages, kFavKindMessages), false);

    m_tree.SetExpanded(root, true);
    m_host.TreeChanged();
}

const CFavNodeData* CFavTreeModel::GetNodeData(HTREEITEM item) const {
    auto it = m_nodes.find(item);
    return it == m_nodes.end() ? nullptr : &it->second;
}

// Gives the first match in map order, so the answer is definite only for a kind that one node has,
// such as a branch or a diary folder id. All web sub-folders share one kind and are looked up by
// path instead.
HTREEITEM CFavTreeModel::FindFavNode(int kind) const {
    for (const auto& [item, node] : m_nodes)
        if (node.kind == kind) return item;
    return 0;
}

// Paths are compared byte for byte, including a trailing '/'. The group keeps web paths and
// history paths apart.
HTREEITEM CFavTreeModel::FindFavNodeByPath(const std::string& path, int group) const {
    for (const auto& [item, node] : m_nodes)
        if (node.group == group && node.path == path) return item;
    return 0;
}

// The argument selects a set: 1 drops all records, 0 drops those with a positive kind (the diary
// folders), and a negative value drops exactly that kind. Only the map changes; tree items have to
// be deleted separately.
void CFavTreeModel::ClearFavNodes(int kind) {
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        const int k = it->second.kind;
        const bool match = kind == 1 || (kind < 0 && k == kind) || (kind == 0 && k > 0);
        it = match ? m_nodes.erase(it) : std::next(it);
    }
}

// The children are read from the tree, so this has to run while the item is still in it. A
// selection inside the subtree is reset to 0 rather than left on a dead handle.
void CFavTreeModel::ForgetSubtree(HTREEITEM item) {
    for (HTREEITEM child : m_tree.GetChildren(item)) ForgetSubtree(child);
    m_nodes.erase(item);
    if (m_selected == item) m_selected = 0;
}

void CFavTreeModel::DeleteNode(HTREEITEM item) {
    // An item that went earlier, for instance along with its parent, is passed over.
    if (!m_tree.Exists(item)) return;
    ForgetSubtree(item);
    m_host.DeleteTreeItem(item);
}

void CFavTreeModel::DeleteChildren(HTREEITEM item) {
    // The handles are copied first, since each deletion changes the list of children.
    const std::vector<HTREEITEM> children = m_tree.GetChildren(item);
    for (HTREEITEM child : children) DeleteNode(child);
}

void CFavTreeModel::LoadFavFolders() {
    if (!FindFavNode(kFavKindBlogFav)) return;
    m_store.EnumFavFolders([this](CFavFolderNode* f) { InsertFavFolderNode(*f); }, 0, FALSE);
}

// The selection moves to the branch first, so it does not sit on a child about to be deleted.
// ClearFavNodes(0) then drops leftover folder records, which could otherwise be found as parents
// during the load.
void CFavTreeModel::ReloadFavFolders() {
    const HTREEITEM branch = FindFavNode(kFavKindBlogFav);
    if (!branch) return;
    m_host.SelectTreeItem(branch);
    DeleteChildren(branch);
    ClearFavNodes(0);
    LoadFavFolders();
    m_host.TreeChanged();
}

void CFavTreeModel::LoadWebFavorites() {
    const HTREEITEM branch = FindFavNode(kFavKindWeb);
    const CFavNodeData* node = GetNodeData(branch);
    if (!node || node->path.empty()) return;
    EnumWebFavFolders(
        [this](CFavFolderNode* f, const std::string& parent) {
            // A dot-folder is hidden; its sub-folders find no parent and go
            // with it.
            if (!f->title.empty() && f->title[0] != '.') InsertWebFavFolderNode(*f, parent);
            return TRUE;
        },
        node->path);
}

void CFavTreeModel::ReloadWebFavorites() {
    const HTREEITEM branch = FindFavNode(kFavKindWeb);
    if (!branch) return;
    m_host.SelectTreeItem(branch);
    DeleteChildren(branch);
    ClearFavNodes(kFavKindWebFolder);
    LoadWebFavorites();
    m_host.TreeChanged();
}

void CFavTreeModel::LoadHistory() {
    if (!FindFavNode(kFavKindHistory)) return;
    History().WalkTree(
        [this](CFavFolderNode* f, const std::string& parent) { InsertHistoryNode(*f, parent); });
}

// Same order as the other reloads, with expired visits purged before the load so that they do not
// come back as nodes.
void CFavTreeModel::ReloadHistory() {
    const HTREEITEM branch = FindFavNode(kFavKindHistory);
    if (!branch) return;
    m_host.SelectTreeItem(branch);
    DeleteChildren(branch);
    ClearFavNodes(kFavKindHistoryFolder);
    CHistoryFolder history = History();
    history.PurgeExpired();
    LoadHistory();
    m_host.TreeChanged();
}

// The parent is found by its id, so a folder that arrives before its parent gets no node. A
// top-level folder lands on the branch when its parent_id equals the branch's kind.
BOOL CFavTreeModel::InsertFavFolderNode(const CFavFolderNode& folder) {
    if (folder.id <= 0) return FALSE;
    const HTREEITEM parent = FindFavNode(folder.parent_id);
    if (!parent) return FALSE;
    CFavNodeData d;
    d.kind = folder.id;
    d.group = kFavKindBlogFav;
    return AddNode(folder.title, kFavImageFolder, kFavImageFolder, parent, TVI_LAST, d, false) != 0;
}

BOOL CFavTreeModel::InsertWebFavFolderNode(const CFavFolderNode& folder,
                                           const std::string& parentPath) {
    const HTREEITEM parent = FindFavNodeByPath(FavFolderWithSlash(parentPath), kFavKindWeb);
    if (!parent || folder.title.empty()) return FALSE;
    CFavNodeData d;
    d.kind = kFavKindWebFolder;
    d.group = kFavKindWeb;
    // The closing '/' lets sub-folders find this node: under "/f/", the title "News" gives
    // "/f/News/", and a child reporting "/f/News" as its parent is brought to the same form.
    d.path = FavFolderWithSlash(parentPath) + folder.title + "/";
    return AddNode(folder.title, kFavImageWebFolder, kFavImageWebFolder, parent,
                   SortedPlace(parent, folder.title), d, false) != 0;
}

// An empty parent path means a period, which is appended so that periods keep the order they
// arrive in. Anything else is sorted by name below its parent, with the parent's path in front of
// its own.
BOOL CFavTreeModel::InsertHistoryNode(const CFavFolderNode& folder, const std::string& parentPath) {
    const HTREEITEM parent = parentPath.empty() ? FindFavNode(kFavKindHistory)
                                                : FindFavNodeByPath(parentPath, kFavKindHistory);
    if (!parent || folder.title.empty()) return FALSE;
    CFavNodeData d;
    d.kind = kFavKindHistoryFolder;
    d.group = kFavKindHistory;
    if (parentPath.empty()) {
        d.path = folder.title;
        return AddNode(folder.title, kFavImageHistoryPeriod, kFavImageHistoryPeriod, parent,
                       TVI_LAST, d, false) != 0;
    }
    d.path = parentPath + kHistoryPathSeparator + folder.title;
    return AddNode(folder.title, kFavImageHistorySite, kFavImageHistorySiteSelected, parent,
                   SortedPlace(parent, folder.title), d, false) != 0;
}

// Climbs from the item and collects labels until it meets a node that is not a history folder,
// then joins them in reverse. A site below a period yields site, period, and so the path period,
// separator, site. The history branch itself gives an empty path.
std::string CFavTreeModel::GetHistoryPath(HTREEITEM item) const {
    std::vector<std::string> names;
    for (HTREEITEM at = item; at;) {
        const CFavNodeData* node = GetNodeData(at);
        const CTreeItemData* d = m_tree.Get(at);
        if (!node || !d || node->kind != kFavKindHistoryFolder || node->path.empty()) break;
        names.push_back(d->text);
        at = m_tree.GetParent(at);
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += kHistoryPathSeparator;
        path += *it;
    }
    return path;
}

void CFavTreeModel::OnSelectionChanged(HTREEITEM item) {
    m_selected = item;
    // The selection is stored even when the item has no record; the host is then not called.
    if (const CFavNodeData* node = GetNodeData(item)) m_host.ShowFavList(*node);
}

int CFavTreeModel::ListNodeRows(const CFavNodeData& node, std::vector<CListRow>& rows) const {
    rows.clear();
    return ListNodeRows(node, [&rows](CListRow* r) { rows.push_back(*r); });
}

// Returns what the source passed to doneCb, or -1 if it was not called, as for a branch that has
// no list of its own. doneCb refers to a local variable, so it must not be called after this
// method returns.
int CFavTreeModel::ListNodeRows(const CFavNodeData& node, const ListRowCallback& rowCb) const {
    int done = -1;
    const DoneCallback doneCb = [&done](int d) { done = d; };
    auto folderOf = [](const std::function<std::string()>& source) {
        return source ? source() : std::string();
    };
    switch (node.group) {
        case kFavKindBlogFav:
            m_store.EnumFavItems(rowCb, node.kind, doneCb);
            break;
        case kFavKindMessages:
            if (node.kind == kFavKindTextMessages) m_store.EnumMessages(rowCb, 1, doneCb);
            if (node.kind == kFavKindFileMessages) m_store.EnumMessages(rowCb, 2, doneCb);
            break;
        case kFavKindLocal:
            if (node.kind == kFavKindSavedPages)
                ListLocalFolderFiles(rowCb, folderOf(m_sources.savedPagesFolder),
                                     kFavKindSavedPages, doneCb);
            if (node.kind == kFavKindMedia)
                ListLocalFolderFiles(rowCb, folderOf(m_sources.mediaFolder), kFavKindMedia, doneCb);
            break;
        case kFavKindHistory:
            // The path is rebuilt from the tree through node.item, so the record must belong to an
            // item that is still there.
            History().ListEntries(rowCb, GetHistoryPath(node.item), doneCb);
            break;
        case kFavKindWeb:
            EnumWebFavLinks(rowCb, node.path, doneCb);
            break;
        default:
            break;
    }
    return done;
}

int CFavTreeModel::SelectedKind() const {
    const CFavNodeData* node = GetSelectedFavNode();
    return node ? node->kind : kFavKindRoot;
}

bool CFavTreeModel::CanNewFavFolder() const {
    const CFavNodeData* node = GetSelectedFavNode();
    // The group test is needed beside the kind, which must not be negative: a new folder can only
    // go below the diary branch.
    return node && node->group == kFavKindBlogFav && node->kind >= 0;
}

bool CFavTreeModel::CanEditFavFolder() const {
    return SelectedKind() > 0;
}

bool CFavTreeModel::CanDeleteWebFavFolder() const {
    return SelectedKind() == kFavKindWebFolder;
}

bool CFavTreeModel::CanDeleteHistoryFolder() const {
    return SelectedKind() == kFavKindHistoryFolder;
}

bool CFavTreeModel::CanRefreshHistory() const {
    const int kind = SelectedKind();
    return kind == kFavKindHistory || kind == kFavKindHistoryFolder;
}

// Only the label changes; the kind and path in the node's record stay as they were.
void CFavTreeModel::SetSelectedText(const std::string& text) {
    if (CTreeItemData* d = m_tree.Get(m_selected)) {
        d->text = text;
        m_tree.Touch();
        m_host.TreeChanged();
    }
}

BOOL CFavTreeModel::DeleteFavFolder() {
    const CFavNodeData* node = GetSelectedFavNode();
    if (!node || node->kind <= 0) return FALSE;
    // Handle and id are copied now, because node points into m_nodes and its entry is erased
    // further down.
    const HTREEITEM item = node->item;
    const int id = node->kind;
    const CTreeItemData* d = m_tree.Get(item);
    if (!m_prompt.AskYesNo(FormatFavMessage(kDeleteFavFolderQuestion, d ? d->text : std::string())))
        return FALSE;
    std::vector<DWORD> deleted;
    // The store goes first: if it refuses, the tree still shows what is stored.
    if (!m_store.DeleteFavFolderSubtree(id, &deleted)) return FALSE;
    m_host.SelectTreeItem(FindFavNode(kFavKindBlogFav));
    DeleteNode(item);
    // Folders of the subtree that had no node of their own.
    for (DWORD gone : deleted) {
        for (HTREEITEM at = FindFavNode(static_cast<int>(gone)); at;
             at = FindFavNode(static_cast<int>(gone)))
            DeleteNode(at);
    }
    m_host.TreeChanged();
    return TRUE;
}

BOOL CFavTreeModel::DeleteWebFavFolder() {
    const CFavNodeData* node = GetSelectedFavNode();
    // A path shorter than two characters would leave nothing once its '/' is cut off. From
    // "/f/News/" come the folder "/f/News" and the name "News" for the question.
    if (!node || node->kind != kFavKindWebFolder || node->path.size() < 2) return FALSE;
    const HTREEITEM item = node->item;
    const std::string folder = node->path.substr(0, node->path.size() - 1);
    const std::string name = folder.substr(folder.rfind('/') + 1);
    if (!m_prompt.AskYesNo(FormatFavMessage(kDeleteWebFavFolderQuestion, name))) return FALSE;
    // Clearing refuses anything outside the Favorites folder and never
    // follows a link out of it.
    if (!ClearFolder(folder, TRUE, FALSE)) return FALSE;
    // rmdir removes only an empty directory, so it fails if clearing left anything inside. The
    // method still returns TRUE then, and the reload below brings back the node of a folder that
    // stayed.
    const bool removed = ::rmdir(folder.c_str()) == 0;
    m_host.SelectTreeItem(FindFavNode(kFavKindWeb));
    DeleteNode(item);
    // Something stayed behind (a file that could not go): show the folder
    // as it now is.
    if (!removed) ReloadWebFavorites();
    m_host.TreeChanged();
    return TRUE;
}

BOOL CFavTreeModel::DeleteHistoryFolder() {
    const CFavNodeData* node = GetSelectedFavNode();
    if (!node || node->kind != kFavKindHistoryFolder) return FALSE;
    const HTREEITEM item = node->item;
    const std::string path = GetHistoryPath(item);
    CHistoryFolder history = History();
    // The folder is looked up again after the deletion, and one that still exists counts as a
    // failure, so its node stays.
    if (!history.DeleteFolder(path) || history.FolderExists(path)) return FALSE;
    // Read before DeleteNode, since a deleted item can no longer be asked for its parent.
    const HTREEITEM parent = m_tree.GetParent(item);
    m_host.SelectTreeItem(FindFavNode(kFavKindHistory));
    DeleteNode(item);
    // A period whose last site went is gone too.
    if (const CFavNodeData* up = GetNodeData(parent);
        up && up->kind == kFavKindHistoryFolder && !history.FolderExists(GetHistoryPath(parent)))
        DeleteNode(parent);
    m_host.TreeChanged();
    return TRUE;
}
