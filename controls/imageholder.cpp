/*
 * Holds one decoded picture with its place and owner window, and draws it in its own size or
 * stretched to the owner. The loaders all end in Take and refuse a holder that is already loaded,
 * so Free comes before another load. m_image is the source; m_display and m_scaled are bitmaps
 * made from it when first drawn, and must be dropped whenever it changes.
 */
#include "controls/imageholder.h"

#include <algorithm>
#include <mutex>

#include "controls/gifplayer.h"
#include "controls/resourcebitmaps.h"

// The handlers are registered once per process, however many threads ask; CGifPlayer::Load calls
// this before it decodes.
void EnsureImageHandlers() {
    static std::once_flag once;
    std::call_once(once, [] { wxInitAllImageHandlers(); });
}

// Does not reset the cached bitmaps: it relies on the holder being unloaded, where they are still
// empty or were cleared by Free.
void CImageHolder::Take(wxWindow* owner, const wxImage& image, int x, int y, bool bitmap) {
    m_image = image;
    m_width = image.GetWidth();
    m_height = image.GetHeight();
    m_owner = owner;
    m_x = x;
    m_y = y;
    m_bitmap = bitmap;
    m_loaded = true;
}

BOOL CImageHolder::LoadBitmap(wxWindow* owner, UINT id, int x, int y) {
    if (m_loaded) return FALSE;
    wxImage img = LoadResourceImage(id);
    if (!img.IsOk()) return FALSE;
    Take(owner, img, x, y, true);
    return TRUE;
}

bool CImageHolder::PictureFromMemory(const void* data, std::size_t size, wxImage& image) {
    // The first image of a GIF is the picture, on a transparent screen.
    CGifPlayer picture(kLimits);
    picture.m_background = wxTransparentColour;
    // The caller's image is written only after success.
    if (!picture.Load(data, size)) return false;
    image = picture.Current();
    return true;
}

BOOL CImageHolder::LoadFromMemory(wxWindow* owner, const void* data, std::size_t size, int x,
                                  int y) {
    if (m_loaded) return FALSE;
    wxImage img;
    if (!PictureFromMemory(data, size, img)) return FALSE;
    Take(owner, img, x, y, false);
    return TRUE;
}

BOOL CImageHolder::LoadFile(wxWindow* owner, const std::string& path, int x, int y) {
    if (m_loaded) return FALSE;
    CGifPlayer picture(kLimits);
    picture.m_background = wxTransparentColour;
    if (!picture.LoadFile(path)) return FALSE;
    Take(owner, picture.Current(), x, y, false);
    return TRUE;
}

void CImageHolder::Free() {
    if (!m_loaded) return;
    m_image = wxImage();
    m_display = wxBitmap();
    m_scaled = wxBitmap();
    m_scaledSize = wxSize();
    m_width = m_height = m_x = m_y = 0;
    m_owner = nullptr;
    m_loaded = false;
    m_bitmap = false;
}

// Converts on first use; the result is an invalid bitmap while nothing is loaded.
const wxBitmap& CImageHolder::GetBitmap() {
    if (m_loaded && !m_display.IsOk()) m_display = wxBitmap(m_image);
    return m_display;
}

void CImageHolder::TransformImage(const std::function<void(wxImage&)>& change) {
    if (!m_loaded || !m_image.IsOk()) return;
    // The image may share its pixels with the resource cache and other
    // holders: the change is made on a copy of this holder's own.
    m_image = m_image.Copy();
    change(m_image);
    m_display = wxBitmap();
    m_scaled = wxBitmap();
    m_scaledSize = wxSize();
}

// Stretched, the picture runs from its place to inset pixels before the owner's right and bottom
// edges: at (5, 5) in a 100 by 40 owner with inset 3 it is 92 by 32. Unstretched, inset is
// ignored.
wxRect CImageHolder::GetDrawRect(BOOL stretch, int inset) const {
    if (!m_loaded) return wxRect();
    if (!stretch) return wxRect(m_x, m_y, m_width, m_height);
    if (!m_owner) return wxRect();
    wxSize s = m_owner->GetSize();
    // An inset larger than the owner gives an empty rectangle, drawn as nothing.
    return wxRect(m_x, m_y, std::max(0, s.x - inset - m_x), std::max(0, s.y - inset - m_y));
}

void CImageHolder::Draw(BOOL stretch, wxDC& dc, int inset) {
    if (!m_loaded) return;
    wxRect r = GetDrawRect(stretch, inset);
    if (r.width <= 0 || r.height <= 0) return;
    Render(dc, r);
}

void CImageHolder::Render(wxDC& dc, const wxRect& target) {
    if (target.GetSize() == wxSize(m_width, m_height)) {
        dc.DrawBitmap(GetBitmap(), target.x, target.y, true);
        return;
    }
    // One scaled size is kept, so repaints at the same size do not scale again.
    if (m_scaledSize != target.GetSize()) {
        m_scaled = wxBitmap(m_image.Scale(target.width, target.height, wxIMAGE_QUALITY_BILINEAR));
        m_scaledSize = target.GetSize();
    }
    dc.DrawBitmap(m_scaled, target.x, target.y, true);
}
