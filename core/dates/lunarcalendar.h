// The Chinese lunar date of a Gregorian day, for the tip of the collection
// box: the year in the sixty-year cycle with its animal, the lunar month and
// day, and the solar term that falls on that day.
//
// The tables cover the Gregorian years 1901 to 2050 and the lunar years 1901
// to 2050 (with the end of lunar 1900 from 1901-01-01 to 1901-02-18). Every
// function checks its input against them: a date outside gives 0 or an empty
// text, never a read past a table. Texts are UTF-8.
#pragma once

#include <string>

#include "platform/wintypes.h"

// Days from the second date to the first (negative when the first is
// earlier). Fields are taken as they are; the caller checks the dates.
int DaysBetweenDates(WORD year1, WORD month1, WORD day1, WORD year2, WORD month2, WORD day2);

// The lunar date of the day n days after 1901-01-01; the result tells
// whether it lies in a leap month (whose number is then the month it follows).
// A day count outside the tables gives 0/0/0 and FALSE.
BOOL LunarFromDayCount(WORD* lunarYear, WORD* lunarMonth, WORD* lunarDay, int days);

// The lunar date of a Gregorian day and the number of the solar term on that
// day (1 小寒 ... 24 冬至), 0 for none. An invalid date or one outside
// 1901-01-01 to 2050-12-31 gives 0/0/0 and 0. leap, when given, receives
// whether the day lies in a leap month.
WORD GregorianToLunar(WORD year, WORD month, WORD day, WORD* lunarYear, WORD* lunarMonth,
                      WORD* lunarDay, BOOL* leap = nullptr);

// The solar term number of the day (see above), 0 for none or outside the
// table's years.
WORD SolarTermIndex(WORD year, WORD month, WORD day);

// Of a lunar year: the month after which its leap month comes (0 for none
// and outside the tables); the days of a month in the low word with, for the
// month that the leap month follows, the leap month's days in the high word
// (30 for years before 1901, 0 for a month that is not 1 to 12 or a year
// after 2050); the days of the year (0 outside the tables).
WORD LunarLeapMonth(WORD lunarYear);
DWORD LunarMonthDays(WORD lunarYear, WORD month);
WORD LunarYearDays(WORD lunarYear);

// Text pieces: "辛丑 牛年"; "　正月" (or "　一月" without firstMonthZheng)
// ... "十二月" (three
// characters wide, "" for a month that is not 1 to 12); "初一" ... "三十"
// ("" outside 1 to 30).
std::string FormatLunarYear(WORD lunarYear);
std::string FormatLunarMonth(WORD month, BOOL firstMonthZheng);
std::string FormatLunarDay(WORD day);
// The name of solar term 1 to 24, "" otherwise.
std::string SolarTermName(WORD term);

// "<year> <month> <day> " followed by "[<term>]" on a term day, for example
// "甲辰 龙年 十一月 廿一 [冬至]". Leap months are not marked: a day of a leap
// month shows the month it follows. "" for a date outside the tables.
std::string LunarDateText(WORD year, WORD month, WORD day);
