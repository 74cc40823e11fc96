// The context menus of the lists and trees: the popups of menu 258 that they
// show (controls/toolkit/menuresource.h). Item ids are the wx ids of
// controls/toolkit/commandids.h.
#pragma once

#include <wx/menu.h>

#include <memory>
#include <string>

#include "platform/wintypes.h"

// Popup index of menu id; null for none or an empty one.
std::unique_ptr<wxMenu> LoadContextMenu(UINT menuId, int popupIndex);

class wxFrame;

// The status-bar prompt of a command: the first line of its string.
std::string CommandPrompt(UINT cmd);
// While a menu that pops up is open, the frame's status bar shows the prompt
// of the item under the pointer (of the menu or a submenu), and what stood
// there before once the menu closes. The frame's own menu bar does this by
// itself; a menu popped up from another window reaches no frame. Nothing
// without a frame.
void BindMenuPrompts(wxMenu& menu, wxFrame* frame);
