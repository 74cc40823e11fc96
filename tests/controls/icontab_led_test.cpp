// The icon tab control (its state machine, rectangles and guarded indices,
// and the window's pages and event) and the LED display (the full-width
// conversion, the glyph lookup and the dots).
#include <gtest/gtest.h>
#include <wx/frame.h>

#include "controls/progress/leddisplay.h"
#include "controls/skin/icontabctrl.h"
#include "controls/toolkit/controlevents.h"
#include "platform/codepage.h"
#include "wxtestutil.h"

namespace {

using EImage = CIconTabModel::EImage;

TEST(IconTabModel, HotAndSelectedTabs) {
    CIconTabModel m;
    m.SetTabCount(3);
    m.SetTabOrigin(32, 48);
    EXPECT_EQ(m.GetTabRect(1), wxRect(0, 50, 32, 48));
    EXPECT_EQ(m.HitTest(wxPoint(10, 1)), -1);
    EXPECT_EQ(m.HitTest(wxPoint(10, 2)), 0);
    EXPECT_EQ(m.HitTest(wxPoint(10, 60)), 1);
    EXPECT_EQ(m.HitTest(wxPoint(40, 60)), -1);
    EXPECT_EQ(m.HitTest(wxPoint(10, 2 + 3 * 48)), -1);

    EXPECT_EQ(m.ImageOf(0), EImage::Selected);
    EXPECT_EQ(m.ImageOf(1), EImage::Normal);
    // Hovering from tab 1 to... the selected tab 0 first, then tab 1.
    EXPECT_TRUE(m.OnClick(wxPoint(5, 60)));
    EXPECT_EQ(m.GetSelectedTab(), 1);
    EXPECT_TRUE(m.OnMouseMove(wxPoint(5, 10)));
    EXPECT_EQ(m.ImageOf(0), EImage::FirstHot);
    EXPECT_FALSE(m.OnMouseMove(wxPoint(6, 11)));  // same tab: no redraw
    EXPECT_TRUE(m.OnMouseMove(wxPoint(5, 110)));
    EXPECT_EQ(m.ImageOf(0), EImage::FirstNormal);
    EXPECT_EQ(m.ImageOf(2), EImage::Hot);
    EXPECT_TRUE(m.OnMouseLeave());
    EXPECT_EQ(m.ImageOf(2), EImage::Normal);
    EXPECT_FALSE(m.OnMouseLeave());
    // The selected tab again changes nothing.
    EXPECT_FALSE(m.OnClick(wxPoint(5, 60)));

    // A new count starts afresh.
    CIconTabItem item{7, "a", "b"};
    EXPECT_TRUE(m.SetTabItem(2, item));
    m.SetTabCount(4);
    CIconTabItem back;
    EXPECT_TRUE(m.GetTabItem(2, back));
    EXPECT_EQ(back.data, 0);
    EXPECT_EQ(back.first, "");
    EXPECT_EQ(m.GetSelectedTab(), 0);
    EXPECT_EQ(m.GetHotTab(), -1);
    // Indices out of range are refused.
    for (int bad : {-1, 4, 100, 1000}) {
        EXPECT_FALSE(m.SetTabItem(bad, item)) << bad;
        EXPECT_FALSE(m.SetTabTooltip(bad, "x")) << bad;
        EXPECT_EQ(m.GetTabTooltip(bad), "");
    }

    EXPECT_EQ(m.PageArea(wxSize(200, 300), wxSize(34, 8), wxSize(8, 3), wxSize(3, 8), wxSize(8, 3)),
              wxRect(37, 6, 200 - 3 - 3 - 37, 300 - 3 - 3 - 6));
    const auto tiles = TilePositions(wxSize(8, 3), wxRect(10, 0, 20, 7));
    ASSERT_EQ(tiles.size(), 9u);  // 3 across (the last reaching past), 3 down
    EXPECT_EQ(tiles.back(), wxPoint(26, 6));
}

TEST(IconTabCtrl, PagesAndTheEvent) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tabs", wxPoint(50, 50), wxSize(240, 320));
    auto* tabs = new CIconTabCtrl(frame, wxID_ANY);
    frame->Show();
    tabs->SetTabCount(3);
    auto* page0 = new wxWindow(tabs, wxID_ANY);
    auto* page1 = new wxWindow(tabs, wxID_ANY);
    EXPECT_TRUE(tabs->SetTabPage(0, page0));
    EXPECT_TRUE(tabs->SetTabPage(1, page1));
    EXPECT_FALSE(tabs->SetTabPage(3, page1));
    EXPECT_FALSE(tabs->SetTabPage(100, page1));
    EXPECT_FALSE(tabs->SetTabIconResource(100, 311));
    std::vector<int> events;
    tabs->Bind(wxEVT_WM_ICONTAB_SELCHANGED,
               [&](wxCommandEvent& e) { events.push_back(e.GetInt()); });
    frame->SendSizeEvent();
    ASSERT_TRUE(WaitLaidOut(frame));
    EXPECT_TRUE(page0->IsShown());
    EXPECT_FALSE(page1->IsShown());
    const auto centre = [&](int tab) {
        const wxRect r = tabs->GetModel().GetTabRect(tab);
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    };
    tabs->HandleClick(centre(0));  // the selected tab
    EXPECT_TRUE(events.empty());
    tabs->HandleClick(centre(1));
    EXPECT_EQ(events, std::vector<int>({1}));
    EXPECT_TRUE(page1->IsShown());
    EXPECT_FALSE(page0->IsShown());
    EXPECT_EQ(page1->GetRect(), tabs->GetPageArea());
    // A tab without a page can be selected: nothing shown, nothing sent.
    tabs->HandleClick(centre(2));
    EXPECT_EQ(tabs->GetSelectedTab(), 2);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(tabs->SetTabIconFile(1, "/no/such/icon.ico"));
    frame->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
}

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

TEST(LedDisplay, FullWidthConversion) {
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"ab", Bytes({0xA3, 0xE1, 0xA3, 0xE2})},
        {"Z9", Bytes({0xA3, 0xDA, 0xA3, 0xB9})},
        {" ", Bytes({0xA1, 0xA1})},
        {"$", Bytes({0xA1, 0xE7})},
        {"~", Bytes({0xA1, 0xAB})},
        {"^", Bytes({0xA6, 0xE4})},
        // Converted like the rest, so what follows them stays in step.
        {"-_=+`", Bytes({0xA3, 0xAD, 0xA3, 0xDF, 0xA3, 0xBD, 0xA3, 0xAB, 0xA3, 0xE0})},
        {"\"|!#", Bytes({0xA3, 0xA2, 0xA3, 0xFC, 0xA3, 0xA1, 0xA3, 0xA3})},
        {"好", Utf8ToGbk("好")},
        {"聚合：", Utf8ToGbk("聚合：")},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertLedText(c.in), c.out) << c.in;
}

TEST(LedDisplay, GlyphsAndDots) {
    // A table of two rows: the first glyph of row A1 all lit, the rest dark.
    std::vector<unsigned char> table(2 * 94 * 24, 0);
    for (int i = 0; i < 24; i += 2) {
        table[i] = 0xFF;
        table[i + 1] = 0xF0;
    }
    const CResourceBlock block{table.data(), table.size()};
    EXPECT_EQ(LedGlyphOffset(0xA1, 0xA1, table.size()), 0);
    EXPECT_EQ(LedGlyphOffset(0xA2, 0xA3, table.size()), (94 + 2) * 24);
    EXPECT_EQ(LedGlyphOffset(0xA2, 0xFE, table.size()), (94 + 93) * 24);
    EXPECT_EQ(LedGlyphOffset(0xA3, 0xA1, table.size()), -1);  // past the end
    EXPECT_EQ(LedGlyphOffset(0x41, 0x42, table.size()), -1);  // below 0xA1: wraps past it

    const std::string text = Bytes({0xA1, 0xA1, 0xA2, 0xA1, 0xB0, 0xA1, 0xA1});
    const std::vector<CLedDot> dots = ComputeLedDots(text, block, 0, 0);
    // Three cells; the lone last byte ends the text.
    ASSERT_EQ(dots.size(), 3u * 144);
    EXPECT_EQ(dots[0].x, -1);
    EXPECT_EQ(dots[0].y, -1);
    EXPECT_TRUE(dots[0].lit);
    EXPECT_EQ(dots[11].x, 3 * 11 - 1);
    EXPECT_TRUE(dots[143].lit);
    EXPECT_EQ(dots[144].x, 38 - 1);
    EXPECT_FALSE(dots[144].lit);
    // A glyph outside the table is dark.
    for (size_t i = 288; i < dots.size(); ++i) EXPECT_FALSE(dots[i].lit);
    EXPECT_TRUE(ComputeLedDots(text, CResourceBlock(), 0, 0).empty());
}

}  // namespace
