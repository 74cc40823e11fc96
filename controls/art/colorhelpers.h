// Colour helpers of the owner-painted controls: the step-lighter and
// step-darker shades, and the crossing between COLORREF values and wx.
#pragma once

#include <wx/colour.h>
#include <wx/settings.h>

#include "platform/wintypes.h"

// Each of red, green and blue grows by step, except a channel that would
// pass 255, which stays as it is.
COLORREF LightenColor(COLORREF color, BYTE step);
// Each channel shrinks by step, except a channel smaller than step.
COLORREF DarkenColor(COLORREF color, BYTE step);

inline wxColour ToWxColour(COLORREF c) {
    return wxColour(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline COLORREF FromWxColour(const wxColour& c) {
    return RGB(c.Red(), c.Green(), c.Blue());
}
// The system colour as a COLORREF.
inline COLORREF GetSysColor(wxSystemColour index) {
    return FromWxColour(wxSystemSettings::GetColour(index));
}
