// The bitmap slider: value and pixel, drag, keys, the parent's messages and
// the painted channels.
#include "controls/buttons/bitmapslider.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "controls/art/recordingart.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/toolkit/controlevents.h"
#include "screengrab.h"

namespace {

// Colours are written 0xRRGGBB: 0x00C000 splits into red 0, green 0xC0 and blue 0. The top byte is
// not masked, so values stay at or below 0xFFFFFF.
wxBitmap Solid(int w, int h, unsigned rgb, unsigned keyRgb) {
    wxImage img(w, h);
    img.SetRGB(wxRect(0, 0, w, h), rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
    // A key-coloured corner, so the mask has something to take out.
    img.SetRGB(wxRect(0, 0, 1, 1), keyRgb >> 16, (keyRgb >> 8) & 0xFF, keyRgb & 0xFF);
    return wxBitmap(img);
}

// Holds one slider in a white panel and records what it tells its parent, in order of arrival.
// Each test starts with a fresh frame and an empty list.
class SliderTest : public testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "slider", wxPoint(80, 80), wxSize(320, 120));
        wxPanel* panel = new wxPanel(frame);
        // White, so a pixel the mask takes out reads 0xFFFFFF on the screen.
        panel->SetBackgroundColour(*wxWHITE);
        slider = new CBitmapSlider(panel, 1105, wxPoint(20, 20));
        // The first image is the channel, blue here, and the second the active part, green. Both
        // are 200 by 16, and the slider takes its size from them, since it was created with a
        // position alone.
        ASSERT_TRUE(slider->SetChannelImages(Solid(200, 16, 0x0000FF, 0xFF00FF),
                                             Solid(200, 16, 0x00C000, 0xFF00FF), TRUE));
        for (auto type : {wxEVT_WM_BITMAPSLIDER_MOVING, wxEVT_WM_BITMAPSLIDER_MOVED})
            panel->Bind(type, [this, type](wxCommandEvent& e) {
                // The type is captured by value because one handler body serves both events, and
                // the loop variable is gone by the time they arrive.
                events.push_back({type == wxEVT_WM_BITMAPSLIDER_MOVED, e.GetId(), e.GetInt()});
            });
        frame->Show();
        // Grabs and simulated clicks use screen positions, so the layout has to be settled first.
        EXPECT_TRUE(WaitLaidOut(frame));
    }
    void TearDown() override {
        frame->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
    }
    // One message as the parent saw it: moved is false for the steps of a drag and true for the
    // final position.
    struct Event {
        bool moved;
        int id;
        int value;
    };
    wxFrame* frame = nullptr;
    CBitmapSlider* slider = nullptr;
    std::vector<Event> events;
};

}  // namespace

TEST_F(SliderTest, ValuesAndPixelsAndThePaintedActivePart) {
    EXPECT_EQ(slider->GetSize(), wxSize(200, 16));
    slider->SetRange(0, 100);
    // The 200 pixels of the channel stand for 100 values: 50 * 200 / 100 is 100. Going back, pixel
    // 199 would be 99.5 and is cut to 99.
    EXPECT_EQ(slider->ValueToPixel(50), 100);
    EXPECT_EQ(slider->PixelToValue(100), 50);
    EXPECT_EQ(slider->PixelToValue(199), 99);
    // A position outside the range is clamped to the nearer end, not refused.
    slider->SetPos(150);
    EXPECT_EQ(slider->GetPos(), 100);
    slider->SetPos(-5);
    EXPECT_EQ(slider->GetPos(), 0);
    // An empty range never divides by zero.
    slider->SetRange(10, 10);
    EXPECT_EQ(slider->ValueToPixel(10), 0);
    slider->SetRange(0, 100);

    slider->SetPos(50);
    // At 50 the active part ends at pixel 100. The samples at 98 and 102 stay two pixels clear of
    // that edge.
    const wxImage img = GrabWindow(slider, "bitmapslider");
    ASSERT_TRUE(img.IsOk());
    EXPECT_EQ(PixelRgb(img, 50, 8), 0x00C000u);  // the active channel up to the value
    EXPECT_EQ(PixelRgb(img, 98, 8), 0x00C000u);
    EXPECT_EQ(PixelRgb(img, 102, 8), 0x0000FFu);  // the channel after it
    EXPECT_EQ(PixelRgb(img, 0, 0), 0xFFFFFFu);    // the key colour shows the parent
}

TEST_F(SliderTest, DragClampsToTheRangeAndTellsTheParent) {
    slider->SetRange(0, 100);
    wxUIActionSimulator sim;
    EXPECT_TRUE(SimPointTo(sim, slider->ClientToScreen(wxPoint(60, 8))));
    sim.MouseDown();
    EXPECT_TRUE(RunEventLoopUntil([&] { return slider->IsDragging(); }));
    // The press alone moves the slider to the pointer: pixel 60 of 200 is value 30.
    EXPECT_EQ(slider->GetPos(), 30);
    // The pointer leaves the window by 40 pixels on the left and later by 60 on the right. The
    // slider must keep following it and stop at 0 and at 100.
    sim.MouseMove(slider->ClientToScreen(wxPoint(-40, 8)));
    EXPECT_TRUE(RunEventLoopUntil([&] { return slider->GetPos() == 0; }));
    sim.MouseMove(slider->ClientToScreen(wxPoint(260, 8)));
    EXPECT_TRUE(RunEventLoopUntil([&] { return slider->GetPos() == 100; }));
    sim.MouseUp();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !events.empty() && events.back().moved; }));
    // The positions 30, 0 and 100 and then the release make four messages at the least; the X
    // server may deliver more motions in between.
    ASSERT_GE(events.size(), 4u);
    // Written as i + 1 < size() since size() - 1 would wrap around for an empty list. Every
    // message but the last belongs to the running drag.
    for (size_t i = 0; i + 1 < events.size(); ++i) EXPECT_FALSE(events[i].moved);
    EXPECT_EQ(events.back().value, 100);
    EXPECT_EQ(events.back().id, 1105);
}

TEST_F(SliderTest, KeysStepAndAlwaysTellTheParent) {
    slider->SetRange(0, 100);
    slider->SetFocus();
    EXPECT_TRUE(RunEventLoopUntil([&] { return slider->HasFocus(); }));
    // A page is 20 and an arrow key 1, both clamped to the range: 10 goes to 30, but 90 to 100 and
    // 10 down to 0. Left and Up lower the value, Right and Down raise it. The last row changes
    // nothing and must still be reported.
    struct {
        int key;
        int from, to;
    } cases[] = {{WXK_PAGEDOWN, 90, 100}, {WXK_PAGEDOWN, 10, 30}, {WXK_PAGEUP, 10, 0},
                 {WXK_END, 3, 100},       {WXK_HOME, 50, 0},      {WXK_LEFT, 50, 49},
                 {WXK_UP, 50, 49},        {WXK_RIGHT, 50, 51},    {WXK_DOWN, 100, 100}};
    wxUIActionSimulator sim;
    for (const auto& c : cases) {
        slider->SetPos(c.from);
        // Cleared after SetPos(), so the list holds just what the key causes.
        events.clear();
        sim.Char(c.key);
        EXPECT_TRUE(RunEventLoopUntil([&] { return !events.empty(); })) << c.key;
        EXPECT_EQ(slider->GetPos(), c.to) << c.key;
        // Fatal, because the next lines read events[0].
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(events[0].moved);
        EXPECT_EQ(events[0].value, c.to);
    }
}

// Channels drawn for a display scaled by two keep their size in the
// window's pixels, and their key corner, taken at its scale, still shows
// what lies behind.
TEST_F(SliderTest, ChannelsOfTwiceTheScaleKeepTheirSizeInTheWindowsPixels) {
    // The size at scale one is the measure in the window's pixels, although the bitmaps below are
    // drawn at scale two.
    const wxSize natural = LoadResourceImage(IDB_SLIDER_CHANNEL).GetSize();
    auto atTwo = [&](UINT id) { return BitmapAtScale(LoadResourceImage(id, 2), natural, 2); };
    ASSERT_TRUE(slider->SetChannelImages(atTwo(IDB_SLIDER_CHANNEL), atTwo(IDB_SLIDER_ACTIVE), TRUE,
                                         CBitmapSlider::kPixelColor, 0, 0));
    EXPECT_EQ(slider->GetSize(), natural);
    EXPECT_EQ(slider->GetChannelWidth(), natural.x);
    slider->SetRange(0, 100);
    slider->SetPos(100);
    // Half of the size at scale one, not of the doubled bitmap's width.
    EXPECT_EQ(slider->ValueToPixel(50), natural.x / 2);
    const wxImage img = GrabWindow(slider, "bitmapslider_scale2");
    ASSERT_TRUE(img.IsOk());
    EXPECT_EQ(PixelRgb(img, 0, 0), 0xFFFFFFu);
    EXPECT_NE(PixelRgb(img, 76, 10), 0xFFFFFFu) << "the wedge's right end";
}

// Magenta, 255, 0, 255, at (0, 0) is the colour to be keyed out. The same colour at (76, 10) would
// mean that the wedge does not reach that far.
TEST(SliderArt, ChannelBitmapsAreKeyedAtTheirCorner) {
    for (UINT id : {IDB_SLIDER_ACTIVE, IDB_SLIDER_CHANNEL}) {
        const wxImage img = DrawRecordingBitmap(id);
        ASSERT_TRUE(img.IsOk());
        EXPECT_EQ(img.GetRed(0, 0), 0xFF);
        EXPECT_EQ(img.GetGreen(0, 0), 0);
        EXPECT_EQ(img.GetBlue(0, 0), 0xFF);
        // The wedge is there: its right end is drawn.
        EXPECT_FALSE(img.GetRed(76, 10) == 0xFF && img.GetBlue(76, 10) == 0xFF);
    }
}
