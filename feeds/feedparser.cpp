#include "feeds/feedparser.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "core/dates/datetime.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/appmainwindow.h"
#include "feeds/opmlexchange.h"
#include "platform/log.h"
#include "platform/messages.h"

namespace {

// Undated items (and items dated beyond any feed clock) have no date to
// compare, so they are matched with what this feed already holds: by link,
// or, for an item without a link, by its texts. Another feed's items never
// count. FALSE when the lookup fails.
BOOL FindStoredItem(int blogId, const CBlogItem& item, BOOL* exists) {
    CAdoRecordset rs;
    const BOOL opened =
        item.link.empty()
            ? rs.Open(
                  "select id from tbl_BlogItem where blog_id=? and link='' and title=? and "
                  "description=? limit 1",
                  {blogId, item.title, item.description})
            : rs.Open("select id from tbl_BlogItem where blog_id=? and link=? limit 1",
                      {blogId, item.link});
    if (!opened) return FALSE;
    *exists = rs.IsEOF() ? FALSE : TRUE;
    return TRUE;
}

// A new feed's address must not be stored yet; a stored feed's row is
// reloaded (the stored row replaces what the caller put in the record).
BOOL FindFeedRow(CBlogNode& blog) {
    if (blog.id == 0) {
        BOOL exists = FALSE;
        return CDataStore::FindBlogByXmlUrl(blog.xml_url, &exists) && !exists;
    }
    return CDataStore::GetBlog(&blog);
}

// Cuts the text to at most max bytes, at a character boundary.
void CapText(std::string& text, size_t max) {
    if (text.size() <= max) return;
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
}

// Every text a page or caption shows is bounded (descriptions by the store's
// own rule), so no feed can make a page slow to build or draw.
void CapItemTexts(CBlogItem& item) {
    CapText(item.title, kMaxFeedTextBytes);
    CapText(item.author, kMaxFeedTextBytes);
    CapText(item.category, kMaxFeedTextBytes);
    CapText(item.link, kMaxFeedTextBytes);
}

void ApplyChannel(const CFeedChannel& channel, CBlogNode& blog, bool storedFeed) {
    // A stored feed keeps the title it has (the user may have renamed it);
    // the channel's title names a new feed, or a stored one without a title.
    if (channel.title && (!storedFeed || blog.title.empty())) blog.title = *channel.title;
    if (channel.description) blog.description = *channel.description;
    if (channel.web_url) blog.web_url = *channel.web_url;
    if (channel.copyright) blog.copyright = *channel.copyright;
    CapText(blog.title, kMaxFeedTextBytes);
    CapText(blog.description, kMaxItemDescriptionBytes);
    CapText(blog.web_url, kMaxFeedTextBytes);
    CapText(blog.copyright, kMaxFeedTextBytes);
}

BOOL HandOverOpml(const std::string& text, CBlogNode& blog, int storedId) {
    // A stored feed whose address now serves a subscription list counts as
    // refreshed, so it is not fetched (and the tree rebuilt) at every tick.
    if (storedId > 0 && !CDataStore::TouchBlog(storedId))
        LogPrintf(ELogLevel::Error, "feed %d could not be stamped as refreshed", storedId);
    blog.id = -1;
    std::string name = PrepareTempDir() + "OPMLXXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        LogError(ErrnoText("cannot make a temporary file in " + PrepareTempDir(), errno));
        return FALSE;
    }
    close(fd);
    // With its byte-order mark the file is read back as UTF-8, so no
    // character of the downloaded text is lost on the way.
    if (!WriteStringToFile(name, "\xEF\xBB\xBF" + text)) {
        unlink(name.c_str());
        return FALSE;
    }
    const BOOL imported = ImportOpmlFile(name, RefreshBlogTreeCallback, blog.parent_id);
    // Imported or not, the file has served: a feed address that keeps
    // serving a list would leave one more in Temp at every refresh.
    unlink(name.c_str());
    return imported;
}

// The steps of StoreFeedDocument in the caller's transaction. FALSE when the
// new feed's row cannot be inserted.
BOOL StoreInTransaction(CFeedDocument& feed, CBlogNode& blog, BOOL storedFeed, int* stored) {
    ApplyChannel(feed.channel, blog, storedFeed);
    if (blog.id == 0 && !CDataStore::InsertBlog(&blog)) {
        // Items without their feed would be orphans.
        blog.id = 0;
        return FALSE;
    }

    const CDateTime threshold = blog.lasttime;
    const CDateTime now = CDateTime::Now();
    const CDateTime latestPlausible = now.AddHours(kFutureItemSlackHours);
    CDateTime newest = blog.lasttime;
    int count = 0;
    // New items go to the store several at a time; those waiting are stored
    // before any lookup, which must find them.
    std::vector<CBlogItem*> pending;
    std::vector<bool> pendingByDate;
    const auto storePending = [&] {
        const std::vector<bool> stored = CDataStore::InsertItems(pending);
        for (size_t i = 0; i < pending.size(); ++i) {
            if (!stored[i]) continue;
            ++count;
            // Only real publication dates move the last item time: an undated
            // item's download time would hide the older items of a feed whose
            // clock runs behind ours.
            if (pendingByDate[i] && pending[i]->pubdate > newest) newest = pending[i]->pubdate;
        }
        pending.clear();
        pendingByDate.clear();
    };
    for (CFeedEntry& entry : feed.items) {
        // A date far beyond "now" is no clock a feed runs on; taken as the
        // last item time it would hold back every item until then.
        const bool byDate = entry.dated && entry.item.pubdate <= latestPlausible;
        if (byDate && !(entry.item.pubdate > threshold)) continue;

        CBlogItem& item = entry.item;
        CapItemTexts(item);
        item.id = 0;
        item.blog_id = blog.id;
        item.downdate = now;
        if (!byDate) {
            storePending();
            BOOL exists = TRUE;
            if (!FindStoredItem(blog.id, item, &exists) || exists) continue;
        }
        pending.push_back(&item);
        pendingByDate.push_back(byDate);
    }
    storePending();

    if (!(newest == blog.lasttime)) blog.lasttime = newest;
    // Items stored under a row that keeps its old last item time would be
    // offered as new again: the row and its items go together.
    if (!CDataStore::UpdateBlog(&blog)) {
        if (!storedFeed) blog.id = 0;
        return FALSE;
    }
    *stored = count;
    return TRUE;
}

}  // namespace

BOOL StoreFeedDocument(CFeedDocument feed, CBlogNode& blog, BOOL storedFeed, int* stored) {
    *stored = 0;
    // The row, its items and its new times are stored together or not at all.
    CDbTransaction tx;
    int count = 0;
    if (!tx.IsActive() || !StoreInTransaction(feed, blog, storedFeed, &count) || !tx.Commit()) {
        if (!storedFeed) blog.id = 0;
        return FALSE;
    }
    *stored = count;
    return TRUE;
}

BOOL ParseFeedIntoDb(const std::string& text, CBlogNode& blog, std::string* failure) {
    const auto fail = [failure](const std::string& why) {
        if (failure) *failure = why;
        return FALSE;
    };
    const int storedId = blog.id;
    // The feed's row is read in the transaction that stores its items: one
    // transaction (one round of locks) per feed, and no other writer can
    // change the row between the read and the store.
    CDbTransaction tx;
    if (!tx.IsActive()) return fail("the database did not start a transaction");
    if (!FindFeedRow(blog))
        return fail(storedId ? "the feed's row cannot be read" : "the address is stored already");
    // What a stored feed holds already need not be read: items dated up to
    // its last item time (and no later than a plausible feed clock) are not
    // new, whatever else they carry.
    CDateTime knownUntil = CDateTime::Now().AddHours(kFutureItemSlackHours);
    if (blog.lasttime < knownUntil) knownUntil = blog.lasttime;
    CFeedDocument feed;
    std::string unread;
    if (!ReadFeedDocument(text, feed, &knownUntil, blog.xml_url, &unread)) return fail(unread);
    if (feed.kind == CFeedDocument::Kind::opml) {
        // The import stores its feeds in transactions of its own.
        if (!tx.Commit()) return fail("the database did not end a transaction");
        if (HandOverOpml(feed.opmlText, blog, storedId)) return TRUE;
        return fail("the subscription list it serves was not imported");
    }
    // Stored in this transaction: a nested one would copy every page it
    // changes into a statement journal first.
    int count = 0;
    if (!StoreInTransaction(feed, blog, storedId != 0, &count) || !tx.Commit()) {
        if (storedId == 0) blog.id = 0;
        return fail("the feed's row and items could not be written");
    }
    if (count > 0) {
        const HWND main = GetAppMainWindow();
        if (main) SendMessage(main, WM_NEW_ITEMS_STORED, static_cast<WPARAM>(blog.id), count);
    }
    return TRUE;
}
