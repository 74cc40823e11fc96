/*
 * Shows a report list with columns, selection, sorting and row dragging on top of CSkinRowWindow.
 * Rows come from m_rows, filled by InsertItem, or from an IListRowSource; the cell getters choose
 * between them, so painting is the same for both. m_states holds the selection and focus bits in
 * either case and must stay index for index with the rows. Mouse and keys report selections
 * through Notify, while a drag reports through callbacks. With m_grouped on, an item's data tells
 * group header rows from items, which changes sorting, painting and dragging.
 */
#include "controls/skin/skinlistctrl.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/listctrl.h>
#include <wx/settings.h>

#include <algorithm>
#include <numeric>

#include "controls/art/colorhelpers.h"
#include "controls/markup/wxtext.h"
#include "controls/skin/skinscheme.h"
#include "core/storage/database.h"

namespace {

constexpr int kHeaderHeight = 20;

// Bytes of the UTF-8 character that ends at the text's end.
size_t LastCharLength(const std::string& s) {
    // Counts back over continuation bytes (10xxxxxx) to the lead byte: for "a" followed by a
    // three-byte character it stops at 3.
    size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[s.size() - n]) & 0xC0) == 0x80) ++n;
    return std::min(n, s.size());
}

size_t FirstCharLength(const std::string& s) {
    if (s.empty()) return 0;
    size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    return n;
}

// Whether the text is blanks that leave no mark in a cell of that width (the
// read and important columns' texts): only a column narrowed below them
// cuts them to "...". A space is never wider than a line of the list's
// font is high, which is at most the row height less 3.
bool IsBlankThatFits(const std::string& text, int rowHeight, int width, int margin) {
    // In a 17 high row with margin 4, two blanks count as 4 + 2 * 14 = 32: they are skipped in a
    // 40 wide cell but go through the fitting in a 30 wide one. An empty text passes as blank.
    return text.find_first_not_of(' ') == std::string::npos &&
           margin + static_cast<long>(text.size()) * (rowHeight - 3) < width;
}

}  // namespace

void DrawFittedText(wxDC& dc, const std::string& text, const wxRect& rect, int width, int margin) {
    if (text.empty()) return;
    if (text.find('\n') != std::string::npos) {
        CDCTextMeasurer m(dc);
        dc.DrawLabel(WxFromUtf8(FitTextToWidth(m, text, width, margin)), rect,
                     wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
        return;
    }
    wxString shown = WxFromUtf8(text);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(shown, &w, &h);
    // The same test as in FitTextToWidth, made on the width already measured, so a single line
    // that fits is measured once.
    if (w + margin >= width) {
        CDCTextMeasurer m(dc);
        shown = WxFromUtf8(FitTextToWidth(m, text, width, margin));
        dc.GetTextExtent(shown, &w, &h);
    }
    const int y = (rect.GetTop() + rect.GetBottom() + 1 - h) / 2;
    // The DC would measure the line once more, for a bounding box nobody
    // reads; its graphics context draws the same pixels without that.
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    // The context's DrawText fills no background here, so an opaque background mode has to go
    // through the DC.
    if (gc && dc.GetBackgroundMode() == wxBRUSHSTYLE_TRANSPARENT)
        gc->DrawText(shown, rect.x, y);
    else
        dc.DrawText(shown, rect.x, y);
}

int CompareRows(const CListSortRecord& a, const CListSortRecord& b, bool ascending) {
    // Group order and the header's place at the top of its group ignore the direction; descending
    // turns round just the items within a group.
    if (a.groupKey != b.groupKey) return a.groupKey < b.groupKey ? -1 : 1;
    if (a.isGroupRow != b.isGroupRow) return a.isGroupRow ? -1 : 1;
    int c = 0;
    if (a.keyed && b.keyed)
        c = a.key.compare(b.key);
    else
        c = CompareGbkTitles(a.text, b.text);
    if (c == 0) return 0;
    return ascending ? c : -c;
}

std::string FitTextToWidth(ITextMeasurer& m, const std::string& text, int width, int margin) {
    if (text.empty() || m.GetTextWidth(text) + margin < width) return text;
    const int dots = m.GetTextWidth("...");
    std::string cut = text;
    // The first character is kept even where it does not fit, so a shortened text is at least that
    // character and the dots.
    const size_t first = FirstCharLength(text);
    // Whole characters come off the end, so none is ever split.
    while (cut.size() > first) {
        // With letters and dots 10 pixels wide each, width 60 and margin 4, "abcdef" shrinks until
        // 4 + 30 + 20 is below 60 and becomes "ab...".
        cut.resize(cut.size() - LastCharLength(cut));
        if (margin + dots + m.GetTextWidth(cut) < width) break;
    }
    return cut + "...";
}

CSkinListCtrl::CSkinListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size) {
    Create(parent, id, pos, size);
    SetFont(MakeWxFont(GetDialogTextFont()));
    m_header = new CSkinHeaderCtrl(this, wxID_ANY, kHeaderHeight);
    m_header->SetSize(0, 0, GetClientSize().x, kHeaderHeight);
    m_header->onClick = [this](int col) { OnHeaderClick(col); };
    m_header->onTrack = [this](int, int, bool) {
        Refresh(false);
        UpdateThumbs();
    };
    {
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        // A font 16 high gives rows of 19, one 12 high the minimum of 17. IsBlankThatFits counts
        // on these 3 pixels.
        SetRowHeight(std::max(17, dc.GetCharHeight() + 3));
    }
    m_groupFont = wxFont(wxFontInfo(9).FaceName(wxString::FromUTF8("楷体_GB2312")));
    m_groupBoldFont = m_groupFont.Bold();
    for (const wxEventTypeTag<wxMouseEvent>& t : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP,
                                                  wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MOTION})
        Bind(t, &CSkinListCtrl::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSkinListCtrl::OnCaptureLost, this);
    // The list keeps its bars against its edges as it is sized.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        if (IsSkinReady()) RepositionScrollBars();
    });
    SetContextMenu(258, 4);
}

void CSkinListCtrl::InitSkin() {
    CSkinRowWindow::InitSkin();
    if (GetVScrollBar()) GetVScrollBar()->SetScrollMode(1);
    if (GetHScrollBar()) GetHScrollBar()->SetScrollMode(1);
}

int CSkinListCtrl::InsertColumn(int col, const wxString& text, int align, int width) {
    CHeaderColumn c;
    c.text = text;
    c.align = align;
    c.width = width;
    const int at = m_header->InsertColumn(col, c);
    // Moves the cells along with their columns, at the place the header settled on. A row with
    // fewer cells needs nothing, as a missing cell reads as empty with no image.
    for (CRow& r : m_rows)
        if (static_cast<int>(r.cells.size()) > at) r.cells.insert(r.cells.begin() + at, CCell{});
    Refresh(false);
    return at;
}

int CSkinListCtrl::GetColumnWidth(int col) const {
    const CHeaderColumn* c = m_header->GetColumn(col);
    return c ? c->width : 0;
}

bool CSkinListCtrl::SetColumnWidth(int col, int width) {
    if (!m_header->SetColumnWidth(col, width)) return false;
    Refresh(false);
    UpdateThumbs();
    return true;
}

wxString CSkinListCtrl::GetColumnText(int col) const {
    const CHeaderColumn* c = m_header->GetColumn(col);
    return c ? c->text : wxString();
}

bool CSkinListCtrl::SetColumnImage(int col, const wxBitmap& image) {
    return m_header->SetColumnImage(col, image);
}

void CSkinListCtrl::SetRowSource(IListRowSource* source) {
    // The old rows' states go first, as they would not match the new source; there are none again
    // until SetItemCount. The pointer is kept, so the source must live while it is set.
    DeleteAllItems();
    m_source = source;
}

void CSkinListCtrl::SetItemCount(int count) {
    if (!m_source) return;
    // The selection is dropped even when the count is unchanged, since states go by index and the
    // source's rows may have moved.
    m_states.assign(static_cast<size_t>(std::max(0, count)), 0);
    m_anchor = m_focus = m_draggedRow = -1;
    SetTopIndex(std::min(GetTopIndex(), std::max(0, GetItemCount() - 1)));
    Refresh(false);
}

int CSkinListCtrl::InsertItem(int row, const std::string& text, int image) {
    if (m_source) return -1;
    row = std::clamp(row, 0, GetItemCount());
    CRow r;
    // At least one cell, because the next line writes to cell 0 even when there are no columns
    // yet.
    r.cells.resize(std::max(1, GetColumnCount()));
    r.cells[0] = {text, image};
    m_rows.insert(m_rows.begin() + row, std::move(r));
    m_states.insert(m_states.begin() + row, 0);
    // Both keep naming the same row: focus 3 becomes 4 when a row goes in at 3 or at a lower
    // index.
    if (m_anchor >= row) ++m_anchor;
    if (m_focus >= row) ++m_focus;
    Refresh(false);
    return row;
}

bool CSkinListCtrl::SetItemText(int row, int col, const std::string& text) {
    if (row < 0 || row >= GetItemCount() || col < 0) return false;
    if (m_source) {
        // The source holds the text, so nothing is stored; an owner that changed its data still
        // gets the row repainted, and false back.
        RefreshRow(row);
        return false;
    }
    CRow& r = m_rows[row];
    if (static_cast<int>(r.cells.size()) <= col) r.cells.resize(col + 1);
    r.cells[col].text = text;
    RefreshRow(row);
    return true;
}

std::string CSkinListCtrl::GetItemText(int row, int col) const {
    if (row < 0 || row >= GetItemCount() || col < 0) return {};
    if (m_source) return m_source->GetListCellText(row, col);
    const CRow& r = m_rows[row];
    return col < static_cast<int>(r.cells.size()) ? r.cells[col].text : std::string();
}

bool CSkinListCtrl::SetItemImage(int row, int col, int image) {
    if (row < 0 || row >= GetItemCount() || col < 0) return false;
    if (m_source) {
        RefreshRow(row);
        return false;
    }
    CRow& r = m_rows[row];
    if (static_cast<int>(r.cells.size()) <= col) r.cells.resize(col + 1);
    r.cells[col].image = image;
    RefreshRow(row);
    return true;
}

int CSkinListCtrl::GetItemImage(int row, int col) const {
    if (row < 0 || row >= GetItemCount() || col < 0) return -1;
    if (m_source) return m_source->GetListCellImage(row, col);
    const CRow& r = m_rows[row];
    return col < static_cast<int>(r.cells.size()) ? r.cells[col].image : -1;
}

bool CSkinListCtrl::SetItemData(int row, LPARAM data) {
    if (row < 0 || row >= GetItemCount()) return false;
    RefreshRow(row);
    if (m_source) return false;
    m_rows[row].data = data;
    return true;
}

LPARAM CSkinListCtrl::GetItemData(int row) const {
    if (row < 0 || row >= GetItemCount()) return 0;
    return m_source ? m_source->GetListRowData(row) : m_rows[row].data;
}

bool CSkinListCtrl::SetItemState(int row, UINT state, UINT mask) {
    if (row < 0 || row >= GetItemCount()) return false;
    // Bits outside mask stay. With both bits in mask and just LVIS_SELECTED in state, the row is
    // selected and also loses the focus.
    UINT& s = m_states[row];
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
        // Goes through SetFocusRow so that the former focus row loses its bit; m_focus and the bit
        // must agree.
        SetFocusRow(row);
    } else if ((mask & LVIS_FOCUSED) && m_focus == row) {
        s &= ~LVIS_FOCUSED;
        m_focus = -1;
    }
    s = (s & ~(mask & LVIS_SELECTED)) | (state & mask & LVIS_SELECTED);
    RefreshRow(row);
    return true;
}

UINT CSkinListCtrl::GetItemState(int row, UINT mask) const {
    return row >= 0 && row < GetItemCount() ? m_states[row] & mask : 0;
}

bool CSkinListCtrl::SetItemBold(int row, bool bold) {
    if (row < 0 || row >= GetItemCount()) return false;
    RefreshRow(row);
    if (m_source) return false;
    m_rows[row].bold = bold;
    return true;
}

bool CSkinListCtrl::SetItemTextColour(int row, COLORREF colour) {
    if (row < 0 || row >= GetItemCount()) return false;
    RefreshRow(row);
    if (m_source) return false;
    m_rows[row].textColour = colour;
    return true;
}

bool CSkinListCtrl::IsRowBold(int row) const {
    // The row is not checked here: a caller must pass one in range.
    return m_source ? m_source->IsListRowBold(row) : m_rows[row].bold;
}

COLORREF CSkinListCtrl::GetRowTextColour(int row) const {
    return m_source ? m_source->GetListRowTextColour(row) : m_rows[row].textColour;
}

bool CSkinListCtrl::DeleteItem(int row) {
    if (row < 0 || row >= GetItemCount() || m_source) return false;
    m_rows.erase(m_rows.begin() + row);
    m_states.erase(m_states.begin() + row);
    // Deleting row 2 turns an index of 2 into -1 and 5 into 4, and leaves 1 alone.
    auto shift = [row](int& i) {
        if (i == row)
            i = -1;
        else if (i > row)
            --i;
    };
    shift(m_anchor);
    shift(m_focus);
    if (m_draggedRow == row) m_draggedRow = -1;
    Refresh(false);
    return true;
}

void CSkinListCtrl::DeleteAllItems() {
    m_rows.clear();
    m_states.clear();
    m_anchor = m_focus = m_draggedRow = -1;
    SetTopIndex(0);
    Refresh(false);
}

int CSkinListCtrl::GetNextItem(int start, int flags) const {
    // Start with -1, then pass the last result; -1 comes back at the end. With both flags given, a
    // row with either bit matches.
    for (int i = std::max(0, start + 1); i < GetItemCount(); ++i) {
        const UINT s = m_states[i];
        if (flags == LVNI_ALL || ((flags & LVNI_SELECTED) && (s & LVIS_SELECTED)) ||
            ((flags & LVNI_FOCUSED) && (s & LVIS_FOCUSED)))
            return i;
    }
    return -1;
}

int CSkinListCtrl::GetSelectedCount() const {
    return static_cast<int>(std::count_if(m_states.begin(), m_states.end(),
                                          [](UINT s) { return (s & LVIS_SELECTED) != 0; }));
}

void CSkinListCtrl::SetFocusRow(int row) {
    if (m_focus >= 0 && m_focus < GetItemCount()) m_states[m_focus] &= ~LVIS_FOCUSED;
    m_focus = row;
    if (row >= 0 && row < GetItemCount()) m_states[row] |= LVIS_FOCUSED;
}

void CSkinListCtrl::SelectRange(int from, int to, bool keepOthers) {
    if (!keepOthers)
        for (UINT& s : m_states) s &= ~LVIS_SELECTED;
    // With no anchor the range is the single row given as to. SelectRange(-1, -2, false) thus
    // reaches no row and just clears the selection.
    if (from < 0) from = to;
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        if (i >= 0 && i < GetItemCount()) m_states[i] |= LVIS_SELECTED;
    Refresh(false);
}

void CSkinListCtrl::SelectOnly(int row) {
    if (row < 0 || row >= GetItemCount()) return;
    SelectRange(row, row, false);
    SetFocusRow(row);
    m_anchor = row;
    EnsureVisible(row);
}

void CSkinListCtrl::SetOwnerDrawFixed(bool on) {
    m_grouped = on;
    Refresh(false);
}

void CSkinListCtrl::GetSortState(int* column, BOOL* ascending) const {
    if (column) *column = m_sortColumn;
    if (ascending) *ascending = m_sortAscending ? TRUE : FALSE;
}

bool CSkinListCtrl::SortList(int column, bool ascending) {
    // A virtual list cannot be sorted here, as it holds no rows to move.
    if (column < 0 || column >= GetColumnCount() || m_source) return false;
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    if (m_grouped) {
        if (GetColumnText(column).empty()) return false;
        std::vector<CListSortRecord> recs(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i) {
            CListSortRecord& rec = recs[i];
            rec.oldIndex = static_cast<int>(i);
            rec.savedData = m_rows[i].data;
            rec.text = GetItemText(static_cast<int>(i), column);
            // Made once per row, ahead of the sort, rather than in each comparison.
            rec.key = GbkTitleKey(rec.text);
            rec.keyed = true;
            rec.isGroupRow = IsGroupRowData(rec.savedData);
            // Header rows and item rows must count groups alike: the header's
            // group record and the item's group number are the pane's one
            // numbering.
            rec.groupKey = static_cast<UINT>(
                rec.isGroupRow ? (m_findGroupRow ? m_findGroupRow(static_cast<int>(i)) : 0)
                               : rec.savedData);
        }
        std::stable_sort(recs.begin(), recs.end(),
                         [ascending](const CListSortRecord& a, const CListSortRecord& b) {
                             return CompareRows(a, b, ascending) < 0;
                         });
        // The old indexes by new place: {2, 0, 1} puts old row 2 first.
        for (size_t i = 0; i < recs.size(); ++i) order[i] = recs[i].oldIndex;
    } else {
        std::vector<std::string> keys(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i)
            keys[i] = GbkTitleKey(GetItemText(static_cast<int>(i), column));
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = keys[a].compare(keys[b]);
            // Not a plain negation: equal keys must give false both ways, or the comparison breaks
            // the strict ordering that std::stable_sort needs.
            return ascending ? c < 0 : c > 0;
        });
    }
    std::vector<CRow> sorted;
    std::vector<UINT> states;
    sorted.reserve(m_rows.size());
    states.reserve(m_states.size());
    for (int i : order) {
        sorted.push_back(std::move(m_rows[i]));
        // The states travel with their rows, so the selection survives the sort.
        states.push_back(m_states[i]);
    }
    m_rows = std::move(sorted);
    m_states = std::move(states);
    // The old indexes no longer hold; the focus is found again by its bit, and the anchor joins
    // it.
    m_focus = m_anchor = -1;
    for (int i = 0; i < GetItemCount(); ++i)
        if (m_states[i] & LVIS_FOCUSED) m_focus = m_anchor = i;
    Refresh(false);
    return true;
}

void CSkinListCtrl::OnHeaderClick(int col) {
    if (col == m_sortColumn)
        m_sortAscending = !m_sortAscending;
    else {
        m_sortColumn = col;
        m_sortAscending = true;
    }
    m_header->SetSortMark(m_sortColumn, m_sortAscending);
    // A virtual list's owner sorts its rows when it hears of the click.
    if (!m_source) SortList(m_sortColumn, m_sortAscending);
    // Sent after the list's own sort, so a handler sees the rows in their new order; GetSortState
    // gives it the column and direction.
    Notify(wxEVT_LIST_COL_CLICK, -1, col);
}

int CSkinListCtrl::GetContentWidth() {
    return m_header ? m_header->GetTotalWidth() : 0;
}

int CSkinListCtrl::GetRowsTop() const {
    return m_header && m_header->IsShown() ? kHeaderHeight : 0;
}

void CSkinListCtrl::OnOffsetsChanged() {
    if (!m_header) return;
    m_header->SetSize(0, 0, GetClientSize().x, kHeaderHeight);
    m_header->SetXOffset(GetXOffset());
}

void CSkinListCtrl::DrawIcon(wxDC& dc, int image, int x, const wxRect& rect) {
    if (!m_images || image < 0 || image >= m_images->GetImageCount()) return;
    int w = 16, h = 16;
    m_images->GetSize(0, w, h);
    m_images->Draw(image, dc, x, rect.y + (rect.height - h) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
}

// Paints the ground, then column 0 in its grouped or plain form, then the rest through DrawCells,
// and the grid line last so that nothing covers it.
void CSkinListCtrl::DrawRow(wxDC& dc, int row, const wxRect& rect) {
    const UINT state = m_states[row];
    const LPARAM data = GetItemData(row);
    const bool selected = (state & LVIS_SELECTED) != 0;
    const bool focusWnd = HasFocus();
    const CRowColors colors = ChooseRowColors(selected, focusWnd, row, true);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colors.back));
    dc.DrawRectangle(rect);
    int iconW = 16, iconH = 16;
    if (m_images && m_images->GetImageCount() > 0) m_images->GetSize(0, iconW, iconH);
    const int col0 = GetColumnWidth(0);
    const bool groupRow = m_grouped && IsGroupRowData(data);
    wxColour text = colors.text;
    const COLORREF own = GetRowTextColour(row);
    // A selected row keeps the selection's text colour; otherwise a row's own colour is fitted to
    // the scheme and the ground behind it.
    if (!selected && own != CLR_DEFAULT)
        text = ToWxColour(SchemeTextColor(GetSkinScheme(), own, FromWxColour(colors.back)));
    dc.SetFont(!groupRow && IsRowBold(row) ? GetFont().Bold() : GetFont());

    if (m_grouped) {
        // A header's icon sits at the left edge and an item's one icon width in. In this mode
        // column 0 of an item shows no text.
        const int indent = groupRow ? 0 : iconW;
        DrawIcon(dc, GetItemImage(row, 0), rect.x + indent, rect);
        // With 16 wide icons and a 30 wide first column, a header's focus frame starts at 18 and
        // an item's at 30, since 34 would pass the column.
        const int labelLeft = rect.x + std::min(col0, groupRow ? iconW + 2 : 2 * iconW + 2);
        const wxRect label(labelLeft, rect.y, rect.GetRight() + 1 - labelLeft, rect.height);
        if ((state & LVIS_FOCUSED) && focusWnd) {
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.SetPen(wxPen(colors.text, 1, wxPENSTYLE_DOT));
            dc.DrawRectangle(label.x, label.y + 1, label.width, label.height - 2);
        }
        if (groupRow) {
            // Runs to the row's right edge: in a 300 wide row at 0 with 16 wide icons, it starts
            // at 18 and is 282 wide.
            const wxRect textRect(rect.x + iconW + 2, rect.y, rect.GetRight() - rect.x - iconW - 1,
                                  rect.height);
            dc.SetFont(data == kGroupRowBold ? m_groupBoldFont : m_groupFont);
            const CSkinScheme& scheme = GetSkinScheme();
            dc.SetTextForeground(selected && focusWnd
                                     ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                     : ToWxColour(scheme.groupText));
            dc.DrawText(WxFromUtf8(GetItemText(row, 0)), textRect.x, textRect.y);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(ToWxColour(selected ? scheme.groupBarSelected : scheme.groupText)));
            dc.DrawRectangle(textRect.x, textRect.GetBottom() - 2, textRect.width, 3);
            // DrawCells, called next, needs the normal font back.
            dc.SetFont(GetFont());
        }
    } else {
        DrawIcon(dc, GetItemImage(row, 0), rect.x + 2, rect);
        // The icon's room is kept whenever an image list is set, even for a row without an image,
        // so that the texts line up.
        const int x = rect.x + 2 + (m_images ? iconW + 2 : 0);
        const int w = rect.x + col0 - x;
        if (w > 0) {
            dc.SetTextForeground(text);
            dc.SetClippingRegion(x, rect.y, w, rect.height);
            const std::string s = GetItemText(row, 0);
            if (!IsBlankThatFits(s, GetRowHeight(), w, 4))
                DrawFittedText(dc, s, wxRect(x, rect.y, w, rect.height), w, 4);
            dc.DestroyClippingRegion();
        }
    }
    DrawCells(dc, row, rect, rect.x + col0, text, groupRow);
    if (!groupRow) {
        dc.SetPen(wxPen(ToWxColour(GetSkinScheme().grid)));
        // DrawLine leaves out its end point, hence the extra pixel.
        dc.DrawLine(rect.x, rect.GetBottom(), rect.GetRight() + 1, rect.GetBottom());
    }
}

// Draws the columns after the first, from firstLeft on. For a header row the texts come too, but
// without the lines between columns.
void CSkinListCtrl::DrawCells(wxDC& dc, int row, const wxRect& rect, int firstLeft,
                              const wxColour& text, bool groupRow) {
    const wxRect clip(wxPoint(0, 0), GetClientSize());
    int x = firstLeft;
    int iconW = 16, iconH = 16;
    if (m_images && m_images->GetImageCount() > 0) m_images->GetSize(0, iconW, iconH);
    dc.SetTextForeground(text);
    for (int col = 1; col < GetColumnCount(); ++col) {
        const CHeaderColumn* c = m_header->GetColumn(col);
        // A column without a caption holds data only and takes no room.
        if (c->text.empty()) continue;
        const wxRect cell(x, rect.y, c->width, rect.height);
        x += c->width;
        // Skipping here also spares the text lookup, which for a virtual list is a call to the
        // source.
        if (cell.width <= 0 || cell.GetRight() < clip.x || cell.x > clip.GetRight()) continue;
        if (!groupRow) {
            dc.SetPen(wxPen(ToWxColour(GetSkinScheme().grid)));
            dc.DrawLine(cell.x - 1, cell.y, cell.x - 1, cell.GetBottom() + 1);
        }
        const std::string s = GetItemText(row, col);
        wxRect textRect = cell.Deflate(2, 0);
        dc.SetClippingRegion(cell);
        // Images show in columns 0 and 1; one stored for a later column is not drawn.
        const int image = col == 1 ? GetItemImage(row, 1) : -1;
        if (image != -1) {
            DrawIcon(dc, image, textRect.x, rect);
            textRect.x += iconW + 2;
            textRect.width -= iconW + 2;
        }
        if (!s.empty() && textRect.width > 0 && !IsBlankThatFits(s, GetRowHeight(), cell.width, 4))
            DrawFittedText(dc, s, textRect, cell.width, 4);
        // The next cell's clip would otherwise be cut down to this one.
        dc.DestroyClippingRegion();
    }
}

void CSkinListCtrl::Notify(wxEventType type, int row, int col, int key) {
    wxListEvent ev(type, GetId());
    ev.SetEventObject(this);
    ev.m_itemIndex = row;
    ev.m_col = col;
    ev.m_code = key;
    // The handler runs before this returns and may change the rows, so a caller must not rely on a
    // count or index read earlier.
    GetEventHandler()->ProcessEvent(ev);
}

void CSkinListCtrl::HandleKey(wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    Notify(wxEVT_LIST_KEY_DOWN, m_focus, -1, key);
    // Read after the key event, whose handler may have added or deleted rows.
    const int count = GetItemCount();
    int target = -1;
    // One row less than a page, so that a row of the old page stays in view: with 10 rows a page,
    // Page Down takes focus 4 to 13.
    const int page = std::max(1, GetCountPerPage() - 1);
    switch (key) {
        case WXK_UP:
            target = std::max(0, m_focus - 1);
            break;
        case WXK_DOWN:
            target = std::min(count - 1, m_focus + 1);
            break;
        case WXK_HOME:
            target = 0;
            break;
        case WXK_END:
            target = count - 1;
            break;
        case WXK_PAGEUP:
            target = std::max(0, m_focus - page);
            break;
        case WXK_PAGEDOWN:
            target = std::min(count - 1, std::max(0, m_focus) + page);
            break;
        case WXK_LEFT:
            SetXOffset(GetXOffset() - 16);
            return;
        case WXK_RIGHT:
            SetXOffset(GetXOffset() + 16);
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            if (m_focus >= 0) Notify(wxEVT_LIST_ITEM_ACTIVATED, m_focus);
            return;
        default:
            if (key == 'A' && e.ControlDown()) {
                SelectRange(0, count - 1, false);
                return;
            }
            e.Skip();
            return;
    }
    if (count == 0 || target < 0) return;
    if (e.ShiftDown()) {
        // The anchor stays put, so with anchor 3 and focus 5, Shift and Down select 3 to 6.
        SelectRange(m_anchor < 0 ? target : m_anchor, target, false);
        SetFocusRow(target);
        EnsureVisible(target);
    } else {
        SelectOnly(target);
    }
    Notify(wxEVT_LIST_ITEM_SELECTED, target);
}

int CSkinListCtrl::MouseFlags(const wxMouseEvent& e) {
    int f = 0;
    if (e.LeftIsDown()) f |= MK_LBUTTON;
    if (e.RightIsDown()) f |= MK_RBUTTON;
    if (e.ShiftDown()) f |= MK_SHIFT;
    if (e.ControlDown()) f |= MK_CONTROL;
    return f;
}

void CSkinListCtrl::OnMouse(wxMouseEvent& e) {
    const wxEventType t = e.GetEventType();
    const int row = RowFromPoint(e.GetPosition());
    // While a drag runs, the rest of the handler is cut off: presses and moves select nothing
    // until a button is released.
    if (m_dragState == 1) {
        if (t == wxEVT_MOTION) {
            MoveDragImage(ClientToScreen(e.GetPosition()));
            if (m_dragMoveCallback) {
                const wxPoint s = ClientToScreen(e.GetPosition());
                m_dragMoveCallback(this, MouseFlags(e), s.x, s.y);
            }
        } else if (t == wxEVT_LEFT_UP || t == wxEVT_RIGHT_UP) {
            EndDrag(e.GetPosition(), t == wxEVT_RIGHT_UP, MouseFlags(e));
        }
        return;
    }
    if (t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN) {
        // The context menu follows a right press only when the press goes on
        // unhandled.
        if (t == wxEVT_RIGHT_DOWN) e.Skip();
        SetFocus();
        m_pressRow = row;
        m_pressRight = t == wxEVT_RIGHT_DOWN;
        m_pressPoint = e.GetPosition();
        if (row < 0) {
            // A left press on empty ground clears the selection; with Ctrl, or with the right
            // button, it stays.
            if (t == wxEVT_LEFT_DOWN && !e.ControlDown()) SelectRange(-1, -2, false);
            return;
        }
        if (t == wxEVT_RIGHT_DOWN) {
            // A right press on a selected row keeps the whole selection, so that a menu can act on
            // it.
            if (!(m_states[row] & LVIS_SELECTED)) SelectOnly(row);
        } else if (e.ControlDown()) {
            m_states[row] ^= LVIS_SELECTED;
            SetFocusRow(row);
            m_anchor = row;
            Refresh(false);
        } else if (e.ShiftDown()) {
            SelectRange(m_anchor < 0 ? row : m_anchor, row, false);
            SetFocusRow(row);
        } else {
            SelectOnly(row);
        }
        // Also sent when Ctrl has just taken the row out of the selection, so a handler should
        // look at the row's state.
        Notify(wxEVT_LIST_ITEM_SELECTED, row);
    } else if (t == wxEVT_LEFT_DCLICK) {
        if (row >= 0) {
            SelectOnly(row);
            Notify(wxEVT_LIST_ITEM_ACTIVATED, row);
        }
    } else if (t == wxEVT_MOTION) {
        // The mouse is not captured before a drag starts, so a release outside the list may go
        // unseen; the button's present state settles it.
        const bool held = m_pressRight ? e.RightIsDown() : e.LeftIsDown();
        if (held && m_pressRow >= 0 && m_bDragEnabled) {
            const wxPoint d = e.GetPosition() - m_pressPoint;
            // A move of 4 pixels still counts as a click; 5 starts the drag.
            if (std::abs(d.x) > 4 || std::abs(d.y) > 4) StartDrag(m_pressRow, m_pressRight);
        }
    } else {
        m_pressRow = -1;
    }
}

void CSkinListCtrl::PrepareContextMenu(const wxPoint& client) {
    // The right press has already selected the row under it.
}

wxBitmap CSkinListCtrl::CreateOwnerDragImage(int row) {
    if (row < 0 || row >= GetItemCount()) return wxBitmap();
    const wxString text = WxFromUtf8(GetItemText(row, 2));
    wxMemoryDC probe;
    probe.SetFont(GetFont());
    // The picture's width follows the text: 100 pixels of text give 124, and 360 is the limit. The
    // text starts at 20, after the icon.
    const int w = std::min(360, 24 + probe.GetTextExtent(text).x);
    const int h = GetRowHeight();
    wxBitmap bmp(std::max(1, w), std::max(1, h), 24);
    wxMemoryDC dc(bmp);
    const CSkinScheme& scheme = GetSkinScheme();
    dc.SetBackground(wxBrush(ToWxColour(scheme.ground)));
    dc.Clear();
    DrawIcon(dc, GetItemImage(row, 0), 0, wxRect(0, 0, w, h));
    dc.SetFont(GetFont());
    dc.SetTextForeground(ToWxColour(scheme.text));
    dc.DrawText(text, 20, (h - dc.GetCharHeight()) / 2);
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

void CSkinListCtrl::StartDrag(int row, bool right) {
    // Cleared first, so that a start refused below is not tried again at the next move.
    m_pressRow = -1;
    if (row < 0 || row >= GetItemCount()) return;
    // A header row heads its group and cannot leave it.
    if (m_grouped && IsGroupRowData(GetItemData(row))) return;
    const wxBitmap image = CreateOwnerDragImage(row);
    if (!image.IsOk()) return;
    m_draggedRow = row;
    // For the grab point a negative r.x counts as 0. A press at x 500 on a picture 124 wide holds
    // it at 124; a press 8 pixels down the row keeps 8.
    const wxRect r = GetRowRect(row);
    // The picture keeps the place the cursor took in the row.
    BeginDragImage(image,
                   wxPoint(std::clamp(m_pressPoint.x - std::max(r.x, 0), 0, image.GetWidth()),
                           m_pressPoint.y - r.y));
    // Without the capture, moves and the release outside the list would be missed.
    if (!HasCapture()) CaptureMouse();
    m_dragState = 1;
    (void)right;
}

void CSkinListCtrl::EndDrag(const wxPoint& client, bool right, int flags) {
    // The picture and the capture go before the callback, so that it can open a window with the
    // mouse free.
    EndDragImage();
    if (HasCapture()) ReleaseMouse();
    m_dragState = 0;
    if (right) {
        // A right drop passes client coordinates, a left drop screen ones.
        if (m_rightDropCallback) m_rightDropCallback(this, flags, client.x, client.y);
    } else {
        const wxPoint s = ClientToScreen(client);
        if (m_dropCallback) m_dropCallback(this, flags, s.x, s.y);
    }
    // Held until the callback returns, so that the dragged row is still known during the drop.
    m_draggedRow = -1;
}

void CSkinListCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (m_dragState == 1) {
        // The drag ends without a drop: neither callback is called.
        EndDragImage();
        m_dragState = 0;
        m_draggedRow = -1;
    }
}
