// The handle of the application's main window, for the parts of the feed
// engine that tell it something (new items, tree rebuilds, refresh ticks).
// The window layer sets it when the main frame gets its handle and clears it
// (0) when the frame goes away.
#pragma once

#include "platform/wintypes.h"

// 0 while there is no main window.
HWND GetAppMainWindow();
void SetAppMainWindow(HWND hwnd);
