// The browser Favorites store: a folder tree of internet-shortcut files
// (".url", an INI text with the address under [InternetShortcut] URL=) and
// shell links (".lnk"), the way the Windows browser keeps its Favorites.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// The registry value that may move the Favorites folder elsewhere.
inline constexpr const char* kUserShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The Favorites folder, without a trailing '/': the "Favorites" value of the
// user's shell folders in the registry (with %VARIABLE% references expanded)
// when it is set, otherwise the shell layer's Favorites store folder. The
// folder is created when missing. FALSE when it is missing and cannot be
// made (path still names it).
BOOL GetFavoritesFolder(std::string& path);

// One entry of a folder listing, in the order the file system lists it.
struct CFavDirEntry {
    std::string name;
    bool isDirectory = false;  // symbolic links are never directories here
    bool hidden = false;       // the name begins with '.'
    std::time_t created = 0;   // birth time, or the modification time without one
};

// Every entry of the folder but "." and "..". FALSE when the folder cannot be
// listed.
BOOL ListFavoritesFolder(const std::string& folder, std::vector<CFavDirEntry>& entries);

// The value of key in section of an INI file: section and key names compare
// without regard to ASCII case, lines may end in CR LF or LF, the text may
// begin with a UTF-8 or UTF-16LE byte-order mark or be in code page 936, and
// a value in matching quotes loses them. Returned as UTF-8. FALSE (value
// empty) when the file cannot be read or holds no such key.
BOOL ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                       std::string& value);

// Sets key in section of an INI file, creating the file, the section or the
// key as needed and keeping every other line. The file is rewritten whole
// (never left half-written) with CR LF line ends, in the form it had (a file
// with a byte-order mark keeps it; a new or plain one is in code page 936,
// or UTF-8 with a byte-order mark when the text does not fit that page).
BOOL WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

// The address of an internet-shortcut file: [InternetShortcut] URL=.
BOOL ReadInternetShortcutUrl(const std::string& path, std::string& url);
BOOL WriteInternetShortcutUrl(const std::string& path, const std::string& url);
