#include "core/dates/feeddate.h"

#include <gtest/gtest.h>

namespace {

class FeedDate : public ::testing::Test {
protected:
    void SetUp() override {
        SetClockForTesting([] { return CDateTime(2011, 6, 15, 12, 0, 0); });
    }
    void TearDown() override { SetClockForTesting(nullptr); }
};

}  // namespace

TEST_F(FeedDate, FormsFeedsUse) {
    struct Case {
        const char* text;
        const char* expect;  // nullptr: invalid
    } cases[] = {
        // RFC 822 with named and numeric zones: the zone is dropped, not applied.
        {"Sat, 07 Jan 2006 10:20:30 GMT", "2006-01-07 10:20:30"},
        {"Sat, 07 Jan 2006 10:20:30 +0800", "2006-01-07 10:20:30"},
        {"Sat, 07 Jan 2006 10:20:30 -0800", "2006-01-07 10:20:30"},
        {"Saturday, 07 January 2006 10:20:30 PST", "2006-01-07 10:20:30"},
        {"Sat, 7 Jan 2006 10:20 EDT", "2006-01-07 10:20:00"},
        {"Sat, 07 Jan 2006 10:20:30 UT", "2006-01-07 10:20:30"},
        {"Sat, 07 Jan 2006 10:20:30 UTC", "2006-01-07 10:20:30"},
        {"  Sat, 07 Jan 06 10:20:30 GMT  ", "2006-01-07 10:20:30"},
        {"Tue, 31 Dec 1996 23:59:59 -05:00", "1996-12-31 23:59:59"},
        // ISO 8601 / W3C forms.
        {"2006-01-07T10:20:30+08:00", "2006-01-07 10:20:30"},
        {"2006-01-07T10:20:30.123-05:00", "2006-01-07 10:20:30"},
        {"2006-01-07T10:20:30Z", "2006-01-07 10:20:30"},
        {"2006-01-07T10:20:30", "2006-01-07 10:20:30"},
        {"2006-01-07T10:20:30.5Z", "2006-01-07 10:20:30"},
        {"2006-01-07T10:20-0500", "2006-01-07 10:20:00"},
        {"2006-01-07T10:20Z", "2006-01-07 10:20:00"},
        {"2006-01-07", "2006-01-07 00:00:00"},
        // Chinese and the program's own form.
        {"2006年1月7日 10时20分30秒", "2006-01-07 10:20:30"},
        {"2006年1月7日 10时20分", "2006-01-07 10:20:00"},
        {"2006年01月07日", "2006-01-07 00:00:00"},
        {"2006-01-07 10:20:30", "2006-01-07 10:20:30"},
        {"2006/01/07 10:20", "2006-01-07 10:20:00"},
        {"2006/1/7", "2006-01-07 00:00:00"},
        // Dates whose "-" or "." belongs to the date keep it.
        {"07-Jan-2006", "2006-01-07 00:00:00"},
        {"07-Jan-2006 10:20:30", "2006-01-07 10:20:30"},
        {"2006.01.07", "2006-01-07 00:00:00"},
        {"2006.01.07 10:20:30", "2006-01-07 10:20:30"},
        // Without a year: this year, from the injected clock.
        {"07-Jan", "2011-01-07 00:00:00"},
        {"January 7, 2006 10:20 PM", "2006-01-07 22:20:00"},
        {"Jan 07 2006 12:05:00 AM", "2006-01-07 00:05:00"},
        // A time before the date is moved behind it.
        {"10:20:30 2006-01-07", "2006-01-07 10:20:30"},
        {"9:20:30 2006-01-07", "2006-01-07 09:20:30"},
        // Unreadable texts are invalid, never a guess.
        {"", nullptr},
        {"   ", nullptr},
        {"Sat GMT", nullptr},
        {"Sat, GMT", nullptr},
        {":", nullptr},
        {" :", nullptr},
        {"1:2:", nullptr},
        {":x", nullptr},
        {"10:20:", nullptr},
        {"10:20", nullptr},
        {"07.01.2006 10:20:30", nullptr},
        {"01/07/2006", nullptr},
        {"2006-13-01", nullptr},
        {"2006-02-30 10:00", nullptr},
        {"2006-01-07 24:00:00", nullptr},
        {"2006-01-07 10:20:30 CEST", nullptr},
        {"+0800", nullptr},
        {"yesterday", nullptr},
        {"32 Jan 2006", nullptr},
        {"2006-01-07 10:20:30 extra", nullptr},
        {"20060107102030", nullptr},
        {"2006年", nullptr},
        {"13:00 PM 2006-01-07", nullptr},
    };
    for (const auto& c : cases) {
        const CDateTime d = ParseFeedDate(c.text);
        if (c.expect) {
            EXPECT_TRUE(d.IsValid()) << "'" << c.text << "'";
            EXPECT_EQ(FormatSqlDate(d), c.expect) << "'" << c.text << "'";
        } else {
            EXPECT_FALSE(d.IsValid()) << "'" << c.text << "' gave " << FormatSqlDate(d);
        }
    }
}

TEST_F(FeedDate, HostileTextsEndCleanly) {
    // Index arithmetic around ":" and the cut points must stay in bounds.
    const char* texts[] = {":::",
                           "::",
                           "a:",
                           ":a:",
                           "T",
                           "1T",
                           "T1",
                           ".",
                           "1.",
                           ".1",
                           "Z",
                           "-",
                           "-0800",
                           "1-",
                           "+",
                           "年月日时分秒",
                           "\xff\xfe:\x80",
                           "1:1"};
    for (const char* t : texts) EXPECT_FALSE(ParseFeedDate(t).IsValid()) << t;
    EXPECT_FALSE(ParseFeedDate(std::string(10000, ':')).IsValid());
    EXPECT_FALSE(ParseFeedDate(std::string(10000, '9')).IsValid());
}

TEST(KeepDateChars, KeepsOnlyDateCharacters) {
    std::string s = "2006-01-07（星期六）10:20";
    KeepDateChars(s);
    EXPECT_EQ(s, "2006-01-0710:20");
    s = "Sat,\t07 Jan 2006 <b>10:20:30</b> +0800!";
    KeepDateChars(s);
    EXPECT_EQ(s, "Sat,07 Jan 2006 b10:20:30/b +0800");
}
