#include "mainwnd/dialogs/itemdialogart.h"

#include <mutex>
#include <string_view>

#include "core/app/commands.h"
#include "core/app/resourcetable.h"
#include "mainwnd/frame/frameart.h"

namespace {

constexpr UINT kItemArtTypeBitmap = 2;
// The type the controls read icons from (controls/pictures/resourcebitmaps.cpp).
constexpr UINT kItemArtTypeIcon = 3;
// The commands whose icons the pictures copy.

// The program's icons are PNG pictures, the form the controls read too; the
// compiled-in bytes live for the run, so they are shared, not copied.
void RegisterItemArt(UINT type, UINT id, UINT from) {
    std::string_view have;
    if (FindResource(type, id, have)) return;
    std::string_view png;
    if (!FindResource(RT_ICON, from, png)) return;
    RegisterResource(type, id, png.data(), png.size());
}

}  // namespace

void RegisterItemDialogArt() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterItemArt(kItemArtTypeIcon, IDI_ITEM_SEARCH, ID_SEARCH_ITEMS);
        RegisterItemArt(kItemArtTypeBitmap, IDB_SAVE_EDIT_BADGE, ID_SAVE_PAGE);
        RegisterItemArt(kItemArtTypeBitmap, IDB_COLLECT_EDIT_BADGE, IDB_COLLECT_EDIT_BADGE);
    });
}
