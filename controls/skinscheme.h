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
// A colour of the scheme for a text of its own (a mark-up colour, an item's
// colour): unchanged in the light scheme and wherever it is readable
// already; in the dark one the same hue made lighter until it reads on the
// ground.
COLORREF SchemeTextColor(const CSkinScheme& scheme, COLORREF text, COLORREF ground);
// The same picture for the dark scheme: every pixel's lightness turned
// round (light grounds become dark ones) with its hue and saturation kept;
// pixels of the key colour of a shaped picture stay as they are. Data is
// RGB, three bytes a pixel.
void DarkenPicture(unsigned char* rgb, std::size_t pixels, COLORREF keepKey = 0xFFFFFFFF);
