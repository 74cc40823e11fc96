// The pictures of the item search, save-page and collect dialogs that the
// program does not otherwise hold: the search button's magnifier (icon 157)
// and the save dialog's title-box badge (bitmap 193), taken from the
// program's icons of the search and save commands, and the collect dialog's
// title-box badge (bitmap 192), the folder icon of the same number. They
// join the resources at first use.
#pragma once

#include "platform/wintypes.h"

constexpr UINT IDI_ITEM_SEARCH = 157;
constexpr UINT IDB_SAVE_EDIT_BADGE = 193;
constexpr UINT IDB_COLLECT_EDIT_BADGE = 192;

void RegisterItemDialogArt();
