/*
 * Keeps the contact list's columns, rows and cell links without any window code, and supplies the
 * hit-test and progress arithmetic the control draws with. Links live apart from the cells, in a
 * map keyed by position, so a cell's text and its link are looked up separately. Inserting,
 * clearing and changes of text, image or check mark end in Changed, with the row or with -1 for
 * the whole list. Every row holds as many cells as there are columns, which the cell lookup relies
 * on.
 */
#include "importer/contactlistmodel.h"

#include <algorithm>
#include <cstdio>

#include "importer/contactsource.h"

// Row 3, column 12 gives "3 x 12"; the separator keeps cells such as (1, 23) and (12, 3) apart.
// Two ints of up to 11 characters each fit the buffer.
std::string CellKey(int row, int col) {
    char key[32];
    std::snprintf(key, sizeof key, "%d x %d", row, col);
    return key;
}

// A column owns its left edge but not its right one: with widths 40 and 60 from 0, x = 39 is
// column 0, x = 40 is column 1 and x = 100 is -1. A column of width 0 is never hit, and those past
// the first 100 are not searched.
int ColumnFromX(int x, int left, int shift, const std::vector<int>& widths) {
    int edge = left + shift;
    if (x < edge) return -1;
    const int count = std::min<int>(static_cast<int>(widths.size()), 100);
    for (int col = 0; col < count; ++col) {
        edge += widths[col];
        if (edge > x) return col;
    }
    return -1;
}

bool IsProgressText(const std::string& text) {
    return !text.empty() && text.back() == '%';
}

// Reads the leading digits and stops at the first other character, so "abc%" counts as 0. "37%" of
// 94 pixels gives (3478 + 50) / 100 = 35, and "250%" is held to the full width.
int ProgressFillWidth(const std::string& text, int innerWidth) {
    if (innerWidth <= 0) return 0;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // The cap keeps a long run of digits from overflowing the value or the product below.
        value = std::min<long long>(value * 10 + (c - '0'), 1000000);
    }
    // Multiply, then divide rounding half away from zero.
    long long fill = (value * innerWidth + 50) / 100;
    return static_cast<int>(std::clamp<long long>(fill, 0, innerWidth));
}

CContactListModel::CContactListModel() {
    m_plainStyle.Set(0, 0, CLinkCursor::Arrow, 0);
}

int CContactListModel::InsertColumn(int col, const std::string& header, int width) {
    col = std::clamp(col, 0, static_cast<int>(m_columns.size()));
    m_columns.insert(m_columns.begin() + col, CColumn{header, width});
    // Cell checks a column against m_columns only, so existing rows must grow with it or the index
    // would run past their cells.
    for (CRow& r : m_rows) r.cells.resize(m_columns.size());
    Changed(-1);
    return col;
}

std::vector<int> CContactListModel::GetColumnWidths() const {
    std::vector<int> w;
    for (const CColumn& c : m_columns) w.push_back(c.width);
    return w;
}

// Null for a position outside the list. The pointer goes into the row vectors, so it must not be
// kept across an insertion or a clear.
CContactListModel::CCell* CContactListModel::Cell(int row, int col) {
    if (row < 0 || row >= GetItemCount() || col < 0 || col >= static_cast<int>(m_columns.size()))
        return nullptr;
    return &m_rows[row].cells[col];
}

const CContactListModel::CCell* CContactListModel::Cell(int row, int col) const {
    return const_cast<CContactListModel*>(this)->Cell(row, col);
}

// The style points at a member of this model, so a link must not outlive it. An empty target still
// makes a link object, in the plain style.
std::unique_ptr<CCellLink> CContactListModel::MakeLink(const std::string& link) const {
    auto l = std::make_unique<CCellLink>();
    l->m_text = link;
    l->m_style = link.empty() ? &m_plainStyle : &m_linkStyle;
    return l;
}

// A row equal to the item count appends. At least one column is needed because the text goes into
// cell 0.
int CContactListModel::InsertLinkItem(int row, const std::string& text, const std::string& link) {
    if (row < 0 || row > GetItemCount() || m_columns.empty()) return -1;
    CRow r;
    r.cells.resize(m_columns.size());
    r.cells[0].text = text;
    m_rows.insert(m_rows.begin() + row, std::move(r));
    SetCellLink(row, 0, MakeLink(link));
    Changed(-1);
    return row;
}

BOOL CContactListModel::SetLinkItemText(int row, int col, const std::string& text,
                                        const std::string& link) {
    CCell* c = Cell(row, col);
    if (!c) return FALSE;
    c->text = text;
    // An empty link replaces the former one, so the cell stops being clickable; SetItemText leaves
    // the link as it is.
    SetCellLink(row, col, MakeLink(link));
    Changed(row);
    return TRUE;
}

BOOL CContactListModel::SetItemText(int row, int col, const std::string& text) {
    CCell* c = Cell(row, col);
    if (!c) return FALSE;
    c->text = text;
    Changed(row);
    return TRUE;
}

std::string CContactListModel::GetItemText(int row, int col) const {
    const CCell* c = Cell(row, col);
    return c ? c->text : std::string();
}

BOOL CContactListModel::SetItemImage(int row, int col, int image) {
    CCell* c = Cell(row, col);
    if (!c) return FALSE;
    c->image = image;
    Changed(row);
    return TRUE;
}

int CContactListModel::GetItemImage(int row, int col) const {
    const CCell* c = Cell(row, col);
    return c ? c->image : -1;
}

BOOL CContactListModel::SetItemData(int row, LPARAM data) {
    if (row < 0 || row >= GetItemCount()) return FALSE;
    m_rows[row].data = data;
    return TRUE;
}

LPARAM CContactListModel::GetItemData(int row) const {
    return row < 0 || row >= GetItemCount() ? 0 : m_rows[row].data;
}

BOOL CContactListModel::SetCheck(int row, bool checked) {
    if (row < 0 || row >= GetItemCount()) return FALSE;
    m_rows[row].checked = checked;
    Changed(row);
    return TRUE;
}

bool CContactListModel::GetCheck(int row) const {
    return row >= 0 && row < GetItemCount() && m_rows[row].checked;
}

void CContactListModel::DeleteAllItems() {
    m_rows.clear();
    // Links are keyed by position: any left behind would attach themselves to the next rows
    // inserted there.
    m_links.clear();
    Changed(-1);
}

void CContactListModel::EnsureVisible(int row) {
    if (m_onEnsureVisible) m_onEnsureVisible(row);
}

// The map keeps ownership; the pointer ends when the cell's link is replaced or the list is
// cleared.
CCellLink* CContactListModel::GetCellLink(int row, int col) const {
    auto it = m_links.find(CellKey(row, col));
    return it == m_links.end() ? nullptr : it->second.get();
}

void CContactListModel::SetCellLink(int row, int col, std::unique_ptr<CCellLink> link) {
    if (link)
        m_links[CellKey(row, col)] = std::move(link);
    else
        m_links.erase(CellKey(row, col));
}

BOOL CContactListModel::ClickLink(int row, int col, const Opener& opener, IContactSource* source) {
    CCellLink* link = GetCellLink(row, col);
    if (!link || link->m_text.empty()) return FALSE;
    // Tests for the prefix at position 0 only, and case matters. The link is used again after the
    // opener returns, so an opener must not replace it or clear the list.
    if (link->m_text.rfind("msn:", 0) != 0) {
        if (opener) opener(link->m_text);
        link->m_visited = 1;
        Changed(row);
        return TRUE;
    }
    // A conversation needs a messenger; a contact file has none.
    if (!source) return TRUE;
    // The conversation is with the text of column 2, whichever column holds the link; without such
    // a column the name is empty.
    source->StartConversation(GetItemText(row, 2));
    link->m_visited = 1;
    Changed(row);
    return TRUE;
}
