// Where the program's dialogs open and what stays above what. A dialog opens
// centred on the window it belongs to; a modal dialog is the top window while
// it runs, and a window that shows meanwhile (the message viewer that a poll
// opens, a download window) opens beneath it, so that the keys still go
// where the user sees the modal dialog. The windows that stand at a place of
// their own (the collection box, the new-items popup) keep it on every
// desktop.
#pragma once

#include <wx/toplevel.h>

#include <functional>

// The modal dialog that runs now (the last one started), other than
// `except`; null when none runs.
wxWindow* FindRunningModal(const wxWindow* except = nullptr);

// Whether the program runs through Xwayland in a Wayland session (the
// session's WAYLAND_DISPLAY or XDG_SESSION_TYPE, the toolkit's display an X
// one). The X window manager of such a compositor (weston's) places every
// window it manages where it likes as the window maps and moves none later.
bool RunsThroughXwayland();

// For a top-level window that places and moves itself, called before its
// base's Create: where the window manager would not leave it where the
// program puts it (RunsThroughXwayland), the window gets a native window
// that no window manager manages (the kind a menu has): it stands and moves
// where the program puts it, above the managed windows, and never takes the
// focus. Elsewhere nothing changes.
void KeepOutOfWindowManager(wxTopLevelWindow* window);

// Called as a window that the window manager manages is shown, before its
// base's show: through Xwayland (RunsThroughXwayland) a window about to map
// stands at the place the program gave it. Weston's X window manager takes
// the place a window has when it asks to be mapped, but answers each move
// asked of it before with a place of its own, and puts a window that has an
// owner (WM_TRANSIENT_FOR) where it likes. So until the toolkit maps the
// window, its moves and sizes go to the X server alone (the window is one no
// window manager manages until then), and the window maps without its owner,
// which it gets back once it has the focus (placed by then); a modal dialog
// keeps the input to itself by the toolkit's grab all the same. Windows
// shown before, windows kept out of the window manager and any window
// elsewhere are left as they are.
void MapWhereAsked(wxTopLevelWindow* window);

// Centres the window on its owner (FindDialogOwner of its parent, never the
// window itself), kept on the owner's display; on the display without one.
void CentreOnOwner(wxTopLevelWindow* window);

// Shows a modeless window through `show` (the window's base Show). While a
// modal dialog runs the window maps without taking the focus and the modal
// dialog is raised over it again; otherwise nothing changes. With adopt, a
// window without an owner takes the modal dialog's owner as its own, so
// that the window manager keeps the dialog above it.
bool ShowBeneathRunningModal(wxTopLevelWindow* window, const std::function<bool()>& show,
                             bool adopt = true);

// Raises the window and gives it the focus, unless a modal dialog other than
// it runs: then that dialog stays on top.
void RaiseUnlessModalRuns(wxTopLevelWindow* window);

// Restores, raises and activates the window for a request that came from
// another program the user is working in (a tool's forward). The activation
// carries the display's time of now: stamped with the reader's last input,
// the window manager would keep it beneath that program's window.
void BringToFront(wxTopLevelWindow* window);
