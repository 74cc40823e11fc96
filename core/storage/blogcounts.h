// Counts and lookups over the feed tree: the tree captions' unread counts and
// the checks with which the importers avoid making a folder or feed twice.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CDataStore;

// Unread and total items of one feed; both 0 when it has none.
BOOL GetBlogItemCounts(CDataStore& store, int blogId, int* unread, int* total);
// Title of a group (or feed) and the unread items of every feed at or below it.
BOOL GetFolderUnreadCount(CDataStore& store, int nodeId, int* unread, std::string* title);
// The blog group of that title (any ASCII letter case) under the parent.
// FALSE when there is none (*id 0) or the lookup failed (*id -1).
BOOL FindBlogFolderByTitle(CDataStore& store, const std::string& title, int parentId, int* id);
// The favourites folder of that title under the parent; FALSE as above.
BOOL FindFavFolderByTitle(CDataStore& store, const std::string& title, int parentId, int* id);
// flag: whether a feed of that address is stored; untouched when the lookup fails.
BOOL FeedUrlExists(CDataStore& store, const std::string& url, BOOL* flag);
