/*
 * Turns text into two-byte code-page-936 characters and paints each one as a 12 x 12 grid of
 * square dots. SetLedText converts the text once and stores the bytes; each paint then computes
 * the dots afresh from those bytes and the glyph table, so a table set later counts from the next
 * paint. The conversion and the dot arithmetic are free functions that need no window. The bytes
 * are read strictly in pairs, which is why ASCII is widened before it is stored.
 */
#include "controls/progress/leddisplay.h"

#include <wx/dcbuffer.h>

#include <algorithm>

#include "controls/art/colorhelpers.h"
#include "platform/codepage.h"

namespace {

// A glyph is 12 rows of two bytes, with the low four bits of the second byte unused.
constexpr int kGlyphBytes = 24;
constexpr int kGlyphsPerRow = 94;

// The length of the UTF-8 sequence that starts with the byte (1 for a byte
// that starts none).
size_t SequenceLength(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// Appends the full-width pair of one ASCII byte. "A" (0x41), for instance, becomes 0xA3 0xC1.
void AppendFullWidth(std::string& out, unsigned char c) {
    auto pair = [&](unsigned char a, unsigned char b) {
        out.push_back(static_cast<char>(a));
        out.push_back(static_cast<char>(b));
    };
    if (c == ' ')
        pair(0xA1, 0xA1);
    else if (c == '$')
        pair(0xA1, 0xE7);
    else if (c == '~')
        pair(0xA1, 0xAB);
    else if (c == '^')
        pair(0xA6, 0xE4);
    else if (c > ' ' && c < 0x7F)
        pair(0xA3, static_cast<unsigned char>(c + 0x80));
    else
        out.push_back(static_cast<char>(c));
}

}  // namespace

std::string ConvertLedText(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            AppendFullWidth(out, c);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text is shortened to the bytes that are there, so i
        // stops exactly at the end.
        const size_t n = std::min(SequenceLength(c), utf8.size() - i);
        const std::string gbk = Utf8ToGbk(utf8.substr(i, n));
        for (unsigned char b : gbk) {
            // What the code page cannot hold comes back as ASCII.
            if (b < 0x80)
                AppendFullWidth(out, b);
            else
                out.push_back(static_cast<char>(b));
        }
        i += n;
    }
    return out;
}

// For the pair 0xB0 0xA1 the row is 15 and the column 0, so the offset is 15 * 94 * 24 = 33840.
// The casts wrap differences below zero to large positive values, so the offset cannot be negative
// and the size check catches those past the end.
long LedGlyphOffset(unsigned char b1, unsigned char b2, size_t tableSize) {
    const long row = static_cast<unsigned char>(b1 - 0xA1);
    const long col = static_cast<unsigned char>(b2 - 0xA1);
    const long offset = (row * kGlyphsPerRow + col) * kGlyphBytes;
    if (static_cast<size_t>(offset) + kGlyphBytes > tableSize) return -1;
    return offset;
}

std::vector<CLedDot> ComputeLedDots(const std::string& bytes, const CResourceBlock& table, int x,
                                    int y) {
    std::vector<CLedDot> dots;
    if (!table) return dots;
    // i steps over byte pairs while k counts cells, which sets the left edge of each.
    for (size_t i = 0, k = 0; i + 1 < bytes.size(); i += 2, ++k) {
        const long offset = LedGlyphOffset(static_cast<unsigned char>(bytes[i]),
                                           static_cast<unsigned char>(bytes[i + 1]), table.size);
        const unsigned char* glyph = offset < 0 ? nullptr : table.data + offset;
        const int left = x + CLedDisplay::kCellPitch * static_cast<int>(k);
        for (int r = 0; r < 12; ++r) {
            for (int c = 0; c < 12; ++c) {
                CLedDot dot;
                dot.x = left + 3 * c - 1;
                dot.y = y + 3 * r - 1;
                if (glyph) {
                    // The first byte holds columns 0 to 7 from its highest bit down, the second
                    // columns 8 to 11. Row 2, column 9 is byte 5, mask 0x40.
                    const unsigned char b = glyph[r * 2 + (c < 8 ? 0 : 1)];
                    dot.lit = (b & (0x80 >> (c < 8 ? c : c - 8))) != 0;
                }
                dots.push_back(dot);
            }
        }
    }
    return dots;
}

CLedDisplay::CLedDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE) {
    // wxAutoBufferedPaintDC requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CLedDisplay::OnPaint, this);
}

void CLedDisplay::SetLedText(const std::string& text) {
    m_text = ConvertLedText(text);
    Refresh(true);
}

void CLedDisplay::DrawLedText(int x, int y, wxDC& dc) const {
    const std::vector<CLedDot> dots = ComputeLedDots(m_text, m_glyphs, x, y);
    if (dots.empty()) return;
    const wxBrush lit(ToWxColour(kLitColor)), dark(ToWxColour(kDarkColor));
    // Without an outline, the brush colour fills the whole 2 x 2 square.
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (const CLedDot& d : dots) {
        dc.SetBrush(d.lit ? lit : dark);
        dc.DrawRectangle(d.x, d.y, 2, 2);
    }
}

void CLedDisplay::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(ToWxColour(kGroundColor)));
    dc.Clear();
    DrawLedText(0, 0, dc);
}
