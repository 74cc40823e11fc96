/*
 * Turns dialog-unit rectangles into pixels at 96 dots per inch and, given a window, at its
 * display's scale.
 */
#include "controls/placement/dialoglayout.h"

#include <wx/window.h>

wxRect DialogUnitsToPixels(int x, int y, int cx, int cy) {
    // Half the divisor rounds to nearest: 50 gives 352 / 4 = 88.
    auto across = [](int v) { return (v * kDialogBaseUnitX + 2) / 4; };
    auto down = [](int v) { return (v * kDialogBaseUnitY + 4) / 8; };
    return wxRect(across(x), down(y), across(cx), down(cy));
}

wxRect DialogUnitsToWindowPixels(const wxWindow* window, int x, int y, int cx, int cy) {
    const wxRect r = DialogUnitsToPixels(x, y, cx, cy);
    if (!window) return r;
    return wxRect(window->FromDIP(r.GetPosition()), window->FromDIP(r.GetSize()));
}
