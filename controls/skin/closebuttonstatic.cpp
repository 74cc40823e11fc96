/*
 * Draws a close box with a normal and a hover picture and closes the parent when it is clicked.
 * Mouse events set m_hovered and m_pressed; a change of hover repaints the window, and OnPaint
 * picks the picture from m_hovered. A press captures the mouse, and the release decides whether it
 * was a click.
 */
#include "controls/skin/closebuttonstatic.h"

#include <wx/dcbuffer.h>

#include "controls/skin/backgroundprovider.h"

CCloseButtonStatic::CCloseButtonStatic() {
    m_normal.LoadBitmap(nullptr, m_normalId, 0, 0);
    m_hover.LoadBitmap(nullptr, m_hoverId, 0, 0);
}

CCloseButtonStatic::CCloseButtonStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size)
    : CCloseButtonStatic() {
    Create(parent, id, pos, size);
}

bool CCloseButtonStatic::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                const wxSize& size) {
    // wxAutoBufferedPaintDC in OnPaint needs this style, which also keeps the background from
    // being erased before the picture is drawn.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE)) return false;
    m_normal.SetOwner(this);
    m_hover.SetOwner(this);
    Bind(wxEVT_PAINT, &CCloseButtonStatic::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, &CCloseButtonStatic::OnEnter, this);
    Bind(wxEVT_MOTION, &CCloseButtonStatic::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CCloseButtonStatic::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CCloseButtonStatic::OnDown, this);
    // The second press of a quick pair comes as a double click, so without this its release would
    // find m_pressed false.
    Bind(wxEVT_LEFT_DCLICK, &CCloseButtonStatic::OnDown, this);
    Bind(wxEVT_LEFT_UP, &CCloseButtonStatic::OnUp, this);
    // With the capture gone the release may never arrive here, so the press is dropped.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_pressed = false; });
    return true;
}

void CCloseButtonStatic::SetBitmaps(UINT normalId, UINT hoverId) {
    m_normalId = normalId;
    m_hoverId = hoverId;
    m_normal.Free();
    m_hover.Free();
    m_normal.LoadBitmap(this, normalId, 0, 0);
    m_hover.LoadBitmap(this, hoverId, 0, 0);
    Refresh();
}

wxSize CCloseButtonStatic::GetImageSize() const {
    return wxSize(m_normal.GetWidth(), m_normal.GetHeight());
}

void CCloseButtonStatic::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    PaintParentBackground(this, dc);
    if (m_hovered)
        m_hover.Draw(FALSE, dc, 0);
    else
        m_normal.Draw(FALSE, dc, 0);
}

void CCloseButtonStatic::OnEnter(wxMouseEvent& e) {
    e.Skip();
    if (!m_hovered) {
        m_hovered = true;
        Refresh();
    }
}

void CCloseButtonStatic::OnLeave(wxMouseEvent& e) {
    e.Skip();
    if (m_hovered) {
        m_hovered = false;
        Refresh();
    }
}

void CCloseButtonStatic::OnDown(wxMouseEvent& e) {
    m_pressed = true;
    // The capture brings the release here even when the mouse has left the box.
    if (!HasCapture()) CaptureMouse();
}

void CCloseButtonStatic::OnUp(wxMouseEvent& e) {
    // Only a click that started here closes: a press elsewhere released over
    // the box does nothing.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    // The capture is given back before Close(), which may lead to this window's destruction.
    if (HasCapture()) ReleaseMouse();
    const wxSize s = GetClientSize();
    const bool inside = e.GetX() >= 0 && e.GetY() >= 0 && e.GetX() < s.x && e.GetY() < s.y;
    if (wasPressed && inside && GetParent()) GetParent()->Close();
}
