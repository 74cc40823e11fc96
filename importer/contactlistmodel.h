// What the contacts list holds and decides, apart from its window: the
// rows with their cells, images, item data and check marks; the cell links
// (a text opened when the cell is clicked, drawn in link colours and an
// underlined font under a hand cursor) kept in a map keyed "row x column";
// which column a mouse position is over; how much of a progress cell is
// filled; and what a click on a link does.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class IContactSource;

enum class CLinkCursor { Arrow, Hand };

class CLinkStyle {
public:
    CLinkStyle() = default;
    virtual ~CLinkStyle() = default;
    // A null cursor in the original means the hand; here the hand is the
    // default too.
    void Set(COLORREF colour, COLORREF visited, CLinkCursor cursor, int underline) {
        m_colour = colour;
        m_visited = visited;
        m_cursor = cursor;
        m_underline = underline;
    }
    int m_underline = 1;
    COLORREF m_colour = 0x00FF0000;   // RGB(0, 0, 255)
    COLORREF m_visited = 0x00800080;  // RGB(128, 0, 128)
    CLinkCursor m_cursor = CLinkCursor::Hand;
};

class CCellLink {
public:
    int m_visited = 0;
    std::string m_text;
    const CLinkStyle* m_style = nullptr;

    // The style's visited colour once visited, its colour before; false
    // without a style (the cell keeps the list's colour).
    bool GetColour(COLORREF* colour) const {
        if (!m_style) return false;
        *colour = m_visited ? m_style->m_visited : m_style->m_colour;
        return true;
    }
    bool IsUnderlined() const { return m_style ? m_style->m_underline != 0 : true; }
    // The cursor over the cell; false without a style.
    bool GetCursor(CLinkCursor* cursor) const {
        if (!m_style) return false;
        *cursor = m_style->m_cursor;
        return true;
    }
};

// The key of a cell in the link map: "3 x 4".
std::string CellKey(int row, int col);
// The column under the mouse: the columns start at left + shift (the list's
// horizontal scroll, negative when scrolled right) and follow each other by
// their widths; the first whose right edge lies beyond x, at most the first
// 100 columns. -1 when x lies left of the first or right of the last.
int ColumnFromX(int x, int left, int shift, const std::vector<int>& widths);
// Column-4 cells whose text ends in "%" are progress bars.
bool IsProgressText(const std::string& text);
// How many of innerWidth pixels a progress text fills: its leading decimal
// number × innerWidth / 100, rounded, kept within 0..innerWidth.
int ProgressFillWidth(const std::string& text, int innerWidth);

class CContactListModel {
public:
    struct CColumn {
        std::string header;
        int width = 100;
    };
    // Asks the view to repaint a row (-1: everything).
    using ChangeHandler = std::function<void(int row)>;
    // Opens a link text with the desktop's handler.
    using Opener = std::function<BOOL(const std::string& target)>;

    CContactListModel();

    void SetChangeHandler(ChangeHandler handler) { m_onChange = std::move(handler); }
    int InsertColumn(int col, const std::string& header, int width);
    const std::vector<CColumn>& GetColumns() const { return m_columns; }
    std::vector<int> GetColumnWidths() const;

    // Inserts a row with text in column 0 and gives cell (row, 0) a new link:
    // the link style with a non-empty link text, the plain style otherwise.
    // The row's index, -1 when row is out of range.
    int InsertLinkItem(int row, const std::string& text, const std::string& link);
    // Sets a cell's text and gives it a new link in the same way.
    BOOL SetLinkItemText(int row, int col, const std::string& text, const std::string& link);
    // A cell's text without touching its link.
    BOOL SetItemText(int row, int col, const std::string& text);
    std::string GetItemText(int row, int col) const;
    BOOL SetItemImage(int row, int col, int image);
    int GetItemImage(int row, int col) const;
    BOOL SetItemData(int row, LPARAM data);
    LPARAM GetItemData(int row) const;
    BOOL SetCheck(int row, bool checked);
    bool GetCheck(int row) const;
    int GetItemCount() const { return static_cast<int>(m_rows.size()); }
    void DeleteAllItems();
    // Asks the view to bring the row into sight.
    void EnsureVisible(int row);
    void SetEnsureVisibleHandler(std::function<void(int)> handler) {
        m_onEnsureVisible = std::move(handler);
    }

    CCellLink* GetCellLink(int row, int col) const;
    // Replaces (and frees) the cell's old link.
    void SetCellLink(int row, int col, std::unique_ptr<CCellLink> link);

    // A click on a cell. FALSE when the cell has no link or an empty one
    // (the list handles the click as usual). A "msn:" link starts a
    // conversation with the row's contact (column 2) through the source and
    // is then visited; without a source nothing happens and the link stays
    // unvisited. Any other link goes to the opener and is visited.
    BOOL ClickLink(int row, int col, const Opener& opener, IContactSource* source);

    const CLinkStyle& GetLinkStyle() const { return m_linkStyle; }
    const CLinkStyle& GetPlainStyle() const { return m_plainStyle; }

private:
    struct CCell {
        std::string text;
        int image = -1;
    };
    struct CRow {
        std::vector<CCell> cells;
        LPARAM data = 0;
        bool checked = false;
    };
    CCell* Cell(int row, int col);
    const CCell* Cell(int row, int col) const;
    std::unique_ptr<CCellLink> MakeLink(const std::string& link) const;
    void Changed(int row) {
        if (m_onChange) m_onChange(row);
    }

    CLinkStyle m_linkStyle;
    CLinkStyle m_plainStyle;
    std::vector<CColumn> m_columns;
    std::vector<CRow> m_rows;
    std::map<std::string, std::unique_ptr<CCellLink>> m_links;
    ChangeHandler m_onChange;
    std::function<void(int)> m_onEnsureVisible;
};
