// The main frame's browser surface: back, forward, stop, refresh, print,
// home, the text size, full screen, open in the outside browser, the
// server's pages, the address and search boxes of the browse tool bar, the
// offline switch, and the menus built when they open (web favourites, item
// favourites, display styles) with the tool bar's text-size and style
// buttons.
//
// The mouse wheel needs nothing here: GTK sends wheel events to the widget
// under the pointer (mainwnd/app/mousewheelhook.h).
#include <wx/aui/auibar.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

#include "controls/toolkit/commandids.h"
#include "controls/toolkit/contextmenus.h"
#include "core/app/commands.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/storage/favoritesstore.h"
#include "core/text/texthelpers.h"
#include "core/transport/httptransport.h"
#include "feeds/displaystyles.h"
#include "mainwnd/frame/childframe.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/frame/readingtabs.h"
#include "mainwnd/reading/browsermenus.h"
#include "mainwnd/reading/browsermodel.h"
#include "platform/shell.h"

namespace {

const char* const kOfflineRefreshText = "脱机工作中：博客没有刷新。请先关闭“脱机工作”。";

std::string ServerPage(const CProgramSettings& settings, const char* page) {
    const std::string server = settings.Network().SERVER;
    return server.empty() ? std::string() : server + page;
}

// The address of the page a program page shows: the item's own link, or the
// feed's home page for a feed's list.
std::string ContentLink(CDataStore& store, const CQuorvelView& view) {
    if (view.GetContentId() <= 0) return {};
    if (view.GetViewMode() == kModeList) {
        CBlogNode blog;
        blog.id = view.GetContentId();
        return store.GetBlog(&blog) ? blog.web_url : std::string();
    }
    CBlogItem item;
    item.id = view.GetContentId();
    return store.GetItem(&item) ? item.link : std::string();
}

}  // namespace

void CMainFrame::RegisterBrowserCommands() {
    // The switch is the program's own and outlives a run.
    GetSettings().Transport().SetWorkOffline(LoadWorkOfflineSetting() != FALSE);

    const auto active = [this] { return GetActiveHtmlView() != nullptr; };
    m_router.Add(
        ID_BROWSER_BACK,
        [this] {
            if (CQuorvelView* v = GetActiveHtmlView(); v && v->GetWebView())
                v->GetWebView()->GoBack();
        },
        [this] {
            const CQuorvelView* v = GetActiveHtmlView();
            return v && v->CanGoBack();
        });
    m_router.Add(
        ID_BROWSER_FORWARD,
        [this] {
            if (CQuorvelView* v = GetActiveHtmlView(); v && v->GetWebView())
                v->GetWebView()->GoForward();
        },
        [this] {
            const CQuorvelView* v = GetActiveHtmlView();
            return v && v->CanGoForward();
        });
    m_router.Add(
        ID_BROWSER_STOP,
        [this] {
            if (CQuorvelView* v = GetActiveHtmlView(); v && v->GetWebView())
                v->GetWebView()->Stop();
        },
        active);
    m_router.Add(
        ID_BROWSER_REFRESH, [this] { RefreshActiveView(); }, active);
    m_router.Add(
        ID_BROWSER_PRINT,
        [this] {
            if (CQuorvelView* v = GetActiveHtmlView()) v->ExecCommand(6);
        },
        active);
    // There is no browser home page of the system here: the program's home
    // is its server's base address, in a new reading window.
    m_router.Add(ID_BROWSER_HOME, [this] { Navigate(GetSettings().Network().SERVER, TRUE); });
    m_router.Add(
        ID_OPEN_IN_BROWSER, [this] { OpenInOutsideBrowser(); }, active);
    for (UINT id = kTextSizeLargest; id <= kTextSizeSmallest; ++id)
        m_router.Add(
            id, [this, id] { SetFrameTextSize(TextSizeOfCommand(id)); }, active,
            [this, id] {
                const CQuorvelView* v = GetActiveHtmlView();
                return v && v->GetTextSize() == TextSizeOfCommand(id);
            });
    m_router.Add(
        ID_TEXT_SIZE_MENU_BUTTON, [this] { ShowToolBarMenu(ID_TEXT_SIZE_MENU_BUTTON); }, active);
    m_router.Add(ID_STYLE_MENU_BUTTON, [this] { ShowToolBarMenu(ID_STYLE_MENU_BUTTON); });
    m_router.Add(
        ID_FULL_SCREEN, [this] { OnFullScreen(); }, {}, [this] { return m_bFullScreen != FALSE; });
    m_router.Add(
        ID_WORK_OFFLINE, [this] { OnWorkOffline(); }, {},
        [this] { return GetSettings().Transport().IsWorkOffline(); });
    m_router.Add(ID_CHECK_NEW_VERSION,
                 [this] { Navigate(ServerPage(GetSettings(), "/Version.aspx"), TRUE); });
    m_router.Add(ID_BROWSE_SERVER_BLOGS,
                 [this] { Navigate(ServerPage(GetSettings(), "/Blog.aspx"), TRUE); });
    m_router.Add(ID_GO, [this] { OnGo(); });
    m_router.Add(ID_ADDRESS_BOX, [this] { OnGo(); });
    m_router.Add(ID_SEARCH_BOX, [this] { OnSearchEnter(); });
}

void CMainFrame::InstallBrowserMenus() {
    m_browserMenus = std::make_unique<CBrowserMenus>(GetStore());
    wxMenuBar* bar = GetMenuBar();
    if (!bar) return;
    // Each placeholder names the submenu that is filled; the menu of the bar
    // that holds it fills it when it opens.
    for (UINT placeholder : {ID_WEB_FAVORITES_MENU, ID_FAV_FOLDERS_MENU, ID_STYLES_MENU}) {
        wxMenu* holder = nullptr;
        wxMenuItem* item = bar->FindItem(WxIdFromCommand(placeholder), &holder);
        if (!item || !holder) continue;
        wxMenu* top = holder;
        while (top->GetParent()) top = top->GetParent();
        m_dynamicMenus.push_back({placeholder, holder, top});
    }
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
        e.Skip();
        for (const CDynamicMenu& d : m_dynamicMenus)
            if (e.GetMenu() == d.top) FillDynamicMenu(d.kind, d.menu);
    });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& e) { OnBuiltMenuItem(e.GetId()); },
        CBrowserMenus::kFirstId, CBrowserMenus::kLastId);
    if (m_browseBar)
        m_browseBar->Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, [this](wxAuiToolBarEvent& e) {
            const UINT id = CommandFromWxId(e.GetId());
            if ((id == ID_TEXT_SIZE_MENU_BUTTON || id == ID_STYLE_MENU_BUTTON) &&
                m_router.IsEnabled(id))
                ShowToolBarMenu(id);
            else
                e.Skip();
        });
}

void CMainFrame::FillDynamicMenu(UINT kind, wxMenu* menu) {
    if (!m_browserMenus || !menu) return;
    if (kind == ID_WEB_FAVORITES_MENU) {
        std::string folder;
        GetFavoritesFolder(folder);
        m_browserMenus->BuildWebFavorites(menu, folder);
    } else if (kind == ID_FAV_FOLDERS_MENU) {
        m_browserMenus->BuildItemFavorites(menu, 0);
    } else if (kind == ID_STYLES_MENU) {
        m_browserMenus->BuildStyles(menu);
    }
}

wxMenu* CMainFrame::GetDynamicMenu(UINT kind) const {
    for (const CDynamicMenu& d : m_dynamicMenus)
        if (d.kind == kind) return d.menu;
    return nullptr;
}

void CMainFrame::OnBuiltMenuItem(int wxId) {
    const CBrowserMenus::CAction* action = m_browserMenus ? m_browserMenus->Find(wxId) : nullptr;
    if (!action) return;
    if (action->kind == CBrowserMenus::CAction::kStyle)
        OnStyleSelected(action->styleId);
    else
        OnFavoriteSelected(action->url);
}

void CMainFrame::ShowToolBarMenu(UINT button) {
    if (!m_browseBar || !m_browserMenus) return;
    wxMenu menu;
    if (button == ID_TEXT_SIZE_MENU_BUTTON) {
        const char* const captions[] = {"最大", "较大", "中", "较小", "最小"};
        for (UINT id = kTextSizeLargest; id <= kTextSizeSmallest; ++id)
            menu.AppendCheckItem(WxIdFromCommand(id),
                                 wxString::FromUTF8(captions[id - kTextSizeLargest]));
        for (UINT id = kTextSizeLargest; id <= kTextSizeSmallest; ++id)
            menu.Check(WxIdFromCommand(id), m_router.IsChecked(id));
    } else {
        m_browserMenus->BuildStyles(&menu);
    }
    BindMenuPrompts(menu, this);
    const wxRect r = m_browseBar->GetToolRect(WxIdFromCommand(button));
    m_browseBar->PopupMenu(&menu, r.GetBottomLeft());
}

// ---------------------------------------------------------------------------
// Commands

void CMainFrame::RefreshActiveView() {
    CQuorvelView* v = GetActiveHtmlView();
    if (!v || !v->GetWebView()) return;
    // A program page is made again from its content; a web page is loaded
    // again from the server, past every cache.
    if (v->IsProgramPage() && v->GetContentId() > 0 &&
        v->RenderContent(GetSelectedStyleId(GetStore())))
        return;
    v->GetWebView()->Reload(wxWEBVIEW_RELOAD_NO_CACHE);
}

void CMainFrame::SetFrameTextSize(int size) {
    if (size < 0 || size > 4) return;
    m_nTextSize = size;
    if (CQuorvelView* v = GetActiveHtmlView()) v->SetTextSize(size);
}

void CMainFrame::OpenInOutsideBrowser() {
    const CQuorvelView* v = GetActiveHtmlView();
    if (!v) return;
    const bool program = v->IsProgramPage();
    const std::string address = OutsideBrowserAddress(v->GetLocationURL(), program,
                                                      program ? ContentLink(GetStore(), *v) : "");
    if (!address.empty()) ShellOpen(address);
}

void CMainFrame::OnFullScreen() {
    // Only the panes go and come back; the frame keeps its size and state.
    const bool wasOn = m_bFullScreen != FALSE;
    m_bFullScreen = wasOn ? FALSE : TRUE;
    for (UINT pane : wasOn ? kFullScreenShowOrder : kFullScreenCloseOrder)
        if (IsPaneOpen(pane) != wasOn) TogglePane(pane);
    // Rearranging the panes leaves no window with the focus, and then the
    // frame's keys (F11 itself) would not reach it: the page takes it.
    if (!FindFocus()) {
        if (CQuorvelView* v = GetActiveHtmlView(); v && v->GetWebView())
            v->GetWebView()->SetFocus();
        else
            SetFocus();
    }
}

void CMainFrame::OnWorkOffline() {
    CHttpNetwork& network = GetSettings().Transport();
    const bool offline = !network.IsWorkOffline();
    network.SetWorkOffline(offline);
    SaveWorkOfflineSetting(offline ? TRUE : FALSE);
    // Loads under way stop with it.
    if (offline)
        for (CQuorvelView* v : GetReadingViews())
            if (v->GetWebView() && !v->IsProgramPage()) v->GetWebView()->Stop();
    UpdateStatusPanes();
}

BOOL CMainFrame::RefuseRefreshWhileOffline() {
    if (!GetSettings().Transport().IsWorkOffline()) return FALSE;
    SetStatusText(std::string(kOfflineRefreshText));
    return TRUE;
}

void CMainFrame::OnGo() {
    if (!m_addressBox) return;
    const std::string typed = Trim(m_addressBox->GetValue().utf8_string());
    if (typed.empty()) return;
    const std::string address = NormalizeTypedAddress(typed);
    // A local file or a script address opens nothing: the user is told.
    if (address.rfind("about:", 0) != 0 && !IsMenuLinkAllowed(address)) {
        SetStatusText(RefusedAddressText(address));
        return;
    }
    if (CQuorvelView* v = GetHtmlView(FALSE)) v->Navigate(address);
    // Only what a view opens is remembered (it opens web addresses only).
    if (!IsMenuLinkAllowed(address)) return;
    std::vector<std::string> entries = GetAddressEntries();
    if (AddTypedAddress(entries, address)) {
        m_addressBox->Insert(wxString::FromUTF8(address), 0);
        wxArrayString choices;
        for (const std::string& e : GetAddressEntries()) choices.push_back(wxString::FromUTF8(e));
        m_addressBox->AutoComplete(choices);
    }
    m_addressBox->ChangeValue(wxString::FromUTF8(address));
    // The page takes the keys, as in a browser; the box's completion list,
    // which the new entry may have opened again, closes with it.
    if (CQuorvelView* v = GetActiveHtmlView(); v && v->GetWebView()) v->GetWebView()->SetFocus();
}

void CMainFrame::OnSearchEnter() {
    if (!m_searchBox) return;
    // Read at every search, so an edited file counts at once.
    const CSearchSettings settings = ReadSearchSettings(GetInstallDir() + "Data/setting.ini");
    Navigate(MakeSearchUrl(settings, m_searchBox->GetValue().utf8_string()), TRUE);
}

void CMainFrame::OnFavoriteSelected(const std::string& url) {
    // A shortcut or a favourite can come from outside: web addresses only.
    if (!IsMenuLinkAllowed(url)) return;
    Navigate(Trim(url), FALSE);
}

void CMainFrame::OnStyleSelected(int styleId) {
    if (!SelectStyle(GetStore(), styleId)) return;
    if (CQuorvelView* v = GetActiveHtmlView(); v && v->GetContentId() > 0)
        v->RenderContent(styleId);
}

std::vector<CQuorvelView*> CMainFrame::GetReadingViews() const {
    std::vector<CQuorvelView*> views;
    for (size_t i = 0; m_tabs && i < m_tabs->GetPageCount(); ++i)
        if (auto* child = dynamic_cast<CChildFrame*>(m_tabs->GetPage(i)))
            if (CQuorvelView* v = child->GetActiveView()) views.push_back(v);
    return views;
}
