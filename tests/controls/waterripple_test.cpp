// The water under the about picture: one step by hand on a small grid,
// drops clipped at the edges and placed at random, the spreading of a drop,
// the light, and a surface that settles back to the picture.
#include "controls/pictures/waterripple.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int At(const CWaterRipple& w, int page, int x, int y) {
    return w.GetHeights(page)[static_cast<size_t>(y) * w.GetWidth() + x];
}

bool BorderFlat(const CWaterRipple& w) {
    for (int page = 0; page < 2; ++page)
        for (int y = 0; y < w.GetHeight(); ++y)
            for (int x = 0; x < w.GetWidth(); ++x)
                if ((x == 0 || y == 0 || x == w.GetWidth() - 1 || y == w.GetHeight() - 1) &&
                    At(w, page, x, y) != 0)
                    return false;
    return true;
}

TEST(WaterRipple, OneStepAveragesTheNeighboursAndDamps) {
    CWaterRipple w;
    w.Create(5, 5);
    w.AddDrop(2, 2, 1, 400, 1);  // one point of the second field
    EXPECT_EQ(At(w, 1, 2, 2), 400);
    w.CalcWater(0, 5);
    // Each neighbour: (400 >> 2) - 0 = 100, damped by 100 >> 5.
    EXPECT_EQ(At(w, 0, 1, 1), 97);
    EXPECT_EQ(At(w, 0, 3, 2), 97);
    EXPECT_EQ(At(w, 0, 2, 2), 0);
    EXPECT_TRUE(BorderFlat(w));
    // The next step subtracts what the written field held.
    w.CalcWater(1, 5);
    EXPECT_EQ(At(w, 1, 2, 2), (97 * 8 >> 2) - 400 - (((97 * 8 >> 2) - 400) >> 5));
}

TEST(WaterRipple, DropsStayInsideTheBorder) {
    CWaterRipple w;
    w.Create(234, 82);
    for (const auto& p : {std::pair{0, 0}, {233, 81}, {233, 0}, {0, 81}, {400, 300}, {117, 40}})
        w.AddDrop(p.first, p.second, 50, 500, 0);
    EXPECT_TRUE(BorderFlat(w));
    EXPECT_EQ(At(w, 0, 1, 1), 500);  // the corner drop, cut to its inner quarter
    EXPECT_EQ(At(w, 0, 117, 40), 500);
    EXPECT_EQ(At(w, 0, 232, 80), 500);

    // Random places keep radius + 1 from the edges; a field just 2r + 1
    // (or less) across takes the middle instead of dividing by zero.
    struct Case {
        int size, random, expected;
    } cases[] = {{30, 7, 13}, {30, 18, 24}, {30, 19, 6}, {11, 3, 5}, {12, 9, 6}, {8, 1, 4}};
    for (const Case& c : cases) {
        CWaterRipple r;
        r.Create(c.size, c.size);
        r.SetRandom([&] { return c.random; });
        r.AddDrop(-1, -1, 5, 9, 1);
        EXPECT_EQ(At(r, 1, c.expected, c.expected), 9) << c.size << " " << c.random;
        EXPECT_TRUE(BorderFlat(r)) << c.size;
    }
}

TEST(WaterRipple, ADropSpreadsSymmetricallyAndSettles) {
    const int n = 31;
    CWaterRipple w;
    w.Create(n, n);
    w.m_bLight = FALSE;
    w.AddDrop(15, 15, 4, 500, w.GetPage());
    std::vector<uint32_t> source(n * n), target(n * n);
    for (int i = 0; i < n * n; ++i) source[i] = 0x00102030u + i;
    for (int step = 0; step < 12; ++step) {
        w.RenderFrame(source.data(), target.data());
        for (int page = 0; page < 2; ++page)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    ASSERT_EQ(At(w, page, x, y), At(w, page, n - 1 - x, y)) << step;
                    ASSERT_EQ(At(w, page, x, y), At(w, page, x, n - 1 - y)) << step;
                    ASSERT_EQ(At(w, page, x, y), At(w, page, y, x)) << step;
                }
    }
    EXPECT_NE(At(w, 0, 15, 9), 0);  // it has spread out
    EXPECT_TRUE(BorderFlat(w));
    // Left alone the water settles, and the picture comes back unchanged.
    for (int i = 0; i < 20000 && !w.IsFlat(); ++i) w.RenderFrame(source.data(), target.data());
    ASSERT_TRUE(w.IsFlat());
    target = source;
    w.RenderFrame(source.data(), target.data());
    EXPECT_EQ(target, source);
    w.m_bLight = TRUE;
    w.RenderFrame(source.data(), target.data());
    EXPECT_EQ(target, source);
}

TEST(WaterRipple, LightShadesBySlope) {
    const int w = 100, h = 60;
    CWaterRipple water;
    water.Create(w, h);
    std::vector<uint32_t> source(w * h, 0xFF808080u), target(w * h, 0);
    water.AddDrop(10, 10, 1, 300, 0);  // slope +300 at (10, 10)
    water.AddDrop(51, 20, 1, 300, 0);  // slope -300 at (50, 20)
    water.RenderWithLight(source.data(), target.data());
    EXPECT_EQ(target[10 * w + 10], 0x000000u);
    EXPECT_EQ(target[20 * w + 50], 0xFFFFFFu);
    EXPECT_EQ(target[30 * w + 30], 0x808080u);  // flat: the picture, without its top byte
    // Without light the same water only moves pixels.
    std::vector<uint32_t> plain(w * h, 7);
    water.RenderNoLight(source.data(), plain.data());
    EXPECT_EQ(plain[30 * w + 30], 0xFF808080u);
    EXPECT_EQ(plain[0], 7u);  // the border is not walked
}

}  // namespace
