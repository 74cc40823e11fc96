/*
 * Turns a Gregorian day into a lunar date by counting days from 1901-01-01 and walking packed
 * per-year tables, then spells the result in Chinese. GregorianToLunar checks the date,
 * DaysBetweenDates gives the count, and LunarFromDayCount takes off whole years and then months.
 * SolarTermIndex looks the day up separately, by Gregorian month. LunarDateText runs all of this
 * and joins the text pieces. No state is kept between calls, but the range checks have to come
 * before a table is indexed.
 */
#include "core/dates/lunarcalendar.h"

#include "core/dates/lunartables.h"

namespace {

using lunar_tables::kFirstYear;
using lunar_tables::kYears;

constexpr int kLastYear = kFirstYear + kYears - 1;
// 1901-01-01 is lunar 1900, month 11, day 11; lunar new year 1901 is the
// 49th day after it (1901-02-19).
constexpr int kNewYear1901 = 49;

bool InLunarTables(int lunarYear) {
    return lunarYear >= kFirstYear && lunarYear <= kLastYear;
}

bool IsLunarTableLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, since it indexes the array directly; InLunarTableDates tests it
// before calling.
int LunarDaysInGregorianMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLunarTableLeapYear(y) ? 29 : kDays[m - 1];
}

// The result counts from 1, so January 1 is 1. March 1 is 59 + 1 = 60, or 61 in a leap year.
int LunarDayOfYear(int y, int m, int d) {
    static const int kStarts[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return kStarts[(m - 1) % 12] + d + (m > 2 && IsLunarTableLeapYear(y) ? 1 : 0);
}

bool InLunarTableDates(int y, int m, int d) {
    return y >= kFirstYear && y <= kLastYear && m >= 1 && m <= 12 && d >= 1 &&
           d <= LunarDaysInGregorianMonth(y, m);
}

// Reads n UTF-8 characters of three bytes from a text at position i.
std::string PickLunarChars(const char* text, int i, int n = 1) {
    // The index counts characters, not bytes: index 2 starts at byte 6. Nothing is checked here,
    // so callers must keep it within the string.
    return std::string(text + 3 * i, 3 * n);
}

const char kStems[] = "甲乙丙丁戊己庚辛壬癸";
// Branches and animals run in parallel: the same index picks both.
const char kBranches[] = "子丑寅卯辰巳午未申酉戌亥";
const char kAnimals[] = "鼠牛虎兔龙蛇马羊猴鸡狗猪";
const char kMonthDigits[] = "正二三四五六七八九十";
const char kDayDigits[] = "一二三四五六七八九十";
const char kTerms[] =
    "小寒大寒立春雨水惊蛰春分清明谷雨立夏小满芒种夏至"
    "小暑大暑立秋处暑白露秋分寒露霜降立冬小雪大雪冬至";

}  // namespace

// Each date becomes whole years, plus the leap days of earlier years, plus its day of the year.
// 1901-02-19 against 1901-01-01 gives 0 + 0 + 50 - 1 = 49.
int DaysBetweenDates(WORD year1, WORD month1, WORD day1, WORD year2, WORD month2, WORD day2) {
    auto leapDaysBefore = [](int y) { return (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400; };
    return (year1 - year2) * 365 + leapDaysBefore(year1) - leapDaysBefore(year2) +
           LunarDayOfYear(year1, month1, day1) - LunarDayOfYear(year2, month2, day2);
}

WORD LunarLeapMonth(WORD lunarYear) {
    if (!InLunarTables(lunarYear)) return 0;
    const int i = lunarYear - kFirstYear;
    // One byte serves two years: 1901 is the high half of byte 0, 1902 the low half.
    const uint8_t pair = lunar_tables::kLeapNibbles[i / 2];
    return i % 2 == 0 ? pair >> 4 : pair & 0x0F;
}

DWORD LunarMonthDays(WORD lunarYear, WORD month) {
    if (lunarYear < kFirstYear) return 30;
    if (lunarYear > kLastYear || month < 1 || month > 12) return 0;
    const uint16_t word = lunar_tables::kMonthWords[lunarYear - kFirstYear];
    const int leap = LunarLeapMonth(lunarYear);
    // Month lengths are packed from the top bit down, 1 for 30 days and 0 for 29. A leap month
    // takes the bit right after the month it follows, pushing later months down by one. With leap
    // month 4, month 4 is bit 12, its leap month bit 11 and month 5 bit 10.
    int bit = 16 - month;
    if (leap > 0 && month > leap) --bit;
    DWORD days = (word >> bit) & 1 ? 30 : 29;
    if (month == leap) days |= static_cast<DWORD>((word >> (bit - 1)) & 1 ? 30 : 29) << 16;
    return days;
}

WORD LunarYearDays(WORD lunarYear) {
    if (!InLunarTables(lunarYear)) return 0;
    int total = 0;
    for (WORD m = 1; m <= 12; ++m) {
        const DWORD days = LunarMonthDays(lunarYear, m);
        // The high word is zero except in the month with a leap month, so adding both halves
        // counts all days of the year.
        total += (days & 0xFFFF) + (days >> 16);
    }
    return static_cast<WORD>(total);
}

BOOL LunarFromDayCount(WORD* lunarYear, WORD* lunarMonth, WORD* lunarDay, int days) {
    *lunarYear = *lunarMonth = *lunarDay = 0;
    if (days < 0) return FALSE;
    // Lunar 1900 is not in the tables, so its last 49 days are worked out by hand. Count 0 is
    // month 11 day 11, 18 is day 29, 19 is month 12 day 1 and 48 is day 30. FALSE here means only
    // "not a leap month"; the fields are filled.
    if (days < kNewYear1901) {
        *lunarYear = 1900;
        if (days >= 19) {
            *lunarMonth = 12;
            *lunarDay = static_cast<WORD>(days - 18);
        } else {
            *lunarMonth = 11;
            *lunarDay = static_cast<WORD>(days + 11);
        }
        return FALSE;
    }
    // From here n is the zero-based day within what remains: 0 is the first day of lunar 1901.
    int n = days - kNewYear1901;
    int year = kFirstYear;
    while (year <= kLastYear && n >= LunarYearDays(static_cast<WORD>(year))) {
        n -= LunarYearDays(static_cast<WORD>(year));
        ++year;
    }
    // The outputs are still 0/0/0 from the top of the function.
    if (year > kLastYear) return FALSE;
    const WORD y = static_cast<WORD>(year);
    const int leap = LunarLeapMonth(y);
    BOOL inLeap = FALSE;
    int month = 1;
    for (; month <= 12; ++month) {
        const DWORD md = LunarMonthDays(y, static_cast<WORD>(month));
        const int normal = md & 0xFFFF;
        if (n < normal) break;
        n -= normal;
        // The leap month has the same number as the month before it, so it is tried before month
        // moves on.
        if (month == leap) {
            const int leapDays = md >> 16;
            if (n < leapDays) {
                inLeap = TRUE;
                break;
            }
            n -= leapDays;
        }
    }
    // The year's days add up to its months, so the walk always ends inside
    // a month.
    *lunarYear = y;
    *lunarMonth = static_cast<WORD>(month);
    *lunarDay = static_cast<WORD>(n + 1);
    return inLeap;
}

WORD SolarTermIndex(WORD year, WORD month, WORD day) {
    if (!InLunarTableDates(year, month, day)) return 0;
    // The byte holds both terms of a month as distances from day 15: the high half counts back,
    // the low half forward. A high half of 9 puts the first term on day 6, and in January that is
    // term 1. Day 15 itself can only match the second term.
    const uint8_t b = lunar_tables::kSolarTerms[(year - kFirstYear) * 12 + month - 1];
    if (day < 15) return day == 15 - (b >> 4) ? static_cast<WORD>(2 * month - 1) : 0;
    return day == 15 + (b & 0x0F) ? static_cast<WORD>(2 * month) : 0;
}

WORD GregorianToLunar(WORD year, WORD month, WORD day, WORD* lunarYear, WORD* lunarMonth,
                      WORD* lunarDay, BOOL* leap) {
    *lunarYear = *lunarMonth = *lunarDay = 0;
    if (leap) *leap = FALSE;
    if (!InLunarTableDates(year, month, day)) return 0;
    const BOOL inLeap = LunarFromDayCount(lunarYear, lunarMonth, lunarDay,
                                          DaysBetweenDates(year, month, day, 1901, 1, 1));
    if (leap) *leap = inLeap;
    return SolarTermIndex(year, month, day);
}

std::string FormatLunarYear(WORD lunarYear) {
    if (lunarYear < 4) return {};
    // Year 4 starts a sixty-year cycle. For 1901, 1897 % 10 = 7 picks 辛 and 1897 % 12 = 1 picks 丑
    // and 牛.
    const int stem = (lunarYear - 4) % 10, branch = (lunarYear - 4) % 12;
    return PickLunarChars(kStems, stem) + PickLunarChars(kBranches, branch) + " " + PickLunarChars(kAnimals, branch) + "年";
}

std::string FormatLunarMonth(WORD month, BOOL firstMonthZheng) {
    if (month < 1 || month > 12) return {};
    // Month 11 takes digit 0 and month 12 digit 1, giving 十一月 and 十二月.
    if (month > 10) return "十" + PickLunarChars(kDayDigits, month - 11) + "月";
    const std::string digit = month == 1 && !firstMonthZheng ? "一" : PickLunarChars(kMonthDigits, month - 1);
    return "\xE3\x80\x80" + digit + "月";  // the ideographic space keeps three characters
}

std::string FormatLunarDay(WORD day) {
    if (day < 1 || day > 30) return {};
    if (day <= 10) return "初" + PickLunarChars(kDayDigits, day - 1);
    if (day < 20) return "十" + PickLunarChars(kDayDigits, day - 11);
    // Days 20 and 30 are 二十 and 三十; 21 to 29 are 廿 with a digit.
    if (day == 20) return "二十";
    if (day < 30) return "廿" + PickLunarChars(kDayDigits, day - 21);
    return "三十";
}

std::string SolarTermName(WORD term) {
    // Each name is two characters, so term 24 starts at character 46.
    return term >= 1 && term <= 24 ? PickLunarChars(kTerms, 2 * (term - 1), 2) : "";
}

std::string LunarDateText(WORD year, WORD month, WORD day) {
    WORD ly = 0, lm = 0, ld = 0;
    const WORD term = GregorianToLunar(year, month, day, &ly, &lm, &ld);
    // A year of 0 marks a rejected date, as a found one has at least 1900.
    if (ly == 0) return {};
    std::string text =
        FormatLunarYear(ly) + " " + FormatLunarMonth(lm, TRUE) + " " + FormatLunarDay(ld) + " ";
    if (term) text += "[" + SolarTermName(term) + "]";
    return text;
}
