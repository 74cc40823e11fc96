#include "platform/codepage.h"

#include <gtest/gtest.h>

TEST(CodePage, RoundTripsChineseAndAscii) {
    const std::string text = "博客树 Blog 2006-1-1";
    std::string gbk = Utf8ToGbk(text);
    EXPECT_EQ(gbk.substr(0, 2), "\xB2\xA9");  // 博 in GBK
    EXPECT_EQ(gbk.size(), 3 * 2 + 14u);
    EXPECT_EQ(GbkToUtf8(gbk), text);
}

TEST(CodePage, UnconvertibleCharactersBecomeDefaultCharacter) {
    struct Case {
        std::string in, gbk;
    } cases[] = {
        {"a\xF0\x9F\x98\x80" "b", "a?b"},  // an emoji GBK lacks: one '?', not four
        {"x\xFFy", "x?y"},                 // a bad UTF-8 byte
        {"\xE4\xB8", "?" "?"},              // a character cut off at the end
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToGbk(c.in), c.gbk) << c.in;
}

TEST(CodePage, BadGbkBecomesReplacementCharacter) {
    EXPECT_EQ(GbkToUtf8("a\x81"), "a\xEF\xBF\xBD");
}

TEST(CodePage, Utf8Validation) {
    EXPECT_TRUE(IsValidUtf8("博客 ok"));
    EXPECT_FALSE(IsValidUtf8("\xB2\xA9"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));  // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
    // Runs of ASCII are passed eight bytes at a time: a fault just behind
    // one, or in the last bytes, is still seen.
    EXPECT_TRUE(IsValidUtf8(std::string(64, 'a') + "博客" + std::string(7, 'b')));
    EXPECT_FALSE(IsValidUtf8("abcdefgh\xB2"));
    EXPECT_FALSE(IsValidUtf8("abcdefg\x80hijklmnop"));
    EXPECT_FALSE(IsValidUtf8("abcdefghijklmno\xE5\x8D"));  // cut short at the end
}

// The validator reads byte ranges, the repair goes through the decoder: they
// must agree on every sequence of up to three bytes, and on every four-byte
// one from a lead byte that could start one (with a few trail bytes).
TEST(CodePage, Utf8ValidationAgreesWithTheRepair) {
    auto agree = [](const std::string& s) {
        if (IsValidUtf8(s) != (ToValidUtf8(s) == s)) {
            ADD_FAILURE() << "disagree on " << ::testing::PrintToString(s);
            return false;
        }
        return true;
    };
    std::string s;
    for (int a = 0; a < 256; ++a) {
        s.assign(1, char(a));
        if (!agree(s)) return;
        for (int b = 0; b < 256; ++b) {
            s.assign({char(a), char(b)});
            if (!agree(s)) return;
            if (a < 0xC0) continue;  // no three-byte sequence starts there
            for (int c = 0; c < 256; ++c) {
                s.assign({char(a), char(b), char(c)});
                if (!agree(s)) return;
                if (a < 0xF0 || a > 0xF7) continue;
                for (const int d : {0x00, 0x7F, 0x80, 0xBF, 0xC0})
                    if (!agree({char(a), char(b), char(c), char(d)})) return;
            }
        }
    }
}
