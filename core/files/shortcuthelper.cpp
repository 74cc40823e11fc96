/*
 * Keeps launcher entries as .desktop files in special folders. Creating, deleting and testing an
 * entry all begin by turning the link name and folder number into a path through LinkPath, so the
 * same pair reaches the same file in each. A refused name or an unknown folder ends the call
 * before an entry is written, removed or looked for.
 */
#include "core/files/shortcuthelper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "platform/shell.h"

BOOL CShortcutHelper::GetSpecialFolder(int csidl, std::string& path) {
    return GetSpecialFolderPath(csidl, path);
}

BOOL CShortcutHelper::LinkPath(const std::string& linkName, int csidl, std::string& path) {
    // The name is one file name: nothing that could step out of the folder.
    if (linkName.empty() || linkName == "." || linkName == ".." ||
        linkName.find('/') != std::string::npos)
        return FALSE;
    std::string folder;
    if (!GetSpecialFolder(csidl, folder)) return FALSE;
    path = folder + linkName + ".desktop";
    return TRUE;
}

BOOL CShortcutHelper::CreateShortcut(const std::string& target, const std::string& linkName,
                                     int csidl, const std::string& description,
                                     const std::string& iconPath, int iconIndex) {
    std::string path;
    if (!LinkPath(linkName, csidl, path)) return FALSE;
    CDesktopEntry entry;
    entry.name = linkName;
    entry.comment = description;
    entry.program = target == "_this" ? GetExecutablePath() : target;
    entry.icon = iconPath;
    // Splits at whitespace only and quotes do not group: "-f a b" gives three arguments, blank
    // text gives none.
    std::istringstream args(m_strArguments);
    for (std::string a; args >> a;) entry.arguments.push_back(a);
    return WriteDesktopEntry(path, entry);
}

BOOL CShortcutHelper::DeleteShortcut(const std::string& linkName, int csidl) {
    std::string path;
    if (!LinkPath(linkName, csidl, path)) return FALSE;
    // An entry that is already gone makes unlink fail, hence FALSE.
    return unlink(path.c_str()) == 0 ? TRUE : FALSE;
}

BOOL CShortcutHelper::ShortcutExists(const std::string& linkName, int csidl) {
    std::string path;
    if (!LinkPath(linkName, csidl, path)) return FALSE;
    struct stat st {};
    // lstat does not follow a symbolic link, so one with a missing target still counts as
    // existing.
    return lstat(path.c_str(), &st) == 0 ? TRUE : FALSE;
}
