// The about box's credits as values: the line format, the strip's height and
// the endless scroll.
#include "importer/creditsstrip.h"

#include <gtest/gtest.h>

namespace {

// "02:04:" in front of a text gives font 2 and colour 4. A space that is missing or negative
// becomes 0, and a colon after the number is ignored. A line with no known form, "x", becomes an
// empty text in font 0 and colour 0, not an error.
TEST(Credits, LinesAreReadByTheirFirstCharacters) {
    struct Case {
        const char* line;
        CCreditLine::Kind kind;
        int space, font, colour;
        const char* text;
        const char* name;
    } cases[] = {
        {"B:IDB_MSN", CCreditLine::Bitmap, 0, -1, -1, "", "IDB_MSN"},
        {"S:30", CCreditLine::Space, 30, -1, -1, "", ""},
        {"S:5:", CCreditLine::Space, 5, -1, -1, "", ""},
        {"S:", CCreditLine::Space, 0, -1, -1, "", ""},
        {"S:-4", CCreditLine::Space, 0, -1, -1, "", ""},
        {"02:04:反腐败", CCreditLine::Text, 0, 2, 4, "反腐败", ""},
        {"-1:-1:same", CCreditLine::Text, 0, -1, -1, "same", ""},
        {"00:05:", CCreditLine::Text, 0, 0, 5, "", ""},
        {"x", CCreditLine::Text, 0, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CCreditLine l = ParseCreditLine(c.line);
        EXPECT_EQ(l.kind, c.kind);
        // Each kind is compared by its own fields, so the values the table gives for the others
        // are fillers.
        if (c.kind == CCreditLine::Space) { EXPECT_EQ(l.space, c.space); }
        if (c.kind == CCreditLine::Text) {
            EXPECT_EQ(l.font, c.font);
            EXPECT_EQ(l.colour, c.colour);
            EXPECT_EQ(l.text, c.text);
        }
        if (c.kind == CCreditLine::Bitmap) { EXPECT_EQ(l.name, c.name); }
    }
}

TEST(Credits, TheStripIsAScreenfulThenTheLinesThenThirtyPixels) {
    const std::vector<std::string> texts = GetCreditLines(174);
    // The 13 lines match the 13 terms of the sum below, one height for each line.
    ASSERT_EQ(texts.size(), 13u);
    EXPECT_EQ(texts.front(), "S:174");
    EXPECT_EQ(texts.back(), "S:30");
    std::vector<CCreditLine> lines;
    for (auto& t : texts) lines.push_back(ParseCreditLine(t));
    CCreditMetrics m;
    // Fixed heights stand in for real pictures and fonts, so the total does not depend on the
    // machine.
    m.bitmapHeight = [](const std::string& name) { return name == "IDB_QUORVEL" ? 48 : 40; };
    m.lineHeight = [](int font) { return font == 0 ? 18 : font == 1 ? 25 : 37; };
    // 174 + 48 + 37 + 37 + 30 + 40 + 18 + 5 + 18 + 10 + 18 + 18 + 30
    EXPECT_EQ(GetStripHeight(lines, m), 483);
    // A picture that cannot be had takes no room; -1 keeps the last font.
    m.bitmapHeight = [](const std::string&) { return 0; };
    // The missing picture adds 0 and the first text 37 for font 2. The second keeps that font and
    // adds 37 more, giving 74; falling back to font 0 would give 55.
    EXPECT_EQ(
        GetStripHeight(
            {ParseCreditLine("B:none"), ParseCreditLine("02:-1:a"), ParseCreditLine("-1:-1:b")}, m),
        74);
    EXPECT_EQ(GetCreditFonts().size(), 3u);
    ASSERT_EQ(GetCreditColours().size(), 7u);
    // A COLORREF holds red in its lowest byte, so 0x00FF1E1E reads as blue 255, green 30, red 30.
    EXPECT_EQ(GetCreditColours()[5], 0x00FF1E1Eu) << "RGB(30, 30, 255)";
}

TEST(Credits, TheOffsetWrapsBothWays) {
    CCreditsScroll s;
    // Nine steps from 0 stay below the height of 10, so nothing wraps yet.
    for (int i = 0; i < 9; ++i) s.Step(1, 10);
    EXPECT_EQ(s.GetOffset(), 9);
    s.Step(1, 10);
    EXPECT_EQ(s.GetOffset(), 0) << "reaching the height starts over";
    // The two ends differ: going up, 10 turns into 0, but going down from 0 lands on 10 itself.
    s.Step(-1, 10);
    EXPECT_EQ(s.GetOffset(), 10) << "below 0 goes to the height";
    // The offset still stands at 10 here, so a height of 0 has to bring it back to 0 and not just
    // leave it.
    s.Step(1, 0);
    EXPECT_EQ(s.GetOffset(), 0) << "an empty strip does not move";
}

}  // namespace
