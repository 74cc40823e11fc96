// What the organiser dialogs edit, without their window: a tree of folders
// holding items, read from and written to one store. Three stores stand
// behind the organisers:
//   CFavOrganizerStore   the program's favourites folders and items
//                        (tbl_Fav, tbl_FavItem);
//   CBlogOrganizerStore  the blog groups and feeds (tbl_Blog);
//   CWebFavOrganizerStore the web Favorites folder: its sub-folders and its
//                        .url and .lnk links.
// Record ids are the rows' ids (the web store numbers its folders and links
// itself); folder 0 is the root. Every change goes to the store at once.
//
// Also the rules the organisers share: the move menu (the root, then every
// folder depth first with its indentation, command ids counting down from
// 64000) and the rename rule (trimmed; blank or unchanged does nothing).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CDataStore;

// The first command id of the move menu (the root); later entries count
// down from it.
constexpr UINT kMoveMenuFirstId = 64000;

struct CMoveMenuEntry {
    UINT id = 0;
    int folderId = 0;
    std::string text;
};

// One folder of a depth-first walk: its depth below the root (1 for a
// top-level folder) and whether it holds sub-folders.
struct CMoveMenuFolder {
    int id = 0;
    int depth = 1;
    bool hasChildren = false;
    std::string title;
};

// The root entry, then one per folder in walking order: three blanks per
// level of depth, the second-to-last of them "+" for a folder with
// sub-folders, then the title. Ids run 64000, 63999, ... with no limit, so
// every folder gets an entry however many there are.
std::vector<CMoveMenuEntry> BuildMoveMenu(const std::string& rootTitle,
                                          const std::vector<CMoveMenuFolder>& folders);

// The name an in-place rename stores: the typed text trimmed on both sides;
// empty when that is blank or equal to the current name (nothing to do).
std::string RenameTarget(const std::string& current, const std::string& typed);

// What a store reports while loading: folders before their contents, each
// folder after its parent.
class IOrganizerSink {
public:
    virtual ~IOrganizerSink() = default;
    virtual void AddFolder(int parentId, int id, const std::string& title) = 0;
    // texts: one per column (the title first).
    virtual void AddItem(int folderId, int id, const std::vector<std::string>& texts) = 0;
};

class IOrganizerStore {
public:
    virtual ~IOrganizerStore() = default;
    // Every folder and item. FALSE when the store could not be read.
    virtual BOOL Load(IOrganizerSink& sink) = 0;
    // A new folder under parentId; its id is written back.
    virtual BOOL CreateFolder(int parentId, const std::string& title, int* newId) = 0;
    // The stored name may differ from the title asked for (a file name is
    // made safe); it is written back.
    virtual BOOL RenameFolder(int id, std::string& title) = 0;
    // The folder with everything in it.
    virtual BOOL DeleteFolder(int id) = 0;
    virtual BOOL MoveItem(int id, int folderId) = 0;
    virtual BOOL DeleteItem(int id) = 0;
    // The folders for the move menu, depth first by title.
    virtual std::vector<CMoveMenuFolder> MenuFolders() = 0;
};

class CFavOrganizerStore : public IOrganizerStore {
public:
    // The favourites folders and items of the store.
    explicit CFavOrganizerStore(CDataStore& store) : m_store(store) {}
    BOOL Load(IOrganizerSink& sink) override;
    BOOL CreateFolder(int parentId, const std::string& title, int* newId) override;
    BOOL RenameFolder(int id, std::string& title) override;
    BOOL DeleteFolder(int id) override;
    BOOL MoveItem(int id, int folderId) override;
    BOOL DeleteItem(int id) override;
    std::vector<CMoveMenuFolder> MenuFolders() override;

private:
    CDataStore& m_store;
};

class CBlogOrganizerStore : public IOrganizerStore {
public:
    // The feed tree of the store.
    explicit CBlogOrganizerStore(CDataStore& store) : m_store(store) {}
    // Items carry three texts: title, owner (the nickname of the owner
    // account, else the account name), description.
    BOOL Load(IOrganizerSink& sink) override;
    BOOL CreateFolder(int parentId, const std::string& title, int* newId) override;
    BOOL RenameFolder(int id, std::string& title) override;
    BOOL DeleteFolder(int id) override;
    BOOL MoveItem(int id, int folderId) override;
    BOOL DeleteItem(int id) override;
    std::vector<CMoveMenuFolder> MenuFolders() override;

private:
    CDataStore& m_store;
};

// Folder and link names come from the file system and become file names
// only through CleanFileName; a name already taken is never overwritten.
// The walk does not follow symbolic links, and dot-files and dot-folders
// are hidden.
class CWebFavOrganizerStore : public IOrganizerStore {
public:
    // root: the Favorites folder (a trailing '/' is optional).
    explicit CWebFavOrganizerStore(std::string root);

    // Items carry two texts: the link's name without its extension, and
    // its address.
    BOOL Load(IOrganizerSink& sink) override;
    BOOL CreateFolder(int parentId, const std::string& title, int* newId) override;
    BOOL RenameFolder(int id, std::string& title) override;
    BOOL DeleteFolder(int id) override;
    BOOL MoveItem(int id, int folderId) override;
    BOOL DeleteItem(int id) override;
    std::vector<CMoveMenuFolder> MenuFolders() override;

    // The path of a folder (ending in '/') or a link; empty for none.
    std::string PathOf(int id) const;

private:
    void LoadFolder(IOrganizerSink* sink, int id, int depth);

    std::string m_root;
    std::map<int, std::string> m_folders;  // id -> path ending in '/'
    std::map<int, std::string> m_links;    // id -> path
    std::vector<CMoveMenuFolder> m_menu;
    int m_nextId = 1;
};
