// The mark-up tooltip's engine over a fixed-width measurer and a recording
// painter, its placement and its numbers; the analog clock's geometry; the
// link drop decoding.
#include "controls/markup/pptooltip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/markup/tooltipmarkup.h"
#include "controls/toolkit/linkdroptarget.h"
#include "controls/windows/analogclock.h"

namespace {

struct CRun {
    int x, y;
    std::string text;
    int weight;
    COLORREF color;
    bool italic, underline, strikeOut;
};
struct CRule {
    int x0, x1, y;
};

class CRecordingPainter : public IMarkupPainter {
public:
    void DrawText(int x, int y, const std::string& text, const CTextFont& font, COLORREF color,
                  bool, COLORREF) override {
        runs.push_back(
            {x, y, text, font.weight, color, font.italic, font.underline, font.strikeOut});
    }
    void DrawRule(int x0, int x1, int y, COLORREF) override { rules.push_back({x0, x1, y}); }
    wxSize GetPictureSize(bool, UINT id, int cx, int cy) override {
        if (id != 7) return {0, 0};  // only bitmap 7 exists, 20 x 30
        return {cx ? cx : 20, cy ? cy : 30};
    }
    void DrawPicture(bool, UINT, int x, int y, const wxSize& size, bool, COLORREF) override {
        pictures.push_back(wxRect(x, y, size.GetWidth(), size.GetHeight()));
    }
    std::vector<CRun> runs;
    std::vector<CRule> rules;
    std::vector<wxRect> pictures;
};

// Measures, then draws, a text in a 200-pixel wide rectangle at (10, 20)
// with a base font 10 pixels high (ASCII 5 pixels wide) and tab steps of 4 x 6.
struct CLayout {
    explicit CLayout(const std::string& text) {
        markup.m_baseFont.height = 10;
        markup.m_baseFont.weight = 400;
        markup.m_baseAvgCharWidth = 6;
        size = markup.Draw(measurer, painter, rect, text, true);
        markup.Draw(measurer, painter, rect, text, false);
    }
    CTooltipMarkup markup;
    CFixedTextMeasurer measurer;
    CRecordingPainter painter;
    wxRect rect{10, 20, 200, 100};
    wxSize size;
};

}  // namespace

TEST(MarkupTooltip, Numbers) {
    struct Case {
        const char* text;
        unsigned long value;
        bool percent;
    } cases[] = {
        {"0x408000", 0x408000, false}, {"010", 8, false}, {"08", 0, false}, {"50%", 50, true},
        {"12abc", 12, false},          {"", 0, false}};
    for (const Case& c : cases) {
        bool percent = false;
        EXPECT_EQ(ParseMarkupNumber(c.text, &percent), c.value) << c.text;
        EXPECT_EQ(percent, c.percent) << c.text;
    }
}

TEST(MarkupTooltip, Tokens) {
    struct Case {
        const char* markup;
        std::vector<std::string> runs;
    } cases[] = {
        {"a<<b", {"a<b"}},      {"a<", {"a<"}},
        {"a>b", {"a>b"}},       {"x<unknown=5 q=1>y", {"x", "y"}},
        {"a\r\nb", {"a", "b"}}, {"<B>bold</b>", {"bold"}},
    };
    for (const Case& c : cases) {
        CLayout l(c.markup);
        std::vector<std::string> got;
        for (const CRun& r : l.painter.runs) got.push_back(r.text);
        EXPECT_EQ(got, c.runs) << c.markup;
    }
    // Tag names in any case switch bold on; the closing form back off.
    CLayout bold("<B>x</B>y");
    ASSERT_EQ(bold.painter.runs.size(), 2u);
    EXPECT_EQ(bold.painter.runs[0].weight, 800);
    EXPECT_EQ(bold.painter.runs[1].weight, 400);
}

// Italic, underline and strike-out are flags, not counts: each opening tag
// turns its own on, each closing tag off whatever came before, an unclosed
// one lasts to the end of the text (across lines and tabs) but not into the
// next text, and no tag touches the others' flags.
TEST(MarkupTooltip, ItalicUnderlineAndStrikeOut) {
    // Each run as its text and its flags: b(old), i, u, s.
    auto styled = [](const CRecordingPainter& painter) {
        std::vector<std::string> got;
        for (const CRun& r : painter.runs)
            got.push_back(r.text + ":" + (r.weight > 400 ? "b" : "") + (r.italic ? "i" : "") +
                          (r.underline ? "u" : "") + (r.strikeOut ? "s" : ""));
        return got;
    };
    struct Case {
        const char* markup;
        std::vector<std::string> runs;
    } cases[] = {
        {"<i>a</i>b<u>c</u>d<s>e</s>f", {"a:i", "b:", "c:u", "d:", "e:s", "f:"}},
        {"<I>a</I><U>b</U><S>c</S>d", {"a:i", "b:u", "c:s", "d:"}},
        // Unclosed: to the end, over line ends and tabs.
        {"x<s>a", {"x:", "a:s"}},
        {"<u>a<br>b\tc\nd", {"a:u", "b:u", "c:u", "d:u"}},
        // The same tag twice is closed by one closing tag.
        {"<i><i>a</i>b</i>c", {"a:i", "b:", "c:"}},
        {"<s>a<s>b</s>c", {"a:s", "b:s", "c:"}},
        // Overlapping tags close independently of their order.
        {"<i><u>a</i>b</u>c<s>d", {"a:iu", "b:u", "c:", "d:s"}},
        {"<b><i><u><s>a</b>b</s>c</i>d</u>e", {"a:bius", "b:ius", "c:iu", "d:u", "e:"}},
        // A closing tag with nothing open leaves the flag off.
        {"</u>a<u>b", {"a:", "b:u"}},
        // A value, attributes, blanks and line ends in the tag change nothing.
        {"<i=0>a</i x=1>b< u>c</u\n>d<s\t>e", {"a:i", "b:", "c:u", "d:", "e:s"}},
        // Longer names are other (unknown) tags; "<<" is text.
        {"<is>a<ul>b<sub>c<strike>d", {"a:", "b:", "c:", "d:"}},
        {"<<i>a<<u>b", {"<i>a<u>b:"}},
    };
    for (const Case& c : cases) {
        CLayout l(c.markup);
        EXPECT_EQ(styled(l.painter), c.runs) << c.markup;
    }

    // Every text starts from the base font, whatever the last one left on.
    CLayout l("<i><u><s>a");
    l.painter.runs.clear();
    l.markup.Draw(l.measurer, l.painter, l.rect, "b", true);
    l.markup.Draw(l.measurer, l.painter, l.rect, "b", false);
    EXPECT_EQ(styled(l.painter), std::vector<std::string>{"b:"});
}

TEST(MarkupTooltip, LinesTabsAndRules) {
    // br=2 leaves one empty line of the current height.
    CLayout br("a<br=2>b");
    ASSERT_EQ(br.painter.runs.size(), 2u);
    EXPECT_EQ(br.painter.runs[1].y - br.painter.runs[0].y, 20);
    EXPECT_EQ(br.size, wxSize(5, 30));

    // A tab after a one-letter word goes to the first stop (4 x 6); t=2 at a
    // line start moves two stops.
    CLayout tab("a\tb<br><t=2>c");
    ASSERT_EQ(tab.painter.runs.size(), 3u);
    EXPECT_EQ(tab.painter.runs[1].x, 10 + 24);
    EXPECT_EQ(tab.painter.runs[2].x, 10 + 48);

    // A per-cent rule after al_c starts at the left and is half the width;
    // the centred text line is centred on the widest line.
    CLayout rule("<al_c>abcd<br><hr=50%><br>ab");
    ASSERT_EQ(rule.painter.rules.size(), 1u);
    EXPECT_EQ(rule.painter.rules[0].x0, 10);
    EXPECT_EQ(rule.painter.rules[0].x1, 110);
    EXPECT_EQ(rule.size.GetWidth(), 20);  // the rule does not widen the tip
    ASSERT_EQ(rule.painter.runs.size(), 2u);
    EXPECT_EQ(rule.painter.runs[0].x, 10 + (200 - 20) / 2);
    EXPECT_EQ(rule.painter.runs[1].x, 10 + (200 - 10) / 2);
    // A rule alone is 100 pixels.
    CLayout plain("<hr>");
    EXPECT_EQ(plain.size.GetWidth(), 100);

    // A taller picture later in a line sets the line's baseline for the text
    // before it too (the stored line height is used when drawing).
    CLayout pic("ab<bmp=7 cx=40 cy=50><bmp=7><icon=9>");
    ASSERT_EQ(pic.painter.pictures.size(), 2u);
    EXPECT_EQ(pic.painter.pictures[0], wxRect(20, 20, 40, 50));
    EXPECT_EQ(pic.painter.pictures[1], wxRect(60, 40, 20, 30));  // its own size
    EXPECT_EQ(pic.painter.runs[0].y, 20 + 50 - 10);
    EXPECT_EQ(pic.size, wxSize(70, 50));
    EXPECT_EQ(CLayout("").size, wxSize(0, 0));

    // Numbers far past any screen stop at a cap instead of wrapping round.
    std::string tall = "<bmp=7 cy=99999999999>";
    for (int i = 0; i < 20; ++i) tall += "<br=1000><hr=99999%><t=1000>";
    CLayout huge(tall + "x");
    EXPECT_GT(huge.size.GetHeight(), 1 << 27);
    EXPECT_LE(huge.size.GetHeight(), 1 << 28);
    EXPECT_GT(huge.markup.GetLineWidths().back(), 0);
}

TEST(MarkupTooltip, Colours) {
    CLayout l("<cti=11>a<cti=30>b</ct>c<ct=0x408000>d");
    ASSERT_EQ(l.painter.runs.size(), 4u);
    EXPECT_EQ(l.painter.runs[0].color, 0x0000FFu);  // red
    EXPECT_EQ(l.painter.runs[1].color, 0x0000FFu);  // unchanged
    EXPECT_EQ(l.painter.runs[2].color, l.markup.m_palette[17]);
    EXPECT_EQ(l.painter.runs[3].color, 0x408000u);
}

TEST(MarkupTooltip, Placement) {
    const CPPTooltip::CSizes sizes;
    const wxRect screen(0, 0, 800, 600);
    const wxSize size(200, 100);
    const DWORD styles = 0x27;
    int dir = -1;
    // The default: below the point, tail near the left end.
    wxRect r = CPPTooltip::PlaceTip({300, 200}, size, screen, sizes, styles, 3, &dir);
    EXPECT_EQ(dir, 3);
    EXPECT_EQ(r, wxRect(284, 200, 200, 100));
    // Near the left edge the balloon stays at 0 and the tail still points.
    r = CPPTooltip::PlaceTip({10, 200}, size, screen, sizes, styles, 3, &dir);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(dir, 3);
    // Near the bottom it goes above the point.
    r = CPPTooltip::PlaceTip({300, 550}, size, screen, sizes, styles, 3, &dir);
    EXPECT_EQ(dir, 1);
    EXPECT_EQ(r.GetBottom() + 1, 550);
    // Near the right edge the tail moves to the right end; the shadow
    // shifts the balloon for that direction.
    r = CPPTooltip::PlaceTip({780, 200}, size, screen, sizes, styles, 3, &dir);
    EXPECT_EQ(dir, 2);
    EXPECT_EQ(r, wxRect(780 + 16 - 200 + 4, 204, 200, 100));
    // Bottom right: above, tail right.
    CPPTooltip::PlaceTip({780, 590}, size, screen, sizes, styles, 3, &dir);
    EXPECT_EQ(dir, 0);
}

TEST(AnalogClock, Geometry) {
    CAnalogClock::CTime t{3, 30, 0};
    // The hour hand at 3:30 points at position 15 + 30 / 12.
    EXPECT_EQ(CAnalogClock::HandPosition(CAnalogClock::kHourHand, t), 17);
    EXPECT_EQ(CAnalogClock::HandPosition(CAnalogClock::kHourHand, {15, 59, 0}), 19);
    EXPECT_EQ(CAnalogClock::HandPosition(CAnalogClock::kMinuteHand, t), 30);
    EXPECT_DOUBLE_EQ(CAnalogClock::MinuteToAngle(15), 0);
}

TEST(LinkDrop, Decoding) {
    struct Case {
        const char* format;
        std::string bytes;
        const char* address;  // null: no link
    } cases[] = {
        {"text/uri-list", "http://a/feed.xml\r\n", "http://a/feed.xml"},
        {"text/uri-list", "#c\r\n\r\n  https://b/  \r\nhttp://c/", "https://b/"},
        {"text/uri-list", "# only a comment\r\n", nullptr},
        {"text/x-moz-url", "http://u8/\nTitle", "http://u8/"},
        {"text/x-moz-url", std::string("h\0t\0t\0p\0:\0/\0/\0x\0\n\0t\0", 20), "http://x"},
        // A surrogate pair is one character; a lone surrogate is not UTF-8.
        {"text/x-moz-url", std::string("h\0:\0/\0=\xD8\x00\xDE\n\0", 12), "h:/\xF0\x9F\x98\x80"},
        {"text/x-moz-url", std::string("h\0:\0/\0=\xD8\n\0", 10), "h:/\xEF\xBF\xBD"},
        {"text/plain", "http://a/", nullptr},
        {"text/uri-list", "", nullptr},
    };
    for (const Case& c : cases) {
        std::string address;
        const BOOL ok = LinkFromDropData(c.format, c.bytes.data(), c.bytes.size(), address);
        EXPECT_EQ(ok != 0, c.address != nullptr) << c.bytes;
        if (c.address) {
            EXPECT_EQ(address, c.address);
        }
    }
}
