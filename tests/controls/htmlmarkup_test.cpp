// The label mark-up: colours, entities, tags and their counts, word wrap and
// link rectangles, worked out with a fixed-advance measurer (ASCII 6 px,
// other characters 12 px, lines 12 px, on a 12 px base font).
#include "controls/markup/htmlmarkup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/markup/htmlcolor.h"
#include "core/text/texthelpers.h"

namespace {

struct ColorCase {
    const char* text;
    COLORREF expected;
};

TEST(HtmlColor, ParsesTriplesHexAndNames) {
    const ColorCase cases[] = {
        {"green", 0x008000},
        {"Gray", 0x808080},
        {"LightGray", 0},
        {"LightGrey", 0xD3D3D3},
        {"#FF0000", 0x0000FF},
        {"#FFF", 0},
        {"300,1", RGB(44, 1, 0)},
        {"10,20,30", RGB(10, 20, 30)},
        {"", 0},
        {"YELLOWGREEN", RGB(0x9A, 0xCD, 0x32)},
        {"#00ff7F", RGB(0, 255, 0x7F)},
        {"#0G0000", RGB(0, 0, 0)},
        {"-1,256,512", RGB(255, 0, 0)},
        {"nosuchcolour", 0},
        {"DarkGrey", 0},
        {"DarkGray", 0xA9A9A9},
        {"blue", 0xFF0000},
    };
    for (const ColorCase& c : cases)
        EXPECT_EQ(CHtmlColor(c.text).GetColor(), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(CHtmlColor(nullptr).GetColor(), 0u);
}

TEST(HtmlColor, NameTableHas140SortedNamesWithOneGreySpelling) {
    ASSERT_EQ(CHtmlColor::GetNameCount(), 140u);
    EXPECT_STREQ(CHtmlColor::GetName(0), "AliceBlue");
    EXPECT_STREQ(CHtmlColor::GetName(139), "YellowGreen");
    for (size_t i = 1; i < CHtmlColor::GetNameCount(); ++i)
        EXPECT_LT(strcasecmp(CHtmlColor::GetName(i - 1), CHtmlColor::GetName(i)), 0) << i;
    for (const char* gone : {"DarkGrey", "DarkSlateGrey", "DimGrey", "Grey", "LightGray",
                             "LightSlateGrey", "SlateGrey"})
        for (size_t i = 0; i < CHtmlColor::GetNameCount(); ++i)
            EXPECT_NE(strcasecmp(CHtmlColor::GetName(i), gone), 0) << gone;
}

class HtmlLayout : public ::testing::Test {
protected:
    // Paints and returns the text of every drawn line with its position.
    void Paint(const std::string& markup, int width = 200, int height = 200, int left = 0,
               int right = 0) {
        layout.Paint(markup, measurer, CHtmlRect{0, 0, width, height}, left, right, base, 0xFFFFFF);
    }
    std::string AllText() const {
        std::string s;
        for (const auto& t : layout.GetTextSteps()) s += t.text;
        return s;
    }
    const CHtmlTextStep& Step(size_t i) const { return layout.GetTextSteps().at(i); }

    CFixedTextMeasurer measurer;
    CTextFont base;  // 宋体 12 px
    CHtmlMarkupLayout layout;
};

TEST_F(HtmlLayout, EntitiesShowAsUnicodeAndAmpIsReplacedFirst) {
    Paint("a&amp;lt;b &copy;&euro;&pound;&reg;&trade;&bull;&para;&iquest; &quot;x&quot; &gt;");
    EXPECT_EQ(AllText(), "a&lt;b \u00A9\u20AC\u00A3\u00AE\u2122\u2022\u00B6\u00BF \"x\" >");
    // An escaped tag is text, not a tag.
    Paint("&lt;B&gt;plain");
    EXPECT_EQ(AllText(), "<B>plain");
    EXPECT_EQ(layout.GetBoldCount(), 0);
}

TEST_F(HtmlLayout, NbspIsABlankThatCanBreakALine) {
    // 62 px wide: "aaaa " (30) + "bbbbb" (30) is not below 60, so it wraps.
    Paint("aaaa&nbsp;bbbbb", 62);
    ASSERT_EQ(layout.GetTextSteps().size(), 2u);
    EXPECT_EQ(Step(0).text, "aaaa ");
    EXPECT_EQ(Step(1).text, "bbbbb");
    EXPECT_EQ(Step(1).y, 12);
}

TEST_F(HtmlLayout, CountsPersistAcrossPaintsUntilReset) {
    Paint("x<B>y");
    EXPECT_EQ(Step(0).font.weight, 400);
    EXPECT_EQ(Step(1).font.weight, 700);
    EXPECT_EQ(layout.GetBoldCount(), 1);
    Paint("x<B>y");  // the unclosed B carries into the next paint
    EXPECT_EQ(Step(0).font.weight, 700);
    EXPECT_EQ(layout.GetBoldCount(), 2);
    layout.ResetContent(0);
    Paint("</B></B><i><U><STRIKE>x</strike></u></I>z");
    EXPECT_EQ(layout.GetBoldCount(), 0);  // never below 0
    EXPECT_TRUE(Step(0).font.italic && Step(0).font.underline && Step(0).font.strikeOut);
    EXPECT_FALSE(Step(1).font.italic || Step(1).font.underline || Step(1).font.strikeOut);
}

TEST_F(HtmlLayout, SizesWorkInPositivePixels) {
    Paint("<FONT SIZE=\"+2\">a<BIG>b</BIG>c<SMALL>d</FONT>e");
    std::vector<int> heights;
    for (const auto& t : layout.GetTextSteps()) heights.push_back(t.font.height);
    EXPECT_EQ(heights, (std::vector<int>{14, 15, 14, 13, 12}));
    // Never a font of no height, nor one past 1000 pixels, however the
    // sizes add up.
    Paint("<FONT SIZE=\"-40\">tiny");
    EXPECT_EQ(Step(0).font.height, 1);
    Paint("<FONT SIZE=\"+2000000000\"><FONT SIZE=\"+2000000000\"><BIG>huge");
    EXPECT_EQ(layout.GetWorkingFont().height, 1000);
}

TEST_F(HtmlLayout, FontAttributesAndTheirReturnToDefaults) {
    layout.SetDefaultTextColor(0x111111);
    Paint(
        "<font color=\"red\"><FONT COLOR=\"0,0,255\" bgcolor=\"#00FF00\" face=\"楷体_GB2312\" "
        "size=\"+4\">x</FONT>y<CODE>c</CODE>z");
    EXPECT_EQ(Step(0).textColor, 0xFF0000u);
    EXPECT_EQ(Step(0).bkColor, RGB(0, 255, 0));
    EXPECT_EQ(Step(0).font.face, "楷体_GB2312");
    EXPECT_EQ(Step(0).font.height, 16);
    // One </FONT> after two FONT tags goes straight back to the defaults.
    EXPECT_EQ(Step(1).textColor, 0x111111u);
    EXPECT_EQ(Step(1).bkColor, 0xFFFFFFu);
    EXPECT_EQ(Step(1).font.face, "宋体");
    EXPECT_EQ(Step(2).font.face, "Courier New");
    EXPECT_EQ(Step(3).font.face, "宋体");
    // An unquoted value ends the reading: the later SIZE is not taken.
    Paint("<FONT COLOR=red SIZE=\"+5\">u");
    EXPECT_EQ(Step(0).textColor, 0x111111u);
    EXPECT_EQ(Step(0).font.height, 12);
}

struct WrapCase {
    const char* markup;
    int width;
    std::vector<std::pair<std::string, std::pair<int, int>>> lines;  // text at (x, y)
};

TEST_F(HtmlLayout, WrapsWordsByTheFitRule) {
    const WrapCase cases[] = {
        // Room is width - 2; a line must stay below it.
        {"aaaa bbbbb", 62, {{"aaaa ", {0, 0}}, {"bbbbb", {0, 12}}}},
        {"aaaa bbbbb", 63, {{"aaaa bbbbb", {0, 0}}}},
        // A word wider than the line sits on a line of its own.
        {"ab xxxxxxxxxxxxxxxxxxxxxxxx cd",
         100,
         {{"ab ", {0, 0}}, {"xxxxxxxxxxxxxxxxxxxxxxxx ", {0, 12}}, {"cd", {0, 24}}}},
        // A Chinese sentence without blanks is one word.
        {"这是一个很长的中文句子没有空格", 100, {{"这是一个很长的中文句子没有空格", {0, 0}}}},
        // A run that starts mid-line is not wrapped before its first word.
        {"<B>aaaa</B>bbbbbbbbbbbbbbbbbbbbbbbb",
         60,
         {{"aaaa", {0, 0}}, {"bbbbbbbbbbbbbbbbbbbbbbbb", {24, 0}}}},
        // Leading blanks go at the start of a line, stay within one.
        {"   a<B> b</B>", 200, {{"a", {0, 0}}, {" b", {6, 0}}}},
        {"a<br>b<BR>c\nd", 200, {{"a", {0, 0}}, {"b", {0, 12}}, {"c ", {0, 24}}, {"d", {0, 36}}}},
        // The empty XML form is no tag and shows as written.
        {"a<br/>b", 200, {{"a", {0, 0}}, {"<", {6, 0}}, {"br/>b", {12, 0}}}},
    };
    for (const WrapCase& c : cases) {
        layout.ResetContent(0);
        Paint(c.markup, c.width);
        std::vector<std::pair<std::string, std::pair<int, int>>> got;
        for (const auto& t : layout.GetTextSteps()) got.push_back({t.text, {t.x, t.y}});
        EXPECT_EQ(got, c.lines) << c.markup;
    }
}

TEST_F(HtmlLayout, TextBelowTheBottomIsConsumedButNotDrawn) {
    Paint("l1 l2 l3 l4 l5", 20, 30);
    std::vector<int> tops;
    for (const auto& t : layout.GetTextSteps()) tops.push_back(t.y);
    EXPECT_EQ(tops, (std::vector<int>{0, 12}));
    // An unfinished open tag ends the paint instead of looping.
    Paint("ab<FONT color=\"red\" never closed");
    EXPECT_EQ(AllText(), "ab");
    Paint("ab<A HREF=\"http://x");
    EXPECT_EQ(AllText(), "ab");
}

TEST_F(HtmlLayout, RulesDrawAcrossTheClientAndKeepTheirWidth) {
    Paint("a<HR SIZE=3>b", 100, 100, 10, 0);
    ASSERT_EQ(layout.GetRuleSteps().size(), 1u);
    const CHtmlRuleStep& r = layout.GetRuleSteps()[0];
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.y, 12);
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(Step(1).text, "b");
    EXPECT_EQ(Step(1).x, 10);
    EXPECT_EQ(Step(1).y, 15);
    Paint("<HR>");
    EXPECT_EQ(layout.GetRuleSteps()[0].width, 3);  // until the next reset
    Paint("<HR SIZE=99999999999>");
    EXPECT_EQ(layout.GetRuleSteps()[0].width, 1000);
    layout.ResetContent(0);
    EXPECT_EQ(layout.GetRuleWidth(), 2);
}

TEST_F(HtmlLayout, SubscriptMovesOneRunDown) {
    Paint("a<SUB>b</SUB>c<SUP>d</SUP>");
    EXPECT_EQ(Step(1).y, 4);  // half of the 9 px ascent
    EXPECT_EQ(Step(2).y, 0);
    EXPECT_EQ(Step(3).y, -4);
}

TEST_F(HtmlLayout, LinksGetRectanglesAndTargetsWithoutQuotes) {
    Paint("see <A HREF=\"http://example.org/\">here</A> now", 200, 100, 10);
    ASSERT_EQ(layout.GetLinks().size(), 1u);
    EXPECT_EQ(layout.GetLinks()[0].target, "http://example.org/");
    EXPECT_EQ(layout.GetLinks()[0].rect, (CHtmlRect{34, 0, 58, 12}));
    EXPECT_NE(layout.LinkAt(40, 5), nullptr);
    EXPECT_EQ(layout.LinkAt(20, 5), nullptr);
    EXPECT_EQ(layout.LinkAt(40, 12), nullptr);
    EXPECT_FALSE(layout.IsInLink());
    // Repaints rebuild the rectangles instead of adding to them.
    for (int i = 0; i < 3; ++i)
        Paint("see <A HREF=\"http://example.org/\">here</A> now", 200, 100, 10);
    EXPECT_EQ(layout.GetLinks().size(), 1u);
    // A wrapped link lies on its last line.
    layout.ResetContent(0);
    Paint("aaaaaaaa <A HREF=APP:x>bbbb cccc</A>", 80);
    ASSERT_EQ(layout.GetLinks().size(), 1u);
    EXPECT_EQ(layout.GetLinks()[0].target, "APP:x");
    EXPECT_EQ(layout.GetLinks()[0].rect.top, 12);
    EXPECT_EQ(layout.GetLinks()[0].rect.right, 24);
}

TEST(HtmlEscape, OutsideTextNeverBecomesMarkup) {
    const std::string title = "<A HREF=\"file:///bin/sh\">点我</A> & <b>";
    const std::string escaped = EscapeMarkupText(title);
    EXPECT_EQ(escaped, "&lt;A HREF=\"file:///bin/sh\"&gt;点我&lt;/A&gt; &amp; &lt;b&gt;");
    CFixedTextMeasurer m;
    CHtmlMarkupLayout layout;
    layout.Paint("<font color=\"blue\">" + escaped + "</font>", m, CHtmlRect{0, 0, 400, 50}, 0, 0,
                 CTextFont{}, 0);
    EXPECT_TRUE(layout.GetLinks().empty());
    EXPECT_EQ(layout.GetBoldCount(), 0);
    std::string shown;
    for (const auto& t : layout.GetTextSteps()) shown += t.text;
    EXPECT_EQ(shown, title);
}

}  // namespace
