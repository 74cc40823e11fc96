// Menus and accelerator tables built from the program's resources.
#pragma once

#include <wx/accel.h>
#include <wx/menu.h>

#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// Item and accelerator commands carry the wx ids of controls/commandids.h.
// The menu bar of menu resource id; null when there is none or it is
// malformed.
wxMenuBar* LoadMenuBarResource(UINT id);
// Builds a menu bar from the text form of a menu resource.
wxMenuBar* ParseMenuBar(std::string_view text);

// The entries of accelerator resource id; empty when there is none.
std::vector<wxAcceleratorEntry> LoadAcceleratorResource(UINT id);
std::vector<wxAcceleratorEntry> ParseAcceleratorTable(std::string_view text);
