/*
 * Keeps a date as the number of local clock seconds since 0001-01-01 together with a valid or
 * invalid mark, and converts it to and from calendar fields, system time and text. SetDateTime
 * checks field values; the constructor with fields and both text readers pass theirs through it.
 * FromTimeT instead adds the zone's offset, taken from a cache that each thread has for itself.
 * The getters and Format split the count by division and know nothing of zones, and only ToTimeT
 * asks the system about the zone again. The one state shared between threads is the replaceable
 * clock behind Now, guarded by a mutex.
 */
#include "core/dates/datetime.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

constexpr std::int64_t kSecsPerDay = 86400;

// Days from 0001-01-01 of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last, where it shifts no other month.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from 1 March, which is 0; 29 February gives (153 * 11 + 2) / 5 + 28 = 365.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // For 1970-01-01 the year is 1969, era 4, yoe 369 and doy 306, so doe is 135080; 4 * 146097 +
    // 135080 = 719468, and the result is 719162.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 = days from 0000-03-01 to 1970-01-01; 719162 = 0001-01-01 to 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 719162;
}

// The inverse of DaysFromCivil, with the same eras of 400 years and years from March. Day 719162
// gives era 4 and doe 135080, then yoe 369, doy 306 and mp 10, which is 1 January, and the year
// goes up by one to 1970.
void CivilFromDays(std::int64_t days, int& y, int& m, int& d) {
    std::int64_t z = days - 719162 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365: (135080 - 92 + 3 - 0) / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must already be 1 to 12, as it indexes the array.
int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The first second of year 100, the earliest date accepted. It is well above zero, so the
// divisions and remainders in the getters meet no negative count for a valid date.
const std::int64_t kMinSecs = DaysFromCivil(100, 1, 1) * kSecsPerDay;
// The last second of 9999-12-31: the start of the following day less one.
const std::int64_t kMaxSecs = (DaysFromCivil(9999, 12, 31) + 1) * kSecsPerDay - 1;

// Sunday first, to match GetDayOfWeek() - 1. Format cuts the short names from the first three
// letters, here and in the months.
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// Guards g_clock, which Now may read on one thread while another replaces it.
std::mutex g_clockLock;
std::function<CDateTime()> g_clock;

CDateTime SystemNow() {
    return CDateTime::FromTimeT(std::time(nullptr));
}

// The local clock's offset from UTC in seconds at t, as localtime_r gives
// it (the local fields less t, so that nothing but the fields counts).
// FALSE when the system cannot convert t or gives a leap second.
bool SystemOffsetAt(std::time_t t, std::int64_t& offset) {
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_sec > 59) return false;
    const std::int64_t local =
        (DaysFromCivil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1),
                       static_cast<unsigned>(tm.tm_mday)) -
         719162) * kSecsPerDay +
        tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    // At t = 0 in a zone eight hours ahead of UTC the local fields read 08:00:00, so the offset is
    // 28800.
    offset = local - static_cast<std::int64_t>(t);
    return true;
}

// Spans of time in which the local offset is known not to change, so that
// the dates of a feed's items (thousands, close together) cost one
// localtime_r per span instead of one each. It rests on the rule that the
// offset never changes twice within kNoTwoChanges: two instants at most that
// far apart with the same offset have it all the time between (daylight
// saving periods, and every other change of the zone database in living
// memory, last months). One cache per thread, dropped when the process's
// zone changes (tzset sets new names or a new standard offset).
class CZoneOffsetCache {
public:
    // Answers from a known span if one holds t. Otherwise it asks the system and then probes a
    // week to either side, to learn a span that will serve the neighbouring dates as well. A false
    // result leaves the caller to convert t by itself.
    bool OffsetAt(std::time_t t, std::int64_t& offset) {
        if (tzname[0] != m_name0 || tzname[1] != m_name1 || timezone != m_timezone ||
            daylight != m_daylight)
            m_count = 0;
        for (int k = 0; k < m_count; ++k)
            if (m_spans[k].lo <= t && t <= m_spans[k].hi) {
                offset = m_spans[k].offset;
                return true;
            }
        if (!SystemOffsetAt(t, offset)) return false;
        // localtime_r may have read the zone for the first time.
        if (tzname[0] != m_name0 || tzname[1] != m_name1 || timezone != m_timezone ||
            daylight != m_daylight) {
            // The zone is recorded only after the system call, since that call may itself set
            // these variables; recorded earlier, they would differ at the next call and the new
            // span would be dropped.
            m_count = 0;
            m_name0 = tzname[0];
            m_name1 = tzname[1];
            m_timezone = timezone;
            m_daylight = daylight;
        }
        CSpan span{t, t, offset};
        std::int64_t probe = 0;
        // The limit is tested first so that the sum cannot overflow. If the probe fails or finds
        // another offset, the clock may change somewhere in that week, and the span ends at t on
        // this side.
        if (t <= kMaxTime - kNoTwoChanges && SystemOffsetAt(t + kNoTwoChanges, probe) &&
            probe == offset)
            span.hi = t + kNoTwoChanges;
        if (t >= kMinTime + kNoTwoChanges && SystemOffsetAt(t - kNoTwoChanges, probe) &&
            probe == offset)
            span.lo = t - kNoTwoChanges;
        Add(span);
        return true;
    }

private:
    struct CSpan {
        std::time_t lo, hi;
        std::int64_t offset;
    };
    // One week, 604800 seconds: both the distance of the probes and the widest gap that Add
    // closes. A larger value saves system calls but leans harder on the rule above.
    static constexpr std::time_t kNoTwoChanges = 7 * 86400;
    static constexpr std::time_t kMinTime = std::time_t{-1} << 62;
    static constexpr std::time_t kMaxTime = -(kMinTime + 1);
    static constexpr int kSpans = 8;

    // Joins the span with those of the same offset that it overlaps or
    // that lie within kNoTwoChanges of it; the oldest span makes room.
    void Add(CSpan span) {
        // Entries that do not join are moved to the front in place; kept never passes k, so no
        // entry is overwritten before it has been read.
        int kept = 0;
        for (int k = 0; k < m_count; ++k) {
            const CSpan& s = m_spans[k];
            // Each difference is the gap on one side and is negative where the spans overlap. With
            // equal offsets, days 10 to 17 and days 24 to 31 are 7 days apart and become days 10
            // to 31.
            const bool joins = s.offset == span.offset && s.lo - span.hi <= kNoTwoChanges &&
                               span.lo - s.hi <= kNoTwoChanges;
            if (joins) {
                span.lo = std::min(span.lo, s.lo);
                span.hi = std::max(span.hi, s.hi);
            } else {
                m_spans[kept++] = s;
            }
        }
        m_count = kept;
        if (m_count == kSpans) {
            for (int k = 1; k < kSpans; ++k) m_spans[k - 1] = m_spans[k];
            --m_count;
        }
        // The newest first: the next date is most likely near it.
        for (int k = m_count; k > 0; --k) m_spans[k] = m_spans[k - 1];
        m_spans[0] = span;
        ++m_count;
    }

    // Only the first m_count entries mean anything.
    CSpan m_spans[kSpans];
    int m_count = 0;
    // The zone for which the spans hold. The names are compared as pointers, not as text.
    const char* m_name0 = nullptr;
    const char* m_name1 = nullptr;
    long m_timezone = 0;
    int m_daylight = 0;
};

}  // namespace

// 1899-12-30, day zero of OLE Automation dates: 25569 days before 1970-01-01, thus day 693593 of
// this count.
CDateTime::CDateTime() {
    m_secs = DaysFromCivil(1899, 12, 30) * kSecsPerDay;
}

CDateTime::CDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
}

CDateTime CDateTime::Now() {
    std::function<CDateTime()> clock;
    {
        // The lock covers only the copy. The clock runs after it is released, so a clock that
        // itself calls Now or SetClockForTesting does not wait for a mutex its own thread holds.
        std::lock_guard<std::mutex> lock(g_clockLock);
        clock = g_clock;
    }
    return clock ? clock() : SystemNow();
}

CDateTime CDateTime::ZeroDate() {
    return CDateTime();
}

CDateTime CDateTime::DefaultDate() {
    return CDateTime(1900, 1, 1, 0, 0, 0);
}

CDateTime CDateTime::Invalid() {
    CDateTime d;
    d.m_status = invalid;
    return d;
}

CDateTime CDateTime::FromTimeT(std::time_t t) {
    // One cache per thread, so the lookup needs no lock.
    thread_local CZoneOffsetCache cache;
    std::int64_t offset = 0;
    if (cache.OffsetAt(t, offset)) {
        const std::int64_t secs =
            static_cast<std::int64_t>(t) + offset + DaysFromCivil(1970, 1, 1) * kSecsPerDay;
        CDateTime d;
        if (secs < kMinSecs || secs > kMaxSecs) return Invalid();
        d.m_secs = secs;
        return d;
    }
    // Reached when the offset could not be had. For a leap second the system does give the fields,
    // and second 60 is stored as 59, because SetDateTime refuses more.
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return Invalid();
    return CDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec > 59 ? 59 : tm.tm_sec);
}

BOOL CDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    // The month is tested before DaysInMonth uses it as an index. A refused date changes the mark
    // alone; m_secs keeps its former value.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        m_status = invalid;
        return FALSE;
    }
    m_secs = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
                 kSecsPerDay +
             hour * 3600 + minute * 60 + second;
    m_status = valid;
    return TRUE;
}

// Like the other getters, this does not look at the mark: for an invalid date it answers from
// whatever m_secs holds, so test IsValid first.
int CDateTime::GetYear() const {
    int y, m, d;
    CivilFromDays(m_secs / kSecsPerDay, y, m, d);
    return y;
}

int CDateTime::GetMonth() const {
    int y, m, d;
    CivilFromDays(m_secs / kSecsPerDay, y, m, d);
    return m;
}

int CDateTime::GetDay() const {
    int y, m, d;
    CivilFromDays(m_secs / kSecsPerDay, y, m, d);
    return d;
}

int CDateTime::GetHour() const {
    // Evaluated from left to right: 12345 seconds into a day give 12345 / 3600 = 3 here, 1545 / 60
    // = 25 minutes and 45 seconds below.
    return static_cast<int>(m_secs % kSecsPerDay / 3600);
}
int CDateTime::GetMinute() const {
    return static_cast<int>(m_secs % 3600 / 60);
}
int CDateTime::GetSecond() const {
    return static_cast<int>(m_secs % 60);
}

int CDateTime::GetDayOfWeek() const {
    // 0001-01-01 was a Monday.
    return static_cast<int>((m_secs / kSecsPerDay + 1) % 7) + 1;
}

// 1 January is 1; 1 March 2024 is 31 + 29 + 1 = 61.
int CDateTime::GetDayOfYear() const {
    const std::int64_t days = m_secs / kSecsPerDay;
    return static_cast<int>(days - DaysFromCivil(GetYear(), 1, 1)) + 1;
}

CDateTime CDateTime::DatePart() const {
    CDateTime d = *this;
    // Takes off the seconds since midnight; an invalid date is returned as it is.
    if (d.IsValid()) d.m_secs -= d.m_secs % kSecsPerDay;
    return d;
}

// Follows the letters of strftime, but the names are English whatever the locale. An invalid date
// gives an empty string, a letter not listed is copied together with its percent sign, and a
// percent sign at the very end stands for itself.
std::string CDateTime::Format(std::string_view format) const {
    if (!IsValid()) return std::string();
    int y, mo, d;
    CivilFromDays(m_secs / kSecsPerDay, y, mo, d);
    const int h = GetHour(), mi = GetMinute(), s = GetSecond();
    std::string out;
    char buf[16];
    auto num = [&](int v, int width) {
        std::snprintf(buf, sizeof buf, "%0*d", width, v);
        out += buf;
    };
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        const char f = format[++i];
        switch (f) {
            case 'Y':
                num(y, 4);
                break;
            case 'y':
                num(y % 100, 2);
                break;
            case 'm':
                num(mo, 2);
                break;
            case 'd':
                num(d, 2);
                break;
            case 'H':
                num(h, 2);
                break;
            case 'I':
                // Twelve-hour clock: 0 and 12 both show as 12, and 13 shows as 01.
                num(h % 12 == 0 ? 12 : h % 12, 2);
                break;
            case 'M':
                num(mi, 2);
                break;
            case 'S':
                num(s, 2);
                break;
            case 'j':
                num(GetDayOfYear(), 3);
                break;
            case 'w':
                num(GetDayOfWeek() - 1, 1);
                break;
            case 'p':
                out += h < 12 ? "AM" : "PM";
                break;
            case 'a':
                out.append(kDayNames[GetDayOfWeek() - 1], 3);
                break;
            case 'A':
                out += kDayNames[GetDayOfWeek() - 1];
                break;
            case 'b':
                out.append(kMonthNames[mo - 1], 3);
                break;
            case 'B':
                out += kMonthNames[mo - 1];
                break;
            case '%':
                out += '%';
                break;
            default:
                out += '%';
                out += f;
                break;
        }
    }
    return out;
}

// Reads year, month and day, parted by "-" or "/", and optionally hours and minutes with or
// without seconds. Blanks may surround the text, and parts may have fewer digits: "2024/1/5 7:30"
// is accepted. Any other character left over fails, and a failure marks the date invalid.
BOOL CDateTime::ParseDateTime(std::string_view text) {
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    auto number = [&](int maxDigits, int& value) {
        const size_t start = i;
        value = 0;
        while (i < text.size() && i - start < static_cast<size_t>(maxDigits) && text[i] >= '0' &&
               text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        return i > start;
    };
    auto fail = [&] {
        m_status = invalid;
        return FALSE;
    };
    skipBlanks();
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!number(4, y) || i >= text.size() || (text[i] != '-' && text[i] != '/')) return fail();
    const char sep = text[i++];
    // The second separator must equal the first, so "2024-1/5" fails.
    if (!number(2, mo) || i >= text.size() || text[i] != sep) return fail();
    ++i;
    if (!number(2, d)) return fail();
    const size_t afterDate = i;
    skipBlanks();
    // A time needs a blank before it; blanks with nothing after them leave the time at midnight.
    if (i < text.size() && i > afterDate) {
        if (!number(2, h) || i >= text.size() || text[i] != ':') return fail();
        ++i;
        if (!number(2, mi)) return fail();
        if (i < text.size() && text[i] == ':') {
            ++i;
            if (!number(2, s)) return fail();
        }
        skipBlanks();
    }
    if (i != text.size()) return fail();
    // The digits are read without a look at their range; month 13 or year 24 is refused here.
    return SetDateTime(y, mo, d, h, mi, s);
}

CDateTime CDateTime::AddSeconds(std::int64_t seconds) const {
    CDateTime r = *this;
    if (!r.IsValid()) return r;
    r.m_secs += seconds;
    // A sum before year 100 or after 9999 makes the result invalid; the date itself is never
    // changed.
    if (r.m_secs < kMinSecs || r.m_secs > kMaxSecs) r.m_status = invalid;
    return r;
}

std::time_t CDateTime::ToTimeT() const {
    // Also what mktime returns on failure, so callers have one value to test.
    if (!IsValid()) return static_cast<std::time_t>(-1);
    std::tm tm{};
    int y, mo, d;
    CivilFromDays(m_secs / kSecsPerDay, y, mo, d);
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = GetHour();
    tm.tm_min = GetMinute();
    tm.tm_sec = GetSecond();
    // Lets mktime decide whether daylight saving applies; with 0, dates in summer time would come
    // out shifted.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::string FormatSqlDate(const CDateTime& date) {
    // Every stored item carries two dates and every list row shows them: the
    // fixed layout is written directly, several times faster than Format.
    const int year = date.IsValid() ? date.GetYear() : -1;
    // An invalid date arrives here as year -1, and Format turns it into an empty string.
    if (year < 1000 || year > 9999) return date.Format("%Y-%m-%d %H:%M:%S");
    // Exactly the 19 characters of the layout with no closing zero, hence the length given to the
    // string at the end.
    char buf[19];
    char* p = buf;
    auto two = [&p](int v) {
        *p++ = static_cast<char>('0' + v / 10 % 10);
        *p++ = static_cast<char>('0' + v % 10);
    };
    two(year / 100);
    two(year % 100);
    *p++ = '-';
    two(date.GetMonth());
    *p++ = '-';
    two(date.GetDay());
    *p++ = ' ';
    two(date.GetHour());
    *p++ = ':';
    two(date.GetMinute());
    *p++ = ':';
    two(date.GetSecond());
    return std::string(buf, sizeof(buf));
}

BOOL ParseSqlDate(std::string_view text, CDateTime& date) {
    // The stored layout "YYYY-MM-DD HH:MM:SS" directly; anything else goes
    // through the general reader.
    auto digits = [&text](size_t at, size_t n, int& value) {
        value = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, s;
    // The length is tested first, which keeps every fixed position inside the text. Text of this
    // shape with an impossible value, such as month 13, is refused by SetDateTime without a second
    // reading.
    if (text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
        text[13] == ':' && text[16] == ':' && digits(0, 4, y) && digits(5, 2, mo) &&
        digits(8, 2, d) && digits(11, 2, h) && digits(14, 2, mi) && digits(17, 2, s))
        return date.SetDateTime(y, mo, d, h, mi, s);
    return date.ParseDateTime(text);
}

// Affects Now on all threads; an empty function brings the system clock back.
void SetClockForTesting(std::function<CDateTime()> clock) {
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_clock = std::move(clock);
}
