/*
 * Trims, escapes and folds UTF-8 text, and turns it into a quoted JavaScript literal. Escaping,
 * blank-collapsing and lower-casing match ASCII bytes only, so multi-byte sequences pass through
 * unchanged; only the literal writer decodes code points. The two escape functions share one
 * appending loop, and nothing keeps state between calls.
 */
#include "core/text/texthelpers.h"

#include <cstdio>

std::string Trim(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::string();
    // A kept character exists here, so the backward search cannot fail: in "  ab " first is 2, the
    // last is 3 and the length 2.
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

void TrimInPlace(std::string& text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    // Cutting the tail first keeps the index in first valid, and the second erase then moves only
    // bytes that stay.
    text.erase(text.find_last_not_of(blanks) + 1);
    text.erase(0, first);
}

// An ampersand is escaped even where it already begins a reference, so text must pass through here
// only once.
void AppendEscapedMarkup(std::string& out, std::string_view text, bool attribute) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            case '\'':
                out += attribute ? "&#39;" : "'";
                break;
            default:
                out += c;
        }
    }
}

std::string EscapeMarkupText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscapedMarkup(out, text, false);
    return out;
}

std::string EscapeMarkupAttribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscapedMarkup(out, text, true);
    return out;
}

std::string CollapseBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool blank = false;
    for (const char c : text) {
        if (kBlanks.find(c) != std::string_view::npos) {
            // A run is only remembered, and only once something was written, so leading blanks
            // vanish; a trailing run is dropped because no character follows it.
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::string JavaScriptStringLiteral(std::string_view text) {
    std::string out = "'";
    auto unit = [&out](unsigned u) {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", u & 0xFFFF);
        out += esc;
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ||
            std::string_view(" _-.,:/").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // One code point: its length from the lead byte, then the
        // continuation bytes; anything else is one invalid byte.
        const size_t n = c < 0x80             ? 1
                         : (c & 0xE0) == 0xC0 ? 2
                         : (c & 0xF0) == 0xE0 ? 3
                         : (c & 0xF8) == 0xF0 ? 4
                                              : 0;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        // Checking the whole length first keeps text[i + k] in range when the text ends inside a
        // sequence.
        bool ok = n > 0 && i + n <= text.size();
        for (size_t k = 1; ok && k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(text[i + k]);
            ok = (t & 0xC0) == 0x80;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Smallest code point for each length; it rejects overlong forms such as C0 AF, which
        // decodes to 0x2F, below 0x80.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && cp >= least[n] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!ok) {
            unit(0xFFFD);
            // Only the lead byte is skipped, so decoding resumes at the next byte and a valid
            // character after a broken sequence survives.
            ++i;
            continue;
        }
        // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, giving D83D and DE00.
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
        i += n;
    }
    return out + "'";
}

std::string AsciiLowerCase(std::string_view text) {
    std::string key(text);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}
