/*
 * Computes tab outlines, widths, caption places and click decisions from plain integers. The
 * functions keep no state and depend on their arguments alone; CTabClickMemory holds the last tab
 * pressed and its time. Tab widths pass through ClampTabWidth, which adds the same CTabMargins
 * that LayoutTabCaption later takes off, so the two have to change together.
 */
#include "mainwnd/frame/readingtabmodel.h"

#include <chrono>

namespace {

// A start point followed by relative steps.
std::vector<CTabPoint> Path(CTabPoint start, std::initializer_list<CTabPoint> steps) {
    std::vector<CTabPoint> points{start};
    for (const CTabPoint& s : steps) {
        start.x += s.x;
        start.y += s.y;
        points.push_back(start);
    }
    return points;
}

std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// With L 30, T 0, R 130, B 24 at the top, H is 24 and the border runs (130,22), (130,2), (128,0),
// (37,0), (32,2), (12,22), (10,22), ending H - 4 left of L.
CTabShape MakeTabShape(int L, int T, int R, int B, bool atBottom) {
    const int H = B - T, W = R - L;
    CTabShape s;
    if (!atBottom) {
        s.fill = Path({R - 1, B - 1}, {{0, -(H - 3)}, {-(W - 5), 0}, {-(H - 4), H - 4}});
        s.border =
            Path({R, B - 2},
                 {{0, -(H - 4)}, {-2, -2}, {-(W - 9), 0}, {-5, 2}, {-(H - 4), H - 4}, {-2, 0}});
        s.light = Path({R - 1, B - 2}, {{0, -(H - 4)}, {-2, -2}});
        s.shadow = Path({R - 3, T + 1}, {{-(W - 9), 0}, {-5, 3}, {-(H - 5), H - 5}});
        s.joinX = L - H + 5;
        s.joinY = B - 1;
        s.joinLength = W + H - 4;
    } else {
        s.fill = Path({R - 1, T}, {{0, H - 1}, {-(W - 5), 0}, {-(H - 3), -(H - 2)}});
        s.border =
            Path({R, T + 1},
                 {{0, H - 3}, {-2, 2}, {-(W - 9), 0}, {-5, -2}, {-(H - 3), -(H - 3)}, {-2, 0}});
        s.light = Path({R - 1, T + 1}, {{0, H - 3}, {-2, 2}});
        s.shadow = Path({R - 3, B - 1}, {{-(W - 9), 0}, {-5, -3}, {-(H - 4), -(H - 4)}});
        s.joinX = L - H + 4;
        s.joinY = T;
        s.joinLength = W + H - 3;
    }
    return s;
}

int ClampTabWidth(int width, int minimum, int maximum, const CTabMargins& margins) {
    width += margins.left + margins.right;
    if (minimum > 0 && width < minimum) width = minimum;
    // The maximum is applied last, so it wins over a larger minimum.
    if (maximum > 0 && maximum < width) width = maximum;
    return width;
}

int TabBodyWidth(int captionWidth, bool hasIcon, int iconWidth, int minimum, int maximum) {
    return ClampTabWidth(captionWidth + 12 + (hasIcon ? iconWidth : 0), minimum, maximum);
}

CTabCaptionLayout LayoutTabCaption(int left, int top, int right, int bottom, bool hasIcon,
                                   int iconSize) {
    const CTabMargins m;
    CTabCaptionLayout out;
    left += m.left + 6;
    top += m.top;
    bottom -= m.bottom;
    // For a body 0 to 86 wide with a 16 pixel icon, the icon starts at 9 and the text runs from 27
    // to 80.
    if (hasIcon && iconSize < right - left) {
        out.icon = true;
        out.iconX = left - 1;
        out.iconY = (top + bottom) / 2 - iconSize / 2;
        left = out.iconX + iconSize + 2;
    }
    out.textLeft = left;
    out.textRight = right - m.right - 2;
    return out;
}

bool IsInTabIconZone(int tabLeft, int x) {
    return x >= tabLeft + 4 && x < tabLeft + 24;
}

CTabClickMemory::CTabClickMemory(Clock clock, int doubleClickMs)
    : m_clock(clock ? std::move(clock) : Clock(SteadyMs)), m_doubleClickMs(doubleClickMs) {}

bool CTabClickMemory::OnClick(const void* tab) {
    const std::int64_t now = m_clock();
    // Tabs are compared by address and not dereferenced. Clearing the memory makes a third quick
    // click start a new pair.
    if (tab && tab == m_tab && now - m_at <= m_doubleClickMs) {
        m_tab = nullptr;
        return true;
    }
    m_tab = tab;
    m_at = now;
    return false;
}
