// The context menus of the lists and trees: the popups of menu 258 that they
// show. Item ids are the wx ids of controls/commandids.h.
#pragma once

#include <wx/menu.h>

#include <memory>

#include "platform/wintypes.h"

constexpr UINT IDR_CONTEXT_MENUS = 258;

// Popup index of menu id; null for a popup the controls do not show.
std::unique_ptr<wxMenu> LoadContextMenu(UINT menuId, int popupIndex);
