// How the reader meets the desktop session: the display it runs on and the
// name that ties its windows to its desktop entry.
#pragma once

#include <string>

class wxAppConsole;

// Called before the toolkit opens its display. In a Wayland session with
// Xwayland beside it (DISPLAY set) the program runs through Xwayland, where
// its windows can be placed where they belong (the collection box at the
// screen's top right, the new-items popup at the bottom right, dialogs over
// their windows); a Wayland client may not place its own windows. A
// GDK_BACKEND the user set is kept.
void ChooseDisplayBackend();

// Gives the windows the desktop entry's name (X11 WM_CLASS, the Wayland
// application id), so that docks and task switchers show them under the
// entry's icon and name. Called with the application object as it is made,
// before the toolkit opens its display.
void NameWindowsAfterDesktopEntry(wxAppConsole& app);

// The desktop entry's name, "org.quorvel.Quorvel".
std::string DesktopEntryId();

// Writes to the log which display the program runs on; on a Wayland
// display, which windows cannot be placed where they belong.
void LogDisplaySession();

// Whether the program may place its own top-level windows (false on a
// Wayland display, where the compositor places them).
bool CanPlaceWindows();
