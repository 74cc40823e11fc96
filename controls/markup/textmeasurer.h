// Text measurement behind a small interface, so that wrapping and placement
// can be worked out (and tested) without a display.
#pragma once

#include <string>

#include "platform/wintypes.h"

class wxDC;
class wxFont;

// A font as the layout code sees it. The height is a positive pixel size
// (the character height); faces are the program's own names ("宋体").
struct CTextFont {
    std::string face = "宋体";
    int height = 12;
    int weight = 400;  // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool operator==(const CTextFont&) const = default;
};

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    virtual void SetFont(const CTextFont& font) = 0;
    // Width in pixels of a UTF-8 text in the current font.
    virtual int GetTextWidth(const std::string& text) = 0;
    // Height of one line and the ascent of the current font.
    virtual int GetLineHeight() = 0;
    virtual int GetAscent() = 0;
};

// Measures through a device context; the font is selected into it.
class CDCTextMeasurer : public ITextMeasurer {
public:
    explicit CDCTextMeasurer(wxDC& dc) : m_dc(dc) {}
    void SetFont(const CTextFont& font) override;
    int GetTextWidth(const std::string& text) override;
    int GetLineHeight() override;
    int GetAscent() override;

private:
    wxDC& m_dc;
};

// A fixed-advance measurer for tests: every ASCII character is half the font
// height wide, every other character the full height; a line is the font
// height tall, with an ascent of four fifths of it.
class CFixedTextMeasurer : public ITextMeasurer {
public:
    void SetFont(const CTextFont& font) override { m_font = font; }
    int GetTextWidth(const std::string& text) override {
        int w = 0;
        for (unsigned char c : text) {
            if (c < 0x80)
                w += m_font.height / 2;
            else if ((c & 0xC0) == 0xC0)  // lead byte of a multi-byte character
                w += m_font.height;
        }
        return w;
    }
    int GetLineHeight() override { return m_font.height; }
    int GetAscent() override { return m_font.height * 4 / 5; }
    const CTextFont& GetFont() const { return m_font; }

private:
    CTextFont m_font;
};

// The wx font for a layout font.
wxFont MakeWxFont(const CTextFont& font);
// The font the program's dialogs are laid out in: "宋体", 12 pixels.
inline CTextFont GetDialogTextFont() {
    return CTextFont{};
}
