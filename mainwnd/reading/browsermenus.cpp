/*
 * Fills menus from the favourites folder, the database and the style list, and remembers what each
 * built item stands for. A build empties the menu, drops the old actions of its own id range, then
 * appends items whose ids come from Add, which files the action in m_actions under that id. The
 * two favourites builds recurse through sub-folders with one shared counter, so the limit holds
 * for the whole tree and not per submenu. Find later turns a chosen id back into its action; that
 * pointer lasts until the next build of the same kind erases it.
 */
#include "mainwnd/reading/browsermenus.h"

#include <wx/artprov.h>

#include <vector>

#include "core/storage/datastore.h"
#include "mainwnd/reading/browsermodel.h"

namespace {

// The sub-ranges of the built items' ids, one per kind, so that building one
// menu never takes the ids of another that may be open beside it.
constexpr int kWebFirst = CBrowserMenus::kFirstId;
// The ranges follow each other: web links from 0x5000, item favourites from 0x5800, styles from
// 0x5E00 to 0x5EFF. Raising a limit shifts the later ranges, and the assertion stops the build if
// they pass kLastId.
constexpr int kItemFavFirst = kWebFirst + CBrowserMenus::kMaxWebItems;
constexpr int kStyleFirst = kItemFavFirst + CBrowserMenus::kMaxItemFavItems;
static_assert(kStyleFirst + CBrowserMenus::kMaxStyleItems - 1 <= CBrowserMenus::kLastId);

// Destroy deletes the item together with its submenu, where Delete would leave the submenu alive.
// The rest move up, so position 0 is taken until none is left.
void Clear(wxMenu* menu) {
    while (menu->GetMenuItemCount() > 0) menu->Destroy(menu->FindItemByPosition(0));
}

wxString Caption(const std::string& text) {
    // A "&" in a name is shown, not taken for a mnemonic.
    wxString s = wxString::FromUTF8(text);
    s.Replace("&", "&&");
    return s;
}

wxBitmapBundle Art(const wxArtID& id) {
    return wxArtProvider::GetBitmapBundle(id, wxART_MENU);
}

}  // namespace

// Takes the next free id of a range, or wxID_NONE once count is reached, with nothing stored then.
// With first 0x5E00 and used 3 it returns 0x5E03 and leaves used at 4.
int CBrowserMenus::Add(int first, int count, int& used, CAction action) {
    if (used >= count) return wxID_NONE;
    const int id = first + used++;
    m_actions[id] = std::move(action);
    return id;
}

void CBrowserMenus::Forget(int first, int count) {
    // The erased span is half open, so the first id of the next range stays. lower_bound also
    // works when the bounds themselves are not in the map.
    m_actions.erase(m_actions.lower_bound(first), m_actions.lower_bound(first + count));
}

const CBrowserMenus::CAction* CBrowserMenus::Find(int wxId) const {
    const auto it = m_actions.find(wxId);
    return it == m_actions.end() ? nullptr : &it->second;
}

void CBrowserMenus::BuildWebFavorites(wxMenu* menu, const std::string& folder) {
    Clear(menu);
    // Ids start again from the range's first one, so without this a shorter new menu would leave
    // old actions behind its last id.
    Forget(kWebFirst, kMaxWebItems);
    int used = 0;
    AddWebLevel(menu, folder, 0, used);
}

void CBrowserMenus::AddWebLevel(wxMenu* menu, const std::string& folder, int depth, int& used) {
    const CWebFavLevel level = ListWebFavoritesLevel(folder);
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    // At depth 8 only the links are listed; deeper folders are left out without a sign.
    if (depth < kMaxDepth) {
        for (const std::string& name : level.folders) {
            if (used >= kMaxWebItems) return;
            // Because folders advance the same counter that gives the ids, ids have gaps: after
            // two folders the first link gets 0x5002.
            ++used;  // a folder counts against the menu's size too
            auto* sub = new wxMenu;
            // The submenu is filled before it is attached. If the limit is hit inside it, it is
            // still appended with what it holds, and the next round of this loop returns.
            AddWebLevel(sub, base + name, depth + 1, used);
            wxMenuItem* item =
                new wxMenuItem(menu, wxID_ANY, Caption(name), wxEmptyString, wxITEM_NORMAL, sub);
            item->SetBitmap(Art(wxART_FOLDER));
            menu->Append(item);
        }
    }
    bool first = true;
    for (const CMenuLink& link : level.links) {
        const int id = Add(kWebFirst, kMaxWebItems, used, {CAction::kWebFavorite, link.url, 0});
        if (id == wxID_NONE) return;
        // The separator comes after Add has succeeded, so a full menu does not end in a bare line,
        // and a level without folders does not begin with one.
        if (first && menu->GetMenuItemCount() > 0) menu->AppendSeparator();
        first = false;
        wxMenuItem* item =
            new wxMenuItem(menu, id, Caption(link.name), wxString::FromUTF8(link.url));
        item->SetBitmap(Art(wxART_NORMAL_FILE));
        menu->Append(item);
    }
}

void CBrowserMenus::BuildItemFavorites(wxMenu* menu, int folderId) {
    Clear(menu);
    Forget(kItemFavFirst, kMaxItemFavItems);
    int used = 0;
    AddItemFavLevel(menu, folderId, 0, used);
}

void CBrowserMenus::AddItemFavLevel(wxMenu* menu, int folderId, int depth, int& used) {
    std::vector<std::string> titles;
    std::vector<DWORD> ids;
    // A failed query gives no items of that kind.
    if (depth < kMaxDepth && m_store.GetFavFolderList(folderId, &titles, &ids)) {
        // Titles and ids are parallel lists; the shorter one bounds the loop.
        for (size_t i = 0; i < titles.size() && i < ids.size(); ++i) {
            if (used >= kMaxItemFavItems) return;
            // The tree of the database has no cycles, but a broken row must
            // not make the menu recurse for ever: depth ends it.
            if (static_cast<int>(ids[i]) == folderId) continue;
            ++used;
            auto* sub = new wxMenu;
            AddItemFavLevel(sub, static_cast<int>(ids[i]), depth + 1, used);
            wxMenuItem* item = new wxMenuItem(menu, wxID_ANY, Caption(titles[i]), wxEmptyString,
                                              wxITEM_NORMAL, sub);
            item->SetBitmap(Art(wxART_FOLDER));
            menu->Append(item);
        }
    }
    std::vector<std::string> urls;
    titles.clear();
    // Folders already appended stay in the menu when the item query fails.
    if (!m_store.GetFavItemList(folderId, &titles, &urls)) return;
    bool first = true;
    for (size_t i = 0; i < titles.size() && i < urls.size(); ++i) {
        const int id =
            Add(kItemFavFirst, kMaxItemFavItems, used, {CAction::kItemFavorite, urls[i], 0});
        if (id == wxID_NONE) return;
        if (first && menu->GetMenuItemCount() > 0) menu->AppendSeparator();
        first = false;
        wxMenuItem* item =
            new wxMenuItem(menu, id, Caption(titles[i]), wxString::FromUTF8(urls[i]));
        item->SetBitmap(Art(wxART_NORMAL_FILE));
        menu->Append(item);
    }
}

void CBrowserMenus::BuildStyles(wxMenu* menu) {
    Clear(menu);
    Forget(kStyleFirst, kMaxStyleItems);
    int used = 0;
    for (const CStyleMenuEntry& e : BuildStyleMenuEntries(m_store)) {
        const int id = Add(kStyleFirst, kMaxStyleItems, used, {CAction::kStyle, {}, e.id});
        if (id == wxID_NONE) return;
        // Placed after the id is granted, so a separator is not left without its style below it.
        if (e.startsGroup) menu->AppendSeparator();
        wxMenuItem* item = menu->AppendCheckItem(id, Caption(e.caption));
        item->Check(e.checked);
    }
}
