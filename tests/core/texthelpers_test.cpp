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

// A text of any kind becomes one JavaScript string literal: nothing in it
// ends the literal, the script or the script element, and the characters
// are the text's (UTF-16 units of its code points; a broken byte U+FFFD).
TEST(TextHelpers, JavaScriptStringLiteralsHoldAnyText) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"", "''"},
        {"plain text, 1-2_3.4:5/6", "'plain text, 1-2_3.4:5/6'"},
        {"it's \"quoted\" \\ back", "'it\\u0027s \\u0022quoted\\u0022 \\u005c back'"},
        {"</script><script>alert(1)</script>",
         "'\\u003c/script\\u003e\\u003cscript\\u003ealert\\u00281\\u0029\\u003c/script\\u003e'"},
        {"line\nbreak\r\u2028", "'line\\u000abreak\\u000d\\u2028'"},
        {"中文", "'\\u4e2d\\u6587'"},
        {"\xF0\x9F\x98\x80", "'\\ud83d\\ude00'"},
        // A lone continuation byte, a cut sequence, an overlong form.
        {"a\x80z", "'a\\ufffdz'"},
        {"\xE4\xB8", "'\\ufffd\\ufffd'"},
        {"\xC0\xAF", "'\\ufffd\\ufffd'"},
    };
    for (const Case& c : cases) EXPECT_EQ(JavaScriptStringLiteral(c.in), c.out) << c.in;
}
