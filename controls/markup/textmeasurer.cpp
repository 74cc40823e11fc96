/*
 * Adapts a wx device context to the layout code's measuring interface and builds wx fonts from its
 * font description.
 */
#include "controls/markup/textmeasurer.h"

#include <wx/dc.h>
#include <wx/font.h>

#include "controls/markup/wxtext.h"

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

wxFont MakeWxFont(const CTextFont& font) {
    // A width of 0 lets the font keep its natural proportions; a height of zero or less becomes 1
    // pixel.
    wxFontInfo info(wxSize(0, font.height > 0 ? font.height : 1));
    info.FaceName(WxFromUtf8(font.face))
        .Weight(font.weight)
        .Italic(font.italic)
        .Underlined(font.underline)
        .Strikethrough(font.strikeOut);
    return wxFont(info);
}
