// Adding a page to the web Favorites folder: the folder tree offered in the
// add dialog's folder box, and writing the page's internet-shortcut file.
// The page's title is outside text: it becomes a file name only through
// CleanFileName, and a name already taken gets a "(n)" suffix, so no title
// can reach outside the chosen folder or overwrite a favourite.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// The tree combo's mark-up of the Favorites folder and its sub-folders
// (dot-folders and symbolic links left out), rooted "网页收藏夹" with id 0;
// folder id n is paths[n], each ending in '/' (paths[0] is the root).
std::string BuildWebFavFolderXml(const std::string& root, std::vector<std::string>& paths);

// Writes folder/<clean title>.url with the address. A title with nothing
// usable is named after the address's host, else "网页". FALSE for an empty
// folder or address, or when the file cannot be written; written gets the
// file's path.
BOOL AddWebFavorite(const std::string& folder, const std::string& title, const std::string& url,
                    std::string* written = nullptr);
