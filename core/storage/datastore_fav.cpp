// Favourites (tbl_Fav, tbl_FavItem), known accounts (tbl_User) and server
// messages (tbl_Msg).
#include <cstdio>
#include <set>

#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "core/transport/base64.h"
#include "core/transport/httptransport.h"
#include "core/transport/urlencode.h"
#include "core/xml/xmldocument.h"

namespace {

// The left join keeps folders that have no children; for those childnum comes back as NULL. The
// statement has to end in the title order, because ReadFavFolderLevel appends " desc" to it to
// turn the order round.
const char* const kFavTreeSql =
    "select tbl_Fav.*,childnum from tbl_Fav left join (select parent_id as "
    "myparent_id,count(*) as childnum from tbl_fav group by parent_id) as mytbl_fav on "
    "tbl_fav.id=mytbl_fav.myparent_id where parent_id=? order by title";

// A folder plus the two columns that only the walks need: path gives the depth, childnum the
// number of direct subfolders. childnum starts at 0, the value that stands for a folder without
// children.
struct CFavFolderRow {
    CFavFolderNode node;
    std::string path;
    int childnum = 0;
};

// One level of folders, read whole before the caller's callback runs.
BOOL ReadFavFolderLevel(CDataStore& store, int parentId, bool descending,
                        std::vector<CFavFolderRow>* rows) {
    // The recordset lives only as long as this function, so a callback or a deeper level never
    // runs while this query is open.
    CAdoRecordset rs(store.Database());
    if (!rs.Open(std::string(kFavTreeSql) + (descending ? " desc" : ""), {parentId})) return FALSE;
    while (!rs.IsEOF()) {
        CFavFolderRow row;
        rs.GetInt("ID", &row.node.id);
        rs.GetString("title", &row.node.title);
        rs.GetInt("parent_id", &row.node.parent_id);
        rs.GetString("path", &row.path);
        rs.GetInt("childnum", &row.childnum);
        rows->push_back(std::move(row));
        rs.MoveNext();
    }
    // Running out of rows is not proof of a full read, so the error state decides. On FALSE, rows
    // may already hold part of the level and both walks drop it.
    return rs.HasError() ? FALSE : TRUE;
}

// A parent chain that loops (a damaged file) must not recurse for ever, so
// the walks remember the folders they have entered.
BOOL WalkFavTree(CDataStore& store, const FavFolderTreeCallback& nodeCb, void* context,
                 int parentId, std::set<int>& entered) {
    // Depth first: a folder is reported before its subfolders, and siblings come in title order.
    // The result covers this level's query only.
    std::vector<CFavFolderRow> rows;
    if (!ReadFavFolderLevel(store, parentId, false, &rows)) return FALSE;
    for (auto& row : rows) {
        // A path holds ten characters for each level, the folder's own id included, so a path of
        // 20 characters means depth 2.
        int depth = static_cast<int>(row.path.size() / 10);
        CFavFolderNode node = row.node;
        // The callback does not get the real parent here. parent_id carries the depth, and its
        // sign tells whether there are children: at depth 2 a folder with subfolders gets 2, a
        // leaf gets -2. The change is made on a copy, so the row keeps its stored values.
        node.parent_id = row.childnum > 0 ? depth : -depth;
        if (nodeCb) nodeCb(&node, context);
        // insert().second is false for a folder entered before, so with a loop 3 -> 7 -> 3 the
        // second 3 is still reported but not opened again. Leaves are skipped without a query.
        if (row.childnum > 0 && row.node.id > 0 && entered.insert(row.node.id).second)
            WalkFavTree(store, nodeCb, context, row.node.id, entered);
    }
    return TRUE;
}

// The flat counterpart of WalkFavTree: the same depth-first order, but the callback gets the real
// parent id and no context, and the caller picks the sort direction, which holds for each level.
BOOL WalkFavFolders(CDataStore& store, const FavFolderCallback& nodeCb, int parentId,
                    bool descending, std::set<int>& entered) {
    std::vector<CFavFolderRow> rows;
    if (!ReadFavFolderLevel(store, parentId, descending, &rows)) return FALSE;
    for (auto& row : rows) {
        CFavFolderNode node = row.node;
        node.parent_id = parentId;
        if (nodeCb) nodeCb(&node);
        // childnum is not consulted, so a leaf costs one query that returns no rows. The entered
        // set ends loops just as in WalkFavTree.
        if (row.node.id > 0 && entered.insert(row.node.id).second)
            WalkFavFolders(store, nodeCb, row.node.id, descending, entered);
    }
    return TRUE;
}

// Appends the folders below parentId to xml, calling itself for each nested level. When the query
// cannot be opened nothing is appended for that level, and the enclosing element is still closed
// by the caller.
void AppendFavFolders(CDataStore& store, int parentId, std::set<int>& entered, std::string& xml) {
    CAdoRecordset rs(store.Database());
    if (!rs.Open("select tbl_fav.id,tbl_fav.title,childnum from tbl_fav left join (select "
                 "parent_id as myparent_id,count(*) as childnum from tbl_fav group by parent_id "
                 ") as mytbl_fav on tbl_fav.id=mytbl_fav.myparent_id where parent_id=? order by "
                 "title",
                 {parentId}))
        return;
    // The rows are collected first because the recursion must not run inside the read loop.
    struct Row {
        int id = 0, childnum = 0;
        std::string title;
    };
    std::vector<Row> rows;
    while (!rs.IsEOF()) {
        Row r;
        rs.GetInt("id", &r.id);
        rs.GetString("title", &r.title);
        rs.GetInt("childnum", &r.childnum);
        rows.push_back(std::move(r));
        rs.MoveNext();
    }
    // Closed by hand, since rs stays in scope during the recursion below and would otherwise keep
    // one open query for each level of nesting.
    rs.Close();
    for (auto& r : rows) {
        std::string name = r.title;
        // Titles are free text that goes into a quoted attribute, so they are masked before they
        // are joined to the markup.
        MaskXmlChars(name);
        std::string id = std::to_string(r.id);
        // Folders with children become a folder element with the children inside, leaves a
        // self-closed item element. A folder met again through a loop has children but is not
        // entered, so it comes out as an empty folder element.
        if (r.childnum != 0) {
            xml += "<folder name=\"" + name + "\" id=\"" + id + "\">\r\n";
            if (r.id > 0 && entered.insert(r.id).second)
                AppendFavFolders(store, r.id, entered, xml);
            xml += "</folder>\r\n";
        } else {
            xml += "<item name=\"" + name + "\" id=\"" + id + "\" />\r\n";
        }
    }
}

// Copies the current row, so the caller must have checked IsEOF, and its select must name these
// six columns. The picture and the note are not among them; they have their own blob methods.
void ReadUser(const CAdoRecordset& rs, CUserInfo* user) {
    rs.GetInt("id", &user->id);
    rs.GetString("myuser", &user->myuser);
    rs.GetString("nickname", &user->nickname);
    rs.GetString("pic", &user->pic);
    rs.GetString("msn", &user->msn);
    rs.GetDate("lasttime", &user->lasttime);
}

// blob->id selects the row and must be set by the caller; sql has exactly one placeholder for it.
// The data is cleared first, so a failed read never leaves the bytes of an earlier one behind.
BOOL ReadBlob(CDataStore& store, const char* sql, const char* field, CBlobData* blob) {
    if (!blob) return FALSE;
    blob->data.clear();
    CAdoRecordset rs(store.Database());
    if (!rs.Open(sql, {blob->id}) || rs.IsEOF()) return FALSE;
    std::vector<BYTE> bytes;
    // An empty value counts as a failed read, the same as a missing row. FindMessage depends on
    // this when it compares empty bodies.
    if (!rs.GetBlob(field, &bytes) || bytes.empty()) return FALSE;
    blob->data = std::move(bytes);
    return TRUE;
}

// Fills a column of a row that already exists: with no row for blob->id it returns FALSE and
// inserts nothing. The row therefore has to be inserted before its blob is written.
BOOL WriteBlob(CDataStore& store, const char* sql, const char* field, const CBlobData* blob) {
    if (!blob) return FALSE;
    CAdoRecordset rs(store.Database());
    if (!rs.Open(sql, {blob->id}) || rs.IsEOF()) return FALSE;
    return rs.AppendChunk(field, blob->data.data(), blob->length());
}

// A profile reply of the account server, loaded; FALSE when the request
// failed or the reply is no document.
BOOL FetchProfileDocument(const CNetworkSettings& net, const std::string& page,
                          const std::string& name, CXmlDocument& doc,
                          const CHttpCancelToken* cancel) {
    std::string reply;
    int status = 0;
    // The name comes from the server's replies: encoded, so that no
    // character of it can change the address.
    if (!HttpGet(net.Transport(), AccountServerUrl(net, page) + UrlEncodeUtf8(name),
                 net.ISPROXY > 0, net.PROXYNAME, net.PROXYPWD, reply, TRUE, &status, nullptr,
                 cancel))
        return FALSE;
    // An error page is no profile: it must not overwrite the stored one.
    if (status < 200 || status > 299) return FALSE;
    return LoadInfoReply(reply, doc);
}

// The bytes of a Base64 element; FALSE when it is missing, empty or damaged.
BOOL ReadBase64Element(const CXmlDocument& doc, const char* path, CBlobData* blob) {
    // Decodes straight into blob->data, so after FALSE the contents of blob are not to be used. A
    // text that decodes to no bytes counts as a failure too.
    std::string text;
    if (!doc.GetNodeText(path, text) || text.empty()) return FALSE;
    CBase64 base64;
    return base64.Decode(text, blob->data) && !blob->data.empty();
}

// The picture or note the server has for the account: TRUE with its bytes,
// none when the answer holds none; FALSE when there is no usable answer.
BOOL FetchProfileBytes(const CNetworkSettings& net, const char* page, const std::string& name,
                       const char* path, std::vector<BYTE>& bytes, const CHttpCancelToken* cancel) {
    // Cleared before the request, so a caller that ignores the result still sees no old bytes.
    bytes.clear();
    CXmlDocument doc;
    std::string text;
    if (!FetchProfileDocument(net, std::string(page) + "?ID=", name, doc, cancel) ||
        doc.GetNodeText("/INFO/ERROR", text))
        return FALSE;
    // A missing or blank element is a valid answer meaning "none": TRUE with no bytes. This test
    // has to come before the decoding, because ReadBase64Element returns FALSE for the same input
    // and the stored value would then be kept instead of cleared.
    if (!doc.GetNodeText(path, text) || Trim(text).empty()) return TRUE;
    CBlobData blob;
    // Here the element has text, so a failure means damaged data, and FALSE makes StoreUserProfile
    // leave the stored bytes alone.
    if (!ReadBase64Element(doc, path, &blob)) return FALSE;
    bytes = std::move(blob.data);
    return TRUE;
}

// A missing element and one that cannot be decoded both give an empty string; the caller cannot
// tell them apart.
std::string ReadBase64Text(const CXmlDocument& doc, const char* path) {
    std::string text, decoded;
    if (!doc.GetNodeText(path, text) || !Base64DecodeGbkText(text, decoded)) return std::string();
    return decoded;
}

}  // namespace

// ---- Favourites folders ----

BOOL CDataStore::EnumFavFolderTree(const FavFolderTreeCallback& nodeCb, void* context,
                                   int parentId) {
    std::set<int> entered;
    // The starting folder counts as entered, so a loop leading back to it does not walk it a
    // second time. The root, 0, needs no entry because the walks only go into ids above 0.
    if (parentId > 0) entered.insert(parentId);
    return WalkFavTree(*this, nodeCb, context, parentId, entered);
}

BOOL CDataStore::EnumFavFolders(const FavFolderCallback& nodeCb, int parentId, BOOL descending) {
    std::set<int> entered;
    if (parentId > 0) entered.insert(parentId);
    return WalkFavFolders(*this, nodeCb, parentId, descending != FALSE, entered);
}

// The two lists run in parallel: the title and the id at the same offset belong together. Results
// are appended, so the caller passes empty lists if it wants only this level, and either pointer
// may be null. Subfolders are not followed.
BOOL CDataStore::GetFavFolderList(std::vector<std::string>* titles, std::vector<DWORD>* ids,
                                  int parentId) {
    CAdoRecordset rs(m_db);
    if (!rs.Open("select id,title from tbl_Fav where parent_id=? order by title", {parentId}))
        return FALSE;
    while (!rs.IsEOF()) {
        int id = 0;
        std::string title;
        rs.GetInt("id", &id);
        rs.GetString("title", &title);
        if (titles) titles->push_back(title);
        if (ids) ids->push_back(static_cast<DWORD>(id));
        rs.MoveNext();
    }
    return rs.HasError() ? FALSE : TRUE;
}

// FALSE means a null pointer, a failed query or no such folder. A folder whose stored path is
// empty still has a row, so callers that need a real path must test for that themselves.
BOOL CDataStore::GetFavFolderPath(int id, std::string* path) {
    CAdoRecordset rs(m_db);
    if (!path || !rs.Open("select path from tbl_fav where id=?", {id}) || rs.IsEOF()) return FALSE;
    return rs.GetString("path", path);
}

// A folder's path is its parent's path followed by its own id, and the id exists only after the
// insert. Hence two statements: insert with an empty path, then set it. The transaction keeps the
// half-made row from being committed, since DeleteFavFolderSubtree refuses a folder without a
// path.
BOOL CDataStore::InsertFavFolder(CFavFolderNode* node) {
    if (!node) return FALSE;
    CDbTransaction tx(m_db);
    if (!tx.IsActive()) return FALSE;
    if (!m_db.Execute("insert into tbl_Fav(title,path,parent_id) values(?,'',?)",
                      {node->title, node->parent_id}))
        return FALSE;
    int id = 0;
    // Must directly follow the insert: another insert in between would change the identity that is
    // read.
    if (!GetLastIdentity(&id)) return FALSE;
    std::string path;
    // A parent that does not exist gives a top-level path.
    if (node->parent_id <= 0 || !GetFavFolderPath(node->parent_id, &path)) path.clear();
    // The stored paths grow by one id a level, which is what the depth in WalkFavTree and the
    // subtree condition of the delete build on.
    path += FormatPathId(id);
    if (!m_db.Execute("update tbl_fav set path=? where id=?", {path, id}) || !tx.Commit())
        return FALSE;
    // Set only after the commit, so a failed call leaves the caller's node without an id that is
    // not in the table.
    node->id = id;
    return TRUE;
}

// The path is built from ids and not from titles, so a rename leaves the folder's subtree as it
// is.
BOOL CDataStore::RenameFavFolder(const std::string& title, int id) {
    return m_db.Execute("update tbl_Fav set title=? where ID=?", {title, id});
}

// Removes a folder, the folders below it and their items in one transaction, choosing them by path
// and not by walking parent_id.
BOOL CDataStore::DeleteFavFolderSubtree(int id, std::vector<DWORD>* deletedIds) {
    std::string path;
    // Folder 0 (the root), a missing folder and one without a path are refused.
    if (!GetFavFolderPath(id, &path) || path.empty()) return FALSE;
    CDbTransaction tx(m_db);
    if (!tx.IsActive()) return FALSE;
    CSqlParams params;
    // This call also fills params with the values for the placeholders in cond. The three
    // statements below share the pair, so text and values must stay together.
    std::string cond = SubtreeCondition("path", path, params);
    std::vector<DWORD> ids;
    CAdoRecordset rs(m_db);
    if (!rs.Open("select id from tbl_fav where " + cond, params)) return FALSE;
    while (!rs.IsEOF()) {
        int found = 0;
        rs.GetInt("id", &found);
        ids.push_back(static_cast<DWORD>(found));
        rs.MoveNext();
    }
    if (rs.HasError() || ids.empty()) return FALSE;
    // The read is finished before rows of the same table are deleted.
    rs.Close();
    // Items go first: their subquery finds the folders through tbl_fav, and once those rows are
    // gone it would match nothing and leave the items behind.
    if (!m_db.Execute(
            "delete from tbl_FavItem where fav_id in (select id from tbl_fav where " + cond + ")",
            params))
        return FALSE;
    if (!m_db.Execute("delete from tbl_fav where " + cond, params)) return FALSE;
    if (!tx.Commit()) return FALSE;
    // Reported only after the commit, so the caller never drops folders that are still stored. The
    // ids are added to what the list already holds.
    if (deletedIds) deletedIds->insert(deletedIds->end(), ids.begin(), ids.end());
    return TRUE;
}

void CDataStore::AppendFavFolderXml(int parentId, std::string& xml) {
    std::set<int> entered;
    if (parentId > 0) entered.insert(parentId);
    AppendFavFolders(*this, parentId, entered, xml);
}

BOOL CDataStore::GetFavFolderTreeXml(std::string* xml) {
    // The tree combo's own tag reader takes this head as it stands.
    std::string out =
        "<?xml version=\"1.0\">\r\n<root>\r\n<folder name=\"日记收藏夹\" id=\"0\">\r\n";
    // Top-level folders have parent_id 0, the id given to the wrapping folder element above, so
    // they nest directly inside it.
    AppendFavFolderXml(0, out);
    out += "</folder>\r\n</root>";
    if (xml) *xml = out;
    return TRUE;
}

// ---- Favourite items ----

BOOL CDataStore::EnumFavItems(const ListRowCallback& rowCb, int favId, const DoneCallback& doneCb) {
    CAdoRecordset rs(m_db);
    if (!rs.Open("select * from tbl_FavItem where fav_id=?", {favId})) {
        // doneCb is called on both ways out, once per call, with 0 for a failed or cut-off list
        // and 1 for a whole one, so a waiting caller is always released.
        if (doneCb) doneCb(0);
        return FALSE;
    }
    while (!rs.IsEOF()) {
        // The mapping is shared with SaveFavItem: nSecond is the folder, strFirst the title,
        // strSecond the address and strThird the saved address. The row is local to one pass, so
        // the callback must copy what it wants to keep.
        CListRow row;
        rs.GetInt("ID", &row.nFirst);
        rs.GetInt("fav_id", &row.nSecond);
        rs.GetString("title", &row.strFirst);
        rs.GetString("url", &row.strSecond);
        rs.GetString("saveurl", &row.strThird);
        rs.GetDate("favtime", &row.date);
        // Rows are handed out while the query is still running, so a callback may have seen some
        // of them before the call returns FALSE.
        if (rowCb) rowCb(&row);
        rs.MoveNext();
    }
    BOOL complete = rs.HasError() ? FALSE : TRUE;
    if (doneCb) doneCb(complete ? 1 : 0);
    return complete;
}

// Parallel lists as in GetFavFolderList: a title and its address share an offset, new entries are
// appended, and a null list is skipped.
BOOL CDataStore::GetFavItemList(std::vector<std::string>* titles, std::vector<std::string>* urls,
                                int favId) {
    CAdoRecordset rs(m_db);
    if (!rs.Open("select title,url from tbl_FavItem where fav_id=? order by title", {favId}))
        return FALSE;
    while (!rs.IsEOF()) {
        std::string title, url;
        rs.GetString("title", &title);
        rs.GetString("url", &url);
        if (titles) titles->push_back(title);
        if (urls) urls->push_back(url);
        rs.MoveNext();
    }
    return rs.HasError() ? FALSE : TRUE;
}

// The address identifies an item, not the id in the row: nFirst is ignored. Saving an address that
// is stored in folder 2 with nSecond 5 moves that item to folder 5 and adds no second one. An
// empty address is refused, as it could not identify anything.
BOOL CDataStore::SaveFavItem(const CListRow* row) {
    if (!row || row->strSecond.empty()) return FALSE;
    // 0 stands for "not stored". The block below ends the lookup's recordset before the table is
    // written.
    int existing = 0;
    {
        CAdoRecordset rs(m_db);
        // Without the lookup it is unknown whether the address is stored:
        // refuse rather than insert a second copy.
        if (!rs.Open("select ID from tbl_favitem where url=?", {row->strSecond})) return FALSE;
        if (!rs.IsEOF()) rs.GetInt("ID", &existing);
        if (rs.HasError()) return FALSE;
    }
    // An update leaves saveurl as it is, even when the row carries one; for a stored item it is
    // changed through SetFavItemSaveUrl.
    if (existing > 0)
        return m_db.Execute("update tbl_FavItem set fav_id=?,title=?,url=?,favtime=? where ID=?",
                            {row->nSecond, row->strFirst, row->strSecond, row->date, existing});
    return m_db.Execute(
        "insert into tbl_FavItem(fav_id,title,url,saveurl,favtime) values(?,?,?,?,?)",
        {row->nSecond, row->strFirst, row->strSecond, row->strThird, row->date});
}

BOOL CDataStore::SetFavItemSaveUrl(const std::string& url, const std::string& saveurl) {
    // No item with the address: nothing to change, and that is success.
    return m_db.Execute("update tbl_favitem set saveurl=? where url=?", {saveurl, url});
}

BOOL CDataStore::DeleteFavItem(int id) {
    return m_db.Execute("delete from tbl_FavItem where ID=?", {id});
}

// ---- Accounts ----

BOOL CDataStore::GetUserById(int id, CUserInfo* user) {
    CAdoRecordset rs(m_db);
    // The null test comes first and stops the chain before the query. When no row is found the
    // caller's structure is untouched, unlike in FindUserByName, which resets the id.
    if (!user ||
        !rs.Open("select id,myuser,nickname,pic,msn,lasttime from tbl_User where id=?", {id}) ||
        rs.IsEOF())
        return FALSE;
    ReadUser(rs, user);
    return TRUE;
}

// StoreUserProfile calls this inside its own transaction, so the one opened here has to work
// nested as well as alone.
BOOL CDataStore::InsertUser(CUserInfo* user) {
    if (!user) return FALSE;
    CDbTransaction tx(m_db);
    if (!tx.IsActive()) return FALSE;
    if (!m_db.Execute("insert into tbl_User(myuser,nickname,pic,msn,lasttime) values(?,?,?,?,?)",
                      {user->myuser, user->nickname, user->pic, user->msn, user->lasttime}))
        return FALSE;
    int id = 0;
    if (!GetLastIdentity(&id) || !tx.Commit()) return FALSE;
    // The caller gets the id only once the commit has succeeded.
    user->id = id;
    return TRUE;
}

// The row is chosen by id, and myuser is left out of the update: the account name is the key by
// which FindUserByName and StoreUserProfile find the row.
BOOL CDataStore::UpdateUser(const CUserInfo* user) {
    if (!user) return FALSE;
    return m_db.Execute("update tbl_User set nickname=?,pic=?,msn=?,lasttime=? where ID=?",
                        {user->nickname, user->pic, user->msn, user->lasttime, user->id});
}

// The picture's bytes are in pic2; pic is a separate text column that travels with CUserInfo.
BOOL CDataStore::ReadUserPicture(CBlobData* blob) {
    return ReadBlob(*this, "select pic2 from tbl_User where id=?", "pic2", blob);
}

BOOL CDataStore::ReadUserNote(CBlobData* blob) {
    return ReadBlob(*this, "select mynote from tbl_User where id=?", "mynote", blob);
}

BOOL CDataStore::WriteUserPicture(const CBlobData* blob) {
    return WriteBlob(*this, "select * from tbl_User where id=?", "pic2", blob);
}

BOOL CDataStore::WriteUserNote(const CBlobData* blob) {
    return WriteBlob(*this, "select * from tbl_User where id=?", "mynote", blob);
}

// The form without network settings only loads the stored row for the name; it sends no request
// and changes nothing in the table.
BOOL CDataStore::SyncUserProfile(CUserInfo* user) {
    if (!user || user->myuser.empty()) return FALSE;
    return FindUserByName(user);
}

// Fetching and storing are separate steps, so the slow requests are over before StoreUserProfile
// opens its transaction.
BOOL CDataStore::SyncUserProfile(CUserInfo* user, const CNetworkSettings& net) {
    if (!user || user->myuser.empty()) return FALSE;
    CFetchedProfile fetched;
    if (!FetchUserProfile(net, user->myuser, fetched)) return FALSE;
    return StoreUserProfile(user, fetched);
}

BOOL CDataStore::FindUserByName(CUserInfo* user) {
    if (!user || user->myuser.empty()) return FALSE;
    // After FALSE for an unknown account the id is 0, so a caller can go by the id alone. The
    // other fields keep what the caller had put there.
    user->id = 0;
    CAdoRecordset rs(m_db);
    if (!rs.Open("select id,myuser,nickname,pic,msn,lasttime from tbl_User where myuser=?",
                 {user->myuser}) ||
        rs.IsEOF())
        return FALSE;
    ReadUser(rs, user);
    return TRUE;
}

// Up to three requests: the profile itself, which must succeed, then the picture and the note,
// which may fail one by one. It touches no table; the result is handed to StoreUserProfile.
BOOL CDataStore::FetchUserProfile(const CNetworkSettings& net, const std::string& name,
                                  CFetchedProfile& fetched, const CHttpCancelToken* cancel) {
    fetched = CFetchedProfile();
    if (name.empty()) return FALSE;
    CXmlDocument profile;
    if (!FetchProfileDocument(net, std::string(kUserBasePath) + "?ID=", name, profile, cancel))
        return FALSE;
    // The server answers an unknown account with an error element: that, or
    // a reply with none of the profile's elements, must not blank the row.
    std::string present;
    // Either a nickname or a picture element is enough to accept the reply, even an incomplete
    // one. An MSN element alone is not.
    if (profile.GetNodeText("/INFO/ERROR", present) ||
        (!profile.GetNodeText("/INFO/NICKNAME", present) &&
         !profile.GetNodeText("/INFO/PIC", present)))
        return FALSE;
    fetched.nickname = ReadBase64Text(profile, "/INFO/NICKNAME");
    // PIC is taken as plain text, whereas the nickname and MSN elements are Base64.
    profile.GetNodeText("/INFO/PIC", fetched.pic);
    fetched.msn = ReadBase64Text(profile, "/INFO/MSN");
    // What the server answers is what is shown: an answer without a picture
    // or note clears the stored one. A failed request, an error answer or a
    // damaged text keeps what was stored before.
    fetched.hasPicture =
        FetchProfileBytes(net, kUserPicPath, name, "/INFO/PIC2", fetched.picture, cancel);
    fetched.hasNote =
        FetchProfileBytes(net, kUserNotePath, name, "/INFO/MYNOTE", fetched.note, cancel);
    // TRUE although the picture or the note may have failed: hasPicture and hasNote carry those
    // results, and StoreUserProfile acts on each by itself.
    return TRUE;
}

BOOL CDataStore::StoreUserProfile(CUserInfo* user, const CFetchedProfile& fetched) {
    if (!user || user->myuser.empty()) return FALSE;
    // Starts with nothing but the name, so when no row is found the same structure serves as the
    // new account to insert.
    CUserInfo stored;
    stored.myuser = user->myuser;
    bool found = false;
    {
        CAdoRecordset rs(m_db);
        if (!rs.Open("select id,myuser,nickname,pic,msn,lasttime from tbl_User where myuser=?",
                     {stored.myuser}))
            return FALSE;  // unknown whether it is stored: a refresh must not add a copy
        if (!rs.IsEOF()) {
            ReadUser(rs, &stored);
            found = true;
        }
    }
    // All changes are made on a copy. The caller's structure is replaced only after the commit, so
    // it never shows values that were not stored.
    CUserInfo updated = stored;
    updated.nickname = fetched.nickname;
    updated.pic = fetched.pic;
    updated.msn = fetched.msn;
    updated.lasttime = CDateTime::Now();
    // The row, its picture and its note together: a row stamped as brought
    // up to date would not be fetched again.
    CDbTransaction tx(m_db);
    if (!tx.IsActive()) return FALSE;
    // A new account gets its id from InsertUser, which writes it into updated. The blob writes
    // below need that id, so they cannot come before this line.
    if (found ? !UpdateUser(&updated) : !InsertUser(&updated)) return FALSE;
    CBlobData blob;
    blob.id = updated.id;
    // An answer without a picture or note clears the stored one.
    if (fetched.hasPicture) {
        blob.data = fetched.picture;
        // Three cases: hasPicture false leaves pic2 alone, true with 0 bytes sets it to NULL, true
        // with 5000 bytes writes them. The note below is handled in the same way.
        if (blob.data.empty() ? !m_db.Execute("update tbl_User set pic2=NULL where ID=?", {blob.id})
                              : !WriteUserPicture(&blob))
            return FALSE;
    }
    if (fetched.hasNote) {
        blob.data = fetched.note;
        if (blob.data.empty()
                ? !m_db.Execute("update tbl_User set mynote=NULL where ID=?", {blob.id})
                : !WriteUserNote(&blob))
            return FALSE;
    }
    if (!tx.Commit()) return FALSE;
    *user = updated;
    return TRUE;
}

// ---- Messages ----

int CDataStore::FindMessage(const CMessageInfo& msg, const std::vector<BYTE>& body) {
    // Works in two steps: the text fields narrow the candidates in SQL, then each candidate's body
    // is compared in memory. The ids are collected first so that the query is closed before the
    // bodies are read.
    std::vector<int> ids;
    {
        CAdoRecordset rs(m_db);
        // mydate is not part of the comparison, so the same message stored at another time still
        // counts as found. A failed query returns 0, just as no match does.
        if (!rs.Open("select ID from tbl_Msg where msgtype=? and myuser=? and mymate=? and "
                     "mynote=? and myext=?",
                     {msg.msgtype, msg.myuser, msg.mymate, msg.mynote, msg.myext}))
            return 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            int id = 0;
            if (rs.GetInt("ID", &id)) ids.push_back(id);
        }
    }
    for (int id : ids) {
        CBlobData blob;
        blob.id = id;
        const bool read = ReadMessageBody(&blob);
        // ReadMessageBody returns FALSE for a row without a body. A message with an empty body
        // therefore matches such a row, while one with 10 bytes matches only a row holding the
        // same 10 bytes.
        if ((read && blob.data == body) || (!read && body.empty())) return id;
    }
    return 0;
}

// Stores the message without its body, which is written afterwards with WriteMessageBody under the
// id set here. mydate is overwritten with the current time, whatever the caller put in it.
BOOL CDataStore::InsertMessage(CMessageInfo* msg) {
    if (!msg) return FALSE;
    msg->mydate = CDateTime::Now();
    if (!m_db.Execute(
            "insert into tbl_Msg(msgtype,mydate,myuser,mymate,mynote,myext) "
            "values(?,?,?,?,?,?)",
            {msg->msgtype, msg->mydate, msg->myuser, msg->mymate, msg->mynote, msg->myext}))
        return FALSE;
    int id = 0;
    // The row is already stored at this point, so a failed identity lookup does not fail the call.
    // The id is then 0, and the caller must check it before writing a body.
    msg->id = GetLastIdentity(&id) ? id : 0;
    return TRUE;
}

BOOL CDataStore::EnumMessages(const ListRowCallback& rowCb, int msgtype,
                              const DoneCallback& doneCb) {
    CAdoRecordset rs(m_db);
    if (!rs.Open("select id,mydate,myuser,mymate,mynote,myext from tbl_Msg where msgtype=?",
                 {msgtype})) {
        if (doneCb) doneCb(0);
        return FALSE;
    }
    while (!rs.IsEOF()) {
        // The columns are used differently from EnumFavItems: nFirst is the kind of line, nSecond
        // the message id, and strSecond repeats that id as text.
        CListRow row;
        std::string mymate, mynote, myext;
        // -10 marks a text message line, -11 a file message line.
        row.nFirst = msgtype == 2 ? -11 : -10;
        rs.GetInt("id", &row.nSecond);
        rs.GetString("mymate", &mymate);
        rs.GetString("mynote", &mynote);
        rs.GetString("myext", &myext);
        rs.GetDate("mydate", &row.date);
        // With myext "T", mynote "N" and mymate "M" the line reads "留言时间:T 留言来自:N(M)"; with an
        // empty mymate the brackets are left out.
        row.strFirst = "留言时间:" + myext + " 留言来自:" + mynote;
        if (!mymate.empty()) row.strFirst += "(" + mymate + ")";
        row.strSecond = std::to_string(row.nSecond);
        if (rowCb) rowCb(&row);
        rs.MoveNext();
    }
    BOOL complete = rs.HasError() ? FALSE : TRUE;
    // As in EnumFavItems, the closing call is made after a cut-off read too, with 0, when some
    // rows may already have been delivered.
    if (doneCb) doneCb(complete ? 1 : 0);
    return complete;
}

// FALSE covers both a missing message and one whose body is empty, so it does not prove that the
// message is gone.
BOOL CDataStore::ReadMessageBody(CBlobData* blob) {
    return ReadBlob(*this, "select body from tbl_Msg where id=?", "body", blob);
}

// Needs the id of a stored message, so InsertMessage has to come first.
BOOL CDataStore::WriteMessageBody(const CBlobData* blob) {
    return WriteBlob(*this, "select * from tbl_Msg where id=?", "body", blob);
}

// The body is a column of the same row and goes with it.
BOOL CDataStore::DeleteMessage(int id) {
    return m_db.Execute("delete from tbl_Msg where ID=?", {id});
}
