// The feed DTD as start-up takes it: Data/W3HTML.ini read as a text file,
// used when it begins with "<!DOCTYPE", else the built-in text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/files/filehelpers.h"
#include "core/xml/xmldocument.h"
#include "testfiles.h"

namespace {

using testfiles::CTempDir;
using testfiles::WriteText;

// What start-up does with the file's bytes.
std::string DtdFromIni(const std::string& path) {
    std::string text;
    ReadTextFile(path, text);
    LoadW3HtmlDtd(text);
    return g_strW3HtmlDtd;
}

}  // namespace

TEST(FeedDtd, BuiltInTextIsExact) {
    EXPECT_EQ(std::string(g_strBuiltinW3HtmlDtd),
              "<!DOCTYPE W3HTML [\r\n"
              "<!ENTITY nbsp     \" \">\r\n"
              "<!ENTITY copy     \"&#169;\">\r\n"
              "<!ENTITY reg      \"&#174;\">\r\n"
              "]>\r\n");
}

TEST(FeedDtd, IniFileUsedOnlyWhenItBeginsWithDoctype) {
    CTempDir dir;
    const std::string ini = (dir.Path() / "W3HTML.ini").string();
    const std::string own = "<!DOCTYPE W3HTML [<!ENTITY mdash \"-\">]>";
    struct Case {
        const char* name;
        std::string bytes;  // "-": no file at all
        std::string expected;
    } cases[] = {
        {"used whole", own + "\n", own + "\r\n"},
        {"after a UTF-8 byte-order mark", "\xEF\xBB\xBF" + own, own + "\r\n"},
        {"a blank line first", "\n" + own, g_strBuiltinW3HtmlDtd},
        {"other letter case", "<!doctype W3HTML []>", g_strBuiltinW3HtmlDtd},
        {"empty file", "", g_strBuiltinW3HtmlDtd},
        {"missing file", "-", g_strBuiltinW3HtmlDtd},
    };
    for (const Case& c : cases) {
        std::remove(ini.c_str());
        if (c.bytes != "-") WriteText(ini, c.bytes);
        EXPECT_EQ(DtdFromIni(ini), c.expected) << c.name;
    }
    LoadW3HtmlDtd("");
}
