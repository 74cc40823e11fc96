// The progress bars' drawing: colour steps, band layout, lengths and texts
// as tables, and whole bars rendered to pictures and read back pixel by
// pixel.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <vector>

#include "controls/art/colorhelpers.h"
#include "controls/art/pixelcanvas.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/progress/busyprogressctrl.h"
#include "controls/progress/gradientprogressctrl.h"
#include "controls/progress/shapedprogressctrl.h"
#include "controls/progress/stripedprogressctrl.h"
#include "controls/progress/textureprogressctrl.h"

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

TEST(StripedProgress, ShadesAndTheBevelOfAHalfBar) {
    const CStripeShades s = CStripeShades::Make(0xFF0000, RGB(105, 105, 105), RGB(160, 160, 160));
    EXPECT_EQ(s.lighter1, RGB(51, 51, 255));
    EXPECT_EQ(s.lighter3, RGB(153, 153, 255));
    EXPECT_EQ(s.darker1, RGB(0, 0, 204));
    EXPECT_EQ(s.darker2, RGB(0, 0, 153));
    EXPECT_EQ(s.middleShadow, RGB(132, 132, 132));  // the half step rounds down

    wxFrame frame(nullptr, wxID_ANY, "striped");
    auto* bar = new CStripedProgressCtrl(&frame, wxID_ANY, wxPoint(0, 0), wxSize(100, 10));
    bar->SetBarColor(0xFF0000);
    const CStripeShades& t = bar->GetShades();
    bar->SetPos(50);
    wxImage img = bar->Render(wxSize(100, 10));
    const COLORREF column[10] = {t.darker1,  t.base,     t.lighter1, t.lighter2, t.lighter3,
                                 t.lighter2, t.lighter1, t.base,     t.darker1,  t.darker2};
    for (int y = 0; y < 10; ++y) EXPECT_EQ(At(img, 25, y), column[y]) << y;
    EXPECT_EQ(At(img, 0, 5), t.base);  // the left edge
    EXPECT_EQ(At(img, 50, 5), t.middleShadow);
    EXPECT_EQ(At(img, 51, 5), t.shadow);
    EXPECT_EQ(At(img, 52, 5), CStripedProgressCtrl::kFillColor);
    // The position stays inside the range; an empty range shows no bar.
    EXPECT_EQ(bar->SetPos(500), 50);
    EXPECT_EQ(bar->GetPos(), 100);
    bar->SetRange(7, 7);
    EXPECT_EQ(At(bar->Render(wxSize(100, 10)), 1, 5), CStripedProgressCtrl::kFillColor);

    // A vertical bar under 4 pixels is a framed block.
    auto* tall =
        new CStripedProgressCtrl(&frame, wxID_ANY, wxPoint(0, 20), wxSize(10, 100), PBS_VERTICAL);
    tall->SetPos(3);
    img = tall->Render(wxSize(10, 100));
    EXPECT_EQ(At(img, 5, 96), CStripedProgressCtrl::kFillColor);
    EXPECT_EQ(At(img, 5, 97), tall->GetShades().darker1);
    EXPECT_EQ(At(img, 5, 98), tall->GetShades().base);
    EXPECT_EQ(At(img, 9, 98), tall->GetShades().darker1);
}

TEST(StripedProgress, StripesRepeatAndMoveWithTheTimer) {
    wxFrame frame(nullptr, wxID_ANY, "striped");
    for (long style : {0L, PBS_VERTICAL}) {
        const wxSize size = style ? wxSize(12, 90) : wxSize(90, 12);
        auto* bar = new CStripedProgressCtrl(&frame, wxID_ANY, wxPoint(0, 0), size, style);
        bar->m_bStriped = TRUE;
        const wxImage still = bar->Render(size);
        bar->SetPos(80);  // the position does not matter
        EXPECT_EQ(At(bar->Render(size), 6, 6), At(still, 6, 6));
        // Every 20 pixels along the bar the pattern comes again.
        for (int i = 0; i < 60; i += 7) {
            const int x = style ? 6 : i, y = style ? i : 6;
            const int x2 = style ? x : x + 20, y2 = style ? y + 20 : y;
            EXPECT_EQ(At(still, x, y), At(still, x2, y2)) << style << " " << i;
        }
        // A tick moves the stripes by one; after 19 they come back to the start.
        bar->OnTimer(7);  // not the stripe timer
        EXPECT_EQ(bar->m_nStripeOffset, 0);
        bar->OnTimer(CStripedProgressCtrl::kStripeTimer);
        EXPECT_EQ(bar->m_nStripeOffset, 1);
        const wxImage moved = bar->Render(size);
        for (int i = 10; i < 60; i += 9) {
            if (style)
                EXPECT_EQ(At(moved, 6, i - 1), At(still, 6, i)) << i;
            else
                EXPECT_EQ(At(moved, i + 1, 6), At(still, i, 6)) << i;
        }
        bar->m_nStripeOffset = 19;
        bar->OnTimer(CStripedProgressCtrl::kStripeTimer);
        EXPECT_EQ(bar->m_nStripeOffset, 0);
        bar->KillTimer(CStripedProgressCtrl::kStripeTimer);
    }
}

TEST(TextureProgress, DonePartPercentAndTiles) {
    const CPixelRect inner{2, 2, 103, 14};  // 101 pixels wide
    struct Case {
        int percent;
        bool vertical;
        CPixelRect done;
    } cases[] = {
        {100, false, {2, 2, 102, 14}},  // a pixel short of the edge
        {50, false, {2, 2, 52, 14}},   {0, false, {2, 2, 2, 14}},
        {100, true, {2, 3, 103, 14}},  // 12 high: 11 pixels
        {50, true, {2, 9, 103, 14}},   // 5.99... rows: 5
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTextureProgressCtrl::DonePart(inner, c.percent, c.vertical), c.done)
            << c.percent << " " << c.vertical;
    struct PercentCase {
        int lower, span, pos, percent;
    } percents[] = {
        {0, 100, 50, 50}, {0, 3, 1, 33}, {10, 20, 30, 100}, {5, 1, 5, 0}, {100, 100, 0, 100}};
    for (const PercentCase& c : percents)
        EXPECT_EQ(CTextureProgressCtrl::Percent(c.lower, c.span, c.pos), c.percent);
    EXPECT_EQ(CTextureProgressCtrl::TileCount({0, 0, 100, 12}, wxSize(8, 16)), wxSize(13, 1));
    EXPECT_EQ(CTextureProgressCtrl::TileCount({0, 0, 0, 12}, wxSize(8, 16)), wxSize(0, 0));

    wxFrame frame(nullptr, wxID_ANY, "texture");
    auto* bar = new CTextureProgressCtrl(&frame, wxID_ANY, wxPoint(0, 0), wxSize(105, 16));
    EXPECT_EQ(bar->SetBitmapHandle(wxImage(), FALSE), 1);
    ASSERT_EQ(bar->SetBitmap(IDB_PROGRESS_TEXTURE, TRUE), 0);
    const wxImage tile = LoadResourceImage(IDB_PROGRESS_TEXTURE);
    bar->SetPos(150);
    EXPECT_EQ(bar->GetPos(), 100);
    bar->SetRange(100, 0);  // reversed: still kept between its ends
    EXPECT_EQ(bar->GetSpan(), 100);
    bar->SetPos(-5);
    EXPECT_EQ(bar->GetPos(), 0);
    bar->SetRange(0, 100);
    bar->SetPos(0);
    wxImage img = bar->Render(wxSize(105, 16));
    EXPECT_EQ(At(img, 1, 8), CTextureProgressCtrl::kFillColor);
    EXPECT_EQ(At(img, 50, 8), CTextureProgressCtrl::kFillColor);
    bar->SetPos(100);
    CPixelRect done;
    img = bar->Render(wxSize(105, 16), &done);
    EXPECT_EQ(done, (CPixelRect{1, 1, 103, 15}));  // 103 wide inner: 102 tiled
    // The tiles start at the done part's corner and repeat.
    for (int x : {1, 9, 50, 102})
        EXPECT_EQ(At(img, x, 5), At(tile, (x - 1) % tile.GetWidth(), 4)) << x;
    EXPECT_EQ(At(img, 103, 5), CTextureProgressCtrl::kFillColor);
}

// A white 6 x 6 picture with a black 3 x 3 L from (1, 1): the column at
// x = 1 and the row at y = 3.
wxImage LShape() {
    wxImage img(6, 6);
    img.SetRGB(wxRect(0, 0, 6, 6), 255, 255, 255);
    for (int y = 1; y <= 3; ++y) img.SetRGB(1, y, 0, 0, 0);
    for (int x = 1; x <= 3; ++x) img.SetRGB(x, 3, 0, 0, 0);
    return img;
}

TEST(ShapedProgress, FillEdgeAndVisiblePart) {
    EXPECT_EQ(CShapedProgressCtrl::FilledExtent(0, 100, 100, 25), 26);
    EXPECT_EQ(CShapedProgressCtrl::FilledExtent(0, 100, 0, 25), 0);
    EXPECT_EQ(CShapedProgressCtrl::FilledExtent(10, 9, 10, 25), 0);  // no divide by zero
    EXPECT_EQ(CShapedProgressCtrl::FilledExtent(0, 100, 5000, 25), 26);

    wxRegion grown = InflateRegion(wxRegion(wxRect(2, 2, 3, 1)), 1, 1);
    EXPECT_EQ(grown.GetBox(), wxRect(1, 1, 5, 3));
    EXPECT_TRUE(InflateRegion(wxRegion(), 1, 1).IsEmpty());

    wxFrame frame(nullptr, wxID_ANY, "shaped");
    auto* bar = new CShapedProgressCtrl;
    ASSERT_TRUE(bar->Create(&frame, 0, 0, 6, 6, LShape(), wxID_ANY));
    bar->SetBkColor(0x00FF00);
    bar->m_nStyle = CShapedProgressCtrl::kSolidDown;
    EXPECT_EQ(bar->SetPos(100), 0);
    std::vector<bool> visible;
    wxImage img = bar->Render(&visible);
    const COLORREF shadow = GetSysColor(wxSYS_COLOUR_BTNSHADOW);
    const COLORREF light = GetSysColor(wxSYS_COLOUR_BTNHIGHLIGHT);
    EXPECT_EQ(At(img, 1, 1), 0xFF0000u);  // filled with the start colour
    EXPECT_EQ(At(img, 3, 3), 0xFF0000u);
    EXPECT_EQ(At(img, 0, 0), shadow);  // up and left of the shape
    EXPECT_EQ(At(img, 2, 2), light);   // in the bend: both, the light last
    EXPECT_EQ(At(img, 2, 4), light);   // down and right
    EXPECT_EQ(At(img, 4, 4), light);
    EXPECT_EQ(At(img, 2, 1), 0x00FF00u);  // background outside the edge
    EXPECT_TRUE(visible[4 * 6 + 4]);
    EXPECT_TRUE(visible[0]);
    EXPECT_FALSE(visible[0 * 6 + 5]);
    EXPECT_FALSE(visible[5 * 6 + 5]);

    // Half way, filling downward: rows -1 .. E-1 with E = 50 * 8 / 101 = 3.
    bar->SetPos(50);
    img = bar->Render(nullptr);
    EXPECT_EQ(At(img, 1, 2), 0xFF0000u);
    EXPECT_EQ(At(img, 1, 3), 0x00FF00u);
    // The gradient: row j from the row above the top, start + j * (end - start) / height.
    bar->m_nStyle = CShapedProgressCtrl::kGradientDown;
    bar->SetPos(100);
    img = bar->Render(nullptr);
    EXPECT_EQ(At(img, 1, 1), RGB(85, 0, 170));
    EXPECT_EQ(At(img, 2, 3), RGB(170, 0, 85));

    // A text shape takes the text's size where the window stands.
    bar->Move(30, 40);
    bar->SetShapeText("正在下载：样式", 25);
    EXPECT_EQ(bar->GetPosition(), wxPoint(30, 40));
    EXPECT_GT(bar->GetSize().x, 100);
    EXPECT_GE(bar->GetSize().y, 25);
    EXPECT_EQ(bar->GetSize(), bar->GetShape().GetSize());
    bar->FreeShape();
    EXPECT_FALSE(bar->HasShape());
}

}  // namespace
