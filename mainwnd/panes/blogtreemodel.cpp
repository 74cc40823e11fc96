#include "mainwnd/panes/blogtreemodel.h"

#include <cstdlib>

#include "core/storage/blogcounts.h"
#include "core/storage/datastore.h"
#include "feeds/idqueuehelper.h"
#include "feeds/replyhandlers.h"
#include "mainwnd/panes/itemcommands.h"

const char* const kBlogTreeRootCaption = "博客树";
const char* const kBlogTreeLoadingCaption = "正在加载...";
const char* const kDeleteGroupQuestion = "确信要删除博客组: %s 以及其包含的所有博客吗？";
const char* const kDeleteFeedQuestion = "确信要删除博客: %s 吗？";
const char* const kMarkGroupReadQuestion =
    "确信要将博客组: %s 以及其包含的所有博客中的所以日记标记为已读吗？";
const char* const kMarkFeedReadQuestion = "确信要将博客: %s 中的所以日记标记为已读吗？";
const char* const kDeleteGroupReadQuestion =
    "确信要删除博客组: %s 以及其包含的所有博客中的所有已读并且非重要的日记吗？";
const char* const kDeleteFeedReadQuestion = "确信要删除博客: %s 中的所有已读并且非重要的日记吗？";

namespace {

// The tree item data of the placeholder child (no blog id is negative).
constexpr LPARAM kPlaceholderData = -1;

std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The picture number of an owner: its decimal text as far as it goes (a
// text that is no number reads as 0, the first picture); -1 when it lies
// outside the pictures there are.
int OwnerPicture(const std::string& pic) {
    const long n = std::strtol(pic.c_str(), nullptr, 10);
    return n >= 0 && n < kOwnerPictureCount ? static_cast<int>(n) : -1;
}

std::string GroupCaption(const std::string& title, int unread) {
    return unread > 0 ? title + "(" + std::to_string(unread) + ")" : title;
}

}  // namespace

std::string FeedShownName(const CBlogNode& feed) {
    return Trimmed(feed.title).empty() && !feed.isfolder ? Trimmed(feed.xml_url) : feed.title;
}

CBlogTreeModel::CBlogTreeModel(CDataStore& store, CTreeModel& tree, IBlogTreeHost& host,
                               IBlogTreePrompt& prompt, const CIDQueue_Helper& queue)
    : m_store(store), m_tree(tree), m_host(host), m_prompt(prompt), m_queue(queue) {}

int CBlogTreeModel::IdOf(HTREEITEM item) const {
    const CTreeItemData* d = m_tree.Get(item);
    return d ? static_cast<int>(d->data) : -1;
}

const CBlogNodeData* CBlogTreeModel::GetNodeData(HTREEITEM item) const {
    const int id = IdOf(item);
    if (id < 0) return nullptr;
    auto it = m_nodes.find(id);
    return it != m_nodes.end() && it->second.item == item ? &it->second : nullptr;
}

HTREEITEM CBlogTreeModel::FindBlogNode(int id) const {
    auto it = m_nodes.find(id);
    return it != m_nodes.end() && m_tree.Exists(it->second.item) ? it->second.item : 0;
}

std::string CBlogTreeModel::CaptionOf(HTREEITEM item) const {
    const CTreeItemData* d = m_tree.Get(item);
    return d ? d->text : std::string();
}

std::string CBlogTreeModel::NameOf(HTREEITEM item) const {
    const CBlogNodeData* node = GetNodeData(item);
    if (!node || node->blogId <= 0) return CaptionOf(item);
    // The caption carries the owner and the counts; a question names the
    // feed or group as the user called it.
    CBlogNode row;
    row.id = node->blogId;
    if (!m_store.GetBlog(&row)) return CaptionOf(item);
    if (!Trimmed(row.title).empty()) return row.title;
    return row.isfolder ? CaptionOf(item) : row.xml_url;
}

void CBlogTreeModel::ClearBlogNodes() {
    m_nodes.clear();
    m_root = m_selected = m_shownFeed = 0;
}

BOOL CBlogTreeModel::BuildBlogTree() {
    CTreeItemData root;
    root.text = kBlogTreeRootCaption;
    root.image = root.selectedImage = m_imageBase + kBlogImageRoot;
    root.bold = true;
    root.data = 0;
    m_root = m_tree.InsertItem(root, TVI_ROOT);
    CBlogNodeData node;
    node.item = m_root;
    node.blogId = 0;
    node.isGroup = TRUE;
    m_nodes[0] = node;
    const BOOL ok = m_store.EnumBlogChildren([this](CBlogNode* row) { InsertBlogNode(*row); }, 0);
    m_tree.SetExpanded(m_root, true);
    m_host.TreeChanged();
    return ok;
}

BOOL CBlogTreeModel::RebuildBlogTree() {
    if (m_root) m_host.DeleteTreeItem(m_root);
    ClearBlogNodes();
    return BuildBlogTree();
}

BOOL CBlogTreeModel::DescribeRow(const CBlogNode& row, CCaption* c) const {
    if (row.isfolder) {
        std::string title;
        if (!GetFolderUnreadCount(m_store, row.id, &c->unread, &title)) return FALSE;
        c->text = GroupCaption(title, c->unread);
        c->image = m_imageBase + kBlogImageGroup;
        c->selectedImage = m_imageBase + kBlogImageGroupSelected;
        c->bold = c->unread > 0;
        return TRUE;
    }
    int total = 0;
    if (!GetBlogItemCounts(m_store, row.id, &c->unread, &total)) return FALSE;
    const std::string counts = "(" + std::to_string(c->unread) + "/" + std::to_string(total) + ")";
    const std::string name = FeedShownName(row);
    c->text = name + counts;
    c->image = c->selectedImage = m_imageBase + kBlogImageFeed;
    c->bold = c->unread > 0;
    // An owner the server named but whose account is not stored yet shows
    // as a feed without owner until the account arrives.
    const std::string owner = Trimmed(row.myuser);
    if (!owner.empty()) {
        CUserInfo user;
        user.myuser = owner;
        if (m_store.SyncUserProfile(&user)) {
            c->text = "(" + user.nickname + ")" + name + counts;
            const int picture = OwnerPicture(user.pic);
            if (picture >= 0) c->image = c->selectedImage = picture;
        }
    }
    return TRUE;
}

void CBlogTreeModel::ApplyCaption(HTREEITEM item, const CCaption& c) {
    CTreeItemData* d = m_tree.Get(item);
    if (!d) return;
    d->text = c.text;
    d->image = c.image;
    d->selectedImage = c.selectedImage;
    d->bold = c.bold;
}

void CBlogTreeModel::ApplyBusy(HTREEITEM item, int id) {
    if (id <= 0 || !m_queue.IsID(static_cast<DWORD>(id))) return;
    if (CTreeItemData* d = m_tree.Get(item))
        d->image = d->selectedImage = m_imageBase + kBlogImageBusy;
}

BOOL CBlogTreeModel::InsertBlogNode(const CBlogNode& row) {
    const HTREEITEM parent = FindBlogNode(row.parent_id);
    if (!parent || row.id <= 0) return FALSE;
    CCaption c;
    if (!DescribeRow(row, &c)) return FALSE;
    // A row is shown once: an item left for it goes first.
    if (const HTREEITEM old = FindBlogNode(row.id)) {
        if (m_tree.IsInSubtree(parent, old)) return FALSE;
        ForgetSubtree(old);
        m_host.DeleteTreeItem(old);
    }
    CTreeItemData d;
    d.data = row.id;
    const HTREEITEM item = m_tree.InsertItem(d, parent, TVI_LAST);
    if (!item) return FALSE;
    ApplyCaption(item, c);
    if (!row.isfolder) ApplyBusy(item, row.id);
    CBlogNodeData node;
    node.item = item;
    node.blogId = row.id;
    node.isGroup = row.isfolder ? TRUE : FALSE;
    node.loaded = row.childnum > 0 ? FALSE : TRUE;
    m_nodes[row.id] = node;
    if (row.childnum > 0) {
        CTreeItemData placeholder;
        placeholder.text = kBlogTreeLoadingCaption;
        placeholder.image = placeholder.selectedImage = m_imageBase + kBlogImageFeed;
        placeholder.data = kPlaceholderData;
        m_tree.InsertItem(placeholder, item, TVI_LAST);
    }
    return TRUE;
}

void CBlogTreeModel::ForgetSubtree(HTREEITEM item) {
    for (HTREEITEM child : std::vector<HTREEITEM>(m_tree.GetChildren(item))) ForgetSubtree(child);
    const int id = IdOf(item);
    auto it = m_nodes.find(id);
    if (it != m_nodes.end() && it->second.item == item) m_nodes.erase(it);
    if (m_selected == item) m_selected = 0;
    if (m_shownFeed == item) m_shownFeed = 0;
}

BOOL CBlogTreeModel::LoadChildren(HTREEITEM item, int skipId) {
    const int id = IdOf(item);
    auto node = m_nodes.find(id);
    if (node == m_nodes.end() || node->second.item != item) return FALSE;
    for (HTREEITEM child : std::vector<HTREEITEM>(m_tree.GetChildren(item))) {
        if (skipId > 0 && IdOf(child) == skipId) continue;
        ForgetSubtree(child);
        m_host.DeleteTreeItem(child);
    }
    const BOOL ok = m_store.EnumBlogChildren(
        [&](CBlogNode* row) {
            if (row->id != skipId) InsertBlogNode(*row);
        },
        id);
    m_nodes[id].loaded = TRUE;
    return ok;
}

void CBlogTreeModel::OnItemExpanded(HTREEITEM item) {
    const CBlogNodeData* node = GetNodeData(item);
    if (!node || node->loaded) return;
    LoadChildren(item, 0);
    m_host.TreeChanged();
}

BOOL CBlogTreeModel::ExpandBlogNode(int id) {
    const HTREEITEM item = FindBlogNode(id);
    if (!item) return FALSE;
    m_host.ExpandTreeItem(item);
    OnItemExpanded(item);  // nothing more when the window reported it already
    return TRUE;
}

HTREEITEM CBlogTreeModel::LocateBlogNode(int id) {
    CBlogNodeWalk walk;
    walk.find = [this](int node) { return FindBlogNode(node); };
    walk.expand = [this](int node) { ExpandBlogNode(node); };
    walk.path = [this](int node, std::string& path) {
        return m_store.GetBlogPath(node, &path) != FALSE;
    };
    return ::LocateBlogNode(id, walk);
}

BOOL CBlogTreeModel::RefreshBlogNode(int id, BOOL recount) {
    const HTREEITEM item = FindBlogNode(id);
    if (!item && recount && id > 0) {
        // The nearest group on the feed's path that is in the tree, and every
        // one above it.
        std::string path;
        std::vector<int> ids;
        if (m_store.GetBlogPath(id, &path)) ids = SplitBlogPath(path);
        if (!ids.empty() && ids.back() == id) ids.pop_back();
        for (auto it = ids.rbegin(); it != ids.rend(); ++it)
            if (const HTREEITEM group = FindBlogNode(*it)) {
                RecountAncestors(group);
                break;
            }
    }
    CBlogNode row;
    row.id = id;
    if (!item || id <= 0 || !m_store.GetBlog(&row)) return FALSE;
    CCaption c;
    if (!DescribeRow(row, &c)) return FALSE;
    ApplyCaption(item, c);
    if (recount && !row.isfolder && row.parent_id != 0) RecountAncestors(m_tree.GetParent(item));
    ApplyBusy(item, id);
    m_host.TreeChanged();
    return TRUE;
}

BOOL CBlogTreeModel::RecountAncestors(HTREEITEM item) {
    for (HTREEITEM it = item; it && it != m_root; it = m_tree.GetParent(it)) {
        const CBlogNodeData* node = GetNodeData(it);
        if (!node || node->blogId <= 0 || !node->isGroup) continue;
        int unread = 0;
        std::string title;
        if (!GetFolderUnreadCount(m_store, node->blogId, &unread, &title)) continue;
        CTreeItemData* d = m_tree.Get(it);
        d->text = GroupCaption(title, unread);
        d->bold = unread > 0;
    }
    m_host.TreeChanged();
    return TRUE;
}

BOOL CBlogTreeModel::RefreshChildNodes(HTREEITEM item) {
    for (HTREEITEM child : std::vector<HTREEITEM>(m_tree.GetChildren(item))) {
        const int id = IdOf(child);
        if (id > 0) RefreshBlogNode(id, FALSE);
        RefreshChildNodes(child);
    }
    return TRUE;
}

void CBlogTreeModel::SetBlogNodeBusy(int id) {
    const HTREEITEM item = FindBlogNode(id);
    CTreeItemData* d = m_tree.Get(item);
    if (!d || id <= 0) return;
    d->image = d->selectedImage = m_imageBase + kBlogImageBusy;
    m_host.TreeChanged();
}

void CBlogTreeModel::OnSelectionChanged(HTREEITEM item) {
    m_selected = item;
    const CBlogNodeData* node = GetNodeData(item);
    if (!node || node->isGroup) return;
    m_shownFeed = item;
    m_host.ShowFeedItems(node->blogId);
}

int CBlogTreeModel::GetSelectedBlogId() const {
    const CBlogNodeData* node = GetNodeData(m_selected);
    return node ? node->blogId : 0;
}

bool CBlogTreeModel::CanRunBlogCommand() const {
    const CBlogNodeData* node = GetNodeData(m_selected);
    return node && m_selected != m_root;
}

BOOL CBlogTreeModel::CanDrag(HTREEITEM item) const {
    const CBlogNodeData* node = GetNodeData(item);
    return node && !node->isGroup;
}

BOOL CBlogTreeModel::CanDrop(HTREEITEM dragged, HTREEITEM target) const {
    const CBlogNodeData* feed = GetNodeData(dragged);
    const CBlogNodeData* group = GetNodeData(target);
    if (!feed || feed->isGroup || !group || !group->isGroup) return FALSE;
    const HTREEITEM parent = m_tree.GetParent(dragged);
    return parent && IdOf(parent) != group->blogId;
}

void CBlogTreeModel::OnItemMoved(HTREEITEM source, HTREEITEM newItem, HTREEITEM newParent) {
    const int id = IdOf(source);
    auto node = m_nodes.find(id);
    if (id <= 0 || node == m_nodes.end() || node->second.item != source) return;
    const HTREEITEM oldParent = m_tree.GetParent(source);
    const int oldParentId = IdOf(oldParent), newParentId = IdOf(newParent);
    BOOL moved = TRUE;
    if (oldParentId != newParentId && oldParentId >= 0 && newParentId >= 0)
        moved = m_store.MoveBlog(id, newParentId, TRUE);
    if (!moved) {
        // The database keeps the feed where it was, and so does the tree:
        // the copy goes back beside the source, which the tree deletes next.
        const HTREEITEM back = m_tree.CopyBranch(newItem, oldParent, source);
        m_host.DeleteTreeItem(newItem);
        node->second.item = back;
        if (m_selected == source) m_selected = back;
        if (m_shownFeed == source) m_shownFeed = back;
        m_host.TreeChanged();
        return;
    }
    node->second.item = newItem;
    if (m_selected == source) m_selected = newItem;
    if (m_shownFeed == source) m_shownFeed = newItem;
    // A group not opened yet holds only its placeholder: its other children
    // come now, and the moved feed keeps the one item it has.
    const CBlogNodeData* target = GetNodeData(newParent);
    if (target && !target->loaded) LoadChildren(newParent, id);
    RecountAncestors(oldParent);
    RecountAncestors(newParent);
    m_host.TreeChanged();
}

BOOL CBlogTreeModel::DeleteSelectedNode() {
    const HTREEITEM item = m_selected;
    const CBlogNodeData* node = GetNodeData(item);
    if (!node || node->blogId <= 0) return FALSE;
    const int id = node->blogId;
    const bool group = node->isGroup;
    if (!m_prompt.AskYesNo(
            FormatStatusText(group ? kDeleteGroupQuestion : kDeleteFeedQuestion, NameOf(item))))
        return FALSE;
    std::vector<DWORD> deleted;
    if (!m_store.DeleteBlogSubtree(id, &deleted)) return FALSE;
    const HTREEITEM parent = m_tree.GetParent(item);
    const bool shownGone = m_shownFeed && m_tree.IsInSubtree(m_shownFeed, item);
    m_host.SelectTreeItem(m_root);
    ForgetSubtree(item);
    for (DWORD gone : deleted) {
        auto it = m_nodes.find(static_cast<int>(gone));
        if (it != m_nodes.end() && gone != 0) m_nodes.erase(it);
    }
    m_host.DeleteTreeItem(item);
    // The groups above lost the deleted unread items, and the item list
    // must not keep rows of items that are gone.
    RecountAncestors(parent);
    if (shownGone) {
        m_shownFeed = 0;
        m_host.ClearFeedItems();
    }
    m_host.TreeChanged();
    return TRUE;
}

BOOL CBlogTreeModel::RunNodeItemsCommand(HTREEITEM item, const char* groupQuestion,
                                         const char* feedQuestion,
                                         BOOL (CDataStore::*operation)(int)) {
    const CBlogNodeData* node = GetNodeData(item);
    if (!node) return FALSE;
    const int id = node->blogId;
    const bool group = node->isGroup;
    if (!m_prompt.AskYesNo(FormatStatusText(group ? groupQuestion : feedQuestion, NameOf(item))))
        return FALSE;
    if (!(m_store.*operation)(id)) return FALSE;
    if (group) {
        RecountAncestors(item);
        RefreshChildNodes(item);
    } else {
        RefreshBlogNode(id, TRUE);
    }
    if (m_shownFeed && m_tree.IsInSubtree(m_shownFeed, item)) {
        if (const CBlogNodeData* shown = GetNodeData(m_shownFeed))
            m_host.ReloadFeedItems(shown->blogId);
    }
    m_host.TreeChanged();
    return TRUE;
}

BOOL CBlogTreeModel::MarkNodeItemsRead(HTREEITEM item) {
    return RunNodeItemsCommand(item, kMarkGroupReadQuestion, kMarkFeedReadQuestion,
                               &CDataStore::MarkItemsRead);
}

BOOL CBlogTreeModel::DeleteReadItems(HTREEITEM item) {
    return RunNodeItemsCommand(item, kDeleteGroupReadQuestion, kDeleteFeedReadQuestion,
                               &CDataStore::DeleteReadItems);
}
