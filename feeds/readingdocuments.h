// The XML documents that the display styles turn into the reading view's
// pages: one feed with its unread items (the list style) and one item (the
// blog and media styles). Both are built afresh from the database at every
// rendering. The rows are read on the user-interface thread (a feed's items
// slice by slice, see CFeedViewReader); the feed view document is made from
// them on any thread.
//
// Feed texts are outside input and the pages that show them can call into the
// program. Titles, authors and categories are stored as plain text and go in
// escaped, so a style that writes them out as mark-up shows them as text;
// mark-up (descriptions, the copyright, the owner's names) goes through the
// HTML allow-list filter; addresses with a scheme that could run script
// become empty. The enclosure
// document (myext) is kept as it is: the pages read it as data.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/storage/records.h"
#include "platform/wintypes.h"

class CDataStore;

class CXmlDocument;

// The prolog every document text of the reading view starts with.
extern const char* const kReadingDocProlog;  // "<?xml version='1.0' encoding='UTF-16'?>\r\n"

// What the feed view document is made of: the feed's row, its owner's names
// and its unread items, newest first (items of the same date in the order
// they were stored), all of them.
struct CFeedViewRows {
    CBlogNode blog;
    std::string nickname, msn;
    std::vector<CBlogItem> items;
};

// Reads the rows of a feed view on the user-interface thread a slice at a
// time, so that a feed of any size leaves the window answering: Start reads
// the feed's row and the order of its unread items, each Step reads items
// for about the time it is given, each in a statement of its own that has
// ended when Step returns (no read stays open across the event loop, where
// the user's edits run). An item deleted meanwhile is left out.
class CFeedViewReader {
public:
    // FALSE when the feed cannot be read or is a folder. The steps read from
    // the same store, which must outlive them.
    BOOL Start(CDataStore& store, int feedId);
    // TRUE once every item is read (or the reading failed: the page then
    // shows the items read so far, as after a failed item query).
    bool Step(int budgetMs);
    CFeedViewRows& Rows() { return m_rows; }

private:
    CDataStore* m_store = nullptr;
    CFeedViewRows m_rows;
    std::vector<int> m_ids;
    size_t m_next = 0;
};

// The feed view document from its rows: rss/channel with the feed's fields
// and one item per row. FALSE when the document cannot be built, or when
// cancel is set while it is built.
BOOL BuildBlogViewDoc(const CFeedViewRows& rows, CXmlDocument& doc,
                      const std::atomic<bool>* cancel = nullptr);
// The feed view document of a feed read whole at once, as text. TRUE with
// the text; FALSE and "" when the feed cannot be read, is a folder, or the
// document cannot be built.
BOOL BuildBlogViewXml(CDataStore& store, int feedId, std::string& xml);

// The item document INFO of one item, with the item time-out in seconds
// (at least 1 second). TRUE with the text; FALSE and "" when the item does
// not exist or the document cannot be built.
BOOL BuildItemInfoXml(CDataStore& store, int itemId, int timeoutSeconds, std::string& xml);

// The non-empty "file" attributes of /EXT/ENCLOSURES/ENCLOSURE of an
// enclosure document, in document order; none when it is empty or not XML.
std::vector<std::string> GetEnclosureFiles(const std::string& myext);
