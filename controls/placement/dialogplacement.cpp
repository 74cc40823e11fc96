#include "controls/placement/dialogplacement.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "controls/placement/windowdrag.h"
#include "controls/windows/messagebox.h"

wxWindow* FindRunningModal(const wxWindow* except) {
    wxWindow* modal = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(window, wxDialog);
        if (dialog && dialog != except && dialog->IsModal() && dialog->IsShown()) modal = dialog;
    }
    return modal;
}

bool RunsThroughXwayland() {
    auto env = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value ? value : "";
    };
    if (env("WAYLAND_DISPLAY").empty() && env("XDG_SESSION_TYPE") != "wayland") return false;
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display);
}

void KeepOutOfWindowManager(wxTopLevelWindow* window) {
    // The base's Create takes the widget made here in place of its own.
    if (!window->m_widget && RunsThroughXwayland())
        window->m_widget = gtk_window_new(GTK_WINDOW_POPUP);
}

void CentreOnOwner(wxTopLevelWindow* window) {
    auto* owner = wxDynamicCast(FindDialogOwner(window->GetParent()), wxTopLevelWindow);
    if (owner == window || (owner && !owner->IsShown())) owner = nullptr;
    const int index = wxDisplay::GetFromWindow(owner ? owner : window);
    const wxRect area =
        wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    // Where the display shows the owner: the toolkit's own figure of a
    // window just made or being shown may still be the first one the window
    // manager reported, at the screen's top left.
    const wxRect around = owner && !owner->IsIconized() ? GetRectOnScreen(owner) : area;
    const wxSize size = window->GetSize();
    wxPoint at(around.x + (around.width - size.x) / 2, around.y + (around.height - size.y) / 2);
    // Whole on the owner's display where it fits, its top left corner in any
    // case.
    at.x = std::max(area.x, std::min(at.x, area.GetRight() + 1 - size.x));
    at.y = std::max(area.y, std::min(at.y, area.GetBottom() + 1 - size.y));
    window->Move(at);
}

namespace {

// Once the window manager has mapped the window, it goes beneath the modal
// dialog (a window that maps without the focus may still be put on top).
struct CBeneath {
    wxWeakRef<wxWindow> modal, window;
    gulong handler = 0;
};

gboolean OnMappedBeneath(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* beneath = static_cast<CBeneath*>(data);
    auto* modal = wxDynamicCast(beneath->modal.get(), wxDialog);
    wxWindow* shown = beneath->window.get();
    if (modal && !modal->IsModal()) modal = nullptr;
    // Frees the record (once this emission is over).
    g_signal_handler_disconnect(widget, beneath->handler);
    if (modal) {
        // The window manager stacks the window it has just mapped after
        // this: the dialog is raised once that is done.
        struct CLater {
            wxWeakRef<wxWindow> modal, window;
        };
        auto* later = new CLater{modal, shown};
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 250,
            [](gpointer data) -> gboolean {
                auto* l = static_cast<CLater*>(data);
                auto* dialog = wxDynamicCast(l->modal.get(), wxDialog);
                wxWindow* window = l->window.get();
                if (dialog && dialog->IsModal() && window) dialog->Raise();
                return G_SOURCE_REMOVE;
            },
            later, [](gpointer data) { delete static_cast<CLater*>(data); });
    }
    return FALSE;
}

// The owner a window maps without, given back once it has the focus.
struct CWithheldOwner {
    wxWeakRef<wxWindow> owner;
    gulong handler = 0;
};

gboolean OnFocusGiveOwnerBack(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* withheld = static_cast<CWithheldOwner*>(data);
    wxWindow* owner = withheld->owner.get();
    if (GtkWidget* native = owner ? owner->GetHandle() : nullptr)
        if (!gtk_window_get_transient_for(GTK_WINDOW(widget)))
            gtk_window_set_transient_for(GTK_WINDOW(widget), GTK_WINDOW(native));
    // Frees the record (once this emission is over).
    g_signal_handler_disconnect(widget, withheld->handler);
    return FALSE;
}

// The window that maps managed: its owner withheld until then.
struct CManagedMap {
    GtkWidget* window = nullptr;
    gulong handler = 0;
};

// The toolkit maps a window's child just before the window itself, once it
// has given the window its place and size.
void OnChildMapped(GtkWidget* child, gpointer data) {
    auto* map = static_cast<CManagedMap*>(data);
    GtkWidget* widget = map->window;
    if (GdkWindow* native = gtk_widget_get_window(widget))
        gdk_window_set_override_redirect(native, FALSE);
    if (GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(widget))) {
        wxWindow* ownerWindow = nullptr;
        for (wxWindow* top : wxTopLevelWindows)
            if (top->GetHandle() == GTK_WIDGET(owner)) ownerWindow = top;
        gtk_window_set_transient_for(GTK_WINDOW(widget), nullptr);
        auto* withheld = new CWithheldOwner{ownerWindow, 0};
        withheld->handler = g_signal_connect_data(
            widget, "focus-in-event", G_CALLBACK(OnFocusGiveOwnerBack), withheld,
            [](gpointer data, GClosure*) { delete static_cast<CWithheldOwner*>(data); },
            GConnectFlags(0));
    }
    // Frees the record (once this emission is over).
    g_signal_handler_disconnect(child, map->handler);
}

}  // namespace

void MapWhereAsked(wxTopLevelWindow* window) {
    GtkWidget* widget = window->GetHandle();
    if (!widget || window->IsShown() || !RunsThroughXwayland()) return;
    if (gtk_window_get_window_type(GTK_WINDOW(widget)) == GTK_WINDOW_POPUP) return;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (!child || !gtk_widget_get_visible(child)) return;
    gtk_widget_realize(widget);
    GdkWindow* native = gtk_widget_get_window(widget);
    if (!native) return;
    // The toolkit's moves and sizes go to the X server unanswered by the
    // window manager until the window maps.
    gdk_window_set_override_redirect(native, TRUE);
    auto* map = new CManagedMap{widget, 0};
    map->handler = g_signal_connect_data(
        child, "map", G_CALLBACK(OnChildMapped), map,
        [](gpointer data, GClosure*) { delete static_cast<CManagedMap*>(data); },
        GConnectFlags(0));
}

bool ShowBeneathRunningModal(wxTopLevelWindow* window, const std::function<bool()>& show,
                             bool adopt) {
    wxWindow* modal = window->IsShown() ? nullptr : FindRunningModal(window);
    GtkWidget* widget = modal ? window->GetHandle() : nullptr;
    GtkWindow* native = widget ? GTK_WINDOW(widget) : nullptr;
    // Maps without taking the focus from the dialog the user is answering.
    if (native) {
        // A window of the same owner as the dialog: the window manager keeps
        // an owner's modal dialog above its other windows.
        GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(modal->GetHandle()));
        if (adopt && owner && !gtk_window_get_transient_for(native) && owner != native)
            gtk_window_set_transient_for(native, owner);
        gtk_window_set_focus_on_map(native, FALSE);
        auto* beneath = new CBeneath{modal, window, 0};
        beneath->handler = g_signal_connect_data(
            widget, "map-event", G_CALLBACK(OnMappedBeneath), beneath,
            [](gpointer data, GClosure*) { delete static_cast<CBeneath*>(data); },
            GConnectFlags(0));
    }
    const bool shown = show();
    if (native) gtk_window_set_focus_on_map(native, TRUE);
    return shown;
}

void RaiseUnlessModalRuns(wxTopLevelWindow* window) {
    if (wxWindow* modal = FindRunningModal(window)) {
        modal->Raise();
        return;
    }
    window->Raise();
}

void BringToFront(wxTopLevelWindow* window) {
    if (window->IsIconized()) window->Iconize(false);
    if (!window->IsShown()) window->Show();
    GtkWidget* widget = window->GetHandle();
    GdkWindow* native = widget ? gtk_widget_get_window(widget) : nullptr;
    if (native && GDK_IS_X11_WINDOW(native)) {
        gtk_window_present_with_time(GTK_WINDOW(widget), gdk_x11_get_server_time(native));
        return;
    }
    window->Raise();
}
