/*
 * Holds one image and draws it at natural or stretched size, keeping display bitmaps so that
 * repeated paints need not convert or scale again. The loads end in Take, and Draw goes through
 * GetDrawRect to Render. On a scaled display Render asks PrepareSharp for a version with more
 * pixels and falls back to the plain image if there is none. Free, TransformImage and a change of
 * scale drop the copies that no longer match.
 */
#include "controls/pictures/imageholder.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "controls/pictures/gifplayer.h"
#include "controls/pictures/resourcebitmaps.h"

void EnsureImageHandlers() {
    static std::once_flag once;
    // Threads that arrive together wait here until the first has finished registering.
    std::call_once(once, [] { wxInitAllImageHandlers(); });
}

// Leaves the cached bitmaps and recorded changes alone, relying on the loads to refuse until Free
// has emptied them.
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
    // Kept so that PrepareSharp can fetch the artwork again at another scale; for pictures from
    // files or memory it stays 0.
    m_id = id;
    return TRUE;
}

bool CImageHolder::PictureFromMemory(const void* data, std::size_t size, wxImage& image) {
    // The first image of a GIF is the picture, on a transparent screen.
    CGifPlayer picture(kLimits);
    // Set before the load, since Current is read straight after it. On failure the caller's image
    // is left untouched.
    picture.m_background = wxTransparentColour;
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
    // Reset together with the bitmap: if the old size stayed, a target of the same size would draw
    // an empty bitmap.
    m_scaledSize = wxSize();
    m_id = 0;
    m_changes.clear();
    m_sharpScale = 1;
    m_sharp = wxImage();
    m_sharpDisplay = m_sharpScaled = wxBitmap();
    m_sharpScaledSize = wxSize();
    m_width = m_height = m_x = m_y = 0;
    m_owner = nullptr;
    m_loaded = false;
    m_bitmap = false;
}

const wxBitmap& CImageHolder::GetBitmap() {
    if (m_loaded && !m_display.IsOk()) m_display = wxBitmap(m_image);
    return m_display;
}

// The change is also stored and may run again later on larger artwork. It must therefore keep the
// image's size, take its measures from the image it is given, and capture nothing that dies before
// the holder frees the image.
void CImageHolder::TransformImage(const std::function<void(wxImage&)>& change) {
    if (!m_loaded || !m_image.IsOk()) return;
    // The image may share its pixels with the resource cache and other
    // holders: the change is made on a copy of this holder's own.
    m_image = m_image.Copy();
    change(m_image);
    m_changes.push_back(change);
    m_display = wxBitmap();
    m_scaled = wxBitmap();
    m_scaledSize = wxSize();
    // An empty image makes PrepareSharp start over, and it then drops the sharp display copies as
    // well.
    m_sharp = wxImage();
}

wxRect CImageHolder::GetDrawRect(BOOL stretch, int inset) const {
    if (!m_loaded) return wxRect();
    if (!stretch) return wxRect(m_x, m_y, m_width, m_height);
    if (!m_owner) return wxRect();
    // With an owner 200 wide, offset 5 and inset 10 the width is 185.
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

bool CImageHolder::PrepareSharp(float scale) {
    if (m_sharp.IsOk() && m_sharpScale == scale) return true;
    m_sharpDisplay = m_sharpScaled = wxBitmap();
    m_sharpScaledSize = wxSize();
    m_sharpScale = scale;
    // A picture's image holds its changes already; a resource bitmap's
    // artwork at the scale is drawn afresh and takes them again.
    if (!m_bitmap) {
        m_sharp = ScalePictureSmoothly(m_image, scale);
        return m_sharp.IsOk();
    }
    m_sharp = m_id ? LoadResourceImage(m_id, scale) : wxImage();
    // Artwork no wider than the base image means that none exists for this scale. At scale 2, a
    // 16-pixel bitmap returned 32 wide is used; returned 16 wide it is rejected, and Render draws
    // the plain image.
    if (m_sharp.IsOk() && m_sharp.GetWidth() == m_width) m_sharp = wxImage();
    if (!m_sharp.IsOk()) return false;
    if (!m_changes.empty()) {
        // The resource cache's image is shared.
        m_sharp = m_sharp.Copy();
        // Replayed in the order they were made, as later changes may build on earlier ones.
        for (const auto& change : m_changes) change(m_sharp);
    }
    return true;
}

// The target is in the DC's logical units. At scale 1.5 a target 100 wide needs a bitmap of 150
// pixels, which is given the scale so that it still measures 100 when drawn.
void CImageHolder::Render(wxDC& dc, const wxRect& target) {
    const float scale = static_cast<float>(dc.GetContentScaleFactor());
    if (scale != 1 && PrepareSharp(scale)) {
        if (target.GetSize() == wxSize(m_width, m_height)) {
            if (!m_sharpDisplay.IsOk()) m_sharpDisplay = wxBitmap(m_sharp, -1, scale);
            dc.DrawBitmap(m_sharpDisplay, target.x, target.y, true);
            return;
        }
        // Comparing the size is enough, because PrepareSharp resets it when the scale or image
        // changes. The reset value, an empty size, matches no target, since Draw turns empty
        // rectangles away.
        if (m_sharpScaledSize != target.GetSize()) {
            m_sharpScaled =
                wxBitmap(m_sharp.Scale(static_cast<int>(std::lround(target.width * scale)),
                                       static_cast<int>(std::lround(target.height * scale)),
                                       wxIMAGE_QUALITY_BILINEAR),
                         -1, scale);
            m_sharpScaledSize = target.GetSize();
        }
        dc.DrawBitmap(m_sharpScaled, target.x, target.y, true);
        return;
    }
    if (target.GetSize() == wxSize(m_width, m_height)) {
        dc.DrawBitmap(GetBitmap(), target.x, target.y, true);
        return;
    }
    // One stretched copy is kept, so it is rescaled only when the target's size changes, not when
    // it moves.
    if (m_scaledSize != target.GetSize()) {
        m_scaled = wxBitmap(m_image.Scale(target.width, target.height, wxIMAGE_QUALITY_BILINEAR));
        m_scaledSize = target.GetSize();
    }
    dc.DrawBitmap(m_scaled, target.x, target.y, true);
}
