// The tray of the desktops that show StatusNotifier items instead of an
// XEmbed tray: the program's icon registered with the session bus's
// StatusNotifierWatcher through libayatana-appindicator, with the tray menu.
// Such a host shows the menu on a click (the item is a menu); its secondary
// click (the middle button) restores the main window as the tray icon's
// click does. Where no watcher serves, the item shows nothing and the
// XEmbed icon (CTrayIcon) is the tray; the library's own fallback icon is
// never made, so the two never show at once.
#pragma once

#include <wx/image.h>
#include <wx/menu.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/wintypes.h"

class CStatusNotifierTray {
public:
    // What the item needs of its window: running a menu command, bringing
    // the menu's entries up to date (enabled, checked) before a host shows
    // it, and hearing when a watcher takes the item or lets it go.
    struct CHooks {
        std::function<void(UINT command)> onCommand;
        std::function<void(wxMenu&)> prepareMenu;
        std::function<void(bool connected)> onConnectionChanged;
    };

    CStatusNotifierTray();
    ~CStatusNotifierTray();
    CStatusNotifierTray(const CStatusNotifierTray&) = delete;
    CStatusNotifierTray& operator=(const CStatusNotifierTray&) = delete;

    // Makes the item: the icon (written as iconFile, whose folder the host
    // is told to search), the title (the tip), the menu and the command the
    // secondary click runs. It registers itself whenever a watcher appears.
    // FALSE when the icon cannot be written or the item cannot be made.
    BOOL Create(const std::string& id, const wxImage& icon, const std::string& iconFile,
                const std::string& title, std::unique_ptr<wxMenu> menu, UINT secondaryCommand,
                CHooks hooks);
    // Whether a watcher has taken the item (so the desktop shows it).
    bool IsConnected() const { return m_connected; }
    // Brings the menu's entries up to date now.
    void RefreshMenu();

private:
    // The library's signals (GLib callbacks).
    static void OnConnectionChanged(void* indicator, int connected, void* self);
    static int OnAboutToShow(void* item, void* self);
    // Connects or disconnects the menu's about-to-show signal.
    void WatchMenuRoot(bool watch);

    // Gone with the tray; a menu handler still running then sees it so.
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
    void* m_indicator = nullptr;  // the AppIndicator
    std::unique_ptr<wxMenu> m_menu;
    CHooks m_hooks;
    bool m_connected = false;
};
