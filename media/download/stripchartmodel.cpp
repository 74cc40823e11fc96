/*
 * Draws a scrolling line chart into two pixel layers of the picture's size: m_grid holds the
 * background, frame and dotted lines, m_plotPixels the curve on 0. AppendPoint scrolls the curve
 * layer left and draws one new segment at its right edge, while m_values keeps the values that
 * Replot needs to draw the curve again after a change of size or limits. Compose joins the layers
 * by XOR. Nothing is drawn until OnSize has given a size, but values appended earlier are still
 * recorded.
 */
#include "media/download/stripchartmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

CStripChartModel::CStripChartModel() = default;

void CStripChartModel::OnSize(int width, int height) {
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    m_plot = {20, 10, m_width - 10, m_height - 25};
    m_plotHeight = m_height - 35;
    m_plotWidth = m_width - 30;
    // Pixels per unit: a height of 135 leaves a plot 100 high, and a range of 50 then gives 2. An
    // empty range gives 0 instead of a division by zero.
    m_vFactor = m_range != 0 ? m_plotHeight / m_range : 0;
    m_grid.clear();
    // DrawGrid compares only pixel counts, so going from 100 x 50 to 50 x 100 would keep the old
    // pixels with the wrong row length. DrawGrid then makes the new layer, which Replot needs, so
    // it runs first.
    m_plotPixels.clear();
    DrawGrid();
    Replot();
}

void CStripChartModel::SetRange(double lower, double upper, int decimals) {
    // Compared before the limits are overwritten; the curve is redrawn only if one of them
    // changed.
    const bool rescaled = lower != m_lower || upper != m_upper;
    m_lower = lower;
    m_upper = upper;
    m_decimals = std::clamp(decimals, 0, 10);
    m_range = upper - lower;
    m_vFactor = m_range != 0 ? m_plotHeight / m_range : 0;
    DrawGrid();
    if (rescaled) Replot();
}

void CStripChartModel::SetXLimit(int limit) {
    m_xLimit = limit;
    DrawGrid();
}

void CStripChartModel::SetGridColor(COLORREF c) {
    m_gridColor = c;
    DrawGrid();
}

void CStripChartModel::SetBackgroundColor(COLORREF c) {
    m_background = c;
    DrawGrid();
}

std::string CStripChartModel::UpperText() const {
    char buf[64];
    // A very large limit is cut to 63 characters, as snprintf never writes past the buffer.
    std::snprintf(buf, sizeof(buf), "%.*f", m_decimals, m_upper);
    return buf;
}

std::string CStripChartModel::LowerText() const {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.*f", m_decimals, m_lower);
    return buf;
}

void CStripChartModel::Set(std::vector<COLORREF>& px, int x, int y, COLORREF c) const {
    // Points outside the picture are dropped, so Line may be given ends far above or below it.
    if (x >= 0 && y >= 0 && x < m_width && y < m_height)
        px[static_cast<size_t>(y) * m_width + x] = c;
}

// Fills [l, r) x [t, b), clipped to the picture.
void CStripChartModel::Fill(std::vector<COLORREF>& px, int l, int t, int r, int b,
                            COLORREF c) const {
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, m_width);
    b = std::min(b, m_height);
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) px[static_cast<size_t>(y) * m_width + x] = c;
}

// A one-pixel line that leaves its last point out, as a pen's LineTo does.
void CStripChartModel::Line(std::vector<COLORREF>& px, int x0, int y0, int x1, int y1,
                            COLORREF c) const {
    // Bresenham's algorithm, with err deciding whether x, y or both step. From (0,0) to (4,2) it
    // sets (0,0), (1,1), (2,1) and (3,2). Two equal ends draw nothing.
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        Set(px, x0, y0, c);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void CStripChartModel::DrawGrid() {
    if (m_width <= 0 || m_height <= 0) return;
    m_grid.assign(static_cast<size_t>(m_width) * m_height, m_background);

    // Room for the limits' labels left of the plot.
    auto digitsOf = [](double v) {
        // Zero is handled apart because its logarithm is minus infinity, which cannot be cast to
        // int. Both 100 and 0.01 give 2.
        return v == 0 ? 0 : std::abs(static_cast<int>(std::trunc(std::log10(std::fabs(v)))));
    };
    int digits = std::max(digitsOf(m_upper), digitsOf(m_lower));
    // With limits 0 and 100 and one decimal this is 6 * (2 + 1 + 4) = 42 pixels. It replaces the
    // left edge that OnSize set, so the width is worked out again.
    m_plot.left = 6 * (digits + m_decimals + 4);
    m_plotWidth = m_plot.right - m_plot.left;

    // The frame, from (left, top) to (right + 1, bottom + 1).
    for (int x = m_plot.left; x <= m_plot.right; ++x) {
        Set(m_grid, x, m_plot.top, m_gridColor);
        Set(m_grid, x, m_plot.bottom, m_gridColor);
    }
    for (int y = m_plot.top; y <= m_plot.bottom; ++y) {
        Set(m_grid, m_plot.left, y, m_gridColor);
        Set(m_grid, m_plot.right, y, m_gridColor);
    }
    // Dotted lines at the quarters.
    int mid = (m_plot.top + m_plot.bottom) / 2;
    // With the plot from 10 to 110 the lines are at 35, 60 and 85, with a dot at every fourth
    // pixel.
    for (int y : {mid - m_plotHeight / 4, mid, mid + m_plotHeight / 4})
        for (int x = m_plot.left; x < m_plot.right; x += 4) Set(m_grid, x, y, m_gridColor);

    // A layer of the right size is left alone, so a change of colour does not erase the curve.
    if (m_plotPixels.size() != m_grid.size()) m_plotPixels.assign(m_grid.size(), 0);
}

int CStripChartModel::ValueToY(double value) const {
    if (value >= m_upper) return m_plot.top + 1;
    double y = (value - m_lower) * m_vFactor;
    // Far below the range it stays below the plot; the clip fill covers it.
    y = std::clamp(y, -1e6, 1e6);
    // With a lower limit of 0, a factor of 2 and the bottom at 110, the value 25 gives 60, and -10
    // gives 130, below the plot.
    return m_plot.bottom - static_cast<int>(std::trunc(y));
}

double CStripChartModel::AppendPoint(double value) {
    const double previous = m_current;
    DrawPoint(value);
    // As many as the plot can show, and the one whose line comes in from
    // its left edge.
    m_values.push_back(value);
    // With a plot 100 wide and a shift of 4 this keeps 27 values. The max keeps a negative width
    // from turning into a huge unsigned count.
    const size_t keep = static_cast<size_t>(std::max(0, m_plotWidth / m_shift + 2));
    while (m_values.size() > keep) m_values.pop_front();
    ++m_points;
    return previous;
}

void CStripChartModel::Replot() {
    if (m_plotPixels.empty() || m_values.empty()) return;
    std::fill(m_plotPixels.begin(), m_plotPixels.end(), 0);
    // The first segment starts from the value 0, as on a new chart; the loop leaves m_current at
    // the last value again.
    m_current = m_previous = 0;
    for (double v : m_values) DrawPoint(v);
}

void CStripChartModel::DrawPoint(double value) {
    m_current = value;
    if (!m_plotPixels.empty()) {
        std::vector<COLORREF>& px = m_plotPixels;
        // Scroll the plot area left by the shift.
        int top = m_plot.top + 1, left = m_plot.left + 1;
        for (int y = top; y < top + m_plotHeight && y < m_height; ++y) {
            if (y < 0) continue;
            COLORREF* row = &px[static_cast<size_t>(y) * m_width];
            for (int x = left; x < left + m_plotWidth && x < m_width; ++x) {
                // The source lies to the right of the target, so going from left to right reads
                // each pixel before it is overwritten.
                int from = x + m_shift;
                if (x >= 0) row[x] = from < m_width ? row[from] : 0;
            }
        }
        Fill(px, m_plot.right - m_shift, m_plot.top, m_plot.right, m_plot.bottom, 0);
        int yPrev = ValueToY(m_previous), yCur = ValueToY(m_current);
        Line(px, m_plot.right - m_plotShift, yPrev, m_plot.right - m_halfShift, yCur, m_plotColor);
        // Nothing of the line outside the plot.
        if (yPrev <= m_plot.top || yCur <= m_plot.top)
            Fill(px, m_plot.right - m_plotShift, 0, m_plot.right - m_halfShift + 1, m_plot.top + 1,
                 0);
        // The scroll above stops at the plot's bottom row, so pixels left below it would never
        // move away.
        if (yPrev >= m_plot.bottom || yCur >= m_plot.bottom)
            Fill(px, m_plot.right - m_plotShift, m_plot.bottom + 1, m_plot.right - m_halfShift + 1,
                 m_height + 1, 0);
    }
    // Updated even when there is no layer yet, so the next segment starts from this value.
    m_previous = m_current;
}

std::vector<COLORREF> CStripChartModel::Compose() const {
    std::vector<COLORREF> out = m_grid;
    // Where the curve layer is 0 the grid shows unchanged; elsewhere the result is the two colours
    // XORed, which is the plain curve colour only over black.
    for (size_t i = 0; i < out.size() && i < m_plotPixels.size(); ++i) out[i] ^= m_plotPixels[i];
    return out;
}

COLORREF CStripChartModel::PlotPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || m_plotPixels.empty()) return 0;
    return m_plotPixels[static_cast<size_t>(y) * m_width + x];
}
