/*
 * Turns colour text into a COLORREF. The constructor tries three forms in a fixed order: a comma
 * means decimal red, green and blue, a "#" means hexadecimal, and anything else is looked up as a
 * name in kColors. The first form that applies decides, with no second try as another one. Text
 * that yields no colour leaves m_color at its initial value. The static functions give the same
 * table by index, for callers that want to list the names.
 */
#include "controls/markup/htmlcolor.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Red is the lowest byte, so the values read backwards from the usual web notation: AliceBlue,
// #F0F8FF on the web, is 0xFFF8F0 here.
struct NamedColor {
    const char* name;
    COLORREF color;  // 0x00BBGGRR
};

// The CSS extended colour keywords with one spelling each for the grey names.
const NamedColor kColors[] = {
    {"AliceBlue", 0xFFF8F0},
    {"AntiqueWhite", 0xD7EBFA},
    {"Aqua", 0xFFFF00},
    {"Aquamarine", 0xD4FF7F},
    {"Azure", 0xFFFFF0},
    {"Beige", 0xDCF5F5},
    {"Bisque", 0xC4E4FF},
    {"Black", 0x000000},
    {"BlanchedAlmond", 0xCDEBFF},
    {"Blue", 0xFF0000},
    {"BlueViolet", 0xE22B8A},
    {"Brown", 0x2A2AA5},
    {"BurlyWood", 0x87B8DE},
    {"CadetBlue", 0xA09E5F},
    {"Chartreuse", 0x00FF7F},
    {"Chocolate", 0x1E69D2},
    {"Coral", 0x507FFF},
    {"CornflowerBlue", 0xED9564},
    {"Cornsilk", 0xDCF8FF},
    {"Crimson", 0x3C14DC},
    {"Cyan", 0xFFFF00},
    {"DarkBlue", 0x8B0000},
    {"DarkCyan", 0x8B8B00},
    {"DarkGoldenrod", 0x0B86B8},
    {"DarkGray", 0xA9A9A9},
    {"DarkGreen", 0x006400},
    {"DarkKhaki", 0x6BB7BD},
    {"DarkMagenta", 0x8B008B},
    {"DarkOliveGreen", 0x2F6B55},
    {"DarkOrange", 0x008CFF},
    {"DarkOrchid", 0xCC3299},
    {"DarkRed", 0x00008B},
    {"DarkSalmon", 0x7A96E9},
    {"DarkSeaGreen", 0x8FBC8F},
    {"DarkSlateBlue", 0x8B3D48},
    {"DarkSlateGray", 0x4F4F2F},
    {"DarkTurquoise", 0xD1CE00},
    {"DarkViolet", 0xD30094},
    {"DeepPink", 0x9314FF},
    {"DeepSkyBlue", 0xFFBF00},
    {"DimGray", 0x696969},
    {"DodgerBlue", 0xFF901E},
    {"FireBrick", 0x2222B2},
    {"FloralWhite", 0xF0FAFF},
    {"ForestGreen", 0x228B22},
    {"Fuchsia", 0xFF00FF},
    {"Gainsboro", 0xDCDCDC},
    {"GhostWhite", 0xFFF8F8},
    {"Gold", 0x00D7FF},
    {"Goldenrod", 0x20A5DA},
    {"Gray", 0x808080},
    {"Green", 0x008000},
    {"GreenYellow", 0x2FFFAD},
    {"Honeydew", 0xF0FFF0},
    {"HotPink", 0xB469FF},
    {"IndianRed", 0x5C5CCD},
    {"Indigo", 0x82004B},
    {"Ivory", 0xF0FFFF},
    {"Khaki", 0x8CE6F0},
    {"Lavender", 0xFAE6E6},
    {"LavenderBlush", 0xF5F0FF},
    {"LawnGreen", 0x00FC7C},
    {"LemonChiffon", 0xCDFAFF},
    {"LightBlue", 0xE6D8AD},
    {"LightCoral", 0x8080F0},
    {"LightCyan", 0xFFFFE0},
    {"LightGoldenrodYellow", 0xD2FAFA},
    {"LightGreen", 0x90EE90},
    {"LightGrey", 0xD3D3D3},
    {"LightPink", 0xC1B6FF},
    {"LightSalmon", 0x7AA0FF},
    {"LightSeaGreen", 0xAAB220},
    {"LightSkyBlue", 0xFACE87},
    {"LightSlateGray", 0x998877},
    {"LightSteelBlue", 0xDEC4B0},
    {"LightYellow", 0xE0FFFF},
    {"Lime", 0x00FF00},
    {"LimeGreen", 0x32CD32},
    {"Linen", 0xE6F0FA},
    {"Magenta", 0xFF00FF},
    {"Maroon", 0x000080},
    {"MediumAquamarine", 0xAACD66},
    {"MediumBlue", 0xCD0000},
    {"MediumOrchid", 0xD355BA},
    {"MediumPurple", 0xDB7093},
    {"MediumSeaGreen", 0x71B33C},
    {"MediumSlateBlue", 0xEE687B},
    {"MediumSpringGreen", 0x9AFA00},
    {"MediumTurquoise", 0xCCD148},
    {"MediumVioletRed", 0x8515C7},
    {"MidnightBlue", 0x701919},
    {"MintCream", 0xFAFFF5},
    {"MistyRose", 0xE1E4FF},
    {"Moccasin", 0xB5E4FF},
    {"NavajoWhite", 0xADDEFF},
    {"Navy", 0x800000},
    {"OldLace", 0xE6F5FD},
    {"Olive", 0x008080},
    {"OliveDrab", 0x238E6B},
    {"Orange", 0x00A5FF},
    {"OrangeRed", 0x0045FF},
    {"Orchid", 0xD670DA},
    {"PaleGoldenrod", 0xAAE8EE},
    {"PaleGreen", 0x98FB98},
    {"PaleTurquoise", 0xEEEEAF},
    {"PaleVioletRed", 0x9370DB},
    {"PapayaWhip", 0xD5EFFF},
    {"PeachPuff", 0xB9DAFF},
    {"Peru", 0x3F85CD},
    {"Pink", 0xCBC0FF},
    {"Plum", 0xDDA0DD},
    {"PowderBlue", 0xE6E0B0},
    {"Purple", 0x800080},
    {"Red", 0x0000FF},
    {"RosyBrown", 0x8F8FBC},
    {"RoyalBlue", 0xE16941},
    {"SaddleBrown", 0x13458B},
    {"Salmon", 0x7280FA},
    {"SandyBrown", 0x60A4F4},
    {"SeaGreen", 0x578B2E},
    {"Seashell", 0xEEF5FF},
    {"Sienna", 0x2D52A0},
    {"Silver", 0xC0C0C0},
    {"SkyBlue", 0xEBCE87},
    {"SlateBlue", 0xCD5A6A},
    {"SlateGray", 0x908070},
    {"Snow", 0xFAFAFF},
    {"SpringGreen", 0x7FFF00},
    {"SteelBlue", 0xB48246},
    {"Tan", 0x8CB4D2},
    {"Teal", 0x808000},
    {"Thistle", 0xD8BFD8},
    {"Tomato", 0x4763FF},
    {"Turquoise", 0xD0E040},
    {"Violet", 0xEE82EE},
    {"Wheat", 0xB3DEF5},
    {"White", 0xFFFFFF},
    {"WhiteSmoke", 0xF5F5F5},
    {"Yellow", 0x00FFFF},
    {"YellowGreen", 0x32CD9A},
};

// -1 also covers the terminating zero, which lets HexPair stop at the end of a string.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A pair of hexadecimal digits, read up to the first character that is none.
int HexPair(const char* p) {
    // "F0" gives 15 * 16 + 0 = 240, "7G" gives 7 and "G7" gives 0.
    int v = 0;
    for (int i = 0; i < 2; ++i) {
        int d = HexDigit(p[i]);
        if (d < 0) break;
        v = v * 16 + d;
    }
    return v;
}

// The remainder of a negative number is negative in C++, hence the added 256: -1 becomes 255. The
// outer remainder brings the others back into range: 300 gives 44, then 300 again, then 44.
int Mod256(long v) {
    return static_cast<int>(((v % 256) + 256) % 256);
}

}  // namespace

CHtmlColor::CHtmlColor(const char* text) {
    if (!text) return;
    // Tested first, so text holding both a comma and a "#" is read as decimal numbers.
    if (std::strchr(text, ',')) {
        const char* c1 = std::strchr(text, ',');
        const char* c2 = std::strchr(c1 + 1, ',');
        // Each number ends by itself at the next comma, and spaces before it are skipped. A part
        // without digits counts as 0, and so does a missing third part: "1,2" is red 1, green 2,
        // blue 0.
        long r = std::strtol(text, nullptr, 10);
        long g = std::strtol(c1 + 1, nullptr, 10);
        long b = c2 ? std::strtol(c2 + 1, nullptr, 10) : 0;
        // "255,128,0" gives 0x0080FF.
        m_color = RGB(Mod256(r), Mod256(g), Mod256(b));
        return;
    }
    if (std::strchr(text, '#')) {
        // The length of exactly 7 keeps all three pairs inside the string. "#FF8000" gives red
        // 255, green 128 and blue 0; a short form such as "#FFF" sets nothing. A wrong digit does
        // not refuse the text, it only cuts its own pair short.
        if (std::strlen(text) == 7 && text[0] == '#')
            m_color = RGB(HexPair(text + 1), HexPair(text + 3), HexPair(text + 5));
        return;
    }
    // The whole text must match, in upper or lower case; spaces around a name are not removed.
    for (const NamedColor& c : kColors) {
        if (strcasecmp(c.name, text) == 0) {
            m_color = c.color;
            return;
        }
    }
}

// Taken from the array itself, so a row added to the table is counted without another change.
std::size_t CHtmlColor::GetNameCount() {
    return sizeof(kColors) / sizeof(kColors[0]);
}

// The text belongs to the table and must not be freed; an index past the end gives a null pointer.
const char* CHtmlColor::GetName(std::size_t index) {
    return index < GetNameCount() ? kColors[index].name : nullptr;
}

// 0 past the end is also the value of Black, so a caller has to check the index against
// GetNameCount to tell them apart.
COLORREF CHtmlColor::GetNamedColor(std::size_t index) {
    return index < GetNameCount() ? kColors[index].color : 0;
}
