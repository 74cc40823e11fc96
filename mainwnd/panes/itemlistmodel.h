// The item list pane without its window: the rows of the item list (a
// feed's items under their date-group header rows, or a flat search result)
// and of the favourites list, the group table behind the headers, sorting,
// the read and important marks, deletions and the expanding and collapsing
// of groups. The window (itemlistpane.h) shows what this model holds and
// hands it the selection; the headless tests drive it directly.
//
// The rows live here and the window asks for a row's cells only while it
// paints the row. A feed's load reads the columns the list shows and counts
// (kItemListFields); the link, the description and the enclosure document
// are read by id when a row's item is opened, copied, dragged, collected or
// saved (GetItemRecord), so they reach the reading view whole.
//
// A group record's hItem is the row of its header (-1 once the group was
// deleted); reserved counts the item rows inserted under it during a load;
// kind is 1 while the group is expanded. Every header row knows its group's
// index, so the table is renumbered from the rows and never from their
// texts. User-interface thread only (the database connection).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/storage/records.h"
#include "platform/wintypes.h"

// Columns of the item list; the ones from kColId on are not shown.
enum EItemListColumn {
    kColRead = 0,
    kColImportant,
    kColTitle,
    kColAuthor,
    kColCategory,
    kColPubDate,
    kColDownDate,
    kColId,
    kColLink,
    kColDescription,
    kColBlogId,
    kColExtra,
    kItemListColumnCount
};
constexpr int kItemListShownColumns = kColId;

// Columns of the favourites list; the ones from kFavColKind on are not shown.
enum EFavListColumn {
    kFavColMark = 0,
    kFavColTitle,
    kFavColTime,
    kFavColKind,
    kFavColAddress,
    kFavColFile,
    kFavListColumnCount
};
constexpr int kFavListShownColumns = kFavColKind;

// Images of the item list and of the favourites list.
constexpr int kItemImageRead = 0;
constexpr int kItemImageUnread = 1;
constexpr int kItemImageImportant = 2;
constexpr int kItemImageCollapsed = 3;
constexpr int kItemImageExpanded = 4;
constexpr int kFavImageSaved = 0;

// The kinds of favourites-list rows (CListRow::nFirst); a positive value is
// a favourite item's id.
constexpr int kFavRowWebFavourite = -2;
constexpr int kFavRowHistory = -4;
constexpr int kFavRowLocalFile = -7;
constexpr int kFavRowMediaFile = -8;
constexpr int kFavRowMessage = -10;
constexpr int kFavRowSentMessage = -11;

// The item data of a header row: with unread items, without.
constexpr LPARAM kHeaderWithUnread = -1;
constexpr LPARAM kHeaderAllRead = -2;

// Where the favourites list takes its rows: the contents of the node
// selected in the favourites tree (favourite items, web favourites, history
// entries, local files or messages).
class IFavListRows {
public:
    virtual ~IFavListRows() = default;
    // Hands every row of the node on show to rowCb in list order; FALSE when
    // they could not be read (whole or in part).
    virtual BOOL ReadFavListRows(const ListRowCallback& rowCb) = 0;
};

// What the model asks of the frame around it.
class IItemListHost {
public:
    virtual ~IItemListHost() = default;
    // The frame's hide-read flag.
    virtual BOOL IsHideReadItems() const = 0;
    // Rewrites the feed's tree node (recount: also the groups above it).
    virtual void RefreshBlogNode(int blogId, BOOL recount) = 0;
    // A question with Yes and No.
    virtual bool AskYesNo(const std::string& question) = 0;
    // Whether item deletions ask first (the basic settings' ISDELITEM).
    virtual BOOL ConfirmItemDeletes() const = 0;
    // Removes the history entry of the address from the history folder of
    // the favourites node on show; TRUE only when it is gone.
    virtual BOOL DeleteHistoryEntry(const std::string& address) { return FALSE; }
};

struct CItemListRow {
    bool header = false;
    // The group's index in the table (header and item rows of a grouped
    // list); 0 in a flat list.
    int group = 0;
    CBlogItem item;  // item rows
    // Favourites-list rows (undated in the item rows, whose clock is never
    // read).
    CListRow fav = CListRow(CDateTime::ZeroDate());
};

class CItemListModel {
public:
    // store: the items listed.
    CItemListModel(CDataStore& store, IItemListHost& host) : m_store(store), m_host(host) {}

    // 0 the item list, 1 the favourites list. Empties the rows and the table.
    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    void SetGroupedMode(BOOL grouped) { m_grouped = grouped != FALSE; }
    BOOL IsGroupedMode() const { return m_mode == 0 && m_grouped ? TRUE : FALSE; }

    // The item list's sort state (column -1: none), which decides the order
    // of every later load; Sort also reorders the rows on show.
    void SetSortState(int column, BOOL ascending);
    void GetSortState(int* column, BOOL* ascending) const;
    // " order by <key> asc|desc" for a sortable column, else
    // " order by downdate desc, ID" (newest refresh first, each refresh's
    // items in their feed's order).
    std::string BuildOrderBy() const;
    // Sorts the shown list by the column: in a grouped list the items inside
    // each group, the groups staying in their order. In the item list this
    // also becomes the sort state. FALSE for a column that does not sort.
    BOOL Sort(int column, BOOL ascending);

    // Loads: a feed's items by date group; the items of a condition (flat);
    // the favourites list. FALSE when the store failed (the rows read stay).
    BOOL LoadFeed(int blogId);
    BOOL LoadItems(const std::string& where, const CSqlParams& params,
                   const std::string& order = std::string());
    BOOL LoadFavList(IFavListRows& source);
    // The feed of the last grouped load while the item list shows it; 0
    // otherwise.
    int GetShownFeed() const { return IsGroupedMode() ? m_feedId : 0; }

    // The load callbacks (the store calls them during a load).
    int InsertGroupRow(CItemDateGroup* group);
    int InsertItemRow(CBlogItem* item);
    int InsertFavRow(CListRow* row);

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const CItemListRow* GetRow(int row) const;
    // A header row of the grouped item list.
    bool IsGroupRow(int row) const;
    // What the window shows, and the hidden columns (the link, the
    // description and the enclosure document read by id when the row has
    // none of its own).
    std::string GetCellText(int row, int col) const;
    // What the list shows in the cell: its text, except that an item whose
    // stored title is blank shows the first words of its text (or its link)
    // in its place; what is stored is not changed.
    std::string GetShownText(int row, int col) const;
    // The whole stored item of an item row, read by id (a feed's rows keep no
    // link, description or enclosure document); the row's own fields when
    // the store no longer has it. FALSE for a header row or no item row.
    BOOL GetItemRecord(int row, CBlogItem* item) const;
    int GetCellImage(int row, int col) const;
    // -1 or -2 for a header, else the row's group index (0 when flat).
    LPARAM GetRowData(int row) const;
    // The first item row of the item id; -1 when none.
    int FindItemRow(int itemId) const;
    // The address of a row: the link of an item, the address of a
    // favourites row (the file for local and media files).
    std::string GetRowAddress(int row) const;

    // The group table.
    const std::vector<CItemDateGroup>& GetGroups() const { return m_groups; }
    // The first record whose header is the row, else the table size.
    int FindGroupRow(int row) const;
    void RenumberGroups();
    BOOL ExpandGroup(int index);
    BOOL CollapseGroup(int index);
    // Expands a collapsed group, collapses an expanded one (by header row).
    BOOL ToggleGroupAt(int row);

    // Marks of the rows (the selection in list order); header rows and rows
    // already so are passed over, a row whose update fails stays as it was.
    // The number of rows changed.
    int MarkRead(const std::vector<int>& rows, BOOL read);
    int MarkImportant(const std::vector<int>& rows, BOOL important);
    // By item id (the page scripting object): the database first, then the
    // row when the list shows it. The group headers are not rewritten.
    BOOL SetItemRead(int itemId);
    BOOL SetItemImportant(int itemId);

    // Deletes the rows (the selection): items, with one question when the
    // settings ask for it, or favourites rows, each by its kind. TRUE when
    // something was deleted.
    BOOL DeleteRows(const std::vector<int>& rows);
    // Deletes the group headed by the row, with every item of its date
    // range in the database (also the ones the list leaves out).
    BOOL DeleteGroup(int row);
    // Deletes every item row of the list (always asks).
    BOOL DeleteAll();

    // Bumped whenever rows are inserted, removed or reordered; the window
    // then shows the rows again.
    unsigned GetLayoutSerial() const { return m_layoutSerial; }
    // The rows rewritten in place since the last call.
    std::set<int> TakeChangedRows();

private:
    void Changed(int row) { m_changed.insert(row); }
    void Relayout() { ++m_layoutSerial; }
    void RewriteHeader(int index);
    void UpdateGroupRowAfterMark(int index, BOOL markedRead);
    void UpdateGroupRowAfterDelete(int index, BOOL wasUnread);
    void RefreshFeeds(const std::set<int>& blogIds);
    BOOL DeleteFavRows(const std::vector<int>& rows);
    BOOL DeleteFavRow(const CListRow& row);
    // The item's link: the row's own (a search result's) or the stored one.
    std::string GetItemLink(int row) const;
    // The end of the rows of the group whose header is at header (exclusive).
    int GroupEnd(int header) const;

    CDataStore& m_store;
    IItemListHost& m_host;
    int m_mode = 0;
    bool m_grouped = true;
    int m_feedId = 0;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    std::vector<CItemListRow> m_rows;
    std::vector<CItemDateGroup> m_groups;
    unsigned m_layoutSerial = 0;
    std::set<int> m_changed;
};

// The header text of a group: "%s (%d/%d)" with label, unread and total.
std::string FormatGroupHeader(const CItemDateGroup& group);
// The questions of the deletions (%s: the title or the header's text).
extern const char* const kDeleteItemQuestion;
extern const char* const kDeleteItemsQuestion;
extern const char* const kDeleteItemGroupQuestion;
extern const char* const kDeleteAllItemsQuestion;
extern const char* const kDeleteWebFavouriteQuestion;
extern const char* const kDeleteLocalFileQuestion;
extern const char* const kDeleteMessageQuestion;
extern const char* const kDeleteFavItemQuestion;
