// Pure geometry of the dialog bases and the flat button: layout from the
// picture sizes, hit areas, shapes from bitmaps, icon placement.
#include <gtest/gtest.h>

#include "controls/buttons/flatbutton.h"
#include "controls/skin/bitmapregion.h"
#include "controls/skin/skindialog.h"

namespace {

TEST(SkinDialogGeometry, LaysOutFromTheBackgroundPicture) {
    CSkinDialog::CGeometry g = CSkinDialog::ComputeGeometry(wxSize(298, 210), wxSize(13, 13));
    EXPECT_EQ(g.caption, wxRect(0, 4, 278, 24));
    EXPECT_EQ(g.closeBox, wxRect(275, 3, 13, 13));
    EXPECT_EQ(g.window, wxSize(304, 216));
    EXPECT_EQ(g.fixedHeight, 214);
    EXPECT_EQ(g.minWidth, 302);
    EXPECT_EQ(CSkinDialog::GripRect(304, 216), wxRect(285, 197, 17, 17));
    // On every size the close box keeps its size with its right edge at cx - 14.
    EXPECT_EQ(CSkinDialog::AnchorCloseBox(g.closeBox, 304), wxRect(277, 3, 13, 13));
    EXPECT_EQ(CSkinDialog::AnchorCloseBox(g.closeBox, 500), wxRect(473, 3, 13, 13));
}

TEST(SkinDialogGeometry, HitAreas) {
    const wxRect grip(285, 197, 17, 17), close(277, 3, 13, 13);
    using H = CSkinDialog::HitArea;
    struct Case {
        wxPoint p;
        bool grip;
        H expected;
    } cases[] = {
        {{290, 200}, true, H::Grip}, {{290, 200}, false, H::Body}, {{280, 5}, true, H::CloseBox},
        {{20, 10}, true, H::Body},   {{301, 213}, true, H::Grip},  {{302, 214}, true, H::Body},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSkinDialog::HitTest(c.p, c.grip, grip, close), c.expected)
            << c.p.x << "," << c.p.y;
}

wxImage Picture(int w, int h, const wxColour& fill) {
    wxImage img(w, h);
    img.SetRGB(wxRect(0, 0, w, h), fill.Red(), fill.Green(), fill.Blue());
    return img;
}

TEST(BitmapRegion, KeyColouredPixelsAreCutAway) {
    // No key pixels: the whole picture, a span per row.
    auto full = BitmapToSpans(Picture(5, 3, *wxWHITE), 0xFF00FF, 0);
    ASSERT_EQ(full.size(), 3u);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(full[y], wxRect(0, y, 5, 1));

    // A magenta border around a 2 x 1 hole of kept pixels and one lone pixel.
    wxImage img = Picture(6, 3, wxColour(255, 0, 255));
    img.SetRGB(1, 1, 10, 10, 10);
    img.SetRGB(2, 1, 10, 10, 10);
    img.SetRGB(4, 1, 10, 10, 10);
    auto spans = BitmapToSpans(img, 0xFF00FF, 0);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0], wxRect(1, 1, 2, 1));
    EXPECT_EQ(spans[1], wxRect(4, 1, 1, 1));
    wxRegion region = BitmapToRegion(img, 0xFF00FF, 0);
    EXPECT_EQ(region.Contains(1, 1), wxInRegion);
    EXPECT_EQ(region.Contains(0, 0), wxOutRegion);
    EXPECT_EQ(region.Contains(3, 1), wxOutRegion);

    // Tolerance widens the key upwards only.
    wxImage near = Picture(2, 1, wxColour(250, 0, 250));
    near.SetRGB(1, 0, 255, 4, 255);
    EXPECT_EQ(BitmapToSpans(near, RGB(250, 0, 250), RGB(5, 5, 5)).size(), 0u);
    EXPECT_EQ(BitmapToSpans(near, RGB(250, 0, 250), 0).size(), 1u);
}

TEST(BitmapRegion, RoundedRectangleCutsOnlyTheCorners) {
    auto spans = RoundRectSpans(40, 30, 11, 11);
    ASSERT_EQ(spans.size(), 30u);
    EXPECT_GT(spans[0].x, 2);                                 // the top row starts well inside
    EXPECT_EQ(spans[0].x + spans[0].width, 40 - spans[0].x);  // symmetric
    for (int y = 6; y < 24; ++y) EXPECT_EQ(spans[y], wxRect(0, y, 40, 1)) << y;
    EXPECT_EQ(spans[29].x, spans[0].x);
    EXPECT_TRUE(RoundRectSpans(0, 10, 11, 11).empty());
}

struct PlaceCase {
    BYTE align;
    bool caption, pressed, checkMode;
    wxRect icon, captionAfter;
};

TEST(FlatButtonGeometry, PlacesTheIconForEachAlignment) {
    const wxRect item(0, 0, 80, 24);
    const PlaceCase cases[] = {
        {0, true, false, false, {3, 4, 16, 16}, {19, 0, 61, 24}},
        {0, false, false, false, {32, 4, 16, 16}, item},  // no caption: centred
        {1, true, false, false, {32, 3, 16, 16}, {0, 16, 80, 8}},
        {1, false, false, false, {32, 4, 16, 16}, item},
        {2, true, false, false, {61, 4, 16, 16}, {3, 0, 58, 24}},
        {2, false, false, false, {32, 0, 16, 16}, item},
        {3, true, false, false, {0, 0, 16, 16}, item},
        {0, true, true, false, {4, 5, 16, 16}, {19, 0, 61, 24}},  // pressed offset 1, 1
        {0, true, true, true, {3, 4, 16, 16}, {19, 0, 61, 24}},   // not in check mode
    };
    for (const PlaceCase& c : cases) {
        wxRect caption = item;
        wxRect r = CFlatButton::PlaceImage(c.align, item, wxSize(16, 16), c.caption, c.pressed,
                                           c.checkMode, wxPoint(3, 3), wxPoint(1, 1), caption);
        EXPECT_EQ(r, c.icon) << int(c.align) << c.caption << c.pressed << c.checkMode;
        EXPECT_EQ(caption, c.captionAfter) << int(c.align) << c.caption;
    }
}

TEST(FlatButtonGeometry, ChoosesColoursAndIconsByState) {
    EXPECT_EQ(CFlatButton::TextColorIndex(true, true), 1);
    EXPECT_EQ(CFlatButton::TextColorIndex(false, true), 5);
    EXPECT_EQ(CFlatButton::TextColorIndex(false, false), 3);
    // Icon 0 while lit, icon 1 (when there is one) otherwise.
    EXPECT_EQ(CFlatButton::ChooseIcon(false, true, false, true), 0);
    EXPECT_EQ(CFlatButton::ChooseIcon(true, false, false, true), 0);
    EXPECT_EQ(CFlatButton::ChooseIcon(false, false, false, true), 1);
    EXPECT_EQ(CFlatButton::ChooseIcon(false, false, false, false), 0);
    // In check mode hovering alone does not light it.
    EXPECT_EQ(CFlatButton::ChooseIcon(false, true, true, true), 1);
    EXPECT_EQ(CFlatButton::ChooseIcon(true, true, true, true), 0);
}

}  // namespace
