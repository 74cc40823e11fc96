// The XML documents that the display styles turn into the reading view's
// pages: one feed with its unread items (the list style) and one item (the
// blog and media styles). Both are built afresh from the database at every
// rendering, on the user-interface thread.
//
// Feed texts are outside input and the pages that show them can call into the
// program. Titles, authors and categories are stored as plain text and go in
// escaped, so a style that writes them out as mark-up shows them as text;
// mark-up (descriptions, the copyright, the owner's names) goes through the
// HTML allow-list filter; addresses with a scheme that could run script
// become empty. The enclosure
// document (myext) is kept as it is: the pages read it as data.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// The prolog every document text of the reading view starts with.
extern const char* const kReadingDocProlog;  // "<?xml version='1.0' encoding='UTF-16'?>\r\n"

// The feed view document: rss/channel with the feed's fields and one item per
// unread item, newest first (items of the same date in the order they were
// stored), the newest kMaxFeedViewItems of them. TRUE with the text; FALSE
// and "" when the feed cannot be read, is a folder, or the document cannot
// be built.
BOOL BuildBlogViewXml(int feedId, std::string& xml);
// What one page of the feed view shows at most: a page of every unread item
// of a feed of 200,000 held the window for tens of seconds and its view kept
// gigabytes.
constexpr int kMaxFeedViewItems = 200;

// The item document INFO of one item, with the item time-out in seconds
// (at least 1 second). TRUE with the text; FALSE and "" when the item does
// not exist or the document cannot be built.
BOOL BuildItemInfoXml(int itemId, int timeoutSeconds, std::string& xml);

// The non-empty "file" attributes of /EXT/ENCLOSURES/ENCLOSURE of an
// enclosure document, in document order; none when it is empty or not XML.
std::vector<std::string> GetEnclosureFiles(const std::string& myext);
