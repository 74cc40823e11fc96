// What the add-blog dialog decides without its window: the address it
// offers from the clipboard, the one form of the typed address that is
// checked, downloaded and stored, the clean-up of an OPML reply, the report
// of a new feed to the account server, and what a reply becomes in the
// database. User-interface thread only (the database connection).
#pragma once

#include <string>

#include "core/storage/records.h"
#include "platform/wintypes.h"

class CDataStore;

enum class EAddBlogOutcome {
    kDuplicate,       // the address is stored as a feed already
    kInvalidAddress,  // not an http or https address, or the download failed
    kFeedAdded,
    kFeedFailed,  // no feed (not XML, no feed root) or not stored
    kOpmlImported,
    kOpmlFailed,
};

// The message box text of an outcome.
const char* AddBlogMessage(EAddBlogOutcome outcome);

// The address the edit offers when no address was preset: the first web
// address of the clipboard text (from "http://" or "https://", any letter
// case, to the next blank or quote), as written; "http://" when the text
// holds none.
std::string ClipboardFeedAddress(const std::string& clipboard);

// The typed address trimmed, without one trailing "/" or "\".
std::string NormalizeFeedAddress(const std::string& typed);

// Whether an address may be downloaded: http or https with a host.
bool IsDownloadableFeedAddress(const std::string& address);

// A reply with an XML declaration, a second "<?xml" after it and then
// "<opml" starts at "<opml" (the text arrives decoded, so no declaration is
// put back); any other text stays as it is.
std::string CleanOpmlReply(const std::string& text);

// The body of the report of a new feed: "<INFO>\r\n<URL>" + the Base64 of the
// address's code-page-936 bytes + "</URL>\r\n</INFO>".
std::string FormatAddedFeedReport(const std::string& address);

// Stores the downloaded reply for the address under the group parentId: an
// OPML list is imported, anything else is stored as a new feed (the record
// receives its row, id -1 for OPML). Nothing is stored for a text that is
// no feed.
EAddBlogOutcome StoreAddBlogReply(CDataStore& store, const std::string& reply, int parentId,
                                  const std::string& address, CBlogNode* feed);

// The caption, the prompt and the messages of the dialog.
extern const char* const kAddBlogCaption;
extern const char* const kAddBlogPrompt;
