/*
 * Turns indented resource text into wx menus and tool bar descriptions, and the keys of the
 * command table into accelerator entries. Menu and tool bar text is first cut into lines with a
 * depth; the parsers then look each command name up in the table. Menu items and accelerators
 * carry wx ids, while tool bar buttons keep the plain command id. A malformed line makes the whole
 * parse fail, so callers get a complete result or an empty one. The command id set is gathered by
 * loading these resources again and mapping wx ids back.
 */
#include "controls/toolkit/menuresource.h"

#include <functional>
#include <memory>
#include <string>

#include "controls/toolkit/commandids.h"
#include "core/app/commands.h"
#include "core/app/resourcetable.h"

namespace {

// One line that counts; body is a view into the parsed text, which must outlive it.
struct CLine {
    int depth = 0;
    std::string_view body;
};

// Drops blank lines and those whose first character after the indent is '#'. Two spaces make one
// level, rounded down: four spaces give depth 2, three give depth 1. Only spaces count, so a tab
// becomes part of the body.
std::vector<CLine> SplitLines(std::string_view text) {
    std::vector<CLine> lines;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t spaces = line.find_first_not_of(' ');
        if (spaces == std::string_view::npos || line[spaces] == '#') continue;
        lines.push_back({static_cast<int>(spaces / 2), line.substr(spaces)});
    }
    return lines;
}

// The text between the first and the last double quote; false without both.
bool Quoted(std::string_view s, wxString& out) {
    // With a single quote both searches meet at the same place, which counts as missing; quotes
    // further inside stay in the caption.
    size_t a = s.find('"'), b = s.rfind('"');
    if (a == std::string_view::npos || b == a) return false;
    std::string_view inner = s.substr(a + 1, b - a - 1);
    out = wxString::FromUTF8(inner.data(), inner.size());
    return true;
}

// Fills menu with the lines at depth from pos on; false on a malformed line.
bool FillMenu(wxMenu* menu, const std::vector<CLine>& lines, size_t& pos, int depth) {
    // A shallower line ends this menu and is left at pos for the caller. A deeper one is an error
    // here, since only a POPUP line opens a level, and its recursive call consumes that level.
    while (pos < lines.size() && lines[pos].depth >= depth) {
        const CLine& l = lines[pos];
        if (l.depth != depth) return false;
        ++pos;
        wxString caption;
        if (l.body == "SEPARATOR") {
            menu->AppendSeparator();
        } else if (l.body.starts_with("POPUP")) {
            if (!Quoted(l.body, caption)) return false;
            auto sub = std::make_unique<wxMenu>();
            // Until AppendSubMenu takes it over, sub belongs to the unique_ptr, so a failure
            // inside frees the partly filled menu.
            if (!FillMenu(sub.get(), lines, pos, depth + 1)) return false;
            menu->AppendSubMenu(sub.release(), caption);
        } else {
            const size_t sp = l.body.find(' ');
            const CCommandInfo* command =
                sp == std::string_view::npos ? nullptr : FindCommandByName(l.body.substr(0, sp));
            if (!command || !Quoted(l.body.substr(sp), caption)) return false;
            int wxId = WxIdFromCommand(command->id);
            if (wxId < 0) return false;
            // Looks only behind the closing quote, so a caption containing the word CHECK does not
            // make a check item.
            const std::string_view after = l.body.substr(l.body.rfind('"') + 1);
            if (after.find("CHECK") != std::string_view::npos)
                menu->AppendCheckItem(wxId, caption);
            else
                menu->Append(wxId, caption);
        }
    }
    return true;
}

}  // namespace

wxMenuBar* ParseMenuBar(std::string_view text) {
    std::vector<CLine> lines = SplitLines(text);
    auto bar = std::make_unique<wxMenuBar>();
    size_t pos = 0;
    while (pos < lines.size()) {
        const CLine& l = lines[pos++];
        wxString caption;
        if (l.depth != 0 || !l.body.starts_with("POPUP") || !Quoted(l.body, caption))
            return nullptr;
        // FillMenu starts at depth 1 and stops at the next line of depth 0, which the loop then
        // takes as the next top-level menu.
        auto menu = std::make_unique<wxMenu>();
        if (!FillMenu(menu.get(), lines, pos, 1)) return nullptr;
        bar->Append(menu.release(), caption);
    }
    return bar->GetMenuCount() ? bar.release() : nullptr;
}

wxMenuBar* LoadMenuBarResource(UINT id) {
    std::string_view text;
    if (!FindResource(RT_MENU, id, text)) return nullptr;
    return ParseMenuBar(text);
}

wxMenu* LoadPopupMenuResource(UINT id, size_t index) {
    std::unique_ptr<wxMenuBar> bar(LoadMenuBarResource(id));
    if (!bar || index >= bar->GetMenuCount()) return nullptr;
    // Remove detaches the menu from the bar; otherwise the bar's destructor would delete it on
    // return.
    return bar->Remove(index);
}

std::vector<wxAcceleratorEntry> LoadCommandAccelerators() {
    std::vector<wxAcceleratorEntry> entries;
    for (const CCommandInfo& c : AllCommands()) {
        if (!*c.key) continue;
        wxAcceleratorEntry entry;
        // FromString wants the menu-label form "\tCtrl+X".
        if (!entry.FromString(wxString("\t") + c.key)) continue;
        // The parsed text supplies only flags and key code; the command id has to be added here.
        entry.Set(entry.GetFlags(), entry.GetKeyCode(), WxIdFromCommand(c.id));
        entries.push_back(entry);
    }
    return entries;
}

std::vector<CToolBarResource> ParseToolBars(std::string_view text) {
    std::vector<CToolBarResource> bars;
    for (const CLine& l : SplitLines(text)) {
        if (l.depth == 0) {
            if (!l.body.starts_with("TOOLBAR")) return {};
            CToolBarResource bar;
            wxString caption;
            long id = 0;
            // Skips the seven letters of TOOLBAR: for TOOLBAR 5 "Main" the rest is 5 "Main", and
            // the part before the quote, trimmed, gives id 5.
            const std::string_view rest = l.body.substr(7);
            // Quoted must come first: once it succeeds, the find below is sure to meet a quote.
            if (!Quoted(rest, caption) ||
                !wxString::FromUTF8(rest.data(), rest.find('"')).Trim().Trim(false).ToLong(&id))
                return {};
            bar.id = static_cast<UINT>(id);
            bar.caption = caption.utf8_string();
            bars.push_back(std::move(bar));
            continue;
        }
        if (bars.empty()) return {};
        const wxString line = wxString::FromUTF8(l.body.data(), l.body.size());
        const std::string name = line.BeforeFirst(' ').utf8_string();
        CToolBarButton button;
        // Only the right end is trimmed, so exactly one space may stand between name and kind;
        // with two, " EDIT" matches nothing and the parse fails.
        const wxString kind = line.AfterFirst(' ').Trim();
        // Tested before the look-up because a separator names no command; its id stays 0.
        if (name == "SEPARATOR") {
            button.kind = CToolBarButton::kSeparator;
            bars.back().buttons.push_back(button);
            continue;
        }
        const CCommandInfo* command = FindCommandByName(name);
        if (!command) return {};
        button.id = command->id;
        if (kind.empty())
            button.kind = CToolBarButton::kButton;
        else if (kind == "EDIT")
            button.kind = CToolBarButton::kEdit;
        else if (kind == "COMBO")
            button.kind = CToolBarButton::kCombo;
        else if (kind == "DROPDOWN")
            button.kind = CToolBarButton::kDropDown;
        else if (!kind.empty())
            return {};
        bars.back().buttons.push_back(button);
    }
    return bars;
}

std::vector<CToolBarResource> LoadToolBarResources() {
    std::string_view text;
    if (!FindResource(RT_TOOLBAR, 1, text)) return {};
    return ParseToolBars(text);
}

std::set<UINT> GetResourceCommandIds() {
    std::set<UINT> ids;
    // A std::function, because the lambda calls itself for submenus; an item that opens one adds
    // no id of its own.
    std::function<void(wxMenu*)> collect = [&](wxMenu* menu) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSubMenu())
                collect(item->GetSubMenu());
            else if (!item->IsSeparator())
                ids.insert(CommandFromWxId(item->GetId()));
        }
    };
    if (std::unique_ptr<wxMenuBar> bar{LoadMenuBarResource(IDR_QUORVETYPE)})
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) collect(bar->GetMenu(i));
    // The number of popups is not known beforehand, so the index runs until no menu comes back.
    // Each call parses the resource anew and hands over one popup, freed after its turn.
    for (size_t i = 0;; ++i) {
        std::unique_ptr<wxMenu> popup(LoadPopupMenuResource(IDR_POPUP_MENUS, i));
        if (!popup) break;
        collect(popup.get());
    }
    for (const CToolBarResource& bar : LoadToolBarResources())
        for (const CToolBarButton& b : bar.buttons)
            if (b.id) ids.insert(b.id);
    for (const wxAcceleratorEntry& e : LoadCommandAccelerators())
        ids.insert(CommandFromWxId(e.GetCommand()));
    // Leaves no 0 in the set, whichever source gave it.
    ids.erase(0);
    return ids;
}
