// Process-wide values the application object prepares at start. They are
// written on the user-interface thread during start-up, before any other
// thread that reads them exists, and only read afterwards.
#pragma once

#include <string>

#include "platform/resourcemodule.h"

// The temporary folder (GetTempDir), emptied at start and at exit.
extern std::string g_strTempDir;
// The user's folder + "Style/": downloaded display styles.
extern std::string g_strStyleDir;
// The product name (string 61451), the caption of the program's message
// boxes; empty until the main window is shown.
extern std::string g_strCaption;
// The 12 by 12 GB2312 glyph table of the resource library; empty when the
// library has none.
extern CResourceBlock g_hFontGlyphs;
