/*
 * Keeps a drop-down list and the vector m_icons in step: item n of the list is drawn with
 * m_icons[n]. Inserting and deleting touch both at the same index, and GetIcon then serves
 * measuring and drawing by item number. The item text takes no part in drawing; it is the key for
 * selecting and deleting.
 */
#include "controls/edits/iconcombobox.h"

#include <wx/dc.h>

#include <algorithm>

CIconComboBox::CIconComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size)
    : wxOwnerDrawnComboBox(parent, id, wxEmptyString, pos, size, 0, nullptr, wxCB_READONLY) {}

int CIconComboBox::InsertIcon(int pos, const wxBitmap& icon) {
    // Refused before the list is touched, so the items and m_icons stay equal in number.
    if (!icon.IsOk() || icon.GetWidth() <= 1 || icon.GetHeight() <= 1) return -1;
    const int count = static_cast<int>(GetCount());
    // With three items, -1 and 7 both become 3, the end.
    if (pos < 0 || pos > count) pos = count;
    // Never sorted: the text is the place the item was put at.
    Insert(wxString::Format("%d", pos), static_cast<unsigned>(pos));
    m_icons.insert(m_icons.begin() + pos, icon);
    // Starts at 36 and only grows here: a 40 pixel picture gives 42, a 16 pixel one changes
    // nothing.
    m_itemHeight = std::max(m_itemHeight, icon.GetHeight() + 2);
    return pos;
}

int CIconComboBox::SelectByText(const std::string& text) {
    if (GetCount() == 0) return -1;
    const int found = FindString(wxString::FromUTF8(text), true);
    SetSelection(found == wxNOT_FOUND ? 0 : found);
    return GetSelection();
}

bool CIconComboBox::DeleteByText(const std::string& text) {
    const int found = FindString(wxString::FromUTF8(text), true);
    if (found == wxNOT_FOUND) return false;
    Delete(static_cast<unsigned>(found));
    m_icons.erase(m_icons.begin() + found);
    return true;
}

// Gives an invalid bitmap for -1 or an index past the end, so callers test IsOk instead of the
// index.
const wxBitmap& CIconComboBox::GetIcon(int index) const {
    static const wxBitmap none;
    return index >= 0 && index < static_cast<int>(m_icons.size()) ? m_icons[index] : none;
}

wxCoord CIconComboBox::OnMeasureItemWidth(size_t item) const {
    const wxBitmap& icon = GetIcon(static_cast<int>(item));
    // -1 leaves the width to the base class.
    return icon.IsOk() ? icon.GetWidth() + 8 : -1;
}

void CIconComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
    // With no selection there is no item to draw: item is -1 then.
    const wxBitmap& icon = GetIcon(item);
    if (!icon.IsOk()) return;
    const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
    if (selected) {
        dc.SetPen(wxPen(wxColour(255, 255, 255)));
        dc.SetBrush(wxBrush(wxColour(255, 0, 0)));
        dc.DrawRectangle(rect);
    }
    dc.DrawBitmap(icon, rect.x + 2, rect.y + (rect.height - icon.GetHeight()) / 2, true);
}
