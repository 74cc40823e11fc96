/*
 * Converts between wxImage's top-down RGB bytes and a bottom-up array with one 32-bit word per
 * pixel. Loading and ToImage apply the same row flip and channel shifts, so colours survive a
 * round trip, while alpha is dropped on loading.
 */
#include "controls/art/dibsection.h"

#include <wx/bitmap.h>
#include <wx/dc.h>

void CDibSection::Reset() {
    m_nWidth = m_nHeight = 0;
    m_bits.clear();
}

BOOL CDibSection::CreateFromPicture(const wxImage& picture) {
    // Emptying first means a rejected picture leaves nothing of the previous one behind.
    Reset();
    if (!picture.IsOk() || picture.GetWidth() <= 0 || picture.GetHeight() <= 0) return FALSE;
    m_nWidth = picture.GetWidth();
    m_nHeight = picture.GetHeight();
    m_bits.resize(static_cast<size_t>(m_nWidth) * m_nHeight);
    const unsigned char* rgb = picture.GetData();
    for (int i = 0; i < m_nHeight; ++i) {
        // With a height of 3, stored row 0 comes from image row 2.
        const unsigned char* row = rgb + static_cast<size_t>(m_nHeight - 1 - i) * m_nWidth * 3;
        uint32_t* out = &m_bits[static_cast<size_t>(i) * m_nWidth];
        for (int x = 0; x < m_nWidth; ++x)
            out[x] =
                (uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
    }
    return TRUE;
}

wxImage CDibSection::ToImage() const {
    if (IsEmpty()) return wxImage();
    // The false skips clearing the new pixels, since the loops below write them all.
    wxImage img(m_nWidth, m_nHeight, false);
    unsigned char* rgb = img.GetData();
    for (int i = 0; i < m_nHeight; ++i) {
        unsigned char* row = rgb + static_cast<size_t>(m_nHeight - 1 - i) * m_nWidth * 3;
        const uint32_t* in = &m_bits[static_cast<size_t>(i) * m_nWidth];
        for (int x = 0; x < m_nWidth; ++x) {
            row[x * 3] = (in[x] >> 16) & 0xFF;
            row[x * 3 + 1] = (in[x] >> 8) & 0xFF;
            row[x * 3 + 2] = in[x] & 0xFF;
        }
    }
    return img;
}

BOOL CDibSection::Draw(wxDC& dc, int x, int y) const {
    if (IsEmpty()) return FALSE;
    dc.DrawBitmap(wxBitmap(ToImage()), x, y);
    return TRUE;
}
