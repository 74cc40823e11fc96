// The menus, tool bars and keys of the program's resources: menus and tool
// bars from their text form (res/menu129.txt, res/menu258.txt,
// res/toolbars.txt), which names each command as core/app/commands.h does,
// and the keys from the commands themselves.
#pragma once

#include <wx/accel.h>
#include <wx/menu.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

constexpr UINT RT_MENU = 4;
constexpr UINT RT_TOOLBAR = 241;
constexpr UINT IDR_QUORVETYPE = 129;  // the main menu, its keys, the document strings
constexpr UINT IDR_POPUP_MENUS = 258;

// Item and accelerator commands carry the wx ids of controls/toolkit/commandids.h.
// The menu bar of menu resource id; null when there is none or it is
// malformed.
wxMenuBar* LoadMenuBarResource(UINT id);
// Builds a menu bar from the text form of a menu resource.
wxMenuBar* ParseMenuBar(std::string_view text);

// Popup number index (from 0) of menu resource id; null when there is none.
// The caller owns it.
wxMenu* LoadPopupMenuResource(UINT id, size_t index);

// The main frame's keys: one entry for each command that has a key.
std::vector<wxAcceleratorEntry> LoadCommandAccelerators();

// The tool bars of the tool-bar resource: their buttons in order.
struct CToolBarButton {
    enum EKind { kButton, kSeparator, kEdit, kCombo, kDropDown };
    UINT id = 0;
    EKind kind = kButton;
};
struct CToolBarResource {
    UINT id = 0;
    std::string caption;
    std::vector<CToolBarButton> buttons;
};
std::vector<CToolBarResource> ParseToolBars(std::string_view text);
std::vector<CToolBarResource> LoadToolBarResources();

// Every command id of the main menu (129), the popup menus (258), the tool
// bars and the keys, in order.
std::set<UINT> GetResourceCommandIds();
