/*
 * Reads and changes the feed tree kept in tbl_Blog. A row's place is stored twice: parent_id names
 * its parent, and path strings together the ten-digit ids from the top down to the row itself. The
 * walks descend level by level through parent_id, while the operations on whole subtrees match a
 * path prefix through SubtreeCondition, so inserting and moving must keep the two in step. Changes
 * that take several statements run inside one CDbTransaction and report their results only once it
 * has committed.
 */
#include "core/storage/datastore.h"

#include <sqlite3.h>

#include <cstdio>
#include <set>

#include "core/storage/adorecordset.h"
#include "core/xml/xmldocument.h"

namespace {

// The left join keeps rows without children; their childnum is null instead of a count. Sorting by
// isfolder descending puts folders before feeds.
const char* const kTreeSql =
    "select tbl_blog.*,childnum from tbl_Blog left join (select parent_id as "
    "myparent_id,count(*) as childnum from tbl_blog group by parent_id) as mytbl_blog on "
    "tbl_blog.id=mytbl_blog.myparent_id where parent_id=? order by isfolder desc,title";

// Both the count and the outer query are limited to folders, so childnum counts subfolders alone:
// a folder holding nothing but feeds has a null childnum here, though kTreeSql would give it a
// number.
const char* const kFolderSql =
    "select tbl_blog.*,childnum from tbl_Blog left join (select parent_id as "
    "myparent_id,count(*) as childnum from tbl_blog where isfolder=1 group by parent_id) as "
    "mytbl_blog on tbl_blog.id=mytbl_blog.myparent_id where isfolder=1 and parent_id=? order by "
    "title";

// withChildren must be false for a query that does not select childnum, such as the plain select
// in GetBlog; node->childnum then keeps its value.
void ReadNode(const CAdoRecordset& rs, CBlogNode* node, bool withChildren) {
    rs.GetInt("ID", &node->id);
    rs.GetString("title", &node->title);
    rs.GetInt("parent_id", &node->parent_id);
    rs.GetString("description", &node->description);
    rs.GetString("web_url", &node->web_url);
    rs.GetString("xml_url", &node->xml_url);
    rs.GetString("copyright", &node->copyright);
    rs.GetString("myuser", &node->myuser);
    rs.GetInt("isfolder", &node->isfolder);
    rs.GetDate("lasttime", &node->lasttime);
    if (withChildren) rs.GetInt("childnum", &node->childnum);
}

// A parent chain that loops (a damaged file) must not recurse for ever, so
// the walks remember the rows they have entered.
BOOL WalkTree(CDataStore& store, const BlogTreeCallback& nodeCb, int parentId, TreeHandle parent,
              void* context, std::set<int>& entered) {
    // Each level of the recursion has its own recordset, which stays open while the levels below
    // it are read.
    CAdoRecordset rs(store.Database());
    if (!rs.Open(kTreeSql, {parentId})) return FALSE;
    while (!rs.IsEOF()) {
        CBlogNode node;
        ReadNode(rs, &node, true);
        TreeHandle handle = nodeCb ? nodeCb(&node, parent, context) : nullptr;
        // childnum spares a query for rows without children, and a null handle lets the callback
        // prune a branch. The insert yields false for a row already entered: if 5 and 9 are each
        // other's parent and the walk starts at 5, it reports 9, enters it, reports 5 and stops
        // there.
        if (node.childnum > 0 && handle && node.id > 0 && entered.insert(node.id).second)
            WalkTree(store, nodeCb, node.id, handle, context, entered);
        rs.MoveNext();
    }
    return TRUE;
}

BOOL WalkFolders(CDataStore& store, const BlogFolderCallback& nodeCb, void* context, int parentId,
                 std::set<int>& entered) {
    CAdoRecordset rs(store.Database());
    if (!rs.Open(kFolderSql, {parentId})) return FALSE;
    while (!rs.IsEOF()) {
        CBlogNode node;
        ReadNode(rs, &node, true);
        // Replaces the description that ReadNode has just loaded, so it has to come after that
        // call.
        rs.GetString("path", &node.description);
        if (nodeCb) nodeCb(&node, context);
        if (node.childnum > 0 && node.id > 0 && entered.insert(node.id).second)
            WalkFolders(store, nodeCb, context, node.id, entered);
        rs.MoveNext();
    }
    return TRUE;
}

void AppendFolderXml(CDataStore& store, int parentId, std::set<int>& entered, std::string& xml) {
    CAdoRecordset rs(store.Database());
    if (!rs.Open("select tbl_blog.ID,tbl_blog.title,childnum from tbl_Blog left join (select "
                 "parent_id as myparent_id,count(*) as childnum from tbl_blog where isfolder=1 "
                 "group by parent_id) as mytbl_blog on tbl_blog.id=mytbl_blog.myparent_id where "
                 "isfolder=1 and parent_id=? order by title",
                 {parentId}))
        return;
    while (!rs.IsEOF()) {
        int id = 0, childnum = 0;
        std::string title;
        rs.GetInt("ID", &id);
        rs.GetString("title", &title);
        rs.GetInt("childnum", &childnum);
        std::string name = title;
        MaskXmlChars(name);
        // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, which fits.
        char idText[16];
        std::snprintf(idText, sizeof idText, "%d", id);
        // The count covers subfolders only, so a folder that holds just feeds becomes an item
        // without an inner level.
        if (childnum != 0) {
            xml += "<folder name=\"" + name + "\" id=\"" + idText + "\">\r\n";
            // A folder that was entered before gets no content here, but its opening and closing
            // tags are still written, so the mark-up stays balanced.
            if (id > 0 && entered.insert(id).second) AppendFolderXml(store, id, entered, xml);
            xml += "</folder>\r\n";
        } else {
            xml += "<item name=\"" + name + "\" id=\"" + idText + "\" />\r\n";
        }
        rs.MoveNext();
    }
}

// Reads a list of ids; FALSE when the query fails at any point.
BOOL ReadIds(CDataStore& store, const std::string& sql, const CSqlParams& params,
             std::vector<DWORD>* ids) {
    CAdoRecordset rs(store.Database());
    if (!rs.Open(sql, params)) return FALSE;
    // Collected apart from the caller's list, so that a read failing halfway leaves that list as
    // it was.
    std::vector<DWORD> found;
    while (!rs.IsEOF()) {
        int id = 0;
        rs.GetInt("ID", &id);
        found.push_back(static_cast<DWORD>(id));
        rs.MoveNext();
    }
    // The loop also ends when reading a row fails; this check tells that from a true end of the
    // rows.
    if (rs.HasError()) return FALSE;
    if (ids) ids->insert(ids->end(), found.begin(), found.end());
    return TRUE;
}

// The path of an existing row that has one.
bool ReadNodePath(CDataStore& store, int id, std::string* path) {
    // An empty path is refused because it is a prefix of every path: the subtree condition built
    // from it would take in the whole table, and a delete or move would reach every row.
    return store.GetBlogPath(id, path) && !path->empty();
}

}  // namespace

std::string CDataStore::QuoteSql(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

std::string CDataStore::FormatSqlDate(const CDateTime& time) {
    return ::FormatSqlDate(time);
}

std::string CDataStore::FormatSqlInt(int value) {
    return std::to_string(value);
}

// Keeps the last ten characters of the padded text: 42 becomes "000000000042" and then
// "0000000042". The largest int, 2147483647, has exactly ten digits, so no positive id is cut.
std::string CDataStore::FormatPathId(int id) {
    std::string s = "0000000000" + std::to_string(id);
    return s.substr(s.size() - 10);
}

// Appends the length and then the path to params, in the order of the two question marks in the
// returned text. A statement with earlier placeholders needs their values in params before this
// call. The length is in bytes while substr counts characters; for paths made of digits the two
// are equal.
std::string CDataStore::SubtreeCondition(const char* column, const std::string& path,
                                         CSqlParams& params) {
    // A prefix match: with segments of equal width a row is in the subtree
    // exactly when its path begins with the node's path. A match anywhere
    // inside the path would also take unrelated rows ("...01" "...02"
    // contains "...10").
    params.emplace_back(static_cast<int>(path.size()));
    params.emplace_back(path);
    return std::string("substr(") + column + ",1,?)=?";
}

BOOL CDataStore::EnumBlogTree(const BlogTreeCallback& nodeCb, int parentId, TreeHandle parent,
                              void* context) {
    std::set<int> entered;
    // The starting row counts as entered, so a loop leading back to it does not list its children
    // a second time. Zero stands for the top level and is no row.
    if (parentId > 0) entered.insert(parentId);
    return WalkTree(*this, nodeCb, parentId, parent, context, entered);
}

BOOL CDataStore::EnumBlogFolders(const BlogFolderCallback& nodeCb, void* context, int parentId) {
    std::set<int> entered;
    if (parentId > 0) entered.insert(parentId);
    return WalkFolders(*this, nodeCb, context, parentId, entered);
}

BOOL CDataStore::EnumBlogChildren(const BlogNodeCallback& nodeCb, int parentId) {
    CAdoRecordset rs(m_db);
    if (!rs.Open(kTreeSql, {parentId})) return FALSE;
    while (!rs.IsEOF()) {
        CBlogNode node;
        ReadNode(rs, &node, true);
        if (nodeCb) nodeCb(&node);
        rs.MoveNext();
    }
    // On FALSE the callback may already have received some of the nodes.
    return rs.HasError() ? FALSE : TRUE;
}

BOOL CDataStore::GetBlog(CBlogNode* node) {
    if (!node) return FALSE;
    CAdoRecordset rs(m_db);
    if (!rs.Open("select * from tbl_Blog where id=?", {node->id}) || rs.IsEOF()) return FALSE;
    // ReadNode overwrites the id from the row; the node leaves with the id it was asked for.
    int id = node->id;
    ReadNode(rs, node, false);
    node->id = id;
    return TRUE;
}

BOOL CDataStore::GetBlogPath(int id, std::string* path) {
    CAdoRecordset rs(m_db);
    if (!path || !rs.Open("select path from tbl_blog where id=?", {id}) || rs.IsEOF()) return FALSE;
    return rs.GetString("path", path);
}

BOOL CDataStore::GetLastIdentity(int* id) {
    if (!id || !m_db.Handle()) return FALSE;
    // SQLite keeps this value per connection and gives 0 before the first insert, so it has to be
    // read before anything else inserts on the same connection.
    sqlite3_int64 rowid = sqlite3_last_insert_rowid(m_db.Handle());
    if (rowid <= 0) return FALSE;
    *id = static_cast<int>(rowid);
    return TRUE;
}

BOOL CDataStore::InsertBlog(CBlogNode* node) {
    if (!node) return FALSE;
    // The path ends in the row's own id, which is known only after the insert. The row therefore
    // goes in with an empty path that is filled in afterwards, and the transaction spans both
    // steps.
    CDbTransaction tx(m_db);
    if (!tx.IsActive()) return FALSE;
    const std::string never = ::FormatSqlDate(CDateTime::DefaultDate());
    if (!m_db.Execute(
            "insert into tbl_Blog(title,path,parent_id,description,web_url,xml_url,"
            "copyright,myuser,isfolder,lasttime,updatetime,intervalTime) "
            "values(?,'',?,?,?,?,?,?,?,?,?,0)",
            {node->title, node->parent_id, node->description, node->web_url, node->xml_url,
             node->copyright, node->myuser, node->isfolder, never, never})) {
        node->id = 0;
        return FALSE;
    }
    int id = 0;
    if (!GetLastIdentity(&id)) {
        node->id = 0;
        return FALSE;
    }
    std::string path;
    // A parent that does not exist gives a top-level path.
    if (node->parent_id <= 0 || !GetBlogPath(node->parent_id, &path)) path.clear();
    // With a parent path of "0000000003" and a new id of 12 the result is "00000000030000000012".
    path += FormatPathId(id);
    if (!m_db.Execute("update tbl_blog set path=? where id=?", {path, id}) || !tx.Commit()) {
        node->id = 0;
        return FALSE;
    }
    node->id = id;
    return TRUE;
}

BOOL CDataStore::FindBlogByXmlUrl(const std::string& xmlUrl, BOOL* exists, int* id) {
    CAdoRecordset rs(m_db);
    if (!rs.Open("select id from tbl_Blog where xml_url=?", {xmlUrl})) return FALSE;
    // TRUE from this method means only that the query ran; whether a feed was found is told by
    // exists, or by an id other than 0.
    if (exists) *exists = rs.IsEOF() ? FALSE : TRUE;
    if (id) {
        *id = 0;
        if (!rs.IsEOF()) rs.GetInt("id", id);
    }
    return TRUE;
}

// Leaves parent_id, path, xml_url, isfolder and intervalTime alone; a change of place has to go
// through MoveBlog, which rewrites the path as well.
BOOL CDataStore::UpdateBlog(const CBlogNode* node) {
    if (!node) return FALSE;
    return m_db.Execute(
        "update tbl_Blog set title=?,description=?,web_url=?,lasttime=?,updatetime=?,copyright=? "
        "where ID=?",
        {node->title, node->description, node->web_url, node->lasttime, CDateTime::Now(),
         node->copyright, node->id});
}

// GetDueBlogIds measures from updatetime, so this puts off the feed's next refresh.
BOOL CDataStore::TouchBlog(int id) {
    return m_db.Execute("update tbl_Blog set updatetime=? where ID=?", {CDateTime::Now(), id});
}

BOOL CDataStore::SetBlogOwner(const std::string& myuser, int id) {
    return m_db.Execute("update tbl_Blog set myuser=? where ID=?", {myuser, id});
}

BOOL CDataStore::RenameBlog(const std::string& title, int id) {
    return m_db.Execute("update tbl_Blog set title=? where ID=?", {title, id});
}

BOOL CDataStore::MoveBlog(int id, int newParentId, BOOL isFeed) {
    if (id <= 0 || id == newParentId) return FALSE;
    std::string parentPath;
    // Under a parent that is gone (deleted meanwhile by another window or
    // program) the row would hang below nothing and vanish from the tree.
    if (newParentId > 0 && !GetBlogPath(newParentId, &parentPath)) return FALSE;
    // A feed is moved as a single row, so its path can be built anew from the parent's path and
    // its own id. The old path is read just to make sure that the row exists and has one.
    if (isFeed) {
        std::string ownPath;
        if (!ReadNodePath(*this, id, &ownPath)) return FALSE;
        return m_db.Execute("update tbl_Blog set parent_id=?,path=? where ID=?",
                            {newParentId, parentPath + FormatPathId(id), id});
    }
    std::string oldPath;
    if (!ReadNodePath(*this, id, &oldPath)) return FALSE;
    // Under itself or one of its descendants the folder would become its own
    // ancestor.
    if (parentPath.compare(0, oldPath.size(), oldPath) == 0) return FALSE;
    // The length of the old parent's path, which is the old path without its last segment. Moving
    // folder 5 from under 2 to under 7, "00000000020000000005" gives 10; substr counts from 1, so
    // each path is kept from character 11 on and becomes "00000000070000000005". A row below it
    // keeps its further segments in the same way.
    size_t keep = oldPath.size() >= 10 ? oldPath.size() - 10 : 0;
    CDbTransaction tx(m_db);
    if (!tx.IsActive()) return FALSE;
    // The old parent prefix is replaced at the start of each path only.
    CSqlParams params{parentPath, static_cast<int>(keep) + 1};
    // The values are bound in text order: new prefix, start position, then the length and old path
    // that SubtreeCondition appends.
    std::string sql = "update tbl_Blog set path=? || substr(path,?) where " +
                      SubtreeCondition("path", oldPath, params);
    if (!m_db.Execute(sql, params)) return FALSE;
    // Only the moved folder gets a new parent; the rows below it still hang from the same parents,
    // and just their paths have changed.
    if (!m_db.Execute("update tbl_Blog set parent_id=? where ID=?", {newParentId, id}))
        return FALSE;
    return tx.Commit();
}

BOOL CDataStore::DeleteBlogSubtree(int id, std::vector<DWORD>* deletedIds) {
    std::string path;
    if (!ReadNodePath(*this, id, &path)) return FALSE;
    CDbTransaction tx(m_db);
    if (!tx.IsActive()) return FALSE;
    CSqlParams params;
    std::string cond = SubtreeCondition("path", path, params);
    // The ids are read before deleting, as the rows are gone afterwards. The same condition and
    // values serve all three statements.
    std::vector<DWORD> ids;
    if (!ReadIds(*this, "select id from tbl_Blog where " + cond, params, &ids) || ids.empty())
        return FALSE;
    // Items go first, because their feeds are found through tbl_Blog; with those rows already
    // deleted the inner select would be empty and the items would stay behind.
    if (!m_db.Execute("delete from tbl_BlogItem where blog_id in (select ID from tbl_Blog where " +
                          cond + ")",
                      params))
        return FALSE;
    if (!m_db.Execute("delete from tbl_Blog where " + cond, params)) return FALSE;
    if (!tx.Commit()) return FALSE;
    // Filled in after the commit, so the caller does not hear of rows that are still stored.
    if (deletedIds) deletedIds->insert(deletedIds->end(), ids.begin(), ids.end());
    return TRUE;
}

BOOL CDataStore::GetBlogIds(int nodeId, std::vector<DWORD>* ids) {
    if (nodeId <= 0)
        return ReadIds(*this, "select ID from tbl_Blog where isfolder=0 order by parent_id,title",
                       {}, ids);
    std::string path;
    if (!GetBlogPath(nodeId, &path)) return FALSE;
    CSqlParams params;
    std::string cond = SubtreeCondition("path", path, params);
    // The prefix also matches the node itself, so asking with a feed's id gives back that id.
    return ReadIds(
        *this, "select ID from tbl_Blog where isfolder=0 and " + cond + " order by parent_id,title",
        params, ids);
}

BOOL CDataStore::GetDueBlogIds(const CDateTime& threshold, std::vector<DWORD>* ids) {
    // A feed with intervalTime 30 last updated at 10:00 is due from 10:30 on, whatever the
    // threshold. A negative interval fits neither branch, so such a feed is never due. datetime()
    // yields text as YYYY-MM-DD HH:MM:SS, and the comparison follows time only if the bound value
    // has that same form.
    return ReadIds(
        *this,
        "select ID from tbl_Blog where (isfolder=0 and updatetime<=? and intervalTime=0) or "
        "(isfolder=0 and datetime(updatetime,'+'||intervalTime||' minutes')<=? and "
        "intervalTime>0) order by parent_id,title",
        {threshold, CDateTime::Now()}, ids);
}

BOOL CDataStore::SetSubtreeInterval(int nodeId, int minutes) {
    std::string path;
    if (nodeId == 0 || !GetBlogPath(nodeId, &path)) return FALSE;
    // minutes goes in first because its placeholder precedes those of the condition. Feeds and
    // folders of the subtree are all set, and 0 puts feeds back on the common threshold. A feed
    // inserted later starts at 0 and does not take over its folder's interval.
    CSqlParams params{minutes};
    std::string cond = SubtreeCondition("path", path, params);
    return m_db.Execute("update tbl_blog set intervalTime=? where " + cond, params);
}

BOOL CDataStore::GetBlogInterval(int id, int* minutes) {
    CAdoRecordset rs(m_db);
    if (!minutes || !rs.Open("select intervalTime from tbl_Blog where id=?", {id}) || rs.IsEOF())
        return FALSE;
    return rs.GetInt("intervalTime", minutes);
}

void CDataStore::AppendBlogFolderXml(int parentId, std::string& xml) {
    std::set<int> entered;
    if (parentId > 0) entered.insert(parentId);
    AppendFolderXml(*this, parentId, entered, xml);
}

BOOL CDataStore::GetBlogFolderTreeXml(std::string* xml) {
    // The tree combo's own tag reader takes this head as it stands; it is not
    // an XML declaration for an XML parser.
    std::string out = "<?xml version=\"1.0\">\r\n<root>\r\n<folder name=\"博客树\" id=\"0\">\r\n";
    // Top-level rows have parent_id 0, the id given to the hand-written root folder, so they land
    // inside it; its closing tag has to follow this call.
    AppendBlogFolderXml(0, out);
    out += "</folder>\r\n</root>";
    if (xml) *xml = out;
    return TRUE;
}
