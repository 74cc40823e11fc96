#include "controls/edits/emoticonpicker.h"

#include <wx/dcbuffer.h>
#include <wx/display.h>

#include "controls/art/colorhelpers.h"
#include "controls/markup/wxtext.h"
#include "controls/toolkit/controlevents.h"
#include "core/text/emoticontable.h"

CEmoticonPicker::CEmoticonPicker(wxWindow* owner, const CEmoticonRichEdit::PictureList* pictures)
    : wxPopupTransientWindow(owner, wxBORDER_NONE),
      m_owner(owner),
      m_pictures(pictures),
      m_count(kEmoticonPictures) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetClientSize(2 * kMargin + kColumns * kCellSize, GetRows() * kCellSize + 2 * kMargin);
    Bind(wxEVT_PAINT, &CEmoticonPicker::OnPaint, this);
    Bind(wxEVT_MOTION, &CEmoticonPicker::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CEmoticonPicker::OnLeftUp, this);
    Bind(wxEVT_KEY_DOWN, &CEmoticonPicker::OnKeyDown, this);
    Bind(wxEVT_CHAR_HOOK, &CEmoticonPicker::OnKeyDown, this);
}

std::string CEmoticonPicker::GetCode(int index) {
    return index >= 0 && index < kEmoticonPictures ? g_EmoticonCodes[index] : std::string();
}

std::string CEmoticonPicker::GetTooltipText(int index) {
    if (index < 0 || index >= kEmoticonPictures) return std::string();
    return std::string(g_EmoticonNames[index]) + g_EmoticonCodes[index];
}

int CEmoticonPicker::CellIndex(int row, int column) const {
    if (row < 0 || column < 0 || row >= GetRows() || column >= kColumns) return -1;
    const int index = column + row * kColumns;
    return index < m_count ? index : -1;
}

int CEmoticonPicker::RowOf(int index) const {
    return index >= 0 && index < m_count ? index / kColumns : -1;
}

int CEmoticonPicker::ColumnOf(int index) const {
    return index >= 0 && index < m_count ? index % kColumns : -1;
}

wxRect CEmoticonPicker::CellRect(int index) const {
    if (index < 0 || index >= m_count) return wxRect();
    return wxRect(ColumnOf(index) * kCellSize + kMargin, RowOf(index) * kCellSize + kMargin,
                  kCellSize, kCellSize);
}

int CEmoticonPicker::HitTest(const wxPoint& p) const {
    // Integer division towards zero, as the grid has always rounded.
    return CellIndex((p.y - kMargin) / kCellSize, (p.x - kMargin) / kCellSize);
}

int CEmoticonPicker::NextSelection(int key) const {
    const int r = RowOf(m_highlight), c = ColumnOf(m_highlight);
    const int last = m_count - 1;
    int next = -1;
    switch (key) {
        case WXK_DOWN:
            next = CellIndex(r + 1, c);
            return next >= 0 ? next : 0;
        case WXK_UP:
            return r > 0 ? CellIndex(r - 1, c) : last;
        case WXK_RIGHT:
            next = c < kColumns - 1 ? CellIndex(r, c + 1) : CellIndex(r + 1, 0);
            return next >= 0 ? next : 0;
        case WXK_LEFT:
            if (c > 0) return CellIndex(r, c - 1);
            if (r > 0) return CellIndex(r - 1, kColumns - 1);
            return last;
        default:
            return -1;
    }
}

wxRect CEmoticonPicker::PopupRect(const wxPoint& at, int screenHeight) const {
    const int width = 2 * kMargin + kColumns * kCellSize;
    const int height = GetRows() * kCellSize + 2 * kMargin;
    if (at.y + height > screenHeight) return wxRect(at.x, at.y - kAboveGap - height, width, height);
    return wxRect(at.x, at.y, width, height);
}

void CEmoticonPicker::PositionPopup(const wxPoint& at) {
    int index = wxDisplay::GetFromPoint(at);
    const wxRect screen = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetGeometry();
    const wxRect r = PopupRect(at, screen.GetBottom() + 1);
    SetSize(r);
    Refresh();
}

void CEmoticonPicker::ShowPicker(const wxPoint& at) {
    PositionPopup(at);
    m_ending = false;
    ChangeSelection(m_highlight < 0 ? 1 : m_highlight);
    Popup();
    SetFocus();
}

void CEmoticonPicker::ChangeSelection(int index) {
    if (index < 0 || index >= m_count) return;
    const int old = m_highlight;
    m_highlight = index;
    if (old >= 0 && old != index) RefreshRect(CellRect(old));
    RefreshRect(CellRect(index));
    SetToolTip(WxFromUtf8(GetTooltipText(index)));
}

void CEmoticonPicker::EndSelection(UINT message) {
    if (m_ending) return;
    m_ending = true;
    wxCommandEvent event(message == WM_EMOTICON_SELECTED ? wxEVT_WM_EMOTICON_SELECTED
                                                         : wxEVT_WM_EMOTICON_CANCELLED);
    event.SetInt(m_highlight);
    event.SetString(WxFromUtf8(message == WM_EMOTICON_SELECTED ? GetCode(m_highlight) : ""));
    event.SetEventObject(this);
    if (IsShown()) Dismiss();
    if (m_owner) m_owner->GetEventHandler()->ProcessEvent(event);
}

bool CEmoticonPicker::HandleKey(int key) {
    switch (key) {
        case WXK_DOWN:
        case WXK_UP:
        case WXK_LEFT:
        case WXK_RIGHT:
            ChangeSelection(NextSelection(key));
            return true;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
        case WXK_SPACE:
            EndSelection(WM_EMOTICON_SELECTED);
            return true;
        case WXK_ESCAPE:
            EndSelection(WM_EMOTICON_CANCELLED);
            return true;
        default:
            return false;
    }
}

void CEmoticonPicker::DismissFromOutside() {
    if (IsShown()) DismissAndNotify();
}

void CEmoticonPicker::OnDismiss() {
    // Closed by a click elsewhere or the loss of the focus: a cancel.
    if (!m_ending) EndSelection(WM_EMOTICON_CANCELLED);
}

void CEmoticonPicker::OnKeyDown(wxKeyEvent& event) {
    if (!HandleKey(event.GetKeyCode())) event.Skip();
}

void CEmoticonPicker::OnMotion(wxMouseEvent& event) {
    const int index = HitTest(event.GetPosition());
    if (index >= 0 && index != m_highlight) ChangeSelection(index);
}

void CEmoticonPicker::OnLeftUp(wxMouseEvent& event) {
    const wxRect client(wxPoint(0, 0), GetClientSize());
    EndSelection(client.Contains(event.GetPosition()) ? WM_EMOTICON_SELECTED
                                                      : WM_EMOTICON_CANCELLED);
}

void CEmoticonPicker::DrawCell(wxDC& dc, int index) {
    wxRect r = CellRect(index);
    if (r.IsEmpty()) return;
    if ((index + 1) % kColumns != 0) {
        dc.SetPen(wxPen(ToWxColour(0xDEB6A5)));
        dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom() + 1);
    }
    if (index < m_count - kColumns) {
        dc.SetPen(wxPen(ToWxColour(0xDEDFDE)));
        dc.DrawLine(r.GetLeft() + 2, r.GetBottom(), r.GetRight() - 1, r.GetBottom());
    }
    r.Deflate(2);
    const bool high = index == m_highlight;
    dc.SetBrush(wxBrush(ToWxColour(high ? 0xE7EFF7 : 0xFFFFFF)));
    dc.SetPen(high ? wxPen(ToWxColour(0x7B1000)) : *wxTRANSPARENT_PEN);
    dc.DrawRectangle(r);
    if (m_pictures && index < static_cast<int>(m_pictures->size()) && (*m_pictures)[index] &&
        (*m_pictures)[index]->IsLoaded()) {
        const int offset = high ? 2 : 1;
        dc.DrawBitmap((*m_pictures)[index]->GetBitmap(), r.GetLeft() + offset, r.GetTop() + offset,
                      true);
    }
}

void CEmoticonPicker::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    for (int i = 0; i < m_count; ++i) DrawCell(dc, i);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(ToWxColour(0xA5694A)));
    dc.DrawRectangle(0, 0, size.x, size.y);
}
