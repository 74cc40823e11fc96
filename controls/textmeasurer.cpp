/*
 * Measures text for layout, either through a wx device context with a real font or by plain
 * arithmetic that needs none, and builds the wx font for the first way.
 */
#include "controls/textmeasurer.h"

#include <wx/dc.h>
#include <wx/font.h>

#include "controls/wxtext.h"

void CDCTextMeasurer::SetFont(const CTextFont& font) {
    m_dc.SetFont(MakeWxFont(font));
}

int CDCTextMeasurer::GetTextWidth(const std::string& text) {
    if (text.empty()) return 0;
    wxCoord w = 0, h = 0;
    m_dc.GetTextExtent(WxFromUtf8(text), &w, &h);
    return w;
}

int CDCTextMeasurer::GetLineHeight() {
    return m_dc.GetCharHeight();
}

int CDCTextMeasurer::GetAscent() {
    wxFontMetrics fm = m_dc.GetFontMetrics();
    return fm.ascent;
}

// Widths go by character, not byte: at height 12 an ASCII letter adds 6, a two-byte letter adds 12
// at its lead byte and nothing at the second.
int CFixedTextMeasurer::GetTextWidth(const std::string& text) {
    int w = 0;
    for (unsigned char c : text) {
        if (c < 0x80)
            w += m_font.height / 2;
        else if ((c & 0xC0) == 0xC0)  // lead byte of a multi-byte character
            w += m_font.height;
    }
    return w;
}

wxFont MakeWxFont(const CTextFont& font) {
    wxFontInfo info(wxSize(0, font.height > 0 ? font.height : 1));
    info.FaceName(WxFromUtf8(font.face))
        .Weight(font.weight)
        .Italic(font.italic)
        .Underlined(font.underline)
        .Strikethrough(font.strikeOut);
    return wxFont(info);
}

CTextFont GetDialogTextFont() {
    return CTextFont{};
}
