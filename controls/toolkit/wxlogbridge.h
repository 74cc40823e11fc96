// wx's own diagnostics in the program's log: its log messages (which wx
// would otherwise show in English message boxes) and failed assertions
// (which Debian's wx shows in a developer's dialog even in a release build).
#pragma once

// Installs the bridge for the rest of the process; call once the wx
// application object exists.
void RouteWxDiagnosticsToLog();
