#include "core/storage/blogcounts.h"

#include "core/storage/adorecordset.h"
#include "core/storage/datastore.h"

namespace {

BOOL ReadCounts(CDatabase& db, const CSqlQuery& query, int* unread, int* total) {
    CAdoRecordset rs(db);
    if (!rs.Open(query) || rs.IsEOF()) return FALSE;
    int readnum = 0, allnum = 0;
    if (!rs.GetInt("readnum", &readnum) || !rs.GetInt("allnum", &allnum)) return FALSE;
    if (unread) *unread = allnum - readnum;
    if (total) *total = allnum;
    return TRUE;
}

BOOL FindId(CDatabase& db, const char* sql, const std::string& title, int parentId, int* id) {
    if (id) *id = 0;
    CAdoRecordset rs(db);
    if (!rs.Open(sql, {parentId, title})) {
        if (id) *id = -1;
        return FALSE;
    }
    if (rs.IsEOF()) return FALSE;
    int found = 0;
    if (!rs.GetInt("id", &found)) return FALSE;
    if (id) *id = found;
    return TRUE;
}

}  // namespace

BOOL GetBlogItemCounts(CDataStore& store, int blogId, int* unread, int* total) {
    if (unread) *unread = 0;
    if (total) *total = 0;
    return ReadCounts(store.Database(),
                      {"SELECT sum([read]) as readnum,count(*) as allnum from tbl_BlogItem where "
                       "blog_id=?",
                       {blogId}},
                      unread, total);
}

BOOL GetFolderUnreadCount(CDataStore& store, int nodeId, int* unread, std::string* title) {
    CDatabase& db = store.Database();
    std::string path;
    {
        CAdoRecordset rs(db);
        if (!rs.Open("select title,path from tbl_blog where id=?", {nodeId}) || rs.IsEOF())
            return FALSE;
        if (title) rs.GetString("title", title);
        rs.GetString("path", &path);
    }
    if (unread) *unread = 0;
    // A row without a path would take every feed.
    if (path.empty()) return FALSE;
    CSqlQuery query;
    std::string cond = CDataStore::SubtreeCondition("path", path, query.params);
    query.sql =
        "SELECT sum([read]) as readnum,count(*) as allnum from tbl_BlogItem where blog_id in "
        "(select id from tbl_Blog where " +
        cond + " and isfolder=0)";
    return ReadCounts(db, query, unread, nullptr);
}

BOOL FindBlogFolderByTitle(CDataStore& store, const std::string& title, int parentId, int* id) {
    return FindId(store.Database(),
                  "select id from tbl_Blog where isfolder=1 and parent_id=? and title=?", title,
                  parentId, id);
}

BOOL FindFavFolderByTitle(CDataStore& store, const std::string& title, int parentId, int* id) {
    return FindId(store.Database(), "select id from tbl_fav where parent_id=? and title=?", title,
                  parentId, id);
}

BOOL FeedUrlExists(CDataStore& store, const std::string& url, BOOL* flag) {
    return store.FindBlogByXmlUrl(url, flag);
}
