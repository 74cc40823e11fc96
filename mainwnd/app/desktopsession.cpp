/*
 * Settles how the program meets X11 or Wayland, from environment variables and from the display
 * GDK has opened. ChooseDisplayBackend must run before that opening, since GDK reads GDK_BACKEND
 * then. CanPlaceWindows and LogDisplaySession ask the opened display, so their answers count only
 * afterwards.
 */
#include "mainwnd/app/desktopsession.h"

#include <gdk/gdk.h>
#include <wx/app.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstdlib>

#include "platform/log.h"

#ifndef QV_APP_ID
#define QV_APP_ID "org.quorvel.Quorvel"
#endif

namespace {

// An unset variable and an empty one both come back as an empty string, so callers need not tell
// them apart.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool WaylandSession() {
    return !Env("WAYLAND_DISPLAY").empty() || Env("XDG_SESSION_TYPE") == "wayland";
}

bool OnWaylandDisplay() {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gdk_display_get_default();
    // Before a display is open the pointer is null and the answer is false, the same as on X11.
    return display && GDK_IS_WAYLAND_DISPLAY(display);
#else
    return false;
#endif
}

}  // namespace

void ChooseDisplayBackend() {
    // With WAYLAND_DISPLAY=wayland-0, DISPLAY=:0 and no GDK_BACKEND, x11 is chosen; with DISPLAY
    // empty there is no X server to name, so GDK keeps its own choice.
    if (!Env("GDK_BACKEND").empty() || !WaylandSession() || Env("DISPLAY").empty()) return;
    setenv("GDK_BACKEND", "x11", 1);
}

void NameWindowsAfterDesktopEntry(wxAppConsole& app) {
    // The name (WM_CLASS's first half, the Wayland application id) and the
    // class (its second half): wx hands the toolkit the application's
    // display name as the class of each top-level window it makes.
    g_set_prgname(QV_APP_ID);
    gdk_set_program_class(QV_APP_ID);
    app.SetAppDisplayName(QV_APP_ID);
}

std::string DesktopEntryId() {
    return QV_APP_ID;
}

bool CanPlaceWindows() {
    return !OnWaylandDisplay();
}

void LogDisplaySession() {
    // A session without signs of Wayland writes nothing to the log.
    if (!WaylandSession()) return;
    if (!OnWaylandDisplay()) {
        LogInfo("display: a Wayland session (WAYLAND_DISPLAY=" + Env("WAYLAND_DISPLAY") +
                "): the program runs through Xwayland (DISPLAY=" + Env("DISPLAY") +
                "), where its windows can be placed; the collection box and the new-items "
                "popup are windows its window manager does not manage, so that they stand "
                "and move where they belong; GDK_BACKEND=wayland runs it natively");
        return;
    }
    LogWarning(std::string("display: native Wayland") +
               (Env("DISPLAY").empty() ? " (no Xwayland)" : " (GDK_BACKEND=wayland)") +
               ": a Wayland client cannot place its windows, so the collection box cannot "
               "stand at the top right of the screen, the new-items popup cannot slide out at "
               "its bottom right and dialogs cannot be centred on their window; the compositor "
               "places them");
}
