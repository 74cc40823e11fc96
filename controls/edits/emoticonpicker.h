// The emoticon picker: a popup grid of the 70 emoticon pictures, ten to a
// row, that follows the mouse and the arrow keys with a highlight and tells
// its owner what was chosen (WM_EMOTICON_SELECTED with the highlighted
// index) or that nothing was (WM_EMOTICON_CANCELLED), also when it closes
// because it lost the focus or a click fell outside it, so the owner's
// button never stays pressed. It hides after each answer; the owner shows it
// again with ShowPicker.
#pragma once

#include <wx/popupwin.h>

#include <string>

#include "controls/edits/emoticonrichedit.h"

class CEmoticonPicker : public wxPopupTransientWindow {
public:
    static constexpr int kColumns = 10;
    static constexpr int kCellSize = 29;
    static constexpr int kMargin = 2;
    // The gap left above the anchor when the grid opens upwards.
    static constexpr int kAboveGap = 22;

    CEmoticonPicker(wxWindow* owner, const CEmoticonRichEdit::PictureList* pictures);

    // Places the grid with its top-left corner at the screen point, or above
    // it when it would reach below the screen, then shows it.
    void ShowPicker(const wxPoint& at);
    void PositionPopup(const wxPoint& at);

    int GetItemCount() const { return m_count; }
    int GetRows() const { return (m_count + kColumns - 1) / kColumns; }
    int GetHighlight() const { return m_highlight; }
    // The code and the tooltip text (name then code) of an item.
    static std::string GetCode(int index);
    static std::string GetTooltipText(int index);

    // Geometry of the grid (client coordinates).
    int CellIndex(int row, int column) const;
    int RowOf(int index) const;
    int ColumnOf(int index) const;
    wxRect CellRect(int index) const;
    int HitTest(const wxPoint& client) const;
    // The item an arrow key moves the highlight to.
    int NextSelection(int keyCode) const;
    // The window's rectangle for an anchor on a screen of that height.
    wxRect PopupRect(const wxPoint& at, int screenHeight) const;

    void ChangeSelection(int index);
    // Ends the choice with WM_EMOTICON_SELECTED or WM_EMOTICON_CANCELLED to
    // the owner and hides the grid.
    void EndSelection(UINT message);
    // Keys as the grid handles them; false for a key it leaves alone.
    bool HandleKey(int keyCode);
    // Closes the grid as losing the focus or a click elsewhere does: the
    // owner hears a cancel.
    void DismissFromOutside();

protected:
    void OnDismiss() override;

private:
    void OnPaint(wxPaintEvent&);
    void OnMotion(wxMouseEvent&);
    void OnLeftUp(wxMouseEvent&);
    void OnKeyDown(wxKeyEvent&);
    void DrawCell(wxDC& dc, int index);

    wxWindow* m_owner;
    const CEmoticonRichEdit::PictureList* m_pictures;
    int m_count;
    int m_highlight = 1;
    bool m_ending = false;
};
