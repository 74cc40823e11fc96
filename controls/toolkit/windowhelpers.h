// Small window helpers: the clipboard, the see-through state of popups and
// the window layer's message pump for code below the windows.
#pragma once

#include <string>

#include "platform/wintypes.h"

class wxTopLevelWindow;

// Puts the text (UTF-8) on the clipboard, replacing what was there. FALSE
// when the clipboard cannot be opened.
BOOL CopyTextToClipboard(const std::string& text);

// Flips the window between see-through and opaque: when it becomes
// see-through its opacity is alpha (0 to 255), otherwise it is opaque again.
// Without a compositing window manager the window simply stays opaque.
// FALSE only for no window.
BOOL ToggleLayeredWindow(wxTopLevelWindow* window, int alpha);
// Whether the window is see-through by ToggleLayeredWindow.
BOOL IsLayeredWindow(wxTopLevelWindow* window);

// Hands PumpWaitingMessages the wx event loop: it dispatches what waits
// (pending closures included) and returns FALSE once the running loop is
// exiting.
void InstallWxMessagePump();
