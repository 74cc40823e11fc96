#include "core/dates/feeddate.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/text/texthelpers.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void ReplaceAll(std::string& text, const char* from, const char* to) {
    const size_t n = std::strlen(from), m = std::strlen(to);
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, n, to);
        pos += m;
    }
}

// True when the text, blanks at its end ignored, ends in a clock time
// ("h:mm", "hh:mm:ss"), optionally with a fraction of seconds.
bool EndsWithTime(const std::string& text, size_t end) {
    while (end > 0 && IsBlank(text[end - 1])) --end;
    size_t p = end;
    while (p > 0 && IsDigit(text[p - 1])) --p;
    if (p > 0 && p < end && text[p - 1] == '.') {
        end = p - 1;
        p = end;
        while (p > 0 && IsDigit(text[p - 1])) --p;
    }
    // Now [p, end) are the last digits; a time has ":" before them.
    return end - p == 2 && p >= 2 && text[p - 1] == ':' && IsDigit(text[p - 2]);
}

struct Token {
    enum Kind { Number, Word, Sep } kind;
    std::string_view text;  // into the text being read
    int value = 0;
};

bool Tokenize(std::string_view s, std::vector<Token>& tokens) {
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (IsBlank(c)) {
            ++i;
        } else if (IsDigit(c)) {
            size_t j = i;
            while (j < s.size() && IsDigit(s[j])) ++j;
            if (j - i > 4) return false;
            Token t{Token::Number, s.substr(i, j - i)};
            // At most four digits: no overflow, no sign.
            for (size_t k = i; k < j; ++k) t.value = t.value * 10 + (s[k] - '0');
            tokens.push_back(t);
            i = j;
        } else if (IsAsciiLetter(c)) {
            size_t j = i;
            while (j < s.size() && IsAsciiLetter(s[j])) ++j;
            tokens.push_back({Token::Word, s.substr(i, j - i)});
            i = j;
        } else if (c == '-' || c == '/' || c == '.' || c == ',' || c == ':') {
            tokens.push_back({Token::Sep, s.substr(i, 1)});
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

int MonthOf(std::string_view word) {
    static constexpr std::string_view kMonths[] = {
        "january", "february", "march",     "april",   "may",      "june",
        "july",    "august",   "september", "october", "november", "december"};
    // Compared letter by letter without regard to case (the words are ASCII
    // letters): this runs for every word of every item date.
    auto sameAs = [&word](std::string_view name, size_t n) {
        if (word.size() != n) return false;
        for (size_t k = 0; k < n; ++k)
            if ((word[k] | 0x20) != name[k]) return false;
        return true;
    };
    for (int m = 0; m < 12; ++m) {
        if (sameAs(kMonths[m], kMonths[m].size()) || sameAs(kMonths[m], 3)) return m + 1;
    }
    if (sameAs("sept", 4)) return 9;
    return 0;
}

class CDateReader {
public:
    explicit CDateReader(const std::vector<Token>& t) : m_t(t) {}

    bool Read(CDateTime& out) {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        if (!ReadDate(y, mo, d)) return false;
        // "13 Feb 2012, 06:28:00"
        if (IsSep(m_i, ',') && m_i + 1 < m_t.size()) ++m_i;
        if (m_i < m_t.size() && !ReadTime(h, mi, s)) return false;
        if (m_i != m_t.size()) return false;
        return out.SetDateTime(y, mo, d, h, mi, s) != FALSE;
    }

private:
    bool IsSep(size_t i, char c) const {
        return i < m_t.size() && m_t[i].kind == Token::Sep && m_t[i].text[0] == c;
    }
    bool IsNum(size_t i, size_t minDigits, size_t maxDigits) const {
        return i < m_t.size() && m_t[i].kind == Token::Number && m_t[i].text.size() >= minDigits &&
               m_t[i].text.size() <= maxDigits;
    }
    int Month(size_t i) const {
        return i < m_t.size() && m_t[i].kind == Token::Word ? MonthOf(m_t[i].text) : 0;
    }
    static int FullYear(const Token& t) {
        // Two-digit years as mail dates have them: 00-29 are 20xx.
        if (t.text.size() == 2) return t.value < 30 ? 2000 + t.value : 1900 + t.value;
        return t.value;
    }
    // A year token directly after the day and month, not the hour of a time.
    bool YearAt(size_t i) const { return IsNum(i, 4, 4) || (IsNum(i, 2, 2) && !IsSep(i + 1, ':')); }

    bool ReadDate(int& y, int& mo, int& d) {
        // Y-M-D, Y/M/D, Y.M.D
        if (IsNum(0, 4, 4) && m_t.size() >= 5 && m_t[1].kind == Token::Sep &&
            std::strchr("-/.", m_t[1].text[0]) && IsNum(2, 1, 2) && IsSep(3, m_t[1].text[0]) &&
            IsNum(4, 1, 2)) {
            y = m_t[0].value;
            mo = m_t[2].value;
            d = m_t[4].value;
            m_i = 5;
            return true;
        }
        // D Mon Y, D-Mon-Y, D-Mon (this year)
        if (IsNum(0, 1, 2)) {
            size_t i = 1;
            const bool dash = IsSep(i, '-');
            if (dash) ++i;
            if (const int m = Month(i)) {
                d = m_t[0].value;
                mo = m;
                ++i;
                // "13 Feb, 2012"
                if (!dash && IsSep(i, ',') && IsNum(i + 1, 4, 4)) ++i;
                if (dash ? IsSep(i, '-') && YearAt(i + 1) : YearAt(i)) {
                    if (dash) ++i;
                    y = FullYear(m_t[i]);
                    ++i;
                } else {
                    y = CDateTime::Now().GetYear();
                }
                m_i = i;
                return true;
            }
            return false;
        }
        // Mon D, Y
        if (const int m = Month(0)) {
            if (!IsNum(1, 1, 2)) return false;
            size_t i = 2;
            if (IsSep(i, ',')) ++i;
            if (!IsNum(i, 4, 4)) return false;
            mo = m;
            d = m_t[1].value;
            y = m_t[i].value;
            m_i = i + 1;
            return true;
        }
        return false;
    }

    bool ReadTime(int& h, int& mi, int& s) {
        if (!IsNum(m_i, 1, 2) || !IsSep(m_i + 1, ':') || !IsNum(m_i + 2, 1, 2)) return false;
        h = m_t[m_i].value;
        mi = m_t[m_i + 2].value;
        m_i += 3;
        if (IsSep(m_i, ':')) {
            ++m_i;
            // "10时20分" leaves "10:20:" behind.
            if (IsNum(m_i, 1, 2)) {
                s = m_t[m_i].value;
                ++m_i;
            }
        }
        if (m_i < m_t.size() && m_t[m_i].kind == Token::Word) {
            std::string w(m_t[m_i].text);
            for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (w != "AM" && w != "PM") return false;
            if (h < 1 || h > 12) return false;
            if (w == "AM" && h == 12) h = 0;
            if (w == "PM" && h != 12) h += 12;
            ++m_i;
        }
        return true;
    }

    const std::vector<Token>& m_t;
    size_t m_i = 0;
};

// The conversion the normalised text goes through: the forms listed in the
// header, each with an optional time.
bool ConvertDateText(const std::string& text, CDateTime& out) {
    std::vector<Token> tokens;
    tokens.reserve(16);
    if (!Tokenize(text, tokens) || tokens.empty()) return false;
    return CDateReader(tokens).Read(out);
}

}  // namespace

void KeepDateChars(std::string& text) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x80 && std::isalnum(u)) || c == ' ' || c == '+' || c == ',' || c == '-' ||
            c == '.' || c == '/' || c == ':')
            out += c;
    }
    text.swap(out);
}

namespace {

// A zone written in a date: its offset from UTC in minutes, when the text
// tells it.
struct CWrittenZone {
    bool known = false;
    int minutes = 0;
    // A numeric offset; it wins over any zone name in the same text.
    bool numeric = false;
};

struct CZoneName {
    const char* name;
    int minutes;
    // A name that stands for several zones: the time stays as written.
    bool ambiguous;
};

// Zone names by what they mean in feeds. CST is US Central in English feeds
// and China Standard Time in many Chinese ones, IST is India, Ireland or
// Israel, BST British Summer or Bangladesh Time: those keep their time.
// Military letters other than Z are not zones here (they read as unknown).
// The US zones' short names (ET, CT, MT, PT, AT) stand at their standard
// offsets.
const CZoneName kZoneNames[] = {
    {"GMT", 0, false},     {"UTC", 0, false},    {"UT", 0, false},     {"Z", 0, false},
    {"WET", 0, false},     {"WEST", 60, false},  {"CET", 60, false},   {"CEST", 120, false},
    {"MET", 60, false},    {"MEST", 120, false}, {"EET", 120, false},  {"EEST", 180, false},
    {"MSK", 180, false},   {"HKT", 480, false},  {"JST", 540, false},  {"KST", 540, false},
    {"AEST", 600, false},  {"AEDT", 660, false}, {"NZST", 720, false}, {"NZDT", 780, false},
    {"EST", -300, false},  {"EDT", -240, false}, {"CDT", -300, false}, {"MST", -420, false},
    {"MDT", -360, false},  {"PST", -480, false}, {"PDT", -420, false}, {"AKST", -540, false},
    {"AKDT", -480, false}, {"HST", -600, false}, {"CST", 0, true},     {"IST", 0, true},
    {"BST", 0, true},      {"ET", -300, false},  {"CT", -360, false},  {"MT", -420, false},
    {"PT", -480, false},   {"AT", -240, false},  {"ADT", -180, false},
};

// Removes the zone names (whole words, as written in capitals) from the
// text and notes the first unambiguous one. "Etc/GMT" and "Etc/UTC" count as
// GMT; the sign of an offset after them is the POSIX one (Etc/GMT+5 is five
// hours behind), which *posixSign reports.
void RemoveZoneNames(std::string& text, CWrittenZone& zone, bool* posixSign) {
    // Copied word by word, so that a long text of names costs one pass.
    std::string out;
    out.reserve(text.size());
    // [kept, i) is text not yet copied that holds no name.
    size_t kept = 0, i = 0;
    while (i < text.size()) {
        if (!IsAsciiLetter(text[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && IsAsciiLetter(text[j])) ++j;
        const std::string_view word(text.data() + i, j - i);
        if (word == "Etc" && j < text.size() && text[j] == '/' &&
            (text.compare(j + 1, 3, "GMT") == 0 || text.compare(j + 1, 3, "UTC") == 0)) {
            out.append(text, kept, i - kept);
            *posixSign = true;
            i = kept = j + 1;
            continue;
        }
        // Every name is one to four capitals: month and day words skip the table.
        const CZoneName* found = nullptr;
        if (word.size() <= 4 &&
            std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            for (const CZoneName& z : kZoneNames)
                if (word == z.name) found = &z;
        if (found) {
            out.append(text, kept, i - kept);
            kept = j;
            if (!found->ambiguous && !zone.known) {
                zone.known = true;
                zone.minutes = found->minutes;
            }
        }
        i = j;
    }
    if (kept == 0) return;  // nothing removed
    out.append(text, kept, std::string::npos);
    text.swap(out);
}

// Reads the offset digits at p ("0800", "08:00", "08", "8", "800"): the
// minutes, and p behind them. False when there are none or they are no
// offset.
bool ReadOffsetDigits(const std::string& text, size_t& p, int& minutes) {
    size_t q = p;
    while (q < text.size() && IsDigit(text[q])) ++q;
    const size_t n = q - p;
    auto number = [&text](size_t from, size_t count) {
        int v = 0;
        for (size_t k = from; k < from + count; ++k) v = v * 10 + (text[k] - '0');
        return v;
    };
    int h = 0, m = 0;
    if (n == 4 || n == 3) {
        h = number(p, n - 2);
        m = number(q - 2, 2);
    } else if (n == 1 || n == 2) {
        h = number(p, n);
        if (q + 2 < text.size() && text[q] == ':' && IsDigit(text[q + 1]) && IsDigit(text[q + 2])) {
            m = number(q + 1, 2);
            q += 3;
        }
    } else {
        return false;
    }
    if (h > 14 || m > 59) return false;
    minutes = h * 60 + m;
    p = q;
    return true;
}

// What follows an offset that was cut off: nothing, a comment in brackets
// ("+0800 (CST)"), or the year of an asctime date with a zone ("Sun Jul 15
// 01:16:00 +0000 2012"), which goes back behind the time. False for anything
// else: the offset is then not believed.
bool TakeRestAfterOffset(const std::string& rest, std::string& text) {
    size_t p = 0;
    while (p < rest.size() && IsBlank(rest[p])) ++p;
    if (p == rest.size()) return true;
    if (rest[p] == '(') return Trim(rest).back() == ')';
    size_t q = p;
    while (q < rest.size() && IsDigit(rest[q])) ++q;
    if (q - p == 4 && rest.find_first_not_of(kBlanks, q) == std::string::npos) {
        text += " " + rest.substr(p, 4);
        return true;
    }
    return false;
}

// The two forms nearly every feed writes, read in one pass: ISO 8601
// "2003-12-31T10:14:55" (or with a space for the "T"), with an optional
// fraction of seconds and "Z" or an offset "+08:00" / "-0800", and RFC 822
// "Wed, 31 Dec 2003 10:14:55 +0800" (the day's name and the seconds may be
// left out; a zone name of the table instead of the offset). They read as
// the general steps of ReadDateText read them; FALSE for any other text, a
// value the calendar rejects, or an offset the steps would not believe,
// which then take the general steps.
bool ReadCommonForm(std::string_view s, CDateTime& out, CWrittenZone& zone) {
    size_t i = 0;
    auto digits = [&](size_t n, int& v) {
        if (i + n > s.size()) return false;
        v = 0;
        for (size_t k = i; k < i + n; ++k) {
            if (!IsDigit(s[k])) return false;
            v = v * 10 + (s[k] - '0');
        }
        i += n;
        return true;
    };
    auto is = [&](char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    CWrittenZone found;
    // "hh:mm" or "hhmm" after the sign at i, to the end of the text.
    auto offsetToEnd = [&]() {
        const int sign = s[i++] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!digits(2, oh)) return false;
        is(':');
        if (!digits(2, om) || i != s.size() || oh > 14 || om > 59) return false;
        found.known = found.numeric = true;
        found.minutes = sign * (oh * 60 + om);
        return true;
    };
    if (s.size() >= 19 && IsDigit(s[0]) && s[4] == '-') {
        if (!digits(4, y) || !is('-') || !digits(2, mo) || !is('-') || !digits(2, d) ||
            !(is('T') || is(' ')) || !digits(2, h) || !is(':') || !digits(2, mi) || !is(':') ||
            !digits(2, sec))
            return false;
        if (is('.')) {
            if (i == s.size() || !IsDigit(s[i])) return false;
            while (i < s.size() && IsDigit(s[i])) ++i;
        }
        if (is('Z')) {
            if (i != s.size()) return false;
            found.known = true;
        } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            if (!offsetToEnd()) return false;
        } else if (i < s.size()) {
            return false;
        }
    } else {
        auto word = [&]() {
            const size_t from = i;
            while (i < s.size() && IsAsciiLetter(s[i])) ++i;
            return s.substr(from, i - from);
        };
        if (IsAsciiLetter(s[0])) {
            static constexpr std::string_view kDayNames[] = {"Sun", "Mon", "Tue", "Wed",
                                                             "Thu", "Fri", "Sat"};
            const std::string_view day = word();
            if (std::find(std::begin(kDayNames), std::end(kDayNames), day) ==
                    std::end(kDayNames) ||
                !is(',') || !is(' '))
                return false;
        }
        const size_t dayStart = i;
        while (i < s.size() && i - dayStart < 2 && IsDigit(s[i])) d = d * 10 + (s[i++] - '0');
        if (i == dayStart || !is(' ')) return false;
        const std::string_view month = word();
        if (month.size() != 3 || !(mo = MonthOf(month)) || !is(' ') || !digits(4, y) ||
            !is(' ') || !digits(2, h) || !is(':') || !digits(2, mi))
            return false;
        if (is(':') && !digits(2, sec)) return false;
        if (i < s.size()) {
            if (!is(' ')) return false;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
                if (!offsetToEnd()) return false;
            } else {
                const std::string_view name = word();
                if (i != s.size() || name.empty() || name.size() > 4 ||
                    !std::all_of(name.begin(), name.end(),
                                 [](char c) { return c >= 'A' && c <= 'Z'; }))
                    return false;
                const CZoneName* z = nullptr;
                for (const CZoneName& n : kZoneNames)
                    if (name == n.name) z = &n;
                if (!z) return false;
                if (!z->ambiguous) {
                    found.known = true;
                    found.minutes = z->minutes;
                }
            }
        }
    }
    if (!out.SetDateTime(y, mo, d, h, mi, sec)) return false;
    zone = found;
    return true;
}

// The time as written in the text, with the zone it names (see
// ParseFeedDate for the steps).
CDateTime ReadDateText(std::string text, CWrittenZone& zone) {
    {
        std::string_view trimmed(text);
        while (!trimmed.empty() && IsBlank(trimmed.front())) trimmed.remove_prefix(1);
        while (!trimmed.empty() && IsBlank(trimmed.back())) trimmed.remove_suffix(1);
        CDateTime common;
        if (!trimmed.empty() && ReadCommonForm(trimmed, common, zone)) return common;
    }
    TrimInPlace(text);
    // The Chinese units are the only non-ASCII texts replaced.
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        ReplaceAll(text, "年", "-");
        ReplaceAll(text, "月", "-");
        ReplaceAll(text, "日", "");
        ReplaceAll(text, "时", ":");
        ReplaceAll(text, "分", ":");
        ReplaceAll(text, "秒", "");
    }
    // The replacements below only remove text, so a name whose first letter
    // the text lacks now cannot appear later; most are skipped that way.
    // Full names first, then short ones. A full name holds its short one, so
    // it is looked for only where the short one is found.
    static const char* const kDays[][2] = {{"Saturday", "Sat"}, {"Sunday", "Sun"},
                                           {"Monday", "Mon"},   {"Tuesday", "Tue"},
                                           {"Wednesday", "Wed"}, {"Thursday", "Thu"},
                                           {"Friday", "Fri"}};
    bool present[256] = {};
    for (char c : text) present[static_cast<unsigned char>(c)] = true;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& day : kDays)
            if (present[static_cast<unsigned char>(day[1][0])] &&
                text.find(day[1]) != std::string::npos)
                ReplaceAll(text, day[pass], "");
    TrimInPlace(text);
    if (!text.empty() && text[0] == ',') text[0] = ' ';
    bool posixSign = false;
    if (std::any_of(text.begin(), text.end(), IsAsciiLetter))
        RemoveZoneNames(text, zone, &posixSign);
    auto numericOffset = [&](int minutes) {
        zone.known = zone.numeric = true;
        zone.minutes = posixSign ? -minutes : minutes;
    };
    const size_t plus = text.rfind('+');
    if (plus != std::string::npos) {
        const std::string rest = text.substr(plus + 1);
        text.resize(plus);
        size_t p = 0;
        while (p < rest.size() && IsBlank(rest[p])) ++p;
        int minutes = 0;
        if (ReadOffsetDigits(rest, p, minutes)) {
            if (TakeRestAfterOffset(rest.substr(p), text)) numericOffset(minutes);
        } else if (p < rest.size()) {
            // An offset that is no number ("+zz:00") says nothing of the
            // zone: the date cannot be placed, it is not UTC.
            return CDateTime::Invalid();
        }
    }
    // A numeric offset after a clock time ("-0800", "-08:00", "-08"); the
    // "-" of a date such as 07-Jan-2006 stays.
    const size_t minus = text.rfind('-');
    if (minus != std::string::npos && EndsWithTime(text, minus)) {
        const std::string rest = text.substr(minus + 1);
        const char* a = rest.c_str();
        const bool written = (rest.size() >= 4 && IsDigit(a[0]) && IsDigit(a[1]) && IsDigit(a[2]) &&
                              IsDigit(a[3])) ||
                             (rest.size() >= 5 && IsDigit(a[0]) && IsDigit(a[1]) && a[2] == ':' &&
                              IsDigit(a[3]) && IsDigit(a[4]));
        size_t p = 0;
        int minutes = 0;
        const bool digits = ReadOffsetDigits(rest, p, minutes);
        // One or two digits alone ("-08") only at the very end, so that
        // nothing else written after a time is taken for an hour.
        if (written || (digits && p <= 2 && p == rest.size())) {
            std::string kept = text.substr(0, minus);
            if (digits && TakeRestAfterOffset(rest.substr(p), kept)) numericOffset(-minutes);
            text.swap(kept);
        }
    }
    const size_t t = text.rfind('T');
    if (t != std::string::npos && t >= 1 && t + 1 < text.size() && IsDigit(text[t - 1]) &&
        IsDigit(text[t + 1]))
        text[t] = ' ';
    // Fractions of seconds; the dots of a date such as 2006.01.07 stay.
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos && dot >= 1 && dot + 1 < text.size() && IsDigit(text[dot - 1]) &&
        IsDigit(text[dot + 1]) && EndsWithTime(text, dot))
        text.resize(dot);
    TrimInPlace(text);

    CDateTime result;
    if (ConvertDateText(text, result)) return result;

    // Once more with a time written before the date moved behind it.
    std::string retry = " " + text + " ";
    const size_t first = retry.find(':');
    const size_t last = retry.rfind(':');
    if (first != std::string::npos && first >= 1 && last >= 2 && last > first) {
        auto spaceAt = [&](size_t i, size_t back) { return i >= back && retry[i - back] == ' '; };
        size_t start;
        if (spaceAt(first, 2))
            start = first - 1;
        else if (spaceAt(first, 3))
            start = first - 2;
        else
            start = first + 1;
        size_t end;
        if (last + 2 < retry.size() && retry[last + 2] == ' ')
            end = last + 2;
        else if (last + 3 < retry.size() && retry[last + 3] == ' ')
            end = last + 3;
        else
            end = last;
        if (start <= end) {
            const std::string group = retry.substr(start, end - start);
            retry.erase(start, end - start);
            retry += " " + group;
            if (ConvertDateText(retry, result)) return result;
        }
    }
    return CDateTime::Invalid();
}

}  // namespace

CDateTime ParseFeedDate(std::string text) {
    CWrittenZone zone;
    return ReadDateText(std::move(text), zone);
}

CDateTime ParseFeedDateToLocal(std::string text) {
    CWrittenZone zone;
    const CDateTime written = ReadDateText(std::move(text), zone);
    if (!written.IsValid() || !zone.known) return written;
    static const std::int64_t kEpoch = CDateTime(1970, 1, 1).Serial();
    const std::time_t utc =
        static_cast<std::time_t>(written.Serial() - kEpoch - std::int64_t{zone.minutes} * 60);
    const CDateTime local = CDateTime::FromTimeT(utc);
    // Beyond what the system converts the time stays as written.
    return local.IsValid() ? local : written;
}
