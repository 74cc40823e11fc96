// The desktop's shell services: opening documents and addresses with their
// handler, the user's special folders, and desktop entries (launchers and
// the run-at-logon entry).
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

// Special folder numbers the program asks for.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;  // My Documents
constexpr int CSIDL_FAVORITES = 0x0006;
constexpr int CSIDL_STARTUP = 0x0007;
constexpr int CSIDL_MYMUSIC = 0x000d;
constexpr int CSIDL_MYVIDEO = 0x000e;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_MYPICTURES = 0x0027;

// The name of the thread that reaps the openers started without waiting.
constexpr char kOpenerReaperThreadName[] = "qv-reaper";

// Opens a file, folder or address with the desktop's handler (xdg-open, or
// the program named by the environment variable QV_OPENER). The target is
// passed as one argument, never through a shell. Without exitCode the call
// returns once the opener has started and the opener is reaped in the
// background; with it, the call waits and stores the opener's exit status.
// FALSE for an empty target or when the opener cannot be started.
BOOL ShellOpen(const std::string& target, int* exitCode = nullptr);

// The running program's executable file (from /proc/self/exe).
std::string GetExecutablePath();

// The user's home, configuration and data folders, without trailing '/'.
std::string GetHomeFolder();
std::string GetConfigHomeFolder();  // $XDG_CONFIG_HOME or ~/.config
std::string GetDataHomeFolder();    // $XDG_DATA_HOME or ~/.local/share
std::string GetStateHomeFolder();   // $XDG_STATE_HOME or ~/.local/state
std::string GetCacheHomeFolder();   // $XDG_CACHE_HOME or ~/.cache

// Makes the folders of path (not its last name) that are missing, private to
// the user. FALSE when one cannot be made, with the first such folder and
// the system's reason in error when given.
bool MakePrivateParentFolders(const std::string& path, std::string* error = nullptr);

// The special folder's path with a trailing '/'; FALSE for a number this
// layer does not know. The folder need not exist yet.
BOOL GetSpecialFolderPath(int csidl, std::string& path);

// The browser Favorites store: $XDG_DATA_HOME/quorvel/Favorites/ unless set
// otherwise. An empty path goes back to the default.
std::string GetFavoritesStoreFolder();
void SetFavoritesStoreFolder(const std::string& path);

// A launcher file in the Desktop Entry format.
struct CDesktopEntry {
    std::string name;
    std::string comment;  // left out when empty
    std::string program;  // the executable, the first word of Exec
    std::vector<std::string> arguments;
    std::string icon;  // left out when empty
};

// One Exec argument, quoted when it holds a reserved character, with '%'
// doubled (before the string escaping of the whole value).
std::string QuoteExecArgument(const std::string& arg);
// A string value with backslash, newline, tab and carriage return escaped.
std::string EscapeDesktopString(const std::string& value);
// The whole file text.
std::string FormatDesktopEntry(const CDesktopEntry& entry);
// Writes the file atomically, making its folder when missing.
BOOL WriteDesktopEntry(const std::string& path, const CDesktopEntry& entry);

// The run-at-logon entry <name>.desktop in the user's autostart folder.
BOOL CreateRunAtLogonEntry(const std::string& name, const CDesktopEntry& entry);
BOOL DeleteRunAtLogonEntry(const std::string& name);
BOOL RunAtLogonEntryExists(const std::string& name);
