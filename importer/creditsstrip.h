// The about box's credits as plain values: the line format ("B:" picture,
// "S:" space, "FF:CC:text" with a font and a colour index), the tool's own
// lines, the strip's height, and the scroll offset that moves through it
// and carries over from one opening of the box to the next.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

struct CCreditLine {
    enum Kind { Bitmap, Space, Text };
    Kind kind = Text;
    std::string name;  // Bitmap: the picture's name
    int space = 0;     // Space: pixels
    int font = -1;     // Text: font index, -1 keeps the current one
    int colour = -1;   // Text: colour index, -1 keeps the current one
    std::string text;  // Text: from the seventh character on
};

// Reads one line. "S:" takes the decimal number from the third character
// on ("S:5:" is 5, a line without digits 0); a text line's indices are its
// first two and its fourth and fifth characters read as decimal numbers.
CCreditLine ParseCreditLine(const std::string& line);

// The tool's credits: one screenful of space (the clip height) first, the
// program's picture, two text lines, the messenger's picture, the contact
// and the web address, 30 pixels of space last.
std::vector<std::string> GetCreditLines(int clipHeight);

// The three fonts and seven colours of the credits (COLORREF).
struct CCreditFont {
    std::string face;
    int height;
    int weight;
    bool italic;
};
const std::vector<CCreditFont>& GetCreditFonts();
const std::vector<COLORREF>& GetCreditColours();

// What drawing needs to know of the pictures and fonts.
struct CCreditMetrics {
    std::function<int(const std::string& name)> bitmapHeight;  // 0 when missing
    std::function<int(int font)> lineHeight;
};
// The sum over the lines: a picture's height, a space's pixels, a text
// line's font line height (the current font's when its index is -1).
int GetStripHeight(const std::vector<CCreditLine>& lines, const CCreditMetrics& metrics);

// The scroll offset of every opening in one run of the tool.
class CCreditsScroll {
public:
    int GetOffset() const { return m_offset; }
    // One frame: offset += step; reaching the height it starts over at 0,
    // below 0 it goes to the height.
    void Step(int step, int stripHeight);

private:
    int m_offset = 0;
};
