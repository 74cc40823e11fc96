// What the desktop suite's tests share: a screen free of this process's own
// windows before they drive the real programs.
#pragma once

#include <gdk/gdk.h>
#include <wx/toplevel.h>

#include "wxtestutil.h"

namespace qvtest {

// What an earlier window test of this process left on the screen goes
// first: a popup of this process that holds the keyboard would take the
// keys meant for the program.
inline void ReleaseTheScreen() {
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown()) w->Hide();
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_seat_ungrab(gdk_display_get_default_seat(display));
    PumpEvents(300);
}

}  // namespace qvtest
