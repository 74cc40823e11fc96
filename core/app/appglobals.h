// What the application object prepares at start for the windows.
#pragma once

#include <string>

#include "platform/resourcemodule.h"

// The program's folders and resources of one run. The application object
// (CQuorvelApp) owns one and hands it to the main frame, which passes on
// what each window or request needs. It is written on the user-interface
// thread during start-up, before the frame and any thread that reads it
// exist, and only read afterwards (the caption, below, comes last).
struct CAppContext {
    // The temporary folder (GetTempDir), emptied at start and at exit.
    std::string strTempDir;
    // The user's folder + "Style/": downloaded display styles. Empty: no
    // styles folder, every page shows with the default files.
    std::string strStyleDir;
    // The 12 by 12 GB2312 glyph table of the resource library; empty when the
    // library has none. Valid while the library is loaded.
    CResourceBlock hFontGlyphs;
    // The product name (string 61451), the caption of the program's message
    // boxes. Empty until the main window is shown: the application object
    // sets it then, on the user-interface thread, which alone reads it.
    std::string strCaption;
};
