// The level meter: the bands' rise, hold and fall, the cells and their
// colours, and the painted control.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "controls/progress/levelmeterctrl.h"
#include "screengrab.h"

TEST(LevelMeterBands, FullScaleFallsInSeventeenTicksAndThePeakHoldsTen) {
    CLevelMeterBands m;
    m.SetBands(36, 15);
    ASSERT_EQ(m.GetBands().size(), 36u);
    // A new meter starts at full scale, peak at the top.
    EXPECT_EQ(m.GetBands()[0].level, 100);
    EXPECT_EQ(m.GetBands()[0].peak, 100);
    std::vector<int> levels, peaks;
    for (int tick = 0; tick < 60 && m.DecayStep(); ++tick) {
        levels.push_back(m.GetBands()[35].level);
        peaks.push_back(m.GetBands()[35].peak);
    }
    // The step is 100 / 15 = 6: zero after 17 ticks.
    EXPECT_EQ(levels[15], 4);
    EXPECT_EQ(levels[16], 0);
    // The peak waits ten ticks (the tenth already falls), then 3 a tick.
    EXPECT_EQ(peaks[8], 100);
    EXPECT_EQ(peaks[9], 97);
    EXPECT_EQ(peaks[10], 94);
    // At rest, a tick changes nothing and says so.
    EXPECT_EQ(m.GetBands()[35].peak, 0);
    EXPECT_FALSE(m.DecayStep());

    // A new level rises at once and takes the peak with it; a lower one
    // leaves the peak held.
    const int one[] = {70};
    m.SetLevels(one, 3, 1);
    EXPECT_EQ(m.GetBands()[3].level, 70);
    EXPECT_EQ(m.GetBands()[3].peak, 70);
    EXPECT_EQ(m.GetBands()[3].hold, 10);
    const int lower[] = {20};
    m.SetLevels(lower, 3, 1);
    EXPECT_EQ(m.GetBands()[3].peak, 70);
    // Bands past the end are ignored; a negative first band or no levels refused.
    const int many[] = {1, 2, 3};
    EXPECT_TRUE(m.SetLevels(many, 34, 3));
    EXPECT_EQ(m.GetBands()[35].level, 2);
    EXPECT_FALSE(m.SetLevels(many, -1, 3));
    EXPECT_FALSE(m.SetLevels(nullptr, 0, 3));
}

TEST(LevelMeterBands, CellsAreClampedAndColouredByZone) {
    CLevelMeterBands m;
    m.SetBands(36, 15);
    EXPECT_EQ(m.Zone1(), 9);
    EXPECT_EQ(m.Zone2(), 12);
    const struct {
        int level, lit;
    } cases[] = {{0, 0}, {6, 0}, {7, 1}, {50, 7}, {100, 15}, {300, 15}, {-20, 0}};
    for (const auto& c : cases) EXPECT_EQ(m.LitCells(c.level), c.lit) << c.level;
    EXPECT_EQ(m.CellColor(0), 0x00FF00u);
    EXPECT_EQ(m.CellColor(8), 0x00FF00u);
    EXPECT_EQ(m.CellColor(9), 0x00FFFFu);
    EXPECT_EQ(m.CellColor(11), 0x00FFFFu);
    EXPECT_EQ(m.CellColor(12), 0x0000FFu);
    EXPECT_EQ(m.CellColor(14), 0x0000FFu);
    // One segment: the tenth of the maximum stands in for the count.
    m.SetBands(1, 1);
    EXPECT_EQ(m.Segments(), 10);
    EXPECT_EQ(m.LitCells(100), 10);
}

TEST(LevelMeterCtrl, PaintsLitCellsFromTheBottomAndComesToRest) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "meter", wxPoint(60, 60), wxSize(300, 200));
    wxPanel* panel = new wxPanel(frame);
    CLevelMeterCtrl* meter = new CLevelMeterCtrl(panel, 1109, wxPoint(10, 10), wxSize(144, 150));
    frame->Show();
    meter->SetBands(36, 15);
    std::vector<int> levels(36, 0);
    levels[0] = 100;  // all cells
    levels[1] = 50;   // 7 cells, all green
    levels[2] = 85;   // 12 cells: green, yellow
    meter->SetLevels(levels.data(), 0, 36);
    const wxImage img = GrabWindow(meter, "levelmeter");
    ASSERT_TRUE(img.IsOk());
    // Columns of 4 pixels, cells of 10 rows, the first cell at the bottom.
    auto cell = [&](int band, int i) { return PixelRgb(img, band * 4 + 2, 150 - i * 10 - 5); };
    EXPECT_EQ(cell(0, 0), 0x00FF00u);
    EXPECT_EQ(cell(0, 10), 0xFFFF00u);  // yellow (COLORREF 0x00FFFF)
    EXPECT_EQ(cell(0, 14), 0xFF0000u);  // red
    EXPECT_EQ(cell(1, 6), 0x00FF00u);
    EXPECT_EQ(cell(1, 7), 0xD6DFF7u);  // unlit: the background
    EXPECT_EQ(cell(2, 11), 0xFFFF00u);
    EXPECT_EQ(cell(2, 12), 0xD6DFF7u);
    // The decay brings every band down and then the timer stops.
    meter->StartDecayTimer(5);
    EXPECT_TRUE(RunEventLoopUntil([&] { return !meter->IsDecayRunning(); }, 5000));
    for (const auto& b : meter->GetBands().GetBands()) {
        EXPECT_EQ(b.level, 0);
        EXPECT_EQ(b.peak, 0);
    }
    // New levels start it again.
    meter->SetLevels(levels.data(), 0, 1);
    EXPECT_TRUE(meter->IsDecayRunning());
    frame->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
}
