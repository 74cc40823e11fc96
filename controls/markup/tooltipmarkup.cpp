/*
 * Lays out and draws text in a small tag language, in one walk over the characters that serves
 * both measuring and drawing. Plain characters gather in a run, which is flushed in the current
 * font before a tag, tab or line break can change the font or position. The measuring pass records
 * each line's width and height; the drawing pass reads them back by line number to align lines and
 * set text at their bottom. Both passes therefore need the same text and fonts, measuring first.
 */
#include "controls/markup/tooltipmarkup.h"

#include <algorithm>
#include <cctype>

namespace {

// However many tags add to them, places and sizes stay this far from zero,
// so that no sum of two of them leaves int.
constexpr long long kMaxPlace = 1 << 28;

// The sum or product must be formed in long long before it gets here, hence the 1ll factors at the
// callers; clamping an int that had already overflowed would be too late.
int Place(long long v) {
    return static_cast<int>(std::clamp(v, -kMaxPlace, kMaxPlace));
}

int TipMulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const long long p = static_cast<long long>(a) * b;
    // Rounds halves away from zero: 7 * 50 / 100 is 3.5 and gives (350 + 50) / 100 = 4, and -7
    // gives -4.
    return Place((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

std::string TipLower(std::string s) {
    // The cast matters for UTF-8 text: tolower is undefined for the negative values such bytes
    // have where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct CTag {
    std::string name;
    bool closing = false;
    bool hasValue = false;
    std::string value;
    std::vector<std::pair<std::string, std::string>> attrs;

    // The first of two equal names wins. A null result means the attribute is absent; one written
    // without a value gives an empty string. The pointer lives only as long as the tag.
    const std::string* Attr(const char* n) const {
        for (const auto& a : attrs)
            if (a.first == n) return &a.second;
        return nullptr;
    }
};

bool IsTagBlank(char c) {
    return c == '\n' || c == '\t' || c == '\r';
}

// Reads a tag from just after its "<"; returns the position after its ">"
// (or the end when it has none).
size_t ReadTag(const std::string& t, size_t i, CTag& tag) {
    auto skipSpaces = [&] {
        while (i < t.size() && (t[i] == ' ' || IsTagBlank(t[i]))) ++i;
    };
    // A space, ">" or, when asked, "=" ends a word, while tabs and line breaks inside it are
    // dropped without ending it.
    auto word = [&](bool stopAtEquals) {
        std::string w;
        while (i < t.size() && t[i] != ' ' && t[i] != '>' && !(stopAtEquals && t[i] == '=')) {
            if (!IsTagBlank(t[i])) w += t[i];
            ++i;
        }
        return w;
    };
    skipSpaces();
    std::string name = word(true);
    if (!name.empty() && name[0] == '/') {
        tag.closing = true;
        name.erase(0, 1);
    }
    tag.name = TipLower(name);
    if (i < t.size() && t[i] == '=') {
        ++i;
        skipSpaces();
        tag.hasValue = true;
        tag.value = word(false);
    }
    // At most three attributes are kept; the search for ">" below skips the rest. In "bmp=5 cx=16
    // mask>" the name is bmp, its value 5, and the attributes are cx with 16 and mask with an
    // empty value.
    for (int n = 0; n < 3; ++n) {
        skipSpaces();
        if (i >= t.size() || t[i] == '>') break;
        std::string an = TipLower(word(true));
        std::string av;
        if (i < t.size() && t[i] == '=') {
            ++i;
            skipSpaces();
            av = word(false);
        }
        tag.attrs.emplace_back(an, av);
    }
    const size_t end = t.find('>', i);
    return end == std::string::npos ? t.size() : end + 1;
}

}  // namespace

// Follows C's prefixes and stops at the first character that is no digit of the base: "0x1F" is
// 31, "010" is 8, "08" is 0 and an empty text is 0. The percent flag is set only when "%" comes
// right where the digits stop, as in "50%".
unsigned long ParseMarkupNumber(const std::string& text, bool* percent) {
    size_t i = 0;
    int base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (!text.empty() && text[0] == '0') {
        base = 8;
    }
    unsigned long v = 0;
    for (; i < text.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (d < 0 || d >= base) break;
        v = v * base + d;
    }
    if (percent) *percent = i < text.size() && text[i] == '%';
    return v;
}

CTooltipMarkup::CTooltipMarkup() {
    static const COLORREF kFirst[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                        0x008080, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF,
                                        0xFF00FF, 0x00FFFF, 0xC0C0C0, 0xFFFFFF};
    std::copy(std::begin(kFirst), std::end(kFirst), m_palette.begin());
    // Nothing sets entry 16; it reads as black.
    m_palette[16] = 0x000000;
    m_palette[17] = 0x000000;
    m_palette[18] = m_palette[19] = m_palette[20] = 0xE1FFFF;
    m_palette[21] = 0xEE0000;
    m_palette[22] = 0x8B1A55;
    m_palette[23] = 0x0000FF;
    m_palette[24] = 0x808080;
    m_palette[25] = 0x000000;
}

wxSize CTooltipMarkup::Draw(ITextMeasurer& measurer, IMarkupPainter& painter, const wxRect& rect,
                            const std::string& text, bool measure) {
    if (text.empty()) {
        if (measure) m_lineWidths.clear(), m_lineHeights.clear();
        return {0, 0};
    }
    CTextFont font = m_baseFont;
    measurer.SetFont(m_baseFont);
    // The height of an empty line and the least height of any other.
    const int baseHeight = measurer.GetLineHeight();
    const int tabStep = 4 * m_baseAvgCharWidth;
    enum { kLeft, kCentre, kRight } align = kLeft;
    COLORREF color = m_palette[17], background = m_palette[18];
    bool opaque = false;
    int x = rect.x, lineTop = rect.y, line = 0, widest = 0, percent = 0;
    bool lineStarted = false;
    std::vector<int> percents;
    if (measure) {
        m_lineWidths.clear();
        m_lineHeights.clear();
    }
    // The fallback covers a line that the measuring pass did not record.
    auto storedHeight = [&]() {
        return line < static_cast<int>(m_lineHeights.size()) ? m_lineHeights[line] : baseHeight;
    };
    int lineHeight = measure ? baseHeight : storedHeight();
    // Runs before the first text or picture drawn on a line, so an alignment tag after that acts
    // from the next line on. With a rectangle 200 wide, a line of 80 starts at 60 when centred and
    // at 120 when right-aligned.
    auto startLine = [&] {
        if (measure || lineStarted) return;
        lineStarted = true;
        const int w = line < static_cast<int>(m_lineWidths.size()) ? m_lineWidths[line] : 0;
        if (align == kCentre) x = rect.x + (rect.width - w) / 2;
        if (align == kRight) x = rect.GetRight() + 1 - w;
    };
    auto endLine = [&](int times) {
        if (measure) {
            m_lineWidths.push_back(x - rect.x);
            widest = std::max(widest, x - rect.x);
            m_lineHeights.push_back(lineHeight);
            percents.push_back(percent);
        }
        // A repeated break moves down several times but records one line: three breaks after a 12
        // pixel line move 36 down, and the line numbers still agree between the passes.
        lineTop = Place(lineTop + 1ll * lineHeight * times);
        ++line;
        percent = 0;
        x = rect.x;
        lineStarted = false;
        lineHeight = measure ? baseHeight : storedHeight();
    };
    auto tab = [&](int steps) {
        // Reaching the next stop uses up one step. With stops every 24, two steps from 30 go to 48
        // and then 72; one step from exactly 24 goes to 48.
        if ((x - rect.x) % tabStep != 0) {
            x = rect.x + ((x - rect.x) / tabStep + 1) * tabStep;
            --steps;
        }
        x = Place(x + 1ll * std::max(0, steps) * tabStep);
    };
    std::string run;
    auto flush = [&] {
        if (run.empty()) return;
        measurer.SetFont(font);
        const int w = measurer.GetTextWidth(run);
        if (measure) {
            lineHeight = std::max(lineHeight, measurer.GetLineHeight());
        } else {
            startLine();
            // Sets the text at the line's bottom by the base font's height: beside a 32 pixel
            // picture with a base height of 12 it starts 20 down.
            painter.DrawText(x, lineTop + lineHeight - baseHeight, run, font, color, opaque,
                             background);
        }
        x = Place(1ll * x + w);
        run.clear();
    };
    auto picture = [&](bool icon, const CTag& tag) {
        const UINT id = static_cast<UINT>(ParseMarkupNumber(tag.value));
        const std::string* cx = tag.Attr("cx");
        const std::string* cy = tag.Attr("cy");
        const std::string* mask = tag.Attr("mask");
        // Limited before the cast, so that a huge number cannot turn negative as an int. A missing
        // attribute gives 0, which asks for the natural size.
        auto side = [](const std::string* v) {
            return v ? static_cast<int>(std::min<unsigned long>(ParseMarkupNumber(*v), kMaxPlace))
                     : 0;
        };
        const wxSize given = painter.GetPictureSize(icon, id, side(cx), side(cy));
        const wxSize size(Place(given.GetWidth()), Place(given.GetHeight()));
        if (size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
        if (measure) {
            lineHeight = std::max(lineHeight, size.GetHeight());
        } else {
            startLine();
            COLORREF key = 0xFF00FF;
            // A mask attribute without a value keeps the default key colour above.
            if (mask && !mask->empty()) key = static_cast<COLORREF>(ParseMarkupNumber(*mask));
            painter.DrawPicture(icon, id, x, lineTop + lineHeight - size.GetHeight(), size,
                                mask != nullptr, key);
        }
        x = Place(1ll * x + size.GetWidth());
    };
    auto count = [](const CTag& tag) {
        const unsigned long n = tag.hasValue ? ParseMarkupNumber(tag.value) : 1;
        // A count of 0 acts as 1, and 1000 is the most that one tag can ask for.
        return static_cast<int>(std::clamp<unsigned long>(n, 1, 1000));
    };
    auto paletteEntry = [&](const CTag& tag, COLORREF def, COLORREF current) {
        if (tag.closing || !tag.hasValue) return def;
        const unsigned long n = ParseMarkupNumber(tag.value);
        // A number past the palette's end leaves the current colour as it was, while a closing tag
        // or one without a value returns to the default.
        return n < m_palette.size() ? m_palette[n] : current;
    };

    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Dropped, so "\r\n" makes one line break.
        if (c == '\r') {
            ++i;
        } else if (c == '\n') {
            flush();
            endLine(1);
            ++i;
        } else if (c == '\t') {
            flush();
            tab(1);
            // A doubled "<" stands for one literal "<". A single one at the very end of the text
            // falls through to the last branch and is also kept as text.
            ++i;
        } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '<') {
            run += '<';
            i += 2;
        } else if (c == '<' && i + 1 < text.size()) {
            // The pending run belongs to the state before the tag, so it has to go out before a
            // tag changes font, colour or position.
            flush();
            CTag tag;
            i = ReadTag(text, i + 1, tag);
            const std::string& n = tag.name;
            if (n == "b") {
                // A base weight of 400 becomes 800, and 700 is held at 900.
                font.weight =
                    tag.closing ? m_baseFont.weight : std::min(900, 2 * m_baseFont.weight);
            } else if (n == "i") {
                font.italic = !tag.closing;
            } else if (n == "u") {
                font.underline = !tag.closing;
            } else if (n == "s") {
                font.strikeOut = !tag.closing;
            } else if (n == "br" && !tag.closing) {
                endLine(count(tag));
            } else if (n == "t" && !tag.closing) {
                tab(count(tag));
            } else if (n == "ct") {
                color = tag.closing || !tag.hasValue
                            ? m_palette[17]
                            : static_cast<COLORREF>(ParseMarkupNumber(tag.value));
            } else if (n == "cti") {
                color = paletteEntry(tag, m_palette[17], color);
            } else if (n == "cb" || n == "cbi") {
                if (tag.closing) {
                    opaque = false;
                } else {
                    opaque = true;
                    background =
                        n == "cb"
                            ? (tag.hasValue ? static_cast<COLORREF>(ParseMarkupNumber(tag.value))
                                            : m_palette[18])
                            : paletteEntry(tag, m_palette[18], background);
                }
            } else if (n == "al" || n == "al_l") {
                align = kLeft;
            } else if (n == "al_c") {
                align = kCentre;
            } else if (n == "al_r") {
                align = kRight;
            } else if (n == "hr" && !tag.closing) {
                bool isPercent = false;
                const int v = tag.hasValue ? static_cast<int>(std::min<unsigned long>(
                                                 ParseMarkupNumber(tag.value, &isPercent), 100000))
                                           : 100;
                // While measuring, the widest line is not known yet, so percentages are only added
                // up for the line. While drawing they are taken from the rectangle's width, which
                // should be the measured one.
                if (isPercent) {
                    if (measure) {
                        percent = Place(1ll * percent + v);
                    } else {
                        const int len = TipMulDiv(rect.width, v, 100);
                        painter.DrawRule(x, x + len, lineTop + lineHeight / 2, color);
                        x = Place(1ll * x + len);
                    }
                } else {
                    if (!measure) painter.DrawRule(x, x + v, lineTop + lineHeight / 2, color);
                    x = Place(1ll * x + v);
                }
            } else if ((n == "icon" || n == "bmp") && !tag.closing && tag.hasValue) {
                picture(n == "icon", tag);
            }
            // img and ilst name image lists that are never filled; unknown
            // tags are dropped.
        } else {
            run += c;
            ++i;
        }
    }
    flush();
    // The last line has no break of its own. A text that ends in a line break thus counts one
    // more, empty line.
    endLine(1);
    if (!measure) return {0, 0};
    // Now that the widest line is known, percentage rules get their share, so alignment counts
    // them: with 200 as the widest, a line of 40 plus a 50% rule becomes 140.
    for (size_t l = 0; l < m_lineWidths.size(); ++l)
        m_lineWidths[l] = Place(1ll * m_lineWidths[l] + TipMulDiv(percents[l], widest, 100));
    return {widest, lineTop - rect.y};
}
