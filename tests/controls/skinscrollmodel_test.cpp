// The skinned bars' arithmetic without a window: thumb places, drags that
// cannot divide, release rules, arrow repeat on a fake clock, and the parts
// of the bar that follows a rich edit.
#include "controls/skin/skinscrollmodel.h"

#include <gtest/gtest.h>

namespace {

TEST(SkinScrollModel, ThumbPlaceTable) {
    struct Case {
        bool horizontal;
        int length, limit, pos, thumb;
    } cases[] = {
        {true, 175, 0, 0, 25},       // nothing to scroll: first place
        {true, 175, 100, 0, 25},     // top
        {true, 175, 100, 50, 75},    // (175-75)/100*50 + 25
        {true, 175, 100, 100, 124},  // the end clamps to w-51
        {true, 175, 1, 1, 124},      // one row of content past the page
        {true, 60, 10, 5, 25},       // track shorter than the arrows: first place
        {false, 298, 200, 100, 136}, {false, 298, 200, 200, 236},  // h-62
        {false, 298, 0, 7, 36},      {false, 98, 5, 3, 36},        // exactly no track
        {true, 175, 100, 500, 124},  // a position past the limit stays on the track
    };
    for (const Case& c : cases) {
        CSkinBarGeometry g{c.horizontal};
        EXPECT_EQ(g.ThumbFromPosition(c.length, c.limit, c.pos), c.thumb)
            << c.horizontal << " " << c.length << " " << c.limit << " " << c.pos;
    }
}

TEST(SkinScrollModel, DragNeedsALimitAndATrack) {
    CSkinBarGeometry h{true};
    int pos = -1;
    EXPECT_FALSE(h.PositionFromCursor(175, 0, 80, &pos));  // limit 0
    EXPECT_FALSE(h.PositionFromCursor(75, 10, 40, &pos));  // width 75: ratio 0
    EXPECT_FALSE(h.PositionFromCursor(50, 10, 40, &pos));  // negative track
    EXPECT_EQ(pos, -1);
    ASSERT_TRUE(h.PositionFromCursor(175, 100, 13 + 75, &pos));
    EXPECT_EQ(pos, 50);
    // Past either end the position is the limit or 0.
    ASSERT_TRUE(h.PositionFromCursor(175, 100, 1000, &pos));
    EXPECT_EQ(pos, 100);
    ASSERT_TRUE(h.PositionFromCursor(175, 100, -50, &pos));
    EXPECT_EQ(pos, 0);
}

TEST(SkinScrollModel, HitTestAndReleaseRules) {
    // Horizontal, 200 wide: a press in the track released on the right arrow
    // scrolls a line; the vertical bar needs the press on the arrow, and pages.
    const int thumb = 60;
    CSkinBarPart right = HitTestSkinBar(true, 200, 12, thumb, true, 190, 5);
    ASSERT_EQ(right, CSkinBarPart::LineForward);
    CSkinBarRelease r = DecideSkinBarRelease(true, {}, right, 190, thumb);
    EXPECT_EQ(r.lineCode, SB_LINERIGHT);
    EXPECT_EQ(r.pageCode, -1);

    CSkinBarPart down = HitTestSkinBar(false, 12, 300, thumb, true, 5, 280);
    ASSERT_EQ(down, CSkinBarPart::LineForward);
    r = DecideSkinBarRelease(false, {}, down, 280, thumb);
    EXPECT_EQ(r.lineCode, -1);
    EXPECT_EQ(r.pageCode, SB_PAGEDOWN);
    CSkinBarPress onDown;
    onDown.forwardArrow = true;
    r = DecideSkinBarRelease(false, onDown, down, 280, thumb);
    EXPECT_EQ(r.lineCode, SB_LINEDOWN);
    EXPECT_EQ(r.pageCode, -1);

    // Track above the thumb pages up; a thumb press or release pages nothing.
    EXPECT_EQ(DecideSkinBarRelease(false, {}, CSkinBarPart::Track, 40, thumb).pageCode, SB_PAGEUP);
    CSkinBarPress onThumb;
    onThumb.thumb = true;
    EXPECT_EQ(DecideSkinBarRelease(false, onThumb, CSkinBarPart::Track, 200, thumb).pageCode, -1);
    EXPECT_EQ(DecideSkinBarRelease(false, {}, CSkinBarPart::Thumb, 70, thumb).pageCode, -1);
    // With nothing to scroll the thumb takes no presses: its place is track.
    EXPECT_EQ(HitTestSkinBar(true, 200, 12, 25, false, 30, 5), CSkinBarPart::Track);
    EXPECT_EQ(HitTestSkinBar(true, 200, 12, 25, true, 30, 5), CSkinBarPart::Thumb);
}

TEST(SkinScrollModel, ArrowRepeatOnAFakeClock) {
    auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    auto now = t0;
    CArrowRepeat rep([&] { return now; });
    rep.Press();
    now = t0 + std::chrono::milliseconds(240);
    EXPECT_EQ(rep.Poll(), 0);  // a release now scrolls exactly the one line of the release
    now = t0 + std::chrono::milliseconds(299);
    EXPECT_EQ(rep.Poll(), 0);
    now = t0 + std::chrono::milliseconds(300);
    EXPECT_EQ(rep.Poll(), 1);
    now = t0 + std::chrono::milliseconds(400);
    EXPECT_EQ(rep.Poll(), 2);  // 350 and 400
    EXPECT_EQ(rep.Poll(), 0);
    rep.Release();
    now = t0 + std::chrono::milliseconds(2000);
    EXPECT_EQ(rep.Poll(), 0);
    // A late poll catches up in one go.
    rep.Press();
    now += std::chrono::milliseconds(500);
    EXPECT_EQ(rep.Poll(), 5);
}

TEST(VerticalScrollModel, PartRectsAndShowing) {
    CVerticalBarMetrics m;
    m.clientHeight = 200;
    CScrollInfo info{0, 99, 10, 45};
    EXPECT_EQ(VerticalPartRect(VSW_PART_UP, m, info), (CBarRect{0, 0, 12, 26}));
    EXPECT_EQ(VerticalPartRect(VSW_PART_DOWN, m, info), (CBarRect{0, 174, 12, 200}));
    EXPECT_EQ(VerticalPartRect(VSW_PART_TRACK, m, info), (CBarRect{0, 26, 12, 174}));
    // track 148, range 100: bottom offset 81, page 14, top 26 + 81 - 14.
    EXPECT_EQ(VerticalPartRect(VSW_PART_THUMB, m, info), (CBarRect{0, 93, 12, 119}));
    EXPECT_EQ(VerticalHitTest(m, info, 5, 100), VSW_PART_THUMB);
    EXPECT_EQ(VerticalHitTest(m, info, 5, 60), VSW_PART_TRACK);
    EXPECT_EQ(VerticalHitTest(m, info, 5, 180), VSW_PART_DOWN);
    EXPECT_EQ(VerticalHitTest(m, info, 30, 100), 0);
    // At the end the thumb stops on the down arrow.
    info.nPos = 90;
    EXPECT_EQ(VerticalPartRect(VSW_PART_THUMB, m, info), (CBarRect{0, 148, 12, 174}));
    // No range: no thumb. A bar shorter than its arrows: coordinates clamp to 0.
    EXPECT_TRUE(VerticalPartRect(VSW_PART_THUMB, m, CScrollInfo{0, 0, 0, 0}).IsEmpty());
    m.clientHeight = 20;
    const CBarRect down = VerticalPartRect(VSW_PART_DOWN, m, CScrollInfo{0, 99, 10, 0});
    EXPECT_EQ(down.top, 0);

    EXPECT_FALSE(VerticalNeedsBar(CScrollInfo{0, 9, 10, 0}));  // fits
    EXPECT_TRUE(VerticalNeedsBar(CScrollInfo{0, 30, 10, 0}));
    EXPECT_FALSE(VerticalThumbShown(CScrollInfo{0, 9, 10, 0}));
    EXPECT_TRUE(VerticalThumbShown(CScrollInfo{0, 30, 10, 0}));
}

}  // namespace
