// A dot-matrix LED panel: green dots on a navy ground, one 12 x 12 dot cell
// per character, drawn from the program's 12 x 12 glyph table (GB2312
// order, resource "HZKFONT" 201). ASCII is turned into its full-width forms
// first, so that every character has a glyph.
#pragma once

#include <wx/window.h>

#include <string>
#include <vector>

#include "platform/resourcemodule.h"
#include "platform/wintypes.h"

// The code-page-936 bytes the panel draws for a UTF-8 text: printable ASCII
// becomes 0xA3 followed by the code + 0x80, except the blank (0xA1A1), "$"
// (0xA1E7, since 0xA3A4 is the yen sign), "~" (0xA1AB) and "^" (0xA6E4);
// control characters are kept as they are; everything else is converted to
// code page 936 (a character it lacks becomes "?", which is then full width).
std::string ConvertLedText(const std::string& utf8);

// Where the glyph of the pair (b1, b2) starts in the table, or -1 when any
// of its 24 bytes would lie past the table's end. The differences from 0xA1
// are taken modulo 256, as the table's own arithmetic does.
long LedGlyphOffset(unsigned char b1, unsigned char b2, size_t tableSize);

struct CLedDot {
    int x = 0, y = 0;  // top-left corner of the 2 x 2 square
    bool lit = false;
};
// Every dot of the converted text with its first cell at (x, y): 144 per
// character (the glyph's bit set: lit), cells 38 pixels apart, dots 3 apart
// starting one pixel up and left of the cell. A lone byte at the end ends
// the text; a glyph outside the table is all dark. Nothing without a table.
std::vector<CLedDot> ComputeLedDots(const std::string& bytes, const CResourceBlock& table, int x,
                                    int y);

class CLedDisplay : public wxWindow {
public:
    static constexpr COLORREF kGroundColor = 0x800000;
    static constexpr COLORREF kLitColor = 0x00FF00;
    static constexpr COLORREF kDarkColor = 0x000000;
    static constexpr int kCellPitch = 38;

    CLedDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // The table stays owned by whoever loaded it.
    void SetGlyphTable(const CResourceBlock& glyphs) { m_glyphs = glyphs; }
    // Stores the converted text and repaints.
    void SetLedText(const std::string& text);
    const std::string& GetLedBytes() const { return m_text; }
    void DrawLedText(int x, int y, wxDC& dc) const;

private:
    void OnPaint(wxPaintEvent&);

    CResourceBlock m_glyphs;
    std::string m_text;
};
