/*
 * Draws and runs a tree of items with its own lines, buttons, icons and drag and drop. The model
 * holds the items and the list of open rows; the control holds only handles into it (selection,
 * drop highlight, drag source and target) and two caches of measured widths. Changes to the
 * structure go through ItemsChanged, which makes the rows and the content width stale, while
 * changes to one item drop just the widths they affect. Mouse and key input ends in SelectItem,
 * Expand or a drag, and these report to the owner through events handled before the call returns,
 * so the tree may have changed by then.
 */
#include "controls/skin/skintreectrl.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/art/colorhelpers.h"
#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/skin/skinscheme.h"
#include "controls/toolkit/controlevents.h"

wxDEFINE_EVENT(wxEVT_SKINTREE_SEL_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_SKINTREE_ITEM_CLICKED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_SKINTREE_ITEM_ACTIVATED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_SKINTREE_KEY_DOWN, wxCommandEvent);

namespace {

constexpr int kIndent = 19;
constexpr int kItemHeight = 20;

// Starts on an even coordinate and excludes y1, so that pieces drawn row by row join into one even
// pattern: from 21 the dots fall on 22, 24 and so on.
void DottedVLine(wxDC& dc, int x, int y0, int y1) {
    for (int y = y0 + ((y0 & 1) ? 1 : 0); y < y1; y += 2) dc.DrawPoint(x, y);
}

void DottedHLine(wxDC& dc, int x0, int x1, int y) {
    for (int x = x0 + ((x0 & 1) ? 1 : 0); x < x1; x += 2) dc.DrawPoint(x, y);
}

}  // namespace

CSkinTreeCtrl::CSkinTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long treeStyle)
    : m_treeStyle(treeStyle) {
    Create(parent, id, pos, size);
    SetFont(MakeWxFont(GetDialogTextFont()));
    SetRowHeight(kItemHeight);
    // One handler takes all five events, so that a running drag can claim them before the click
    // logic sees them.
    for (const wxEventTypeTag<wxMouseEvent>& t :
         {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_MOTION})
        Bind(t, &CSkinTreeCtrl::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSkinTreeCtrl::OnCaptureLost, this);
    SetContextMenu(258, 5);
}

void CSkinTreeCtrl::InitSkin() {
    CSkinRowWindow::InitSkin();
    // Set again after the base class has run, so that the tree's own row height has the last word.
    SetRowHeight(kItemHeight);
}

void CSkinTreeCtrl::ItemsChanged() {
    // The rows are worked out again when next needed, once for many changes.
    m_model.Touch();
    // -1 marks the width as unknown; 0 is a valid result for an empty tree. The label widths stay,
    // as they depend on text and font and not on the structure.
    m_contentWidth = -1;
    Refresh(false);
}

HTREEITEM CSkinTreeCtrl::InsertItem(const std::string& text, int image, int selectedImage,
                                    HTREEITEM parent, HTREEITEM after) {
    CTreeItemData d;
    d.text = text;
    d.image = image;
    d.selectedImage = selectedImage;
    const HTREEITEM item = m_model.InsertItem(d, parent, after);
    // A handle of 0 means the model took nothing in, so rows and widths are still right.
    if (item) ItemsChanged();
    return item;
}

bool CSkinTreeCtrl::DeleteItem(HTREEITEM item) {
    if (!m_model.Exists(item)) return false;
    // The handles are checked while the branch still exists, since afterwards the model could no
    // longer tell what lay inside it. A selection lost this way is cleared without a selection
    // event.
    if (m_model.IsInSubtree(m_selected, item)) m_selected = 0;
    if (m_model.IsInSubtree(m_dropHilite, item)) m_dropHilite = 0;
    if (m_model.IsInSubtree(m_dropTarget, item)) m_dropTarget = 0;
    if (m_model.IsInSubtree(m_dragged, item)) m_dragged = 0;
    m_labelWidths.erase(item);
    m_model.DeleteItem(item);
    ItemsChanged();
    return true;
}

void CSkinTreeCtrl::DeleteAllItems() {
    m_model.DeleteAllItems();
    // Every kept handle would now point at nothing. As in DeleteItem, the owner gets no selection
    // event.
    m_selected = m_dropHilite = m_dropTarget = m_dragged = 0;
    m_labelWidths.clear();
    SetTopIndex(0);
    ItemsChanged();
}

void CSkinTreeCtrl::DeleteChildItems(HTREEITEM item) {
    // Works on a copy of the child list, because each DeleteItem changes the model's own list
    // during the loop.
    for (HTREEITEM c : std::vector<HTREEITEM>(m_model.GetChildren(item))) DeleteItem(c);
}

// An unknown item gives an empty string too, so the result does not tell it from an item without
// text.
std::string CSkinTreeCtrl::GetItemText(HTREEITEM item) const {
    const CTreeItemData* d = m_model.Get(item);
    return d ? d->text : std::string();
}

bool CSkinTreeCtrl::SetItemText(HTREEITEM item, const std::string& text) {
    CTreeItemData* d = m_model.Get(item);
    if (!d) return false;
    d->text = text;
    // The text changes the width of this label and perhaps of the whole content, but not the order
    // of rows, so the model is not touched.
    m_labelWidths.erase(item);
    m_contentWidth = -1;
    Refresh(false);
    return true;
}

// Either pointer may be null, and on false neither target is written.
bool CSkinTreeCtrl::GetItemImage(HTREEITEM item, int* image, int* selectedImage) const {
    const CTreeItemData* d = m_model.Get(item);
    if (!d) return false;
    if (image) *image = d->image;
    if (selectedImage) *selectedImage = d->selectedImage;
    return true;
}

bool CSkinTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    CTreeItemData* d = m_model.Get(item);
    if (!d) return false;
    // No width is dropped here: the icon column is as wide as the list's image size, whichever
    // image is shown.
    d->image = image;
    d->selectedImage = selectedImage;
    Refresh(false);
    return true;
}

LPARAM CSkinTreeCtrl::GetItemData(HTREEITEM item) const {
    const CTreeItemData* d = m_model.Get(item);
    return d ? d->data : 0;
}

bool CSkinTreeCtrl::SetItemData(HTREEITEM item, LPARAM data) {
    CTreeItemData* d = m_model.Get(item);
    if (!d) return false;
    d->data = data;
    return true;
}

bool CSkinTreeCtrl::GetItemBold(HTREEITEM item) const {
    const CTreeItemData* d = m_model.Get(item);
    return d && d->bold;
}

bool CSkinTreeCtrl::SetItemBold(HTREEITEM item, bool bold) {
    CTreeItemData* d = m_model.Get(item);
    if (!d) return false;
    d->bold = bold;
    // Bold text measures differently, so the width kept for the old weight must go.
    m_labelWidths.erase(item);
    m_contentWidth = -1;
    Refresh(false);
    return true;
}

// True only for an item with a font of its own; one drawn in the control's font gives false and
// leaves the target alone.
bool CSkinTreeCtrl::GetItemFont(HTREEITEM item, CTextFont* font) const {
    const CTreeItemData* d = m_model.Get(item);
    if (!d || !d->hasFont) return false;
    if (font) *font = d->font;
    return true;
}

bool CSkinTreeCtrl::SetItemFont(HTREEITEM item, const CTextFont& font) {
    CTreeItemData* d = m_model.Get(item);
    if (!d) return false;
    d->font = font;
    d->hasFont = true;
    m_labelWidths.erase(item);
    m_contentWidth = -1;
    Refresh(false);
    return true;
}

bool CSkinTreeCtrl::SetItemTextColour(HTREEITEM item, COLORREF colour) {
    CTreeItemData* d = m_model.Get(item);
    if (!d) return false;
    d->textColour = colour;
    Refresh(false);
    return true;
}

UINT CSkinTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
    const CTreeItemData* d = m_model.Get(item);
    if (!d) return 0;
    UINT s = d->state;
    // Selection and drop highlight are derived from the control's handles, so at most one item can
    // report each of them.
    if (item == m_selected) s |= TVIS_SELECTED;
    if (item == m_dropHilite) s |= TVIS_DROPHILITED;
    return s & mask;
}

bool CSkinTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
    CTreeItemData* d = m_model.Get(item);
    if (!d) return false;
    // Goes straight to the model, so unlike Expand it sends no event and does not move a selection
    // hidden by the collapse.
    if (mask & TVIS_EXPANDED) m_model.SetExpanded(item, (state & TVIS_EXPANDED) != 0);
    const UINT kept = TVIS_STATEIMAGEMASK;
    // Only state image bits are stored, and of these only the ones in the mask change; the rest of
    // the old state is kept.
    d->state = (d->state & ~(mask & kept)) | (state & mask & kept);
    // Follows the write to the item because it sends an event, whose handler could delete the item
    // and leave d dangling. Clearing the selected bit has no effect.
    if ((mask & TVIS_SELECTED) && (state & TVIS_SELECTED)) SelectItem(item);
    ItemsChanged();
    return true;
}

void CSkinTreeCtrl::SetItemHasChildren(HTREEITEM item, BOOL has) {
    if (CTreeItemData* d = m_model.Get(item)) {
        d->childrenFlag = has ? 1 : 0;
        Refresh(false);
    }
}

HTREEITEM CSkinTreeCtrl::GetFirstVisibleItem() const {
    const auto& rows = m_model.GetVisibleRows();
    return GetTopIndex() < static_cast<int>(rows.size()) ? rows[GetTopIndex()] : 0;
}

// The item travels in the extra long. The int depends on the event: the former selection for most
// selection changes, the key code for a key. Handlers run inside this call, so callers should not
// rely on item pointers fetched before it.
void CSkinTreeCtrl::SendTreeEvent(wxEventType type, HTREEITEM item, int value) {
    wxCommandEvent ev(type, GetId());
    ev.SetEventObject(this);
    ev.SetExtraLong(static_cast<long>(item));
    ev.SetInt(value);
    GetEventHandler()->ProcessEvent(ev);
}

// An item of 0 clears the selection. Selecting the current item again succeeds without an event,
// which keeps repeated clicks quiet.
bool CSkinTreeCtrl::SelectItem(HTREEITEM item) {
    if (item && !m_model.Exists(item)) return false;
    if (item == m_selected) return true;
    const HTREEITEM old = m_selected;
    // Set before EnsureVisible, which may open ancestors and send events; their handlers then
    // already see the new selection.
    m_selected = item;
    if (item) EnsureVisible(item);
    Refresh(false);
    SendTreeEvent(wxEVT_SKINTREE_SEL_CHANGED, item, static_cast<int>(old));
    return true;
}

// Moves only the highlight. Where a drop would land is kept apart in m_dropTarget, which DragMove
// sets.
void CSkinTreeCtrl::SelectDropTarget(HTREEITEM item) {
    if (item == m_dropHilite) return;
    m_dropHilite = item;
    Refresh(false);
}

bool CSkinTreeCtrl::Expand(HTREEITEM item, UINT code) {
    if (!m_model.Exists(item)) return false;
    bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !m_model.IsExpanded(item));
    if (code != TVE_EXPAND && code != TVE_COLLAPSE && code != TVE_TOGGLE) return false;
    if (!m_model.SetExpanded(item, expand)) return false;
    // A selection inside the closing branch would have no row, so it moves up to the closed item.
    // It is set directly, without the scrolling of SelectItem, and the event carries 0 in place of
    // the old item.
    if (!expand && m_selected != item && m_model.IsInSubtree(m_selected, item)) {
        m_selected = item;
        SendTreeEvent(wxEVT_SKINTREE_SEL_CHANGED, item, 0);
    }
    // Needed before the event, so that a handler asking for rows gets the new state, and again
    // after it, as the handler may have changed the branch.
    ItemsChanged();
    // The parent may fill the branch now (children loaded on first opening).
    wxCommandEvent ev(expand ? wxEVT_WM_TREE_ITEM_EXPANDED : wxEVT_WM_TREE_ITEM_COLLAPSED, GetId());
    ev.SetEventObject(this);
    ev.SetExtraLong(static_cast<long>(item));
    ev.SetInt(static_cast<int>(item));
    GetEventHandler()->ProcessEvent(ev);
    ItemsChanged();
    UpdateThumbs();
    return true;
}

void CSkinTreeCtrl::EnsureVisible(HTREEITEM item) {
    std::vector<HTREEITEM> up;
    // Collects the parents from the nearest upwards, then opens them from the root down: for C in
    // B in A the list is B, A, and A opens first. The list is complete before the first Expand,
    // whose event could alter the tree.
    for (HTREEITEM p = m_model.GetParent(item); p; p = m_model.GetParent(p)) up.push_back(p);
    for (auto it = up.rbegin(); it != up.rend(); ++it)
        if (!m_model.IsExpanded(*it)) Expand(*it, TVE_EXPAND);
    // Comes last because the item has a row only once all its ancestors are open.
    EnsureRowVisible(m_model.RowOf(item));
}

// Distance from the row's left edge, without scrolling. At depth 2 with cells at the root and
// 16-pixel icons it is 3 * 19 + 19 = 76. HitTest and DrawRow work out the same columns themselves,
// so a change here must be made there too.
int CSkinTreeCtrl::LabelLeft(HTREEITEM item, int depth) const {
    int x = (depth + ((m_treeStyle & TVS_LINESATROOT) ? 1 : 0)) * kIndent;
    if (m_stateImages) x += m_stateImages->GetSize().x + 3;
    if (m_images) x += m_images->GetSize().x + 3;
    return x;
}

int CSkinTreeCtrl::LabelWidth(HTREEITEM item) {
    auto it = m_labelWidths.find(item);
    if (it != m_labelWidths.end()) return it->second;
    const CTreeItemData* d = m_model.Get(item);
    // Two pixels of padding on either side of the text; an empty label keeps this width.
    int w = 4;
    if (d && !d->text.empty()) {
        // The font is chosen just as in DrawItemLabel. If the two differed, the highlight and the
        // clickable area would no longer fit the text.
        wxFont f = d->hasFont ? MakeWxFont(d->font) : GetFont();
        if (d->bold) f = f.Bold();
        int tw = 0, th = 0;
        GetTextExtent(WxFromUtf8(d->text), &tw, &th, nullptr, nullptr, &f);
        w += tw;
    }
    m_labelWidths[item] = w;
    return w;
}

int CSkinTreeCtrl::GetContentWidth() {
    if (m_contentWidth >= 0) return m_contentWidth;
    const auto& rows = m_model.GetVisibleRows();
    const auto& depths = m_model.GetVisibleDepths();
    int w = 0;
    // Covers every open row, not just those on screen, so that the horizontal range does not
    // change while scrolling down.
    for (size_t i = 0; i < rows.size(); ++i)
        w = std::max(w, LabelLeft(rows[i], depths[i]) + LabelWidth(rows[i]) + 2);
    m_contentWidth = w;
    return w;
}

// Returns the item for any point in its row; the flag tells which column was hit. At depth 1 with
// cells at the root, 16-pixel icons and no state images, a button covers 19 to 37, the icon 38 to
// 56, and the label starts at 57.
HTREEITEM CSkinTreeCtrl::HitTest(const wxPoint& p, UINT* flags) {
    if (flags) *flags = TVHT_NOWHERE;
    const int row = RowFromPoint(p);
    if (row < 0) return 0;
    const HTREEITEM item = m_model.GetVisibleRows()[row];
    const int depth = m_model.GetVisibleDepths()[row];
    const int x = p.x + GetXOffset();
    const int level = (depth + ((m_treeStyle & TVS_LINESATROOT) ? 1 : 0)) * kIndent;
    UINT f = TVHT_ONITEMRIGHT;
    int cur = level;
    const int stateW = m_stateImages ? m_stateImages->GetSize().x + 3 : 0;
    const int iconW = m_images ? m_images->GetSize().x + 3 : 0;
    const int label = LabelLeft(item, depth);
    if (x < level) {
        f = TVHT_ONITEMINDENT;
        // The button owns the last indent cell before the content. Without cells at the root a top
        // item has no such cell, and DrawRow draws no button there either.
        if ((m_treeStyle & TVS_HASBUTTONS) && m_model.HasButton(item) && x >= level - kIndent &&
            (depth > 0 || (m_treeStyle & TVS_LINESATROOT)))
            f = TVHT_ONITEMBUTTON;
    } else if (stateW && x < cur + stateW) {
        // An item without a check state shows nothing in this column, so a click there counts as
        // indent.
        f = m_model.GetCheck(item) != 0 ? TVHT_ONITEMSTATEICON : TVHT_ONITEMINDENT;
    } else if (iconW && x < (cur += stateW) + iconW) {
        f = TVHT_ONITEMICON;
    } else if (x >= label && x < label + LabelWidth(item)) {
        f = TVHT_ONITEMLABEL;
    }
    if (flags) *flags = f;
    return item;
}

bool CSkinTreeCtrl::GetItemRect(HTREEITEM item, wxRect* rect, bool labelOnly) {
    const int row = m_model.RowOf(item);
    // One row beyond a page is still accepted: with top index 10 and 8 rows per page, rows 10 to
    // 18 pass. An item in a closed branch has no row and fails.
    if (row < GetTopIndex() || row < 0 || row > GetTopIndex() + GetCountPerPage()) return false;
    wxRect r = GetRowRect(row);
    if (labelOnly) {
        r.x += LabelLeft(item, m_model.GetVisibleDepths()[row]);
        r.width = LabelWidth(item);
    }
    if (rect) *rect = r;
    return true;
}

void CSkinTreeCtrl::SetImageList(wxImageList* images) {
    // Only the pointer is kept, so the list has to live as long as the tree uses it. Null removes
    // the icon column; label widths stay valid, as only their start moves.
    m_images = images;
    m_contentWidth = -1;
    Refresh(false);
}

void CSkinTreeCtrl::SetStateImageList(wxImageList* images) {
    m_stateImages = images;
    m_contentWidth = -1;
    Refresh(false);
}

void CSkinTreeCtrl::DrawRow(wxDC& dc, int row, const wxRect& rect) {
    const HTREEITEM item = m_model.GetVisibleRows()[row];
    const int depth = m_model.GetVisibleDepths()[row];
    const CTreeItemData* d = m_model.Get(item);
    const bool rootCells = (m_treeStyle & TVS_LINESATROOT) != 0;
    const int midY = rect.y + rect.height / 2;
    // Lines: a vertical for every ancestor that has a later sibling, then
    // the item's own elbow.
    if (m_treeStyle & TVS_HASLINES) {
        dc.SetPen(wxPen(ToWxColour(GetSkinScheme().treeLines)));
        int level = depth;
        // Walks up while level counts down, one column per ancestor. At depth 2 with cells at the
        // root, the parent's line is at 2 * 19 - 10 = 28 and the grandparent's at 9. Without root
        // cells the top level has no column, and the walk ends there.
        for (HTREEITEM a = m_model.GetParent(item); a; a = m_model.GetParent(a)) {
            --level;
            if (!rootCells && level == 0) break;
            if (m_model.GetNextSibling(a)) {
                const int x = rect.x + (level + (rootCells ? 1 : 0)) * kIndent - kIndent / 2 - 1;
                DottedVLine(dc, x, rect.y, rect.GetBottom() + 1);
            }
        }
        if (depth > 0 || rootCells) {
            const int x = rect.x + (depth + (rootCells ? 1 : 0)) * kIndent - kIndent / 2 - 1;
            // The very first row has nothing above it, so its line starts at the middle. A last
            // sibling's line ends there, which forms the elbow.
            const bool firstRoot = depth == 0 && row == 0;
            DottedVLine(dc, x, firstRoot ? midY : rect.y,
                        m_model.GetNextSibling(item) ? rect.GetBottom() + 1 : midY);
            DottedHLine(dc, x, x + kIndent / 2 + 2, midY);
        }
    }
    // Painted after the lines, so that the box covers the dots running through it.
    if ((m_treeStyle & TVS_HASBUTTONS) && m_model.HasButton(item) && (depth > 0 || rootCells)) {
        const int cx = rect.x + (depth + (rootCells ? 1 : 0)) * kIndent - kIndent / 2 - 1;
        const wxRect box(cx - 4, midY - 4, 9, 9);
        const CSkinScheme& scheme = GetSkinScheme();
        dc.SetPen(wxPen(ToWxColour(scheme.buttonFrame)));
        dc.SetBrush(wxBrush(ToWxColour(scheme.buttonFace)));
        dc.DrawRectangle(box);
        dc.SetPen(wxPen(ToWxColour(scheme.buttonSign)));
        // DrawLine leaves out its end point, so -2 to +3 gives five pixels centred in the box. The
        // upright stroke, for a closed item only, turns minus into plus.
        dc.DrawLine(cx - 2, midY, cx + 3, midY);
        if (!m_model.IsExpanded(item)) dc.DrawLine(cx, midY - 2, cx, midY + 3);
    }
    int x = rect.x + (depth + (rootCells ? 1 : 0)) * kIndent;
    if (m_stateImages) {
        const int check = m_model.GetCheck(item);
        const wxSize s = m_stateImages->GetSize();
        // State 0 means no state image, so image 0 of the list is not drawn. The column is left
        // free all the same, which keeps the label where LabelLeft puts it.
        if (check > 0 && check < m_stateImages->GetImageCount())
            m_stateImages->Draw(check, dc, x, rect.y + (rect.height - s.y) / 2,
                                wxIMAGELIST_DRAW_TRANSPARENT);
        x += s.x + 3;
    }
    const bool selected = item == m_selected;
    if (m_images) {
        const int image = selected ? d->selectedImage : d->image;
        const wxSize s = m_images->GetSize();
        // An index outside the list, such as -1, leaves the icon column blank but does not shift
        // the label.
        if (image >= 0 && image < m_images->GetImageCount())
            m_images->Draw(image, dc, x, rect.y + (rect.height - s.y) / 2,
                           wxIMAGELIST_DRAW_TRANSPARENT);
        x += s.x + 3;
    }
    // One pixel is left free above and below, so highlights on neighbouring rows do not touch.
    const wxRect label(x, rect.y + 1, LabelWidth(item), rect.height - 2);
    DrawItemLabel(dc, item, label, rect, selected, item == m_dropHilite);
}

void CSkinTreeCtrl::DrawItemLabel(wxDC& dc, HTREEITEM item, const wxRect& label, const wxRect& row,
                                  bool selected, bool hilite) {
    const CTreeItemData* d = m_model.Get(item);
    const bool focus = HasFocus();
    const CSkinScheme& scheme = GetSkinScheme();
    // 0xFF000000 marks an item without a colour of its own, which takes the scheme's text colour.
    // Any other colour is first fitted to the scheme's ground.
    wxColour text = d->textColour != 0xFF000000
                        ? ToWxColour(SchemeTextColor(scheme, d->textColour, scheme.ground))
                        : ToWxColour(scheme.text);
    // A selected item loses its highlight with the focus unless the style keeps it. The drop
    // highlight is shown regardless and in the focused colours, since focus says nothing about a
    // drag.
    if (hilite || (selected && (focus || (m_treeStyle & TVS_SHOWSELALWAYS)))) {
        const CRowColors c = ChooseRowColors(true, hilite || focus, 0, false);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(c.back));
        dc.DrawRectangle((m_treeStyle & TVS_FULLROWSELECT)
                             ? wxRect(row.x, label.y, row.width, label.height)
                             : label);
        text = c.text;
    }
    wxFont f = d->hasFont ? MakeWxFont(d->font) : GetFont();
    if (d->bold) f = f.Bold();
    dc.SetFont(f);
    dc.SetTextForeground(text);
    dc.DrawLabel(WxFromUtf8(d->text), wxRect(label.x + 2, label.y, label.width, label.height),
                 wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
}

bool CSkinTreeCtrl::OffersKeyToMain(const wxKeyEvent& e) const {
    // Up and Down always move the selection, whatever the main window binds.
    const int k = e.GetKeyCode();
    return k != WXK_UP && k != WXK_DOWN && k != WXK_NUMPAD_UP && k != WXK_NUMPAD_DOWN;
}

void CSkinTreeCtrl::HandleKey(wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    // Sent before the rows are read, because a handler may change the tree and so the list that
    // the moves below rely on.
    SendTreeEvent(wxEVT_SKINTREE_KEY_DOWN, m_selected, key);
    const auto& rows = m_model.GetVisibleRows();
    if (rows.empty()) {
        e.Skip();
        return;
    }
    const int row = m_model.RowOf(m_selected);
    const int last = static_cast<int>(rows.size()) - 1;
    // One row less than a page, so that a row of the old page stays in view: 8 rows per page move
    // by 7. Never less than 1, or the key would do nothing in a tiny window.
    const int page = std::max(1, GetCountPerPage() - 1);
    // Clamping lets every move overshoot: Page Up on row 3 ends on row 0, and the same key without
    // a selection does too.
    auto go = [&](int r) { SelectItem(rows[std::clamp(r, 0, last)]); };
    switch (key) {
        case WXK_UP:
        case WXK_NUMPAD_UP:
            go(row < 0 ? 0 : row - 1);
            break;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            go(row < 0 ? 0 : row + 1);
            break;
        case WXK_HOME:
            go(0);
            break;
        case WXK_END:
            go(last);
            break;
        case WXK_PAGEUP:
            go(row - page);
            break;
        case WXK_PAGEDOWN:
            go(row + page);
            break;
        case WXK_LEFT:
            // The first press closes an open item and the next one goes to its parent; Right
            // mirrors this by opening first and then entering the first child.
            if (m_selected && m_model.IsExpanded(m_selected))
                Expand(m_selected, TVE_COLLAPSE);
            else if (HTREEITEM p = m_model.GetParent(m_selected))
                SelectItem(p);
            break;
        case WXK_RIGHT:
            if (m_selected && !m_model.IsExpanded(m_selected) && m_model.HasButton(m_selected))
                Expand(m_selected, TVE_EXPAND);
            else if (HTREEITEM c = m_model.GetChild(m_selected))
                SelectItem(c);
            break;
        case WXK_ADD:
        case WXK_NUMPAD_ADD:
            if (m_selected) Expand(m_selected, TVE_EXPAND);
            break;
        case WXK_SUBTRACT:
        case WXK_NUMPAD_SUBTRACT:
            if (m_selected) Expand(m_selected, TVE_COLLAPSE);
            break;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            if (m_selected) SendTreeEvent(wxEVT_SKINTREE_ITEM_ACTIVATED, m_selected);
            break;
        default:
            // Unused keys are passed on, so that other handlers can still act on them.
            e.Skip();
            return;
    }
    UpdateThumbs();
}

void CSkinTreeCtrl::PrepareContextMenu(const wxPoint& client) {
    // This position stands for a menu opened from the keyboard, which belongs to the current
    // selection and so leaves it alone.
    if (client == wxDefaultPosition) return;
    if (HTREEITEM item = HitTest(client)) SelectItem(item);
}

void CSkinTreeCtrl::OnLeftDown(wxMouseEvent& e) {
    UINT flags = 0;
    const HTREEITEM item = HitTest(e.GetPosition(), &flags);
    if (!item) return;
    // A press on the button only opens or closes. It neither selects nor records a pressed item,
    // so no drag can start from it.
    if (flags & TVHT_ONITEMBUTTON) {
        Expand(item, TVE_TOGGLE);
        return;
    }
    SelectItem(item);
    m_pressItem = item;
    m_pressPoint = e.GetPosition();
    SendTreeEvent(wxEVT_SKINTREE_ITEM_CLICKED, item);
}

void CSkinTreeCtrl::OnLeftDClick(wxMouseEvent& e) {
    UINT flags = 0;
    const HTREEITEM item = HitTest(e.GetPosition(), &flags);
    if (!item) return;
    // The second press of a quick pair arrives as a double click, so the button has to toggle here
    // too or every other fast click would be lost.
    if (flags & TVHT_ONITEMBUTTON) {
        Expand(item, TVE_TOGGLE);
        return;
    }
    SelectItem(item);
    if (m_model.HasButton(item)) Expand(item, TVE_TOGGLE);
    SendTreeEvent(wxEVT_SKINTREE_ITEM_ACTIVATED, item);
}

void CSkinTreeCtrl::OnMouse(wxMouseEvent& e) {
    const wxEventType t = e.GetEventType();
    // During a drag only motion and the left release count. Other events are dropped, so no click
    // can change the selection halfway.
    if (m_dragging) {
        if (t == wxEVT_MOTION)
            DragMove(e.GetPosition());
        else if (t == wxEVT_LEFT_UP)
            EndDrag();
        return;
    }
    if (t == wxEVT_LEFT_DOWN) {
        SetFocus();
        // Cleared first because OnLeftDown returns without setting it for a press on empty space
        // or on a button.
        m_pressItem = 0;
        OnLeftDown(e);
    } else if (t == wxEVT_LEFT_DCLICK) {
        SetFocus();
        OnLeftDClick(e);
    } else if (t == wxEVT_RIGHT_DOWN) {
        SetFocus();
        if (HTREEITEM item = HitTest(e.GetPosition())) SelectItem(item);
        e.Skip();
    } else if (t == wxEVT_MOTION) {
        if (e.LeftIsDown() && m_pressItem) {
            const wxPoint d = e.GetPosition() - m_pressPoint;
            // A movement of 4 pixels is still a click and 5 on either axis starts the drag, so a
            // shaky hand does not move items.
            if (std::abs(d.x) > 4 || std::abs(d.y) > 4) StartDrag(m_pressItem);
        }
    } else if (t == wxEVT_LEFT_UP) {
        m_pressItem = 0;
    }
}

bool CSkinTreeCtrl::CanDropOn(HTREEITEM dragged, HTREEITEM target) {
    if (!target || !dragged || target == dragged) return false;
    // Under its own branch the item would delete itself with the source.
    if (m_model.IsInSubtree(target, dragged)) return false;
    // Without a callback from the owner nothing accepts a drop.
    return m_canDropCallback && m_canDropCallback(this, dragged, target) != 0;
}

void CSkinTreeCtrl::StartDrag(HTREEITEM item) {
    // Cleared even if the drag is then refused, so the owner is asked once per press and not on
    // every further motion.
    m_pressItem = 0;
    if (!m_bDragEnabled || !m_canDragCallback || !m_canDragCallback(this, item)) return;
    m_dragged = item;
    m_dropTarget = 0;
    // The drag picture: the item's image and text.
    wxClientDC probe(this);
    probe.SetFont(GetFont());
    const wxString text = WxFromUtf8(GetItemText(item));
    // The text starts at 20, and 4 pixels remain after it: a text 100 wide gives a picture of 124,
    // and 320 is the limit.
    const int w = std::min(320, 24 + probe.GetTextExtent(text).x), h = kItemHeight;
    wxBitmap bmp(w, h, 24);
    {
        // The block ends the memory DC and so releases the bitmap before the drag image takes it.
        wxMemoryDC dc(bmp);
        const CSkinScheme& scheme = GetSkinScheme();
        dc.SetBackground(wxBrush(ToWxColour(scheme.ground)));
        dc.Clear();
        const CTreeItemData* d = m_model.Get(item);
        if (m_images && d->image >= 0 && d->image < m_images->GetImageCount())
            m_images->Draw(d->image, dc, 0, (h - m_images->GetSize().y) / 2,
                           wxIMAGELIST_DRAW_TRANSPARENT);
        dc.SetFont(GetFont());
        dc.SetTextForeground(ToWxColour(scheme.text));
        dc.DrawText(text, 20, (h - dc.GetCharHeight()) / 2);
    }
    m_dragging = true;
    BeginDragImage(bmp, wxPoint(5, 5));
    // With the mouse captured, motion and the release still arrive when the cursor is outside the
    // tree.
    if (!HasCapture()) CaptureMouse();
}

void CSkinTreeCtrl::DragMove(const wxPoint& client) {
    MoveDragImage(ClientToScreen(client));
    const HTREEITEM over = GetClientRect().Contains(client) ? HitTest(client) : 0;
    // Off every item the last target and its highlight stay.
    if (!over) return;
    const int row = m_model.RowOf(over);
    const int step = TreeEdgeScroll(GetTopIndex(), GetVisibleCount(), row, GetRowCount());
    if (step) SkinScroll(wxVERTICAL, step < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    if (CanDropOn(m_dragged, over)) {
        SetCursor(wxNullCursor);
        SelectDropTarget(over);
        m_dropTarget = over;
    } else {
        SetCursor(LoadResourceCursor(IDC_NO));
        SelectDropTarget(0);
        // The dragged item as its own target means no drop: EndDrag refuses equal handles. Thus a
        // release over a forbidden item does not fall back on an earlier target.
        m_dropTarget = m_dragged;
    }
}

void CSkinTreeCtrl::EndDrag() {
    m_dragging = false;
    EndDragImage();
    if (HasCapture()) ReleaseMouse();
    SetCursor(wxNullCursor);
    SelectDropTarget(0);
    // The handles are copied and cleared first, so that handlers run by Expand and CopyItem find
    // no drag in progress.
    const HTREEITEM dragged = m_dragged, target = m_dropTarget;
    m_dragged = m_dropTarget = 0;
    // Checked again, as the tree may have changed since the last motion set the target.
    if (target && dragged && target != dragged && m_model.Exists(target) &&
        m_model.Exists(dragged) && !m_model.IsInSubtree(target, dragged)) {
        // Opened before the copy, so that children filled in by the owner on opening come first
        // and the moved item ends up last.
        Expand(target, TVE_EXPAND);
        if (HTREEITEM moved = CopyItem(dragged, target, TVI_LAST)) SelectItem(moved);
    }
}

// Gives up the drag without a drop. The capture is already gone, so unlike EndDrag this must not
// release it.
void CSkinTreeCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (!m_dragging) return;
    m_dragging = false;
    EndDragImage();
    SetCursor(wxNullCursor);
    SelectDropTarget(0);
    m_dragged = m_dropTarget = 0;
}

// Moves a branch by copying it and deleting the source, so the result is a new handle. The new
// parent must lie outside the source's branch, or it would go with it; EndDrag checks this before
// calling.
HTREEITEM CSkinTreeCtrl::CopyItem(HTREEITEM source, HTREEITEM newParent, HTREEITEM after) {
    if (!m_model.Exists(source)) return 0;
    const HTREEITEM item = m_model.CopyBranch(source, newParent, after);
    if (!item) return 0;
    // Called while both branches exist, so the owner can carry over whatever it keeps under the
    // old handle.
    if (m_movedCallback) m_movedCallback(this, source, item, newParent);
    const bool wasSelected = m_model.IsInSubtree(m_selected, source);
    DeleteItem(source);
    if (wasSelected) m_selected = 0;
    ItemsChanged();
    return item;
}

void LayoutSkinTreeIn(CSkinTreeCtrl* tree, const wxSize& area) {
    if (!tree || !tree->GetHScrollBar() || !tree->GetVScrollBar()) return;
    // A pane not laid out yet has no area: no size below nothing is asked.
    int width = std::max(0, area.x), height = std::max(0, area.y);
    const BOOL oldH = tree->m_bHScrollShown;
    // Both bars are taken away and the tree gets the whole area first, so that the need for them
    // is judged from the full size.
    tree->m_bHScrollShown = tree->m_bVScrollShown = FALSE;
    tree->SetSize(0, 0, width, height);
    if (tree->NeedsScrollBar(wxHORIZONTAL)) {
        tree->m_bHScrollShown = TRUE;
        height -= 12;
    }
    // With an area of 200 by 300, a newly shown horizontal bar leaves 200 by 288, and the vertical
    // need is judged at that height. If that bar is needed too, the tree ends at 188 by 288.
    if (tree->m_bHScrollShown != oldH) tree->SetSize(0, 0, width, std::max(0, height));
    if (tree->NeedsScrollBar(wxVERTICAL)) {
        tree->m_bVScrollShown = TRUE;
        width -= 12;
    }
    tree->SetSize(0, 0, std::max(0, width), std::max(0, height));
    tree->GetHScrollBar()->Show(tree->m_bHScrollShown != FALSE);
    tree->GetVScrollBar()->Show(tree->m_bVScrollShown != FALSE);
    // Placed last, once the tree has its final size and both bars are shown or hidden.
    tree->RepositionScrollBars();
}
