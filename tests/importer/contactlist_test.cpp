// The contacts list's logic: cell links and their styles, the column under
// the mouse, the progress cells and what a click on a link does.
#include <gtest/gtest.h>

#include "importer/contactlistmodel.h"
#include "importtestutil.h"

namespace {

CContactListModel MakeList() {
    CContactListModel list;
    for (int c = 0; c < 5; ++c) list.InsertColumn(c, "c" + std::to_string(c), 100);
    return list;
}

TEST(ContactList, CellLinksCarryTheirStyleAndAreReplaced) {
    EXPECT_EQ(CellKey(3, 4), "3 x 4");
    CContactListModel list = MakeList();
    ASSERT_EQ(list.InsertLinkItem(0, "1", ""), 0);
    ASSERT_TRUE(list.SetLinkItemText(0, 2, "a@b.cn", "mailto:a@b.cn"));
    EXPECT_EQ(list.InsertLinkItem(5, "x", ""), -1) << "out of range";

    CCellLink* plain = list.GetCellLink(0, 0);
    ASSERT_NE(plain, nullptr);
    COLORREF colour = 1;
    CLinkCursor cursor = CLinkCursor::Hand;
    ASSERT_TRUE(plain->GetColour(&colour));
    EXPECT_EQ(colour, 0u);
    EXPECT_FALSE(plain->IsUnderlined());
    ASSERT_TRUE(plain->GetCursor(&cursor));
    EXPECT_EQ(cursor, CLinkCursor::Arrow);

    CCellLink* mail = list.GetCellLink(0, 2);
    ASSERT_TRUE(mail->GetColour(&colour));
    EXPECT_EQ(colour, 0x00FF0000u) << "blue";
    EXPECT_TRUE(mail->IsUnderlined());
    mail->GetCursor(&cursor);
    EXPECT_EQ(cursor, CLinkCursor::Hand);
    mail->m_visited = 1;
    mail->GetColour(&colour);
    EXPECT_EQ(colour, 0x00800080u) << "purple once visited";
    EXPECT_EQ(list.GetCellLink(0, 1), nullptr) << "a cell never set has no link";

    // A link without a style has no colour or cursor but is underlined.
    CCellLink bare;
    EXPECT_FALSE(bare.GetColour(&colour));
    EXPECT_FALSE(bare.GetCursor(&cursor));
    EXPECT_TRUE(bare.IsUnderlined());

    // Setting a cell again replaces its link (the old one is freed: the
    // sanitizer build sees a leak or a double free otherwise).
    list.SetLinkItemText(0, 2, "a@b.cn", "");
    EXPECT_EQ(list.GetCellLink(0, 2)->m_text, "");
    list.SetCellLink(0, 2, nullptr);
    EXPECT_EQ(list.GetCellLink(0, 2), nullptr);
}

TEST(ContactList, ColumnUnderTheMouseFollowsHorizontalScrolling) {
    const std::vector<int> widths{36, 120, 130, 130, 140};
    struct Case {
        int x, left, shift, col;
    } cases[] = {
        {0, 0, 0, 0},
        {35, 0, 0, 0},
        {36, 0, 0, 1},
        {155, 0, 0, 1},
        {156, 0, 0, 2},
        {555, 0, 0, 4},
        {556, 0, 0, -1},
        {-1, 0, 0, -1},
        // Scrolled right by 50 pixels: the columns start at -50.
        {0, 0, -50, 1},
        {105, 0, -50, 1},
        {106, 0, -50, 2},
        {505, 0, -50, 4},
        {506, 0, -50, -1},
        {110, 10, 0, 1},
        {9, 10, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColumnFromX(c.x, c.left, c.shift, widths), c.col)
            << "x " << c.x << " left " << c.left << " shift " << c.shift;
    // Only the first 100 columns are looked at.
    std::vector<int> many(150, 10);
    EXPECT_EQ(ColumnFromX(995, 0, 0, many), 99);
    EXPECT_EQ(ColumnFromX(1005, 0, 0, many), -1);
}

TEST(ContactList, ProgressCellsFillTheirShareOfTheBar) {
    struct Case {
        const char* text;
        int inner;
        bool bar;
        int fill;
    } cases[] = {
        {"45 %", 100, true, 45},   {"45 %", 133, true, 60},     {"0 %", 133, true, 0},
        {"100 %", 133, true, 133}, {"1 %", 50, true, 1},        {"3 %", 10, true, 0},
        {"5 %", 10, true, 1},      {"250 %", 80, true, 80},     {"%", 80, true, 0},
        {"已解析", 80, false, 0},  {"解析完毕.", 80, false, 0}, {"", 80, false, 0},
        {"45 %", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsProgressText(c.text), c.bar);
        if (c.bar) { EXPECT_EQ(ProgressFillWidth(c.text, c.inner), c.fill); }
    }
    EXPECT_EQ(ProgressFillWidth("99999999999999999999 %", 80), 80) << "no overflow";
}

TEST(ContactList, ClickingALinkOpensItOrStartsAConversation) {
    CContactListModel list = MakeList();
    list.InsertLinkItem(0, "1", "");
    list.SetLinkItemText(0, 1, "Ann", "msn:Ann");
    list.SetLinkItemText(0, 2, "ann@x.cn", "mailto:ann@x.cn");
    list.SetLinkItemText(0, 3, "space42", "http://space42");
    std::vector<std::string> opened;
    auto opener = [&](const std::string& t) {
        opened.push_back(t);
        return TRUE;
    };
    int repaints = 0;
    list.SetChangeHandler([&](int) { ++repaints; });

    EXPECT_TRUE(list.ClickLink(0, 2, opener, nullptr));
    EXPECT_TRUE(list.ClickLink(0, 3, opener, nullptr));
    EXPECT_EQ(opened, (std::vector<std::string>{"mailto:ann@x.cn", "http://space42"}));
    EXPECT_EQ(list.GetCellLink(0, 2)->m_visited, 1);
    EXPECT_GT(repaints, 0);

    // A plain cell and a cell without a link leave the click to the list.
    EXPECT_FALSE(list.ClickLink(0, 0, opener, nullptr));
    EXPECT_FALSE(list.ClickLink(0, 4, opener, nullptr));
    EXPECT_EQ(opened.size(), 2u);

    // "msn:" without a messenger: nothing happens, the link stays unvisited.
    EXPECT_TRUE(list.ClickLink(0, 1, opener, nullptr));
    EXPECT_EQ(list.GetCellLink(0, 1)->m_visited, 0);
    // With a source the row's contact gets the conversation; never the shell.
    importtest::CFakeSource source;
    EXPECT_TRUE(list.ClickLink(0, 1, opener, &source));
    EXPECT_EQ(source.conversations, std::vector<std::string>{"ann@x.cn"});
    EXPECT_EQ(list.GetCellLink(0, 1)->m_visited, 1);
    EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
