// The progress bars' drawing: colour steps, band layout, lengths and texts
// as tables, and whole bars rendered to pictures and read back pixel by
// pixel.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <vector>

#include "controls/busyprogressctrl.h"
#include "controls/colorhelpers.h"
#include "controls/gradientprogressctrl.h"
#include "controls/pixelcanvas.h"

namespace {

COLORREF At(const wxImage& img, int x, int y) {
    return RGB(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
}

TEST(ColorSteps, ChannelsThatWouldOverflowStay) {
    struct Case {
        COLORREF in;
        BYTE step;
        COLORREF lighter, darker;
    } cases[] = {
        {RGB(200, 240, 0), 51, RGB(251, 240, 51), RGB(149, 189, 0)},
        {RGB(64, 32, 16), 51, RGB(115, 83, 67), RGB(13, 32, 16)},
        {RGB(204, 51, 50), 51, RGB(255, 102, 101), RGB(153, 0, 50)},  // exactly 255, exactly step
        {RGB(255, 255, 255), 1, RGB(255, 255, 255), RGB(254, 254, 254)},
        {RGB(0, 0, 0), 0, RGB(0, 0, 0), RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LightenColor(c.in, c.step), c.lighter) << std::hex << c.in;
        EXPECT_EQ(DarkenColor(c.in, c.step), c.darker) << std::hex << c.in;
    }
}

TEST(PixelCanvas, LinesLeaveOutTheirLastPoint) {
    CPixelCanvas c(6, 6, 0);
    c.Line(1, 1, 4, 1, 0xFF);      // x 1..3
    c.Line(0, 5, 0, 2, 0xFF00);    // upward, y 5..3
    c.Line(2, 2, 5, 5, 0xFF0000);  // 45 degrees, (2,2) (3,3) (4,4)
    EXPECT_EQ(c.GetPixel(3, 1), 0xFFu);
    EXPECT_EQ(c.GetPixel(4, 1), 0u);
    EXPECT_EQ(c.GetPixel(0, 3), 0xFF00u);
    EXPECT_EQ(c.GetPixel(0, 2), 0u);
    EXPECT_EQ(c.GetPixel(4, 4), 0xFF0000u);
    EXPECT_EQ(c.GetPixel(5, 5), 0u);
    c.Rectangle({1, 3, 4, 6}, 0x10, 0x20);
    EXPECT_EQ(c.GetPixel(1, 3), 0x10u);
    EXPECT_EQ(c.GetPixel(3, 5), 0x10u);
    EXPECT_EQ(c.GetPixel(2, 4), 0x20u);
    c.FillRect({-5, -5, 100, 1}, 0x30);  // clipped, no fault
    EXPECT_EQ(c.GetPixel(5, 0), 0x30u);
}

TEST(GradientProgress, BandsCoverTheBarAndStopPastItsLength) {
    int bg = -1;
    // Red to blue over 255 pixels: one pixel per band, red down and blue up by one.
    auto full = CGradientProgressCtrl::ComputeBands(0x0000FF, 0xFF0000, 255, 255, &bg);
    ASSERT_EQ(full.size(), 255u);
    EXPECT_EQ(bg, 255);
    for (int k : {0, 1, 127, 254}) {
        EXPECT_EQ(full[k], (CGradientBand{k, k + 1, RGB(255 - k, 0, k)})) << k;
    }
    // Black to black: 255 black bands.
    auto black = CGradientProgressCtrl::ComputeBands(0, 0, 510, 510, &bg);
    ASSERT_EQ(black.size(), 255u);
    EXPECT_EQ(black[254], (CGradientBand{508, 510, 0}));
    // One colour that is not black: as many bands as its largest channel.
    EXPECT_EQ(
        CGradientProgressCtrl::ComputeBands(RGB(10, 40, 20), RGB(10, 40, 20), 80, 80, &bg).size(),
        40u);
    // A partial bar ends on the first band edge past its length; the
    // background starts there, and the colours are those of the full bar.
    auto part = CGradientProgressCtrl::ComputeBands(0x0000FF, 0xFF0000, 255, 100, &bg);
    ASSERT_EQ(part.size(), 101u);
    EXPECT_EQ(bg, 101);
    EXPECT_EQ(part[100], full[100]);
    // Few colour steps over many pixels: wide bands.
    auto wide = CGradientProgressCtrl::ComputeBands(RGB(0, 0, 0), RGB(4, 0, 0), 10, 3, &bg);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[1], (CGradientBand{2, 5, RGB(1, 0, 0)}));
    EXPECT_EQ(bg, 5);
}

TEST(GradientProgress, LengthAndTextOverTheRange) {
    struct Case {
        int lower, upper, pos, extent, length;
        const char* text;
    } cases[] = {
        {0, 100, 50, 200, 100, " 50 %"},
        {0, 101, 50, 101, 50, " 50 %"},  // 49.5 rounds up
        {0, 101, 101, 101, 101, "100 %"},
        {0, 100, 0, 200, -1, "  0 %"},      // at the lower bound: face only
        {50, 150, 100, 200, 100, " 50 %"},  // a lower bound other than 0
        {50, 150, 40, 200, -1, "-10 %"},
        {0, 100, 150, 200, 200, "150 %"},  // past the top: full
        {10, 10, 10, 200, -1, ""},         // empty range
        {100, 0, 50, 200, -1, ""},         // reversed range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGradientProgressCtrl::BarLength(c.lower, c.upper, c.pos, c.extent), c.length)
            << c.lower << ".." << c.upper << " at " << c.pos;
        EXPECT_EQ(CGradientProgressCtrl::PercentText(c.lower, c.upper, c.pos), c.text);
    }
}

TEST(GradientProgress, PaintsTheGradientUpToThePosition) {
    wxFrame frame(nullptr, wxID_ANY, "bars");
    auto* bar = new CGradientProgressCtrl(&frame, wxID_ANY, wxPoint(0, 0), wxSize(255, 12));
    bar->m_clrBkGround = RGB(1, 2, 3);
    const COLORREF face = GetSysColor(wxSYS_COLOUR_BTNFACE);
    bar->SetRange(0, 100);
    EXPECT_EQ(bar->GetPos(), 0);
    wxImage img = bar->RenderBar(wxSize(255, 12));
    EXPECT_EQ(At(img, 0, 0), face);
    EXPECT_EQ(At(img, 254, 11), face);

    bar->SetPos(50);  // 127 pixels: bands 0..127 drawn, the rest background
    img = bar->RenderBar(wxSize(255, 12));
    EXPECT_EQ(At(img, 0, 5), RGB(255, 0, 0));
    EXPECT_EQ(At(img, 127, 11), RGB(128, 0, 127));
    EXPECT_EQ(At(img, 128, 0), RGB(1, 2, 3));
    EXPECT_EQ(At(img, 254, 6), RGB(1, 2, 3));

    bar->SetPos(100);
    img = bar->RenderBar(wxSize(255, 12));
    EXPECT_EQ(At(img, 254, 6), RGB(1, 0, 254));

    // A range starting above 0 and a new range resetting the position.
    bar->SetRange(200, 300);
    EXPECT_EQ(bar->GetPos(), 200);
    bar->SetPos(250);
    EXPECT_EQ(At(bar->RenderBar(wxSize(255, 12)), 127, 0), RGB(128, 0, 127));
    EXPECT_EQ(At(bar->RenderBar(wxSize(255, 12)), 128, 0), RGB(1, 2, 3));

    // Vertical bars fill from the top down.
    auto* tall =
        new CGradientProgressCtrl(&frame, wxID_ANY, wxPoint(0, 20), wxSize(8, 255), PBS_VERTICAL);
    tall->SetPos(50);
    img = tall->RenderBar(wxSize(8, 255));
    EXPECT_EQ(At(img, 4, 0), RGB(255, 0, 0));
    EXPECT_EQ(At(img, 7, 127), RGB(128, 0, 127));
    EXPECT_EQ(At(img, 0, 200), tall->m_clrBkGround);

    // Stepping wraps past the top.
    tall->SetStep(30);
    tall->StepIt();
    EXPECT_EQ(tall->GetPos(), 80);
    tall->StepIt();
    EXPECT_EQ(tall->GetPos(), 0);
}

// A busy bar of 10 blocks on a 109 x 9 area: blocks 9.9 pixels wide, one
// apart.
CBusyProgressCtrl* MakeBusy(wxWindow* parent) {
    auto* busy = new CBusyProgressCtrl(10, 0);
    busy->Create(0, wxRect(0, 0, 109, 9), parent, wxID_ANY);
    return busy;
}

TEST(BusyProgress, BlocksAndThePartialFill) {
    wxFrame frame(nullptr, wxID_ANY, "busy");
    CBusyProgressCtrl* busy = MakeBusy(&frame);
    EXPECT_EQ(busy->GetBlockRect(0), (CPixelRect{0, 0, 9, 9}));
    EXPECT_EQ(busy->GetBlockRect(2), (CPixelRect{21, 0, 31, 9}));
    EXPECT_EQ(busy->GetBlockRect(9), (CPixelRect{98, 0, 108, 9}));
    EXPECT_EQ(busy->GetBusyRange(), 50);

    // Position 12 of 50: blocks 0 and 1 lit, two fifths of block 2 filled
    // inside its frame.
    busy->SetPos(12);
    wxImage img = busy->Render();
    EXPECT_EQ(At(img, 4, 4), 0xFFDCBEu);
    EXPECT_EQ(At(img, 15, 4), 0xFFDCBEu);
    EXPECT_EQ(At(img, 21, 4), 0x875A32u);  // block 2's frame
    EXPECT_EQ(At(img, 22, 4), 0xFFDCBEu);
    EXPECT_EQ(At(img, 24, 4), 0xFFDCBEu);
    EXPECT_EQ(At(img, 25, 4), 0xDCBEA0u);
    EXPECT_EQ(At(img, 22, 0), 0x875A32u);
    EXPECT_EQ(At(img, 40, 4), 0xDCBEA0u);
    EXPECT_EQ(At(img, 9, 4), GetSysColor(wxSYS_COLOUR_BTNFACE));  // the gap

    // Progress mode, a range from 100 to 200 at 150: five blocks, no partial.
    busy->SetMode(CBusyProgressCtrl::BPC_MODE_PROGRESS);
    busy->SetRange(100, 200);
    busy->SetPos(150);
    img = busy->Render();
    EXPECT_EQ(At(img, 48, 4), 0xFFDCBEu);
    EXPECT_EQ(At(img, 58, 4), 0xDCBEA0u);
    // Empty, reversed and overflowing ranges draw without fault.
    busy->SetRange(5, 5);
    EXPECT_EQ(At(busy->Render(), 4, 4), 0xDCBEA0u);
    busy->SetRange(0, 100);
    busy->SetPos(1000);
    EXPECT_EQ(At(busy->Render(), 104, 4), 0xFFDCBEu);
    busy->SetPos(-1000);
    EXPECT_EQ(At(busy->Render(), 4, 4), 0xDCBEA0u);
    busy->SetBlocks(0);
    EXPECT_EQ(At(busy->Render(), 4, 4), GetSysColor(wxSYS_COLOUR_BTNFACE));

    // Single-block fill shows the block at the position only.
    busy->SetMode(CBusyProgressCtrl::BPC_MODE_BUSY);
    busy->SetBlocks(10);
    busy->SetBusyFill(CBusyProgressCtrl::BPC_BUSYFILL_BLOCK);
    busy->SetPos(3);
    img = busy->Render();
    EXPECT_EQ(At(img, 4, 4), 0xDCBEA0u);
    EXPECT_EQ(At(img, 37, 4), 0xFFDCBEu);
}

TEST(BusyProgress, StepSequences) {
    wxFrame frame(nullptr, wxID_ANY, "busy");
    using B = CBusyProgressCtrl;
    struct Case {
        const char* name;
        int fill, type, steps;
        std::vector<int> seen;  // positions after each step, from a reset
    } cases[] = {
        {"bounce, single block", B::BPC_BUSYFILL_BLOCK, B::BPC_BUSY_PINGPONG, 21, {1, 2, 3, 4, 5, 6,
                                                                                   7, 8, 9, 8, 7, 6,
                                                                                   5, 4, 3, 2, 1, 0,
                                                                                   1, 2, 3}},
        {"wrap forward",
         B::BPC_BUSYFILL_BLOCK,
         B::BPC_BUSY_LTR,
         11,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}},
        {"wrap backward",
         B::BPC_BUSYFILL_BLOCK,
         B::BPC_BUSY_RTL,
         11,
         {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9}},
        {"wrap backward, run", B::BPC_BUSYFILL_SMOOTH, B::BPC_BUSY_RTL, 2, {49, 48}},
    };
    for (const Case& c : cases) {
        CBusyProgressCtrl* busy = MakeBusy(&frame);
        busy->SetBusyType(c.type);
        busy->SetBusyFill(c.fill);
        std::vector<int> seen;
        for (int i = 0; i < c.steps; ++i) {
            busy->Step();
            seen.push_back(busy->GetPos());
        }
        EXPECT_EQ(seen, c.seen) << c.name;
    }

    CBusyProgressCtrl* busy = MakeBusy(&frame);
    // Another mode is refused but still stops the stepping.
    busy->SetInterval(5);
    busy->Start();
    EXPECT_TRUE(busy->IsStepping());
    busy->SetMode(3);
    EXPECT_FALSE(busy->IsStepping());
    EXPECT_EQ(busy->GetMode(), B::BPC_MODE_BUSY);
    // The block count alone leaves the busy range; the fill recomputes it.
    busy->SetBlocks(4);
    EXPECT_EQ(busy->GetBusyRange(), 50);
    busy->SetStepsPerBlock(3);
    EXPECT_EQ(busy->GetBusyRange(), 12);
    // A resize keeps the block sizes until the layout is made again.
    busy->SetSize(213, 9);
    wxSizeEvent sized(wxSize(213, 9));
    busy->GetEventHandler()->ProcessEvent(sized);
    EXPECT_EQ(busy->GetBlockRect(1), (CPixelRect{27, 0, 53, 9}));
    busy->RecalcLayout();
    EXPECT_EQ(busy->GetBlockRect(1), (CPixelRect{53, 0, 105, 9}));
    // No stepping in progress mode.
    busy->SetMode(B::BPC_MODE_PROGRESS);
    busy->Start();
    EXPECT_FALSE(busy->IsStepping());
}

}  // namespace
