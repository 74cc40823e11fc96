// The main frame's "工具箱" menu: the programs of the PlugIn folder listed
// after the menu's fixed items, rebuilt each time the menu opens, and the
// start of the chosen one.
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include "controls/toolkit/commandids.h"
#include "core/app/commands.h"
#include "core/files/installdir.h"
#include "mainwnd/frame/mainframe.h"

namespace {

// The fixed item after which the tools are listed.
constexpr int kToolsFolderTimerId = 0x2E00;
constexpr int kToolsFolderCheckMs = 1000;

bool IsToolId(UINT id) {
    return id >= ID_TOOL_FIRST && id <= ID_TOOL_LAST;
}

}  // namespace

std::string CMainFrame::GetPlugInFolder() const {
    return m_plugInFolder.empty() ? GetInstallDir() + "PlugIn/" : m_plugInFolder;
}

wxMenu* CMainFrame::GetToolsMenu() const {
    wxMenuBar* bar = GetMenuBar();
    wxMenu* menu = nullptr;
    if (!bar || !bar->FindItem(WxIdFromCommand(ID_SYSTEM_SETTINGS), &menu)) return nullptr;
    return menu;
}

void CMainFrame::RebuildToolsMenu() {
    m_tools = FindPlugInTools(GetPlugInFolder());
    wxMenu* menu = GetToolsMenu();
    if (!menu) return;
    // The items of the last build go, with the separator above them.
    const wxMenuItemList items = menu->GetMenuItems();
    wxMenuItem* before = nullptr;
    for (wxMenuItem* item : items) {
        if (IsToolId(CommandFromWxId(item->GetId()))) {
            if (before && before->IsSeparator()) menu->Destroy(before);
            before = nullptr;
            menu->Destroy(item);
            continue;
        }
        before = item;
    }
    if (m_tools.empty()) return;
    const wxBitmap icon =
        wxArtProvider::GetBitmap(wxART_EXECUTABLE_FILE, wxART_MENU, FromDIP(wxSize(16, 16)));
    menu->AppendSeparator();
    for (size_t i = 0; i < m_tools.size(); ++i) {
        const wxString name = wxString::FromUTF8(m_tools[i].name);
        // A "&" in a file name is a character, not a mnemonic.
        wxString label = name;
        label.Replace("&", "&&");
        auto* item = new wxMenuItem(menu, WxIdFromCommand(ID_TOOL_FIRST + static_cast<UINT>(i)),
                                    label, name);
        if (icon.IsOk()) item->SetBitmap(icon);
        menu->Append(item);
    }
}

void CMainFrame::OnToolsMenuOpen(wxMenuEvent& event) {
    event.Skip();
    wxMenu* menu = GetToolsMenu();
    if (!menu || event.GetMenu() != menu) return;
    if (FindPlugInTools(GetPlugInFolder()) == m_tools) return;
    // The folder changed without the watcher seeing it: the menu, already on
    // the screen for its old items, is filled again and placed again.
    RebuildToolsMenu();
    gtk_widget_queue_resize(menu->m_menu);
    gtk_menu_reposition(GTK_MENU(menu->m_menu));
}

void CMainFrame::SetPlugInFolder(const std::string& folder) {
    m_plugInFolder = folder;
    RebuildToolsMenu();
}

void CMainFrame::OnToolsFolderTimer(wxTimerEvent&) {
    // A menu that GTK has measured does not take new items well while it
    // opens, so the tools follow the folder's changes before it opens: a
    // file made, removed or renamed in it changes the folder's times.
    struct stat sb;
    const std::string folder = GetPlugInFolder();
    std::string stamp;
    if (stat(folder.c_str(), &sb) == 0)
        stamp = std::to_string(sb.st_ino) + ":" + std::to_string(sb.st_mtim.tv_sec) + "." +
                std::to_string(sb.st_mtim.tv_nsec) + ":" + std::to_string(sb.st_ctim.tv_sec) + "." +
                std::to_string(sb.st_ctim.tv_nsec) + ":" + std::to_string(sb.st_mode);
    stamp = folder + "|" + stamp;
    if (stamp == m_toolsFolderStamp) return;
    m_toolsFolderStamp = stamp;
    RebuildToolsMenu();
}

DWORD CMainFrame::OnToolSelected(UINT id) {
    if (!IsToolId(id) || id - ID_TOOL_FIRST >= m_tools.size()) return 0;
    const std::string path = m_tools[id - ID_TOOL_FIRST].path;
    // The tool is forgotten when it ends: its number may be given to
    // another process later.
    const wxWeakRef<CMainFrame> self(this);
    const DWORD pid = StartPlugInTool(path, [self](DWORD ended) {
        if (self) self->m_startedTools.Forget(ended);
    });
    if (pid) m_startedTools.Add(pid);
    return pid;
}

void CMainFrame::RegisterToolCommands() {
    for (UINT id = ID_TOOL_FIRST; id <= ID_TOOL_LAST; ++id)
        m_router.Add(
            id, [this, id] { OnToolSelected(id); },
            [this, id] { return id - ID_TOOL_FIRST < m_tools.size(); });
    Bind(wxEVT_MENU_OPEN, &CMainFrame::OnToolsMenuOpen, this);
    // The menu is filled at once, and again whenever the folder changes.
    RebuildToolsMenu();
    m_toolsFolderTimer.SetOwner(this, kToolsFolderTimerId);
    Bind(wxEVT_TIMER, &CMainFrame::OnToolsFolderTimer, this, kToolsFolderTimerId);
    m_toolsFolderTimer.Start(kToolsFolderCheckMs);
}
