// Launcher entries in the user's special folders. A link is the desktop
// entry name + ".desktop"; in the Startup folder (the autostart folder) it
// runs the program at log-on.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CShortcutHelper {
public:
    CShortcutHelper() = default;
    virtual ~CShortcutHelper() = default;

    // Creates (or replaces) the link. The target "_this" stands for this
    // program's executable. The link gets the description, the arguments
    // text (split at blanks) when not empty and the icon when the icon path
    // is not empty; the icon index has no meaning for desktop entries.
    BOOL CreateShortcut(const std::string& target, const std::string& linkName, int csidl,
                        const std::string& description, const std::string& iconPath, int iconIndex);
    BOOL DeleteShortcut(const std::string& linkName, int csidl);
    BOOL ShortcutExists(const std::string& linkName, int csidl);
    // The special folder with a trailing '/'; FALSE for an unknown number.
    static BOOL GetSpecialFolder(int csidl, std::string& path);

    std::string m_strArguments;

private:
    static BOOL LinkPath(const std::string& linkName, int csidl, std::string& path);
};
