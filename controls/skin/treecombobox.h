// The combo box that picks a blog group or a favourites folder: a drawn box
// with the chosen folder's icon and name, and a tree of all folders that
// drops down below it. The tree is filled from the data store's folder
// mark-up; each item's data is its CTagNode, whose "id" is the folder id.
#pragma once

#include <wx/imaglist.h>
#include <wx/popupwin.h>
#include <wx/textctrl.h>

#include <memory>

#include "controls/skin/skintreectrl.h"
#include "controls/skin/tagtree.h"

class CTreeComboBox;

// The drop-down tree: the item under the cursor is selected, a click or
// Enter takes it, Esc closes.
class CTreeComboTree : public CSkinTreeCtrl {
public:
    CTreeComboTree(wxWindow* parent, CTreeComboBox* owner);
    CTreeComboBox* m_pCombo;
    BOOL m_bAnyItem = TRUE;  // a node with children may be chosen
    CTagTree m_tagTree;

protected:
    void OnLeftDown(wxMouseEvent& e) override;
    void HandleKey(wxKeyEvent& e) override;
    bool OffersKeyToMain(const wxKeyEvent&) const override { return false; }

private:
    void OnHover(wxMouseEvent& e);
    void OnExpanded(wxCommandEvent& e);
};

class CTreeComboBox : public wxWindow {
public:
    // A client height above 32 pixels makes a multi-line box.
    CTreeComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                  const wxString& text = wxString());
    ~CTreeComboBox() override;

    // Fills the tree from the mark-up, with 16 x 16 pictures of the bitmap
    // (0 closed folder, 1 open folder, 2 leaf); selects and opens the root.
    void LoadTree(const std::string& markup, UINT bitmapId);
    // Takes the tree's selected item into the text and closes the drop-down.
    void AcceptTreeSelection();
    void SetSelectionText(const wxString& text);
    void ShowDropDown();
    void HideDropDown();
    bool IsDroppedDown() const { return m_bDropDownShown; }
    bool IsMultiLine() const { return m_bMultiLine; }
    BOOL m_bSortLines = TRUE;

    CTreeComboTree* GetTree() const { return m_tree; }
    wxTextCtrl* GetEdit() const { return m_edit; }
    // The chosen node (the tree's selected item's data), or null.
    CTagNode* GetSelectedNode() const;
    wxString GetText() const { return m_text; }

    // Paints the box into dc (the paint handler's and tests').
    void Draw(wxDC& dc);

private:
    void InsertTagNodes(CTagNode* node, HTREEITEM parent);
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnKey(wxKeyEvent& e);
    void OnPopupDismiss();

    wxTextCtrl* m_edit = nullptr;
    wxPopupTransientWindow* m_popup = nullptr;
    CTreeComboTree* m_tree = nullptr;
    wxImageList m_images;
    wxBitmap m_icon;
    wxString m_text;
    bool m_bDropDownShown = false;
    bool m_bMultiLine = false;
    bool m_bPressed = false;
};

// Splits at line breaks (empty pieces go), keeps at most 256 lines, sorts
// them without regard to case and joins them with CR LF.
wxString SortLines(const wxString& text);
