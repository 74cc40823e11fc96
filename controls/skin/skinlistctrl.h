// The report list of the item list pane: columns under a header, rows kept
// by the list or, in the virtual mode, asked of the owner row by row while
// they are painted, and painted only while on screen, alternating row colours,
// icons, selection and focus, bold and coloured rows, header-click sorting,
// a grouped mode whose header rows (item data -1 and -2) head their date
// groups, row dragging reported to three callbacks, and the skinned bars.
#pragma once

#include <wx/imaglist.h>
#include <wx/listbase.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/markup/textmeasurer.h"
#include "controls/skin/skinheaderctrl.h"
#include "controls/skin/skinrowwindow.h"

// Row states.
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
// GetNextItem flags.
constexpr int LVNI_ALL = 0;
constexpr int LVNI_FOCUSED = 1;
constexpr int LVNI_SELECTED = 2;
// Mouse-key flags handed to the drag callbacks.
constexpr int MK_LBUTTON = 0x1;
constexpr int MK_RBUTTON = 0x2;
constexpr int MK_SHIFT = 0x4;
constexpr int MK_CONTROL = 0x8;
// No colour of its own: the row draws in the window text colour.
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// Item data of the group header rows in the grouped mode.
constexpr LPARAM kGroupRowBold = -1;
constexpr LPARAM kGroupRowRegular = -2;
inline bool IsGroupRowData(LPARAM data) {
    return data == kGroupRowBold || data == kGroupRowRegular;
}
// Group rows: the 楷体 face, the label colour and its bar.

// One row of a grouped sort.
struct CListSortRecord {
    LPARAM savedData = 0;
    bool isGroupRow = false;
    UINT groupKey = 0;
    std::string text;
    int oldIndex = 0;
    // The text's GbkTitleKey, made once per row by a sort of many rows; two
    // keyed records compare their keys, others convert their texts.
    bool keyed = false;
    std::string key;
};
// Group keys (unsigned) first, in either direction; a header row before the
// rows of its group; then the texts in the GBK order of the database,
// reversed when descending.
int CompareRows(const CListSortRecord& a, const CListSortRecord& b, bool ascending);

// The text, or a copy cut at a character boundary and ending in "...", so
// that it fits width less margin.
std::string FitTextToWidth(ITextMeasurer& m, const std::string& text, int width, int margin);
// Draws the text as wxDC::DrawLabel does, left-aligned and centred
// vertically in rect, after FitTextToWidth(width, margin); the measure that
// decides the fit also places the line.
void DrawFittedText(wxDC& dc, const std::string& text, const wxRect& rect, int width, int margin);

// What a virtual list asks its owner about a row, only while it paints,
// measures or reports that row; the list itself keeps no more than each
// row's selection and focus. Texts are UTF-8.
class IListRowSource {
public:
    virtual ~IListRowSource() = default;
    virtual std::string GetListCellText(int row, int col) const = 0;
    virtual int GetListCellImage(int row, int col) const = 0;
    // The item data; in the grouped mode -1 and -2 make a header row.
    virtual LPARAM GetListRowData(int row) const = 0;
    virtual bool IsListRowBold(int row) const { return false; }
    virtual COLORREF GetListRowTextColour(int row) const { return CLR_DEFAULT; }
};

class CSkinListCtrl : public CSkinRowWindow {
public:
    using DragCallback = std::function<void(CSkinListCtrl* list, int flags, int x, int y)>;

    CSkinListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);

    // Bars on the parent (pixel scrolling), the group fonts; skin ready.
    void InitSkin();

    // Columns.
    int InsertColumn(int col, const wxString& text, int align = HDF_ALIGN_LEFT, int width = 100);
    int GetColumnCount() const { return m_header->GetColumnCount(); }
    int GetColumnWidth(int col) const;
    bool SetColumnWidth(int col, int width);
    wxString GetColumnText(int col) const;
    bool SetColumnImage(int col, const wxBitmap& image);
    CSkinHeaderCtrl* GetHeader() const { return m_header; }

    // The virtual mode: with a source the rows are the source's, as many as
    // SetItemCount says, and the row setters below only repaint their row
    // (they answer FALSE); the rows are sorted by the owner, so a header
    // click only turns the sort mark and reports the click. nullptr returns
    // to rows kept by the list. Either change empties the list.
    void SetRowSource(IListRowSource* source);
    bool IsVirtual() const { return m_source != nullptr; }
    // Virtual mode: the number of rows; every row is unselected again.
    void SetItemCount(int count);

    // Rows. Texts are UTF-8.
    int InsertItem(int row, const std::string& text, int image = -1);
    bool SetItemText(int row, int col, const std::string& text);
    std::string GetItemText(int row, int col) const;
    bool SetItemImage(int row, int col, int image);
    int GetItemImage(int row, int col) const;
    bool SetItemData(int row, LPARAM data);
    LPARAM GetItemData(int row) const;
    bool SetItemState(int row, UINT state, UINT mask);
    UINT GetItemState(int row, UINT mask) const;
    bool SetItemBold(int row, bool bold);
    bool SetItemTextColour(int row, COLORREF colour);
    bool DeleteItem(int row);
    void DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_states.size()); }
    int GetRowCount() const override { return GetItemCount(); }
    // The next row after start (-1: from the first) with the flag's state.
    int GetNextItem(int start, int flags) const;
    int GetSelectedCount() const;
    // Selects only this row, focuses it and shows it.
    void SelectOnly(int row);
    void EnsureVisible(int row) { EnsureRowVisible(row); }

    void SetImageList(wxImageList* small) { m_images = small; }
    wxImageList* GetImageList() const { return m_images; }

    // The grouped mode: every row drawn by the list, header rows included.
    void SetOwnerDrawFixed(bool on);
    bool IsOwnerDrawFixed() const { return m_grouped; }
    // The pane's answer to "which group record heads this row".
    void SetGroupRowFinder(std::function<int(int row)> finder) {
        m_findGroupRow = std::move(finder);
    }

    // Sorting: the column and direction of the last header click.
    void GetSortState(int* column, BOOL* ascending) const;
    bool SortList(int column, bool ascending);

    BOOL m_bDragEnabled = FALSE;
    DragCallback m_dropCallback;       // left drop, screen point
    DragCallback m_rightDropCallback;  // right drop, client point
    DragCallback m_dragMoveCallback;   // each move, screen point
    bool IsDragging() const { return m_dragState == 1; }
    int GetDraggedRow() const { return m_draggedRow; }

    // A picture of the row: its image and its column-2 text.
    wxBitmap CreateOwnerDragImage(int row);

    // Row rectangle in client coordinates, column 0 only / the whole row.
    wxRect GetItemRect(int row) const { return GetRowRect(row); }
    int HitTest(const wxPoint& p) const { return RowFromPoint(p); }

protected:
    int GetContentWidth() override;
    int GetRowsTop() const override;
    void DrawRow(wxDC& dc, int row, const wxRect& rect) override;
    void HandleKey(wxKeyEvent& e) override;
    void PrepareContextMenu(const wxPoint& client) override;
    void OnOffsetsChanged() override;

private:
    struct CCell {
        std::string text;
        int image = -1;
    };
    struct CRow {
        std::vector<CCell> cells;
        LPARAM data = 0;
        bool bold = false;
        COLORREF textColour = CLR_DEFAULT;
    };

    bool IsRowBold(int row) const;
    COLORREF GetRowTextColour(int row) const;
    void DrawCells(wxDC& dc, int row, const wxRect& rect, int firstLeft, const wxColour& text,
                   bool groupRow);
    void DrawIcon(wxDC& dc, int image, int x, const wxRect& rect);
    void SetFocusRow(int row);
    void SelectRange(int from, int to, bool keepOthers);
    void Notify(wxEventType type, int row, int col = -1, int key = 0);
    void OnHeaderClick(int col);
    void OnMouse(wxMouseEvent& e);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void StartDrag(int row, bool right);
    void EndDrag(const wxPoint& client, bool right, int flags);
    static int MouseFlags(const wxMouseEvent& e);

    CSkinHeaderCtrl* m_header = nullptr;
    // The rows' cells (not in the virtual mode) and every row's state.
    std::vector<CRow> m_rows;
    std::vector<UINT> m_states;
    IListRowSource* m_source = nullptr;
    wxImageList* m_images = nullptr;
    bool m_grouped = false;
    std::function<int(int)> m_findGroupRow;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    int m_anchor = -1;
    int m_focus = -1;
    wxFont m_groupFont, m_groupBoldFont;
    // Dragging
    int m_dragState = 0;
    int m_draggedRow = -1;
    int m_pressRow = -1;
    bool m_pressRight = false;
    wxPoint m_pressPoint;
};
