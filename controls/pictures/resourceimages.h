// Pictures the application object takes from the resource library at start:
// the emoticons and the shared icon lists.
#pragma once

#include <wx/imaglist.h>

#include <memory>
#include <vector>

#include "controls/pictures/imageholder.h"
#include "platform/resourcemodule.h"

constexpr UINT kFirstEmoticonId = 501;
constexpr UINT kLastEmoticonId = 570;
constexpr UINT kFirstIconId = 301;
constexpr UINT kLastIconId = 399;

// The emoticon pictures in id order, one holder per picture the library has
// (also when its picture could not be decoded); a missing id moves the later
// ones up.
extern std::vector<std::unique_ptr<CImageHolder>> g_GifArray;
// Icons 301 to 399 at 32 and 16 pixels, in id order; a missing icon is not
// added, so later ones move up.
extern wxImageList* g_ImageList32;
extern wxImageList* g_ImageList16;

// Fills g_GifArray from "STATICGIF" 501..570 of the library.
void LoadEmoticonPictures(HMODULE module);
// Makes both image lists from "ICON32"/"ICON16" 301..399 of the library.
void LoadSharedImageLists(HMODULE module);
// Empties g_GifArray and deletes the image lists (before the library goes).
void FreeResourceImages();
