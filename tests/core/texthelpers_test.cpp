#include "core/text/texthelpers.h"

#include <gtest/gtest.h>

TEST(TextHelpers, TrimTakesTheBlanksOfEitherEndOnly) {
    struct Case {
        std::string_view in, blanks, out;
    } cases[] = {
        {"  /tmp/a b.opml \t\r\n", kBlanks, "/tmp/a b.opml"},
        {" \t \v\f", kBlanks, ""},
        {"", kBlanks, ""},
        {"x", kBlanks, "x"},
        {"\v中文 \f", kBlanks, "中文"},
        // XML blanks leave the characters XML cannot hold.
        {"\v a \n", kLineBlanks, "\v a"},
        {"\t a b \t", " ", "\t a b \t"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Trim(c.in, c.blanks), c.out) << c.in;
        std::string s(c.in);
        TrimInPlace(s, c.blanks);
        EXPECT_EQ(s, c.out) << c.in;
    }
}
