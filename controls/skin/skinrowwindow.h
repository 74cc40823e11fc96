// The core that the report list, the tree and the tree list share: a plain
// window that keeps its own row offset and horizontal pixel offset, paints
// only the rows on screen, answers which row a point is over, drives and
// follows the two skinned bars its owner places beside it, offers keys to
// the main window's accelerators and shows its context menu.
#pragma once

#include <wx/menu.h>
#include <wx/popupwin.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "controls/skin/skinscrollbar.h"
#include "controls/toolkit/mainwindowlink.h"

// The colours of a row: selected with the focus, selected without it, or the
// alternating ground of even and odd rows, from the skin's scheme
// (controls/skin/skinscheme.h).
struct CRowColors {
    wxColour back, text;
};
CRowColors ChooseRowColors(bool selected, bool focused, int row, bool alternate);

class CSkinRowWindow : public wxWindow, public ISkinScrollOwner {
public:
    CSkinRowWindow() = default;
    ~CSkinRowWindow() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Makes the two bars on the parent and places them.
    void InitSkin();
    // The vertical bar right of the window, the horizontal one below it, in
    // the parent's coordinates; the owner shows and hides them.
    void RepositionScrollBars();
    void UpdateThumbs();
    CSkinVScrollBar* GetVScrollBar() const { return m_vBar.get(); }
    CSkinHScrollBar* GetHScrollBar() const { return m_hBar.get(); }
    bool IsSkinReady() const { return m_skinReady; }
    // Set by the owner's layout: which bars it shows.
    BOOL m_bHScrollShown = TRUE;
    BOOL m_bVScrollShown = TRUE;

    void SetMainWindowLink(IMainWindowLink* link) { m_link = link; }
    IMainWindowLink* GetMainWindowLink() const { return m_link; }
    void SetContextMenu(UINT menuId, int popupIndex) {
        m_menuId = menuId;
        m_menuPopup = popupIndex;
    }
    BOOL m_bContextMenuEnabled = FALSE;

    int GetTopIndex() const { return m_top; }
    void SetTopIndex(int row);
    // Rows that fit wholly below the rows' top.
    int GetCountPerPage() const;
    int GetRowHeight() const { return m_rowHeight; }
    void SetRowHeight(int h);
    int GetXOffset() const { return m_xOffset; }
    void SetXOffset(int x);
    void EnsureRowVisible(int row);
    // The row under a client point, -1 for none.
    int RowFromPoint(const wxPoint& p) const;
    // The row's rectangle in client coordinates, across the content width.
    wxRect GetRowRect(int row) const;
    // Whether the owner should show each bar: a limit and a page.
    bool NeedsScrollBar(int orient);

    // Paints the whole client area into dc (the paint handler's and tests').
    void PaintTo(wxDC& dc);
    // Repaints one row when it is on screen (the whole window once it is
    // thawed, when the row changed while the window was frozen).
    void RefreshRow(int row);

    // ISkinScrollOwner
    int GetSkinScrollPos(int orient) override;
    int GetSkinScrollLimit(int orient) override;
    void SkinScroll(int orient, int code, int pos) override;
    void SkinScrollBy(int dx, int dy) override;
    int GetSkinRowHeight() override { return m_rowHeight; }

    virtual int GetRowCount() const = 0;

protected:
    virtual int GetContentWidth() = 0;
    // Top of the first row in client coordinates (below a header).
    virtual int GetRowsTop() const { return 0; }
    virtual void DrawRow(wxDC& dc, int row, const wxRect& rect) = 0;
    // Whether a key is offered to the main window's accelerators first.
    virtual bool OffersKeyToMain(const wxKeyEvent& e) const { return true; }
    // A key the accelerators did not take.
    virtual void HandleKey(wxKeyEvent& e) { e.Skip(); }
    // A context menu command; the main window's by default.
    virtual void OnContextCommand(UINT cmd);
    // Called before the menu is shown, with the client point (or -1, -1).
    virtual void PrepareContextMenu(const wxPoint& client) {}
    // Enables or checks the menu's items before it shows; by default the
    // top-level window's update handlers decide, as for its own menus.
    virtual void UpdateContextMenu(wxMenu& menu);
    virtual void OnOffsetsChanged() {}
    void DoThaw() override;

    // The drag image: a small window with the picture that follows the cursor.
    void BeginDragImage(const wxBitmap& image, const wxPoint& hotSpot);
    void MoveDragImage(const wxPoint& screen);
    void EndDragImage();
    bool HasDragImage() const { return m_dragImage != nullptr; }

private:
    bool m_changedWhileFrozen = false;
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent& e);
    void OnWheel(wxMouseEvent& e);
    void OnCharHook(wxKeyEvent& e);
    void OnKeyDown(wxKeyEvent& e);
    void OnContextMenu(wxContextMenuEvent& e);
    void OnFocus(wxFocusEvent& e);
    void ClampOffsets();

    // The bars live on the parent and may go with it first.
    wxWeakRef<CSkinVScrollBar> m_vBar;
    wxWeakRef<CSkinHScrollBar> m_hBar;
    bool m_skinReady = false;
    IMainWindowLink* m_link = nullptr;
    UINT m_menuId = 258;
    int m_menuPopup = 0;
    int m_top = 0;
    int m_xOffset = 0;
    int m_rowHeight = 20;
    wxPopupWindow* m_dragImage = nullptr;
    wxPoint m_dragHotSpot;
};
