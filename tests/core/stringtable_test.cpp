// The string table's text form and the compiled-in lookup.
#include "core/app/stringtable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/app/commands.h"
#include "core/app/resourcetable.h"

namespace {

// The callback captures nothing and gets the map through its pointer argument. If an id came
// twice, the later text would replace the earlier. ok may be null.
std::map<UINT, std::string> Parse(const std::string& text, BOOL* ok = nullptr) {
    std::map<UINT, std::string> out;
    BOOL r = ParseStringTable(
        text,
        [](UINT id, std::string&& s, void* m) {
            (*static_cast<std::map<UINT, std::string>*>(m))[id] = std::move(s);
        },
        &out);
    if (ok) *ok = r;
    return out;
}

TEST(StringTable, ReadsIdsTextsAndEscapes) {
    BOOL ok = FALSE;
    // The comment and the blank line are skipped without counting as errors, which leaves four
    // entries. Id 8 has a tab and nothing after it, so its text is empty.
    auto t =
        Parse("# comment\n128\tVarnelle\r\n129\t\\n空白页\\nQuorve\n7\ta\\tb\\\\c\n\n8\t\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(t.size(), 4u);
    EXPECT_EQ(t[128], "Varnelle") << "a CR before the line end is not part of the text";
    EXPECT_EQ(t[129], "\n空白页\nQuorve");
    EXPECT_EQ(t[7], "a\tb\\c");
    EXPECT_EQ(t[8], "");
}

TEST(StringTable, SkipsMalformedLinesAndKeepsTheRest) {
    for (const char* bad : {"x1\tno number\n", "12 no tab\n", "\tno id\n", "70000\ttoo big\n"}) {
        // Starts as TRUE, so the FALSE below must come from the parser.
        BOOL ok = TRUE;
        auto t = Parse(std::string(bad) + "5\tkept\n", &ok);
        EXPECT_FALSE(ok) << bad;
        EXPECT_EQ(t.size(), 1u) << bad;
        EXPECT_EQ(t[5], "kept") << bad;
    }
}

TEST(StringTable, LoadResStringFindsTheRegisteredTable) {
    // Static, so the bytes stay valid after the test returns. The size passed leaves out the
    // terminating zero.
    static const char table[] = "61451\tVarnelle\n57345\t就绪\n";
    RegisterResource(RT_STRING, 1, table, sizeof table - 1);
    EXPECT_EQ(LoadResString(61451), "Varnelle");
    EXPECT_EQ(LoadResString(57345), "就绪");
    // An unknown id gives an empty text.
    EXPECT_EQ(LoadResString(4711), "");
    // A command's string is the command's own.
    EXPECT_EQ(LoadResString(ID_REFRESH_SELECTED_BLOG), "刷新当前选中的博客\n刷新当前博客");
    EXPECT_EQ(LoadResString(ID_GO), "转到地址栏中的网址\n转到");
}

}  // namespace
