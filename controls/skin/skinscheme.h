// The colours of the skinned controls (rows, headers, trees, the skinned
// dialogs' ground and mark-up texts) in one scheme that follows the
// desktop's appearance (wxSystemSettings::GetAppearance()). The light
// scheme keeps the program's own colours with the system's text; the dark
// one puts light text on dark grounds, so every text stays readable on its
// background under either kind of theme. Selections keep the system's
// highlight colours in both. Colours are COLORREF (0x00BBGGRR).
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

struct CSkinScheme {
    bool dark = false;
    // Lists and trees: the ground (even rows), odd rows, the text, the
    // ground of a selection without the focus, the lines between list rows.
    COLORREF ground, groundOdd, text, selectionInactive, grid;
    // The list's group rows: their text and underline, and the underline of
    // a selected group row.
    COLORREF groupText, groupBarSelected;
    // The tree: its connecting lines and the box of a node's button.
    COLORREF treeLines, buttonFrame, buttonFace, buttonSign;
    // The header: its gradient from top to bottom, the dividers, a pressed
    // column, the captions and the sort mark.
    COLORREF headerTop, headerBottom, headerLine, headerPressed, headerText, headerSortMark;
    // The skinned dialogs: the ground under their pictures and the default
    // text of their mark-up labels.
    COLORREF dialogGround, dialogText;
};

// The scheme of the desktop's appearance now.
const CSkinScheme& GetSkinScheme();
// The two schemes themselves. The light one reads the system's text colour.
const CSkinScheme& GetLightSkinScheme();
const CSkinScheme& GetDarkSkinScheme();

// The contrast ratio of two colours, 1 to 21, from their relative
// luminances as the accessibility guidelines define them.
double ContrastRatio(COLORREF a, COLORREF b);
// The smallest ratio body text needs to stay readable.
constexpr double kReadableContrast = 4.5;
// The contrast a colour is lifted to: the guidelines' enhanced level, for
// thin strokes drawn smooth lose some of a colour's contrast on the screen.
constexpr double kLiftedContrast = 7.0;
// A colour of the scheme for a text of its own (a mark-up colour, an item's
// colour): unchanged in the light scheme; in the dark one as
// ReadableTextColor makes it.
COLORREF SchemeTextColor(const CSkinScheme& scheme, COLORREF text, COLORREF ground);
// A text colour that reads on the ground: unchanged where it does already
// (kLiftedContrast); else the same hue made lighter on a dark ground, darker
// on a light one, until it does.
COLORREF ReadableTextColor(COLORREF text, COLORREF ground);
// The same picture for the dark scheme: every pixel's lightness turned
// round (light grounds become dark ones) with its hue and saturation kept;
// pixels of the key colour of a shaped picture stay as they are. Data is
// RGB, three bytes a pixel.
void DarkenPicture(unsigned char* rgb, std::size_t pixels, COLORREF keepKey = 0xFFFFFFFF);
// One colour as DarkenPicture turns it: the dark form of a ground a control
// fills for itself to match a light picture.
COLORREF DarkenSchemeColor(COLORREF colour);
// Whether a ground is dark: light text reads better on it than dark.
bool IsDarkColor(COLORREF ground);

// The colours the owner-drawn controls draw their captions and edges with:
// a button face, its text, a plain text, a disabled text, and the four
// shades of a raised edge from the lightest to the darkest.
struct CControlPalette {
    COLORREF face, text, windowText, grayText, highlight, light, shadow, darkShadow;
};
// The system's colours, which suit the system's own faces and grounds.
CControlPalette SystemPalette();
// The colours on the program's own light art (a gradient or face colour a
// button paints, a light picture, a light box): the system's in the light
// scheme, as they always were; in the dark one, whose system text is light,
// the classic light palette with its dark text.
CControlPalette LightArtPalette();
CControlPalette LightArtPalette(const CSkinScheme& scheme);
// The palette for a ground: the system's on a dark ground (the dark
// scheme's), the light art's on any other.
CControlPalette PaletteOn(bool darkGround);
