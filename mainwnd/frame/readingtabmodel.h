// What the reading windows' tab row decides without a display: the outline
// of a slanted property-page tab, the widths of the tabs, where a tab's icon
// answers a click, and the memory of the last click that turns a second
// click on the same tab into closing it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CTabPoint {
    int x = 0, y = 0;
    bool operator==(const CTabPoint& o) const { return x == o.x && y == o.y; }
};

// The paths of one tab whose body rectangle is L, T, R, B. The slant reaches
// H - 4 pixels left of L, under the tab before it.
struct CTabShape {
    std::vector<CTabPoint> fill;    // the polygon filled with the tab's colour
    std::vector<CTabPoint> border;  // 7 points
    std::vector<CTabPoint> light;   // 3 points, the light edge
    std::vector<CTabPoint> shadow;  // 4 points, the shadow edge
    // The line that joins the selected tab to its page: from (x, y), length
    // pixels across.
    int joinX = 0, joinY = 0, joinLength = 0;
};

// Tabs at the top of the row, or at the bottom (the same shape turned over).
CTabShape MakeTabShape(int left, int top, int right, int bottom, bool atBottom);

// How far the slant reaches left of a tab of this height.
inline int TabSlant(int height) {
    return height > 4 ? height - 4 : 0;
}

// The button margins around a tab's caption (left, top, right, bottom).
struct CTabMargins {
    int left = 4, top = 1, right = 4, bottom = 1;
};

// width + the left and right margins, raised to the minimum and lowered to
// the maximum when they are above 0.
int ClampTabWidth(int width, int minimum, int maximum, const CTabMargins& margins = {});

// The width of a tab's body: its caption's width + 12, plus the icon's
// width when it shows one, clamped.
int TabBodyWidth(int captionWidth, bool hasIcon, int iconWidth, int minimum, int maximum);

// Where the caption's icon and text go in a tab's body: the text runs from
// textLeft to textRight (exclusive); no room leaves textLeft >= textRight.
struct CTabCaptionLayout {
    int iconX = 0, iconY = 0;
    bool icon = false;
    int textLeft = 0, textRight = 0;
};
CTabCaptionLayout LayoutTabCaption(int left, int top, int right, int bottom, bool hasIcon,
                                   int iconSize);

// A left click on a tab with an icon at x answers the icon when it lies in
// the 20 pixels from left + 4 (the tab's full height).
bool IsInTabIconZone(int tabLeft, int x);

// The memory of the last left click on a tab: a second click on the same
// tab within the double-click time is a double click, which closes it.
class CTabClickMemory {
public:
    using Clock = std::function<std::int64_t()>;  // milliseconds
    explicit CTabClickMemory(Clock clock = {}, int doubleClickMs = 500);

    // True when this click is the second one on the same tab in time (the
    // memory is then cleared); otherwise the click is remembered.
    bool OnClick(const void* tab);
    void Forget() { m_tab = nullptr; }
    void SetDoubleClickTime(int ms) { m_doubleClickMs = ms; }

private:
    Clock m_clock;
    int m_doubleClickMs;
    const void* m_tab = nullptr;
    std::int64_t m_at = 0;
};
