// The menus of the main frame that are built each time they open: the web
// favourites (the Favorites folder's links and sub-folders), the item
// favourites (the folders and items of the database) and the display styles.
//
// wxGTK tells a menu's opening when GTK maps it, after its size is fixed, so
// a menu that fills itself then shows cut or empty. These menus are filled
// when the menu that holds them opens, whole, sub-folders included (up to a
// depth and an item count). Each item built gets a wx id of its own from a
// range no command uses, with the address or style it stands for.
#pragma once

#include <wx/menu.h>

#include <map>
#include <string>

#include "platform/wintypes.h"

class CDataStore;

class CBrowserMenus {
public:
    // The item favourites and styles listed come from the store.
    explicit CBrowserMenus(CDataStore& store) : m_store(store) {}
    // What a built item does when chosen.
    struct CAction {
        enum EKind { kWebFavorite, kItemFavorite, kStyle } kind = kWebFavorite;
        std::string url;  // the favourites' address
        int styleId = 0;  // the style's ID
    };

    // The wx ids of the built items (no command uses them).
    static constexpr int kFirstId = 0x5000;
    static constexpr int kLastId = 0x5FFF;
    // The deepest sub-folder level built, and the most items of one menu.
    static constexpr int kMaxDepth = 8;
    static constexpr int kMaxWebItems = 2048;
    static constexpr int kMaxItemFavItems = 1536;
    static constexpr int kMaxStyleItems = 256;

    // Empties the menu and fills it with the Favorites folder: its
    // sub-folders (each a submenu filled the same way) by name, then its
    // links by name, the first link after a separator.
    void BuildWebFavorites(wxMenu* menu, const std::string& folder);
    // Empties the menu and fills it with the item favourites' folder
    // (0: the top level): sub-folders by title, then items by title.
    void BuildItemFavorites(wxMenu* menu, int folderId);
    // Empties the menu and fills it with the styles: "默认", a separator,
    // every style by name; the selected one ticked.
    void BuildStyles(wxMenu* menu);

    // The action of a built item; null for an id that is not one (or no
    // longer is: each build of a kind drops that kind's earlier items).
    const CAction* Find(int wxId) const;

private:
    CDataStore& m_store;

    int Add(int first, int count, int& used, CAction action);
    void Forget(int first, int count);
    void AddWebLevel(wxMenu* menu, const std::string& folder, int depth, int& used);
    void AddItemFavLevel(wxMenu* menu, int folderId, int depth, int& used);

    std::map<int, CAction> m_actions;
};
