// The pictures of the OPML and favourites exchange dialogs, drawn by the
// program: the "OPML" and "XML" badges beside the hint (173, 174), the
// badge in the OPML path box (178) and the favourites star in the other one
// (192). They join the program's bitmaps at first use.
#pragma once

#include "platform/wintypes.h"

constexpr UINT IDB_OPML_BADGE = 173;       // 36 x 14
constexpr UINT IDB_XML_BADGE = 174;        // 36 x 14
constexpr UINT IDB_OPML_EDIT_BADGE = 178;  // 36 x 14
constexpr UINT IDB_FAV_EDIT_STAR = 192;    // 16 x 16

// Registers the four pictures unless the program holds its own already.
void RegisterExchangeDialogArt();
