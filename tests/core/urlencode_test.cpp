#include "core/transport/urlencode.h"

#include <gtest/gtest.h>

TEST(UrlEncode, Utf8EncodesNonAsciiLowerCase) {
    EXPECT_EQ(UrlEncodeUtf8(""), "");
    EXPECT_EQ(UrlEncodeUtf8("中"), "%e4%b8%ad");
    EXPECT_EQ(UrlEncodeUtf8("\xc3\xa9"), "%c3%a9");         // U+00E9
    EXPECT_EQ(UrlEncodeUtf8("\xe0\xa0\x80"), "%e0%a0%80");  // U+0800
    // A character outside the BMP gets its real UTF-8 bytes, not surrogates.
    EXPECT_EQ(UrlEncodeUtf8("\xf0\x9f\x98\x80"), "%f0%9f%98%80");
    EXPECT_EQ(UrlEncodeUtf8("Ab0-_.~"), "Ab0-_.~");
}

TEST(UrlEncode, ReservedCharactersCannotChangeTheAddress) {
    // Put into "...?q=%s&lang=zh", none of these may add a parameter, start a
    // fragment, or leave a stray escape.
    struct Case {
        const char* in;
        const char* utf8;
        const char* ansi;
    } cases[] = {
        {"a b&c", "a%20b%26c", "a+b%26c"},
        {"x=1&lang=en", "x%3d1%26lang%3den", "x%3D1%26lang%3Den"},
        {"c++ #1", "c%2b%2b%20%231", "c%2B%2B+%231"},
        {"100%", "100%25", "100%25"},
        {"a/b?c", "a%2fb%3fc", "a%2Fb%3Fc"},
        {"\r\n\t", "%0d%0a%09", "+++"},
        {"<'\">", "%3c%27%22%3e", "%3C%27%22%3E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncodeUtf8(c.in), c.utf8) << c.in;
        EXPECT_EQ(UrlEncodeAnsi(c.in), c.ansi) << c.in;
        EXPECT_EQ(UrlEncodeUtf8(c.in).find_first_of("&=#?/ +\r\n"), std::string::npos);
        EXPECT_EQ(UrlEncodeAnsi(c.in).find_first_of("&=#?/ \r\n"), std::string::npos);
    }
}

TEST(UrlEncode, AnsiUsesGbkBytes) {
    EXPECT_EQ(UrlEncodeAnsi("中"), "%D6%D0");
    EXPECT_EQ(UrlEncodeAnsi("a b"), "a+b");
    EXPECT_EQ(UrlEncodeAnsi("博客 rss"), "%B2%A9%BF%CD+rss");
}
