// Moving and sizing our own top-level windows with the mouse: a press on a
// window's body starts a drag that follows the pointer until release.
#pragma once

#include <wx/event.h>
#include <wx/window.h>

// Starts moving the top-level window of `from`, which received the press.
void BeginWindowMove(wxWindow* from, const wxMouseEvent& press);
// Starts sizing the top-level window of `from` from its bottom-right corner;
// the window never gets smaller than minSize.
void BeginWindowResize(wxWindow* from, const wxMouseEvent& press, const wxSize& minSize);
// Whether a move or size drag is going on.
bool IsWindowDragActive();

// Presses on the window itself (not on its children) move its top-level
// window.
void EnableBodyDrag(wxWindow* window);

// Where a shown top-level window stands on the screen now, its frame
// included, as the display has it: the toolkit's own figure can lag behind
// the window manager's placing (a window without an owner may report the
// corner it was made at for a while).
wxRect GetRectOnScreen(wxWindow* top);
