#include "core/dates/feeddate.h"

#include "core/text/texthelpers.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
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
    std::string text;
    int value = 0;
};

bool Tokenize(const std::string& s, std::vector<Token>& tokens) {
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
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
            tokens.push_back({Token::Word, s.substr(i, j - i)});
            i = j;
        } else if (c == '-' || c == '/' || c == '.' || c == ',' || c == ':') {
            tokens.push_back({Token::Sep, std::string(1, c)});
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

int MonthOf(const std::string& word) {
    static const char* const kMonths[] = {"january",   "february", "march",    "april",
                                          "may",       "june",     "july",     "august",
                                          "september", "october",  "november", "december"};
    // Compared letter by letter without regard to case: this runs for every
    // word of every item date.
    auto sameAs = [&word](const char* name, size_t n) {
        if (word.size() != n) return false;
        for (size_t k = 0; k < n; ++k)
            if (std::tolower(static_cast<unsigned char>(word[k])) != name[k]) return false;
        return true;
    };
    for (int m = 0; m < 12; ++m) {
        if (sameAs(kMonths[m], std::strlen(kMonths[m])) || sameAs(kMonths[m], 3)) return m + 1;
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
            std::string w = m_t[m_i].text;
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

CDateTime ParseFeedDate(std::string text) {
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
    bool present[256] = {};
    for (char c : text) present[static_cast<unsigned char>(c)] = true;
    for (const char* day : {"Saturday", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday",
                            "Friday", "Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri"})
        if (present[static_cast<unsigned char>(day[0])]) ReplaceAll(text, day, "");
    TrimInPlace(text);
    if (!text.empty() && text[0] == ',') text[0] = ' ';
    // "UTC" before "UT", which would leave a stray "C" behind.
    for (const char* zone :
         {"GMT", "UTC", "UT", "EST", "EDT", "CST", "CDT", "MST", "MDT", "PST", "PDT"})
        if (present[static_cast<unsigned char>(zone[0])]) ReplaceAll(text, zone, "");
    const size_t plus = text.rfind('+');
    if (plus != std::string::npos) text.resize(plus);
    // A numeric offset after a clock time ("-0800", "-08:00"); the "-" of a
    // date such as 07-Jan-2006 stays.
    const size_t minus = text.rfind('-');
    if (minus != std::string::npos) {
        const char* a = text.c_str() + minus + 1;
        const bool offset = text.size() - minus - 1 >= 4 &&
                            ((IsDigit(a[0]) && IsDigit(a[1]) && IsDigit(a[2]) && IsDigit(a[3])) ||
                             (text.size() - minus - 1 >= 5 && IsDigit(a[0]) && IsDigit(a[1]) &&
                              a[2] == ':' && IsDigit(a[3]) && IsDigit(a[4])));
        if (offset && EndsWithTime(text, minus)) text.resize(minus);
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
    if (!text.empty() && text.back() == 'Z') text.back() = ' ';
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
