/*
 * Shows a chosen folder in a drawn box and lets the user pick another from a popup tree. LoadTree
 * parses the mark-up and gives each row a pointer to its node; the tree's mouse and key handlers
 * call back into the box, where AcceptTreeSelection moves the selected row into the text and
 * closes the popup. m_bDropDownShown ties the parts together: it drives the toggle in
 * ShowDropDown, the drawing, and the difference between a close by the box and one by a press
 * outside.
 */
#include "controls/skin/treecombobox.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <chrono>

#include "controls/art/colorhelpers.h"
#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/toolkit/controlevents.h"

namespace {

class CTreeComboPopup : public wxPopupTransientWindow {
public:
    explicit CTreeComboPopup(wxWindow* parent) : wxPopupTransientWindow(parent, wxBORDER_SIMPLE) {}
    std::function<void()> onDismiss;

protected:
    void OnDismiss() override {
        if (onDismiss) onDismiss();
    }
};

std::chrono::steady_clock::time_point g_never{};

}  // namespace

// CR LF gives no empty line, because the LF finds cur already cleared: b, CR LF, A becomes A, CR
// LF, b. Lines past the 256th go before the sort, so their place in the text decides which are
// lost.
wxString SortLines(const wxString& text) {
    wxArrayString lines;
    wxString cur;
    for (wxUniChar c : text) {
        if (c == '\r' || c == '\n') {
            if (!cur.empty()) lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    while (lines.size() > 256) lines.pop_back();
    std::stable_sort(lines.begin(), lines.end(),
                     [](const wxString& a, const wxString& b) { return a.CmpNoCase(b) < 0; });
    wxString out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\r\n";
        out += lines[i];
    }
    return out;
}

CTreeComboTree::CTreeComboTree(wxWindow* parent, CTreeComboBox* owner)
    : CSkinTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                    TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS),
      m_pCombo(owner) {
    m_bDragEnabled = FALSE;
    Bind(wxEVT_MOTION, &CTreeComboTree::OnHover, this);
    Bind(wxEVT_WM_TREE_ITEM_EXPANDED, &CTreeComboTree::OnExpanded, this);
    Bind(wxEVT_WM_TREE_ITEM_COLLAPSED, &CTreeComboTree::OnExpanded, this);
}

void CTreeComboTree::OnHover(wxMouseEvent& e) {
    if (HTREEITEM item = HitTest(e.GetPosition())) SelectItem(item);
    e.Skip();
}

// Serves both events by asking for the branch's present state. Both image indexes are set alike,
// so hovering, which selects, does not change the picture.
void CTreeComboTree::OnExpanded(wxCommandEvent& e) {
    const HTREEITEM item = static_cast<HTREEITEM>(e.GetExtraLong());
    const int image = IsExpanded(item) ? 1 : 0;
    SetItemImage(item, image, image);
}

// Takes the item on the press. A press on an expand button, or on a branch while m_bAnyItem is
// off, goes to the base tree instead. After a choice the base is left out, as the drop-down has
// been closed.
void CTreeComboTree::OnLeftDown(wxMouseEvent& e) {
    UINT flags = 0;
    const HTREEITEM item = HitTest(e.GetPosition(), &flags);
    if (m_pCombo && item && !(flags & TVHT_ONITEMBUTTON)) {
        SelectItem(item);
        if (GetChildCount(item) == 0 || m_bAnyItem) {
            m_pCombo->AcceptTreeSelection();
            return;
        }
    }
    CSkinTreeCtrl::OnLeftDown(e);
}

void CTreeComboTree::HandleKey(wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) {
        if (m_pCombo) m_pCombo->HideDropDown();
    } else if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
        if (m_pCombo) m_pCombo->AcceptTreeSelection();
    } else {
        CSkinTreeCtrl::HandleKey(e);
    }
}

CTreeComboBox::CTreeComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, const wxString& text)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS), m_images(16, 16, true) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(MakeWxFont(GetDialogTextFont()));
    const wxSize c = GetClientSize();
    m_bMultiLine = c.y > 32;
    // Both widths end the edit at c.x - 18, where Draw starts the button: in a box 200 wide the
    // single-line edit covers 22 to 181 and the button starts at 182. The space on the left holds
    // the icon.
    const wxRect er =
        m_bMultiLine ? wxRect(2, 2, c.x - 20, c.y - 4) : wxRect(22, 4, c.x - 40, c.y - 8);
    wxString initial = text;
    initial.Replace(", ", "\r\n");
    m_edit = new wxTextCtrl(
        this, 1025, initial, er.GetPosition(), er.GetSize(),
        wxBORDER_NONE | wxTE_READONLY | wxTE_NOHIDESEL | (m_bMultiLine ? wxTE_MULTILINE : 0));
    m_edit->SetFont(GetFont());
    m_text = initial;
    m_edit->SetToolTip(initial);
    // The edit takes no typing: a key or a click there drops the tree down.
    m_edit->Bind(wxEVT_KEY_DOWN, &CTreeComboBox::OnKey, this);
    m_edit->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { ShowDropDown(); });
    Bind(wxEVT_KEY_DOWN, &CTreeComboBox::OnKey, this);
    Bind(wxEVT_PAINT, &CTreeComboBox::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CTreeComboBox::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click, so it needs the same handler to
    // count as a press.
    Bind(wxEVT_LEFT_DCLICK, &CTreeComboBox::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CTreeComboBox::OnLeftUp, this);

    auto* popup = new CTreeComboPopup(this);
    popup->onDismiss = [this] { OnPopupDismiss(); };
    m_popup = popup;
    m_tree = new CTreeComboTree(m_popup, this);
    if (m_bMultiLine) m_tree->m_bAnyItem = FALSE;
}

CTreeComboBox::~CTreeComboBox() {
    // The tree is destroyed with the child windows in the wxWindow destructor, after this body, so
    // it must no longer reach the box.
    if (m_tree) m_tree->m_pCombo = nullptr;
}

// Goes depth first, so a parent's row exists before its children's. The node passed in gets no row
// itself, which is why the mark-up's root element does not show. The row's data is a bare pointer
// into m_tagTree and holds only until the next parse.
void CTreeComboBox::InsertTagNodes(CTagNode* node, HTREEITEM parent) {
    for (const auto& child : node->GetChildren()) {
        std::string text = child->GetAttribute("name");
        if (text.empty()) text = child->m_strText;
        if (text.empty()) text = child->m_strName;
        const int image = child->GetChildren().empty() ? 2 : 0;
        const HTREEITEM item = m_tree->InsertItem(text, image, image, parent, TVI_LAST);
        m_tree->SetItemData(item, reinterpret_cast<LPARAM>(child.get()));
        InsertTagNodes(child.get(), item);
    }
}

void CTreeComboBox::LoadTree(const std::string& markup, UINT bitmapId) {
    m_images.RemoveAll();
    const wxImage strip = LoadResourceImage(bitmapId);
    if (strip.IsOk()) m_images.Add(wxBitmap(strip), *wxBLACK);
    m_tree->SetImageList(&m_images);
    // The rows go first, since their data points to nodes that Reset destroys.
    m_tree->DeleteAllItems();
    m_tree->m_tagTree.Reset();
    m_tree->m_tagTree.ParseWithWaitCursor(markup);
    InsertTagNodes(&m_tree->m_tagTree.GetRoot(), TVI_ROOT);
    if (HTREEITEM root = m_tree->GetRootItem()) {
        m_tree->SelectItem(root);
        m_tree->Expand(root, TVE_EXPAND);
    }
}

// Follows the tree's selection, not the text in the edit.
CTagNode* CTreeComboBox::GetSelectedNode() const {
    const HTREEITEM item = m_tree->GetSelectedItem();
    return item ? reinterpret_cast<CTagNode*>(m_tree->GetItemData(item)) : nullptr;
}

void CTreeComboBox::SetSelectionText(const wxString& text) {
    m_text = text;
    m_edit->ChangeValue(text);
    m_edit->SetToolTip(text);
    SetLabel(text);
}

void CTreeComboBox::AcceptTreeSelection() {
    const HTREEITEM item = m_tree->GetSelectedItem();
    if (!item) return;
    const wxString itemText = WxFromUtf8(m_tree->GetItemText(item));
    wxString text = itemText;
    long pos = -1;
    if (m_bMultiLine) {
        wxString cur = m_edit->GetValue();
        const int found = cur.Find(itemText);
        if (found != wxNOT_FOUND) {
            pos = found;
            text = cur;
        } else {
            // Exactly one CR LF then stands before the new entry; when the edit was empty, that
            // leading break is removed again below.
            while (!cur.empty() && wxString("\r\n ").Find(cur.Last()) != wxNOT_FOUND)
                cur.RemoveLast();
            cur += "\r\n" + itemText;
            while (!cur.empty() && (cur[0] == '\r' || cur[0] == '\n')) cur.erase(0, 1);
            if (m_bSortLines) cur = SortLines(cur);
            text = cur;
            pos = text.Find(itemText);
        }
    }
    SetSelectionText(text);
    int image = 0, sel = 0;
    m_tree->GetItemImage(item, &image, &sel);
    // An image index outside the list keeps the previous icon.
    if (image >= 0 && image < m_images.GetImageCount()) m_icon = m_images.GetBitmap(image);
    Refresh(false);
    HideDropDown();
    if (m_bMultiLine && pos >= 0) {
        long end = text.find("\r\n", pos);
        m_edit->SetSelection(pos, end == static_cast<long>(wxString::npos) ? text.length() : end);
    } else if (m_bMultiLine) {
        m_edit->SetSelection(text.rfind('\n') == wxString::npos ? 0 : text.rfind('\n') + 1,
                             text.length());
    } else {
        m_edit->SelectAll();
    }
    m_edit->SetFocus();
}

// One time is shared by all boxes of the program; the mouse test in ShowDropDown ties it to one
// box.
static std::chrono::steady_clock::time_point& LastDismiss() {
    static std::chrono::steady_clock::time_point t = g_never;
    return t;
}

void CTreeComboBox::ShowDropDown() {
    if (m_bDropDownShown) {
        HideDropDown();
        m_edit->SetFocus();
        return;
    }
    // The press that closed the tree from outside lands here too: it only closes.
    if (std::chrono::steady_clock::now() - LastDismiss() < std::chrono::milliseconds(250) &&
        GetScreenRect().Contains(wxGetMousePosition()))
        return;
    const wxSize s = GetSize();
    m_popup->SetSize(s.x, 220);
    m_tree->SetSize(0, 0, m_popup->GetClientSize().x, m_popup->GetClientSize().y);
    m_popup->Position(ClientToScreen(wxPoint(0, 0)), wxSize(0, s.y));
    m_bDropDownShown = true;
    m_popup->Popup(m_tree);
    Refresh(false);
}

void CTreeComboBox::HideDropDown() {
    if (!m_bDropDownShown) return;
    // Cleared before Dismiss, so a close by the box itself is not recorded as a press outside and
    // the tree can reopen at once.
    m_bDropDownShown = false;
    m_popup->Dismiss();
    Refresh(false);
}

void CTreeComboBox::OnPopupDismiss() {
    if (m_bDropDownShown) LastDismiss() = std::chrono::steady_clock::now();
    m_bDropDownShown = false;
    Refresh(false);
}

void CTreeComboBox::OnKey(wxKeyEvent& e) {
    // Up and Down on the box, and any key in its edit, drop the tree down;
    // the edit never takes typed text.
    const int k = e.GetKeyCode();
    if (e.GetEventObject() == m_edit || k == WXK_UP || k == WXK_DOWN) {
        // Tab must be let through, or the focus could not leave the edit by keyboard.
        if (k == WXK_TAB) {
            e.Skip();
            return;
        }
        ShowDropDown();
        return;
    }
    if (k == WXK_SPACE) return;
    e.Skip();
}

void CTreeComboBox::OnLeftDown(wxMouseEvent&) {
    m_bPressed = true;
    ShowDropDown();
}

void CTreeComboBox::OnLeftUp(wxMouseEvent&) {
    m_bPressed = false;
    Refresh(false);
}

void CTreeComboBox::Draw(wxDC& dc) {
    const wxSize s = GetClientSize();
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(ToWxColour(0x00CED3D6)));
    dc.DrawRectangle(0, 0, s.x, s.y);
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(m_bMultiLine ? *wxTRANSPARENT_BRUSH
                             : wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.DrawRectangle(1, 1, s.x - 2, s.y - 2);
    const wxRect inside(2, 2, s.x - 4, s.y - 4);
    const wxRect button(std::max(inside.x, inside.GetRight() + 1 - 16), inside.y, 16,
                        inside.height);
    if (!m_bMultiLine && m_icon.IsOk()) dc.DrawBitmap(m_icon, inside.x + 1, inside.y, true);
    const bool active = m_bDropDownShown || HasFocus() || m_edit->HasFocus();
    dc.SetPen(wxPen(active ? ToWxColour(0x006B2408) : *wxWHITE));
    dc.SetBrush(wxBrush(ToWxColour(active ? 0x00D6BEB5 : 0x00CED3D6)));
    dc.DrawRectangle(button);
    const int shift = m_bPressed && m_bDropDownShown ? 1 : 0;
    dc.SetPen(*wxBLACK_PEN);
    // Four shrinking lines form the arrow: offsets 4 to 11, 5 to 10, 6 to 9 and 7 to 8, moved by
    // one pixel while pressed with the tree open.
    for (int i = 0; i < 4; ++i) {
        const int y = button.y + button.height / 2 + i - 2 + shift;
        dc.DrawLine(button.x + 4 + i + shift, y, button.x + 11 - i + shift, y);
    }
}

void CTreeComboBox::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // The buffer has to be filled here, as the paint style turns off background erasing and the
    // transparent brushes in Draw leave the inside of a multi-line box untouched.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    Draw(dc);
}
