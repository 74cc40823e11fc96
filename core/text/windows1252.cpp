/*
 * Maps Windows-1252 codes to Unicode, both for raw bytes and for numeric character references in
 * mark-up. Both paths look codes up through the same function and append the result as UTF-8. The
 * reference path copies the text between replacements and builds output only once a first
 * replacement is found.
 */
#include "core/text/windows1252.h"

#include <string.h>

#include "platform/codepage.h"

namespace {

// 0x80-0x9F; 0 where the code page assigns nothing.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned HexValue(char c) {
    // Only valid for a character IsHexDigit accepts; 'F' is folded to 'f' and gives 15.
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The code of the reference "&#...;" at text[pos], or 0 when none stands
// there; *length receives its length.
unsigned ReferenceAt(std::string_view text, size_t pos, size_t* length) {
    // The caller has already matched the two characters "&#", so parsing starts behind them.
    size_t p = pos + 2;
    const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
    if (hex) ++p;
    unsigned value = 0;
    const size_t start = p;
    // Eight digits at most keep the value within 32 bits; with a ninth, the semicolon test below
    // fails and the result is 0.
    while (p < text.size() && p - start < 8 &&
           (hex ? IsHexDigit(text[p]) : (text[p] >= '0' && text[p] <= '9'))) {
        value = value * (hex ? 16 : 10) + (hex ? HexValue(text[p]) : text[p] - '0');
        ++p;
    }
    if (p == start || p >= text.size() || text[p] != ';') return 0;
    *length = p + 1 - pos;
    return value;
}

}  // namespace

char32_t Windows1252Char(unsigned code) {
    if (code < 0x80 || code > 0x9F) return code;
    const char16_t c = kHigh[code - 0x80];
    // An unassigned code comes back unchanged, as 0x81 does, and ReplaceC1References relies on
    // that to recognise it.
    return c ? c : code;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char b : bytes) {
        const unsigned char u = static_cast<unsigned char>(b);
        if (u < 0x80)
            out += b;
        else
            AppendUtf8(out, Windows1252Char(u));
    }
    return out;
}

// When the result is false, out is left untouched and the caller keeps using text. The text must
// not be a view of out, which is cleared while text is still being read.
bool ReplaceC1References(std::string_view text, std::string& out) {
    size_t copied = 0;
    bool changed = false;
    // memchr runs far faster than memmem with a two-byte needle; an '&'
    // not followed by '#' ("&lt;", "&nbsp;") costs one more call.
    const auto find = [&](size_t from) {
        const char* const end = text.data() + text.size();
        for (const char* p = text.data() + from; p + 1 < end;) {
            // The search stops one byte short of the end, so p[1] is always readable.
            p = static_cast<const char*>(memchr(p, '&', end - 1 - p));
            if (!p) break;
            if (p[1] == '#') return static_cast<size_t>(p - text.data());
            ++p;
        }
        return std::string_view::npos;
    };
    for (size_t pos = find(0); pos != std::string_view::npos; pos = find(pos + 2)) {
        size_t length = 0;
        const unsigned code = ReferenceAt(text, pos, &length);
        // This also drops the 0 that ReferenceAt returns for a malformed reference.
        if (code < 0x80 || code > 0x9F) continue;
        const char32_t c = Windows1252Char(code);
        // Unassigned codes stay references: the parser reads them as it will.
        if (c == code) continue;
        if (!changed) {
            out.clear();
            out.reserve(text.size());
        }
        // For "a&#150;b", "a" is copied, 150 (0x96) becomes U+2013, and copied moves to 7, where
        // "b" starts.
        out.append(text.substr(copied, pos - copied));
        AppendUtf8(out, c);
        copied = pos + length;
        changed = true;
    }
    if (changed) out.append(text.substr(copied));
    return changed;
}
