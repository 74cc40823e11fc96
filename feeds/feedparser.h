// The feed parser: one downloaded feed document (RSS 2.0, RSS 1.0/RDF,
// Atom 0.3 or Atom 1.0) into the feed's tbl_Blog row and its new
// tbl_BlogItem rows; an OPML document is imported into the blog tree
// instead. The document is read first (feedreader.h), then stored.
// User-interface thread only (it uses the program's connection).
#pragma once

#include <string>

#include "core/storage/records.h"
#include "feeds/feedreader.h"
#include "platform/wintypes.h"

// Sent to the main window (GetAppMainWindow) after a parse stored items:
// wParam = feed id, lParam = number of items stored.
constexpr UINT WM_NEW_ITEMS_STORED = 0x13A1;

// text: the downloaded document as UTF-8 (as HttpGet gives it, normalised or
// not). blog: the feed record; id 0 for a feed not stored yet (parent_id,
// xml_url and the texts describe the new row; the new id is written back),
// otherwise the id of the stored feed, whose row is reloaded. Becomes -1 for
// an OPML document, which is imported under parent_id.
//
// TRUE when the document was read as a feed (also without items; a broken
// one as far as it can be repaired), or the import's result for OPML. FALSE
// when the text is no feed (nothing readable, or a root other than rss,
// rdf:RDF, feed, opml or OPML), the stored row cannot be read, a new feed's
// address is stored already (or its lookup fails), or the feed's row and
// items could not be written; nothing is stored then (*failure, when given,
// says why). A feed's parse is one transaction.
BOOL ParseFeedIntoDb(const std::string& text, CBlogNode& blog, std::string* failure = nullptr);

// Stores a document read by ReadFeedDocument for the feed record (its row
// found or reloaded already; id 0 for a new feed, which is inserted and gets
// its id): the channel's texts (a stored feed keeps a title it has), the items
// that are new, the last item time and the update time, in one transaction.
// Items are new when dated later than the record's last item time as it
// stood before; undated ones (and ones dated far beyond now) when the feed
// holds no item of that link (or, without a link, of those texts), which
// includes the items stored before them in this call. *stored receives the
// number stored. FALSE, with nothing stored (and a new record's id back at
// 0), when the transaction, the new row, the update of the row or the commit
// fails. Sends nothing.
BOOL StoreFeedDocument(CFeedDocument feed, CBlogNode& blog, BOOL storedFeed, int* stored);

// The most bytes a stored feed text keeps (titles, authors, categories,
// links, the channel's address and copyright), cut at a character boundary;
// the channel's description keeps as much as an item's may.
constexpr size_t kMaxFeedTextBytes = 4000;

// How far after "now" an item date still counts as a publication date that
// may move the feed's last item time (feed clocks carry no zone).
constexpr int kFutureItemSlackHours = 48;
