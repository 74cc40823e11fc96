/*
 * Converts between scroll positions and pixels for two kinds of skinned bar, keeping no state
 * apart from the arrow timer. For the bars of a list or tree, a position gives a thumb offset, a
 * cursor gives a position back, and the part found by the hit test is what the release decision
 * works from. The bar beside a rich edit derives its rectangles from the scroll information, and
 * its hit test uses those same rectangles.
 */
#include "controls/skin/skinscrollmodel.h"

#include <algorithm>

// Scales the position to track pixels: a horizontal bar of 175 has a track of 100, so position 10
// of 50 gives 25 + 20 = 45. At position 50 the sum is 125, which ClampThumb brings back to 124.
int CSkinBarGeometry::ThumbFromPosition(int clientLength, int limit, int pos) const {
    int thumb = ThumbMin();
    if (limit > 0) {
        const double ratio = static_cast<double>(TrackLength(clientLength)) / limit;
        thumb += static_cast<int>(ratio * std::clamp(pos, 0, limit));
    }
    return ClampThumb(clientLength, thumb);
}

int CSkinBarGeometry::ClampThumb(int clientLength, int thumb) const {
    const int arrowEnd = horizontal ? clientLength - 26 : clientLength - 37;
    if (arrowEnd < thumb + 26) thumb = ThumbMax(clientLength);
    // On a bar too short for the thumb, ThumbMax lies below ThumbMin; this bound comes last so
    // that it wins.
    if (thumb < ThumbMin()) thumb = ThumbMin();
    return thumb;
}

bool CSkinBarGeometry::PositionFromCursor(int clientLength, int limit, int cursor, int* pos) const {
    // With no limit or no track the ratio is zero or negative and the
    // division would be meaningless: such a bar has nothing to drag.
    const int track = TrackLength(clientLength);
    if (limit <= 0 || track <= 0) return false;
    const double ratio = static_cast<double>(track) / limit;
    // The inverse of ThumbFromPosition, with 13 as half the thumb: on a horizontal bar of 175 with
    // limit 50, cursor 58 gives (58 - 13 - 25) / 2 = 10.
    const double p = (cursor - 13 - ThumbMin()) / ratio;
    *pos = static_cast<int>(std::clamp(p, 0.0, static_cast<double>(limit)));
    return true;
}

CSkinBarPart HitTestSkinBar(bool horizontal, int w, int h, int thumb, bool canScroll, int x,
                            int y) {
    // The arrows come first, as the thumb overlaps each by a pixel.
    if (horizontal) {
        if (CBarRect{0, 0, 26, 20}.Contains(x, y)) return CSkinBarPart::LineBack;
        if (CBarRect{w - 26, 0, w, 20}.Contains(x, y)) return CSkinBarPart::LineForward;
        if (canScroll && CBarRect{thumb, 0, thumb + 26, 20}.Contains(x, y))
            return CSkinBarPart::Thumb;
        if (x >= 26 && x < w - 26 && y >= 0 && y < h) return CSkinBarPart::Track;
        return CSkinBarPart::None;
    }
    if (CBarRect{0, 11, 12, 37}.Contains(x, y)) return CSkinBarPart::LineBack;
    if (CBarRect{0, h - 37, 12, h - 11}.Contains(x, y)) return CSkinBarPart::LineForward;
    if (canScroll && CBarRect{0, thumb, 12, thumb + 26}.Contains(x, y)) return CSkinBarPart::Thumb;
    if (y >= 37 && y < h - 37 && x >= 0 && x < w) return CSkinBarPart::Track;
    return CSkinBarPart::None;
}

CSkinBarRelease DecideSkinBarRelease(bool horizontal, const CSkinBarPress& press,
                                     CSkinBarPart releasePart, int releaseCoord, int thumb) {
    CSkinBarRelease r;
    if (releasePart == CSkinBarPart::LineBack && (horizontal || press.backArrow))
        r.lineCode = SB_LINEUP;
    else if (releasePart == CSkinBarPart::LineForward && (horizontal || press.forwardArrow))
        r.lineCode = SB_LINEDOWN;
    // SB_LINEUP is 0, so only a negative code means that no line was asked for. A vertical release
    // over an arrow that was not pressed therefore pages, as on the track.
    if (r.lineCode < 0 && releasePart != CSkinBarPart::Thumb && !press.thumb)
        r.pageCode = releaseCoord > thumb ? SB_PAGEDOWN : SB_PAGEUP;
    return r;
}

CArrowRepeat::CArrowRepeat(Clock clock) : m_clock(std::move(clock)) {
    if (!m_clock) m_clock = [] { return std::chrono::steady_clock::now(); };
}

void CArrowRepeat::Press() {
    m_held = true;
    m_pressed = m_clock();
    m_fired = 0;
}

void CArrowRepeat::Release() {
    m_held = false;
}

int CArrowRepeat::Poll() {
    if (!m_held) return 0;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - m_pressed).count();
    // The first line falls due at 300 ms. At 420 ms, (420 - 250) / 50 gives 3 in all; if one was
    // already reported, this poll returns 2, so a late poll catches up.
    const int due = ms < kDelayMs + kPeriodMs ? 0 : static_cast<int>((ms - kDelayMs) / kPeriodMs);
    const int n = due - m_fired;
    m_fired = due;
    return std::max(0, n);
}

namespace {

int ClampCoord(int v) {
    return v < 0 || v > 12000 ? 0 : v;
}

CBarRect Clamped(CBarRect r) {
    return {ClampCoord(r.left), ClampCoord(r.top), ClampCoord(r.right), ClampCoord(r.bottom)};
}

}  // namespace

bool VerticalThumbShown(const CScrollInfo& info) {
    const long long range = static_cast<long long>(info.nMax) - info.nMin + 1;
    return info.nMax != info.nMin && static_cast<long long>(info.nPage) < range;
}

bool VerticalNeedsBar(const CScrollInfo& info) {
    return static_cast<UINT>(info.nMin) < info.nPage && info.nPage < static_cast<UINT>(info.nMax);
}

CBarRect VerticalPartRect(int part, const CVerticalBarMetrics& m, const CScrollInfo& info) {
    const int downTop = m.clientHeight - m.downHeight;
    switch (part) {
        case VSW_PART_UP:
            return Clamped({0, 0, m.upWidth, m.upHeight});
        case VSW_PART_DOWN:
            return Clamped({0, downTop, m.clientWidth, m.clientHeight});
        case VSW_PART_TRACK:
            return Clamped({0, m.upHeight, m.upWidth, downTop});
        case VSW_PART_THUMB: {
            if (info.nMin >= info.nMax) return {};
            const long long track = downTop - m.upHeight;
            const long long range = static_cast<long long>(info.nMax) - info.nMin + 1;
            // With a track of 200 below a 26-pixel arrow, range 100, page 20 and position 30, the
            // page ends at 100 and is 40 long, so the thumb starts at 26 + 100 - 40 = 86.
            const long long bottomOffset =
                track * (info.nPos + static_cast<long long>(info.nPage)) / range;
            const long long page = track * static_cast<long long>(info.nPage) / range;
            long long top = std::max<long long>(m.upHeight + bottomOffset - page, m.upHeight);
            long long bottom = top + m.thumbHeight;
            if (bottom > downTop) {
                bottom = downTop;
                top = bottom - m.thumbHeight;
            }
            // Stopping just outside 0 .. 12000 keeps a far value out of range through the
            // narrowing, so that Clamped still turns it into 0.
            auto toInt = [](long long v) {
                return static_cast<int>(std::clamp<long long>(v, -1, 12001));
            };
            return Clamped({0, toInt(top), m.upWidth, toInt(bottom)});
        }
        default:
            return {};
    }
}

int VerticalHitTest(const CVerticalBarMetrics& m, const CScrollInfo& info, int x, int y) {
    // The track rectangle also covers the thumb, so the thumb is tried first.
    for (int part : {VSW_PART_UP, VSW_PART_DOWN, VSW_PART_THUMB, VSW_PART_TRACK})
        if (VerticalPartRect(part, m, info).Contains(x, y)) return part;
    return 0;
}
