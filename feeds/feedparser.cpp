#include "feeds/feedparser.h"

#include <sqlite3.h>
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
#include "core/text/texthelpers.h"
#include "feeds/appmainwindow.h"
#include "feeds/opmlexchange.h"
#include "platform/log.h"
#include "platform/messages.h"

namespace {

// Undated items (and items dated beyond any feed clock) have no date to
// compare, so they are matched with what this feed already holds: by link,
// or, for an item without a link, by its texts. Another feed's items never
// count. FALSE when the lookup fails.
BOOL FindStoredItem(CDataStore& store, int blogId, const CBlogItem& item, BOOL* exists) {
    CAdoRecordset rs(store.Database());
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
BOOL FindFeedRow(CDataStore& store, CBlogNode& blog) {
    if (blog.id == 0) {
        BOOL exists = FALSE;
        return store.FindBlogByXmlUrl(blog.xml_url, &exists) && !exists;
    }
    return store.GetBlog(&blog);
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

BOOL HandOverOpml(CDataStore& store, const std::string& text, CBlogNode& blog, int storedId) {
    // A stored feed whose address now serves a subscription list counts as
    // refreshed, so it is not fetched (and the tree rebuilt) at every tick.
    if (storedId > 0 && !store.TouchBlog(storedId))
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
    const BOOL imported = ImportOpmlFile(store, name, RefreshBlogTreeCallback, blog.parent_id);
    // Imported or not, the file has served: a feed address that keeps
    // serving a list would leave one more in Temp at every refresh.
    unlink(name.c_str());
    return imported;
}

}  // namespace

CFeedStore::CFeedStore(CDataStore& store, CFeedDocument feed, const CBlogNode& blog,
                       const CDateTime* readUntil, bool rowIsCurrent)
    : m_store(store),
      m_feed(std::move(feed)),
      m_blog(blog),
      m_storedFeed(blog.id != 0),
      m_rowCurrent(rowIsCurrent) {
    if (readUntil) m_readUntil = *readUntil;
}

CFeedStore::~CFeedStore() = default;

CFeedStore::EStep CFeedStore::Fail(const std::string& why) {
    if (!m_storedFeed) m_blog.id = 0;
    m_error = why;
    if (m_store.Database().Handle() && sqlite3_errcode(m_store.Database().Handle()) != SQLITE_OK)
        m_error += std::string(": ") + sqlite3_errmsg(m_store.Database().Handle());
    m_count = 0;
    m_state = EStep::failed;
    return m_state;
}

CFeedStore::EStep CFeedStore::Begin() {
    // For a stored feed the row replaces what the caller put in the record.
    if (!m_rowCurrent && !FindFeedRow(m_store, m_blog))
        return Fail("the feed's row cannot be read");
    m_rowCurrent = true;
    if (m_readUntil.IsValid() && m_blog.lasttime < m_readUntil) {
        // The document left out items up to a later time than the row now
        // has: some of them may be new.
        m_state = EStep::reread;
        return m_state;
    }
    m_threshold = m_blog.lasttime;
    m_now = CDateTime::Now();
    m_latestPlausible = m_now.AddHours(kFutureItemSlackHours);
    m_next = 0;
    m_chosen.clear();
    m_chosenByDate.clear();
    m_chosenLinks.clear();
    m_chosenTexts.clear();
    m_keyed = 0;
    m_begun = true;
    return EStep::more;
}

namespace {

// The keys under which the lookups of undated items compare: a link as
// the column's NOCASE does, texts as the title's collation and the
// description's bytes do.
std::string LinkKey(const std::string& link) {
    return AsciiLowerCase(link);
}

std::string TextsKey(const CBlogItem& item) {
    std::string key = GbkTitleKey(item.title);
    key += '\0';
    key += item.description;
    return key;
}

}  // namespace

BOOL CFeedStore::IsKnown(const CBlogItem& item, bool* known) {
    // The items chosen so far are not stored yet: they are matched here.
    for (; m_keyed < m_chosen.size(); ++m_keyed) {
        const CBlogItem& chosen = m_feed.items[m_chosen[m_keyed]].item;
        if (chosen.link.empty())
            m_chosenTexts.insert(TextsKey(chosen));
        else
            m_chosenLinks.insert(LinkKey(chosen.link));
    }
    if (item.link.empty() ? m_chosenTexts.count(TextsKey(item)) != 0
                          : m_chosenLinks.count(LinkKey(item.link)) != 0) {
        *known = true;
        return TRUE;
    }
    // A new feed holds nothing yet.
    BOOL exists = FALSE;
    if (m_blog.id > 0 && !FindStoredItem(m_store, m_blog.id, item, &exists)) return FALSE;
    *known = exists != FALSE;
    return TRUE;
}

CFeedStore::EStep CFeedStore::Write() {
    CBlogNode row = m_blog;
    if (m_rowCurrent && m_storedFeed && m_chosen.empty()) {
        // Nothing new, and the row is as this step read it: one statement
        // stamps it.
        ApplyChannel(m_feed.channel, row, m_storedFeed);
        if (!m_store.UpdateBlog(&row)) return Fail("the feed's row cannot be written");
        m_blog = row;
        m_count = 0;
        m_state = EStep::done;
        return m_state;
    }
    CDbTransaction tx(m_store.Database());
    if (!tx.IsActive()) return Fail("the transaction does not begin");
    // The row as it is now: the user may have renamed, moved or deleted the
    // feed since the choice began (not when this step read it).
    if (!m_rowCurrent && m_storedFeed) {
        if (!m_store.GetBlog(&row)) {
            CAdoRecordset rs(m_store.Database());
            if (!rs.Open("select ID from tbl_Blog where ID=?", {m_blog.id}) || !rs.IsEOF())
                return Fail("the feed's row cannot be read");
            m_error = "the feed was deleted before its items were stored";
            m_state = EStep::gone;
            return m_state;
        }
        if (!(row.lasttime == m_threshold)) {
            // Another store moved the last item time: what is new must be
            // chosen again against it.
            m_begun = false;
            return EStep::more;
        }
    } else if (!m_rowCurrent) {
        BOOL exists = FALSE;
        if (!m_store.FindBlogByXmlUrl(row.xml_url, &exists) || exists)
            return Fail("the feed's row cannot be read");
    }
    ApplyChannel(m_feed.channel, row, m_storedFeed);
    // Items without their feed would be orphans.
    if (!m_storedFeed && !m_store.InsertBlog(&row)) return Fail("the feed cannot be added");

    std::vector<CBlogItem*> items;
    items.reserve(m_chosen.size());
    for (size_t index : m_chosen) {
        CBlogItem& item = m_feed.items[index].item;
        item.blog_id = row.id;
        items.push_back(&item);
    }
    const std::vector<bool> stored = m_store.InsertItems(items);
    CDateTime newest = row.lasttime;
    for (size_t i = 0; i < items.size(); ++i) {
        // No item of a feed is refused for what it holds: a failed insert
        // is the database failing (a full disk), and the feed's refresh
        // with it.
        if (!stored[i]) return Fail("the feed's items cannot be stored");
        // Only real publication dates move the last item time: an undated
        // item's download time would hide the older items of a feed whose
        // clock runs behind ours.
        if (m_chosenByDate[i] && items[i]->pubdate > newest) newest = items[i]->pubdate;
    }
    if (!(newest == row.lasttime)) row.lasttime = newest;
    // The update time is what marks the feed as refreshed: only with its
    // items.
    if (!m_store.UpdateBlog(&row)) return Fail("the feed's row cannot be written");
    if (!tx.Commit()) return Fail("the feed's items cannot be committed");
    m_blog = row;
    m_count = static_cast<int>(items.size());
    m_state = EStep::done;
    return m_state;
}

CFeedStore::EStep CFeedStore::Step(std::chrono::steady_clock::duration budget) {
    const auto start = std::chrono::steady_clock::now();
    // Between two calls the thread may have served the user.
    if (m_stepped) m_rowCurrent = false;
    m_stepped = true;
    const auto spent = [&] {
        return budget.count() > 0 && std::chrono::steady_clock::now() - start >= budget;
    };
    while (m_state == EStep::more) {
        if (!m_begun && Begin() != EStep::more) break;
        size_t taken = 0;
        for (; m_next < m_feed.items.size(); ++m_next, ++taken) {
            if (taken % 16 == 15 && spent()) return EStep::more;
            CFeedEntry& entry = m_feed.items[m_next];
            // A date far beyond "now" is no clock a feed runs on; taken as
            // the last item time it would hold back every item until then.
            const bool byDate = entry.dated && entry.item.pubdate <= m_latestPlausible;
            if (byDate && !(entry.item.pubdate > m_threshold)) continue;
            CBlogItem& item = entry.item;
            CapItemTexts(item);
            item.id = 0;
            item.downdate = m_now;
            if (!byDate) {
                bool known = true;
                if (!IsKnown(item, &known)) return Fail("the feed's items cannot be looked up");
                if (known) continue;
            }
            m_chosen.push_back(m_next);
            m_chosenByDate.push_back(byDate);
        }
        // A step that chose items and has spent its time writes in the next.
        if (taken > 0 && spent()) return EStep::more;
        Write();
        if (m_state == EStep::more && spent()) break;
    }
    return m_state;
}

BOOL ParseFeedIntoDb(CDataStore& store, const std::string& text, CBlogNode& blog,
                     std::string* failure) {
    const auto fail = [failure](const std::string& why) {
        if (failure) *failure = why;
        return FALSE;
    };
    const int storedId = blog.id;
    if (!FindFeedRow(store, blog))
        return fail(storedId ? "the feed's row cannot be read" : "the address is stored already");
    // What a stored feed holds already need not be read: items dated up to
    // its last item time (and no later than a plausible feed clock) are not
    // new, whatever else they carry.
    const CDateTime knownUntil = KnownUntil(blog);
    CFeedDocument feed;
    std::string unread;
    if (!ReadFeedDocument(text, feed, &knownUntil, blog.xml_url, &unread)) return fail(unread);
    if (feed.kind == CFeedDocument::Kind::opml) {
        if (HandOverOpml(store, feed.opmlText, blog, storedId)) return TRUE;
        return fail("the subscription list it serves was not imported");
    }
    CFeedStore feedStore(store, std::move(feed), blog, nullptr, true);
    const CFeedStore::EStep step = feedStore.Step();
    blog = feedStore.Blog();
    if (step != CFeedStore::EStep::done) return fail(feedStore.Error());
    if (feedStore.Stored() > 0) {
        const HWND main = GetAppMainWindow();
        if (main)
            SendMessage(main, WM_NEW_ITEMS_STORED, static_cast<WPARAM>(blog.id),
                        feedStore.Stored());
    }
    return TRUE;
}

CDateTime KnownUntil(const CBlogNode& blog) {
    CDateTime until = CDateTime::Now().AddHours(kFutureItemSlackHours);
    if (blog.lasttime < until) until = blog.lasttime;
    return until;
}

BOOL ImportFeedOpml(CDataStore& store, const std::string& text, CBlogNode& blog) {
    return HandOverOpml(store, text, blog, blog.id);
}
