// Feed view and item documents of the reading view.
#include "feeds/readingdocuments.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/datastore.h"
#include "core/storage/records.h"
#include "core/text/texthelpers.h"
#include "core/xml/htmlsanitizer.h"
#include "core/xml/xmldocument.h"
#include "platform/codepage.h"

// Both text builders put this in front by hand, because they write out documentElement(), the root
// element alone, which brings no prolog with it.
const char* const kReadingDocProlog = "<?xml version='1.0' encoding='UTF-16'?>\r\n";

namespace {

// Each name here is filled by a "./name" setter in BuildBlogViewDoc. The two must change together:
// a setter whose element is gone fails, and the whole page with it.
const char* const kChannelFields[] = {"ID",      "title", "description", "link",       "copyright",
                                      "pubDate", "myxml", "myuser",      "mynickname", "mymsn"};
// The same bond holds between these names and the setters in BuildBlogViewDoc's item loop.
const char* const kItemFields[] = {"title",      "link",        "author",       "category",
                                   "pubDate",    "description", "myid",         "myblogid",
                                   "mydowndate", "myread",      "myimportmant", "myext"};
// BuildItemInfoXml reaches these as "/INFO/name", so a renamed entry needs its path renamed too.
const char* const kInfoFields[] = {"TIMEOUT", "ID",         "BLOG_ID", "TITLE",       "LINK",
                                   "AUTHOR",  "CATEGORY",   "PUBDATE", "DESCRIPTION", "DOWNDATE",
                                   "READ",    "IMPORTMANT", "MYEXT"};

// Gives a channel with exactly one empty item. BuildBlogViewDoc clones that item for each row and
// takes the original out at the end.
std::string BlogViewTemplate() {
    std::string t = std::string("<?xml version='1.0' encoding='UTF-16' ?>\r\n") +
                    "<rss version='2.0'>\r\n<channel>\r\n";
    for (const char* f : kChannelFields) t += std::string("<") + f + "></" + f + ">\r\n";
    t += "<item>\r\n";
    for (const char* f : kItemFields) t += std::string("<") + f + "></" + f + ">\r\n";
    t += "</item>\r\n</channel>\r\n</rss>\r\n";
    return t;
}

std::string ItemInfoTemplate() {
    std::string t = std::string(kReadingDocProlog) + "<INFO>\r\n";
    for (const char* f : kInfoFields) t += std::string("\t\t<") + f + "></" + f + ">\r\n";
    t += "</INFO>\r\n";
    return t;
}

// Every setter must find its element; a template without it is broken.
class CSetter {
public:
    // Paths that begin with "./" are looked up from this node, so one setter serves the channel
    // and a fresh one serves each item.
    explicit CSetter(const CXmlNode& context) : m_context(context) {}
    void Text(const char* path, const std::string& text) {
        // Rows written by older versions or other programs may hold bytes
        // that are no UTF-8; one of them must not cost the whole page.
        m_ok = m_ok && CXmlDocument::SetNodeTextAt(
                           path, IsValidUtf8(text) ? text : ToValidUtf8(text), m_context);
    }
    // Mark-up a style writes out as it is.
    void Html(const char* path, const std::string& text) { Text(path, SanitizeHtml(text)); }
    // Plain text (titles, authors, categories), escaped into mark-up, so
    // that every style, one written out as mark-up included, shows it as
    // text.
    void Plain(const char* path, const std::string& text) { Text(path, EscapeMarkupText(text)); }
    // Goes through Text and not Plain, so the address is filtered but not escaped into mark-up.
    void Url(const char* path, const std::string& url) { Text(path, SafeLinkUrl(url)); }
    void Int(const char* path, int value) {
        m_ok = m_ok && CXmlDocument::SetNodeIntAt(path, value, m_context);
    }
    void Date(const char* path, const CDateTime& date) {
        m_ok = m_ok && CXmlDocument::SetNodeDateAt(path, date, m_context);
    }
    bool ok() const { return m_ok; }

private:
    CXmlNode m_context;
    // Once false it stays false: the && in the setters then skips every later write, so callers
    // may set all fields and ask ok() once at the end.
    bool m_ok = true;
};

}  // namespace

// Fixes which items the page shows and their order by reading the ids alone; Step loads the rows.
// Everything is reset first, so a reader can be started again, and after FALSE there are no ids
// left for Step to read.
BOOL CFeedViewReader::Start(CDataStore& store, int feedId) {
    m_store = &store;
    m_rows = CFeedViewRows();
    m_ids.clear();
    m_next = 0;
    m_rows.blog.id = feedId;
    if (!store.GetBlog(&m_rows.blog) || m_rows.blog.isfolder != 0) return FALSE;
    // The owner's names are optional: without an owner, or when the profile cannot be had, they
    // stay empty and the page is still made.
    if (!m_rows.blog.myuser.empty()) {
        CUserInfo owner;
        owner.myuser = m_rows.blog.myuser;
        if (store.SyncUserProfile(&owner)) {
            m_rows.nickname = owner.nickname;
            m_rows.msn = owner.msn;
        }
    }
    // Items of the same date come in the order they were stored.
    CAdoRecordset rs(store.Database());
    // If this query fails, m_ids stays empty and Start still returns TRUE, which gives a page with
    // the feed's fields and no items.
    if (rs.Open("select ID from tbl_BlogItem where blog_id=? and [read]=0 "
                "order by pubdate desc, ID",
                {feedId})) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            int id = 0;
            if (rs.GetInt("ID", &id)) m_ids.push_back(id);
        }
    }
    return TRUE;
}

// Reads slices of up to 256 items until the time is used up. The clock is looked at only after a
// slice, so even a budget of 0 makes progress, and a call can overrun by one slice. 600 ids go in
// slices of 256, 256 and 88.
bool CFeedViewReader::Step(int budgetMs) {
    constexpr size_t kSlice = 256;
    // The steady clock does not jump when the system time is changed, so the budget holds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);
    while (m_next < m_ids.size()) {
        const size_t count = std::min(kSlice, m_ids.size() - m_next);
        // Builds one placeholder per id, so three ids give "ID in (?,?,?)", with the values bound
        // in the same order. Only the id is tested: an item marked read since Start is still
        // shown.
        std::string where = "ID in (";
        CSqlParams params;
        for (size_t i = 0; i < count; ++i) {
            where += i ? ",?" : "?";
            params.emplace_back(m_ids[m_next + i]);
        }
        where += ")";
        // An "in" list promises no row order, so the rows are gathered by id here and put back
        // into the order of m_ids below.
        std::unordered_map<int, CBlogItem> read;
        const BOOL ok =
            m_store->EnumItems([&](CBlogItem* item) { read.emplace(item->id, std::move(*item)); },
                               where, params, nullptr);
        // Moving m_next to the end makes further calls finish at once too. Rows of the failed
        // slice are dropped; those of earlier slices stay.
        if (!ok) {
            m_next = m_ids.size();
            return true;
        }
        // Walks the ids in Start's order. An id without a row was deleted in between and is passed
        // over.
        for (size_t i = 0; i < count; ++i) {
            auto it = read.find(m_ids[m_next + i]);
            if (it != read.end()) m_rows.items.push_back(std::move(it->second));
        }
        m_next += count;
        if (std::chrono::steady_clock::now() >= end) break;
    }
    // With no ids the loop never runs and the first call already reports the end.
    return m_next >= m_ids.size();
}

// Works from the rows alone and never asks the store, which is what lets it run off the
// user-interface thread. After FALSE the document may be half filled and still hold the template
// item, so it must not be shown.
BOOL BuildBlogViewDoc(const CFeedViewRows& rows, CXmlDocument& doc,
                      const std::atomic<bool>* cancel) {
    if (!doc.loadXML(BlogViewTemplate())) return FALSE;
    const CXmlNode channel = doc.selectSingleNode("/rss/channel");
    const CXmlNode templ = doc.selectSingleNode("/rss/channel/item");
    if (!channel || !templ) return FALSE;

    const CBlogNode& blog = rows.blog;
    CSetter set(channel);
    set.Int("./ID", blog.id);
    set.Plain("./title", blog.title);
    set.Html("./description", blog.description);
    set.Url("./link", blog.web_url);
    set.Html("./copyright", blog.copyright);
    set.Date("./pubDate", blog.lasttime);
    set.Url("./myxml", blog.xml_url);
    set.Html("./myuser", blog.myuser);
    set.Html("./mynickname", rows.nickname);
    set.Html("./mymsn", rows.msn);
    if (!set.ok()) return FALSE;

    for (const CBlogItem& item : rows.items) {
        // Looked at before each item, so a cancel takes effect within one item's work. Relaxed
        // order is enough because the flag stands for itself and announces no other data.
        if (cancel && cancel->load(std::memory_order_relaxed)) return FALSE;
        // The copy is filled, never the template, so each clone starts empty. Appending keeps the
        // items in the order of rows.items.
        const CXmlNode copy = channel.appendChild(templ.cloneNode(true));
        CSetter s(copy);
        s.Plain("./title", item.title);
        s.Url("./link", item.link);
        s.Plain("./author", item.author);
        s.Plain("./category", item.category);
        s.Date("./pubDate", item.pubdate);
        s.Html("./description", item.description);
        s.Int("./myid", item.id);
        s.Int("./myblogid", item.blog_id);
        s.Date("./mydowndate", item.downdate);
        s.Int("./myread", item.read);
        s.Int("./myimportmant", item.importmant);
        s.Text("./myext", item.myext);
        // A failed setter costs the page.
        if (!copy || !s.ok()) return FALSE;
    }
    // Without this every page would start with a blank item. A feed with nothing unread ends up
    // with no item element at all.
    return channel.removeChild(templ) ? TRUE : FALSE;
}

// Holds the calling thread until the whole feed is read. The text is cleared first and set last,
// so each failure on the way leaves it empty.
BOOL BuildBlogViewXml(CDataStore& store, int feedId, std::string& xml) {
    xml.clear();
    CFeedViewReader reader;
    if (!reader.Start(store, feedId)) return FALSE;
    // The budget does not limit the total here; it only sets how often Step comes back to this
    // loop.
    while (!reader.Step(1000)) {
    }
    CXmlDocument doc;
    if (!BuildBlogViewDoc(reader.Rows(), doc)) return FALSE;
    xml = std::string(kReadingDocProlog) + doc.documentElement().xml();
    return TRUE;
}

BOOL BuildItemInfoXml(CDataStore& store, int itemId, int timeoutSeconds, std::string& xml) {
    xml.clear();
    CBlogItem item;
    item.id = itemId;
    // A deleted item falls back instead of showing an empty page.
    BOOL exists = FALSE;
    // The call's own success and the item's existence are separate answers, and both are needed.
    if (!store.GetItem(&item, &exists) || !exists) return FALSE;

    CXmlDocument doc;
    if (!doc.loadXML(ItemInfoTemplate())) return FALSE;
    // Zero and negative time-outs become 1, while 30 stays 30.
    const int timeout = std::max(1, timeoutSeconds);
    // The context is the document node, as the paths below start at the root with /INFO.
    CSetter set(doc.documentNode());
    set.Int("/INFO/TIMEOUT", timeout);
    set.Int("/INFO/ID", item.id);
    set.Int("/INFO/BLOG_ID", item.blog_id);
    set.Plain("/INFO/TITLE", item.title);
    set.Url("/INFO/LINK", item.link);
    set.Plain("/INFO/AUTHOR", item.author);
    set.Plain("/INFO/CATEGORY", item.category);
    set.Date("/INFO/PUBDATE", item.pubdate);
    set.Html("/INFO/DESCRIPTION", item.description);
    set.Date("/INFO/DOWNDATE", item.downdate);
    set.Int("/INFO/READ", item.read);
    set.Int("/INFO/IMPORTMANT", item.importmant);
    set.Text("/INFO/MYEXT", item.myext);
    if (!set.ok()) return FALSE;

    xml = std::string(kReadingDocProlog) + doc.documentElement().xml();
    return TRUE;
}

// Text that does not parse counts as having no enclosures and is not reported. A file named twice
// is listed twice.
std::vector<std::string> GetEnclosureFiles(const std::string& myext) {
    std::vector<std::string> files;
    if (myext.empty()) return files;
    CXmlDocument doc;
    if (!doc.loadXML(myext)) return files;
    for (const CXmlNode& e : doc.selectNodes("/EXT/ENCLOSURES/ENCLOSURE")) {
        std::string file;
        if (e.getAttribute("file", file) && !file.empty()) files.push_back(file);
    }
    return files;
}
