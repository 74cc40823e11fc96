// Feeds as the web serves them, each with one of the shapes real feeds come
// in, through the whole road: the download over loopback (reply decoding and
// normalisation), the parse, the store, and the reading pages the default
// styles make of the stored rows, checked by the text a browser shows.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/settings/settings.h"
#include "core/text/texthelpers.h"
#include "core/transport/httptransport.h"
#include "core/xml/xmldocument.h"
#include "feeds/displaystyles.h"
#include "feeds/feedparser.h"
#include "feedtestutil.h"
#include "platform/codepage.h"
#include "testdatabase.h"
#include "testhttpserver.h"

namespace fs = std::filesystem;

namespace {

// A reading page as a browser reads it.
class CShownPage {
public:
    // The encoding is fixed to UTF-8, so the text reads the same whatever the page declares about
    // itself. The flags keep the parser off the network and quiet about mark-up it can repair. A
    // page that gives no tree leaves m_doc null, which Find and the destructor both allow for.
    explicit CShownPage(const std::string& html) {
        m_doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                               HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    }
    // The tree belongs to this object, and so do the nodes Find hands out: they may be used only
    // while the page they came from is alive.
    ~CShownPage() {
        if (m_doc) xmlFreeDoc(m_doc);
    }
    // A copy would free the same tree a second time.
    CShownPage(const CShownPage&) = delete;
    CShownPage& operator=(const CShownPage&) = delete;

    // The first element with the name and, when given, the attribute value,
    // inside the given element or the whole page.
    xmlNodePtr Find(const char* name, const char* attr = nullptr, const char* value = nullptr,
                    xmlNodePtr inside = nullptr) const {
        // This is both the result and the stop signal: the loop at each level of the recursion
        // tests it, so the first match ends the whole walk.
        xmlNodePtr found = nullptr;
        // A std::function, because the lambda has to call itself by name. An element is tested
        // before its children and the children before the next sibling, so "first" means first in
        // the order of the page's source.
        std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr n) {
            for (; n && !found; n = n->next) {
                if (n->type != XML_ELEMENT_NODE) continue;
                // A call that gives attr must give value too, since the two are compared as
                // strings. An absent attribute reads as "", so asking for "" also matches elements
                // without it.
                if (!xmlStrcmp(n->name, BAD_CAST name) && (!attr || Attr(n, attr) == value)) {
                    found = n;
                    return;
                }
                walk(n->children);
            }
        };
        // The search starts below the given element, so neither that element nor its siblings can
        // match. A null element means the whole page.
        if (inside)
            walk(inside->children);
        else if (m_doc)
            walk(xmlDocGetRootElement(m_doc));
        return found;
    }
    // What the page shows of the element: its text, blanks collapsed.
    static std::string Shown(xmlNodePtr n) {
        // A text of its own for a missing element, so that it can't pass for an empty one where a
        // case expects "".
        if (!n) return "(no element)";
        // The content is an allocated copy that has to be freed here. It joins the text of all
        // descendants with nothing in between: a body of x followed by an italic y gives "xy".
        xmlChar* text = xmlNodeGetContent(n);
        std::string s = text ? reinterpret_cast<const char*>(text) : "";
        xmlFree(text);
        return CollapseBlanks(s);
    }
    static std::string Attr(xmlNodePtr n, const char* name) {
        if (!n) return "(no element)";
        // Also an allocated copy, null when the attribute is absent; that case ends as "".
        xmlChar* v = xmlGetProp(n, BAD_CAST name);
        std::string s = v ? reinterpret_cast<const char*>(v) : "";
        xmlFree(v);
        return s;
    }

private:
    htmlDocPtr m_doc = nullptr;
};

// In an expected text "{root}" stands for the server's address, "{feed}"
// for the folder the feed was served from (with its "/").
std::string At(std::string text, const std::string& root, const std::string& folder) {
    // Each name is searched from the start of the text again until none is left, so a value must
    // never contain its own placeholder or the loop would not end. With the folder ending in
    // /blog/16/, "{feed}media/a.mp3" ends in /blog/16/media/a.mp3.
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"{root}", root}, {"{feed}", folder}})
        for (size_t p; (p = text.find(name)) != std::string::npos;)
            text.replace(p, name.size(), value);
    return text;
}

// One feed and what must become of it. Only link, description and enclosure may hold placeholders,
// as only these pass through At. An undated case expects 2026-12-16 12:00:00, so its result must
// not depend on the real time of the run.
struct RealWorldCase {
    const char* what;
    std::string contentType;
    std::string bytes;
    // Stored.
    std::string title, link, author, pubdate, description, enclosure;
    // Shown: the body of the item page.
    std::string shownBody;
};

// The item text goes in unescaped, so a caller may close the item and open a second one inside it,
// as the duplicates test does. No namespace prefixes are declared: dc:date and content:encoded
// reach the parser undeclared.
std::string Rss(const std::string& head, const std::string& item) {
    return head + "<rss version='2.0'><channel><title>c</title><link>http://x.test/</link><item>" +
           item + "</item></channel></rss>";
}

// The prologs and kAtom must stay above kCases, which is built from them: objects at namespace
// scope in one file are initialised in the order they are written.
const std::string kUtf8 = "<?xml version='1.0' encoding='utf-8'?>";
// Cases under this prolog write raw bytes as hex escapes. Such an escape takes in every hex digit
// that follows it, so the next character must not be 0-9 or a-f: "\x93Quoted" works because Q is
// no hex digit.
const std::string kLatin1 = "<?xml version='1.0' encoding='iso-8859-1'?>";
// Leaves the feed element open; the case adds its entries and the closing tag.
const std::string kAtom = "<feed xmlns='http://www.w3.org/2005/Atom'><title>a</title>";

// Worked dates at UTC+8: 01:16 +0000 becomes 09:16; 10:14:55 -08:00 on 31 December is 18:14:55
// UTC, so 02:14:55 on 1 January; 10:00 CEST, two hours ahead of UTC, is 08:00 UTC and so 16:00.
// CST stays at 10:00. Expected addresses use the placeholders rather than a case's number, so
// cases can be added or moved freely.
const RealWorldCase kCases[] = {
    // Plain text with "<": stored as text, shown as text by every page.
    {"Atom text title, author and body", "application/atom+xml",
     kUtf8 + kAtom +
         "<entry><title type='text'>Using std::vector&lt;int&gt;</title>"
         "<link href='http://t.test/1'/><updated>2026-12-15T10:00:00+08:00</updated>"
         "<author><name>Ann &lt;ann@t.test&gt;</name></author>"
         "<content type='text'>if a &lt; b then &lt;stop&gt;</content></entry></feed>",
     "Using std::vector<int>", "http://t.test/1", "Ann <ann@t.test>", "2026-12-15 10:00:00",
     "if a &lt; b then &lt;stop&gt;", "", "if a < b then <stop>"},
    {"RSS title with an escaped tag, body as mark-up", "text/xml",
     Rss(kUtf8,
         "<title>Don't &lt;blink&gt; now</title><link>http://t.test/2</link>"
         "<author>Bob &amp; co</author><description>&lt;p&gt;kept &lt;b&gt;bold&lt;/b&gt;"
         "&lt;/p&gt;&lt;script&gt;evil()&lt;/script&gt;</description>"
         "<pubDate>Tue, 15 Dec 2026 08:30:00 +0800</pubDate>"),
     "Don't <blink> now", "http://t.test/2", "Bob & co", "2026-12-15 08:30:00",
     "<p>kept <b>bold</b></p><script>evil()</script>", "", "kept bold"},
    {"Atom html title loses its tags", "application/atom+xml",
     kUtf8 + kAtom +
         "<entry><title type='html'>&lt;b&gt;Bold&lt;/b&gt; &amp;amp; more</title>"
         "<link href='http://t.test/3'/><updated>2026-12-15T10:00:00+08:00</updated>"
         "<content type='xhtml'><div xmlns='http://www.w3.org/1999/xhtml'><p>x<i>y</i></p></div>"
         "</content></entry></feed>",
     "Bold & more", "http://t.test/3", "", "2026-12-15 10:00:00", "<p>x<i>y</i></p>", "", "xy"},
    // Declared ISO-8859-1: windows-1252 punctuation, GBK sent under that
    // name, UTF-8 sent under it; &#150; in any feed.
    {"ISO-8859-1 bytes 0x80-0x9F", "text/xml",
     Rss(kLatin1,
         "<title>\x93Quoted\x94 it\x92s caf\xE9</title><link>http://l.test/1</link>"
         "<description>a \x96 b &#150; c &#x97; d</description>"),
     "\u201CQuoted\u201D it\u2019s caf\u00E9", "http://l.test/1", "", "2026-12-16 12:00:00",
     "a \u2013 b \u2013 c \u2014 d", "", "a \u2013 b \u2013 c \u2014 d"},
    {"ISO-8859-1 by the reply's charset only", "text/xml; charset=ISO-8859-1",
     Rss("", "<title>\x84Low\x93 \x80 5</title><link>http://l.test/2</link>"),
     "\u201ELow\u201C \u20AC 5", "http://l.test/2", "", "2026-12-16 12:00:00", "", "", ""},
    {"GBK under ISO-8859-1", "text/xml",
     Rss(kLatin1, Utf8ToGbk("<title>中文标题</title><link>http://l.test/3</link>"
                            "<description>正文</description>")),
     "中文标题", "http://l.test/3", "", "2026-12-16 12:00:00", "正文", "", "正文"},
    {"UTF-8 under US-ASCII", "text/xml",
     Rss("<?xml version='1.0' encoding='us-ascii'?>",
         "<title>中文 — ok</title><link>http://l.test/4</link>"),
     "中文 — ok", "http://l.test/4", "", "2026-12-16 12:00:00", "", "", ""},
    {"&#150; in a UTF-8 feed", "text/xml",
     Rss(kUtf8, "<title>1&#150;2 &#8211; 3</title><link>http://l.test/5</link>"),
     "1\u20132 \u2013 3", "http://l.test/5", "", "2026-12-16 12:00:00", "", "", ""},
    // Dates in local time (the tests run at UTC+8); ambiguous names as
    // written.
    {"asctime with a zone", "text/xml",
     Rss(kUtf8,
         "<title>d1</title><link>http://d.test/1</link>"
         "<pubDate>Sun Jul 15 01:16:00 +0000 2012</pubDate>"),
     "d1", "http://d.test/1", "", "2012-07-15 09:16:00", "", "", ""},
    {"ISO 8601 behind UTC", "text/xml",
     Rss(kUtf8,
         "<title>d2</title><link>http://d.test/2</link>"
         "<dc:date>2003-12-31T10:14:55-08:00</dc:date>"),
     "d2", "http://d.test/2", "", "2004-01-01 02:14:55", "", "", ""},
    {"CEST", "text/xml",
     Rss(kUtf8,
         "<title>d3</title><link>http://d.test/3</link>"
         "<pubDate>Mon, 13 Jul 2026 10:00:00 CEST</pubDate>"),
     "d3", "http://d.test/3", "", "2026-07-13 16:00:00", "", "", ""},
    {"the comma form in UTC", "text/xml",
     Rss(kUtf8,
         "<title>d4</title><link>http://d.test/4</link>"
         "<pubDate>Mon, 13 Feb, 2012 06:28:00 UTC</pubDate>"),
     "d4", "http://d.test/4", "", "2012-02-13 14:28:00", "", "", ""},
    {"CST is ambiguous", "text/xml",
     Rss(kUtf8,
         "<title>d5</title><link>http://d.test/5</link>"
         "<pubDate>Mon, 13 Jul 2026 10:00:00 CST</pubDate>"),
     "d5", "http://d.test/5", "", "2026-07-13 10:00:00", "", "", ""},
    // Bodies only in content:encoded, addresses only in a permalink guid.
    {"content:encoded", "text/xml",
     Rss(kUtf8,
         "<title>b</title><link>http://b.test/1</link>"
         "<content:encoded><![CDATA[<p>全文 here</p>]]></content:encoded>"),
     "b", "http://b.test/1", "", "2026-12-16 12:00:00", "<p>全文 here</p>", "", "全文 here"},
    {"permalink guid", "text/xml", Rss(kUtf8, "<title>g</title><guid>https://b.test/post</guid>"),
     "g", "https://b.test/post", "", "2026-12-16 12:00:00", "", "", ""},
    // A bare "&": read as the character it is, nothing of the feed lost.
    {"bare ampersand", "text/xml",
     Rss(kUtf8,
         "<title>Tom & Jerry</title><link>http://b.test/2</link><description>ok"
         "</description>"),
     "Tom & Jerry", "http://b.test/2", "", "2026-12-16 12:00:00", "ok", "", "ok"},
    // Relative addresses against the feed's own address and xml:base.
    {"relative to the feed's address", "text/xml",
     Rss(kUtf8,
         "<title>r</title><link>../posts/1.html</link>"
         "<enclosure url='media/a.mp3' length='1' type='audio/mpeg'/>"
         "<description>&lt;p&gt;&lt;a href=\"/about\"&gt;about&lt;/a&gt; &lt;img src=img/p.png&gt; "
         "&lt;a href='#top'&gt;top&lt;/a&gt; &lt;a href='mailto:x@r.test'&gt;m&lt;/a&gt;&lt;/p&gt;"
         "</description>"),
     "r", "{root}/blog/posts/1.html", "", "2026-12-16 12:00:00",
     "<p><a href=\"{root}/about\">about</a> <img src={feed}img/p.png> <a href='#top'>top</a> "
     "<a href='mailto:x@r.test'>m</a></p>",
     "{feed}media/a.mp3", "about top m"},
    {"xml:base of the feed and the content", "application/atom+xml",
     kUtf8 +
         "<feed xmlns='http://www.w3.org/2005/Atom' xml:base='http://base.test/dir/'>"
         "<title>a</title><entry><title>x</title><link href='post?id=1&amp;p=2'/>"
         "<updated>2026-12-15T10:00:00+08:00</updated>"
         "<content type='html' xml:base='sub/'>&lt;img src=\"i.png\"&gt;</content></entry></feed>",
     "x", "http://base.test/dir/post?id=1&p=2", "", "2026-12-15 10:00:00",
     "<img src=\"http://base.test/dir/sub/i.png\">", "", ""},
    // Atom 0.3 in base64.
    {"Atom 0.3 base64", "application/atom+xml",
     kUtf8 +
         "<feed version='0.3' xmlns='http://purl.org/atom/ns#'><title>o</title><entry>"
         "<title mode='base64'>5qCH6aKY</title><link rel='alternate' href='http://o.test/1'/>"
         "<content type='text/html' mode='base64'>PGI+5YaF5a65PC9iPg==</content></entry></feed>",
     "标题", "http://o.test/1", "", "2026-12-16 12:00:00", "<b>内容</b>", "", "内容"},
};

class RealWorldFeedTest : public feedtest::FeedDbTest {
protected:
    void SetUp() override {
        // The base goes first, because m_dir, used for the copies below, comes from it.
        feedtest::FeedDbTest::SetUp();
        // Without the variable the path is relative to the working directory, so the tests then
        // have to be started from the folder that holds both "tests" and "res".
        const char* tests = std::getenv("QV_TEST_DATA");
        const fs::path styles = fs::path(tests ? tests : "tests") / ".." / "res" / "html";
        // copy_file throws when a style is missing, so the test fails here and not later with an
        // odd page.
        for (const char* name : {"default_list.xsl", "default_blog.xsl", "default_media.xsl"})
            fs::copy_file(styles / name, m_dir / "Data" / name,
                          fs::copy_options::overwrite_existing);
        fs::create_directories(m_dir / "Style");
        m_styleDir = (m_dir / "Style").string() + "/";
    }
    // The mode decides what the id means: an item's id with kModeBlog, a feed's id with kModeList.
    // The check is an EXPECT because gtest's ASSERT macros can't be used in a function that
    // returns a value.
    std::string Render(int mode, int id) {
        std::string html;
        // The call needs it, but no test looks at what it receives.
        std::vector<std::string> files;
        EXPECT_TRUE(
            RenderStyledPage(TestStore(), m_home.Settings(), m_styleDir, mode, id, 0, html, files))
            << mode << " " << id;
        return html;
    }

    std::string m_styleDir;
};

// Takes the address out of the XML kept in the item's myext. Text that can't be loaded gives "",
// the same as an item without enclosure.
std::string EnclosureUrl(const std::string& myext) {
    if (myext.empty()) return std::string();
    CXmlDocument doc;
    std::string url;
    if (doc.loadXML(myext)) doc.GetNodeText("/EXT/ENCLOSURES/ENCLOSURE/@url", url);
    return url;
}

// Failed ASSERTs leave the whole test, so later cases don't run; failed EXPECTs let the remaining
// checks and cases go on.
TEST_F(RealWorldFeedTest, StoredRowsAndShownPages) {
    qvtest::CTestHttpServer server;
    ASSERT_TRUE(server.IsListening());
    int n = 0;
    for (const RealWorldCase& c : kCases) {
        // Adds the case's name to every failure reported in this round of the loop.
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, so no reply or relative address is shared between
        // cases. n is already raised when the folder is built, hence n - 1: the first case has
        // /blog/0/feed.xml and /blog/0/.
        const std::string path = "/blog/" + std::to_string(n++) + "/feed.xml";
        const std::string folder = server.Url("/blog/" + std::to_string(n - 1) + "/");
        server.SetReply(path, 200, c.contentType, c.bytes);
        std::string text;
        int status = 0;
        ASSERT_TRUE(HttpGet(CHttpNetwork(), server.Url(path), FALSE, "", "", text, TRUE, &status));
        // The status is checked apart from the return value, so that an error page is not parsed
        // as a feed.
        ASSERT_EQ(status, 200);
        // The feed is stored under the address it was served from, which its relative addresses
        // are resolved against: ../posts/1.html from /blog/16/feed.xml is /blog/posts/1.html.
        CBlogNode blog = NewFeed(server.Url(path));
        ASSERT_TRUE(ParseFeedIntoDb(TestStore(), text, blog));
        const std::vector<CBlogItem> items = Items(blog.id);
        // Has to be an ASSERT, as items[0] is read next.
        ASSERT_EQ(items.size(), 1u);
        const CBlogItem& item = items[0];
        // The server's address without a path; the expected texts bring their own slash after
        // "{root}".
        const std::string root = server.Url("");
        EXPECT_EQ(item.title, c.title);
        EXPECT_EQ(item.link, At(c.link, root, folder));
        EXPECT_EQ(item.author, c.author);
        EXPECT_EQ(FormatSqlDate(item.pubdate), c.pubdate);
        // The store keeps the body's mark-up, script element included; a plain text body is stored
        // escaped, so it can be used as mark-up like the others.
        EXPECT_EQ(item.description, At(c.description, root, folder));
        EXPECT_EQ(EnclosureUrl(item.myext), At(c.enclosure, root, folder));

        // The item page shows the title and author as written, the body as
        // mark-up, and links to the resolved address.
        const CShownPage page(Render(kModeBlog, item.id));
        // Shown collapses blanks, so the expected title has to go through the same function to be
        // comparable.
        EXPECT_EQ(CShownPage::Shown(page.Find("a", "id", "qv-link")), CollapseBlanks(c.title));
        EXPECT_EQ(CShownPage::Attr(page.Find("a", "id", "qv-link"), "href"), item.link);
        const xmlNodePtr meta = page.Find("td", "class", "qv-meta");
        // A case without author still needs an empty b element, since a missing one would read
        // "(no element)".
        EXPECT_EQ(CShownPage::Shown(page.Find("b", nullptr, nullptr, meta)),
                  CollapseBlanks(c.author));
        // Searched for and not compared, because the cell holds the author as well.
        EXPECT_NE(CShownPage::Shown(meta).find(c.pubdate), std::string::npos);
        // The text of a script element would count as content here, so "kept bold" also proves
        // that the stored script does not get onto the page.
        EXPECT_EQ(CShownPage::Shown(page.Find("div", "class", "qv-body")), c.shownBody);
        // The list page shows the title, the same way.
        const CShownPage list(Render(kModeList, blog.id));
        // The feed has one item, so the first match is the right one.
        EXPECT_EQ(CShownPage::Shown(list.Find("a", "class", "qv-item")), CollapseBlanks(c.title));
    }
}

// The resolved link is the one the duplicate rules compare: an undated item
// written once relative and once absolute is one item.
TEST_F(RealWorldFeedTest, ResolvedLinksAreWhatDuplicatesAreToldBy) {
    // Nothing is downloaded in this test; the address only serves as the base for relative links.
    CBlogNode blog = NewFeed("http://dup.test/blog/feed.xml");
    ASSERT_TRUE(
        ParseFeedIntoDb(TestStore(), Rss(kUtf8, "<title>u</title><link>post/1</link>"), blog));
    ASSERT_EQ(Items(blog.id).size(), 1u);
    // The last part of the feed's path gives way to the link: post/1 from /blog/feed.xml is
    // /blog/post/1.
    EXPECT_EQ(Items(blog.id)[0].link, "http://dup.test/blog/post/1");
    CBlogNode again;
    // Only the id is filled in, which ties the second parse to the same stored feed.
    again.id = blog.id;
    ASSERT_TRUE(
        ParseFeedIntoDb(TestStore(),
                        Rss(kUtf8,
                            "<title>u</title><link>http://dup.test/blog/post/1</link></item><item>"
                            "<title>v</title><link>/blog/post/1</link>"),
                        again));
    // Three spellings of one address, post/1, the absolute form and /blog/post/1, still make one
    // row. The last came with another title, so the link alone is enough to tell a duplicate.
    EXPECT_EQ(Items(blog.id).size(), 1u);
    // The channel's own link is resolved the same way.
    ASSERT_TRUE(ParseFeedIntoDb(
        TestStore(),
        "<rss xml:base='http://other.test/x/'><channel><link>home/</link></channel></rss>", again));
    // The document's xml:base takes precedence over the address the feed is stored under, and a
    // channel without items still updates the feed's row.
    EXPECT_EQ(Blog(blog.id).web_url, "http://other.test/x/home/");
}

}  // namespace
