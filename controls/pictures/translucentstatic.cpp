/*
 * Paints a cached picture of the parent's background, then the icon, then the optional frame. The
 * snapshot is taken at the first paint that finds none and reused until it is released or a
 * capture is forced, so a resize or a changed parent background needs one of those two calls.
 */
#include "controls/pictures/translucentstatic.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>

#include "controls/skin/backgroundprovider.h"

CTranslucentStatic::CTranslucentStatic() = default;

CTranslucentStatic::CTranslucentStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size) {
    Create(parent, id, pos, size);
}

CTranslucentStatic::~CTranslucentStatic() {
    ReleaseSnapshot();
}

bool CTranslucentStatic::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                const wxSize& size) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE)) return false;
    Bind(wxEVT_PAINT, &CTranslucentStatic::OnPaint, this);
    return true;
}

void CTranslucentStatic::CaptureParentBackground(BOOL force) {
    if (m_snapshot.IsOk() && !force) return;
    ReleaseSnapshot();
    const wxSize s = GetClientSize();
    // An empty client area leaves no snapshot, so a later paint tries again.
    if (s.x <= 0 || s.y <= 0) return;
    wxBitmap shot(s.x, s.y, 24);
    wxMemoryDC dc(shot);
    PaintParentBackground(this, dc);
    // The bitmap must leave the memory DC before it is drawn elsewhere.
    dc.SelectObject(wxNullBitmap);
    m_snapshot = shot;
}

void CTranslucentStatic::ReleaseSnapshot() {
    m_snapshot = wxBitmap();
}

void CTranslucentStatic::SetIcon(const wxBitmap& icon) {
    m_icon = icon;
    Refresh();
}

void CTranslucentStatic::OnPaint(wxPaintEvent&) {
    if (!m_snapshot.IsOk()) CaptureParentBackground(FALSE);
    wxAutoBufferedPaintDC dc(this);
    const wxSize s = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The white fill is what shows if no snapshot could be taken.
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(0, 0, s.x, s.y);
    if (m_snapshot.IsOk()) dc.DrawBitmap(m_snapshot, 0, 0, false);
    if (m_icon.IsOk()) {
        wxBitmap icon = m_icon;
        // Only the local bitmap is scaled; m_icon keeps the size it was given.
        if (icon.GetWidth() != 32 || icon.GetHeight() != 32)
            icon = wxBitmap(icon.ConvertToImage().Scale(32, 32, wxIMAGE_QUALITY_HIGH));
        dc.DrawBitmap(icon, 0, 0, true);
    }
    if (m_bShowFrame) {
        const wxColour c(GetRValue(m_crFrame), GetGValue(m_crFrame), GetBValue(m_crFrame));
        dc.SetPen(wxPen(c, 1));
        // Without the transparent brush the frame's rectangle would be filled over the picture.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(0, 0, s.x, s.y);
    }
}
