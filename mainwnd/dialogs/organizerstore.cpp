/*
 * Lets one folder-and-item dialog work on three kinds of data: the program's favourites, the blog
 * tree and a directory of web links. Load feeds folders and items to a sink under integer ids,
 * with 0 standing for the root, and later calls take those ids back. The first two stores pass the
 * ids of the data store through. The web store makes up its own ids in Load and keeps id-to-path
 * maps, which each later change must keep in step with the disk. MenuFolders supplies the folder
 * list that BuildMoveMenu turns into menu entries.
 */
#include "mainwnd/dialogs/organizerstore.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "core/files/filehelpers.h"
#include "core/storage/datastore.h"
#include "core/storage/favoritesstore.h"
#include "core/text/texthelpers.h"
#include "feeds/favexchange.h"
#include "mainwnd/panes/favhelpers.h"

// Command ids count down from kMoveMenuFirstId: the root takes the first and the folder at index i
// takes kMoveMenuFirstId - 1 - i, so an entry's position can be recovered from its command. The
// folders must arrive in display order, since nothing is sorted here.
std::vector<CMoveMenuEntry> BuildMoveMenu(const std::string& rootTitle,
                                          const std::vector<CMoveMenuFolder>& folders) {
    std::vector<CMoveMenuEntry> entries;
    entries.push_back({kMoveMenuFirstId, 0, rootTitle});
    for (const CMoveMenuFolder& f : folders) {
        // Three spaces per level, with a plus sign second from the end when there are subfolders:
        // depth 2 gives six spaces, and index 4 becomes the plus. A depth of zero or less gives no
        // indent, and the size test then keeps the index from wrapping below zero.
        std::string indent(3 * static_cast<size_t>(f.depth > 0 ? f.depth : 0), ' ');
        if (f.hasChildren && indent.size() >= 2) indent[indent.size() - 2] = '+';
        entries.push_back(
            {kMoveMenuFirstId - static_cast<UINT>(entries.size()), f.id, indent + f.title});
    }
    return entries;
}

// An empty result means there is nothing to rename: the typed text was blank or, once trimmed,
// equal to the current title.
std::string RenameTarget(const std::string& current, const std::string& typed) {
    const std::string text = Trim(typed);
    return text == current ? std::string() : text;
}

// ---- Program favourites ----

BOOL CFavOrganizerStore::Load(IOrganizerSink& sink) {
    auto addItems = [this, &sink](int folderId) {
        return m_store.EnumFavItems(
            [&sink, folderId](CListRow* row) {
                sink.AddItem(folderId, row->nFirst,
                             {row->strFirst, CDataStore::FormatSqlDate(row->date)});
            },
            folderId, nullptr);
    };
    // A folder is announced before its items, so the sink already knows the parent when they
    // arrive.
    BOOL ok = m_store.EnumFavFolders(
        [&](CFavFolderNode* f) {
            sink.AddFolder(f->parent_id, f->id, f->title);
            addItems(f->id);
        },
        0, FALSE);
    // The root's items are read first in this expression so that they are still loaded when the
    // folder enumeration failed.
    return addItems(0) && ok;
}

BOOL CFavOrganizerStore::CreateFolder(int parentId, const std::string& title, int* newId) {
    CFavFolderNode node;
    node.parent_id = parentId;
    node.title = title;
    if (!m_store.InsertFavFolder(&node)) return FALSE;
    if (newId) *newId = node.id;
    return TRUE;
}

BOOL CFavOrganizerStore::RenameFolder(int id, std::string& title) {
    return id > 0 && m_store.RenameFavFolder(title, id);
}

BOOL CFavOrganizerStore::DeleteFolder(int id) {
    return m_store.DeleteFavFolderSubtree(id, nullptr);
}

BOOL CFavOrganizerStore::MoveItem(int id, int folderId) {
    return ::MoveFavItem(m_store, id, folderId);
}

BOOL CFavOrganizerStore::DeleteItem(int id) {
    return m_store.DeleteFavItem(id);
}

std::vector<CMoveMenuFolder> CFavOrganizerStore::MenuFolders() {
    std::vector<CMoveMenuFolder> folders;
    m_store.EnumFavFolderTree(
        [&folders](CFavFolderNode* f, void*) {
            // In this enumeration parent_id is used as a signed depth: 2 is a folder at depth 2
            // with subfolders, -2 one at the same depth without.
            const int depth = f->parent_id < 0 ? -f->parent_id : f->parent_id;
            folders.push_back({f->id, depth, f->parent_id > 0, f->title});
        },
        nullptr, 0);
    return folders;
}

// ---- Blog groups and feeds ----

BOOL CBlogOrganizerStore::Load(IOrganizerSink& sink) {
    // The handle of a group is its id, offset so that the root (0) is not
    // null; feeds return null, so nothing is walked below them.
    return m_store.EnumBlogTree(
        [this, &sink](CBlogNode* node, TreeHandle parent, void*) -> TreeHandle {
            // Undoes the offset: the walk starts with handle 1, giving parent 0, and group 7
            // returns handle 8, which comes back here as 7.
            const int parentId = static_cast<int>(reinterpret_cast<std::intptr_t>(parent)) - 1;
            if (node->isfolder) {
                sink.AddFolder(parentId, node->id, node->title);
                return reinterpret_cast<TreeHandle>(static_cast<std::intptr_t>(node->id) + 1);
            }
            // The owner column shows the nickname when the profile lookup yields one, otherwise
            // the raw user value. Feeds without a user skip the lookup.
            std::string owner = node->myuser;
            CUserInfo user;
            user.myuser = node->myuser;
            if (!owner.empty() && m_store.SyncUserProfile(&user) && !user.nickname.empty())
                owner = user.nickname;
            sink.AddItem(parentId, node->id, {node->title, owner, node->description});
            return nullptr;
        },
        0, reinterpret_cast<TreeHandle>(std::intptr_t{1}), nullptr);
}

BOOL CBlogOrganizerStore::CreateFolder(int parentId, const std::string& title, int* newId) {
    CBlogNode node;
    node.title = title;
    node.parent_id = parentId;
    // Load tests this flag to tell groups from feeds; without it the new group would be listed as
    // an item.
    node.isfolder = 1;
    node.lasttime = CDateTime::DefaultDate();
    if (!m_store.InsertBlog(&node)) return FALSE;
    if (newId) *newId = node.id;
    return TRUE;
}

BOOL CBlogOrganizerStore::RenameFolder(int id, std::string& title) {
    return id > 0 && m_store.RenameBlog(title, id);
}

BOOL CBlogOrganizerStore::DeleteFolder(int id) {
    return id > 0 && m_store.DeleteBlogSubtree(id, nullptr);
}

BOOL CBlogOrganizerStore::MoveItem(int id, int folderId) {
    return m_store.MoveBlog(id, folderId, TRUE);
}

BOOL CBlogOrganizerStore::DeleteItem(int id) {
    return id > 0 && m_store.DeleteBlogSubtree(id, nullptr);
}

std::vector<CMoveMenuFolder> CBlogOrganizerStore::MenuFolders() {
    std::vector<CMoveMenuFolder> folders;
    m_store.EnumBlogFolders(
        [&folders](CBlogNode* node, void*) {
            // The depth is taken from the length of description, ten characters to a level: 20
            // characters give depth 2.
            folders.push_back({node->id, static_cast<int>(node->description.size() / 10),
                               node->childnum > 0, node->title});
        },
        nullptr, 0);
    return folders;
}

// ---- The web Favorites folder ----

namespace {

// Moves from to to unless to exists; never replaces anything.
bool RenameFavoriteNoReplace(const std::string& from, const std::string& to) {
    // The kernel checks for the target and renames in one step, so no file can slip in between.
    // The call also fails across file systems, or where the file system does not support the flag.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

CWebFavOrganizerStore::CWebFavOrganizerStore(std::string root)
    : m_root(FavFolderWithSlash(std::move(root))) {}

// Folder paths end in a slash and link paths do not; callers use this to reject a link id given as
// a folder. Both maps draw on one counter, so an id is in at most one of them. An unknown id gives
// an empty path.
std::string CWebFavOrganizerStore::PathOf(int id) const {
    if (id == 0) return m_root;
    if (auto f = m_folders.find(id); f != m_folders.end()) return f->second;
    if (auto l = m_links.find(id); l != m_links.end()) return l->second;
    return {};
}

// Walks depth first, adding each folder to m_menu before its subfolders, and the links of a folder
// after all its subfolders. A null sink only refills the maps and the menu. A folder that cannot
// be listed is left without contents.
void CWebFavOrganizerStore::LoadFolder(IOrganizerSink* sink, int id, int depth) {
    const std::string path = PathOf(id);
    std::vector<CFavDirEntry> entries;
    if (!ListFavoritesFolder(path, entries)) return;
    std::sort(entries.begin(), entries.end(),
              [](const CFavDirEntry& a, const CFavDirEntry& b) { return a.name < b.name; });
    for (const CFavDirEntry& e : entries) {
        if (!e.isDirectory || e.hidden) continue;
        const int child = m_nextId++;
        m_folders[child] = path + e.name + "/";
        // An index rather than a reference, because the recursive call grows m_menu and may
        // reallocate it.
        const size_t at = m_menu.size();
        m_menu.push_back({child, depth, false, e.name});
        if (sink) sink->AddFolder(id, child, e.name);
        LoadFolder(sink, child, depth + 1);
        // In this order a subfolder, if there is one, directly follows its parent with a greater
        // depth, so looking at the next entry is enough.
        m_menu[at].hasChildren = m_menu.size() > at + 1 && m_menu[at + 1].depth > depth;
    }
    EnumWebFavLinks(
        [&](CListRow* row) {
            const int link = m_nextId++;
            m_links[link] = row->strThird;
            if (sink) sink->AddItem(id, link, {row->strFirst, row->strSecond});
        },
        path, nullptr);
}

// Ids restart at 1, so those handed out by an earlier load no longer hold. The root is probed
// first because LoadFolder reports no failure; if the probe fails the store stays empty.
BOOL CWebFavOrganizerStore::Load(IOrganizerSink& sink) {
    m_folders.clear();
    m_links.clear();
    m_menu.clear();
    m_nextId = 1;
    std::vector<CFavDirEntry> probe;
    if (!ListFavoritesFolder(m_root, probe)) return FALSE;
    LoadFolder(&sink, 0, 1);
    return TRUE;
}

BOOL CWebFavOrganizerStore::CreateFolder(int parentId, const std::string& title, int* newId) {
    const std::string parent = PathOf(parentId);
    if (parent.empty() || parent.back() != '/') return FALSE;
    std::string name = title;
    CleanFileName(name);
    if (name.empty()) return FALSE;
    // A taken name leads to another path rather than a failure, so the directory made may be named
    // differently from the title.
    std::string path = MakeUniqueFileName(parent, name);
    if (::mkdir(path.c_str(), 0700) != 0) return FALSE;
    const int id = m_nextId++;
    m_folders[id] = path + "/";
    if (newId) *newId = id;
    return TRUE;
}

// On success title is set to the cleaned name, which may differ from what was typed. The root
// cannot be renamed, as id 0 is never in m_folders.
BOOL CWebFavOrganizerStore::RenameFolder(int id, std::string& title) {
    auto it = m_folders.find(id);
    if (it == m_folders.end()) return FALSE;
    std::string name = title;
    CleanFileName(name);
    if (name.empty()) return FALSE;
    const std::string oldPath = it->second;
    // The search starts before the closing slash: for "/fav/a/b/" it begins at index 7, finds the
    // slash at 6 and leaves "/fav/a/".
    const std::string parent = oldPath.substr(0, oldPath.rfind('/', oldPath.size() - 2) + 1);
    const std::string newPath = parent + name + "/";
    // An unchanged name must succeed here, since the rename below would refuse it as already taken
    // by the folder itself.
    if (newPath == oldPath) {
        title = name;
        return TRUE;
    }
    // A name already taken (another folder or a file) is refused: nothing
    // is ever merged or replaced.
    if (!RenameFavoriteNoReplace(oldPath.substr(0, oldPath.size() - 1),
                                 newPath.substr(0, newPath.size() - 1)))
        return FALSE;
    // Moves the folder and everything below it to the new prefix. The closing slash in oldPath
    // keeps a sibling such as "/fav/a/bc/" from matching "/fav/a/b/".
    auto rebase = [&](std::map<int, std::string>& paths) {
        for (auto& [key, path] : paths)
            if (path.compare(0, oldPath.size(), oldPath) == 0)
                path = newPath + path.substr(oldPath.size());
    };
    rebase(m_folders);
    rebase(m_links);
    title = name;
    return TRUE;
}

BOOL CWebFavOrganizerStore::DeleteFolder(int id) {
    auto it = m_folders.find(id);
    if (it == m_folders.end()) return FALSE;
    const std::string path = it->second;
    const std::string folder = path.substr(0, path.size() - 1);
    // Clearing refuses anything outside the Favorites folder and never
    // follows a link out of it.
    if (!ClearFolder(folder, TRUE, FALSE) || ::rmdir(folder.c_str()) != 0) return FALSE;
    // Forgets the folder and all paths beneath it, but only once the directory is gone from disk.
    auto drop = [&](std::map<int, std::string>& paths) {
        for (auto p = paths.begin(); p != paths.end();)
            p = p->second.compare(0, path.size(), path) == 0 ? paths.erase(p) : std::next(p);
    };
    drop(m_folders);
    drop(m_links);
    return TRUE;
}

BOOL CWebFavOrganizerStore::MoveItem(int id, int folderId) {
    auto it = m_links.find(id);
    const std::string target = PathOf(folderId);
    if (it == m_links.end() || target.empty() || target.back() != '/') return FALSE;
    const std::string from = it->second;
    const std::string name = from.substr(from.rfind('/') + 1);
    // A link already in the target folder counts as moved; otherwise its own file would make its
    // name look taken.
    if (from == target + name) return TRUE;
    const std::string to = MakeUniqueFileName(target, name);
    // The free name was chosen in a separate step, so a file created since then makes the move
    // fail instead of being overwritten.
    if (!RenameFavoriteNoReplace(from, to)) return FALSE;
    it->second = to;
    return TRUE;
}

BOOL CWebFavOrganizerStore::DeleteItem(int id) {
    auto it = m_links.find(id);
    if (it == m_links.end() || ::unlink(it->second.c_str()) != 0) return FALSE;
    m_links.erase(it);
    return TRUE;
}

std::vector<CMoveMenuFolder> CWebFavOrganizerStore::MenuFolders() {
    // Read again: folders made, renamed or deleted since the load count.
    m_menu.clear();
    // The walk below overwrites the maps and draws new ids, so the current state is set aside
    // first. With m_nextId at 9, a folder known as 3 is walked as 9, matched by path back to 3,
    // and the counter returns to 9.
    std::map<int, std::string> folders = m_folders, links = m_links;
    const int next = m_nextId;
    m_folders.clear();
    m_links.clear();
    LoadFolder(nullptr, 0, 1);
    // The ids the dialog knows stay valid: map the fresh walk back to them.
    std::map<std::string, int> known;
    for (const auto& [key, path] : folders) known[path] = key;
    for (CMoveMenuFolder& f : m_menu) {
        // Must run before the old maps are restored, because the fresh ids exist only in the
        // walked m_folders. A folder on disk that the dialog has no id for gets -1 and is left out
        // of the menu.
        auto k = known.find(m_folders[f.id]);
        f.id = k == known.end() ? -1 : k->second;
    }
    m_folders = std::move(folders);
    m_links = std::move(links);
    m_nextId = next;
    std::vector<CMoveMenuFolder> menu;
    for (const CMoveMenuFolder& f : m_menu)
        if (f.id > 0) menu.push_back(f);
    return menu;
}
