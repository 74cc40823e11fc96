// The data-access operations of the program: an object over one database
// connection (core/storage/database.h), made by whoever owns the connection
// and handed to what reads and writes it. Every value is bound; the SQL text
// is the program's own. Operations return FALSE when their statement fails;
// the result of every operation that writes is for its caller to act on (the
// compiler warns where one is dropped).
//
// The feed tree and its items live in datastore.cpp and datastore_items.cpp;
// the favourites, accounts, messages and settings rows extend this class in
// files of their own.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/dates/datetime.h"
#include "core/storage/database.h"
#include "core/storage/records.h"
#include "platform/wintypes.h"

// Handle of a tree entry, as the caller's tree uses it; null stops a descent.
using TreeHandle = void*;
// Tree walk: the node, the handle of its parent's entry and the caller's
// context; returns the handle under which the node's children are reported.
using BlogTreeCallback = std::function<TreeHandle(CBlogNode*, TreeHandle, void*)>;
using BlogFolderCallback = std::function<void(CBlogNode*, void*)>;
using BlogNodeCallback = std::function<void(CBlogNode*)>;
using BlogItemCallback = std::function<void(CBlogItem*)>;
// Sets the group's hItem to the handle of the group's entry.
using DateGroupCallback = std::function<void(CItemDateGroup*)>;
// 1: the list is complete; 0: it could not be read (whole or in part).
using DoneCallback = std::function<void(int)>;

// --- Favourites, accounts, messages, settings rows (datastore_fav.cpp,
// datastore_settings.cpp) ---
// Favourites-folder walks: the folder (parent_id holds the depth in the tree
// walk) and the caller's context.
using FavFolderTreeCallback = std::function<void(CFavFolderNode*, void*)>;
using FavFolderCallback = std::function<void(CFavFolderNode*)>;
// A favourite item or a message line.
using ListRowCallback = std::function<void(CListRow*)>;
class CBaseSettings;
class CNetworkSettings;
class CLogonSettings;
class CAdSettings;
class CHttpCancelToken;

// An account's profile as the server gives it (texts UTF-8; the picture and
// the note as their bytes, each only when its request succeeded).
struct CFetchedProfile {
    std::string nickname, pic, msn;
    bool hasPicture = false, hasNote = false;
    std::vector<BYTE> picture, note;
};

class CDataStore {
public:
    // The store of db, which must outlive it.
    explicit CDataStore(CDatabase& db) : m_db(db) {}
    virtual ~CDataStore() = default;
    CDataStore(const CDataStore&) = delete;
    CDataStore& operator=(const CDataStore&) = delete;
    // The connection the operations run on.
    CDatabase& Database() const { return m_db; }

    // --- SQL text helpers -------------------------------------------------
    // Every single quote doubled (for texts that are written into SQL-like
    // documents; statements bind their values instead).
    static std::string QuoteSql(const std::string& text);
    static std::string FormatSqlDate(const CDateTime& time);
    static std::string FormatSqlInt(int value);

    // --- Tree paths -------------------------------------------------------
    // A path segment: the id as 10 decimal digits with leading zeros.
    static std::string FormatPathId(int id);
    // The condition "the column's path begins with ?" and its values: the
    // subtree of a row, the row included. The column must hold paths.
    static std::string SubtreeCondition(const char* column, const std::string& path,
                                        CSqlParams& params);

    // --- Feed tree (tbl_Blog) --------------------------------------------
    // Depth first from parentId: folders first, then by title; a node's
    // children are walked when the callback returns a handle for it.
    BOOL EnumBlogTree(const BlogTreeCallback& nodeCb, int parentId, TreeHandle parent,
                      void* context);
    // The folders below parentId, by title, depth first; description holds
    // the row's path and childnum the number of sub-folders.
    BOOL EnumBlogFolders(const BlogFolderCallback& nodeCb, void* context, int parentId);
    // One level of EnumBlogTree.
    BOOL EnumBlogChildren(const BlogNodeCallback& nodeCb, int parentId);
    // Fills the node with the row of its id; FALSE when there is none.
    BOOL GetBlog(CBlogNode* node);
    BOOL GetBlogPath(int id, std::string* path);
    // Inserts a feed or folder (title, parent_id, description, web_url,
    // xml_url, copyright, myuser, isfolder), writes its id back and stores its
    // path. The row and its path are written together or not at all.
    [[nodiscard]] BOOL InsertBlog(CBlogNode* node);
    // The id of the row inserted last on this connection.
    BOOL GetLastIdentity(int* id);
    // exists: whether a feed of that address (any letter case) is stored;
    // id (when given): the first such row's id, 0 when there is none.
    BOOL FindBlogByXmlUrl(const std::string& xmlUrl, BOOL* exists, int* id = nullptr);
    // Title, description, web_url, lasttime, copyright; updatetime = now.
    [[nodiscard]] BOOL UpdateBlog(const CBlogNode* node);
    // Marks a feed refreshed now.
    [[nodiscard]] BOOL TouchBlog(int id);
    [[nodiscard]] BOOL SetBlogOwner(const std::string& myuser, int id);
    [[nodiscard]] BOOL RenameBlog(const std::string& title, int id);
    // Moves one feed (isFeed TRUE) or a folder with its whole subtree under
    // newParentId (0 = top level). A folder cannot move into its own subtree.
    [[nodiscard]] BOOL MoveBlog(int id, int newParentId, BOOL isFeed);
    // Deletes the row, its subtree and all their items; lists the deleted ids.
    [[nodiscard]] BOOL DeleteBlogSubtree(int id, std::vector<DWORD>* deletedIds);
    // Feed ids of the subtree of nodeId (all feeds for 0 or less), by parent
    // and title; FALSE when the node does not exist.
    BOOL GetBlogIds(int nodeId, std::vector<DWORD>* ids);
    // Feeds due for refresh: with no interval of their own when refreshed at
    // or before threshold, else when their own interval has passed by now.
    BOOL GetDueBlogIds(const CDateTime& threshold, std::vector<DWORD>* ids);
    [[nodiscard]] BOOL SetSubtreeInterval(int nodeId, int minutes);
    BOOL GetBlogInterval(int id, int* minutes);
    // The folder tree as the tree combo's tag mark-up.
    BOOL GetBlogFolderTreeXml(std::string* xml);
    // Appends the mark-up of parentId's subfolders to xml.
    void AppendBlogFolderXml(int parentId, std::string& xml);

    // --- Items (tbl_BlogItem) -------------------------------------------
    // Items matching the condition (program text with "?" for its values and
    // nothing after the condition; empty: every item), newest publication
    // date first, then by id, or in the given order (a plain order clause
    // over the item columns, see IsItemOrderClause). FALSE, with nothing
    // read, for any other order text.
    BOOL EnumItems(const BlogItemCallback& itemCb, const std::string& where,
                   const CSqlParams& params, const DoneCallback& doneCb,
                   const std::string& order = {});
    // Reads the row of the item's id into it. TRUE also when there is no
    // such row: the record is then left as it was, and exists (when given)
    // says so. FALSE only when the query cannot run.
    BOOL GetItem(CBlogItem* item, BOOL* exists = nullptr);
    BOOL FindItemByLink(const std::string& link, BOOL* exists);
    // Stores a new item, always unread and not important. A publication date
    // of 1901 or earlier (or invalid) becomes the download date; a text of
    // more than 32000 bytes (code page 936) becomes a notice.
    [[nodiscard]] BOOL InsertItem(CBlogItem* item);
    // Stores new items as InsertItem does, several in one statement, in the
    // order given (their ids ascend in that order). Which ones were stored:
    // an item that InsertItem would refuse is left out, the others are not.
    [[nodiscard]] std::vector<bool> InsertItems(std::span<CBlogItem* const> items);
    [[nodiscard]] BOOL SetItemRead(int id, int read);
    [[nodiscard]] BOOL SetItemImportant(int id, int important);
    [[nodiscard]] BOOL SetItemExtra(const std::string& myext, int id);
    [[nodiscard]] BOOL SetItemExtra(int id, const std::string& myext) {
        return SetItemExtra(myext, id);
    }
    // FALSE for an empty list; the text form takes ids separated by commas.
    [[nodiscard]] BOOL DeleteItems(const std::vector<int>& ids);
    [[nodiscard]] BOOL DeleteItems(const std::string& idList);
    [[nodiscard]] BOOL DeleteItemsInRange(int blogId, const CDateTime& from, const CDateTime& to);
    // Items of the subtree of nodeId (every feed for 0 or less).
    [[nodiscard]] BOOL MarkItemsRead(int nodeId);
    [[nodiscard]] BOOL DeleteReadItems(int nodeId);
    // One feed's items grouped by download date ("今天", the earlier days of
    // this week, "上周", "两周之前"): each non-empty group, then its items
    // ordered by tail (an order clause or empty); then the done callback.
    // The items carry the columns of kItemListFields only: what a list of
    // them shows and counts, without the link, the description and the
    // enclosure document (GetItem reads those by id).
    BOOL EnumDateGroups(const DateGroupCallback& groupCb, const BlogItemCallback& itemCb,
                        int blogId, const DoneCallback& doneCb, const std::string& tail);
    // Runs the count query; reports the group when it has items (TRUE).
    BOOL AddDateGroup(const CSqlQuery& countSql, int blogId, int* hItem, const std::string& label,
                      const DateGroupCallback& groupCb, const CDateTime& from, const CDateTime& to);
    BOOL EnumItemsInRange(const CSqlQuery& sql, int hItem, const BlogItemCallback& itemCb);
    static CSqlQuery FormatCountSql(int blogId, const CDateTime& from, const CDateTime& to);
    // The items of the range, the columns of kItemListFields. An empty
    // statement when the tail is not a plain order clause over the item
    // columns.
    static CSqlQuery FormatRangeSql(int blogId, const CDateTime& from, const CDateTime& to,
                                    const std::string& tail);
    // TRUE for "" or "order by <item column> [asc|desc], ...".
    static BOOL IsItemOrderClause(const std::string& tail);

    // --- Favourites, accounts, messages (tbl_Fav, tbl_FavItem, tbl_User,
    // tbl_Msg) and settings rows: declared below by their own files. ---

    // --- Favourites folders (tbl_Fav), datastore_fav.cpp -----------------
    // Depth first by title; each folder with its depth (path length / 10)
    // in parent_id, negative when it has no sub-folders.
    BOOL EnumFavFolderTree(const FavFolderTreeCallback& nodeCb, void* context, int parentId);
    // Depth first, siblings by title (descending on request); parent_id is
    // the folder's parent.
    BOOL EnumFavFolders(const FavFolderCallback& nodeCb, int parentId, BOOL descending);
    // Appends the titles and ids of parentId's folders, by title.
    BOOL GetFavFolderList(std::vector<std::string>* titles, std::vector<DWORD>* ids, int parentId);
    BOOL GetFavFolderList(int parentId, std::vector<std::string>* titles, std::vector<DWORD>* ids) {
        return GetFavFolderList(titles, ids, parentId);
    }
    BOOL GetFavFolderPath(int id, std::string* path);
    // Inserts the folder (title, parent_id), writes its id back and stores its
    // path; both or nothing.
    [[nodiscard]] BOOL InsertFavFolder(CFavFolderNode* node);
    [[nodiscard]] BOOL RenameFavFolder(const std::string& title, int id);
    // Deletes the folder, its subtree and their items; lists the deleted ids.
    [[nodiscard]] BOOL DeleteFavFolderSubtree(int id, std::vector<DWORD>* deletedIds);
    // The folders as the tree combo's tag mark-up, rooted "日记收藏夹" (id 0).
    BOOL GetFavFolderTreeXml(std::string* xml);
    // Appends the mark-up of parentId's subfolders to xml.
    void AppendFavFolderXml(int parentId, std::string& xml);

    // --- Favourite items (tbl_FavItem) -----------------------------------
    // Rows as CListRow: nFirst ID, nSecond fav_id, strFirst title, strSecond
    // url, strThird saveurl, date favtime.
    BOOL EnumFavItems(const ListRowCallback& rowCb, int favId, const DoneCallback& doneCb);
    BOOL GetFavItemList(std::vector<std::string>* titles, std::vector<std::string>* urls,
                        int favId);
    BOOL GetFavItemList(int favId, std::vector<std::string>* titles,
                        std::vector<std::string>* urls) {
        return GetFavItemList(titles, urls, favId);
    }
    // Moves an item of the same address into the row's folder (title and
    // time from the row, its saveurl kept), else inserts the row.
    [[nodiscard]] BOOL SaveFavItem(const CListRow* row);
    [[nodiscard]] BOOL SetFavItemSaveUrl(const std::string& url, const std::string& saveurl);
    [[nodiscard]] BOOL DeleteFavItem(int id);

    // --- Accounts (tbl_User) ---------------------------------------------
    BOOL GetUserById(int id, CUserInfo* user);
    // Finds the account by user->myuser.
    BOOL SyncUserProfile(CUserInfo* user);
    // Finds the account by user->myuser and brings profile, picture and note
    // up to date from the account server of net.
    BOOL SyncUserProfile(CUserInfo* user, const CNetworkSettings& net);
    // The two halves of a refresh, for callers that fetch off the
    // user-interface thread: the server's profile, picture and note of the
    // account (no database access; FALSE when the profile itself cannot be
    // had), then storing them for user->myuser (the row is added or updated
    // and read back into *user).
    // With cancel, its requests end once that token is cancelled.
    static BOOL FetchUserProfile(const CNetworkSettings& net, const std::string& name,
                                 CFetchedProfile& fetched,
                                 const CHttpCancelToken* cancel = nullptr);
    [[nodiscard]] BOOL StoreUserProfile(CUserInfo* user, const CFetchedProfile& fetched);
    // The stored row of user->myuser; FALSE (id 0) when there is none.
    BOOL FindUserByName(CUserInfo* user);
    [[nodiscard]] BOOL InsertUser(CUserInfo* user);
    [[nodiscard]] BOOL UpdateUser(const CUserInfo* user);
    // FALSE (and no bytes) when the row has none.
    BOOL ReadUserPicture(CBlobData* blob);
    BOOL ReadUserNote(CBlobData* blob);
    [[nodiscard]] BOOL WriteUserPicture(const CBlobData* blob);
    [[nodiscard]] BOOL WriteUserNote(const CBlobData* blob);

    // --- Messages (tbl_Msg) ----------------------------------------------
    // Sets mydate to now and writes the new id back.
    [[nodiscard]] BOOL InsertMessage(CMessageInfo* msg);
    // The id of a stored message of the same type, account, sender, sender
    // name and time whose body has these bytes; 0 when there is none.
    int FindMessage(const CMessageInfo& msg, const std::vector<BYTE>& body);
    // Rows of the type as message lines (nFirst -10, nSecond ID, strFirst
    // caption, strSecond ID as text, date mydate).
    BOOL EnumMessages(const ListRowCallback& rowCb, int msgtype, const DoneCallback& doneCb);
    BOOL ReadMessageBody(CBlobData* blob);
    [[nodiscard]] BOOL WriteMessageBody(const CBlobData* blob);
    [[nodiscard]] BOOL DeleteMessage(int id);

    // --- Settings rows (tbl_Setting), datastore_settings.cpp -------------
    // Loaders fill the object from its row; FALSE (object unchanged) when the
    // row is missing or does not parse. Savers write the row, which must
    // exist; FALSE when it does not or the write fails. The secrets (PROXYPWD,
    // and with ISSAVEPWD set USERGUID and USERPWD) are never written into a
    // row: they are kept in the Secret Service (core/settings/secretstore.h)
    // and read back from it; where none runs they last for the run, and the
    // saver says so once (TakeSecretNotKeptNotice).
    BOOL LoadBaseSettings(CBaseSettings& settings);
    BOOL LoadNetworkSettings(CNetworkSettings& settings);
    BOOL LoadLogonSettings(CLogonSettings& settings);
    BOOL LoadAdSettings(CAdSettings& settings);
    [[nodiscard]] BOOL SaveBaseSettings(const CBaseSettings& settings);
    [[nodiscard]] BOOL SaveNetworkSettings(const CNetworkSettings& settings);
    [[nodiscard]] BOOL SaveLogonSettings(const CLogonSettings& settings);
    [[nodiscard]] BOOL SaveAdSettings(const CAdSettings& settings);
    // Rows written before the secrets moved to the Secret Service hold them
    // ciphered: such a row is saved again from the loaded objects, which
    // keeps the secrets in the service (for this run only where none runs)
    // and leaves the row without them. FALSE when a save failed.
    [[nodiscard]] BOOL MoveSecretsOutOfRows(const CNetworkSettings& network,
                                            const CLogonSettings& logon);
    // The display-styles text (_KX_STYLE); saving creates the row when needed.
    BOOL LoadStyleSettings(std::string* text);
    [[nodiscard]] BOOL SaveStyleSettings(const std::string& text);

private:
    CDatabase& m_db;
};

// Longest item text stored, in code-page-936 bytes.
constexpr size_t kMaxItemDescriptionBytes = 32000;
// What is stored in place of a longer text.
extern const char* const kItemTooLongNotice;
// The columns of tbl_BlogItem that the date-group reads return.
extern const char* const kItemListFields;
