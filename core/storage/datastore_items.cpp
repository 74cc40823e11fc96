#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "core/storage/adorecordset.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "platform/codepage.h"

const char* const kItemTooLongNotice = "详细内容太长，请点击标题链接查看日记的详细内容。";
const char* const kItemListFields =
    "ID,blog_id,title,author,category,pubdate,downdate,[read],importmant";

namespace {

// The positions of an item query's fields, looked up once per query rather
// than once per row and field.
struct CItemFields {
    explicit CItemFields(const CAdoRecordset& rs)
        : id(rs.FieldIndex("ID")),
          blogId(rs.FieldIndex("blog_id")),
          title(rs.FieldIndex("title")),
          link(rs.FieldIndex("link")),
          author(rs.FieldIndex("author")),
          category(rs.FieldIndex("category")),
          pubdate(rs.FieldIndex("pubdate")),
          description(rs.FieldIndex("description")),
          downdate(rs.FieldIndex("downdate")),
          read(rs.FieldIndex("read")),
          importmant(rs.FieldIndex("importmant")),
          myext(rs.FieldIndex("myext")) {}
    int id, blogId, title, link, author, category, pubdate, description, downdate, read, importmant,
        myext;
};

void ReadItem(const CAdoRecordset& rs, const CItemFields& f, CBlogItem* item, int hItem) {
    rs.GetIntAt(f.id, &item->id);
    rs.GetIntAt(f.blogId, &item->blog_id);
    rs.GetStringAt(f.title, &item->title);
    rs.GetStringAt(f.link, &item->link);
    rs.GetStringAt(f.author, &item->author);
    rs.GetStringAt(f.category, &item->category);
    rs.GetDateAt(f.pubdate, &item->pubdate);
    rs.GetStringAt(f.description, &item->description);
    rs.GetDateAt(f.downdate, &item->downdate);
    rs.GetIntAt(f.read, &item->read);
    rs.GetIntAt(f.importmant, &item->importmant);
    rs.GetStringAt(f.myext, &item->myext);
    item->hItem = hItem;
}

// Every row of an item query to the callback; FALSE when reading failed at
// any point, so a cut-off list is never taken for the whole one.
BOOL ReadItems(CDataStore& store, const std::string& sql, const CSqlParams& params, int hItem,
               const BlogItemCallback& itemCb) {
    CAdoRecordset rs(store.Database());
    if (!rs.Open(sql, params)) return FALSE;
    const CItemFields fields(rs);
    while (!rs.IsEOF()) {
        CBlogItem item;
        ReadItem(rs, fields, &item, hItem);
        if (itemCb) itemCb(&item);
        rs.MoveNext();
    }
    return rs.HasError() ? FALSE : TRUE;
}

BOOL ExecuteOnSubtree(CDataStore& store, int nodeId, const std::string& head) {
    if (nodeId <= 0) return store.Database().Execute(head + " (select ID from tbl_blog)");
    std::string path;
    if (!store.GetBlogPath(nodeId, &path)) return FALSE;
    CSqlParams params;
    std::string cond = CDataStore::SubtreeCondition("path", path, params);
    return store.Database().Execute(head + " (select ID from tbl_blog where " + cond + ")", params);
}

const char* const kItemColumns[] = {"id",         "blog_id",  "title",       "link",
                                    "author",     "category", "pubdate",     "description",
                                    "downdate",   "read",     "[read]",      "\"read\"",
                                    "importmant", "myext",    "[importmant]"};

bool IsItemColumn(const std::string& word) {
    for (const char* c : kItemColumns)
        if (word == c) return true;
    return false;
}

enum class GroupResult { reported, empty, failed };

GroupResult RunDateGroup(CDataStore& store, const CSqlQuery& countSql, int blogId, int* hItem,
                         const std::string& label, const DateGroupCallback& groupCb,
                         const CDateTime& from, const CDateTime& to) {
    if (hItem) *hItem = -1;
    CAdoRecordset rs(store.Database());
    if (!rs.Open(countSql)) return GroupResult::failed;
    if (rs.IsEOF()) return GroupResult::failed;
    int total = 0, unread = 0;
    if (!rs.GetInt("allnum", &total)) return GroupResult::failed;
    if (total == 0) return GroupResult::empty;
    rs.GetInt("unreadcount", &unread);
    CItemDateGroup group;
    group.blog_id = blogId;
    group.hItem = -1;
    group.reserved = 0;
    group.unread = unread;
    group.total = total;
    group.kind = 1;
    group.label = label;
    group.from = from;
    group.to = to;
    if (groupCb) groupCb(&group);
    if (hItem) *hItem = group.hItem;
    return GroupResult::reported;
}

}  // namespace

BOOL CDataStore::EnumItems(const BlogItemCallback& itemCb, const std::string& where,
                           const CSqlParams& params, const DoneCallback& doneCb,
                           const std::string& order) {
    BOOL ok = FALSE;
    if (IsItemOrderClause(order)) {
        std::string sql = "select * from tbl_BlogItem";
        // The condition is bracketed, so an "or" in it cannot reach past it.
        if (!where.empty()) sql += " where (" + where + ")";
        sql += " " + (Trim(order).empty() ? std::string("order by pubdate desc, ID") : order);
        ok = ReadItems(*this, sql, params, -1, itemCb);
    }
    if (doneCb) doneCb(ok ? 1 : 0);
    return ok;
}

BOOL CDataStore::GetItem(CBlogItem* item, BOOL* exists) {
    if (!item) return FALSE;
    CAdoRecordset rs(m_db);
    if (!rs.Open("select * from tbl_BlogItem where id=?", {item->id})) return FALSE;
    if (exists) *exists = rs.IsEOF() ? FALSE : TRUE;
    if (!rs.IsEOF()) ReadItem(rs, CItemFields(rs), item, -1);
    return TRUE;
}

BOOL CDataStore::FindItemByLink(const std::string& link, BOOL* exists) {
    CAdoRecordset rs(m_db);
    if (!rs.Open("select id from tbl_BlogItem where link=?", {link})) return FALSE;
    if (exists) *exists = rs.IsEOF() ? FALSE : TRUE;
    return TRUE;
}

namespace {

// The stored form of a new item's dates and description.
void PrepareNewItem(CBlogItem* item) {
    if (!item->pubdate.IsValid() || item->pubdate.GetYear() <= 1901) item->pubdate = item->downdate;
    // The limit is the text's size in the code page the design measured in;
    // GBK never takes more bytes than UTF-8, so short texts need no check,
    // and never fewer than one a character, so neither do texts of more
    // characters than the limit (a description of megabytes took seconds
    // to convert).
    if (item->description.size() <= kMaxItemDescriptionBytes) return;
    size_t characters = 0;
    for (const char c : item->description)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    if (characters > kMaxItemDescriptionBytes ||
        Utf8ToGbk(item->description).size() > kMaxItemDescriptionBytes)
        item->description = kItemTooLongNotice;
}

// One item's values, in the order of the insert's columns.
void AddItemValues(const CBlogItem& item, CSqlParams& params) {
    // Every new item of every feed comes here; its texts are not copied.
    params.emplace_back(item.blog_id);
    params.push_back(CSqlParam::Ref(item.title));
    params.push_back(CSqlParam::Ref(item.link));
    params.push_back(CSqlParam::Ref(item.author));
    params.push_back(CSqlParam::Ref(item.category));
    params.emplace_back(item.pubdate);
    params.push_back(CSqlParam::Ref(item.description));
    params.emplace_back(item.downdate);
    params.push_back(CSqlParam::Ref(item.myext));
}

// The insert of `rows` items in one statement.
std::string InsertItemsSql(size_t rows) {
    std::string sql =
        "insert into tbl_BlogItem([blog_id],[title],[link],[author],[category],[pubdate],"
        "[description],[downdate],[read],[importmant],[myext]) values";
    for (size_t i = 0; i < rows; ++i)
        sql += i ? ",(?,?,?,?,?,?,?,?,0,0,?)" : "(?,?,?,?,?,?,?,?,0,0,?)";
    return sql;
}

}  // namespace

BOOL CDataStore::InsertItem(CBlogItem* item) {
    if (!item) return FALSE;
    PrepareNewItem(item);
    CSqlParams params;
    params.reserve(9);
    AddItemValues(*item, params);
    return m_db.Execute(InsertItemsSql(1), params);
}

std::vector<bool> CDataStore::InsertItems(std::span<CBlogItem* const> items) {
    std::vector<bool> stored(items.size(), false);
    // Statements of 32, 16, ... 1 rows: few texts for the statement cache,
    // and far fewer statements than items (each one costs its own start,
    // end and sequence update).
    static const std::string kSql[] = {InsertItemsSql(32), InsertItemsSql(16), InsertItemsSql(8),
                                       InsertItemsSql(4),  InsertItemsSql(2),  InsertItemsSql(1)};
    CSqlParams params;
    size_t next = 0;
    const bool inTransaction = m_db.Handle() && !sqlite3_get_autocommit(m_db.Handle());
    while (next < items.size()) {
        const size_t left = items.size() - next;
        size_t rows = 32, which = 0;
        while (rows > left) rows /= 2, ++which;
        params.clear();
        for (size_t i = next; i < next + rows; ++i) {
            PrepareNewItem(items[i]);
            AddItemValues(*items[i], params);
        }
        if (m_db.Execute(kSql[which], params)) {
            std::fill(stored.begin() + next, stored.begin() + next + rows, true);
        } else if (inTransaction && sqlite3_get_autocommit(m_db.Handle())) {
            // The failure (a full disk, an I/O error) rolled the caller's
            // transaction back: nothing more may be written outside it.
            break;
        } else if (rows > 1) {
            // One statement stores all its rows or none: the rows go one at a
            // time, and only the one that fails is left out.
            for (size_t i = next; i < next + rows; ++i) stored[i] = InsertItem(items[i]) != FALSE;
        }
        next += rows;
    }
    return stored;
}

BOOL CDataStore::SetItemRead(int id, int read) {
    return m_db.Execute("update tbl_BlogItem set [read]=? where ID=?", {read, id});
}

BOOL CDataStore::SetItemImportant(int id, int important) {
    return m_db.Execute("update tbl_BlogItem set importmant=? where ID=?", {important, id});
}

BOOL CDataStore::SetItemExtra(const std::string& myext, int id) {
    return m_db.Execute("update tbl_BlogItem set myext=? where ID=?", {myext, id});
}

BOOL CDataStore::DeleteItems(const std::vector<int>& ids) {
    if (ids.empty()) return FALSE;
    CDbTransaction tx(m_db);
    if (!tx.IsActive()) return FALSE;
    const size_t kChunk = 500;
    for (size_t start = 0; start < ids.size(); start += kChunk) {
        size_t end = std::min(ids.size(), start + kChunk);
        std::string sql = "delete from tbl_BlogItem where ID in (";
        CSqlParams params;
        for (size_t i = start; i < end; ++i) {
            sql += i == start ? "?" : ",?";
            params.emplace_back(ids[i]);
        }
        sql += ")";
        if (!m_db.Execute(sql, params)) return FALSE;
    }
    return tx.Commit();
}

BOOL CDataStore::DeleteItems(const std::string& idList) {
    // Only decimal ids separated by commas (and blanks) are accepted.
    std::vector<int> ids;
    std::vector<std::string> parts(1);
    for (char c : idList) {
        if (c == ',')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    for (std::string& part : parts) {
        size_t b = part.find_first_not_of(" \t");
        size_t e = part.find_last_not_of(" \t");
        if (b == std::string::npos) return FALSE;
        part = part.substr(b, e - b + 1);
        size_t i = part[0] == '-' ? 1 : 0;
        if (i == part.size() || part.size() > 11) return FALSE;
        for (; i < part.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(part[i]))) return FALSE;
        long long v = std::stoll(part);
        if (v < INT32_MIN || v > INT32_MAX) return FALSE;
        ids.push_back(static_cast<int>(v));
    }
    return DeleteItems(ids);
}

BOOL CDataStore::DeleteItemsInRange(int blogId, const CDateTime& from, const CDateTime& to) {
    return m_db.Execute("delete from tbl_BlogItem where blog_id=? and downdate>=? and downdate<=?",
                        {blogId, from, to});
}

BOOL CDataStore::MarkItemsRead(int nodeId) {
    return ExecuteOnSubtree(*this, nodeId,
                            "update tbl_blogitem set [read]=1 where [read]<>1 and blog_id in");
}

BOOL CDataStore::DeleteReadItems(int nodeId) {
    return ExecuteOnSubtree(*this, nodeId,
                            "delete from tbl_blogitem where [read]=1 and [importmant]=0 and "
                            "blog_id in");
}

CSqlQuery CDataStore::FormatCountSql(int blogId, const CDateTime& from, const CDateTime& to) {
    return {
        "SELECT count(*) as allnum,(count(*)-sum([read])) as unreadcount from tbl_BlogItem "
        "where blog_id=? and downdate>=? and downdate<=?",
        {blogId, from, to}};
}

BOOL CDataStore::IsItemOrderClause(const std::string& tail) {
    std::string lower;
    for (char c : tail) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Commas become words of their own.
    std::string spaced;
    for (char c : lower) {
        if (c == ',')
            spaced += " , ";
        else
            spaced += c;
    }
    std::stringstream in(spaced);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return TRUE;
    if (words.size() < 3 || words[0] != "order" || words[1] != "by") return FALSE;
    size_t i = 2;
    for (;;) {
        if (i >= words.size() || !IsItemColumn(words[i])) return FALSE;
        ++i;
        if (i < words.size() && (words[i] == "asc" || words[i] == "desc")) ++i;
        if (i == words.size()) return TRUE;
        if (words[i] != ",") return FALSE;
        ++i;
    }
}

CSqlQuery CDataStore::FormatRangeSql(int blogId, const CDateTime& from, const CDateTime& to,
                                     const std::string& tail) {
    if (!IsItemOrderClause(tail)) return {};
    return {std::string("SELECT ") + kItemListFields +
                " from tbl_BlogItem where blog_id=? and downdate>=? and downdate<=? " + tail,
            {blogId, from, to}};
}

BOOL CDataStore::EnumItemsInRange(const CSqlQuery& sql, int hItem, const BlogItemCallback& itemCb) {
    return ReadItems(*this, sql.sql, sql.params, hItem, itemCb);
}

BOOL CDataStore::AddDateGroup(const CSqlQuery& countSql, int blogId, int* hItem,
                              const std::string& label, const DateGroupCallback& groupCb,
                              const CDateTime& from, const CDateTime& to) {
    return RunDateGroup(*this, countSql, blogId, hItem, label, groupCb, from, to) ==
                   GroupResult::reported
               ? TRUE
               : FALSE;
}

BOOL CDataStore::EnumDateGroups(const DateGroupCallback& groupCb, const BlogItemCallback& itemCb,
                                int blogId, const DoneCallback& doneCb, const std::string& tail) {
    static const char* const kDayNames[] = {"星期一", "星期二", "星期三",
                                            "星期四", "星期五", "星期六"};
    struct Group {
        std::string label;
        CDateTime from, to;
    };
    const CDateTime today = CDateTime::Now().DatePart();
    auto endOf = [](const CDateTime& day) { return day.AddSeconds(86399); };
    // Days since this week's Monday (the week starts on Monday).
    const int sinceMonday = (today.GetDayOfWeek() + 5) % 7;
    const CDateTime monday = today.AddDays(-sinceMonday);
    const CDateTime lastMonday = monday.AddDays(-7);

    std::vector<Group> groups;
    // Items dated in the future count as today; items without a real download
    // date (the zero date) as the oldest, so that every item is in a group.
    groups.push_back({"今天", today, CDateTime(9999, 12, 31, 23, 59, 59)});
    for (int back = 1; back <= sinceMonday; ++back) {
        CDateTime day = today.AddDays(-back);
        groups.push_back({kDayNames[sinceMonday - back], day, endOf(day)});
    }
    groups.push_back({"上周", lastMonday, endOf(monday.AddDays(-1))});
    groups.push_back({"两周之前", CDateTime(100, 1, 1), endOf(lastMonday.AddDays(-1))});

    BOOL ok = IsItemOrderClause(tail);
    // Each group's rows are read once: its counts come from the rows, so
    // the header goes to groupCb (which gives the handle of its rows) before
    // the rows go to itemCb, without a counting query over the same range.
    std::vector<CBlogItem> rows;
    for (size_t i = 0; ok && i < groups.size(); ++i) {
        const Group& g = groups[i];
        rows.clear();
        const CSqlQuery range = FormatRangeSql(blogId, g.from, g.to, tail);
        if (!ReadItems(*this, range.sql, range.params, -1,
                       [&rows](CBlogItem* item) { rows.push_back(std::move(*item)); }))
            ok = FALSE;
        if (rows.empty()) continue;
        CItemDateGroup group;
        group.blog_id = blogId;
        group.hItem = -1;
        group.reserved = 0;
        group.total = static_cast<int>(rows.size());
        int read = 0;
        for (const CBlogItem& item : rows) read += item.read;
        group.unread = group.total - read;
        group.kind = 1;
        group.label = g.label;
        group.from = g.from;
        group.to = g.to;
        if (groupCb) groupCb(&group);
        for (CBlogItem& item : rows) {
            item.hItem = group.hItem;
            if (itemCb) itemCb(&item);
        }
    }
    if (doneCb) doneCb(ok ? 1 : 0);
    return ok;
}
