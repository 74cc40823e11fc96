/*
 * Simulates ripples on a field of heights and draws a picture distorted by their slopes. Drops add
 * height to one of two buffers. Each frame renders first, then advances the water by rewriting one
 * buffer from the other, and flips the page so that the next frame swaps their parts. Create must
 * set the size first, and the source and target need width x height pixels each.
 */
#include "controls/pictures/waterripple.h"

#include <algorithm>
#include <cstdlib>

CWaterRipple::CWaterRipple() : m_random([] { return std::rand(); }) {}

void CWaterRipple::Create(int width, int height) {
    m_nWidth = std::max(0, width);
    m_nHeight = std::max(0, height);
    // The cast comes before the product, so a large field does not overflow int.
    m_heights1.assign(static_cast<size_t>(m_nWidth) * m_nHeight, 0);
    m_heights2.assign(static_cast<size_t>(m_nWidth) * m_nHeight, 0);
    m_nPage = 0;
}

void CWaterRipple::Clear() {
    std::fill(m_heights1.begin(), m_heights1.end(), 0);
    std::fill(m_heights2.begin(), m_heights2.end(), 0);
}

bool CWaterRipple::IsFlat() const {
    auto zero = [](int32_t v) { return v == 0; };
    return std::all_of(m_heights1.begin(), m_heights1.end(), zero) &&
           std::all_of(m_heights2.begin(), m_heights2.end(), zero);
}

void CWaterRipple::RenderFrame(const uint32_t* source, uint32_t* target) {
    if (m_bLight)
        RenderWithLight(source, target);
    else
        RenderNoLight(source, target);
    CalcWater(m_nPage, m_nDampingShift);
    m_nPage ^= 1;
}

// A cell's new height is a quarter of the sum of its eight neighbours less its own height from two
// steps back, which is what out still holds. With one neighbour at 80, the rest 0 and a shift of
// 4, that is 20, damped by 20 >> 4 to 19. A larger shift damps less. The outermost cells have no
// full set of neighbours and are not written.
void CWaterRipple::CalcWater(int page, int shift) {
    std::vector<int32_t>& out = page == 0 ? m_heights1 : m_heights2;
    const std::vector<int32_t>& in = page == 0 ? m_heights2 : m_heights1;
    const int w = m_nWidth;
    for (int y = 1; y < m_nHeight - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const int p = y * w + x;
            const int32_t sum = in[p - w - 1] + in[p - w] + in[p - w + 1] + in[p - 1] + in[p + 1] +
                                in[p + w - 1] + in[p + w] + in[p + w + 1];
            const int32_t next = (sum >> 2) - out[p];
            out[p] = next - (next >> shift);
        }
}

template <bool Light>
void CWaterRipple::Render(const uint32_t* source, uint32_t* target) const {
    const int w = m_nWidth;
    const long long count = static_cast<long long>(w) * m_nHeight;
    const int32_t* h = m_heights1.data();
    for (int y = 1; y < m_nHeight - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const int p = y * w + x;
            // The slope to the right and downward neighbours moves the place read from: a
            // difference of 16 shifts it by 2 pixels.
            const int dx = (h[p] - h[p + 1]) >> 3;
            const int dy = (h[p] - h[p + w]) >> 3;
            const long long from = p + static_cast<long long>(dy) * w + dx;
            // The check covers the whole buffer, not the row, so a shift can read from a
            // neighbouring row. A skipped pixel keeps what the target held before.
            if (from < 1 || from > count - 1) continue;
            const uint32_t pixel = source[from];
            if (!Light) {
                target[p] = pixel;
                continue;
            }
            // The slope to the right is taken from each colour: a drop of 10 turns 200 into 190.
            // The clamp stops a channel from spilling into the next one.
            const int s = h[p] - h[p + 1];
            auto channel = [&](int shift) {
                return static_cast<uint32_t>(
                           std::clamp(static_cast<int>((pixel >> shift) & 0xFF) - s, 0, 255))
                       << shift;
            };
            target[p] = channel(0) | channel(8) | channel(16);
        }
}

void CWaterRipple::RenderNoLight(const uint32_t* source, uint32_t* target) const {
    Render<false>(source, target);
}

void CWaterRipple::RenderWithLight(const uint32_t* source, uint32_t* target) const {
    Render<true>(source, target);
}

// Picks a centre whose drop stays clear of the border: size 100 and radius 10 leave a room of 79
// and results from 11 to 89. A field too small for that gets its middle. The remainder is taken
// before abs, so a negative random number works too.
int CWaterRipple::RandomPlace(int size, int radius) {
    const int room = size - 2 * radius - 1;
    if (room <= 0) return size / 2;
    return std::abs(m_random() % room) + radius + 1;
}

// A negative x or y asks for a random place on that axis. Heights are added to what is there, so
// overlapping drops build up.
void CWaterRipple::AddDrop(int x, int y, int radius, int height, int page) {
    if (m_nWidth <= 0 || m_nHeight <= 0 || radius <= 0) return;
    std::vector<int32_t>& field = page == 0 ? m_heights1 : m_heights2;
    if (x < 0) x = RandomPlace(m_nWidth, radius);
    if (y < 0) y = RandomPlace(m_nHeight, radius);
    const long long r2 = static_cast<long long>(radius) * radius;
    // Clips the drop to the inner cells, since CalcWater never updates the border and height put
    // there would stay. With x = 3 and radius 10, dx starts at -2, which is column 1; the upper
    // ends are exclusive.
    const int dxFrom = std::max(-radius, 1 - x), dxTo = std::min(radius, m_nWidth - x - 1);
    const int dyFrom = std::max(-radius, 1 - y), dyTo = std::min(radius, m_nHeight - y - 1);
    for (int dy = dyFrom; dy < dyTo; ++dy)
        for (int dx = dxFrom; dx < dxTo; ++dx)
            if (static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy < r2)
                field[static_cast<size_t>(y + dy) * m_nWidth + (x + dx)] += height;
}
