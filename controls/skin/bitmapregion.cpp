/*
 * Builds window shapes as lists of one-pixel-high rectangles and unites them into a wxRegion. A
 * bitmap gives a rectangle for each run of pixels it keeps, a rounded rectangle at most one for
 * each row. The functions share no state, and RegionFromSpans is the common last step of both
 * paths.
 */
#include "controls/skin/bitmapregion.h"

#include <algorithm>
#include <cmath>

std::vector<wxRect> BitmapToSpans(const wxImage& image, COLORREF key, COLORREF tolerance) {
    std::vector<wxRect> spans;
    if (!image.IsOk()) return spans;
    // The key is the low end of the range, not its middle: a component of 100 with tolerance 10
    // matches 100 to 110, and 250 matches 250 to 255.
    auto range = [](int k, int t) { return std::make_pair(k, std::min(255, k + t)); };
    const auto r = range(GetRValue(key), GetRValue(tolerance));
    const auto g = range(GetGValue(key), GetGValue(tolerance));
    const auto b = range(GetBValue(key), GetBValue(tolerance));
    const int w = image.GetWidth(), h = image.GetHeight();
    const unsigned char* px = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    for (int y = 0; y < h; ++y) {
        int start = -1;
        // The loop goes one step past the row, where keep stays false, so a run that touches the
        // right edge is closed too.
        for (int x = 0; x <= w; ++x) {
            bool keep = false;
            if (x < w) {
                const unsigned char* p = px + (y * w + x) * 3;
                bool keyed = p[0] >= r.first && p[0] <= r.second && p[1] >= g.first &&
                             p[1] <= g.second && p[2] >= b.first && p[2] <= b.second;
                keep = !keyed && !(alpha && alpha[y * w + x] == 0);
            }
            if (keep && start < 0) start = x;
            if (!keep && start >= 0) {
                spans.emplace_back(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    return spans;
}

wxRegion RegionFromSpans(const std::vector<wxRect>& spans) {
    wxRegion region;
    for (const wxRect& s : spans) region.Union(s);
    return region;
}

wxRegion BitmapToRegion(const wxImage& image, COLORREF key, COLORREF tolerance) {
    return RegionFromSpans(BitmapToSpans(image, key, tolerance));
}

std::vector<wxRect> RoundRectSpans(int cx, int cy, int ew, int eh) {
    std::vector<wxRect> spans;
    if (cx <= 0 || cy <= 0) return spans;
    const double rx = std::min(ew, cx) / 2.0, ry = std::min(eh, cy) / 2.0;
    for (int y = 0; y < cy; ++y) {
        // Distance of the row's centre into the corner's ellipse.
        double dy = 0;
        if (y + 0.5 < ry)
            dy = ry - (y + 0.5);
        else if (y + 0.5 > cy - ry)
            dy = (y + 0.5) - (cy - ry);
        int inset = 0;
        // With cx = cy = 20 and ew = eh = 10, row 0 has dy 4.5 and t 0.19, so the inset is 3 and
        // the span 14 wide.
        if (dy > 0 && ry > 0) {
            double t = std::max(0.0, 1.0 - (dy * dy) / (ry * ry));
            inset = static_cast<int>(std::lround(rx - rx * std::sqrt(t)));
        }
        if (cx - 2 * inset > 0) spans.emplace_back(inset, y, cx - 2 * inset, 1);
    }
    return spans;
}

wxRegion MakeRoundRectRegion(int cx, int cy, int ew, int eh) {
    return RegionFromSpans(RoundRectSpans(cx, cy, ew, eh));
}
