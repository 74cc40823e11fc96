// Menus and accelerator tables built from the program's resources.
#pragma once

#include <wx/accel.h>
#include <wx/menu.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// Item and accelerator commands carry the wx ids of controls/commandids.h.
// The menu bar of menu resource id; null when there is none or it is
// malformed.
wxMenuBar* LoadMenuBarResource(UINT id);
// Builds a menu bar from the text form of a menu resource.
wxMenuBar* ParseMenuBar(std::string_view text);

// Popup number index (from 0) of menu resource id; null when there is none.
// The caller owns it.
wxMenu* LoadPopupMenuResource(UINT id, size_t index);

// The entries of accelerator resource id; empty when there is none.
std::vector<wxAcceleratorEntry> LoadAcceleratorResource(UINT id);
std::vector<wxAcceleratorEntry> ParseAcceleratorTable(std::string_view text);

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
// bars and the accelerator table (129), in order.
std::set<UINT> GetResourceCommandIds();
