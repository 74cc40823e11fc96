/*
 * Shows one held picture over either the parent's background or a filled, framed rectangle.
 * Loading frees the old picture first, records the new one's size and asks for a repaint; the
 * paint handler then draws the background and the picture on top of it through one buffered DC.
 */
#include "controls/pictures/picturestatic.h"

#include <wx/dcbuffer.h>

#include "controls/art/colorhelpers.h"
#include "controls/skin/backgroundprovider.h"

bool CPictureStatic::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                            const wxSize& size) {
    // wxAutoBufferedPaintDC needs this style, which keeps the system from erasing the background
    // first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE)) return false;
    Bind(wxEVT_PAINT, &CPictureStatic::OnPaint, this);
    return true;
}

wxPoint CPictureStatic::CentreOffset(const wxSize& client, const wxSize& picture) {
    // A 100 x 50 client area and a 120 x 40 picture give (-10, 5).
    return wxPoint((client.x - picture.x) / 2, (client.y - picture.y) / 2);
}

BOOL CPictureStatic::LoadFile(const std::string& path) {
    m_image.Free();
    // On failure the width and height members keep their earlier values.
    if (!m_image.LoadFile(this, path, 0, 0)) {
        Refresh();
        return FALSE;
    }
    m_nPictureWidth = m_image.GetWidth();
    m_nPictureHeight = m_image.GetHeight();
    wxPoint off = CentreOffset(GetClientSize(), wxSize(m_nPictureWidth, m_nPictureHeight));
    m_image.SetOffset(off.x, off.y);
    Refresh();
    return TRUE;
}

BOOL CPictureStatic::SetBitmap(UINT id) {
    m_image.Free();
    if (!m_image.LoadBitmap(this, id, 0, 0)) {
        Refresh();
        return FALSE;
    }
    m_nPictureWidth = m_image.GetWidth();
    m_nPictureHeight = m_image.GetHeight();
    Refresh();
    return TRUE;
}

void CPictureStatic::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize s = GetClientSize();
    if (m_bTransparent) {
        PaintParentBackground(this, dc);
    } else {
        dc.SetPen(wxPen(ToWxColour(m_crFrame)));
        dc.SetBrush(wxBrush(ToWxColour(m_crBackground)));
        dc.DrawRectangle(0, 0, s.x, s.y);
    }
    m_image.Draw(FALSE, dc, 0);
}
