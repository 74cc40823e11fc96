/*
 * Shifts COLORREF channels one by one; a channel without room for the whole step is kept, not
 * clamped.
 */
#include "controls/art/colorhelpers.h"

namespace {

// With step 10, 245 becomes 255 but 246 stays 246.
int Lighter(int channel, int step) {
    return channel + step > 255 ? channel : channel + step;
}

int Darker(int channel, int step) {
    return channel < step ? channel : channel - step;
}

}  // namespace

COLORREF LightenColor(COLORREF c, BYTE step) {
    return RGB(Lighter(GetRValue(c), step), Lighter(GetGValue(c), step),
               Lighter(GetBValue(c), step));
}

COLORREF DarkenColor(COLORREF c, BYTE step) {
    return RGB(Darker(GetRValue(c), step), Darker(GetGValue(c), step), Darker(GetBValue(c), step));
}
