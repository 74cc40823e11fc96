// The feed parser: one downloaded feed document (RSS 2.0, RSS 1.0/RDF,
// Atom 0.3 or Atom 1.0) into the feed's tbl_Blog row and its new
// tbl_BlogItem rows; an OPML document is imported into the blog tree
// instead. The document is read first (feedreader.h), then stored.
// User-interface thread only (it uses the connection of the store it is given).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/storage/database.h"
#include "core/storage/records.h"
#include "feeds/feedreader.h"
#include "platform/wintypes.h"

class CDataStore;

// Sent to the main window (GetAppMainWindow) after a parse stored items:
// wParam = feed id, lParam = number of items stored.
constexpr UINT WM_NEW_ITEMS_STORED = 0x13A1;

// Stores into the store. text: the downloaded document as UTF-8 (as HttpGet gives it, normalised or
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
BOOL ParseFeedIntoDb(CDataStore& store, const std::string& text, CBlogNode& blog,
                     std::string* failure = nullptr);

// The last item time up to which a refresh need not read a feed's items:
// its row's last item time, or a plausible feed clock when that is later.
CDateTime KnownUntil(const CBlogNode& blog);

// Imports an OPML text that a feed's address served, under the record's
// group (a stored feed counts as refreshed); the import's result.
BOOL ImportFeedOpml(CDataStore& store, const std::string& text, CBlogNode& blog);

// The store of a document read by ReadFeedDocument: the channel's texts (a
// stored feed keeps a title it has), the items that are new, the last item
// time and the update time, or nothing. Items are new when dated later than
// the row's last item time as it stood before; undated ones (and ones dated
// far beyond now) when the feed holds no item of that link (or, without a
// link, of those texts), which includes the items chosen before them. Sends
// nothing. User-interface thread only.
//
// A document of many items is handled in steps of a few milliseconds, so
// that the thread can serve its windows between them. The steps only
// choose: they read the feed's row and look undated items up, each read a
// statement of its own, and keep the new items in memory. No transaction
// stays open between two steps, so whatever the user does meanwhile commits
// on its own and is never undone with the store. The last step writes in
// one short transaction: it reads the row again, so a title the user gave
// stays, a feed deleted meanwhile gets no item (the store ends `gone`), and
// a last item time that moved makes the choice again; then the items and
// the row. When the whole store runs in one Step, the row read at its
// start is the row, and a store without new items is one statement.
class CFeedStore {
public:
    enum class EStep {
        more,    // call Step again
        done,    // stored and committed
        failed,  // nothing stored (Error says why); the feed is not marked refreshed
        reread,  // nothing stored: the document must be read again for the row's
                 // last item time (Blog())
        gone,    // nothing stored: the feed's row was deleted before the write
    };

    // blog: the record of a stored feed (its row is read again when the
    // store begins, and replaces the record) or of a new one (id 0, with
    // parent_id, xml_url and texts; its address must not be stored yet).
    // readUntil: the last item time the document was read for (ReadFeedDocument's
    // knownUntil), when it left items out. rowIsCurrent: the caller read blog
    // from its row (a new feed: found its address not stored) and calls Step
    // before this thread serves anything else, so the store need not read
    // the row again before its first step.
    // store: where the feed is stored; it must outlive this object.
    CFeedStore(CDataStore& store, CFeedDocument feed, const CBlogNode& blog,
               const CDateTime* readUntil = nullptr, bool rowIsCurrent = false);
    ~CFeedStore();
    CFeedStore(const CFeedStore&) = delete;
    CFeedStore& operator=(const CFeedStore&) = delete;

    // Chooses until at least the budget has passed (zero: to the end); the
    // last step writes the items and the row and commits.
    EStep Step(std::chrono::steady_clock::duration budget = {});
    // The row as stored: a new feed's with its id (0 when the store failed).
    const CBlogNode& Blog() const { return m_blog; }
    int Stored() const { return m_count; }
    const std::string& Error() const { return m_error; }

private:
    EStep Begin();
    EStep Fail(const std::string& why);
    // Whether an undated item is stored already or chosen before it; FALSE
    // when the lookup fails.
    BOOL IsKnown(const CBlogItem& item, bool* known);
    EStep Write();

    CDataStore& m_store;
    CFeedDocument m_feed;
    CBlogNode m_blog;
    bool m_storedFeed;
    CDateTime m_readUntil = CDateTime::Invalid();
    EStep m_state = EStep::more;
    bool m_begun = false;
    // The row was read (or written) within this Step call: nothing else
    // can have changed it since.
    bool m_rowCurrent = false;
    bool m_stepped = false;
    size_t m_next = 0;
    CDateTime m_threshold, m_now, m_latestPlausible;
    int m_count = 0;
    // The new items (indexes into m_feed.items), and whether each is dated.
    std::vector<size_t> m_chosen;
    std::vector<bool> m_chosenByDate;
    // The links and texts of the chosen items, as the lookups of undated
    // items compare them; filled once the first undated item comes.
    std::unordered_set<std::string> m_chosenLinks, m_chosenTexts;
    size_t m_keyed = 0;
    std::string m_error;
};

// The most bytes a stored feed text keeps (titles, authors, categories,
// links, the channel's address and copyright), cut at a character boundary;
// the channel's description keeps as much as an item's may.
constexpr size_t kMaxFeedTextBytes = 4000;

// How far after "now" an item date still counts as a publication date that
// may move the feed's last item time (feed clocks carry no zone).
constexpr int kFutureItemSlackHours = 48;
