// The rows the data store exchanges with the rest of the program. A record
// handed to a row callback lives on the enumerating operation's stack only; a
// callback that keeps anything copies or moves it (the records that lists
// keep by the thousand declare their moves, which the virtual destructor
// would otherwise take away).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/dates/datetime.h"
#include "platform/wintypes.h"

// One row of tbl_Blog: a feed or a folder (blog group).
class CBlogNode {
public:
    virtual ~CBlogNode() = default;

    int id = 0;
    int isfolder = 0;
    int parent_id = 0;
    // Rows whose parent is this row; filled by the tree walks only.
    int childnum = 0;
    std::string title;
    // The channel description; the folder walk puts the row's path here.
    std::string description;
    std::string web_url;
    std::string xml_url;
    std::string copyright;
    std::string myuser;
    CDateTime lasttime = CDateTime::DefaultDate();
};

// One row of tbl_BlogItem.
class CBlogItem {
public:
    CBlogItem() = default;
    CBlogItem(const CBlogItem&) = default;
    CBlogItem(CBlogItem&&) noexcept = default;
    CBlogItem& operator=(const CBlogItem&) = default;
    CBlogItem& operator=(CBlogItem&&) noexcept = default;
    virtual ~CBlogItem() = default;

    int id = 0;
    int blog_id = 0;
    std::string title;
    std::string link;
    std::string author;
    std::string category;
    CDateTime pubdate = CDateTime::ZeroDate();
    std::string description;
    std::string myext;
    CDateTime downdate = CDateTime::ZeroDate();
    int read = 0;
    int importmant = 0;
    // The list or tree entry that shows the item: -1 from the plain queries,
    // the group's handle from the date-group walk.
    int hItem = -1;
};

// One date group of a feed's items.
class CItemDateGroup {
public:
    CItemDateGroup() = default;
    CItemDateGroup(const CItemDateGroup&) = default;
    CItemDateGroup(CItemDateGroup&&) noexcept = default;
    CItemDateGroup& operator=(const CItemDateGroup&) = default;
    CItemDateGroup& operator=(CItemDateGroup&&) noexcept = default;
    virtual ~CItemDateGroup() = default;

    int blog_id = 0;
    // Set by the group callback to the handle of the group's entry.
    int hItem = -1;
    int reserved = 0;
    int unread = 0;
    int total = 0;
    // 1 marks a group entry.
    int kind = 1;
    std::string label;
    // Download dates of the group, both ends included.
    CDateTime from = CDateTime::DefaultDate();
    CDateTime to = CDateTime::DefaultDate();
};

// One row of tbl_User.
class CUserInfo {
public:
    virtual ~CUserInfo() = default;

    // 0 when the account is not stored.
    int id = 0;
    std::string myuser;
    std::string nickname;
    // Picture number, as text.
    std::string pic;
    std::string msn;
    CDateTime lasttime = CDateTime::DefaultDate();
};

// A row id with a binary value (tbl_User.pic2, tbl_User.mynote, tbl_Msg.body).
// The record owns its bytes.
class CBlobData {
public:
    virtual ~CBlobData() = default;

    int id = 0;
    std::vector<BYTE> data;
    int length() const { return static_cast<int>(data.size()); }
    std::span<const BYTE> bytes() const { return data; }
};

// A generic list row: a favourite item (ID, fav_id, title, url, saveurl,
// favtime) or a message line (kind, ID, caption, ID as text, "", mydate).
class CListRow {
public:
    CListRow() = default;
    // A row dated when it is made is not always wanted: the clock is read
    // only by the default.
    explicit CListRow(const CDateTime& when) : date(when) {}
    CListRow(const CListRow&) = default;
    CListRow(CListRow&&) noexcept = default;
    CListRow& operator=(const CListRow&) = default;
    CListRow& operator=(CListRow&&) noexcept = default;
    virtual ~CListRow() = default;

    int nFirst = 0;
    int nSecond = 0;
    std::string strFirst;
    std::string strSecond;
    std::string strThird;
    CDateTime date = CDateTime::Now();
};

// One tbl_Msg row to insert.
class CMessageInfo {
public:
    virtual ~CMessageInfo() = default;

    // Set by the insert.
    int id = 0;
    int msgtype = 0;
    // Set to the time of storing by the insert.
    CDateTime mydate = CDateTime::Now();
    std::string myuser;
    std::string mymate;
    std::string mynote;
    std::string myext;
};

// One row of tbl_Fav.
class CFavFolderNode {
public:
    virtual ~CFavFolderNode() = default;

    int id = 0;
    // The parent folder; the folder-tree walk puts the depth here instead.
    int parent_id = 0;
    std::string title;
};
