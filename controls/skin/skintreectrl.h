// The tree of the blog channel pane and the favourites pane: items kept by
// the tree and painted only while on screen, 20-pixel rows with lines,
// buttons, images and state images, children loaded when a branch first
// opens, expand and collapse events for the parent, moving an item by drag
// and drop with a drop highlight and edge scrolling, and the skinned bars.
#pragma once

#include <wx/imaglist.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "controls/skin/skinrowwindow.h"
#include "controls/skin/treemodel.h"

// Tree styles.
constexpr long TVS_HASBUTTONS = 0x0001;
constexpr long TVS_HASLINES = 0x0002;
constexpr long TVS_LINESATROOT = 0x0004;
constexpr long TVS_SHOWSELALWAYS = 0x0020;
constexpr long TVS_CHECKBOXES = 0x0100;
constexpr long TVS_FULLROWSELECT = 0x1000;
// Hit-test flags.
constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;

// Events of the tree (wxCommandEvent; the item in GetExtraLong()):
// the selection moved (the old item in GetInt()), an item was clicked with
// the left button (after the selection moved to it, also when it was
// selected already), an item was activated by a double click or Enter, a
// key went down (its code in GetInt()).
wxDECLARE_EVENT(wxEVT_SKINTREE_SEL_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_SKINTREE_ITEM_CLICKED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_SKINTREE_ITEM_ACTIVATED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_SKINTREE_KEY_DOWN, wxCommandEvent);

class CSkinTreeCtrl : public CSkinRowWindow {
public:
    using MovedCallback = std::function<void(CSkinTreeCtrl* tree, HTREEITEM source,
                                             HTREEITEM newItem, HTREEITEM newParent)>;
    using CanDropCallback =
        std::function<int(CSkinTreeCtrl* tree, HTREEITEM dragged, HTREEITEM target)>;
    using CanDragCallback = std::function<int(CSkinTreeCtrl* tree, HTREEITEM item)>;

    CSkinTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize,
                  long treeStyle = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                   TVS_SHOWSELALWAYS);

    // Bars on the parent (position scrolling); rows 20 pixels high.
    void InitSkin();

    HTREEITEM InsertItem(const std::string& text, int image = 0, int selectedImage = 0,
                         HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    bool DeleteItem(HTREEITEM item);
    void DeleteAllItems();
    void DeleteChildItems(HTREEITEM item);
    int GetChildCount(HTREEITEM item) const { return m_model.GetChildCount(item); }
    size_t GetCount() const { return m_model.GetCount(); }

    std::string GetItemText(HTREEITEM item) const;
    bool SetItemText(HTREEITEM item, const std::string& text);
    bool GetItemImage(HTREEITEM item, int* image, int* selectedImage) const;
    bool SetItemImage(HTREEITEM item, int image, int selectedImage);
    LPARAM GetItemData(HTREEITEM item) const;
    bool SetItemData(HTREEITEM item, LPARAM data);
    bool GetItemBold(HTREEITEM item) const;
    bool SetItemBold(HTREEITEM item, bool bold);
    bool GetItemFont(HTREEITEM item, CTextFont* font) const;
    bool SetItemFont(HTREEITEM item, const CTextFont& font);
    bool SetItemTextColour(HTREEITEM item, COLORREF colour);
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    bool SetItemState(HTREEITEM item, UINT state, UINT mask);
    void SetItemHasChildren(HTREEITEM item, BOOL has);

    HTREEITEM GetRootItem() const { return m_model.GetRoot(); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return m_model.GetChild(item); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return m_model.GetNextSibling(item); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return m_model.GetPrevSibling(item); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return m_model.GetParent(item); }
    HTREEITEM GetSelectedItem() const { return m_selected; }
    HTREEITEM GetDropHilightItem() const { return m_dropHilite; }
    HTREEITEM GetFirstVisibleItem() const;
    // Rows wholly on screen.
    int GetVisibleCount() const { return GetCountPerPage(); }
    bool SelectItem(HTREEITEM item);
    void SelectDropTarget(HTREEITEM item);
    // TVE_EXPAND, TVE_COLLAPSE or TVE_TOGGLE; the parent hears of a change.
    bool Expand(HTREEITEM item, UINT code);
    bool IsExpanded(HTREEITEM item) const { return m_model.IsExpanded(item); }
    void EnsureVisible(HTREEITEM item);
    HTREEITEM HitTest(const wxPoint& p, UINT* flags = nullptr);
    // The row (or the label only) in client coordinates; false off screen.
    bool GetItemRect(HTREEITEM item, wxRect* rect, bool labelOnly);

    void SetImageList(wxImageList* images);
    void SetStateImageList(wxImageList* images);
    wxImageList* GetImageList() const { return m_images; }
    wxImageList* GetStateImageList() const { return m_stateImages; }

    // Moves a copy of source (with its branch) under newParent, tells the
    // moved callback, deletes the source; the new item, or 0.
    HTREEITEM CopyItem(HTREEITEM source, HTREEITEM newParent, HTREEITEM after);

    CTreeModel& GetModel() { return m_model; }
    // Repaints after the items were changed through the model directly.
    void ModelChanged() { ItemsChanged(); }
    const CTreeModel& GetModel() const { return m_model; }
    int GetRowCount() const override { return static_cast<int>(m_model.GetVisibleRows().size()); }

    MovedCallback m_movedCallback;
    CanDropCallback m_canDropCallback;
    CanDragCallback m_canDragCallback;
    BOOL m_bDragEnabled = TRUE;
    bool IsDragging() const { return m_dragging; }
    HTREEITEM GetDraggedItem() const { return m_dragged; }
    HTREEITEM GetDropTargetItem() const { return m_dropTarget; }
    // Whether the dragged item may go under target (not itself, not into
    // its own branch, and the can-drop callback agrees).
    bool CanDropOn(HTREEITEM dragged, HTREEITEM target);

protected:
    int GetContentWidth() override;
    void DrawRow(wxDC& dc, int row, const wxRect& rect) override;
    bool OffersKeyToMain(const wxKeyEvent& e) const override;
    void HandleKey(wxKeyEvent& e) override;
    void PrepareContextMenu(const wxPoint& client) override;

    // The label (or the row's texts) of an item; the tree list draws columns.
    virtual void DrawItemLabel(wxDC& dc, HTREEITEM item, const wxRect& label, const wxRect& row,
                               bool selected, bool hilite);
    virtual void OnLeftDown(wxMouseEvent& e);
    virtual void OnLeftDClick(wxMouseEvent& e);
    void SendTreeEvent(wxEventType type, HTREEITEM item, int value = 0);
    // Client x where an item's label starts, and the label's width.
    int LabelLeft(HTREEITEM item, int depth) const;
    int LabelWidth(HTREEITEM item);
    void ItemsChanged();

    long m_treeStyle;

private:
    void OnMouse(wxMouseEvent& e);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void DragMove(const wxPoint& client);
    void EndDrag();
    void StartDrag(HTREEITEM item);

    CTreeModel m_model;
    wxImageList* m_images = nullptr;
    wxImageList* m_stateImages = nullptr;
    HTREEITEM m_selected = 0;
    HTREEITEM m_dropHilite = 0;
    std::unordered_map<HTREEITEM, int> m_labelWidths;
    int m_contentWidth = -1;
    // Dragging
    bool m_dragging = false;
    HTREEITEM m_dragged = 0;
    HTREEITEM m_dropTarget = 0;
    HTREEITEM m_pressItem = 0;
    wxPoint m_pressPoint;
};

// Lays the tree out over `area` (its parent's client size): the tree fills it,
// and each skinned bar takes 12 pixels off it while the tree can scroll that way.
void LayoutSkinTreeIn(CSkinTreeCtrl* tree, const wxSize& area);
