/*
 * Turns label mark-up into text steps, rule steps and link rectangles; nothing is drawn here.
 * Paint swaps entities for two-byte codes, then walks the text once: a known tag changes counts,
 * font, colours or link target, and the text between tags goes to DrawRun. DrawRun builds the
 * font, shifts sub- and superscript and calls DrawWrappedText, which wraps the words NextWord
 * cuts. Runs share m_x and m_lineTop, so each goes on where the last one ended and they must be
 * laid out in text order.
 */
#include "controls/markup/htmlmarkup.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "controls/markup/htmlcolor.h"

namespace {

struct Entity {
    const char* name;
    const char* text;  // drawn as this character (UTF-8)
};

// In replacement order: "&amp;" first, so "&amp;lt;" shows "&lt;".
const Entity kEntities[] = {
    {"&amp;", "&"},
    {"&bull;", "\xE2\x80\xA2"},
    {"&copy;", "\xC2\xA9"},
    {"&euro;", "\xE2\x82\xAC"},
    {"&gt;", ">"},
    {"&iquest;", "\xC2\xBF"},
    {"&lt;", "<"},
    {"&nbsp;", " "},
    {"&para;", "\xC2\xB6"},
    {"&pound;", "\xC2\xA3"},
    {"&quot;", "\""},
    {"&reg;", "\xC2\xAE"},
    {"&trade;", "\xE2\x84\xA2"},
};
constexpr int kEntityCount = sizeof(kEntities) / sizeof(kEntities[0]);
constexpr char kPlaceholder = '\x01';

// Compares a prefix only. The caller keeps pos <= s.size(), as the subtraction is unsigned and
// would wrap past the end.
bool StartsWithNoCase(const std::string& s, size_t pos, const char* tag) {
    size_t n = std::char_traits<char>::length(tag);
    return s.size() - pos >= n && strncasecmp(s.c_str() + pos, tag, n) == 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value of a quoted attribute that starts at pos (after its name):
// blanks and '=' are passed over; false when no opening quote follows.
bool ReadQuoted(const std::string& s, size_t& pos, std::string& value) {
    while (pos < s.size() && (IsBlank(s[pos]) || s[pos] == '=')) ++pos;
    if (pos >= s.size() || s[pos] != '"') return false;
    size_t end = s.find('"', pos + 1);
    // Without a closing quote the value takes the rest, and pos lands on the end, which stops the
    // caller's loop.
    if (end == std::string::npos) {
        value = s.substr(pos + 1);
        pos = s.size();
    } else {
        value = s.substr(pos + 1, end - pos - 1);
        pos = end + 1;
    }
    return true;
}

// At most n bytes, cut at a character boundary.
std::string CutUtf8(const std::string& s, size_t n) {
    // Past this test s[n] exists, so the loop can look at the first byte to be dropped. If that
    // continues a character, the cut moves back: with n = 31 and a two-byte character at 30 and
    // 31, 30 bytes are kept.
    if (s.size() <= n) return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// Font heights and rule widths stop here, however large a tag makes them,
// so that nothing a paint adds up leaves int.
constexpr int kMaxMarkupSize = 1000;

// A tag's signed decimal number, cut to the sizes above.
int TagNumber(const char* text) {
    // strtol gives 0 without digits and the limits of long on overflow, so the clamp comes before
    // the cast: "+2" gives 2, "99999" gives 1000.
    const long n = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(n, -kMaxMarkupSize, kMaxMarkupSize));
}

void Larger(CTextFont& f) {
    f.height = std::min(kMaxMarkupSize, f.height + 1);
}
void Smaller(CTextFont& f) {
    f.height = std::max(1, f.height - 1);
}

}  // namespace

// Paint does not clear the tag counts, so new text has to pass through here or it inherits the
// tags the old one left open.
void CHtmlMarkupLayout::ResetContent(COLORREF defaultTextColor) {
    m_defaultText = defaultTextColor;
    m_bold = m_italic = m_underline = m_strike = m_sub = m_sup = 0;
    m_pendingRules = 0;
    m_ruleWidth = 2;
    m_inLink = false;
    m_linkTarget.clear();
    m_links.clear();
    m_text.clear();
    m_rules.clear();
}

// The pointer goes into m_links and lasts until the next Paint or ResetContent.
const CHtmlLink* CHtmlMarkupLayout::LinkAt(int x, int y) const {
    for (const CHtmlLink& l : m_links)
        if (l.rect.Contains(x, y)) return &l;
    return nullptr;
}

std::string CHtmlMarkupLayout::SubstituteEntities(const std::string& text) {
    std::string s = text;
    // Names match in exact case, so "&LT;" stays as written. The search resumes two bytes on, past
    // the code just put in.
    for (int i = 0; i < kEntityCount; ++i) {
        const std::string name = kEntities[i].name;
        // Braces make a string of two characters; round brackets would mean a count and a
        // character. Adding 2 keeps codes clear of 0 and of the placeholder: "&lt;", at index 6,
        // becomes the bytes 1 and 8.
        const std::string code{kPlaceholder, static_cast<char>(i + 2)};
        for (size_t p = s.find(name); p != std::string::npos; p = s.find(name, p + 2))
            s.replace(p, name.size(), code);
    }
    return s;
}

const char* CHtmlMarkupLayout::EntityText(int code) {
    int i = code - 2;
    return i >= 0 && i < kEntityCount ? kEntities[i].text : "";
}

std::string CHtmlMarkupLayout::NextWord(const std::string& run, size_t& pos, bool& lineBreak) {
    std::string word;
    lineBreak = false;
    while (pos < run.size()) {
        char c = run[pos];
        if (c == '\r') {
            ++pos;
            continue;
        }
        if (c == '\n') {
            ++pos;
            word += ' ';
            lineBreak = true;
            break;
        }
        // The pair is read as a whole because some codes equal control characters: "&nbsp;" has 9
        // (tab), "&para;" 10 (line feed) and "&reg;" 13 (carriage return). A placeholder at the
        // very end has no code and is kept as an ordinary character.
        if (c == kPlaceholder && pos + 1 < run.size()) {
            const char* t = EntityText(static_cast<unsigned char>(run[pos + 1]));
            pos += 2;
            word += *t ? t : " ";
            if (!*t || (t[0] == ' ' && !t[1])) break;  // a blank ends the word
            continue;
        }
        word += c;
        ++pos;
        if (IsBlank(c)) break;
    }
    return word;
}

int CHtmlMarkupLayout::DrawWrappedText(ITextMeasurer& measurer, const std::string& run,
                                       CHtmlRect& rect, int x, const CTextFont& font,
                                       COLORREF textColor, COLORREF bkColor) {
    if (rect.top >= rect.bottom - 1) return 0;
    const int height = measurer.GetLineHeight();
    int lineTop = m_lineTop;
    size_t pos = 0;
    // Plain blanks at the start of a line are dropped. An "&nbsp;" is still a two-byte code here,
    // so it survives and can indent.
    if (x == 0)
        while (pos < run.size() && IsBlank(run[pos])) ++pos;

    std::string line, word;
    bool haveWord = false, wordBreak = false, lineBreak = false;
    bool outputAny = false, endedByBreak = false;
    int result = x;
    // A pass adds a word to the line, puts the line out, or does both when the word ends in a line
    // feed. A word that does not fit stays in word, with haveWord set, for the next pass.
    for (;;) {
        if (!haveWord && pos < run.size()) {
            word = NextWord(run, pos, wordBreak);
            haveWord = true;
        }
        const bool done = !haveWord;
        bool output = done;
        if (!done) {
            // Two pixels are held back on the right: from x = 0 in a rectangle 100 wide, a line
            // must measure under 98.
            const int room = rect.right - (rect.left + x) - 2;
            // An empty line takes a word of any width; otherwise one wider than the rectangle
            // would never be placed and the loop would not end.
            if (line.empty() || measurer.GetTextWidth(line + word) < room) {
                line += word;
                haveWord = false;
                if (wordBreak) output = lineBreak = true;
            } else {
                output = true;  // the word waits for the next line
            }
        }
        // The final pass puts out what is left, but adds no extra line when nothing remains after
        // earlier ones, as with a trailing carriage return.
        if (output && (!done || !line.empty() || !outputAny)) {
            const int width = measurer.GetTextWidth(line);
            // Blank lines and lines that do not fit whole above the bottom make no step, yet the
            // position still moves on.
            const bool blank = line.find_first_not_of(' ') == std::string::npos;
            if (!blank && lineTop <= rect.bottom - height)
                m_text.push_back({rect.left + x, lineTop, line, font, textColor, bkColor});
            const bool lastLine = done || (!haveWord && pos >= run.size());
            // A last line without a break keeps lineTop, so the next run goes on beside it.
            if (!(lastLine && !lineBreak)) lineTop += height;
            result = x + width;
            endedByBreak = lineBreak;
            x = 0;
            outputAny = true;
            line.clear();
            lineBreak = false;
            if (lastLine) break;
        }
        if (done) break;
    }
    // Once no whole line fits, top becomes bottom and a further call with this rectangle returns
    // at once. m_lineTop keeps the real position.
    rect.top = lineTop > rect.bottom - height ? rect.bottom : lineTop;
    m_lineTop = lineTop;
    // A run whose last line ended in a break leaves the next run at the
    // start of a fresh line.
    return endedByBreak ? 0 : result;
}

void CHtmlMarkupLayout::DrawRun(ITextMeasurer& measurer, const std::string& run, bool lineBreak) {
    CTextFont font = m_work;
    // The counts alone decide these four attributes; the base font's own weight and italic have no
    // effect.
    font.weight = m_bold ? 700 : 400;
    font.italic = m_italic != 0;
    font.underline = m_underline != 0;
    font.strikeOut = m_strike != 0;
    measurer.SetFont(font);

    // Subscript goes down half an ascent and superscript up, so both together cancel out. With an
    // ascent of 12 a subscript sits 6 lower. The same amount is taken back below, so later runs
    // return to the normal line.
    int shift = 0;
    if (m_sub) shift += measurer.GetAscent() / 2;
    if (m_sup) shift -= measurer.GetAscent() / 2;
    m_lineTop += shift;
    m_textRect.top += shift;

    int x = DrawWrappedText(measurer, run, m_textRect, m_x, font, m_runText, m_runBk);
    m_x = lineBreak ? 0 : x;

    // Each run inside a link adds its own rectangle, so a link with a bold word in it has several
    // with one target. This comes before the shift is undone, to follow raised or lowered text.
    if (m_inLink) {
        const int end = m_textRect.left + x;
        const int width = measurer.GetTextWidth(run);
        m_links.push_back(
            {{end - width, m_lineTop, end, m_lineTop + measurer.GetLineHeight()}, m_linkTarget});
    }
    m_lineTop -= shift;
    m_textRect.top -= shift;

    // Rules go under the line just finished: with a line height of 16 and a rule width of 2, a
    // break on the line at 0 puts the rule at 16 and the next text at 18.
    for (; m_pendingRules > 0; --m_pendingRules) {
        m_rules.push_back({m_client.left, m_client.right, m_lineTop, m_ruleWidth, m_runText});
        m_lineTop += m_ruleWidth;
        m_textRect.top += m_ruleWidth;
        m_x = 0;
    }
}

// A value without an opening quote ends the reading, but attributes set before it stay. Unknown
// words are skipped up to the next blank.
void CHtmlMarkupLayout::ReadFontAttributes(const std::string& s) {
    size_t pos = 0;
    while (pos < s.size()) {
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
        if (pos >= s.size()) break;
        std::string value;
        if (StartsWithNoCase(s, pos, "COLOR")) {
            pos += 5;
            if (!ReadQuoted(s, pos, value)) return;
            m_runText = CHtmlColor(value.c_str()).GetColor();
        } else if (StartsWithNoCase(s, pos, "BGCOLOR")) {
            pos += 7;
            if (!ReadQuoted(s, pos, value)) return;
            m_runBk = CHtmlColor(value.c_str()).GetColor();
        } else if (StartsWithNoCase(s, pos, "FACE")) {
            pos += 4;
            if (!ReadQuoted(s, pos, value)) return;
            m_work.face = CutUtf8(value, 31);
        } else if (StartsWithNoCase(s, pos, "SIZE")) {
            // The number is added with or without a sign: from 14, both "2" and "+2" give 16, and
            // "-20" stops at 1.
            pos += 4;
            if (!ReadQuoted(s, pos, value)) return;
            // Heights are positive pixel sizes here, so "+2" adds two pixels.
            m_work.height =
                std::clamp(m_work.height + TagNumber(value.c_str()), 1, kMaxMarkupSize);
        } else {
            while (pos < s.size() && !IsBlank(s[pos])) ++pos;
        }
    }
}

void CHtmlMarkupLayout::ReadRuleAttributes(const std::string& s) {
    size_t pos = 0;
    while (pos < s.size()) {
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
        if (pos >= s.size()) break;
        if (StartsWithNoCase(s, pos, "SIZE")) {
            size_t eq = s.find('=', pos);
            if (eq == std::string::npos) return;
            // The width stays for later rules: after "<HR SIZE=4>" a plain "<HR>" is 4 wide too,
            // until ResetContent.
            m_ruleWidth = TagNumber(s.c_str() + eq + 1);
            return;
        }
        while (pos < s.size() && !IsBlank(s[pos])) ++pos;
    }
}

void CHtmlMarkupLayout::Paint(const std::string& markup, ITextMeasurer& measurer,
                              const CHtmlRect& client, int leftMargin, int rightMargin,
                              const CTextFont& baseFont, COLORREF bkColor) {
    // Hit rectangles belong to this paint only; the previous ones go.
    m_links.clear();
    m_text.clear();
    m_rules.clear();

    // Done before tags are looked for: "&lt;B&gt;" holds no '<' when the loop runs and shows as
    // text.
    const std::string text = SubstituteEntities(markup);
    m_bk = bkColor;
    m_runText = m_defaultText;
    m_runBk = m_bk;
    // Rules span the whole client width; text keeps within the margins of m_textRect.
    m_client = client;
    m_textRect = {client.left + leftMargin, client.top, client.right - rightMargin, client.bottom};
    m_lineTop = client.top;
    m_x = 0;
    m_base = baseFont;
    m_work = baseFont;

    struct Counter {
        const char* open;
        const char* close;
        int* count;
    };
    // Counts let equal tags nest: in "<B><B>x</B>y</B>" the y is still bold. A stray closing tag
    // stops at 0. The tags include their '>', so "<B>" does not catch "<BR>" or "<BIG>".
    const Counter counters[] = {
        {"<B>", "</B>", &m_bold},
        {"<I>", "</I>", &m_italic},
        {"<U>", "</U>", &m_underline},
        {"<STRIKE>", "</STRIKE>", &m_strike},
    };
    const Counter scripts[] = {{"<SUB>", "</SUB>", &m_sub}, {"<SUP>", "</SUP>", &m_sup}};

    size_t pos = 0;
    while (pos < text.size()) {
        auto take = [&](const char* tag) {
            if (!StartsWithNoCase(text, pos, tag)) return false;
            pos += std::char_traits<char>::length(tag);
            return true;
        };
        // The attributes of an open tag up to its '>'; false (and the paint
        // ends) when the tag is never closed.
        auto attributes = [&](size_t nameLength, std::string& attrs) {
            // The matched names hold no '>', so gt is never before pos + nameLength and the length
            // cannot wrap. For "<HR SIZE=4>" at 0, gt is 10 and attrs is " SIZE=4".
            size_t gt = text.find('>', pos);
            if (gt == std::string::npos) return false;
            attrs = text.substr(pos + nameLength, gt - pos - nameLength);
            pos = gt + 1;
            return true;
        };

        bool matched = false;
        for (const Counter& c : counters) {
            if (take(c.open)) {
                ++*c.count;
                matched = true;
            } else if (take(c.close)) {
                *c.count = std::max(0, *c.count - 1);
                matched = true;
            }
            if (matched) break;
        }
        if (matched) continue;
        // Nothing is remembered, so a pair cancels out only away from the limits: at height 1
        // "<SMALL>" stays at 1 and "</SMALL>" then gives 2.
        if (take("<BIG>") || take("</SMALL>")) {
            Larger(m_work);
            continue;
        }
        if (take("</BIG>") || take("<SMALL>")) {
            Smaller(m_work);
            continue;
        }
        for (const Counter& c : scripts) {
            if (take(c.open)) {
                ++*c.count;
                matched = true;
            } else if (take(c.close)) {
                *c.count = std::max(0, *c.count - 1);
                matched = true;
            }
            if (matched) break;
        }
        if (matched) continue;

        std::string attrs;
        if (StartsWithNoCase(text, pos, "<FONT")) {
            if (!attributes(5, attrs)) break;
            ReadFontAttributes(attrs);
            continue;
        }
        // There is no stack of fonts: from a base of 14, "+2" and a nested "+4" give 20, and the
        // first "</FONT>" goes straight back to 14 and the default colours.
        if (take("</FONT>")) {
            m_runText = m_defaultText;
            m_runBk = m_bk;
            m_work = m_base;
            continue;
        }
        if (take("<CODE>")) {
            m_work.face = "Courier New";
            continue;
        }
        // Undoes open size and face changes too, but leaves the colours of an open <FONT>.
        if (take("</CODE>")) {
            m_work = m_base;
            continue;
        }
        if (StartsWithNoCase(text, pos, "<A HREF=")) {
            if (!attributes(8, attrs)) break;
            // Addresses are usually quoted; the quotes are no part of them.
            if (attrs.size() >= 2 && attrs.front() == '"' && attrs.back() == '"')
                attrs = attrs.substr(1, attrs.size() - 2);
            m_linkTarget = attrs;
            m_inLink = true;
            continue;
        }
        if (take("</A>")) {
            m_inLink = false;
            continue;
        }
        if (StartsWithNoCase(text, pos, "<HR")) {
            if (!attributes(3, attrs)) break;
            ReadRuleAttributes(attrs);
            // Counted before DrawRun, which makes the pending rules after its line break.
            ++m_pendingRules;
            DrawRun(measurer, "\r\n", true);
            continue;
        }
        if (take("<BR>")) {
            DrawRun(measurer, "\r\n", true);
            continue;
        }
        std::string run;
        // A '<' that starts no known tag is drawn as itself, and pos still moves on: "a < b"
        // becomes the runs "a ", "<" and " b".
        if (text[pos] == '<') {
            run = "<";
            ++pos;
        } else {
            size_t lt = text.find('<', pos);
            run = text.substr(pos, lt == std::string::npos ? std::string::npos : lt - pos);
            pos = lt == std::string::npos ? text.size() : lt;
        }
        DrawRun(measurer, run, false);
    }
}
