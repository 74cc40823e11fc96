/*
 * Checks CDateTime as a calendar value with an explicit invalid state: its fields, the stored text
 * form, arithmetic, ordering and the replaceable clock. Invalid is a value of its own that formats
 * as empty text, stays invalid through arithmetic and sorts before the valid dates tested. The
 * text form matters beyond display, because its order has to agree with the order of the dates.
 */
#include "core/dates/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(DateTime, DefaultsAndFields) {
    // A default-built date is valid and differs from DefaultDate() by two days, so neither can
    // stand for the other or for "no date".
    EXPECT_EQ(FormatSqlDate(CDateTime()), "1899-12-30 00:00:00");
    EXPECT_TRUE(CDateTime().IsValid());
    EXPECT_EQ(FormatSqlDate(CDateTime::DefaultDate()), "1900-01-01 00:00:00");
    CDateTime d(2006, 1, 7, 10, 20, 30);
    EXPECT_EQ(d.GetYear(), 2006);
    EXPECT_EQ(d.GetMonth(), 1);
    EXPECT_EQ(d.GetDay(), 7);
    EXPECT_EQ(d.GetHour(), 10);
    EXPECT_EQ(d.GetMinute(), 20);
    EXPECT_EQ(d.GetSecond(), 30);
    EXPECT_EQ(d.GetDayOfWeek(), 7);  // a Saturday
    EXPECT_EQ(CDateTime(1899, 12, 30).GetDayOfWeek(), 7);
    EXPECT_EQ(CDateTime(2024, 12, 31).GetDayOfYear(), 366);
    EXPECT_EQ(d.Format("%a, %d %b %Y %H:%M:%S"), "Sat, 07 Jan 2006 10:20:30");
    EXPECT_EQ(d.Format("%A %B %y %j %I%p %%"), "Saturday January 06 007 10AM %");
    EXPECT_EQ(FormatSqlDate(d.DatePart()), "2006-01-07 00:00:00");
}

TEST(DateTime, OutOfRangeFieldsAreInvalid) {
    // 1900 is divisible by 100 but not by 400 and so has no 29 February, while 2000 has one.
    // Second 60 is refused, so leap seconds can't be represented.
    const int bad[][6] = {{2006, 2, 29, 0, 0, 0}, {2006, 13, 1, 0, 0, 0}, {2006, 0, 1, 0, 0, 0},
                          {2006, 1, 0, 0, 0, 0},  {2006, 1, 1, 24, 0, 0}, {2006, 1, 1, 0, 60, 0},
                          {2006, 1, 1, 0, 0, 60}, {99, 1, 1, 0, 0, 0},    {10000, 1, 1, 0, 0, 0},
                          {1900, 2, 29, 0, 0, 0}};
    for (const auto& f : bad) {
        CDateTime d(f[0], f[1], f[2], f[3], f[4], f[5]);
        EXPECT_FALSE(d.IsValid()) << f[0] << "-" << f[1] << "-" << f[2];
        EXPECT_EQ(d.Format(), "");
    }
    EXPECT_TRUE(CDateTime(2000, 2, 29).IsValid());
}

TEST(DateTime, ParseStoredForm) {
    // Single digits, slashes, missing seconds or time and outer spaces are accepted. Mixed
    // separators, trailing text and an unfinished time are not.
    struct Case {
        const char* text;
        const char* expect;  // nullptr = invalid
    } cases[] = {
        {"2006-01-07 10:20:30", "2006-01-07 10:20:30"},
        {"2006-1-7 1:2:3", "2006-01-07 01:02:03"},
        {"2006/01/07 10:20", "2006-01-07 10:20:00"},
        {"2006-01-07", "2006-01-07 00:00:00"},
        {" 1899-12-30 00:00:00 ", "1899-12-30 00:00:00"},
        {"2006-01-07 10:20:30x", nullptr},
        {"2006-01-0710:20", nullptr},
        {"2006-01/07", nullptr},
        {"2006-02-30", nullptr},
        {"2006-01-07 25:00:00", nullptr},
        {"", nullptr},
        {"abc", nullptr},
        {"2006-01-07 10:", nullptr},
    };
    for (const auto& c : cases) {
        CDateTime d;
        const BOOL ok = ParseSqlDate(c.text, d);
        if (c.expect) {
            EXPECT_TRUE(ok) << c.text;
            EXPECT_EQ(FormatSqlDate(d), c.expect) << c.text;
        } else {
            EXPECT_FALSE(ok) << c.text;
            // A failed parse must overwrite d, which started out as a valid default date.
            EXPECT_FALSE(d.IsValid()) << c.text;
        }
    }
}

TEST(DateTime, ArithmeticIsCalendarBased) {
    const CDateTime d(2006, 12, 31, 23, 59, 30);
    EXPECT_EQ(FormatSqlDate(d.AddSeconds(30)), "2007-01-01 00:00:00");
    // This is 365 days back, and as 2006 is no leap year it lands on the same day of 2005.
    EXPECT_EQ(FormatSqlDate(d.AddMinutes(-60 * 24 * 365)), "2005-12-31 23:59:30");
    EXPECT_EQ(FormatSqlDate(CDateTime(2004, 2, 28).AddDays(1)), "2004-02-29 00:00:00");
    EXPECT_EQ(FormatSqlDate(CDateTime(2004, 3, 1).AddDays(-1)), "2004-02-29 00:00:00");
    // Across a European DST change the wall clock moves by exactly a day.
    EXPECT_EQ(FormatSqlDate(CDateTime(2021, 3, 27, 2, 30).AddDays(1)), "2021-03-28 02:30:00");
    EXPECT_EQ(d.AddDays(1).SecondsSince(d), 86400);
    // Running past the last year gives an invalid date, not a wrapped one.
    EXPECT_FALSE(CDateTime(9999, 12, 31, 23, 59, 59).AddSeconds(1).IsValid());
    EXPECT_FALSE(CDateTime::Invalid().AddDays(1).IsValid());
}

TEST(DateTime, ComparisonMatchesStoredTextOrder) {
    const CDateTime dates[] = {CDateTime::Invalid(),
                               CDateTime(),
                               CDateTime::DefaultDate(),
                               CDateTime(2006, 1, 7, 10, 20, 29),
                               CDateTime(2006, 1, 7, 10, 20, 30),
                               CDateTime(2006, 11, 7)};
    for (size_t i = 0; i + 1 < std::size(dates); ++i) {
        EXPECT_LT(dates[i], dates[i + 1]) << i;
        // The invalid date at index 0 has no stored text to compare. For the others, zero-padded
        // fields with the largest unit first make text order equal date order.
        if (i > 0) {
            EXPECT_LT(FormatSqlDate(dates[i]), FormatSqlDate(dates[i + 1]));
        }
    }
    EXPECT_EQ(CDateTime::Invalid(), CDateTime::Invalid());
    EXPECT_EQ(CDateTime(2006, 1, 7), CDateTime(2006, 1, 7, 0, 0, 0));
    EXPECT_NE(CDateTime(2006, 1, 7), CDateTime::Invalid());
}

TEST(DateTime, InjectableClockAndTimeT) {
    SetClockForTesting([] { return CDateTime(2010, 5, 6, 7, 8, 9); });
    EXPECT_EQ(FormatSqlDate(CDateTime::Now()), "2010-05-06 07:08:09");
    // Passing nullptr brings the real clock back; otherwise later tests in the process would still
    // see 2010.
    SetClockForTesting(nullptr);
    EXPECT_GE(CDateTime::Now().GetYear(), 2024);

    const CDateTime d(2015, 6, 1, 12, 0, 0);
    EXPECT_EQ(CDateTime::FromTimeT(d.ToTimeT()), d);
    EXPECT_EQ(CDateTime::Invalid().ToTimeT(), static_cast<std::time_t>(-1));
}
