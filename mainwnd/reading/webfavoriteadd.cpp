/*
 * Turns the favourites folder tree into mark-up for a tree combo, and saves a page as a shortcut
 * file. The walk goes depth first, and a folder's id in the mark-up is its index in the paths
 * vector, so the two results belong together. Saving cleans the title first and picks a free name
 * only afterwards, because cleaning can make two titles equal.
 */
#include "mainwnd/reading/webfavoriteadd.h"

#include <algorithm>

#include "core/files/filehelpers.h"
#include "core/storage/favoritesstore.h"
#include "core/text/texthelpers.h"
#include "mainwnd/panes/favhelpers.h"
#include "mainwnd/panes/historyfolder.h"

namespace {

// The folder by value: a caller may pass an entry of paths, which this grows.
void AppendWebFavFolderXml(std::string folder, std::vector<std::string>& paths, std::string& xml) {
    std::vector<CFavDirEntry> entries;
    if (!ListFavoritesFolder(folder, entries)) return;
    std::sort(entries.begin(), entries.end(),
              [](const CFavDirEntry& a, const CFavDirEntry& b) { return a.name < b.name; });
    for (const CFavDirEntry& e : entries) {
        if (!e.isDirectory || e.hidden) continue;
        const std::string path = folder + e.name + "/";
        paths.push_back(path);
        // The path was pushed just before, so the last index is this folder's id. With sub-folders
        // A (holding B) and C, the ids run A 1, B 2, C 3.
        xml += "<folder name=\"" + EscapeMarkupAttribute(e.name) + "\" id=\"" +
               std::to_string(paths.size() - 1) + "\">\r\n";
        AppendWebFavFolderXml(path, paths, xml);
        xml += "</folder>\r\n";
    }
}

}  // namespace

std::string BuildWebFavFolderXml(const std::string& root, std::vector<std::string>& paths) {
    // Drops whatever the caller's vector held, so that index 0 is the root.
    paths.assign(1, FavFolderWithSlash(root));
    std::string xml =
        "<?xml version=\"1.0\">\r\n<root>\r\n<folder name=\"网页收藏夹\" id=\"0\">\r\n";
    AppendWebFavFolderXml(paths[0], paths, xml);
    xml += "</folder>\r\n</root>";
    return xml;
}

BOOL AddWebFavorite(const std::string& folder, const std::string& title, const std::string& url,
                    std::string* written) {
    if (folder.empty() || Trim(url).empty()) return FALSE;
    std::string name = title;
    CleanFileName(name);
    // A title that cleans down to nothing or to a lone underscore gives way to the site's name,
    // which is cleaned in turn.
    if (name.empty() || name == "_") {
        name = CHistoryFolder::SiteOf(url);
        CleanFileName(name);
        if (name.empty()) name = "网页";
    }
    const std::string path = MakeUniqueFileName(FavFolderWithSlash(folder), name + ".url");
    if (!WriteInternetShortcutUrl(path, Trim(url))) return FALSE;
    if (written) *written = path;
    return TRUE;
}
