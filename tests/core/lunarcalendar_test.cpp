// The lunar calendar against fixed values and, day by day over the whole
// range, against two sources that share nothing with the tables' generator:
// ICU's Chinese calendar (computed astronomically) for the lunar dates, and
// a list of solar-term days computed from the Sun's position
// (fixtures/solarterms.txt, written by scripts/lunar/check_lunar_tables.py).
#include "core/dates/lunarcalendar.h"

#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

namespace {

struct Lunar {
    WORD y = 0, m = 0, d = 0;
    BOOL leap = FALSE;
    WORD term = 0;
};

Lunar Convert(int y, int m, int d) {
    Lunar l;
    l.term = GregorianToLunar(static_cast<WORD>(y), static_cast<WORD>(m), static_cast<WORD>(d),
                              &l.y, &l.m, &l.d, &l.leap);
    return l;
}

}  // namespace

TEST(LunarCalendar, YearTables) {
    // Lengths of years with their leap months, from the published calendar.
    struct Case {
        WORD year, leap, days;
    } cases[] = {{1901, 0, 354}, {2006, 7, 385}, {2023, 2, 384}, {2024, 0, 354}, {2050, 3, 384}};
    for (const Case& c : cases) {
        EXPECT_EQ(LunarLeapMonth(c.year), c.leap) << c.year;
        EXPECT_EQ(LunarYearDays(c.year), c.days) << c.year;
    }
    // 1901's word is 0x4AE0: months 2, 5, 7, 9, 10 and 11 have 30 days.
    const int long1901[] = {0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0};
    for (WORD m = 1; m <= 12; ++m) EXPECT_EQ(LunarMonthDays(1901, m), long1901[m - 1] ? 30u : 29u);
    // 2006 (0xAAD8): month 7 has 30 days and is followed by a leap 7th of 29.
    EXPECT_EQ(LunarMonthDays(2006, 7), (29u << 16) | 30u);
    EXPECT_EQ(LunarMonthDays(2006, 8), 30u);
    // Outside the tables.
    EXPECT_EQ(LunarMonthDays(1900, 5), 30u);
    EXPECT_EQ(LunarMonthDays(2051, 1), 0u);
    EXPECT_EQ(LunarMonthDays(2006, 13), 0u);
    EXPECT_EQ(LunarYearDays(2051), 0);
    EXPECT_EQ(LunarLeapMonth(1900), 0);
}

TEST(LunarCalendar, KnownDays) {
    struct Case {
        int y, m, d;
        WORD ly, lm, ld;
        BOOL leap;
        WORD term;
    } cases[] = {
        {1901, 1, 1, 1900, 11, 11, FALSE, 0},   // the first day of the tables
        {1901, 1, 19, 1900, 11, 29, FALSE, 0},  // the last of lunar 1900's 11th month
        {1901, 1, 20, 1900, 12, 1, FALSE, 0},
        {1901, 2, 18, 1900, 12, 30, FALSE, 0},  // the last day of lunar 1900
        {1901, 2, 19, 1901, 1, 1, FALSE, 4},    // new year 1901, on 雨水
        {2006, 8, 24, 2006, 7, 1, TRUE, 0},     // the leap 7th month of 2006
        {2006, 9, 21, 2006, 7, 29, TRUE, 0},
        {2006, 9, 22, 2006, 8, 1, FALSE, 0},
        {2024, 1, 6, 2023, 11, 25, FALSE, 1},   // 小寒
        {2024, 1, 20, 2023, 12, 10, FALSE, 2},  // 大寒
        {2024, 2, 10, 2024, 1, 1, FALSE, 0},
        {2024, 12, 21, 2024, 11, 21, FALSE, 24},  // 冬至
        {2050, 12, 31, 2050, 11, 18, FALSE, 0},   // the last day of the tables
    };
    for (const Case& c : cases) {
        const Lunar l = Convert(c.y, c.m, c.d);
        EXPECT_EQ(std::make_tuple(l.y, l.m, l.d, l.leap, l.term),
                  std::make_tuple(c.ly, c.lm, c.ld, c.leap, c.term))
            << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(LunarCalendar, Texts) {
    EXPECT_EQ(LunarDateText(1901, 2, 19), "辛丑 牛年 　正月 初一 [雨水]");
    EXPECT_EQ(LunarDateText(1901, 2, 20), "辛丑 牛年 　正月 初二 ");
    EXPECT_EQ(LunarDateText(1901, 1, 1), "庚子 鼠年 十一月 十一 ");
    EXPECT_EQ(LunarDateText(2024, 12, 21), "甲辰 龙年 十一月 廿一 [冬至]");
    EXPECT_EQ(LunarDateText(2024, 1, 6), "癸卯 兔年 十一月 廿五 [小寒]");
    // A leap month is shown as the month it follows.
    EXPECT_EQ(LunarDateText(2006, 8, 24), "丙戌 狗年 　七月 初一 ");

    EXPECT_EQ(FormatLunarMonth(1, FALSE), "　一月");
    EXPECT_EQ(FormatLunarMonth(10, TRUE), "　十月");
    EXPECT_EQ(FormatLunarMonth(12, TRUE), "十二月");
    const char* days[][2] = {{"1", "初一"},  {"10", "初十"}, {"11", "十一"}, {"19", "十九"},
                             {"20", "二十"}, {"21", "廿一"}, {"29", "廿九"}, {"30", "三十"}};
    for (const auto& d : days) EXPECT_EQ(FormatLunarDay(static_cast<WORD>(std::atoi(d[0]))), d[1]);
    EXPECT_EQ(FormatLunarDay(0), "");
    EXPECT_EQ(FormatLunarDay(31), "");
    EXPECT_EQ(FormatLunarMonth(13, TRUE), "");
    EXPECT_EQ(SolarTermName(0), "");
    EXPECT_EQ(SolarTermName(25), "");
}

TEST(LunarCalendar, DatesOutsideTheTablesGiveNothing) {
    const int dates[][3] = {{1900, 12, 31}, {1899, 12, 31}, {2051, 1, 1},         {2051, 6, 1},
                            {2024, 2, 30},  {2023, 2, 29},  {2024, 13, 1},        {2024, 0, 5},
                            {2024, 5, 0},   {0, 0, 0},      {65535, 65535, 65535}};
    for (const auto& d : dates) {
        const Lunar l = Convert(d[0], d[1], d[2]);
        EXPECT_EQ(std::make_tuple(l.y, l.m, l.d, l.term), std::make_tuple(0, 0, 0, 0))
            << d[0] << "-" << d[1] << "-" << d[2];
        EXPECT_EQ(LunarDateText(static_cast<WORD>(d[0]), static_cast<WORD>(d[1]),
                                static_cast<WORD>(d[2])),
                  "");
    }
    WORD y = 1, m = 1, d = 1;
    EXPECT_FALSE(LunarFromDayCount(&y, &m, &d, -1));
    EXPECT_EQ(y, 0);
    // Past the end of lunar 2050.
    EXPECT_FALSE(LunarFromDayCount(&y, &m, &d, 60000));
    EXPECT_EQ(y, 0);
}

TEST(LunarCalendar, DaysBetweenDates) {
    EXPECT_EQ(DaysBetweenDates(1901, 1, 1, 1901, 1, 1), 0);
    EXPECT_EQ(DaysBetweenDates(1901, 2, 19, 1901, 1, 1), 49);
    EXPECT_EQ(DaysBetweenDates(2000, 3, 1, 2000, 2, 28), 2);  // 2000 is a leap year
    EXPECT_EQ(DaysBetweenDates(1901, 1, 1, 2001, 1, 1), -36525);
    EXPECT_EQ(DaysBetweenDates(2050, 12, 31, 1901, 1, 1), 54786);
}

// Every day of 1901-2050 against ICU's Chinese calendar, and every solar
// term against the astronomical list.
//
// ICU computes new moons and terms with short series, good to a quarter of
// an hour, and reckons in UTC+8 also before 1929. Where a new moon or a
// principal term falls that close to midnight it starts a month a day off
// or moves a leap month; the published calendar, and the check of the
// tables against a precise ephemeris (scripts/lunar/check_lunar_tables.py),
// hold there. These are those months, and nothing else may differ.
struct DayRange {
    int from[3], to[3];
};
const DayRange kIcuDiffers[] = {
    {{1917, 3, 23}, {1917, 5, 20}},  // leap 2nd month (ICU: leap 3rd)
    {{1922, 6, 25}, {1922, 8, 22}},  // leap 5th month (ICU: leap 6th)
    {{1954, 2, 3}, {1954, 3, 4}},    // new moon 23:55 CST
    {{1955, 2, 22}, {1955, 3, 23}},  // new moon 23:54 CST
    {{1987, 7, 26}, {1987, 9, 22}},  // leap 6th month (ICU: leap 7th)
    {{1999, 1, 17}, {1999, 2, 15}},  // new moon 23:46 CST
    {{2012, 8, 17}, {2012, 9, 15}},  // new moon 23:54 CST
    {{2018, 11, 7}, {2018, 12, 6}},  // new moon 00:02 CST
    {{2027, 2, 6}, {2027, 3, 7}},    // new moon 23:56 CST
    {{2030, 2, 2}, {2030, 3, 3}},    // new moon 00:07 CST
};

bool IcuDiffers(int y, int m, int d) {
    const int v = y * 10000 + m * 100 + d;
    for (const DayRange& r : kIcuDiffers) {
        if (v >= r.from[0] * 10000 + r.from[1] * 100 + r.from[2] &&
            v <= r.to[0] * 10000 + r.to[1] * 100 + r.to[2])
            return true;
    }
    return false;
}

TEST(LunarCalendar, SweepAgainstIndependentSources) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> chinese(icu::Calendar::createInstance(
        icu::TimeZone::getGMT()->clone(), icu::Locale("zh_CN@calendar=chinese"), status));
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    icu::GregorianCalendar gregorian(icu::TimeZone::getGMT()->clone(), status);
    ASSERT_TRUE(U_SUCCESS(status));
    gregorian.setGregorianChange(-8.64e15, status);  // proleptic: no Julian days

    const char* root = std::getenv("QV_TEST_DATA");
    ASSERT_NE(root, nullptr);
    std::ifstream in(std::string(root) + "/core/fixtures/solarterms.txt");
    ASSERT_TRUE(in) << "fixtures/solarterms.txt";
    // Term days, with the terms that fall within a minute of midnight (the
    // list allows that day or the next for them).
    std::map<std::tuple<int, int, int>, std::pair<int, bool>> terms;
    std::string line;
    while (std::getline(in, line)) {
        int y = 0, m = 0, d = 0, n = 0;
        char mark = 0;
        if (std::sscanf(line.c_str(), "%d-%d-%d %d %c", &y, &m, &d, &n, &mark) < 4) continue;
        terms[{y, m, d}] = {n, mark == '~'};
    }
    ASSERT_EQ(terms.size(), 3600u);

    int lunarMismatches = 0, knownDifferences = 0, termMismatches = 0, days = 0;
    std::map<std::tuple<int, int, int>, int> tableTerms;
    for (int y = 1901; y <= 2050; ++y) {
        for (int m = 1; m <= 12; ++m) {
            for (int d = 1; d <= 31; ++d) {
                gregorian.clear();
                gregorian.set(y, m - 1, d, 12, 0, 0);
                if (gregorian.get(UCAL_DATE, status) != d) break;  // past the month's end
                chinese->setTime(gregorian.getTime(status), status);
                const int icuYear = chinese->get(UCAL_EXTENDED_YEAR, status) - 2637;
                const int icuMonth = chinese->get(UCAL_MONTH, status) + 1;
                const int icuDay = chinese->get(UCAL_DATE, status);
                const bool icuLeap = chinese->get(UCAL_IS_LEAP_MONTH, status) != 0;
                ASSERT_TRUE(U_SUCCESS(status));
                const Lunar l = Convert(y, m, d);
                ++days;
                if (std::make_tuple(int(l.y), int(l.m), int(l.d), l.leap != 0) !=
                    std::make_tuple(icuYear, icuMonth, icuDay, icuLeap)) {
                    if (IcuDiffers(y, m, d)) {
                        ++knownDifferences;
                    } else if (++lunarMismatches <= 40)
                        ADD_FAILURE()
                            << y << "-" << m << "-" << d << ": " << l.y << "/"
                            << (l.leap ? "L" : "") << l.m << "/" << l.d << ", ICU " << icuYear
                            << "/" << (icuLeap ? "L" : "") << icuMonth << "/" << icuDay;
                }
                if (l.term) tableTerms[{y, m, d}] = l.term;
            }
        }
    }
    EXPECT_EQ(days, 54787);
    EXPECT_EQ(lunarMismatches, 0);
    // Every day of the listed months does differ (so the list stays exact).
    EXPECT_EQ(knownDifferences, 59 * 3 + 30 * 7);
    // Both ways: every computed term is in the table on its day (or, when it
    // falls at midnight, on the next), and the table has no other terms.
    EXPECT_EQ(tableTerms.size(), 3600u);
    for (const auto& [date, term] : terms) {
        auto [y, m, d] = date;
        auto hit = tableTerms.find(date);
        if (hit == tableTerms.end() && term.second) hit = tableTerms.find({y, m, d + 1});
        if (hit == tableTerms.end() || hit->second != term.first) {
            ++termMismatches;
            ADD_FAILURE() << "term " << term.first << " of " << y << "-" << m << "-" << d;
        }
    }
    EXPECT_EQ(termMismatches, 0);
}
