/*
 * Releases a window's mouse capture, then tests the pointer against its client area.
 */
#include "controls/mousecapture.h"

#include <wx/utils.h>

bool ReleaseMouseAndCheckOver(wxWindow* window) {
    if (window->HasCapture()) window->ReleaseMouse();
    const wxPoint at = window->ScreenToClient(wxGetMousePosition());
    return wxRect(window->GetClientSize()).Contains(at);
}
