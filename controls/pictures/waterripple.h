// A water surface over a picture: two height fields stepped in turn, whose
// slopes bend the picture (and, with light, shade it). Integer arithmetic
// only; the picture is 32-bit 0x00RRGGBB pixels with its rows from the
// bottom up, as the about box keeps it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/wintypes.h"

class CWaterRipple {
public:
    // Non-negative numbers, as rand() gives; drops at a random place use it.
    using CRandom = std::function<int()>;

    CWaterRipple();
    virtual ~CWaterRipple() = default;

    // Both height fields zeroed at this size; page 0.
    void Create(int width, int height);
    void Clear();
    // One frame: the picture bent by the water into target, then one step
    // of the water, then the other page.
    void RenderFrame(const uint32_t* source, uint32_t* target);
    // One step into the page's field from the other field.
    void CalcWater(int page, int shift);
    void RenderNoLight(const uint32_t* source, uint32_t* target) const;
    void RenderWithLight(const uint32_t* source, uint32_t* target) const;
    // Raises a disc of the given radius by height in the page's field; a
    // negative x or y is a random place at least radius + 1 from the edges
    // (the middle when the picture is too small for that). The outer border
    // never changes.
    void AddDrop(int x, int y, int radius, int height, int page);

    void SetRandom(CRandom random) { m_random = std::move(random); }
    int GetPage() const { return m_nPage; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    const std::vector<int32_t>& GetHeights(int page) const {
        return page == 0 ? m_heights1 : m_heights2;
    }
    // Whether both fields are flat (all zero).
    bool IsFlat() const;

    BOOL m_bLight = TRUE;
    int m_nDampingShift = 5;

private:
    template <bool Light>
    void Render(const uint32_t* source, uint32_t* target) const;
    int RandomPlace(int size, int radius);

    int m_nWidth = 0, m_nHeight = 0;
    int m_nPage = 0;
    std::vector<int32_t> m_heights1, m_heights2;
    CRandom m_random;
};
