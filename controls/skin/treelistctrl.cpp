/*
 * Shows a tree whose rows carry one text per column, with check boxes, a header and an in-place
 * edit. CTreeListCtrl keeps a CTreeListItem record for each row it inserts and stores its address
 * as the row's item data; CCheckTreeCtrl asks its owner for that record when it paints a row or
 * looks for a cut text. Check states live in the tree model, which spreads a change to rows below
 * and folders above. Column widths come from the header and feed drawing, tooltips and scroll
 * range. CreateParts must run before columns or rows are added, because those calls use the child
 * windows unchecked.
 */
#include "controls/skin/treelistctrl.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/art/colorhelpers.h"
#include "controls/markup/wxtext.h"
#include "controls/toolkit/commandids.h"
#include "controls/toolkit/controlevents.h"
#include "core/app/commands.h"

namespace {

// Works on a half-open range [a, b), so a text of blanks alone ends with a == b and gives an empty
// string. Blanks inside the text stay.
std::string TrimBlanks(const std::string& s) {
    size_t a = 0, b = s.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

}  // namespace

// Skips n separators, then takes everything up to the next one. With "A", "B", "C" joined, n = 1
// finds the first separator at 1, starts at 2, ends at 3 and returns "B". A column past the last
// stored field is empty, not an error.
std::string CTreeListItem::GetColumnText(int n) const {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const size_t sep = m_texts.find(m_separator, start);
        if (sep == std::string::npos) return {};
        start = sep + 1;
    }
    const size_t end = m_texts.find(m_separator, start);
    return m_texts.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The text is stored as given, so it must not contain the separator byte, or it would split and
// shift the columns after it.
void CTreeListItem::SetColumnText(int n, const std::string& text) {
    if (n < 0) return;
    int fields = 1 + static_cast<int>(std::count(m_texts.begin(), m_texts.end(), m_separator));
    // Missing fields are added first, so the search below finds a separator at each step. Writing
    // column 2 of "A" appends two separators, and start then lands on 3, the end of the string,
    // where replace may still insert.
    while (fields <= n) {
        m_texts += m_separator;
        ++fields;
    }
    size_t start = 0;
    for (int i = 0; i < n; ++i) start = m_texts.find(m_separator, start) + 1;
    const size_t end = m_texts.find(m_separator, start);
    m_texts.replace(start, end == std::string::npos ? std::string::npos : end - start, text);
}

CCheckTreeCtrl::CCheckTreeCtrl(wxWindow* parent, wxWindowID id, CTreeListCtrl* owner)
    : CSkinTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                    TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS |
                        TVS_CHECKBOXES | TVS_FULLROWSELECT),
      m_pOwner(owner) {
    m_bDragEnabled = FALSE;
    m_bContextMenuEnabled = TRUE;
    SetContextMenu(258, 11);
    Bind(wxEVT_MOTION, &CCheckTreeCtrl::OnMotion, this);
    // Forgetting the tip here lets OnMotion set it again when the mouse comes back to the same
    // cell.
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        e.Skip();
        m_tip.clear();
        UnsetToolTip();
    });
}

// Repeats the cell geometry of DrawItemLabel and DrawItemText; a change to the offsets there must
// be made here too, or the tooltip will disagree with what is painted.
wxString CCheckTreeCtrl::GetCutTextAt(const wxPoint& p) {
    const HTREEITEM item = HitTest(p);
    CTreeListItem* rec = item && m_pOwner ? m_pOwner->GetRecord(item) : nullptr;
    wxRect row, label;
    if (!rec || !GetItemRect(item, &row, false) || !GetItemRect(item, &label, true))
        return wxString();
    // The cells as the row draws them (DrawItemLabel), each less its free
    // last 6 pixels.
    const int columns = m_pOwner->GetColumnCount();
    const int first = m_pOwner->GetColumnWidth(0);
    int left = label.x;
    // With several columns, a label that starts beyond column 0 is pulled back to the column's
    // right border. With a first column of 30 and a label at 40, x is 32 and right is 30, so
    // column 0 matches no point and column 1 still starts at 30.
    if (columns > 1) left = std::min(left, row.x + first);
    int x = left + 2, right = row.x + first;
    for (int i = 0; i < columns; ++i) {
        if (i > 0) {
            x = right;
            right = x + m_pOwner->GetColumnWidth(i);
        }
        if (p.x < x || p.x >= right) continue;
        const wxString text = WxFromUtf8(rec->GetColumnText(i));
        wxClientDC dc(this);
        // Bold rows are wider, so the text is measured in the font it is painted with.
        dc.SetFont(rec->m_bBold ? GetFont().Bold() : GetFont());
        // A cell from 42 to 100 has 100 - 42 - 6 = 52 pixels for text: a text 53 wide is returned
        // for the tooltip, one of 52 is not.
        return dc.GetTextExtent(text).x > right - x - 6 ? text : wxString();
    }
    return wxString();
}

void CCheckTreeCtrl::OnMotion(wxMouseEvent& e) {
    e.Skip();
    const wxString tip = e.Dragging() ? wxString() : GetCutTextAt(e.GetPosition());
    // Mouse moves within one cell stop here, so the tooltip is not set anew at each of them.
    if (tip == m_tip) return;
    m_tip = tip;
    if (tip.empty())
        UnsetToolTip();
    else
        SetToolTip(tip);
}

// Returns false for an unknown item. State 0 takes the box away and is stored without being spread
// to other rows, while 1 (clear), 2 (mixed) and 3 (checked) are passed on.
bool CCheckTreeCtrl::SetCheckState(HTREEITEM item, UINT state, UINT mask, BOOL propagateDown) {
    if (!GetModel().Exists(item)) return false;
    // The check number sits in bits 12 to 15 of the state, so 0x3000 becomes 3.
    const int check = static_cast<int>((state & mask & TVIS_STATEIMAGEMASK) >> 12);
    if (mask & TVIS_STATEIMAGEMASK) GetModel().SetCheck(item, check);
    if ((state & mask) >= 0x1000) {
        if (propagateDown) PropagateDown(item, check);
        PropagateUp(item, check);
    }
    Refresh(false);
    return true;
}

void CCheckTreeCtrl::CollectCheckedItems(std::vector<HTREEITEM>& out, HTREEITEM parent) const {
    GetModel().CollectChecked(parent, out);
}

// The model changes the row, the leaves below and the folders above in one go, so the whole tree
// is repainted rather than one row.
void CCheckTreeCtrl::ToggleCheck(HTREEITEM item) {
    GetModel().ToggleCheck(item);
    Refresh(false);
}

void CCheckTreeCtrl::OnOffsetsChanged() {
    // The header scrolls with the columns below it.
    if (m_pOwner && m_pOwner->GetHeader()) m_pOwner->GetHeader()->SetXOffset(GetXOffset());
}

// Takes the wider of the tree's own content and the columns, so that columns reaching past the
// labels can still be scrolled into view.
int CCheckTreeCtrl::GetContentWidth() {
    return std::max(CSkinTreeCtrl::GetContentWidth(), m_pOwner ? m_pOwner->GetTotalWidth() : 0);
}

// The rect is a copy, so narrowing it does not touch the caller's. A column of 6 pixels or less,
// or a negative width, draws nothing.
void CCheckTreeCtrl::DrawItemText(wxDC& dc, const wxString& text, wxRect rect, int width,
                                  int align) {
    // The last 6 pixels of a column stay free; a text that does not fit is cut.
    rect.width = width - 6;
    if (text.empty() || rect.width <= 0) return;
    const int flag = align == HDF_ALIGN_RIGHT    ? wxALIGN_RIGHT
                     : align == HDF_ALIGN_CENTER ? wxALIGN_CENTER_HORIZONTAL
                                                 : wxALIGN_LEFT;
    // DrawLabel does not cut by itself; the clip keeps a long text out of the next column.
    dc.SetClippingRegion(rect);
    dc.DrawLabel(text, rect, flag | wxALIGN_CENTER_VERTICAL);
    dc.DestroyClippingRegion();
}

// Paints the highlight from the label to the end of the last column, then one text per column. A
// row without a record is left unpainted.
void CCheckTreeCtrl::DrawItemLabel(wxDC& dc, HTREEITEM item, const wxRect& label, const wxRect& row,
                                   bool selected, bool hilite) {
    CTreeListItem* rec = m_pOwner ? m_pOwner->GetRecord(item) : nullptr;
    if (!rec) return;
    const int columns = m_pOwner->GetColumnCount();
    const int first = m_pOwner->GetColumnWidth(0);
    int left = label.x;
    if (columns > 1) left = std::min(left, row.x + first);
    const wxRect rowRect(left, row.y, row.x + m_pOwner->GetTotalWidth() - left, row.height);
    // 0xFF000000 marks "no colour set". An RGB COLORREF has a zero top byte, so black (0) remains
    // usable as a real colour.
    wxColour text = rec->m_textColour != 0xFF000000
                        ? ToWxColour(rec->m_textColour)
                        : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    if (selected || hilite) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
        dc.DrawRectangle(rowRect);
        if (HasFocus()) {
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.SetPen(
                wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT), 1, wxPENSTYLE_DOT));
            dc.DrawRectangle(rowRect);
        }
        // The highlight colour wins over the row's own, which might be unreadable on the selection
        // background.
        text = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    }
    dc.SetFont(rec->m_bBold ? GetFont().Bold() : GetFont());
    dc.SetTextForeground(text);
    // Column 0 starts 2 pixels after the label's left edge and ends at the column border; the
    // other columns start right at their border. If the border lies left of x0, the width is
    // negative and DrawItemText skips the cell.
    const int x0 = rowRect.x + 2;
    DrawItemText(dc, WxFromUtf8(rec->GetColumnText(0)),
                 wxRect(x0, row.y, row.x + first - x0, row.height), row.x + first - x0,
                 m_pOwner->GetColumnAlign(0));
    int x = row.x + first;
    for (int i = 1; i < columns; ++i) {
        const int w = m_pOwner->GetColumnWidth(i);
        DrawItemText(dc, WxFromUtf8(rec->GetColumnText(i)), wxRect(x, row.y, w, row.height), w,
                     m_pOwner->GetColumnAlign(i));
        x += w;
    }
    // The DC is shared with the caller, so a bold font must not stay selected for what is drawn
    // next.
    dc.SetFont(GetFont());
}

// A press on the box toggles and selects and does not reach the base class; a press on the rest of
// a row does. The hit flags are stored first, so they are up to date for a miss as well.
void CCheckTreeCtrl::OnLeftDown(wxMouseEvent& e) {
    UINT flags = 0;
    const HTREEITEM item = HitTest(e.GetPosition(), &flags);
    m_lastHitFlags = flags;
    if (!item) return;
    if (flags & TVHT_ONITEMSTATEICON) {
        // One toggle per click: the box changes here and nowhere else.
        ToggleCheck(item);
        SelectItem(item);
        return;
    }
    CSkinTreeCtrl::OnLeftDown(e);
}

// On a row, the image number decides: 1 opens or closes the branch, 3 flips the check, others do
// nothing. Off the rows the base class handles the event.
void CCheckTreeCtrl::OnLeftDClick(wxMouseEvent& e) {
    UINT flags = 0;
    const HTREEITEM item = HitTest(e.GetPosition(), &flags);
    m_lastHitFlags = flags;
    const UINT onRow = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT |
                       TVHT_ONITEMSTATEICON;
    if (!item || !(flags & onRow)) {
        CSkinTreeCtrl::OnLeftDClick(e);
        return;
    }
    int image = 0;
    GetItemImage(item, &image, nullptr);
    if (image == 1) {
        Expand(item, TVE_TOGGLE);
        // Opening a branch changes the number of visible rows, and with it the need for scroll
        // bars.
        if (m_pOwner) m_pOwner->RecalcLayout();
    } else if (image == 3) {
        ToggleCheck(item);
    }
}

void CCheckTreeCtrl::HandleKey(wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_SPACE) {
        const HTREEITEM sel = GetSelectedItem();
        // Check 0 means the row has no box, so Space leaves it alone. The key is consumed even
        // then and does not reach the base class.
        if (sel && GetModel().GetCheck(sel) != 0) ToggleCheck(sel);
        return;
    }
    CSkinTreeCtrl::HandleKey(e);
}

// A command is greyed out just when an image 3 row already has the state it would set. On other
// rows both stay enabled, as the rows below may differ from each other.
void CCheckTreeCtrl::UpdateContextMenu(wxMenu& menu) {
    const HTREEITEM sel = GetSelectedItem();
    int image = 0;
    GetItemImage(sel, &image, nullptr);
    const int check = GetModel().GetCheck(sel);
    if (wxMenuItem* m = menu.FindItem(WxIdFromCommand(ID_CHECK_SELECT)))
        m->Enable(!(image == 3 && check == 3));
    if (wxMenuItem* m = menu.FindItem(WxIdFromCommand(ID_CHECK_UNSELECT)))
        m->Enable(!(image == 3 && check != 3));
}

// Sets a fixed state instead of flipping it: 3 for select, 1 for unselect. An image 3 row also
// updates the folders above through SetCheckState; another row hands the state to the image 3 rows
// below it.
void CCheckTreeCtrl::OnContextCommand(UINT cmd) {
    const HTREEITEM sel = GetSelectedItem();
    if (!sel || (cmd != ID_CHECK_SELECT && cmd != ID_CHECK_UNSELECT)) return;
    const bool on = cmd == ID_CHECK_SELECT;
    int image = 0;
    GetItemImage(sel, &image, nullptr);
    if (image == 3)
        SetCheckState(sel, on ? 0x3000 : 0x1000, TVIS_STATEIMAGEMASK, TRUE);
    else
        PropagateDown(sel, on ? 3 : 1);
    Refresh(false);
}

CTreeListCtrl::CTreeListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE) {
    SetBackgroundColour(wxColour(0xC0, 0xC0, 0xC0));
}

CTreeListCtrl::~CTreeListCtrl() {
    // The child windows are destroyed later, by the wxWindow base destructor. Clearing the pointer
    // keeps the tree's callbacks from reaching an owner whose members are already gone.
    if (m_tree) m_tree->m_pOwner = nullptr;
}

// Builds the child windows once; a second call returns at once. The parent window owns them, so
// nothing here deletes them.
void CTreeListCtrl::CreateParts() {
    if (m_tree) return;
    const wxSize s = GetClientSize();
    m_header = new CSkinHeaderCtrl(this, 370, m_headerHeight);
    m_header->SetSize(0, 0, s.x, m_headerHeight);
    // While the divider moves, the widths are summed again and the tree repainted, so the columns
    // follow the mouse.
    m_header->onTrack = [this](int, int, bool done) {
        RecalcColumnsWidth();
        m_tree->Refresh(false);
        // The tree is laid out again once the divider is let go.
        if (done) CallAfter([this] { RecalcLayout(); });
    };
    m_tree = new CCheckTreeCtrl(this, 373, this);
    m_tree->SetSize(0, m_headerHeight, s.x, s.y - m_headerHeight);
    m_tree->InitSkin();
    m_tree->Bind(wxEVT_SKINTREE_SEL_CHANGED, &CTreeListCtrl::OnTreeSelChanged, this);
    m_tree->Bind(wxEVT_WM_TREE_ITEM_EXPANDED, &CTreeListCtrl::OnTreeExpanded, this);
    m_tree->Bind(wxEVT_WM_TREE_ITEM_COLLAPSED, &CTreeListCtrl::OnTreeExpanded, this);
    UpdateScrollBars(s.x, s.y - m_headerHeight);
    m_edit = new wxTextCtrl(this, 375, wxString(), wxPoint(0, 0), wxSize(100, 16),
                            wxTE_PROCESS_ENTER | wxBORDER_SIMPLE);
    m_edit->Hide();
    m_edit->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        // The native text control needs the focus event too, so it must be skipped.
        e.Skip();
        EndEdit();
    });
    m_edit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndEdit(); });
}

// A width of -1 stands for the default of 100 pixels.
int CTreeListCtrl::InsertColumn(int index, const wxString& text, int align, int width) {
    CHeaderColumn c;
    c.text = text;
    c.align = align;
    c.width = width == -1 ? 100 : width;
    const int at = m_header->InsertColumn(index, c);
    ++m_columnCount;
    RecalcColumnsWidth();
    Refresh(false);
    return at;
}

// m_totalWidth is a cached sum: whatever changes a column's width must call this, or highlight,
// edit width and scroll range go stale.
void CTreeListCtrl::RecalcColumnsWidth() {
    m_totalWidth = m_header ? m_header->GetTotalWidth() : 0;
}

int CTreeListCtrl::GetColumnAlign(int index) const {
    const CHeaderColumn* c = m_header ? m_header->GetColumn(index) : nullptr;
    return c ? c->align : HDF_ALIGN_LEFT;
}

// An unknown column has width 0, which makes DrawItemText draw nothing for it.
int CTreeListCtrl::GetColumnWidth(int index) const {
    const CHeaderColumn* c = m_header ? m_header->GetColumn(index) : nullptr;
    return c ? c->width : 0;
}

// The item data is compared with the known records before use and is not dereferenced here, so a
// value that is no longer in m_records gives null. The pointer returned stays valid until the row
// is deleted.
CTreeListItem* CTreeListCtrl::GetRecord(HTREEITEM item) const {
    auto* rec = reinterpret_cast<CTreeListItem*>(m_tree ? m_tree->GetItemData(item) : 0);
    return rec && m_records.count(rec) ? rec : nullptr;
}

// The tree row itself gets an empty text; the column texts live in the record and are painted by
// DrawItemLabel. New rows start with a clear box (1). If the tree refuses the row, the record is
// freed on return.
HTREEITEM CTreeListCtrl::InsertItem(const std::string& text, int image, int selectedImage,
                                    HTREEITEM parent, HTREEITEM after) {
    auto rec = std::make_unique<CTreeListItem>();
    rec->SetText(text);
    if (CTreeListItem* p = GetRecord(parent)) p->m_bHasChildren = TRUE;
    const HTREEITEM item = m_tree->InsertItem(std::string(), image, selectedImage, parent, after);
    if (!item) return 0;
    m_tree->SetItemData(item, reinterpret_cast<LPARAM>(rec.get()));
    m_tree->GetModel().SetCheck(item, 1);
    // std::move is just a cast; the pointer changes hands inside emplace, after get() has been
    // evaluated for the key.
    m_records.emplace(rec.get(), std::move(rec));
    return item;
}

void CTreeListCtrl::SetItemText(HTREEITEM item, int column, const std::string& text) {
    if (CTreeListItem* rec = GetRecord(item)) {
        rec->SetColumnText(column, text);
        m_tree->Refresh(false);
    }
}

std::string CTreeListCtrl::GetItemText(HTREEITEM item, int column) const {
    const CTreeListItem* rec = GetRecord(item);
    return rec ? rec->GetColumnText(column) : std::string();
}

void CTreeListCtrl::SetItemId(HTREEITEM item, int id) {
    if (CTreeListItem* rec = GetRecord(item)) rec->m_id = id;
}

int CTreeListCtrl::GetItemId(HTREEITEM item) const {
    const CTreeListItem* rec = GetRecord(item);
    return rec ? rec->m_id : 0;
}

// Returns the first match, a parent before its children. Rows without an id of their own have 0,
// so searching for 0 finds the first such row. The out pointer may be null.
BOOL CTreeListCtrl::FindItemById(HTREEITEM parent, int id, HTREEITEM* out) const {
    for (HTREEITEM c : m_tree->GetModel().GetChildren(parent)) {
        int image = 0;
        m_tree->GetItemImage(c, &image, nullptr);
        if (image == 3) continue;
        if (GetItemId(c) == id) {
            if (out) *out = c;
            return TRUE;
        }
        if (FindItemById(c, id, out)) return TRUE;
    }
    return FALSE;
}

// Deletes the row and inserts it anew, so the returned handle replaces the old one, which is no
// longer valid. Texts, id, colour, images and check state are carried over.
HTREEITEM CTreeListCtrl::MoveItem(HTREEITEM item, HTREEITEM newParent, HTREEITEM after) {
    CTreeListItem* rec = GetRecord(item);
    if (!rec || m_tree->GetChildCount(item) > 0) return 0;
    // Into its own branch is no move at all.
    if (m_tree->GetModel().IsInSubtree(newParent, item)) return 0;
    int image = 0, sel = 0;
    m_tree->GetItemImage(item, &image, &sel);
    const UINT state = m_tree->GetItemState(item, TVIS_STATEIMAGEMASK);
    // A copy is needed because DeleteItem frees the record.
    CTreeListItem copy = *rec;
    if (CTreeListItem* p = GetRecord(newParent)) p->m_bHasChildren = TRUE;
    DeleteItem(item);
    const HTREEITEM moved = InsertItem(std::string(), image, sel, newParent, after);
    if (!moved) return 0;
    *GetRecord(moved) = copy;
    m_tree->SetItemState(moved, state, TVIS_STATEIMAGEMASK);
    return moved;
}

// Walks the given row and its following siblings, so callers pass the first child of a branch, not
// its top. The rows stay in the tree; just their records are freed.
void CTreeListCtrl::FreeSubtreeData(HTREEITEM first) {
    for (HTREEITEM i = first; i; i = m_tree->GetNextSiblingItem(i)) {
        if (HTREEITEM c = m_tree->GetChildItem(i)) FreeSubtreeData(c);
        if (CTreeListItem* rec = GetRecord(i)) {
            // The data is cleared before the record goes, so the row keeps no dangling address.
            m_tree->SetItemData(i, 0);
            m_records.erase(rec);
        }
    }
}

// Frees the records of the whole branch, then removes the rows, updates the parent's
// m_bHasChildren and moves the selection to the parent if there is one.
BOOL CTreeListCtrl::DeleteItem(HTREEITEM item) {
    CTreeListItem* rec = GetRecord(item);
    if (!rec) return FALSE;
    if (HTREEITEM c = m_tree->GetChildItem(item)) FreeSubtreeData(c);
    m_records.erase(rec);
    // Parent and branch membership are looked up while the row still exists. An edit open inside
    // the branch loses its row here, and EndEdit then reports handle 0.
    const HTREEITEM parent = m_tree->GetParentItem(item);
    if (m_hEditItem && m_tree->GetModel().IsInSubtree(m_hEditItem, item)) m_hEditItem = 0;
    const BOOL ok = m_tree->DeleteItem(item) ? TRUE : FALSE;
    if (CTreeListItem* p = GetRecord(parent)) p->m_bHasChildren = m_tree->GetChildCount(parent) > 0;
    if (parent) m_tree->SelectItem(parent);
    return ok;
}

void CTreeListCtrl::EditItem(HTREEITEM item) {
    if (!item || !GetRecord(item)) return;
    // Scrolling comes first, since it moves the label whose rectangle is read next.
    m_tree->EnsureVisible(item);
    wxRect label;
    if (!m_tree->GetItemRect(item, &label, true)) return;
    m_hEditItem = item;
    // The edit is a child of this control, not of the tree, so the tree's position is added to the
    // label's coordinates.
    const wxPoint treeTop = m_tree->GetPosition();
    const int x = treeTop.x + label.x + 1;
    // The edit ends at the tree's right edge or the last column, whichever comes first. With a
    // tree 300 wide at x 0, 250 pixels of columns and a scroll offset of 40, right is 210; a label
    // at 50 gives x 51 and a width of 158.
    const int right = std::min(treeTop.x + m_tree->GetClientSize().x,
                               treeTop.x + m_totalWidth - m_tree->GetXOffset());
    m_edit->ChangeValue(WxFromUtf8(GetItemText(item, 0)));
    m_edit->SetSize(x, treeTop.y + label.y + 1, std::max(20, right - x - 1),
                    std::max(12, label.height));
    m_edit->Show();
    m_edit->Raise();
    m_edit->SetFocus();
    m_edit->SelectAll();
}

// Reports the trimmed text and the row handle; it does not write to the record, so renaming is up
// to the handler. The event is sent for an empty or unchanged text too.
void CTreeListCtrl::EndEdit() {
    if (m_endingEdit || !m_edit->IsShown()) return;
    // Hiding the focused edit can raise its focus-loss event, which calls this method again; the
    // flag stops that second run.
    m_endingEdit = true;
    const std::string text = TrimBlanks(m_edit->GetValue().utf8_string());
    m_edit->Hide();
    wxCommandEvent ev(wxEVT_TREELIST_EDIT_DONE, GetId());
    ev.SetEventObject(this);
    ev.SetInt(TREELIST_EDIT_DONE);
    ev.SetString(WxFromUtf8(text));
    ev.SetExtraLong(static_cast<long>(m_hEditItem));
    GetEventHandler()->ProcessEvent(ev);
    m_endingEdit = false;
    if (m_tree) m_tree->SetFocus();
}

void CTreeListCtrl::RecalcLayout() {
    const wxSize s = GetClientSize();
    UpdateScrollBars(s.x, s.y - m_headerHeight);
}

// Width and height are the area below the header. Horizontal is settled first, because its bar
// takes 12 pixels of height and may make a vertical one necessary. An area of 300 x 200 that needs
// both leaves the tree 288 x 188.
void CTreeListCtrl::UpdateScrollBars(int width, int height) {
    if (!m_tree || !m_tree->GetHScrollBar() || !m_tree->GetVScrollBar()) return;
    const BOOL oldH = m_tree->m_bHScrollShown;
    m_tree->m_bHScrollShown = m_tree->m_bVScrollShown = FALSE;
    m_tree->SetSize(width, height);
    if (m_tree->NeedsScrollBar(wxHORIZONTAL)) {
        m_tree->GetHScrollBar()->Show();
        m_tree->m_bHScrollShown = TRUE;
        height -= 12;
    } else {
        m_tree->GetHScrollBar()->Hide();
    }
    if (m_tree->m_bHScrollShown != oldH) m_tree->SetSize(width, height);
    if (m_tree->NeedsScrollBar(wxVERTICAL)) {
        m_tree->GetVScrollBar()->Show();
        m_tree->m_bVScrollShown = TRUE;
        width -= 12;
    } else {
        m_tree->GetVScrollBar()->Hide();
    }
    m_tree->SetSize(width, height);
    m_header->SetSize(GetClientSize().x, m_headerHeight);
    // The bars are placed once the tree has its final size.
    m_tree->RepositionScrollBars();
    m_tree->Refresh();
}

void CTreeListCtrl::OnTreeExpanded(wxCommandEvent& e) {
    RecalcLayout();
    e.Skip();
}

// Sends the tree's selection change on under this control's own id and event type, so a parent
// need not know the inner tree.
void CTreeListCtrl::OnTreeSelChanged(wxCommandEvent& e) {
    wxCommandEvent ev(wxEVT_TREELIST_SELCHANGED, GetId());
    ev.SetEventObject(this);
    ev.SetExtraLong(e.GetExtraLong());
    ev.SetInt(e.GetInt());
    GetEventHandler()->ProcessEvent(ev);
    e.Skip();
}
