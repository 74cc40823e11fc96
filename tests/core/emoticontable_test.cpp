// The emoticon scanner: codes become pictures as the rich edit replaces them.
#include "core/text/emoticontable.h"

#include <gtest/gtest.h>

namespace {

// The text with every hit shown as [entry].
std::string Mark(const std::string& utf8, std::size_t from = 0,
                 std::function<bool(int)> has = nullptr) {
    const std::u32string text = DecodeUtf8Chars(utf8);
    std::string out;
    std::size_t pos = 0;
    auto copy = [&](std::size_t end) {
        std::u32string part = text.substr(pos, end - pos);
        for (char32_t c : part) out += static_cast<char>(c);  // cases are ASCII
    };
    for (const CEmoticonHit& h : FindEmoticons(text, from, has)) {
        copy(h.start);
        out += "[" + std::to_string(h.entry) + "]";
        pos = h.start + h.length;
    }
    copy(text.size());
    return out;
}

TEST(EmoticonTableTest, TableMatchesPictureOrder) {
    EXPECT_STREQ(g_EmoticonCodes[0], ":-)");
    EXPECT_STREQ(g_EmoticonCodes[39], "(y)");
    EXPECT_STREQ(g_EmoticonCodes[kCustomEmoticonEntry], "...");
    EXPECT_STREQ(g_EmoticonNames[kCustomEmoticonEntry], "自定义");
    EXPECT_STREQ(g_EmoticonNames[37], g_EmoticonNames[0]);
    EXPECT_EQ(EmoticonPictures(kLoveEmoticonEntry), (std::vector<int>{57, 67, 33, 67, 56}));
    EXPECT_STREQ(g_EmoticonCodes[57], "(x)");
    EXPECT_STREQ(g_EmoticonCodes[56], "(z)");
}

TEST(EmoticonTableTest, ScannerTable) {
    struct Case {
        const char* text;
        const char* marked;
    };
    const Case cases[] = {
        {":-D", "[1]"},
        {"(Y)", "[39]"},
        {"....", "[69]."},
        {"a...b...", "a[69]b[69]"},
        {":-):-)", "[0][0]"},
        {"PLORICK-TAVU!", "[70]!"},
        {"8-) and 8o| and (bah)", "[18] and [13] and [28]"},
        // Table order decides: "(h)" (5) is taken before ":-(" (9) could be.
        {"+o(", "[15]"},
        {":-(h)", ":-[5]"},
        {"(pig)(p)", "[29][42]"},
        {"no codes here", "no codes here"},
        {":", ":"},
    };
    for (const Case& c : cases) EXPECT_EQ(Mark(c.text), c.marked) << c.text;
}

TEST(EmoticonTableTest, StartPositionAndMissingPictures) {
    // Only from the old end on (what AppendText relies on).
    EXPECT_EQ(Mark(":-) x :-)", 4), ":-) x [0]");
    // A code whose picture is missing stays text; the others still turn.
    EXPECT_EQ(Mark(":-) (y) :-)", 0, [](int p) { return p != 0; }), ":-) [39] :-)");
    // Entry 70 needs all five of its pictures.
    EXPECT_EQ(Mark("plorick-tavu", 0, [](int p) { return p != 67; }), "plorick-tavu");
    // Pictures already in the text match nothing.
    const std::u32string text = U":\uFFFC)";
    EXPECT_TRUE(FindEmoticons(text, 0, nullptr).empty());
}

}  // namespace
