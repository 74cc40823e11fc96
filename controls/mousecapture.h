// The end of a press that captured the mouse.
#pragma once

#include <wx/window.h>

// Releases the window's capture of the mouse (when it holds it) and tells
// whether the pointer is over the window now. The toolkit does not pass on
// the enter and leave that a release makes, so a pointer that left while
// the capture held (or while the release was still on its way to the
// display) would otherwise leave the window lit as if it were still under
// the pointer. Asking where the pointer is waits for the display to have
// taken the release: every later move is an ordinary crossing.
bool ReleaseMouseAndCheckOver(wxWindow* window);
