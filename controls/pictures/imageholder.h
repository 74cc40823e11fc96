// One image for a window: a resource bitmap or a picture decoded from a file
// or from memory (PNG, GIF, JPEG, BMP, icons; the first image of a GIF), with
// its draw offset. Files and memory are outside input: they go through the
// decoders of outside pictures (gifplayer.h) with the caps below.
#pragma once

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/window.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "controls/pictures/picturedecoder.h"
#include "platform/wintypes.h"

// Registers wx's stock image decoders once.
void EnsureImageHandlers();

class CImageHolder {
public:
    // Pictures from outside are refused above these sizes.
    static constexpr std::size_t kMaxFileBytes = 32u << 20;
    static constexpr int kMaxSide = 8192;
    static constexpr long long kMaxPixels = 16ll << 20;
    static constexpr CPictureLimits kLimits = {kMaxFileBytes, kMaxSide, kMaxPixels, 1, kMaxPixels};

    CImageHolder() = default;
    virtual ~CImageHolder() { Free(); }
    CImageHolder(const CImageHolder&) = delete;
    CImageHolder& operator=(const CImageHolder&) = delete;

    // Every load refuses (FALSE, image kept) while an image is held: Free first.
    BOOL LoadBitmap(wxWindow* owner, UINT id, int x, int y);
    BOOL LoadFromMemory(wxWindow* owner, const void* data, std::size_t size, int x, int y);
    BOOL LoadFile(wxWindow* owner, const std::string& path, int x, int y);
    void Free();

    // Draws at the offset in natural size, or stretched from the offset to
    // the owner's size less the inset. Owners call it from their paint.
    void Draw(BOOL stretch, wxDC& dc, int inset);
    // Where Draw puts the image (may be empty).
    wxRect GetDrawRect(BOOL stretch, int inset) const;

    // Decodes a picture; false for data no decoder takes or too large.
    static bool PictureFromMemory(const void* data, std::size_t size, wxImage& image);

    bool IsLoaded() const { return m_loaded; }
    bool IsBitmap() const { return m_bitmap; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    void SetOffset(int x, int y) {
        m_x = x;
        m_y = y;
    }
    wxWindow* GetOwner() const { return m_owner; }
    void SetOwner(wxWindow* owner) { m_owner = owner; }
    const wxImage& GetImage() const { return m_image; }
    // The image as a display bitmap (made on first use).
    const wxBitmap& GetBitmap();
    // Changes the held image in place (its size stays); the display copies
    // are made again.
    void TransformImage(const std::function<void(wxImage&)>& change);

private:
    void Take(wxWindow* owner, const wxImage& image, int x, int y, bool bitmap);
    void Render(wxDC& dc, const wxRect& target);
    // The picture for a display scaled by `scale`; false when there is none
    // but the image itself (artwork drawn at one size only).
    bool PrepareSharp(float scale);

    wxImage m_image;
    wxBitmap m_display;
    wxBitmap m_scaled;
    wxSize m_scaledSize;
    // On a scaled display: the resource bitmap's artwork drawn at its
    // scale, or the picture scaled smoothly, with the changes made to the
    // image; and its display copies.
    UINT m_id = 0;
    std::vector<std::function<void(wxImage&)>> m_changes;
    float m_sharpScale = 1;
    wxImage m_sharp;
    wxBitmap m_sharpDisplay;
    wxBitmap m_sharpScaled;
    wxSize m_sharpScaledSize;
    int m_width = 0, m_height = 0;
    int m_x = 0, m_y = 0;
    wxWindow* m_owner = nullptr;
    bool m_loaded = false;
    bool m_bitmap = false;
};
