/*
 * Loads popup menus and ties them to a frame's status bar: a highlighted item's wx id is turned
 * back into the program's command, whose string supplies the prompt.
 */
#include "controls/toolkit/contextmenus.h"

#include <wx/frame.h>
#include <wx/weakref.h>

#include "controls/markup/wxtext.h"
#include "controls/toolkit/commandids.h"
#include "controls/toolkit/menuresource.h"
#include "core/app/stringtable.h"

std::unique_ptr<wxMenu> LoadContextMenu(UINT menuId, int popupIndex) {
    // Checked first, since the cast below would turn -1 into a huge index.
    if (popupIndex < 0) return nullptr;
    std::unique_ptr<wxMenu> menu(LoadPopupMenuResource(menuId, static_cast<size_t>(popupIndex)));
    // An unnamed popup holds nothing to show.
    if (menu && menu->GetMenuItemCount() == 0) menu.reset();
    return menu;
}

std::string CommandPrompt(UINT cmd) {
    const std::string text = LoadResString(cmd);
    // Without a line break find gives npos, and substr keeps the whole string.
    return text.substr(0, text.find('\n'));
}

void BindMenuPrompts(wxMenu& menu, wxFrame* frame) {
    if (!frame) return;
    // The handlers live as long as the menu; the weak reference turns null if the frame is
    // destroyed first.
    wxWeakRef<wxFrame> target(frame);
    menu.Bind(wxEVT_MENU_HIGHLIGHT, [target](wxMenuEvent& e) {
        if (!target) return;
        const int id = e.GetMenuId();
        const bool item = id != wxID_SEPARATOR && id != wxID_NONE;
        target->DoGiveHelp(item ? WxFromUtf8(CommandPrompt(CommandFromWxId(id))) : wxString(),
                           true);
    });
    menu.Bind(wxEVT_MENU_CLOSE, [target](wxMenuEvent& e) {
        if (target) target->DoGiveHelp(wxEmptyString, false);
        e.Skip();
    });
    for (wxMenuItem* item : menu.GetMenuItems())
        if (wxMenu* sub = item->GetSubMenu()) BindMenuPrompts(*sub, frame);
}
