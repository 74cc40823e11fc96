// Where the program's dialogs open and what stays above what. A dialog opens
// centred on the window it belongs to; a modal dialog is the top window while
// it runs, and a window that shows meanwhile (the message viewer that a poll
// opens, a download window) opens beneath it, so that the keys still go
// where the user sees the modal dialog.
#pragma once

#include <wx/toplevel.h>

#include <functional>

// The modal dialog that runs now (the last one started), other than
// `except`; null when none runs.
wxWindow* FindRunningModal(const wxWindow* except = nullptr);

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
