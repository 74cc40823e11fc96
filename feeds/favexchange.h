// The favourites XML file, which carries both kinds of favourites: under
// "blogfav" the program's own folders and items (tbl_Fav, tbl_FavItem), under
// "webfav" the browser Favorites folder tree with its .url and .lnk links.
// Also the operations on the Favorites folder that the windows use.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/storage/database.h"
#include "core/storage/favoritesstore.h"
#include "core/storage/records.h"
#include "core/xml/xmldocument.h"
#include "platform/wintypes.h"

class CDataStore;

// A browser sub-folder (id -3, parent_id -2, title = its name) and the path
// of the folder it is in, ending in '/'. The result is not used.
using WebFavFolderCallback = std::function<BOOL(CFavFolderNode*, const std::string&)>;
// A browser link: id -2, fav_id 0, title, url, saveurl (the file's path),
// favtime (the file's creation time).
using WebFavLinkCallback = std::function<void(CListRow*)>;
// 1 after the last link; 0 when the folder could not be listed.
using WebFavDoneCallback = std::function<void(int)>;

// Titles and addresses of every link of the Favorites tree, filled by
// CollectWebFavorites; always of the same length. The web half's import
// collects them for its run and skips the links already among them.
struct CWebFavLists {
    std::vector<std::string> WebFavNames;
    std::vector<std::string> WebFavUrls;
};

// ---- Export ----

// Writes the whole file. FALSE, with the file left as it was, when the
// program's favourites cannot be read whole or the file cannot be written; a
// browser folder that cannot be listed stays empty.
BOOL ExportFavoritesXmlFile(CDataStore& store, const std::string& path);
// The program folders under parentId with their subtrees; TRUE when every
// folder and item query ran to its end.
BOOL WriteFavFoldersXml(CDataStore& store, std::string& text, int parentId);
// The items of one program folder; TRUE when the item query ran to its end.
BOOL WriteFavItemsXml(CDataStore& store, std::string& text, int favId);
// The sub-folders of a browser folder with their subtrees. Always TRUE.
BOOL WriteWebFavFoldersXml(std::string& text, const std::string& folder);
// The links of one browser folder; FALSE for an empty path or a folder that
// cannot be listed.
BOOL WriteWebFavLinksXml(std::string& text, const std::string& folder);
// The web half is part of ExportFavoritesXmlFile already; nothing to do.
BOOL ExportWebFavorites(const std::string& path);

// ---- Import ----

// The "blogfav" half into the program's favourites (top level = folder 0).
// FALSE, with nothing stored, when the file cannot be read or loaded or has
// no such half, or a folder or item cannot be stored (one transaction).
BOOL ImportFavoritesXmlFile(CDataStore& store, const std::string& path);
// The same with its reading and its store run by the runner (a window's,
// which keeps painting and shows the progress).
BOOL ImportFavoritesXmlFile(CDataStore& store, const std::string& path,
                            const CImportRunner& runner);
// One list of item nodes into a program folder, recursing into folders. An
// item whose address is stored anywhere is skipped. FALSE at the first lookup
// or insert that fails (the caller's transaction then rolls back).
BOOL ImportBlogFavItems(CDataStore& store, CXmlDocument& document, const CXmlNodeList& nodes,
                        int folderId);
// ImportFavoritesXmlFile in its two parts, for a window that keeps
// answering while a large file is imported: the file is read and parsed
// without the database (on any thread, one at a time), then its program
// half stored on the user-interface thread in one transaction, in slices.
class CFavoritesImport {
public:
    // FALSE as ImportFavoritesXmlFile for a file without the half.
    BOOL Read(const std::string& path);
    // The folders and items read, in document order.
    size_t Count() const { return m_nodes.size(); }
    // Stores them as ImportFavoritesXmlFile does, with progress between
    // slices (CSliceProgress: nothing may write to the database from it).
    // FALSE, with nothing stored, when a lookup or insert fails.
    BOOL Store(CDataStore& store, const CSliceProgress& progress = {});

private:
    struct CEntry {
        CXmlNode node;
        size_t parent;  // 1 + the index of its folder; 0 for the top level
    };
    void Collect(const CXmlNodeList& nodes, size_t parent);

    CXmlDocument m_document;
    std::vector<CEntry> m_nodes;
};
// TRUE when the lookup ran; found tells whether an item has this address.
BOOL FavItemUrlExists(CDataStore& store, const std::string& url, BOOL& found);
// The "webfav" half into the Favorites folder. FALSE as for the other half.
BOOL ImportWebFavorites(const std::string& path);
// One list of item nodes into a browser folder, recursing into folders. A
// link whose address is among known's (the Favorites tree before the import)
// is skipped; titles become file and folder names only through
// CleanFileName, and a name already taken by a file gets a "(n)" suffix.
// Always TRUE.
BOOL ImportWebFavLevel(CXmlDocument& document, const CXmlNodeList& nodes, const std::string& folder,
                       const CWebFavLists& known);

// ---- The Favorites folder ----

// Every sub-folder of the folder, depth first, each before its own
// sub-folders; symbolic links are not followed. Always TRUE.
BOOL EnumWebFavFolders(const WebFavFolderCallback& callback, const std::string& folder);
// Every .url and .lnk file of one folder (not of its sub-folders), then
// done(1). When the folder cannot be listed: done(0) and FALSE; an empty
// path calls nothing and gives FALSE. Either callback may be empty.
BOOL EnumWebFavLinks(const WebFavLinkCallback& callback, const std::string& folder,
                     const WebFavDoneCallback& done);
// Empties both lists and fills them from the whole Favorites tree. FALSE when
// the Favorites path is empty.
BOOL CollectWebFavorites(CWebFavLists& lists);
// The callbacks of CollectWebFavorites, appending to its lists.
BOOL CollectWebFavFolderCallback(CFavFolderNode* node, const std::string& parentPath,
                                 CWebFavLists& lists);
void CollectWebFavLinkCallback(CListRow* row, CWebFavLists& lists);

// Puts a program favourite into another folder; TRUE when the update ran.
BOOL MoveFavItem(CDataStore& store, int itemId, int folderId);
// Deletes one file; non-zero when it was deleted.
BOOL DeleteLocalFile(const std::string& path);
