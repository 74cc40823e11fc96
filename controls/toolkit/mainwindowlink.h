// What the lists and trees need of the main window, handed to them by their
// owner: its accelerator table, which sees their keys first, and the road of
// the commands chosen in their context menus.
#pragma once

#include <wx/event.h>

#include "platform/wintypes.h"

class IMainWindowLink {
public:
    virtual ~IMainWindowLink() = default;
    // Runs the main window's command for this key when its accelerator table
    // has one; true when it did.
    virtual bool TryMainAccelerator(const wxKeyEvent& event) = 0;
    // A command for the main window, as a menu command of its own.
    virtual void SendMainCommand(UINT cmd) = 0;
};

// The link's answer, false without a link.
inline bool TryMainAccelerator(IMainWindowLink* link, const wxKeyEvent& event) {
    return link && link->TryMainAccelerator(event);
}
