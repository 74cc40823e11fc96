// The notifier's slide, the balloon's shape and placement, and the animated
// background's frames: the geometry from tables of work areas and anchor
// points, and the windows' own states.
#include <gtest/gtest.h>
#include <wx/display.h>

#include <cstring>
#include <vector>

#include "controls/toolkit/wxdispatcher.h"
#include "controls/windows/balloontip.h"
#include "controls/windows/mdiclient.h"
#include "controls/windows/taskbarnotifier.h"
#include "platform/messages.h"
#include "screengrab.h"
#include "wxtestutil.h"

namespace {

const wxSize kScreen(1280, 1024);
const wxSize kSkin(200, 130);

// Each row's area is the screen less the task bar, and the missing strip gives the direction: a
// height of 994 out of 1024 starting at 0 leaves 30 pixels at the bottom. With nothing missing the
// slide comes from the bottom. The steps are half the skin's size along the slide: 130 gives 65,
// 200 gives 100, 131 rounds down to 65, and a single pixel still takes one step.
TEST(NotifierSlide, ComesOutOfTheTaskBarsEdgeAndStopsAtItsFullSize) {
    const struct {
        const char* name;
        wxRect area;
        wxSize skin;
        CNotifierSlide::EDirection dir;
        wxPoint start;
        wxRect full;
        int steps;
    } cases[] = {
        {"no task bar",
         {0, 0, 1280, 1024},
         kSkin,
         CNotifierSlide::kBottom,
         {1080, 1024},
         {1080, 894, 200, 130},
         65},
        {"bottom",
         {0, 0, 1280, 994},
         kSkin,
         CNotifierSlide::kBottom,
         {1080, 994},
         {1080, 864, 200, 130},
         65},
        {"top",
         {0, 30, 1280, 994},
         kSkin,
         CNotifierSlide::kTop,
         {1080, 30},
         {1080, 30, 200, 130},
         65},
        {"left",
         {60, 0, 1220, 1024},
         kSkin,
         CNotifierSlide::kLeft,
         {60, 894},
         {60, 894, 200, 130},
         100},
        {"right",
         {0, 0, 1220, 1024},
         kSkin,
         CNotifierSlide::kRight,
         {1220, 894},
         {1020, 894, 200, 130},
         100},
        {"odd skin",
         {0, 0, 1280, 994},
         {201, 131},
         CNotifierSlide::kBottom,
         {1079, 994},
         {1079, 863, 201, 131},
         65},
        {"skin below the step",
         {0, 0, 1280, 994},
         {1, 1},
         CNotifierSlide::kBottom,
         {1279, 994},
         {1279, 993, 1, 1},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CNotifierSlide slide;
        EXPECT_EQ(slide.Begin(c.area, kScreen, c.skin), c.steps);
        EXPECT_EQ(slide.GetDirection(), c.dir);
        EXPECT_EQ(slide.GetStart(), c.start);
        int steps = 0;
        wxRect last;
        // The cap of 1000 ends the loop even if StepIn never reports the end; the longest row
        // needs about 100 steps.
        while (!slide.StepIn() && steps < 1000) {
            ++steps;
            last = slide.GetPlacement();
            // Growing, never past the skin, always touching the edge.
            EXPECT_LE(last.width, c.skin.GetWidth());
            EXPECT_LE(last.height, c.skin.GetHeight());
            EXPECT_TRUE(wxRect(c.area).Inflate(1).Contains(last));
        }
        EXPECT_EQ(slide.GetPlacement(), c.full);
        EXPECT_TRUE(slide.StepIn()) << "stays out";
        int back = 0;
        while (!slide.StepOut() && back < 1000) ++back;
        // A vertical slide shrinks the height and a sideways one the width, so the product is zero
        // whichever of them has run out.
        EXPECT_EQ(
            slide.GetPlacement().GetSize().GetWidth() * slide.GetPlacement().GetSize().GetHeight(),
            0);
        // Called on a slide that is fully back, this must give the full rectangle without a single
        // step.
        slide.ShowFully();
        EXPECT_EQ(slide.GetPlacement(), c.full);
    }
}

TEST(NotifierWindow, ShowsStaysSlidesBackAndTellsTheMainWindowOfAClick) {
    std::vector<UINT> told;
    // Stands in for the main window and records each message number, so the test can tell no click
    // from one click or two.
    CMessageWindow main(&CWxDispatcher::Get(), [&](UINT m, WPARAM, LPARAM) {
        told.push_back(m);
        return LRESULT(0);
    });
    auto* n = new CTaskbarNotifier;
    ASSERT_TRUE(n->Create(main.GetHwnd()));
    wxImage skin(60, 40);
    skin.SetRGB(wxRect(0, 0, 60, 40), 40, 90, 160);
    skin.SetRGB(wxRect(0, 0, 3, 3), 255, 0, 255);  // cut out of the window
    ASSERT_TRUE(n->SetSkin(skin, 255, 0, 255));
    n->SetDragRect(wxRect(0, 0, 60, 10));
    const wxRect area = wxDisplay(0u).GetClientArea();
    n->Show("<b>标题</b> & 更多", 100, 250, 100);
    EXPECT_EQ(n->GetState(), CTaskbarNotifier::kAppearing);
    ASSERT_TRUE(RunEventLoopUntil([&] { return n->GetState() == CTaskbarNotifier::kStaying; }));
    // GetRight and GetBottom name the last pixel inside the area, hence the + 1: in an area 1280
    // wide starting at 0, GetRight is 1279 and the popup's left edge is 1280 - 60 = 1220.
    EXPECT_EQ(n->GetScreenRect(),
              wxRect(area.GetRight() + 1 - 60, area.GetBottom() + 1 - 40, 60, 40));
    SaveScreenshot(n, "notifier_appearing");
    // Shown again while staying: the stay starts again with the new text.
    n->Show("第二条", 100, 250, 100);
    // Checked before the event loop runs again, so Show itself must keep the state and must not
    // start a new slide.
    EXPECT_EQ(n->GetState(), CTaskbarNotifier::kStaying);
    EXPECT_EQ(n->GetText(), "第二条");
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return n->GetState() == CTaskbarNotifier::kDisappearing; }));
    // Shown while sliding back: full size at once, staying again.
    n->Show("第三条", 100, 250, 100);
    EXPECT_EQ(n->GetState(), CTaskbarNotifier::kStaying);
    EXPECT_EQ(n->GetSize(), wxSize(60, 40));
    ASSERT_TRUE(RunEventLoopUntil([&] { return n->GetState() == CTaskbarNotifier::kHidden; }));
    EXPECT_FALSE(n->IsShown());

    // A press in the drag rectangle moves it and tells nobody; a click
    // elsewhere tells the main window once.
    n->Show("x", 10, 0x7FFFFFFF, 10);
    ASSERT_TRUE(RunEventLoopUntil([&] { return n->GetState() == CTaskbarNotifier::kStaying; }));
    // On the screen the key colour's corner is cut out of the window: once
    // the display shows the skin at the place the popup stays at (the last
    // step of the slide reaches the display after the popup took it), what
    // shows in the corner is neither the key nor the skin.
    const wxRect stays(area.GetRight() + 1 - 60, area.GetBottom() + 1 - 40, 60, 40);
    // The skin's colour packed as red, green, blue: 40, 90, 160 are 0x28, 0x5A, 0xA0. Inside this
    // test the name hides the size of the same name above.
    constexpr unsigned kSkin = 0x285AA0;
    wxImage shown;
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            // Grabs the screen by rectangle. The points tested lie just outside the cut square,
            // whose columns and rows are 0 to 2, and in the popup's last column.
            shown = SaveScreenshot(stays, "notifier_shown");
            return shown.IsOk() && PixelRgb(shown, 3, 3) == kSkin &&
                   PixelRgb(shown, 59, 3) == kSkin;
        },
        10000))
        << "the skin shows where the popup stays";
    ASSERT_TRUE(shown.IsOk());
    for (const wxPoint& corner : {wxPoint(0, 0), wxPoint(1, 1), wxPoint(2, 0)}) {
        EXPECT_NE(PixelRgb(shown, corner.x, corner.y), 0xFF00FFu) << corner.x << "," << corner.y;
        EXPECT_NE(PixelRgb(shown, corner.x, corner.y), kSkin) << corner.x << "," << corner.y;
    }
    // Hands the event straight to the window's handler, so the real pointer does not move. A
    // made-up press carries no button state, so it is set by hand.
    auto mouse = [&](wxEventType type, int x, int y) {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        e.SetEventObject(n);
        if (type == wxEVT_LEFT_DOWN) e.SetLeftDown(true);
        n->GetEventHandler()->ProcessEvent(e);
    };
    // Row 5 lies in the drag rectangle, which covers rows 0 to 9; row 30 below lies outside it.
    mouse(wxEVT_LEFT_DOWN, 20, 5);
    mouse(wxEVT_LEFT_UP, 20, 5);
    EXPECT_TRUE(told.empty());
    mouse(wxEVT_LEFT_DOWN, 20, 30);
    mouse(wxEVT_LEFT_UP, 20, 30);
    EXPECT_EQ(told, std::vector<UINT>{WM_NOTIFIER_CLICK});
    // Hide stops the slide: nothing moves it afterwards.
    n->Hide();
    // Taken after Hide, so a slide step still waiting in the queue would show up as a change once
    // the queued calls have run.
    const wxRect hiddenAt = n->GetScreenRect();
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_EQ(n->GetScreenRect(), hiddenAt);
    EXPECT_EQ(n->GetState(), CTaskbarNotifier::kHidden);
    n->Destroy();
}

// Around the text there are 12 pixels at each side and 10 above and below: 100 x 14 gives a box of
// 124 x 34, and the tail adds 25 to the window. An icon adds its width and 5 more, so 16 moves the
// text from 12 to 33. The tail's point is 12 from the right end for tails 0 and 2, and 12 from the
// left for tail 1.
TEST(BalloonShape, SizesFromTheTextAndTheIcon) {
    const CBalloonShape plain = CBalloonShape::Make({100, 14}, {0, 0}, 0);
    EXPECT_EQ(plain.window, wxSize(124, 34 + 25));
    EXPECT_EQ(plain.textOrigin, wxPoint(12, 10));
    EXPECT_EQ(plain.tip[1], wxPoint(112, 49));
    const CBalloonShape icon = CBalloonShape::Make({100, 14}, {16, 16}, 0);
    EXPECT_EQ(icon.textOrigin.x, 33);
    EXPECT_EQ(icon.window.GetWidth(), 145);
    const CBalloonShape low = CBalloonShape::Make({40, 4}, {30, 30}, 1);
    EXPECT_EQ(low.box.GetHeight(), 30);  // as high as the icon
    EXPECT_EQ(low.tip[1], wxPoint(12, 45));
    const CBalloonShape top = CBalloonShape::Make({40, 14}, {0, 0}, 2);
    EXPECT_EQ(top.box.GetTop(), 25);
    EXPECT_EQ(top.tip[1], wxPoint(52, 0));
    EXPECT_EQ(top.textOrigin.y, 35);
}

// The balloon here is 195 x 59. For the anchor (40, 900), tail 0 would put its left edge at 40 -
// 183 = -143, so tail 1 is used and the edge lies at 40 - 12 = 28. For (5, 900) even tail 1 gives
// -7; staying on the work area comes first, and the point misses the anchor.
TEST(BalloonPlacement, TheTailPointsAtTheAnchorAndTheBalloonStaysOnTheWorkArea) {
    const wxRect area(0, 0, 1280, 994);
    const wxSize text(150, 14);
    const struct {
        wxPoint anchor;
        int asked, tail;
        bool exact;  // the tail's point lies on the anchor
    } cases[] = {
        {{640, 500}, 0, 0, true},   {{1279, 993}, 0, 0, false}, {{640, 500}, 1, 1, true},
        {{40, 900}, 0, 1, true},    {{1200, 10}, 0, 2, true},   {{1200, 10}, 1, 2, true},
        {{5, 900}, 0, 1, false},    {{3, 3}, 0, 2, false},      {{1279, 0}, 0, 2, false},
        {{-50, 1200}, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor.x << "," << c.anchor.y);
        // Goes in as the tail asked for and comes back as the one used; the shape below must be
        // built from the latter, because the tail's point depends on it.
        int tail = c.asked;
        const wxPoint pos = PlaceBalloon(c.anchor, text, {16, 16}, area, &tail);
        EXPECT_EQ(tail, c.tail);
        const CBalloonShape s = CBalloonShape::Make(text, {16, 16}, tail);
        EXPECT_TRUE(area.Contains(wxRect(pos, s.window)));
        EXPECT_EQ(pos + s.tip[1] == c.anchor, c.exact);
    }
}

TEST(BalloonWindow, ShowsAtItsPointAndHidesWhenTheCursorIsElsewhere) {
    auto* owner = new wxFrame(nullptr, wxID_ANY, "owner");
    auto* b = new CBalloonTip;
    ASSERT_TRUE(b->Create(owner));
    // The period must outlast the waiting and the screenshots below, since the first check hides
    // the balloon when the cursor is elsewhere.
    b->SetHideCheckPeriod(1000);
    const wxPoint at(900, 600);
    b->Show("第一行\n第二行 <b>不是标记</b>", &at);
    ASSERT_TRUE(RunEventLoopUntil([&] { return b->IsShown(); }, 2000));
    EXPECT_EQ(b->GetScreenPosition() + b->GetShape().tip[1], at);
    EXPECT_TRUE(WaitPainted(b->GetScreenRect(), "balloon_two_lines").IsOk());
    const wxImage shot = SaveScreenshot(b, "balloon_two_lines");
    ASSERT_TRUE(shot.IsOk());
    // Its fill colour inside the box.
    const wxPoint inside = b->GetShape().box.GetTopLeft() + wxPoint(6, 4);
    // The sample is 6 across and 4 down from the box's corner, within the margins of 12 and 10, so
    // no letter covers it.
    EXPECT_NEAR(shot.GetBlue(inside.x, inside.y), 0xF7, 8);
    EXPECT_GT(b->GetShape().box.GetHeight(), 2 * 14);  // two lines
    // The cursor is not at the point: gone at the next check.
    ASSERT_TRUE(RunEventLoopUntil([&] { return !b->IsShown(); }, 2000));
    b->Destroy();
    owner->Destroy();
}

TEST(MdiBackground, FramesTurnAndZoomBetweenTheirBounds) {
    wxImage picture(80, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) picture.SetRGB(x, y, x * 3, y * 3, (x ^ y) & 0xFF);
    CDib32 corner;
    ASSERT_TRUE(corner.Create(50, 50));
    // The first stored pixel is then the picture's (0, 79): red 0, green 79 * 3 = 237, blue 0 ^ 79
    // = 79, packed as 0x00ED4F.
    EXPECT_EQ(corner.GetBitmapBits(picture), 50);
    // The lower-left corner of a larger picture, rows bottom-up.
    EXPECT_EQ(corner.Bits()[0], (0u << 16) | (79u * 3 << 8) | (79u & 0xFF));

    CMdiAnimation anim;
    anim.Start(picture);
    anim.NextFrame();
    // A copy, because the comparison needs the first frame's pixels after NextFrame has drawn the
    // second.
    std::vector<std::uint32_t> first(anim.Frame().Bits(), anim.Frame().Bits() + 100 * 100);
    anim.NextFrame();
    EXPECT_NE(0, std::memcmp(first.data(), anim.Frame().Bits(), first.size() * 4));
    EXPECT_EQ(anim.Angle(), 10);
    // Both start beyond the opposite bound, so the first zoom read replaces them.
    float low = 10, high = -10;
    for (int i = 0; i < 200; ++i) {
        anim.NextFrame();
        low = std::min(low, anim.Zoom());
        high = std::max(high, anim.Zoom());
    }
    // The 200 frames must reach both ends of the zoom, near 1.5 and near 0, with only a small
    // overshoot allowed.
    EXPECT_GE(high, 1.49f);
    EXPECT_LE(high, 1.53f);
    EXPECT_NEAR(low, 0.0f, 0.03f);
    EXPECT_LT(anim.Angle(), 360);
}

}  // namespace
