// The program's icon in the notification area and where it sits.
#pragma once

#include <wx/taskbar.h>

#include <functional>
#include <string>

#include "platform/wintypes.h"

// Where the icon sits on the screen. The toolkit's tray icon does not say,
// and a screen may have no tray at all, so the place used is the corner of
// the work area next to the task bar: its bottom right, the corner the
// balloon and the notifier come out of.
class CTrayIconLocator {
public:
    // -1 without a target; else 0 with the estimate in point.
    int Locate(wxPoint& point) const;
    void SetTarget(bool hasIcon) { m_hasTarget = hasIcon; }
    // The work area the estimate is taken from; the display's by default.
    void SetWorkAreaForTesting(const wxRect& area) { m_area = area; }

private:
    bool m_hasTarget = false;
    wxRect m_area;
};

class CTrayIcon : public wxTaskBarIcon {
public:
    // The mouse message of a click: WM_LBUTTONDOWN or WM_RBUTTONDOWN.
    using ClickHandler = std::function<void(LPARAM)>;

    CTrayIcon();
    ~CTrayIcon() override;

    // Puts the icon into the tray with its tip; clicks go to onClick. FALSE
    // when the desktop has no tray.
    BOOL Add(ClickHandler onClick, const std::string& tip, UINT iconId);
    // The icon's place (see CTrayIconLocator); 0 without an icon.
    BOOL GetIconRect(wxPoint& point) const;
    void Delete();
    bool IsAdded() const { return m_added; }
    CTrayIconLocator& GetLocator() { return m_locator; }

    // Whether the desktop has a tray the icon can go into.
    static bool IsTrayAvailable();

private:
    ClickHandler m_onClick;
    CTrayIconLocator m_locator;
    bool m_added = false;
};
