/*
 * Holds the rows of the item list or the favourites list in one vector and keeps date group
 * headers in step with the rows below them. A load clears everything through SetMode, then the
 * source hands over rows one by one to the Insert methods. A header row carries an index into
 * m_groups, and that record's hItem carries the header's row number, so code that shifts rows of a
 * grouped list has to call RenumberGroups afterwards. Marks and deletions go to the store first,
 * and rows change only when it succeeds. Row numbers waiting in m_changed are dropped whenever
 * rows are deleted, because they would then point elsewhere.
 */
#include "mainwnd/panes/itemlistmodel.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "core/text/texthelpers.h"
#include "core/xml/htmlsanitizer.h"
#include "feeds/favexchange.h"

// FillQuestion puts the name in place of %s; the questions without one are asked as they stand.
const char* const kDeleteItemQuestion = "确信要删除该日记: %s 吗？";
const char* const kDeleteItemsQuestion = "确信要删除所有选中的日记吗？";
const char* const kDeleteItemGroupQuestion = "确信要删除日记组: %s 吗？";
const char* const kDeleteAllItemsQuestion = "确信要删除当前日记列表中的所有日记吗？";
const char* const kDeleteWebFavouriteQuestion = "确信要删除收藏的网页: %s 吗？";
const char* const kDeleteLocalFileQuestion = "确信要删除本地存储文件: %s 吗？";
const char* const kDeleteMessageQuestion = "确信要删除历史消息: %s 吗？";
const char* const kDeleteFavItemQuestion = "确信要删除收藏的日记: %s 吗？";

namespace {

// The marks are read back from these texts by whoever copies a row.
const char* const kMarkSet = "  ";
// The two marks differ only in length, two blanks against one, so trimming a cell's text would
// lose the mark.
const char* const kMarkClear = " ";

// The ORDER BY keys of the shown columns ("read" is a word of SQL).
const char* const kSortKeys[kItemListShownColumns] = {
    "[read]", "[importmant]", "title", "author", "category", "pubdate", "downdate"};

// The text is put in by search and replace, not by a printf call, so a percent sign in a title is
// kept as it is.
std::string FillQuestion(const char* format, const std::string& text) {
    std::string s = format;
    const size_t at = s.find("%s");
    if (at != std::string::npos) s.replace(at, 2, text);
    return s;
}

std::string FormatListDate(const CDateTime& d) {
    return FormatSqlDate(d);
}

template <class T>
int Compare3(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The order of two items by a column of the item list, as the database's
// ORDER BY on that column gives it (texts in their GBK order).
int CompareItems(const CBlogItem& a, const CBlogItem& b, int column) {
    switch (column) {
        case kColRead:
            return Compare3(a.read, b.read);
        case kColImportant:
            return Compare3(a.importmant, b.importmant);
        case kColTitle:
            return CompareGbkTitles(a.title, b.title);
        case kColAuthor:
            return CompareGbkTitles(a.author, b.author);
        case kColCategory:
            return CompareGbkTitles(a.category, b.category);
        case kColPubDate:
            return Compare3(a.pubdate, b.pubdate);
        case kColDownDate:
            return Compare3(a.downdate, b.downdate);
        default:
            return 0;
    }
}

int CompareFavRows(const CListRow& a, const CListRow& b, int column) {
    switch (column) {
        case kFavColMark:
            // The column shows only whether there is a file, so rows compare by that and not by
            // the path.
            return Compare3(a.strThird.empty() ? 0 : 1, b.strThird.empty() ? 0 : 1);
        case kFavColTitle:
            return CompareGbkTitles(a.strFirst, b.strFirst);
        case kFavColTime:
            return Compare3(a.date, b.date);
        default:
            return 0;
    }
}

}  // namespace

// Unread comes before total: 3 unread of 20 gives the label followed by " (3/20)".
std::string FormatGroupHeader(const CItemDateGroup& group) {
    return group.label + " (" + std::to_string(group.unread) + "/" + std::to_string(group.total) +
           ")";
}

// Any mode other than 1 becomes 0. The sort state is left alone, so a chosen column also orders
// the next load.
void CItemListModel::SetMode(int mode) {
    m_mode = mode == 1 ? 1 : 0;
    m_rows.clear();
    m_groups.clear();
    m_changed.clear();
    m_feedId = 0;
    Relayout();
}

// Nothing is reordered here; the state takes effect through BuildOrderBy at the next load or group
// expansion.
void CItemListModel::SetSortState(int column, BOOL ascending) {
    m_sortColumn = column;
    m_sortAscending = ascending != FALSE;
}

void CItemListModel::GetSortState(int* column, BOOL* ascending) const {
    if (column) *column = m_sortColumn;
    if (ascending) *ascending = m_sortAscending ? TRUE : FALSE;
}

// A column outside the shown ones, such as a negative number, selects the default order.
std::string CItemListModel::BuildOrderBy() const {
    if (m_sortColumn >= 0 && m_sortColumn < kItemListShownColumns)
        return std::string(" order by ") + kSortKeys[m_sortColumn] +
               (m_sortAscending ? " asc" : " desc");
    // The items of one refresh share their download time; they keep the
    // feed's own order, in which they were stored.
    return " order by downdate desc, ID";
}

// Sorts a list of row numbers first and moves each row once at the end, which avoids shifting
// whole records during the sort.
BOOL CItemListModel::Sort(int column, BOOL ascending) {
    const int shown = m_mode == 0 ? kItemListShownColumns : kFavListShownColumns;
    if (column < 0 || column >= shown) return FALSE;
    // Only the item list remembers its order; a sort of the favourites list lasts until the next
    // load.
    if (m_mode == 0) SetSortState(column, ascending);
    // Texts are compared through their folded GBK bytes, made once per row
    // rather than at every comparison.
    const bool text = m_mode == 0
                          ? (column == kColTitle || column == kColAuthor || column == kColCategory)
                          : column == kFavColTitle;
    std::vector<std::string> keys;
    if (text) {
        // Header rows keep an empty key. They are not compared in a grouped list, as each sort
        // range starts below a header.
        keys.resize(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (!m_rows[i].header) keys[i] = GbkTitleKey(GetCellText(static_cast<int>(i), column));
    }
    auto less = [&](size_t a, size_t b) {
        int c = 0;
        if (text)
            c = keys[a].compare(keys[b]);
        else if (m_mode == 0)
            c = CompareItems(m_rows[a].item, m_rows[b].item, column);
        else
            c = CompareFavRows(m_rows[a].fav, m_rows[b].fav, column);
        // Descending order swaps the test rather than negating it. Equal rows must give false both
        // ways, or the comparison would break stable_sort's rules and equal rows would lose their
        // order.
        return ascending ? c < 0 : c > 0;
    };
    std::vector<size_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    if (IsGroupedMode()) {
        // Each group's item rows in place below their header.
        for (size_t i = 0; i < m_rows.size();) {
            if (!m_rows[i].header) {
                ++i;
                continue;
            }
            // With headers at rows 0 and 4 the range sorted is rows 1 to 3, and the loop goes on
            // at 4. A collapsed group gives an empty range.
            const size_t end = static_cast<size_t>(GroupEnd(static_cast<int>(i)));
            std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                             order.begin() + static_cast<std::ptrdiff_t>(end), less);
            i = end;
        }
    } else {
        std::stable_sort(order.begin(), order.end(), less);
    }
    std::vector<CItemListRow> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i : order) sorted.push_back(std::move(m_rows[i]));
    m_rows = std::move(sorted);
    RenumberGroups();
    Relayout();
    return TRUE;
}

BOOL CItemListModel::LoadFeed(int blogId) {
    SetMode(0);
    SetGroupedMode(TRUE);
    // This has to follow SetMode, which resets the feed to 0.
    m_feedId = blogId;
    return m_store.EnumDateGroups([this](CItemDateGroup* g) { InsertGroupRow(g); },
                                  [this](CBlogItem* item) { InsertItemRow(item); }, blogId, nullptr,
                                  BuildOrderBy());
}

BOOL CItemListModel::LoadItems(const std::string& where, const CSqlParams& params,
                               const std::string& order) {
    SetMode(0);
    SetGroupedMode(FALSE);
    return m_store.EnumItems([this](CBlogItem* item) { InsertItemRow(item); }, where, params,
                             nullptr, order);
}

BOOL CItemListModel::LoadFavList(IFavListRows& source) {
    SetMode(1);
    return source.ReadFavListRows([this](CListRow* row) { InsertFavRow(row); });
}

// hItem has two meanings here. In the record kept in m_groups it is the header's row number; in
// the caller's group it becomes the index of that record, which InsertItemRow receives with each
// item.
int CItemListModel::InsertGroupRow(CItemDateGroup* group) {
    // A group with nothing unread has no row while read items are hidden;
    // its items (all read) are passed over by that mark.
    if (m_host.IsHideReadItems() && group->unread <= 0) {
        // -2 and not -1, because InsertItemRow takes -1 for an ungrouped item and would append it.
        group->hItem = -2;
        return 1;
    }
    const int index = static_cast<int>(m_groups.size());
    // Room for the header and the rows the store is about to hand over.
    m_rows.reserve(m_rows.size() + 1 + static_cast<size_t>(std::max(0, group->total)));
    CItemDateGroup record = *group;
    record.hItem = static_cast<int>(m_rows.size());
    // Counts the group's items placed so far; InsertItemRow derives the next item's row from it.
    record.reserved = 0;
    record.kind = 1;
    m_groups.push_back(record);
    CItemListRow row;
    row.header = true;
    row.group = index;
    m_rows.push_back(std::move(row));
    // The store hands this back with each of the group's items.
    group->hItem = index;
    Relayout();
    return 1;
}

// Places an item below its group's header, or at the end when the handle is -1. An item whose
// group is unknown or has no header row is passed over, as is a read one of a group while read
// items are hidden.
int CItemListModel::InsertItemRow(CBlogItem* item) {
    const int handle = item->hItem;
    size_t at = m_rows.size();
    int group = 0;
    if (handle != -1) {
        if (handle < 0 || handle >= static_cast<int>(m_groups.size())) return 1;
        if (m_host.IsHideReadItems() && item->read) return 1;
        CItemDateGroup& g = m_groups[handle];
        if (g.hItem < 0) return 1;
        // Counted before use, so the first item lands directly below the header: with the header
        // at row 10, the third item goes to row 13. The limit below keeps the position inside the
        // vector.
        ++g.reserved;
        at = std::min(m_rows.size(), static_cast<size_t>(g.hItem) + g.reserved);
        group = handle;
    }
    // Made in its place (a load's rows go to the end); the store's record is
    // made afresh for every row and not read again.
    CItemListRow& row = *m_rows.emplace(m_rows.begin() + static_cast<std::ptrdiff_t>(at));
    // The item is moved from, so its handle had to be read at the top.
    row.item = std::move(*item);
    row.item.hItem = -1;
    row.group = group;
    Relayout();
    return 1;
}

int CItemListModel::InsertFavRow(CListRow* row) {
    CItemListRow r;
    r.fav = *row;
    m_rows.push_back(std::move(r));
    Relayout();
    return 1;
}

// The pointer leads into the row vector, and inserting or erasing rows makes it invalid.
const CItemListRow* CItemListModel::GetRow(int row) const {
    return row >= 0 && row < GetRowCount() ? &m_rows[row] : nullptr;
}

bool CItemListModel::IsGroupRow(int row) const {
    const CItemListRow* r = GetRow(row);
    return r && r->header && IsGroupedMode();
}

std::string CItemListModel::GetCellText(int row, int col) const {
    const CItemListRow* r = GetRow(row);
    if (!r) return {};
    if (m_mode == 1) {
        const CListRow& f = r->fav;
        switch (col) {
            case kFavColMark:
                return f.strThird.empty() ? kMarkClear : kMarkSet;
            case kFavColTitle:
                return f.strFirst;
            case kFavColTime:
                return FormatListDate(f.date);
            case kFavColKind:
                return std::to_string(f.nFirst);
            case kFavColAddress:
                return f.strSecond;
            case kFavColFile:
                return f.strThird;
            default:
                return {};
        }
    }
    // A header has text in the first column only; its other cells are empty.
    if (r->header) {
        if (col != kColRead || r->group >= static_cast<int>(m_groups.size())) return {};
        return FormatGroupHeader(m_groups[r->group]);
    }
    const CBlogItem& i = r->item;
    switch (col) {
        case kColRead:
            return i.read ? kMarkSet : kMarkClear;
        case kColImportant:
            return i.importmant ? kMarkSet : kMarkClear;
        case kColTitle:
            return i.title;
        case kColAuthor:
            return i.author;
        case kColCategory:
            return i.category;
        case kColPubDate:
            return FormatListDate(i.pubdate);
        case kColDownDate:
            return FormatListDate(i.downdate);
        case kColId:
            return std::to_string(i.id);
        case kColLink:
            return GetItemLink(row);
        case kColDescription:
        // These two come from the store through GetItemRecord each time they are asked for, so
        // they cost far more than the other cells.
        case kColExtra: {
            CBlogItem stored;
            GetItemRecord(row, &stored);
            return col == kColDescription ? stored.description : stored.myext;
        }
        case kColBlogId:
            return std::to_string(i.blog_id);
        default:
            return {};
    }
}

// An item whose title is blank shows the start of its description instead, or its link when the
// description has no text. Sorting still goes by the real title from GetCellText.
std::string CItemListModel::GetShownText(int row, int col) const {
    std::string text = GetCellText(row, col);
    if (m_mode != 0 || col != kColTitle || !Trim(text).empty()) return text;
    const CItemListRow* r = GetRow(row);
    if (!r || r->header) return text;
    CBlogItem stored;
    GetItemRecord(row, &stored);
    const std::string words = HtmlToPlainText(stored.description);
    if (words.empty()) return Trim(stored.link);
    // The first characters, cut at a character's start.
    constexpr size_t kShownChars = 40;
    size_t at = 0, chars = 0;
    // Counts characters, not bytes: bytes of the form 10xxxxxx continue a UTF-8 character and are
    // skipped with it. Forty Chinese characters of three bytes each thus end at byte 120.
    while (at < words.size() && chars < kShownChars) {
        ++at;
        while (at < words.size() && (static_cast<unsigned char>(words[at]) & 0xC0) == 0x80) ++at;
        ++chars;
    }
    // The dots appear only when something was cut, so a text of exactly 40 characters is shown
    // whole.
    return at < words.size() ? words.substr(0, at) + "..." : words;
}

BOOL CItemListModel::GetItemRecord(int row, CBlogItem* item) const {
    const CItemListRow* r = GetRow(row);
    if (!r || !item || m_mode != 0 || r->header) return FALSE;
    item->id = r->item.id;
    BOOL exists = FALSE;
    // When the store cannot supply the item, the row's own copy stands in, and the result is still
    // TRUE.
    if (!m_store.GetItem(item, &exists) || !exists) *item = r->item;
    item->hItem = -1;
    return TRUE;
}

std::string CItemListModel::GetItemLink(int row) const {
    const CItemListRow* r = GetRow(row);
    if (!r || r->header) return {};
    // The row's own link saves a database read; the stored record is asked only when it is empty.
    if (!r->item.link.empty()) return r->item.link;
    CBlogItem stored;
    GetItemRecord(row, &stored);
    return stored.link;
}

int CItemListModel::GetCellImage(int row, int col) const {
    const CItemListRow* r = GetRow(row);
    if (!r) return -1;
    if (m_mode == 1) return col == kFavColMark && !r->fav.strThird.empty() ? kFavImageSaved : -1;
    if (r->header) {
        if (col != kColRead || r->group >= static_cast<int>(m_groups.size())) return -1;
        return m_groups[r->group].kind ? kItemImageExpanded : kItemImageCollapsed;
    }
    if (col == kColRead) return r->item.read ? kItemImageRead : kItemImageUnread;
    if (col == kColImportant) return r->item.importmant ? kItemImageImportant : -1;
    return -1;
}

// The meaning depends on the row: a header tells whether it has unread items, an item row gives
// its group's index.
LPARAM CItemListModel::GetRowData(int row) const {
    const CItemListRow* r = GetRow(row);
    if (!r || m_mode == 1) return 0;
    if (r->header && r->group < static_cast<int>(m_groups.size()))
        return m_groups[r->group].unread > 0 ? kHeaderWithUnread : kHeaderAllRead;
    return r->group;
}

// -1 does not mean that the item is gone: items of a collapsed group have no rows.
int CItemListModel::FindItemRow(int itemId) const {
    if (m_mode != 0) return -1;
    for (int i = 0; i < GetRowCount(); ++i)
        if (!m_rows[i].header && m_rows[i].item.id == itemId) return i;
    return -1;
}

std::string CItemListModel::GetRowAddress(int row) const {
    const CItemListRow* r = GetRow(row);
    if (!r || (r->header && m_mode == 0)) return {};
    if (m_mode == 0) return GetItemLink(row);
    // For files on disk the address is the full path; other favourites rows give their second
    // text.
    if (r->fav.nFirst == kFavRowLocalFile || r->fav.nFirst == kFavRowMediaFile)
        return r->fav.strThird;
    return r->fav.strSecond;
}

int CItemListModel::FindGroupRow(int row) const {
    for (size_t i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].hItem == row) return static_cast<int>(i);
    // A row that is no header gives the number of groups, not -1, so callers have to compare with
    // that.
    return static_cast<int>(m_groups.size());
}

// Reads the header positions back from the rows. If five items below a header at row 0 go away,
// the next header moves from row 6 to 1. Groups without a header row are not touched and keep
// their -1.
void CItemListModel::RenumberGroups() {
    if (!IsGroupedMode()) return;
    for (int i = 0; i < GetRowCount(); ++i)
        if (m_rows[i].header && m_rows[i].group < static_cast<int>(m_groups.size()))
            m_groups[m_rows[i].group].hItem = i;
}

// Gives the row after the group's last item, which is header + 1 for a collapsed group.
int CItemListModel::GroupEnd(int header) const {
    int end = header + 1;
    while (end < GetRowCount() && !m_rows[end].header) ++end;
    return end;
}

BOOL CItemListModel::ExpandGroup(int index) {
    if (!IsGroupedMode() || index < 0 || index >= static_cast<int>(m_groups.size())) return FALSE;
    CItemDateGroup& g = m_groups[index];
    // Expanding an open group would insert its items a second time.
    if (g.kind || g.hItem < 0) return FALSE;
    const int counter = g.reserved;
    // InsertItemRow counts from this value, so it must be 0 for the first item to land right below
    // the header.
    g.reserved = 0;
    // The query follows the current sort state, so a reopened group comes back in the column order
    // last chosen.
    const CSqlQuery sql = CDataStore::FormatRangeSql(g.blog_id, g.from, g.to, BuildOrderBy());
    const BOOL ok =
        m_store.EnumItemsInRange(sql, index, [this](CBlogItem* item) { InsertItemRow(item); });
    // The vector may have moved while rows went in.
    CItemDateGroup& after = m_groups[index];
    after.reserved = counter;
    after.kind = 1;
    // The inserted rows pushed the headers of the later groups down.
    RenumberGroups();
    Changed(after.hItem);
    Relayout();
    return ok;
}

// The item rows are dropped, not hidden, and ExpandGroup reads them again. The unread and total
// counts stay in the record, so the header's text remains right.
BOOL CItemListModel::CollapseGroup(int index) {
    if (!IsGroupedMode() || index < 0 || index >= static_cast<int>(m_groups.size())) return FALSE;
    CItemDateGroup& g = m_groups[index];
    if (!g.kind || g.hItem < 0 || g.hItem >= GetRowCount()) return FALSE;
    const int header = g.hItem;
    m_rows.erase(m_rows.begin() + header + 1, m_rows.begin() + GroupEnd(header));
    g.kind = 0;
    g.reserved = 0;
    RenumberGroups();
    Relayout();
    return TRUE;
}

BOOL CItemListModel::ToggleGroupAt(int row) {
    if (!IsGroupRow(row)) return FALSE;
    const int index = m_rows[row].group;
    return m_groups[index].kind ? CollapseGroup(index) : ExpandGroup(index);
}

void CItemListModel::RewriteHeader(int index) {
    const CItemDateGroup& g = m_groups[index];
    // The header's text is formed from the record when it is asked for, so reporting the row is
    // enough. A group without a header has nothing to report.
    if (g.hItem >= 0) Changed(g.hItem);
}

// Does not check the item's earlier state, so callers must call it only when a mark really
// changes, or the count drifts. It never falls below 0.
void CItemListModel::UpdateGroupRowAfterMark(int index, BOOL markedRead) {
    if (!IsGroupedMode() || index < 0 || index >= static_cast<int>(m_groups.size())) return;
    CItemDateGroup& g = m_groups[index];
    g.unread = std::max(0, g.unread + (markedRead ? -1 : 1));
    RewriteHeader(index);
}

void CItemListModel::UpdateGroupRowAfterDelete(int index, BOOL wasUnread) {
    if (!IsGroupedMode() || index < 0 || index >= static_cast<int>(m_groups.size())) return;
    CItemDateGroup& g = m_groups[index];
    if (wasUnread) g.unread = std::max(0, g.unread - 1);
    g.total = std::max(0, g.total - 1);
    RewriteHeader(index);
}

// The set holds each feed once, so marking many items of one feed refreshes its node a single
// time.
void CItemListModel::RefreshFeeds(const std::set<int>& blogIds) {
    for (int id : blogIds) m_host.RefreshBlogNode(id, TRUE);
}

int CItemListModel::MarkRead(const std::vector<int>& rows, BOOL read) {
    if (m_mode != 0) return 0;
    const int want = read ? 1 : 0;
    int changed = 0;
    std::set<int> feeds;
    for (int row : rows) {
        if (row < 0 || row >= GetRowCount() || m_rows[row].header) continue;
        CBlogItem& item = m_rows[row].item;
        // Rows already in the wanted state are skipped, which spares a write and keeps the header
        // from counting them twice.
        if ((item.read ? 1 : 0) == want) continue;
        // When the store refuses, the row, its header and the returned count stay as they were.
        if (!m_store.SetItemRead(item.id, want)) continue;
        item.read = want;
        Changed(row);
        feeds.insert(item.blog_id);
        UpdateGroupRowAfterMark(m_rows[row].group, read);
        ++changed;
    }
    RefreshFeeds(feeds);
    return changed;
}

// Unlike MarkRead this leaves headers and feed nodes alone, since the headers count unread items
// only.
int CItemListModel::MarkImportant(const std::vector<int>& rows, BOOL important) {
    if (m_mode != 0) return 0;
    const int want = important ? 1 : 0;
    int changed = 0;
    for (int row : rows) {
        if (row < 0 || row >= GetRowCount() || m_rows[row].header) continue;
        CBlogItem& item = m_rows[row].item;
        if ((item.importmant ? 1 : 0) == want) continue;
        if (!m_store.SetItemImportant(item.id, want)) continue;
        item.importmant = want;
        Changed(row);
        ++changed;
    }
    return changed;
}

BOOL CItemListModel::SetItemRead(int itemId) {
    if (!m_store.SetItemRead(itemId, 1)) return FALSE;
    const int row = FindItemRow(itemId);
    if (row >= 0) {
        CBlogItem& item = m_rows[row].item;
        // The header counts along, so it never shows an unread item that is
        // not there.
        if (!item.read) UpdateGroupRowAfterMark(m_rows[row].group, TRUE);
        item.read = 1;
        Changed(row);
        m_host.RefreshBlogNode(item.blog_id, TRUE);
        return TRUE;
    }
    // The item may have no row, for example in a collapsed group or while favourites are shown. It
    // is then read from the store just to learn which feed to refresh.
    CBlogItem item;
    item.id = itemId;
    BOOL exists = FALSE;
    if (m_store.GetItem(&item, &exists) && exists) m_host.RefreshBlogNode(item.blog_id, TRUE);
    return TRUE;
}

BOOL CItemListModel::SetItemImportant(int itemId) {
    if (!m_store.SetItemImportant(itemId, 1)) return FALSE;
    const int row = FindItemRow(itemId);
    if (row >= 0) {
        m_rows[row].item.importmant = 1;
        Changed(row);
    }
    return TRUE;
}

BOOL CItemListModel::DeleteRows(const std::vector<int>& rows) {
    if (m_mode == 1) return DeleteFavRows(rows);
    std::vector<int> doomed;
    std::vector<int> ids;
    std::set<int> feeds;
    for (int row : rows) {
        if (row < 0 || row >= GetRowCount() || m_rows[row].header) continue;
        doomed.push_back(row);
        ids.push_back(m_rows[row].item.id);
        feeds.insert(m_rows[row].item.blog_id);
    }
    if (doomed.empty()) return FALSE;
    if (m_host.ConfirmItemDeletes()) {
        const std::string q = doomed.size() == 1
                                  ? FillQuestion(kDeleteItemQuestion, m_rows[doomed[0]].item.title)
                                  : std::string(kDeleteItemsQuestion);
        if (!m_host.AskYesNo(q)) return FALSE;
    }
    // All items go in one call, and if it fails the list stays as it was.
    if (!m_store.DeleteItems(ids)) return FALSE;
    RefreshFeeds(feeds);
    std::sort(doomed.begin(), doomed.end());
    // A row given twice would otherwise be erased twice, and the second time its neighbour would
    // go.
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    // From the bottom up, so the numbers still to come stay right: erasing row 3 first would turn
    // row 7 into row 6.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        const CItemListRow& r = m_rows[*it];
        // The header is corrected before the erase, because r refers to the row about to go.
        if (IsGroupedMode()) UpdateGroupRowAfterDelete(r.group, r.item.read ? FALSE : TRUE);
        m_rows.erase(m_rows.begin() + *it);
    }
    RenumberGroups();
    m_changed.clear();
    Relayout();
    return TRUE;
}

// Asks every time, whatever ConfirmItemDeletes says, since one answer can remove many items.
BOOL CItemListModel::DeleteGroup(int row) {
    if (!IsGroupRow(row)) return FALSE;
    const int index = m_rows[row].group;
    if (index >= static_cast<int>(m_groups.size()) || m_groups[index].hItem != row) return FALSE;
    const CItemDateGroup g = m_groups[index];
    if (!m_host.AskYesNo(FillQuestion(kDeleteItemGroupQuestion, FormatGroupHeader(g))))
        return FALSE;
    // The date range also covers items that have no row, such as those of a collapsed group or
    // hidden read ones.
    if (!m_store.DeleteItemsInRange(g.blog_id, g.from, g.to)) return FALSE;
    m_host.RefreshBlogNode(g.blog_id, TRUE);
    // Takes out the item rows, leaving the header for the next line. It does nothing when the
    // group is already collapsed.
    CollapseGroup(index);
    m_rows.erase(m_rows.begin() + m_groups[index].hItem);
    // The record stays in the vector, because other rows refer to their groups by position and
    // removing it would shift them. With hItem at -1, expanding and collapsing refuse it.
    CItemDateGroup& record = m_groups[index];
    record.hItem = -1;
    record.unread = 0;
    record.total = 0;
    RenumberGroups();
    m_changed.clear();
    Relayout();
    return TRUE;
}

BOOL CItemListModel::DeleteAll() {
    if (m_mode != 0 || m_rows.empty()) return FALSE;
    if (!m_host.AskYesNo(kDeleteAllItemsQuestion)) return FALSE;
    std::vector<int> ids;
    std::set<int> feeds;
    for (const CItemListRow& r : m_rows) {
        if (r.header) continue;
        ids.push_back(r.item.id);
        feeds.insert(r.item.blog_id);
    }
    // A list of headers only (every group collapsed) has nothing to delete.
    if (!ids.empty() && !m_store.DeleteItems(ids)) return FALSE;
    RefreshFeeds(feeds);
    m_rows.clear();
    // The records outlive their headers, and the -1 keeps later calls from using their old row
    // numbers.
    for (CItemDateGroup& g : m_groups) g.hItem = -1;
    m_changed.clear();
    Relayout();
    return TRUE;
}

namespace {

// The question of one favourites-list row, and of several of its kind;
// null for a row that is deleted without one (or not at all).
struct CFavDeleteQuestion {
    const char* one;
    const char* many;
};
// The returned address also serves as the identity of a question: DeleteFavRows compares the
// pointers to bring rows together. Local and media files therefore share one question, as do the
// two message kinds.
const CFavDeleteQuestion* FavDeleteQuestion(int kind) {
    static const CFavDeleteQuestion web{kDeleteWebFavouriteQuestion, "确信要删除选择的网页吗？"};
    static const CFavDeleteQuestion file{kDeleteLocalFileQuestion,
                                         "确信要删除选择的本地存储文件吗？"};
    static const CFavDeleteQuestion message{kDeleteMessageQuestion, "确信要删除选择的历史消息吗？"};
    static const CFavDeleteQuestion item{kDeleteFavItemQuestion, "确信要删除选择的收藏日记吗？"};
    if (kind == kFavRowWebFavourite) return &web;
    if (kind == kFavRowLocalFile || kind == kFavRowMediaFile) return &file;
    if (kind == kFavRowMessage || kind == kFavRowSentMessage) return &message;
    if (kind > 0) return &item;
    return nullptr;
}

}  // namespace

// What identifies a row depends on its kind: a path, a message number kept as text, or an address.
// For a favourite item the positive kind itself is the id.
BOOL CItemListModel::DeleteFavRow(const CListRow& row) {
    const int kind = row.nFirst;
    if (kind == kFavRowWebFavourite || kind == kFavRowLocalFile || kind == kFavRowMediaFile)
        return DeleteLocalFile(row.strThird);
    if (kind == kFavRowMessage || kind == kFavRowSentMessage)
        return m_store.DeleteMessage(std::atoi(row.strSecond.c_str()));
    if (kind == kFavRowHistory) return m_host.DeleteHistoryEntry(row.strSecond);
    if (kind > 0) return m_store.DeleteFavItem(kind);
    return FALSE;
}

// Asks all its questions before it deletes anything. Two web pages and one file selected give two
// questions: the general one for the pages, and one with the file's name.
BOOL CItemListModel::DeleteFavRows(const std::vector<int>& rows) {
    std::vector<int> doomed;
    for (int row : rows)
        if (row >= 0 && row < GetRowCount()) doomed.push_back(row);
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    // One question for the selected rows of one kind: the row's own when
    // one row asks, else the kind's; a kind the user refuses is kept.
    std::vector<const CFavDeleteQuestion*> kinds;
    std::set<const CFavDeleteQuestion*> refused;
    for (int row : doomed)
        if (const CFavDeleteQuestion* q = FavDeleteQuestion(m_rows[row].fav.nFirst);
            q && std::find(kinds.begin(), kinds.end(), q) == kinds.end())
            kinds.push_back(q);
    for (const CFavDeleteQuestion* q : kinds) {
        std::vector<int> asking;
        for (int row : doomed)
            if (FavDeleteQuestion(m_rows[row].fav.nFirst) == q) asking.push_back(row);
        const std::string text = asking.size() == 1
                                     ? FillQuestion(q->one, m_rows[asking.front()].fav.strFirst)
                                     : std::string(q->many);
        if (!m_host.AskYesNo(text)) refused.insert(q);
    }
    std::vector<int> gone;
    for (int row : doomed) {
        const CListRow& fav = m_rows[row].fav;
        // Rows without a question have a null one, which is never in refused, so they go on to
        // DeleteFavRow unasked. A row whose deletion fails stays in the list.
        if (!refused.count(FavDeleteQuestion(fav.nFirst)) && DeleteFavRow(fav)) gone.push_back(row);
    }
    if (gone.empty()) return FALSE;
    // Again from the bottom up, so that the remaining row numbers hold.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) m_rows.erase(m_rows.begin() + *it);
    m_changed.clear();
    Relayout();
    return TRUE;
}

std::set<int> CItemListModel::TakeChangedRows() {
    std::set<int> rows;
    // The swap empties the member, so each change is handed out once.
    rows.swap(m_changed);
    return rows;
}
