/*
 * Checks the conversion of dialog units to pixels against a table of rectangles.
 */
#include "controls/placement/dialoglayout.h"

#include <gtest/gtest.h>

// Dialog units round to the nearest pixel, halves upward.
TEST(DialogLayout, DialogUnitsBecomePixelsOfTheTemplateFont) {
    // Four units across make 7 pixels and eight down 13, so x 14 gives 24.5, rounded to 25.
    struct Case {
        int x, y, cx, cy;
        wxRect pixels;
    } cases[] = {
        {0, 0, 0, 0, wxRect(0, 0, 0, 0)},
        {4, 8, 4, 8, wxRect(7, 13, 7, 13)},
        {14, 49, 133, 12, wxRect(25, 80, 233, 20)},
        {1, 1, 2, 3, wxRect(2, 2, 4, 5)},
        {40, 115, 37, 12, wxRect(70, 187, 65, 20)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogUnitsToPixels(c.x, c.y, c.cx, c.cy), c.pixels) << c.x << "," << c.y;
}
