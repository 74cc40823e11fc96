/*
 * Supplies the colours the skinned controls paint with and the arithmetic that adapts other
 * colours to a ground. GetSkinScheme asks for the desktop's appearance at each call and returns
 * one of two static schemes. ReadableTextColor and DarkenSchemeColor convert a colour to hue,
 * saturation and lightness, change the lightness alone and convert back. ContrastRatio is the
 * common measure: it decides whether a ground counts as dark and when a text has been lifted
 * enough.
 */
#include "controls/skin/skinscheme.h"

#include <wx/settings.h>

#include <algorithm>
#include <cmath>

#include "controls/art/colorhelpers.h"

namespace {

struct CHsl {
    double h = 0, s = 0, l = 0;
};

// Results lie in 0 to 1, the hue as a fraction of a turn. A grey returns early with hue and
// saturation 0, as d would be a zero divisor. Pure blue gives lightness 0.5, saturation 1 and hue
// 4 / 6.
CHsl ToHsl(double r, double g, double b) {
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    CHsl c;
    c.l = (hi + lo) / 2;
    const double d = hi - lo;
    if (d <= 0) return c;
    c.s = c.l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
    if (hi == r)
        c.h = (g - b) / d + (g < b ? 6 : 0);
    else if (hi == g)
        c.h = (b - r) / d + 2;
    else
        c.h = (r - g) / d + 4;
    c.h /= 6;
    return c;
}

// FromHsl passes a hue shifted by a third of a turn at most, so one correction brings t back into
// 0 to 1.
double HueChannel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

void FromHsl(const CHsl& c, double& r, double& g, double& b) {
    if (c.s <= 0) {
        r = g = b = c.l;
        return;
    }
    // q is the highest channel and p the lowest: lightness 0.5 with saturation 1 gives 1 and 0.
    const double q = c.l < 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
    const double p = 2 * c.l - q;
    r = HueChannel(p, q, c.h + 1.0 / 3);
    g = HueChannel(p, q, c.h);
    b = HueChannel(p, q, c.h - 1.0 / 3);
}

BYTE ToByte(double v) {
    return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

double Linear(BYTE channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(COLORREF c) {
    return 0.2126 * Linear(GetRValue(c)) + 0.7152 * Linear(GetGValue(c)) +
           0.0722 * Linear(GetBValue(c));
}

}  // namespace

// The fixed colours are set once, but the system's are read again at each call, so the object is
// not const and a reference already held shows the new values too.
const CSkinScheme& GetLightSkinScheme() {
    static CSkinScheme s = [] {
        CSkinScheme l;
        l.dark = false;
        l.ground = 0x00FFFFFF;
        l.groundOdd = 0x00F6F5F5;
        l.grid = 0x00ECECEC;
        l.groupText = 0x00AC7A64;
        l.groupBarSelected = 0x000000C0;
        l.treeLines = 0x00A0A0A0;
        l.buttonFrame = 0x00B09B91;
        l.buttonFace = 0x00FFFFFF;
        l.buttonSign = 0x005C3E2E;
        l.headerTop = 0x00FEFCFB;
        l.headerBottom = 0x00F1E8E3;
        l.headerLine = 0x00D6C4B9;
        l.headerPressed = 0x00EEDFD6;
        l.headerSortMark = 0x00A67F6A;
        l.dialogGround = 0x00FFFFFF;
        return l;
    }();
    // The system's text and face, as they were before there were schemes.
    s.text = s.headerText = s.dialogText = GetSysColor(wxSYS_COLOUR_WINDOWTEXT);
    s.selectionInactive = GetSysColor(wxSYS_COLOUR_BTNFACE);
    return s;
}

const CSkinScheme& GetDarkSkinScheme() {
    static const CSkinScheme s = [] {
        CSkinScheme d;
        d.dark = true;
        d.ground = 0x00221F1E;
        d.groundOdd = 0x002B2726;
        d.text = 0x00E8E8E8;
        d.selectionInactive = 0x0048403C;
        d.grid = 0x003A3533;
        d.groupText = 0x00E8AE8F;
        d.groupBarSelected = 0x006B6BFF;
        d.treeLines = 0x007C7470;
        d.buttonFrame = 0x00A6938A;
        d.buttonFace = 0x00342E2B;
        d.buttonSign = 0x00EADED8;
        d.headerTop = 0x00443D3A;
        d.headerBottom = 0x00352F2C;
        d.headerLine = 0x00645A55;
        d.headerPressed = 0x00584D48;
        d.headerText = 0x00ECECEC;
        d.headerSortMark = 0x00D8B09A;
        d.dialogGround = 0x002C2420;
        d.dialogText = 0x00E6E6E6;
        return d;
    }();
    return s;
}

const CSkinScheme& GetSkinScheme() {
    return wxSystemSettings::GetAppearance().IsDark() ? GetDarkSkinScheme() : GetLightSkinScheme();
}

// The order of a and b does not matter. The 0.05 keeps black from dividing by zero; white on black
// gives 1.05 / 0.05 = 21.
double ContrastRatio(COLORREF a, COLORREF b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF SchemeTextColor(const CSkinScheme& scheme, COLORREF text, COLORREF ground) {
    return scheme.dark ? ReadableTextColor(text, ground) : text;
}

// The loop measures the rounded colour it will return, not the exact one. It ends at white or
// black even if kLiftedContrast is out of reach: on the grey 128, 128, 128 a text can darken to
// black and still get only about 5.3.
COLORREF ReadableTextColor(COLORREF text, COLORREF ground) {
    if (ContrastRatio(text, ground) >= kLiftedContrast) return text;
    const bool lighter = IsDarkColor(ground);
    CHsl c = ToHsl(GetRValue(text) / 255.0, GetGValue(text) / 255.0, GetBValue(text) / 255.0);
    COLORREF out = text;
    while ((lighter ? c.l < 1 : c.l > 0) && ContrastRatio(out, ground) < kLiftedContrast) {
        c.l = std::clamp(c.l + (lighter ? 0.02 : -0.02), 0.0, 1.0);
        double r, g, b;
        FromHsl(c, r, g, b);
        out = RGB(ToByte(r), ToByte(g), ToByte(b));
    }
    return out;
}

// Works in place on pixels * 3 bytes. Key pixels must keep their exact value for a later
// comparison with the key to match. The default keepKey cannot equal an RGB() value, whose top
// byte is 0.
void DarkenPicture(unsigned char* rgb, std::size_t pixels, COLORREF keepKey) {
    for (size_t i = 0; i < pixels; ++i, rgb += 3) {
        if (keepKey != 0xFFFFFFFF && RGB(rgb[0], rgb[1], rgb[2]) == keepKey) continue;
        const COLORREF dark = DarkenSchemeColor(RGB(rgb[0], rgb[1], rgb[2]));
        rgb[0] = GetRValue(dark);
        rgb[1] = GetGValue(dark);
        rgb[2] = GetBValue(dark);
    }
}

// Lightness 1 becomes 0.1 and 0 becomes 0.9. The range shrinks, so a second pass does not restore
// the colour: 0.1 becomes 0.82, not 1.
COLORREF DarkenSchemeColor(COLORREF colour) {
    CHsl c = ToHsl(GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
    // Turned round into the dark range: the lightest ground becomes a dark
    // one, never quite black, and dark strokes become light.
    c.l = 0.1 + (1 - c.l) * 0.8;
    double r, g, b;
    FromHsl(c, r, g, b);
    return RGB(ToByte(r), ToByte(g), ToByte(b));
}

// The two ratios are equal at a luminance of about 0.18, so a ground counts as dark well below
// half luminance.
bool IsDarkColor(COLORREF ground) {
    return ContrastRatio(ground, 0x00FFFFFF) > ContrastRatio(ground, 0x00000000);
}

// The values are matched to CControlPalette's fields by position, so both must keep the same
// order.
CControlPalette SystemPalette() {
    return {GetSysColor(wxSYS_COLOUR_BTNFACE),      GetSysColor(wxSYS_COLOUR_BTNTEXT),
            GetSysColor(wxSYS_COLOUR_WINDOWTEXT),   GetSysColor(wxSYS_COLOUR_GRAYTEXT),
            GetSysColor(wxSYS_COLOUR_BTNHIGHLIGHT), GetSysColor(wxSYS_COLOUR_3DLIGHT),
            GetSysColor(wxSYS_COLOUR_BTNSHADOW),    GetSysColor(wxSYS_COLOUR_3DDKSHADOW)};
}

CControlPalette LightArtPalette() {
    return LightArtPalette(GetSkinScheme());
}

CControlPalette LightArtPalette(const CSkinScheme& scheme) {
    if (!scheme.dark) return SystemPalette();
    return {0x00F0F0F0, 0x00000000, 0x00000000, 0x006D6D6D,
            0x00FFFFFF, 0x00E3E3E3, 0x00A0A0A0, 0x00696969};
}

// The fixed light palette comes back only for a light ground under the dark scheme; the other
// combinations give the system's colours.
CControlPalette PaletteOn(bool darkGround) {
    return darkGround ? SystemPalette() : LightArtPalette();
}
