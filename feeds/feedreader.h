// The feed reader: one downloaded document (RSS 2.0, RSS 1.0/RDF, Atom 0.3
// or Atom 1.0) read into a plain value, the channel's texts and every item
// with its fields and enclosure document, with no database in sight. Storing
// that value is the feed parser's work (feedparser.h). An OPML document is
// only recognised here; its import is the OPML exchange's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/storage/records.h"
#include "platform/wintypes.h"

// The channel's texts; a field whose patterns found nothing is empty and
// leaves the stored value as it is.
struct CFeedChannel {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> web_url;
    std::optional<std::string> copyright;
};

// One item as the feed gives it: title, link, author, category (with the
// channel's author and category as fallbacks), description, publication date
// and enclosure document ("" without enclosures) in item; id, blog_id and the
// download date are the store's.
struct CFeedEntry {
    CBlogItem item;
    // A date element was found and read; pubdate is then its date. Without
    // one pubdate is the zero date, with an unreadable one 1900-01-01.
    bool dated = false;
};

struct CFeedDocument {
    enum class Kind { feed, opml };
    Kind kind = Kind::feed;
    CFeedChannel channel;
    // In document order.
    std::vector<CFeedEntry> items;
    // For an OPML document: the text the import reads.
    std::string opmlText;
};

// Reads the text (UTF-8, normalised or not) into out. A document that is not
// well-formed is read as far as the parser's recovery repairs it. FALSE,
// with out empty, when nothing can be read or the root is none of rss,
// rdf:RDF, feed, opml and OPML (an error page, a server reply); *failure
// (when given) then says which, with the XML parser's message.
//
// With knownUntil, items dated (readably) no later than it are left out,
// their other fields unread: a refresh holds every such item already, and
// most of a feed is such items.
//
// The rules of real-world feeds: titles, authors and categories are plain
// text (an Atom "html" title without its tags); an Atom "text" body is
// escaped into mark-up, other bodies are mark-up as the feed gives them;
// item dates are local time (see ParseFeedDateToLocal); relative addresses
// (the feed's and items' links, enclosures, href and src inside bodies) are
// resolved against xml:base and the feed's own address; references &#128;
// to &#159; are the windows-1252 characters.
BOOL ReadFeedDocument(const std::string& text, CFeedDocument& out,
                      const CDateTime* knownUntil = nullptr,
                      const std::string& address = std::string(), std::string* failure = nullptr);
