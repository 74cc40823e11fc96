// The mark-up engine of the mark-up tooltip (pptooltip.h): its small tag
// language laid out against a text measurer and drawn through a painter, so
// that it runs without a window or a display.
//
// Tags (names in any case, "/name" closes): b i u s; br=n; t=n (tab steps
// of four average character widths); ct=colour, cti=palette index, cb=,
// cbi= (text background); al, al_l, al_c, al_r (alignment of the lines that
// start after it); hr=n or hr=n% (a rule; "hr" alone is 100 pixels);
// icon=id cx= cy=, bmp=id mask= cx= cy= (program resources); img= and ilst=
// (image lists the program never fills: nothing drawn). Numbers read as
// unsigned with automatic base (0x hexadecimal, leading 0 octal). "<<" is
// a "<", a line feed acts as br and a tab as t; carriage returns are skipped.
// The mark-up is made by the program; outside text must be escaped first.
#pragma once

#include <wx/gdicmn.h>

#include <array>
#include <string>
#include <vector>

#include "controls/markup/textmeasurer.h"
#include "platform/wintypes.h"

// What the mark-up engine draws with; the tests record it.
class IMarkupPainter {
public:
    virtual ~IMarkupPainter() = default;
    virtual void DrawText(int x, int y, const std::string& text, const CTextFont& font,
                          COLORREF color, bool opaque, COLORREF background) = 0;
    virtual void DrawRule(int x0, int x1, int y, COLORREF color) = 0;
    // Pictures of the icon= and bmp= tags: the size (0 x 0 when the resource
    // is missing) and the drawing. cx or cy 0 takes the picture's own size.
    virtual wxSize GetPictureSize(bool icon, UINT id, int cx, int cy) = 0;
    virtual void DrawPicture(bool icon, UINT id, int x, int y, const wxSize& size, bool masked,
                             COLORREF mask) = 0;
};

// Reads a number as strtoul with base 0 does; stops at the first character
// that does not fit. *percent tells whether a "%" follows the digits.
unsigned long ParseMarkupNumber(const std::string& text, bool* percent = nullptr);

class CTooltipMarkup {
public:
    // The palette's fixed colours; the system's entries (17 to 20, 24, 25)
    // start as the usual tooltip colours until the window sets its own.
    CTooltipMarkup();

    // Measuring fills the line arrays and returns the size (widest line,
    // total height); drawing uses the arrays of the last measuring pass of
    // the same text. Places and sizes stop at 2^28 pixels, however many tags
    // add to them.
    wxSize Draw(ITextMeasurer& measurer, IMarkupPainter& painter, const wxRect& rect,
                const std::string& text, bool measure);
    const std::vector<int>& GetLineWidths() const { return m_lineWidths; }
    const std::vector<int>& GetLineHeights() const { return m_lineHeights; }

    // The 26 colours of cti= and cbi=; entry 17 text, 18 background,
    // 24 shadow, 25 border.
    std::array<COLORREF, 26> m_palette;
    CTextFont m_baseFont = GetDialogTextFont();
    int m_baseAvgCharWidth = 6;  // of the base font, for tab steps

private:
    std::vector<int> m_lineWidths, m_lineHeights;
};
