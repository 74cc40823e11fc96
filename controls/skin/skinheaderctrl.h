// The column header of the report list and the tree list: titles, widths and
// alignment of the columns, a click that asks for a sort, and dividers that
// the user drags to resize a column.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <functional>
#include <vector>

#include "platform/wintypes.h"

// Column alignment as the callers number it.
constexpr int HDF_ALIGN_LEFT = 0;
constexpr int HDF_ALIGN_RIGHT = 1;
constexpr int HDF_ALIGN_CENTER = 2;

struct CHeaderColumn {
    wxString text;
    int width = 100;
    int align = HDF_ALIGN_LEFT;
    wxBitmap image;  // drawn before the text, when set
};

class CSkinHeaderCtrl : public wxWindow {
public:
    CSkinHeaderCtrl(wxWindow* parent, wxWindowID id, int height);

    int InsertColumn(int index, const CHeaderColumn& column);
    bool DeleteColumn(int index);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    // Null for an index out of range.
    const CHeaderColumn* GetColumn(int index) const;
    bool SetColumnWidth(int index, int width);
    bool SetColumnImage(int index, const wxBitmap& image);
    int GetTotalWidth() const;
    // Left edge of a column in content coordinates (before the offset).
    int GetColumnLeft(int index) const;

    // The content's horizontal scroll offset, in pixels.
    void SetXOffset(int x);
    int GetXOffset() const { return m_xOffset; }
    // The sort mark on a column (-1: none).
    void SetSortMark(int column, bool ascending);
    int GetHeaderHeight() const { return m_height; }

    // A click on a column (not on a divider).
    std::function<void(int column)> onClick;
    // A divider drag: each move, and once more with done set at the release.
    std::function<void(int column, int width, bool done)> onTrack;

    // The column under a client x, and whether x is on its right divider.
    int HitTest(int x, bool* onDivider) const;
    void Draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnCaptureLost(wxMouseCaptureLostEvent&);

    std::vector<CHeaderColumn> m_columns;
    int m_height;
    int m_xOffset = 0;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    int m_pressed = -1;
    int m_tracking = -1;
    int m_trackStartX = 0, m_trackStartWidth = 0;
};
