// The tree with columns of the organiser dialogs: a header, a check-box tree
// whose rows draw one text per column, and an in-place edit for renaming a
// row. Check boxes have three states: a click changes the leaves, and the
// folders above show whether their leaves agree.
#pragma once

#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/skin/skinheaderctrl.h"
#include "controls/skin/skintreectrl.h"

class CTreeListCtrl;

// The record behind a row: the texts of all columns joined by byte 30.
class CTreeListItem {
public:
    std::string GetColumnText(int n) const;
    void SetColumnText(int n, const std::string& text);
    std::string GetText() const { return GetColumnText(0); }
    void SetText(const std::string& text) { SetColumnText(0, text); }

    std::string m_texts;
    int m_id = 0;
    char m_separator = 30;
    BOOL m_bBold = FALSE;
    COLORREF m_textColour = 0xFF000000;  // the window text colour
    BOOL m_bHasChildren = FALSE;
};

class CCheckTreeCtrl : public CSkinTreeCtrl {
public:
    CCheckTreeCtrl(wxWindow* parent, wxWindowID id, CTreeListCtrl* owner);

    // Sets the state bits; a check state (0x1000 and up) goes down to the
    // leaves when asked and always up to the folders.
    bool SetCheckState(HTREEITEM item, UINT state, UINT mask, BOOL propagateDown);
    void PropagateDown(HTREEITEM item, int check) { GetModel().PropagateDown(item, check); }
    void PropagateUp(HTREEITEM item, int check) { GetModel().PropagateUp(item, check); }
    void CollectCheckedItems(std::vector<HTREEITEM>& out, HTREEITEM parent) const;
    // A click on a box, a double click on a leaf, Space.
    void ToggleCheck(HTREEITEM item);
    static void DrawItemText(wxDC& dc, const wxString& text, wxRect rect, int width, int align);
    // The whole text of the cell under a client point when the cell cuts it,
    // else empty: the row's tooltip shows it.
    wxString GetCutTextAt(const wxPoint& p);

    CTreeListCtrl* m_pOwner;
    UINT m_lastHitFlags = 0;

protected:
    int GetContentWidth() override;
    void DrawItemLabel(wxDC& dc, HTREEITEM item, const wxRect& label, const wxRect& row,
                       bool selected, bool hilite) override;
    void OnLeftDown(wxMouseEvent& e) override;
    void OnLeftDClick(wxMouseEvent& e) override;
    void HandleKey(wxKeyEvent& e) override;
    void OnContextCommand(UINT cmd) override;
    void UpdateContextMenu(wxMenu& menu) override;
    void OnOffsetsChanged() override;

private:
    void OnMotion(wxMouseEvent& e);
    wxString m_tip;
};

class CTreeListCtrl : public wxWindow {
public:
    CTreeListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    ~CTreeListCtrl() override;

    // The header, the tree and the edit at the control's size.
    void CreateParts();
    int InsertColumn(int index, const wxString& text, int align = HDF_ALIGN_LEFT, int width = -1);
    void RecalcColumnsWidth();
    int GetColumnAlign(int index) const;
    int GetColumnWidth(int index) const;
    int GetColumnCount() const { return m_columnCount; }
    int GetTotalWidth() const { return m_totalWidth; }

    HTREEITEM InsertItem(const std::string& text, int image, int selectedImage,
                         HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    void SetItemText(HTREEITEM item, int column, const std::string& text);
    std::string GetItemText(HTREEITEM item, int column) const;
    void SetItemId(HTREEITEM item, int id);
    int GetItemId(HTREEITEM item) const;
    CTreeListItem* GetRecord(HTREEITEM item) const;
    // Depth first below parent; rows of image 3 are neither compared nor
    // searched below. The out item is left alone when nothing matches.
    BOOL FindItemById(HTREEITEM parent, int id, HTREEITEM* out) const;
    // A row with children is not moved (0).
    HTREEITEM MoveItem(HTREEITEM item, HTREEITEM newParent, HTREEITEM after);
    BOOL DeleteItem(HTREEITEM item);
    void FreeSubtreeData(HTREEITEM first);
    // The in-place edit over the row's column-0 text; losing the focus or
    // Enter ends it and tells the parent (TREELIST_EDIT_DONE).
    void EditItem(HTREEITEM item);
    bool IsEditing() const { return m_edit && m_edit->IsShown(); }
    HTREEITEM m_hEditItem = 0;

    void RecalcLayout();
    void UpdateScrollBars(int width, int height);

    CSkinHeaderCtrl* GetHeader() const { return m_header; }
    CCheckTreeCtrl* GetTree() const { return m_tree; }
    wxTextCtrl* GetEdit() const { return m_edit; }
    int GetHeaderHeight() const { return m_headerHeight; }

private:
    void EndEdit();
    void OnTreeExpanded(wxCommandEvent& e);
    void OnTreeSelChanged(wxCommandEvent& e);

    CSkinHeaderCtrl* m_header = nullptr;
    CCheckTreeCtrl* m_tree = nullptr;
    wxTextCtrl* m_edit = nullptr;
    int m_columnCount = 0;
    int m_totalWidth = 0;
    int m_headerHeight = 16;
    bool m_endingEdit = false;
    std::unordered_map<CTreeListItem*, std::unique_ptr<CTreeListItem>> m_records;
};
