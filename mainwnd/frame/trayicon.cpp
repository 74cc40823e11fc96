/*
 * Puts the program's icon into the notification area, passes button presses on it to one handler
 * as mouse messages, and estimates its screen position from the work area while an icon is set.
 */
#include "mainwnd/frame/trayicon.h"

#include <wx/bmpbndl.h>
#include <wx/display.h>

#include "controls/markup/wxtext.h"
#include "mainwnd/frame/frameart.h"

int CTrayIconLocator::Locate(wxPoint& point) const {
    if (!m_hasTarget) return -1;
    // An empty m_area means the first display's work area; one of 1920x1040 at 0,0 has right 1919
    // and bottom 1039, giving 1903,1035.
    const wxRect area = m_area.IsEmpty() ? wxDisplay(0u).GetClientArea() : m_area;
    // A little inside the corner, so that a balloon's tail can point at it.
    point = wxPoint(area.GetRight() - 16, area.GetBottom() - 4);
    return 0;
}

CTrayIcon::CTrayIcon() {
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) {
        if (m_onClick) m_onClick(WM_LBUTTONDOWN);
    });
    Bind(wxEVT_TASKBAR_RIGHT_DOWN, [this](wxTaskBarIconEvent&) {
        if (m_onClick) m_onClick(WM_RBUTTONDOWN);
    });
}

CTrayIcon::~CTrayIcon() {
    Delete();
}

bool CTrayIcon::IsTrayAvailable() {
    return wxTaskBarIcon::IsAvailable();
}

BOOL CTrayIcon::Add(ClickHandler onClick, const std::string& tip, UINT iconId) {
    m_onClick = std::move(onClick);
    if (!IsTrayAvailable()) return FALSE;
    const wxImage icon = LoadProgramIcon(iconId);
    if (!icon.IsOk() || !SetIcon(wxBitmapBundle(wxBitmap(icon)), WxFromUtf8(tip))) return FALSE;
    // Reached only after SetIcon succeeds, so a failed first Add leaves Delete nothing to remove.
    m_added = true;
    m_locator.SetTarget(true);
    return TRUE;
}

BOOL CTrayIcon::GetIconRect(wxPoint& point) const {
    return m_locator.Locate(point) < 0 ? FALSE : TRUE;
}

// Can be repeated, as the destructor does after an explicit call: m_added guards RemoveIcon.
void CTrayIcon::Delete() {
    if (m_added) RemoveIcon();
    m_added = false;
    m_locator.SetTarget(false);
}
