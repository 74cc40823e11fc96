// The program's one date-time value: a local wall-clock time with one-second
// resolution and a valid/invalid status.
//
// Values are kept as civil fields with no time zone attached. Stored dates are
// compared as "YYYY-MM-DD HH:MM:SS" text, so adding minutes or days works on
// the calendar directly and never shifts by an hour across a DST change. Only
// Now() and the time_t conversions consult the local time zone.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

class CDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1 };

    // The zero date 1899-12-30 00:00:00, valid.
    CDateTime();
    // Invalid when a field is out of range (year 100-9999, real calendar day,
    // hour 0-23, minute and second 0-59).
    CDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    // The current local time, from the injectable clock.
    static CDateTime Now();
    // 1899-12-30 00:00:00: the "no date" value of item dates.
    static CDateTime ZeroDate();
    // 1900-01-01 00:00:00: the default of feed and group times.
    static CDateTime DefaultDate();
    static CDateTime Invalid();
    // Local time of a time_t; invalid when out of range.
    static CDateTime FromTimeT(std::time_t t);

    BOOL SetDateTime(int year, int month, int day, int hour, int minute, int second);
    BOOL SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    DateTimeStatus GetStatus() const { return m_status; }
    bool IsValid() const { return m_status == valid; }

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    // 1 = Sunday ... 7 = Saturday.
    int GetDayOfWeek() const;
    // 1 = 1 January.
    int GetDayOfYear() const;

    // The same instant's calendar day at 00:00:00.
    CDateTime DatePart() const;

    // Formats with strftime-style fields (%Y %m %d %H %M %S %y %j %a %A %b %B
    // %p %I %w %%). Month and weekday names are English; the text does not
    // depend on the process locale. An invalid value gives "".
    std::string Format(std::string_view format = "%Y-%m-%d %H:%M:%S") const;

    // Reads "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD" (fields
    // may have one digit; "/" may separate the date). On failure the value
    // becomes invalid and FALSE is returned.
    BOOL ParseDateTime(std::string_view text);

    // Arithmetic keeps an invalid value invalid; a result outside the range
    // becomes invalid.
    CDateTime AddSeconds(std::int64_t seconds) const;
    CDateTime AddMinutes(std::int64_t minutes) const { return AddSeconds(minutes * 60); }
    CDateTime AddHours(std::int64_t hours) const { return AddSeconds(hours * 3600); }
    CDateTime AddDays(std::int64_t days) const { return AddSeconds(days * 86400); }
    // Whole seconds from other to this (negative when this is earlier).
    std::int64_t SecondsSince(const CDateTime& other) const { return m_secs - other.m_secs; }

    // The local time_t of this wall-clock time (mktime, DST resolved by the
    // system); -1 when invalid.
    std::time_t ToTimeT() const;

    // Seconds since 0001-01-01 00:00:00 of the proleptic calendar; only
    // meaningful for valid values. Comparisons use it.
    std::int64_t Serial() const { return m_secs; }

    // Valid values order by time; an invalid value orders before every valid
    // one and equals another invalid value.
    friend bool operator==(const CDateTime& a, const CDateTime& b) {
        if (a.m_status != b.m_status) return false;
        return a.m_status != valid || a.m_secs == b.m_secs;
    }
    friend auto operator<=>(const CDateTime& a, const CDateTime& b) {
        if (a.m_status != b.m_status) return b.m_status <=> a.m_status;
        if (a.m_status != valid) return std::strong_ordering::equal;
        return a.m_secs <=> b.m_secs;
    }

private:
    std::int64_t m_secs = 0;
    DateTimeStatus m_status = valid;
};

// "YYYY-MM-DD HH:MM:SS", the form dates are stored and compared in.
std::string FormatSqlDate(const CDateTime& date);
// Reads the stored form back (see CDateTime::ParseDateTime).
BOOL ParseSqlDate(std::string_view text, CDateTime& date);

// Replaces the clock behind CDateTime::Now(); an empty function restores the
// system clock.
void SetClockForTesting(std::function<CDateTime()> clock);
