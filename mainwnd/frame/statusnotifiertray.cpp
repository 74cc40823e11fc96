#include "mainwnd/frame/statusnotifiertray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <wx/app.h>
#include <wx/log.h>

#include <utility>

#include "controls/toolkit/commandids.h"
#include "platform/log.h"
#include "platform/shell.h"

// The library's item without its fallback: where no watcher serves, the
// program's own XEmbed icon is the tray, so the library must not make a
// second one.
struct QvTrayIndicator {
    AppIndicator parent;
};
struct QvTrayIndicatorClass {
    AppIndicatorClass parent_class;
};
G_DEFINE_TYPE(QvTrayIndicator, qv_tray_indicator, APP_INDICATOR_TYPE)

static void qv_tray_indicator_class_init(QvTrayIndicatorClass* klass) {
    klass->parent_class.fallback = nullptr;
    klass->parent_class.unfallback = nullptr;
}

static void qv_tray_indicator_init(QvTrayIndicator*) {}

namespace {

// The item and its menu once their tray is gone. A host's click may be what
// ends the tray (the menu's exit entry): the library's item and the menu
// are then inside their own handlers, so they go only when the event loop
// is back, or at the program's end.
class CTrayRemains : public wxObject {
public:
    CTrayRemains(void* indicator, std::unique_ptr<wxMenu> menu)
        : m_indicator(indicator), m_menu(std::move(menu)) {}
    ~CTrayRemains() override {
        if (m_indicator) g_object_unref(m_indicator);
        m_menu.reset();
    }

private:
    void* m_indicator;
    std::unique_ptr<wxMenu> m_menu;
};

}  // namespace

CStatusNotifierTray::CStatusNotifierTray() = default;

CStatusNotifierTray::~CStatusNotifierTray() {
    m_alive.reset();
    if (m_indicator) {
        g_signal_handlers_disconnect_by_data(m_indicator, this);
        WatchMenuRoot(false);
        // Leaves the bus: the host drops the icon.
        app_indicator_set_status(APP_INDICATOR(m_indicator), APP_INDICATOR_STATUS_PASSIVE);
    }
    auto* remains = new CTrayRemains(std::exchange(m_indicator, nullptr), std::move(m_menu));
    if (wxTheApp)
        wxTheApp->ScheduleForDestruction(remains);
    else
        delete remains;
}

BOOL CStatusNotifierTray::Create(const std::string& id, const wxImage& icon,
                                 const std::string& iconFile, const std::string& title,
                                 std::unique_ptr<wxMenu> menu, UINT secondaryCommand,
                                 CHooks hooks) {
    if (m_indicator || !menu || !icon.IsOk()) return FALSE;
    const size_t slash = iconFile.rfind('/');
    const size_t dot = iconFile.rfind('.');
    if (slash == std::string::npos || dot == std::string::npos || dot < slash) return FALSE;
    MakePrivateParentFolders(iconFile);
    {
        wxLogNull quiet;
        if (!icon.SaveFile(wxString::FromUTF8(iconFile), wxBITMAP_TYPE_PNG)) {
            LogWarning("cannot write the tray icon " + iconFile);
            return FALSE;
        }
    }
    const std::string folder = iconFile.substr(0, slash);
    const std::string name = iconFile.substr(slash + 1, dot - slash - 1);

    m_hooks = std::move(hooks);
    m_menu = std::move(menu);
    // The command may end the tray (the exit entry): nothing of it is
    // touched after that.
    m_menu->Bind(wxEVT_MENU, [this, alive = std::weak_ptr<void>(m_alive)](wxCommandEvent& e) {
        const auto onCommand = m_hooks.onCommand;
        if (onCommand) onCommand(CommandFromWxId(e.GetId()));
        if (!alive.expired()) RefreshMenu();
    });
    RefreshMenu();

    m_indicator = g_object_new(qv_tray_indicator_get_type(), "id", id.c_str(), "category",
                               "ApplicationStatus", "icon-theme-path", folder.c_str(), "icon-name",
                               name.c_str(), nullptr);
    if (!m_indicator) return FALSE;
    AppIndicator* indicator = APP_INDICATOR(m_indicator);
    app_indicator_set_title(indicator, title.c_str());
    app_indicator_set_icon_full(indicator, name.c_str(), title.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(m_menu->m_menu));
    if (wxMenuItem* item = m_menu->FindItem(WxIdFromCommand(secondaryCommand)))
        app_indicator_set_secondary_activate_target(indicator, item->GetMenuItem());
    g_signal_connect(m_indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                     G_CALLBACK(&CStatusNotifierTray::OnConnectionChanged), this);
    WatchMenuRoot(true);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    return TRUE;
}

void CStatusNotifierTray::WatchMenuRoot(bool watch) {
    // A host asks before it shows the menu: the entries' states are brought
    // up to date then.
    DbusmenuServer* server = nullptr;
    g_object_get(m_indicator, "dbus-menu-server", &server, nullptr);
    if (!server) return;
    DbusmenuMenuitem* root = nullptr;
    g_object_get(server, DBUSMENU_SERVER_PROP_ROOT_NODE, &root, nullptr);
    if (root) {
        if (watch)
            g_signal_connect(root, DBUSMENU_MENUITEM_SIGNAL_ABOUT_TO_SHOW,
                             G_CALLBACK(&CStatusNotifierTray::OnAboutToShow), this);
        else
            g_signal_handlers_disconnect_by_data(root, this);
        g_object_unref(root);
    }
    g_object_unref(server);
}

void CStatusNotifierTray::RefreshMenu() {
    if (m_menu && m_hooks.prepareMenu) m_hooks.prepareMenu(*m_menu);
}

void CStatusNotifierTray::OnConnectionChanged(void*, int connected, void* self) {
    auto* tray = static_cast<CStatusNotifierTray*>(self);
    const bool was = tray->m_connected;
    tray->m_connected = connected != 0;
    // The indicator also reports "not connected" when it finds no watcher
    // at its start: only a watcher that was there can go away.
    if (tray->m_connected)
        LogInfo("the tray icon is a StatusNotifier item");
    else if (was)
        LogInfo("the StatusNotifier watcher went away");
    if (tray->m_hooks.onConnectionChanged) tray->m_hooks.onConnectionChanged(tray->m_connected);
}

int CStatusNotifierTray::OnAboutToShow(void*, void* self) {
    static_cast<CStatusNotifierTray*>(self)->RefreshMenu();
    return FALSE;
}
