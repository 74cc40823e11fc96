// A 32-bit picture kept as the water effect works on it: 0x00RRGGBB
// pixels, rows from the bottom up. Made from an image, shown through one.
#pragma once

#include <wx/image.h>

#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

class wxDC;

class CDibSection {
public:
    virtual ~CDibSection() = default;

    void Reset();
    // The picture's pixels; FALSE (and empty) for an unusable picture.
    BOOL CreateFromPicture(const wxImage& picture);
    bool IsEmpty() const { return m_bits.empty(); }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    uint32_t* GetBits() { return m_bits.data(); }
    const uint32_t* GetBits() const { return m_bits.data(); }
    // The pixels as an image again (rows top down).
    wxImage ToImage() const;
    // FALSE when empty.
    BOOL Draw(wxDC& dc, int x, int y) const;
    bool operator==(const CDibSection& other) const {
        return m_nWidth == other.m_nWidth && m_bits == other.m_bits;
    }

    // Bytes of one row of a picture, rows padded to 32 bits.
    static int BytesPerLine(int width, int bitCount) { return ((width * bitCount + 31) & ~31) / 8; }

private:
    int m_nWidth = 0, m_nHeight = 0;
    std::vector<uint32_t> m_bits;
};
