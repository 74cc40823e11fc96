// The arithmetic of the skinned scroll bars, without a window: where the
// thumb stands, which part a point is over, what a drag or a release asks of
// the owner, when a held arrow repeats, and the parts of the bar that follows
// a rich edit.
#pragma once

#include <chrono>
#include <functional>

#include "platform/wintypes.h"

// Scroll requests, as the owner's scroll handler takes them.
constexpr int SB_LINEUP = 0;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;

// A rectangle as left, top, right, bottom (right and bottom outside it).
struct CBarRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const CBarRect&) const = default;
};

// The 12-pixel bars beside a list or tree. The horizontal bar has 26-pixel
// arrows at both ends; the vertical one has 11-pixel caps above and below
// its arrows. Lengths run along the bar.
struct CSkinBarGeometry {
    bool horizontal;
    int ThumbMin() const { return horizontal ? 25 : 36; }
    // Track pixels: the client length less arrows, caps and the thumb.
    int TrackLength(int clientLength) const { return clientLength - (horizontal ? 75 : 98); }
    int ThumbMax(int clientLength) const { return clientLength - (horizontal ? 51 : 62); }

    // The thumb for a scroll position; the first place when limit <= 0.
    int ThumbFromPosition(int clientLength, int limit, int pos) const;
    // Keeps the thumb on the track (it overlaps each arrow by one pixel).
    int ClampThumb(int clientLength, int thumb) const;
    // The position a thumb dragged to the cursor stands for (thumb = cursor
    // - 13), within 0 .. limit. False when nothing can be dragged: no limit
    // or no track.
    bool PositionFromCursor(int clientLength, int limit, int cursor, int* pos) const;
};

enum class CSkinBarPart { None, LineBack, LineForward, Thumb, Track };

// The part of a static bar under a point (w, h: client size); the thumb
// counts only while the owner can scroll.
CSkinBarPart HitTestSkinBar(bool horizontal, int w, int h, int thumb, bool canScroll, int x, int y);

// What a button release on a static bar asks of the owner.
struct CSkinBarRelease {
    int lineCode = -1;  // SB_LINE* or -1
    int pageCode = -1;  // SB_PAGE* or -1
};
struct CSkinBarPress {
    bool backArrow = false, forwardArrow = false, thumb = false;
};
// The horizontal bar scrolls a line on any release over an arrow; the
// vertical one only over the arrow that was pressed. Otherwise a release
// off the thumb, when the thumb was not pressed, pages towards the point.
CSkinBarRelease DecideSkinBarRelease(bool horizontal, const CSkinBarPress& press,
                                     CSkinBarPart releasePart, int releaseCoord, int thumb);

// A held arrow: nothing for the first 250 ms, then a line every 50 ms.
class CArrowRepeat {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit CArrowRepeat(Clock clock = nullptr);
    void Press();
    void Release();
    bool IsHeld() const { return m_held; }
    // Lines due since the last call (0 while not held).
    int Poll();

    static constexpr int kDelayMs = 250;
    static constexpr int kPeriodMs = 50;

private:
    Clock m_clock;
    bool m_held = false;
    std::chrono::steady_clock::time_point m_pressed;
    int m_fired = 0;
};

// The vertical scroll information of a window, as its owner keeps it.
struct CScrollInfo {
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    bool operator==(const CScrollInfo&) const = default;
};

// Part codes of the bar that follows a rich edit.
constexpr int VSW_PART_UP = 100;
constexpr int VSW_PART_DOWN = 101;
constexpr int VSW_PART_THUMB = 102;
constexpr int VSW_PART_TRACK = 103;

struct CVerticalBarMetrics {
    int clientWidth = 12, clientHeight = 0;
    int upWidth = 12, upHeight = 26;
    int downHeight = 26;
    int thumbHeight = 26;
};

// The rectangle of a part (every coordinate below 0 or above 12000 becomes 0);
// the thumb is empty while the target cannot scroll.
CBarRect VerticalPartRect(int part, const CVerticalBarMetrics& m, const CScrollInfo& info);
// The first of up arrow, down arrow, thumb and track that holds the point; 0.
int VerticalHitTest(const CVerticalBarMetrics& m, const CScrollInfo& info, int x, int y);
// Whether the target's content has grown beyond one page.
bool VerticalNeedsBar(const CScrollInfo& info);
// Whether the thumb is drawn.
bool VerticalThumbShown(const CScrollInfo& info);
