// Reading-view documents, display styles and page templates over a real
// database, real feed texts run through the parser, the program's own default
// styles, and a local account server.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "accountserver.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/xml/xmldocument.h"
#include "feeds/displaystyles.h"
#include "feeds/feedparser.h"
#include "feeds/pagetemplate.h"
#include "feeds/readingdocuments.h"
#include "feedtestutil.h"
#include "platform/codepage.h"
#include "testdatabase.h"

namespace fs = std::filesystem;
using feedtest::Fixture;
using feedtest::ReadBytes;
using feedtest::WriteBytes;

namespace {

// Without QV_TEST_DATA the path starts at "tests" under the working directory, so the tests must
// then be started from the folder above it. The ".." steps from the test data up to the tree that
// holds res and data.
fs::path SourceRoot() {
    const char* tests = std::getenv("QV_TEST_DATA");
    return fs::path(tests ? tests : "tests") / "..";
}

std::string Lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, and
    // the bytes of UTF-8 Chinese text are negative wherever char is signed.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Compares bytes and respects case, so callers that look for mark-up in any spelling put the text
// through Lower first.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A page parsed as a browser would, for checks on its elements.
struct CParsedPage {
    // Owned by this object and freed in the destructor. Nodes handed out by Walk are valid only
    // while the page lives.
    htmlDocPtr doc = nullptr;
    bool wellFormed = false;
    explicit CParsedPage(const std::string& html) {
        // An explicit context is used because the verdict on the mark-up is kept there, not in the
        // document. The quiet options only stop messages from being printed; errors are still
        // recorded in the context.
        htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
        doc = htmlCtxtReadMemory(ctxt, html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                 HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
        // The HTML parser repairs broken mark-up and still returns a tree, so a non-null document
        // proves little. Both the flag and the last error are asked, and this must happen before
        // the context is freed.
        wellFormed = doc && ctxt->wellFormed && ctxt->errNo == 0;
        htmlFreeParserCtxt(ctxt);
    }
    // Freeing the parser context leaves the document alive, so it has to be released here.
    ~CParsedPage() {
        if (doc) xmlFreeDoc(doc);
    }
    // Hands the callable on as an lvalue, so one and the same object sees the whole tree and can
    // gather state. A document without a root gives a null node, for which the loop below does
    // nothing.
    template <typename F>
    void Walk(F&& f) const {
        Walk(xmlDocGetRootElement(doc), f);
    }
    // Visits a node, then its children, then its following siblings, which is document order.
    // Siblings are handled by the loop and only children by recursion, so the stack grows with
    // nesting, not with the number of entries on a page.
    template <typename F>
    static void Walk(xmlNodePtr n, F& f) {
        for (; n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE) {
                f(n);
                Walk(n->children, f);
            }
        }
    }
    // A missing attribute and an empty one both give an empty string. xmlGetProp returns a copy
    // that belongs to the caller, hence the xmlFree.
    static std::string Attr(xmlNodePtr n, const char* name) {
        xmlChar* v = xmlGetProp(n, BAD_CAST name);
        std::string s = v ? reinterpret_cast<char*>(v) : "";
        xmlFree(v);
        return s;
    }
    // Joins the text of the node and everything beneath it, with entities already decoded, so the
    // result can be compared with a stored string directly.
    static std::string Text(xmlNodePtr n) {
        xmlChar* v = xmlNodeGetContent(n);
        std::string s = v ? reinterpret_cast<char*>(v) : "";
        xmlFree(v);
        return s;
    }
    // With several title elements the last one in document order wins; with none the result is
    // empty.
    std::string TitleText() const {
        std::string t;
        Walk([&](xmlNodePtr n) {
            if (!xmlStrcmp(n->name, BAD_CAST "title")) t = Text(n);
        });
        return t;
    }
};

// Nothing of a feed's script survives in a page: the only scripts are the
// style's own, no element carries an event handler, and no address can run
// script.
void ExpectNoFeedScript(const std::string& html, int ownScripts) {
    CParsedPage page(html);
    // A fatal assertion leaves only this function; the test that called it goes on with its own
    // checks.
    ASSERT_NE(page.doc, nullptr);
    int scripts = 0;
    page.Walk([&](xmlNodePtr n) {
        const std::string name = reinterpret_cast<const char*>(n->name);
        for (const char* bad : {"iframe", "frame", "object", "embed", "form", "input", "svg",
                                "meta http-equiv=refresh", "base"}) {
            EXPECT_NE(name, bad) << html;
        }
        if (name == "script") {
            ++scripts;
            // The hostile values used in these tests carry "evil" or "/bin/sh", so finding either
            // inside a script means that feed text got into the style's own code.
            const std::string code = CParsedPage::Text(n);
            EXPECT_FALSE(Has(code, "/bin/sh") || Has(code, "evil")) << code;
        }
        for (xmlAttrPtr a = n->properties; a; a = a->next) {
            const std::string attr = Lower(reinterpret_cast<const char*>(a->name));
            const std::string value = CParsedPage::Attr(n, reinterpret_cast<const char*>(a->name));
            // rfind with position 0 tests only the start: "onerror" gives 0 and fails, while
            // "content" gives npos and passes.
            EXPECT_NE(attr.rfind("on", 0), 0u) << attr << "=" << value;
            if (attr == "href" || attr == "src" || attr == "action" || attr == "data") {
                // Lower case first, since browsers accept a scheme in any mixture of cases.
                const std::string v = Lower(value);
                EXPECT_FALSE(Has(v, "javascript:") || Has(v, "vbscript:") || Has(v, "evil"))
                    << attr << "=" << value;
            }
        }
    });
    // An exact count works both ways: a larger number means a script came in from the feed, a
    // smaller one that the style lost its own.
    EXPECT_EQ(scripts, ownScripts) << html;
}

// Adds to the database fixture what rendering needs: the default styles in Data, a Style folder
// for downloaded sets, and an item time-out that tests can recognise in a page. Most tests store
// items first, by parser or by SQL, and then build a document or render a page from the same
// store.
class ReadingViewTest : public feedtest::FeedDbTest {
protected:
    void SetUp() override {
        // Has to come first: the copies below go into the Data folder under m_dir, and copy_file
        // does not create missing folders.
        feedtest::FeedDbTest::SetUp();
        // The program's own default styles, as start-up writes them.
        for (const char* name : {"default_list.xsl", "default_blog.xsl", "default_media.xsl"}) {
            fs::copy_file(SourceRoot() / "res" / "html" / name, m_dir / "Data" / name,
                          fs::copy_options::overwrite_existing);
        }
        fs::create_directories(m_dir / "Style");
        // The trailing slash matters, because StyleFile and the expected paths simply append the
        // file name to this string.
        m_styleDir = (m_dir / "Style").string() + "/";
        // Seven is what the blog page is later expected to show as its time-out, which proves that
        // the value came from the settings.
        Settings().ChangeBase([](CBaseSettings& b) { b.ITEMTIME = 7; });
    }

    // Uses EXPECT because gtest's fatal assertions cannot be used in a function that returns a
    // value. The id comes back even after a failed parse, so tests that depend on it check that it
    // is above zero.
    int ParseFixture(const std::string& name, const std::string& url) {
        CBlogNode blog = NewFeed(url);
        EXPECT_TRUE(ParseFeedIntoDb(TestStore(), Fixture(name), blog)) << name;
        return blog.id;
    }
    // Items of a feed by title.
    std::map<std::string, CBlogItem> ItemsByTitle(int feedId) {
        std::map<std::string, CBlogItem> out;
        // Of two items with the same title the later one replaces the earlier. Tests look titles
        // up with at(), which throws if the parser did not store the item under exactly that
        // title.
        for (const CBlogItem& i : Items(feedId)) out[i.title] = i;
        return out;
    }
    // Writes the row by SQL and so goes round the parser: title, description and extra data are
    // stored exactly as given. The link is made from the title, and an item is unread unless told
    // otherwise.
    static int InsertItem(int blogId, const std::string& title, const std::string& pubdate,
                          int read = 0, const std::string& description = "",
                          const std::string& myext = "") {
        EXPECT_TRUE(ExecuteSql(
            "insert into tbl_BlogItem(blog_id,title,link,pubdate,downdate,description,[read],"
            "myext) values(?,?,?,?,?,?,?,?)",
            {blogId, title, "http://127.0.0.1:9/" + title, pubdate, "2026-12-16 10:00:00",
             description, read, myext}));
        // Must directly follow the insert, since it asks for the last identity the database gave
        // out. The id stays 0 if none is returned.
        int id = 0;
        TestStore().GetLastIdentity(&id);
        return id;
    }
    // Style 0 stands for no downloaded set, so the defaults are used. A failed rendering is
    // reported here and leaves the returned page empty; tests that expect failure call
    // RenderStyledPage themselves.
    std::string Render(int mode, int id, int style = 0) {
        std::string html;
        std::vector<std::string> files;
        EXPECT_TRUE(
            RenderStyledPage(TestStore(), Settings(), m_styleDir, mode, id, style, html, files))
            << mode << " " << id;
        return html;
    }
    void SetServer(const std::string& url) {
        Settings().ChangeNetwork([&](CNetworkSettings& n) { n.SERVER = url; });
    }
    // The program's settings the pages and requests are made with.
    CProgramSettings& Settings() { return m_home.Settings(); }
    // Returns a copy, so it has to be called after SetServer for a request to see the new address.
    CNetworkSettings Network() { return m_home.Settings().Network(); }
    std::string StyleFile(const std::string& name) { return m_styleDir + name; }

    // The Style folder the program's context would give.
    std::string m_styleDir;
};

// Parses the text afresh on each call, so every check stands on the string that was built and not
// on a document changed in between.
std::string DocText(const std::string& xml, const std::string& path) {
    CXmlDocument doc;
    EXPECT_TRUE(doc.loadXML(xml));
    std::string text;
    EXPECT_TRUE(doc.GetNodeText(path, text)) << path;
    return text;
}

// Skips text nodes and keeps order and repeats, so comparing with a list checks the sequence and
// the number of elements as well as their names.
std::vector<std::string> ChildNames(const CXmlNode& node) {
    std::vector<std::string> names;
    for (const CXmlNode& c : node.childNodes()) {
        if (c.IsElement()) names.push_back(c.nodeName());
    }
    return names;
}

// The order counts, because it is compared as a sequence. Items follow these ten, so tests append
// one "item" for each expected entry.
const std::vector<std::string> kChannelChildren = {"ID",         "title",   "description", "link",
                                                   "copyright",  "pubDate", "myxml",       "myuser",
                                                   "mynickname", "mymsn"};
// The spelling "myimportmant" is the element's real name in the document; correcting it here alone
// would break the comparison.
const std::vector<std::string> kItemChildren = {
    "title", "link",     "author",     "category", "pubDate",      "description",
    "myid",  "myblogid", "mydowndate", "myread",   "myimportmant", "myext"};

}  // namespace

// ---- Documents ----

TEST_F(ReadingViewTest, FeedDocumentHoldsTheChannelAndUnreadItemsNewestFirst) {
    const int feed = ParseFixture("readingview_rss.xml", "http://127.0.0.1:9/rss.xml");
    ASSERT_GT(feed, 0);
    // The feed row holds only the owner's account name. Nickname and msn are looked up in the user
    // row stored below under the same name, which is why both have to exist before the document is
    // built.
    ASSERT_TRUE(TestStore().SetBlogOwner("zhangsan", feed));
    CUserInfo owner;
    owner.myuser = "zhangsan";
    owner.nickname = "小张";
    owner.msn = "zs@example.org";
    ASSERT_TRUE(TestStore().InsertUser(&owner));
    // A read item is not in the list.
    const int read = InsertItem(feed, "已读", "2026-12-16 11:00:00", 1);

    std::string xml;
    ASSERT_TRUE(BuildBlogViewXml(TestStore(), feed, xml));
    // A match at position 0 means that the document starts with the prolog.
    EXPECT_EQ(xml.rfind(kReadingDocProlog, 0), 0u);
    CXmlDocument doc;
    ASSERT_TRUE(doc.loadXML(xml));
    const CXmlNode channel = doc.selectSingleNode("/rss[@version='2.0']/channel");
    ASSERT_TRUE(channel);
    // Two entries are expected: the two unread items of the feed text, without the read one added
    // above.
    std::vector<std::string> expected = kChannelChildren;
    expected.push_back("item");
    expected.push_back("item");
    EXPECT_EQ(ChildNames(channel), expected);
    EXPECT_EQ(DocText(xml, "/rss/channel/ID"), std::to_string(feed));
    // The ampersand is still an entity after the XML has been parsed, so titles are stored in the
    // document already escaped for HTML. The item title with angle brackets below shows the same;
    // its stored form has plain brackets.
    EXPECT_EQ(DocText(xml, "/rss/channel/title"), "蓝色博客 &amp; 新闻");
    EXPECT_EQ(DocText(xml, "/rss/channel/link"), "http://127.0.0.1:9/blog/");
    EXPECT_EQ(DocText(xml, "/rss/channel/myxml"), "http://127.0.0.1:9/rss.xml");
    EXPECT_EQ(DocText(xml, "/rss/channel/mynickname"), "小张");
    EXPECT_EQ(DocText(xml, "/rss/channel/mymsn"), "zs@example.org");

    const CXmlNodeList items = doc.selectNodes("/rss/channel/item");
    ASSERT_EQ(items.size(), 2u);
    // Also proves that the first item has a link element, so the empty link checked further down
    // is an emptied one and not a missing one.
    EXPECT_EQ(ChildNames(items[0]), kItemChildren);
    auto text = [](const CXmlNode& n, const char* path) {
        std::string t;
        CXmlDocument::GetNodeTextAt(path, t, n);
        return t;
    };
    // Newest first: the second item of the feed has the later date.
    EXPECT_EQ(text(items[0], "./title"), "播客：第二期 &lt;节目&gt;");
    EXPECT_EQ(text(items[0], "./pubDate"), "2026-12-16 09:00:00");
    EXPECT_EQ(text(items[1], "./title"), "第一篇：你好，世界");
    EXPECT_EQ(text(items[1], "./author"), "张三");
    EXPECT_EQ(text(items[1], "./category"), "随笔");
    EXPECT_EQ(text(items[1], "./myread"), "0");
    EXPECT_EQ(text(items[1], "./myblogid"), std::to_string(feed));
    EXPECT_NE(text(items[1], "./myid"), std::to_string(read));
    // Feed mark-up is kept as mark-up, minus everything that runs.
    const std::string desc = text(items[1], "./description");
    EXPECT_TRUE(Has(desc, "<p>今天<b>天气</b>很好。")) << desc;
    EXPECT_FALSE(Has(desc, "script") || Has(desc, "onerror") || Has(desc, "javascript")) << desc;
    // A script address as the item's link is dropped.
    EXPECT_EQ(text(items[0], "./link"), "");
    EXPECT_TRUE(Has(text(items[0], "./myext"), "audio/mpeg"));
}

// The feed page holds every unread item, however many: 200,000 are read a
// slice at a time (an item deleted between two slices left out, the order
// kept), and the program's own list style renders them all within the
// bounds of a transformation.
TEST_F(ReadingViewTest, FeedDocumentHoldsEveryUnreadItem) {
    constexpr int kItems = 200000;
    const int feed = ParseFixture("readingview_rss.xml", "http://127.0.0.1:9/many.xml");
    ASSERT_GT(feed, 0);
    // Removes the items the parser stored, so that the count below depends only on the generated
    // rows.
    ASSERT_TRUE(ExecuteSql("delete from tbl_BlogItem where blog_id=?", {feed}));
    // Item i is dated i minutes after the start of 2005: item 1 at 00:01 on 1 January, item 200000
    // at 21:20 on 19 May. Dates are therefore all different and a higher number means newer. The
    // read column is left to its default, which counts as unread.
    ASSERT_TRUE(ExecuteSql(
        "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
        "insert into tbl_BlogItem(blog_id,title,link,pubdate,downdate,description) "
        "select ?, 'item '||i, 'http://127.0.0.1:9/'||i, datetime('2005-01-01', '+'||i||' "
        "minutes'), '2005-01-01 00:00:00', '<p>text '||i||'</p>' from n",
        {kItems, feed}));
    // Being the newest of all, it would be the first row if read items were let through.
    InsertItem(feed, "read and newest", "2026-12-16 11:00:00", 1);

    CFeedViewReader reader;
    ASSERT_TRUE(reader.Start(TestStore(), feed));
    int steps = 0;
    bool deleted = false;
    // Step returns false while rows remain, so the loop body runs between two slices, just where
    // the program would handle the user's input.
    while (!reader.Step(5)) {
        ++steps;
        // Done once, after the first slice. Item 1 is the oldest and so the last in the order,
        // which leaves 199,999 rows ending with item 2.
        if (!deleted) {
            // The user deletes the oldest item while the page is being read.
            ASSERT_TRUE(
                ExecuteSql("delete from tbl_BlogItem where blog_id=? and title='item 1'", {feed}));
            deleted = true;
        }
    }
    // Guards the test itself: if everything came in one step, the deletion would not have fallen
    // between two slices.
    EXPECT_GT(steps, 1) << "read in slices";
    const CFeedViewRows& rows = reader.Rows();
    ASSERT_EQ(rows.items.size(), static_cast<size_t>(kItems - 1));
    EXPECT_EQ(rows.items.front().title, "item " + std::to_string(kItems));
    EXPECT_EQ(rows.items.back().title, "item 2");
    // The comparison is turned round, so "sorted" means from newest to oldest.
    EXPECT_TRUE(std::is_sorted(
        rows.items.begin(), rows.items.end(),
        [](const CBlogItem& a, const CBlogItem& b) { return a.pubdate > b.pubdate; }));

    CStyledPageJob job;
    ASSERT_TRUE(
        PrepareStyledPage(TestStore(), Settings(), m_styleDir, kModeList, feed, 0, {}, job));
    // The rows gathered by the reader are put into the job by hand. RunStyledPage gets no store,
    // only the job, so the page shows exactly these rows, with item 1 already gone.
    job.feed = rows;
    const CStyledPage page = RunStyledPage(job);
    ASSERT_TRUE(page.ok) << "the default list style passed a bound";
    EXPECT_TRUE(Has(page.html, ">item " + std::to_string(kItems) + "<"));
    EXPECT_TRUE(Has(page.html, ">item 2<"));
    // The closing and opening brackets around the text are needed: a bare "item 1" would also be
    // found in "item 10" and thousands of others.
    EXPECT_FALSE(Has(page.html, ">item 1<"));

    // A rendering cancelled from another thread gives no page.
    std::atomic<bool> cancel{true};
    // The flag is raised before the run starts, so the result does not depend on timing. The same
    // job has just rendered well, which leaves the flag as the only cause.
    EXPECT_FALSE(RunStyledPage(job, &cancel).ok);
}

// A set's style that passes a bound of its transformation gives way to the
// default style, and the page says which style it was for the status line.
TEST_F(ReadingViewTest, AStylePastABoundFallsBackToTheDefaultStyle) {
    const int feed = ParseFixture("readingview_rss.xml", "http://127.0.0.1:9/rss.xml");
    const CBlogItem item = ItemsByTitle(feed).at("第一篇：你好，世界");
    ASSERT_TRUE(SaveStyleSettings(TestStore(),
                                  "<INFO SELECT='1'><ITEM ID='1' NAME='无尽样式'>"
                                  "<BLOG NAME='endless.xsl' HREF='endless.xsl'/></ITEM></INFO>"));
    // Six nested loops over all elements of the item document, which has 14 (INFO and its 13
    // children), ask for 14 to the sixth, about 7.5 million paragraphs. The style is valid and
    // would end some day; only the bound stops it.
    WriteBytes(StyleFile("endless.xsl"),
               "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
               "<xsl:template match='/'><xsl:call-template name='e'/></xsl:template>"
               "<xsl:template name='e'><html><body><xsl:for-each select='//*'>"
               "<xsl:for-each select='//*'><xsl:for-each select='//*'><xsl:for-each select='//*'>"
               "<xsl:for-each select='//*'><xsl:for-each select='//*'><p>x</p></xsl:for-each>"
               "</xsl:for-each></xsl:for-each></xsl:for-each></xsl:for-each></xsl:for-each>"
               "</body></html></xsl:template></xsl:stylesheet>");
    CStyledPageJob job;
    ASSERT_TRUE(
        PrepareStyledPage(TestStore(), Settings(), m_styleDir, kModeBlog, item.id, 1, {}, job));
    EXPECT_EQ(job.styleName, "无尽样式");
    // Lowered so that the style passes its bound early instead of after a long run.
    job.limits.baseNodes = 20000;
    const CStyledPage page = RunStyledPage(job);
    // ok only says that there is a page. Whether it came from the chosen style has to be read from
    // styleOverBound, and styleName still names the style that failed.
    ASSERT_TRUE(page.ok);
    EXPECT_TRUE(page.styleOverBound);
    EXPECT_EQ(page.styleName, "无尽样式");
    EXPECT_TRUE(Has(page.html, "点击此处阅读此日记的详细内容")) << "the default style's page";
    EXPECT_TRUE(Has(StyleOverBoundText(page.styleName), "无尽样式"));
}

TEST_F(ReadingViewTest, FeedDocumentEdgeCases) {
    const int feed = AddFeed("空的", "http://127.0.0.1:9/empty.xml");
    // Old content in the output string shows that the builder replaces it and does not append.
    std::string xml = "stale";
    ASSERT_TRUE(BuildBlogViewXml(TestStore(), feed, xml));
    CXmlDocument doc;
    ASSERT_TRUE(doc.loadXML(xml));
    // No unread item: the ten channel children and nothing else; no owner,
    // so no nickname or msn.
    EXPECT_EQ(ChildNames(doc.selectSingleNode("/rss/channel")), kChannelChildren);
    EXPECT_EQ(DocText(xml, "/rss/channel/mynickname"), "");

    // An owner that is not stored leaves them empty as well.
    ASSERT_TRUE(TestStore().SetBlogOwner("nobody", feed));
    ASSERT_TRUE(BuildBlogViewXml(TestStore(), feed, xml));
    EXPECT_EQ(DocText(xml, "/rss/channel/myuser"), "nobody");
    EXPECT_EQ(DocText(xml, "/rss/channel/mymsn"), "");

    // Items of the same date keep the order they were stored in.
    const int a = InsertItem(feed, "甲", "2026-12-01 08:00:00");
    const int b = InsertItem(feed, "乙", "2026-12-01 08:00:00");
    const int c = InsertItem(feed, "丙", "2026-12-01 08:00:00");
    ASSERT_TRUE(BuildBlogViewXml(TestStore(), feed, xml));
    ASSERT_TRUE(doc.loadXML(xml));
    std::vector<std::string> ids;
    for (const CXmlNode& n : doc.selectNodes("/rss/channel/item/myid")) ids.push_back(n.text());
    EXPECT_EQ(ids,
              (std::vector<std::string>{std::to_string(a), std::to_string(b), std::to_string(c)}));

    // A folder and a missing feed have no document.
    const int folder = AddFolder("文件夹");
    // Filled again so that the empty string below must come from the failed call. The document
    // builders clear their output on failure, whereas RenderStyledPage leaves the page text as it
    // was.
    xml = "stale";
    EXPECT_FALSE(BuildBlogViewXml(TestStore(), folder, xml));
    EXPECT_EQ(xml, "");
    EXPECT_FALSE(BuildBlogViewXml(TestStore(), 99999, xml));
    EXPECT_EQ(xml, "");
}

TEST_F(ReadingViewTest, ItemDocument) {
    const int feed = AddFeed("f", "http://127.0.0.1:9/f.xml");
    const std::string myext =
        "<EXT><ENCLOSURES><ENCLOSURE url='http://127.0.0.1:9/a.mp3' length='10' type='audio/mpeg' "
        "file='/tmp/a.mp3'/></ENCLOSURES></EXT>";
    // The item is marked read and very old, yet gets its document: the filter on unread items
    // belongs to the feed document only.
    const int id =
        InsertItem(feed, "标题", "1899-12-30 00:00:00", 1, "<b>a&amp;b</b> \"引号\" 'x'", myext);
    std::string xml;
    // The time-out is passed in by the caller and is not part of the stored item; it becomes the
    // first element of the document.
    ASSERT_TRUE(BuildItemInfoXml(TestStore(), id, 5, xml));
    EXPECT_EQ(xml.rfind(kReadingDocProlog, 0), 0u);
    CXmlDocument doc;
    ASSERT_TRUE(doc.loadXML(xml));
    EXPECT_EQ(ChildNames(doc.documentElement()),
              (std::vector<std::string>{"TIMEOUT", "ID", "BLOG_ID", "TITLE", "LINK", "AUTHOR",
                                        "CATEGORY", "PUBDATE", "DESCRIPTION", "DOWNDATE", "READ",
                                        "IMPORTMANT", "MYEXT"}));
    EXPECT_EQ(DocText(xml, "/INFO/TIMEOUT"), "5");
    EXPECT_EQ(DocText(xml, "/INFO/ID"), std::to_string(id));
    EXPECT_EQ(DocText(xml, "/INFO/BLOG_ID"), std::to_string(feed));
    EXPECT_EQ(DocText(xml, "/INFO/PUBDATE"), "1899-12-30 00:00:00");
    EXPECT_EQ(DocText(xml, "/INFO/READ"), "1");
    // Harmless mark-up, quotes and entities come back as they were stored.
    EXPECT_EQ(DocText(xml, "/INFO/DESCRIPTION"), "<b>a&amp;b</b> \"引号\" 'x'");
    EXPECT_EQ(DocText(xml, "/INFO/MYEXT"), myext);
    // Reads the paths from the file attributes of the enclosures; these are the files a page may
    // open.
    EXPECT_EQ(GetEnclosureFiles(myext), std::vector<std::string>{"/tmp/a.mp3"});

    // The time-out is never below a second.
    ASSERT_TRUE(BuildItemInfoXml(TestStore(), id, 0, xml));
    EXPECT_EQ(DocText(xml, "/INFO/TIMEOUT"), "1");
    ASSERT_TRUE(BuildItemInfoXml(TestStore(), id, -3, xml));
    EXPECT_EQ(DocText(xml, "/INFO/TIMEOUT"), "1");

    // A deleted item has no document (and so the view falls back).
    ASSERT_TRUE(TestStore().DeleteItems(std::vector<int>{id}));
    xml = "stale";
    EXPECT_FALSE(BuildItemInfoXml(TestStore(), id, 5, xml));
    EXPECT_EQ(xml, "");
}

// ---- Styles document ----

TEST_F(ReadingViewTest, StylesDocumentSelectionAndList) {
    // Both outputs start with values that no call should leave behind, to show that they are reset
    // even when the functions return false.
    int sel = -1;
    std::vector<std::string> names{"x"};
    // A new installation has no row: only the defaults.
    EXPECT_FALSE(GetSelectedStyleId(TestStore(), sel));
    EXPECT_EQ(sel, 0);
    EXPECT_FALSE(GetStyleList(TestStore(), sel, names));
    EXPECT_TRUE(names.empty());
    // Choosing a style does not create the missing row; a styles document has to be saved first.
    EXPECT_FALSE(SelectStyle(TestStore(), 1));

    // The declaration says UTF-16 although the string holds UTF-8. Documents are stored with this
    // heading, as the fetch test below shows, so reading must not trust the declared encoding.
    ASSERT_TRUE(SaveStyleSettings(TestStore(),
                                  "<?xml version='1.0' encoding='UTF-16'?>\r\n<INFO SELECT='7'>"
                                  "<ITEM ID='7' NAME='蓝天'/><ITEM ID='3' NAME='白云'/></INFO>"));
    EXPECT_TRUE(GetSelectedStyleId(TestStore(), sel));
    EXPECT_EQ(sel, 7);
    EXPECT_EQ(GetSelectedStyleId(TestStore()), 7);
    std::vector<int> ids;
    ASSERT_TRUE(GetStyleList(TestStore(), sel, names, ids));
    EXPECT_EQ(names, (std::vector<std::string>{"蓝天", "白云"}));
    // The menu gets the ids, which need not be 1, 2, ...
    EXPECT_EQ(ids, (std::vector<int>{7, 3}));

    ASSERT_TRUE(SelectStyle(TestStore(), 3));
    EXPECT_EQ(GetSelectedStyleId(TestStore()), 3);
    // Zero is accepted although no ITEM has that ID: it is the choice of the default styles.
    ASSERT_TRUE(SelectStyle(TestStore(), 0));
    EXPECT_EQ(GetSelectedStyleId(TestStore()), 0);

    // A document without SELECT still takes the choice.
    ASSERT_TRUE(SaveStyleSettings(TestStore(), "<INFO><ITEM ID='1' NAME='a'/></INFO>"));
    EXPECT_TRUE(GetSelectedStyleId(TestStore(), sel));
    EXPECT_EQ(sel, 0);
    ASSERT_TRUE(SelectStyle(TestStore(), 1));
    EXPECT_EQ(GetSelectedStyleId(TestStore()), 1);

    // Not a number, or not a document.
    ASSERT_TRUE(SaveStyleSettings(TestStore(), "<INFO SELECT='abc'/>"));
    EXPECT_TRUE(GetSelectedStyleId(TestStore(), sel));
    EXPECT_EQ(sel, 0);
    ASSERT_TRUE(SaveStyleSettings(TestStore(), "<INFO"));
    EXPECT_FALSE(GetSelectedStyleId(TestStore(), sel));
    EXPECT_FALSE(SelectStyle(TestStore(), 2));
    // Well-formed XML is not enough; the root element must be INFO.
    ASSERT_TRUE(SaveStyleSettings(TestStore(), "<OTHER/>"));
    EXPECT_FALSE(SelectStyle(TestStore(), 2));
}

TEST_F(ReadingViewTest, StyleFilesOfASetAndTheDefaults) {
    // The set's relative HREF values are joined to this address with a slash, so "s/b2.xsl"
    // becomes the full URL checked below.
    SetServer("http://127.0.0.1:9");
    // Set 2 has one complete part, one whose file is not on disk and one without HREF. Each part
    // of set 5 has a name that would lead out of the Style folder in a different way.
    ASSERT_TRUE(
        SaveStyleSettings(TestStore(),
                          "<INFO SELECT='2'>"
                          "<ITEM ID='2' NAME='a'><BLOG NAME='b2.xsl' HREF='s/b2.xsl'/>"
                          "<MEDIA NAME='m2.xsl' HREF='s/m2.xsl'/><LIST NAME='l2.xsl'/></ITEM>"
                          "<ITEM ID='5' NAME='bad'><BLOG NAME='../../Data/KXClient.mdb' HREF='x'/>"
                          "<MEDIA NAME='/etc/passwd' HREF='x'/><LIST NAME='..' HREF='x'/></ITEM>"
                          "</INFO>"));
    WriteBytes(StyleFile("b2.xsl"), "<x/>");
    // Written so that the empty list path below can only come from the missing HREF, not from a
    // missing file.
    WriteBytes(StyleFile("l2.xsl"), "<x/>");
    const std::string data = (m_dir / "Data").string() + "/";

    StyleFiles files;
    // Loading only turns names into paths and addresses. The path of m2.xsl is filled in although
    // the file does not exist; that is looked at by ApplyDefaultStyleFiles, which must therefore
    // run second.
    ASSERT_TRUE(LoadStyleFiles(TestStore(), Network().SERVER, m_styleDir, 2, files));
    EXPECT_EQ(files.nStyle, 2);
    EXPECT_EQ(files.strBlogPath, StyleFile("b2.xsl"));
    EXPECT_EQ(files.strBlogUrl, "http://127.0.0.1:9/s/b2.xsl");
    EXPECT_EQ(files.strMediaPath, StyleFile("m2.xsl"));
    // LIST without HREF is incomplete: left as it was.
    EXPECT_EQ(files.strListPath, "");
    ASSERT_TRUE(ApplyDefaultStyleFiles(files));
    // The file holds no real style and is still kept, so this step asks only whether a file is
    // there. A style that cannot run is dealt with later, at rendering.
    EXPECT_EQ(files.strBlogPath, StyleFile("b2.xsl"));
    // The media file was never downloaded: the default takes its place.
    EXPECT_EQ(files.strMediaPath, data + "default_media.xsl");
    EXPECT_EQ(files.strListPath, data + "default_list.xsl");

    // Names from the server that would leave the Style folder are not paths.
    StyleFiles bad;
    // True because the set exists, even though none of its names was taken. Callers learn that
    // from the empty paths, which the defaults can then fill.
    ASSERT_TRUE(LoadStyleFiles(TestStore(), Network().SERVER, m_styleDir, 5, bad));
    EXPECT_EQ(bad.strBlogPath, "");
    EXPECT_EQ(bad.strMediaPath, "");
    EXPECT_EQ(bad.strListPath, "");

    // An unknown set, or SELECT 0: FALSE and the record untouched.
    StyleFiles none;
    none.strBlogPath = "keep";
    EXPECT_FALSE(LoadStyleFiles(TestStore(), Network().SERVER, m_styleDir, 0, none));
    EXPECT_FALSE(LoadStyleFiles(TestStore(), Network().SERVER, m_styleDir, 9, none));
    EXPECT_EQ(none.strBlogPath, "keep");
    EXPECT_EQ(none.nStyle, 0);

    // A missing default leaves nothing to show for that mode.
    fs::remove(m_dir / "Data" / "default_blog.xsl");
    // An untouched record stands for "no set chosen": every path that has a default on disk is
    // filled in, and the others stay empty.
    StyleFiles empty;
    ApplyDefaultStyleFiles(empty);
    EXPECT_EQ(empty.strBlogPath, "");
    EXPECT_EQ(empty.strListPath, data + "default_list.xsl");
}

TEST_F(ReadingViewTest, PlainStyleFileNames) {
    // Dots inside a name are harmless; "a..b.xsl" is no step to a parent folder.
    for (const char* ok : {"blue.xsl", "蓝色_list.xsl", "a..b.xsl", "x"})
        EXPECT_TRUE(IsPlainStyleFileName(ok)) << ok;
    // Backslashes and drive letters are refused on every platform, because the names come from a
    // server and may be used under Windows as well as elsewhere. Control characters and hidden
    // names are refused too.
    for (const char* bad : {"", ".", "..", "../x.xsl", "..\\x.xsl", "a/b.xsl", "/abs.xsl",
                            "C:x.xsl", "c:\\w.xsl", ".hidden", "a\nb", "a\tb"})
        EXPECT_FALSE(IsPlainStyleFileName(bad)) << bad;
    // A name made only of ordinary letters is refused for its length alone.
    EXPECT_FALSE(IsPlainStyleFileName(std::string(256, 'a')));
}

// ---- Default styles over real documents ----

TEST_F(ReadingViewTest, DefaultListStyleShowsTheFeed) {
    const int feed = ParseFixture("readingview_rss.xml", "http://127.0.0.1:9/rss.xml");
    const std::string html = Render(kModeList, feed);
    CParsedPage page(html);
    EXPECT_TRUE(page.wellFormed) << html;
    // The window title is fixed by the style; the feed's own title appears only in the body.
    EXPECT_EQ(page.TitleText(), "Varnelle");
    EXPECT_TRUE(Has(html, "charset=UTF-8"));
    // Searched in lower case so that any spelling of the old character set name would be found.
    EXPECT_FALSE(Has(Lower(html), "gb2312"));
    // The header: the blog's link with its tooltip and title, the copyright.
    EXPECT_TRUE(Has(html, "<a href=\"http://127.0.0.1:9/blog/\" title=\"点击此处访问博客主页\">"));
    EXPECT_TRUE(Has(html, "蓝色博客 &amp; 新闻"));
    EXPECT_TRUE(Has(html, "<b>版权所有 张三</b>"));
    // Each entry: a link into a new window that marks the item read, the
    // date and the locate link; no author and no description.
    const auto items = ItemsByTitle(feed);
    const CBlogItem& first = items.at("第一篇：你好，世界");
    EXPECT_TRUE(
        Has(html, "href=\"http://127.0.0.1:9/blog/1.html\" target=\"_blank\" data-qv-id=\"" +
                      std::to_string(first.id) + "\""))
        << html;
    EXPECT_TRUE(
        Has(html, "title=\"定位到日记项\" data-qv-id=\"" + std::to_string(first.id) + "\">D</a>"))
        << html;
    EXPECT_TRUE(Has(html, "2026-12-15 08:30:00"));
    // These words come from the two items' descriptions and the name below is the second item's
    // author, so finding one would mean that the list shows more than titles, dates and links.
    EXPECT_FALSE(Has(html, "今天"));
    EXPECT_FALSE(Has(html, "介绍"));
    EXPECT_FALSE(Has(html, "李四"));
    // The newer item comes first.
    EXPECT_LT(html.find("播客：第二期"), html.find("第一篇"));
    ExpectNoFeedScript(html, 1);
}

TEST_F(ReadingViewTest, DefaultBlogStyleShowsOneItem) {
    const int feed = ParseFixture("readingview_rss.xml", "http://127.0.0.1:9/rss.xml");
    // Looked up by the stored title so that the page is asked for by the item's real id, whatever
    // number the database gave it.
    const CBlogItem item = ItemsByTitle(feed).at("第一篇：你好，世界");
    const std::string html = Render(kModeBlog, item.id);
    CParsedPage page(html);
    EXPECT_TRUE(page.wellFormed) << html;
    EXPECT_EQ(page.TitleText(), "Varnelle");
    EXPECT_TRUE(Has(html,
                    "href=\"http://127.0.0.1:9/blog/1.html\" "
                    "title=\"点击此处阅读此日记的详细内容\""));
    EXPECT_TRUE(Has(html, "第一篇：你好，世界"));
    EXPECT_TRUE(Has(html, "<b>张三</b>"));
    EXPECT_TRUE(Has(html, "2026-12-15 08:30:00"));
    // The image's relative address was resolved against the feed's.
    EXPECT_TRUE(
        Has(html, "<p>今天<b>天气</b>很好。<img src=\"http://127.0.0.1:9/x\"><a>点我</a></p>"))
        << html;
    // The count-down runs on the item time-out.
    EXPECT_TRUE(Has(html, "data-timeout=\"7\""));
    // Matters most for this mode, since the whole description is shown as mark-up here, where the
    // list leaves it out.
    ExpectNoFeedScript(html, 1);

    // An item whose link was a script address has nothing to move on to.
    const CBlogItem second = ItemsByTitle(feed).at("播客：第二期 <节目>");
    const std::string other = Render(kModeBlog, second.id);
    EXPECT_TRUE(Has(other, "id=\"qv-link\" href=\"\""));
    EXPECT_TRUE(Has(other, "播客：第二期 &lt;节目&gt;"));
    ExpectNoFeedScript(other, 1);
}

TEST_F(ReadingViewTest, DefaultMediaStyleListsTheEnclosures) {
    const int feed = ParseFixture("readingview_rss.xml", "http://127.0.0.1:9/rss.xml");
    const CBlogItem item = ItemsByTitle(feed).at("播客：第二期 <节目>");
    // Fatal, because everything after it depends on the parser having stored the enclosure
    // document.
    ASSERT_FALSE(item.myext.empty());
    std::string html;
    // Starts with an entry so that the check below proves the list is emptied, not merely left
    // alone.
    std::vector<std::string> files{"stale"};
    ASSERT_TRUE(
        RenderStyledPage(TestStore(), Settings(), m_styleDir, kModeMedia, item.id, 0, html, files));
    // No download yet: nothing the page may open.
    EXPECT_TRUE(files.empty());
    CParsedPage page(html);
    EXPECT_TRUE(page.wellFormed) << html;
    EXPECT_TRUE(Has(html, "<b>李四</b>"));
    EXPECT_TRUE(Has(html, "2026-12-16 09:00:00"));
    EXPECT_TRUE(Has(html, "媒体列表："));
    EXPECT_TRUE(Has(html, "<div>本期节目 <i>介绍</i></div>")) << html;
    // The enclosure document reaches the page's script as text, with the
    // item's number for the download button.
    std::string ext;
    // The element is found by its id and read through Text, which decodes entities. The result can
    // thus be compared with the stored string character by character.
    page.Walk([&](xmlNodePtr n) {
        if (CParsedPage::Attr(n, "id") == "qv-ext") {
            ext = CParsedPage::Text(n);
            EXPECT_EQ(CParsedPage::Attr(n, "data-item"), std::to_string(item.id));
        }
    });
    EXPECT_EQ(ext, item.myext);
    ExpectNoFeedScript(html, 1);

    // A finished download becomes the page's one openable file.
    std::string myext = item.myext;
    // Fills in the empty file attribute in either quoting style, so the test does not depend on
    // how the parser wrote it.
    myext = std::regex_replace(myext, std::regex("file=(''|\"\")"), "file='/tmp/第二期.mp3'");
    // Saved to the store because rendering reads the item from there again; changing the local
    // copy would have no effect.
    ASSERT_TRUE(TestStore().SetItemExtra(myext, item.id));
    ASSERT_TRUE(
        RenderStyledPage(TestStore(), Settings(), m_styleDir, kModeMedia, item.id, 0, html, files));
    EXPECT_EQ(files, std::vector<std::string>{"/tmp/第二期.mp3"});
    // A feed page may open nothing.
    ASSERT_TRUE(
        RenderStyledPage(TestStore(), Settings(), m_styleDir, kModeList, feed, 0, html, files));
    // The same list held the media file a moment ago, so it was emptied by this call.
    EXPECT_TRUE(files.empty());
}

TEST_F(ReadingViewTest, AtomFeedThroughTheDefaultStyles) {
    const int feed = ParseFixture("readingview_atom.xml", "http://127.0.0.1:9/atom.xml");
    const CBlogItem item = ItemsByTitle(feed).at("原子条目");
    const std::string list = Render(kModeList, feed);
    EXPECT_TRUE(CParsedPage(list).wellFormed) << list;
    EXPECT_TRUE(Has(list, "原子日志"));
    EXPECT_TRUE(Has(list, "原子条目"));
    // The author and the content are missing here but expected in the blog page below, so they are
    // left out by the list style and not lost by the parser.
    EXPECT_FALSE(Has(list, "王五"));
    EXPECT_FALSE(Has(list, "<em>内容</em>")) << list;
    ExpectNoFeedScript(list, 1);
    const std::string blog = Render(kModeBlog, item.id);
    EXPECT_TRUE(Has(blog, "<b>王五</b>"));
    EXPECT_TRUE(Has(blog, "<p>原子<em>内容</em></p>"));
    // Compared with the stored date, so this checks the display and not how the parser converts an
    // Atom date.
    EXPECT_TRUE(Has(blog, item.pubdate.Format()));
    ExpectNoFeedScript(blog, 1);
}

TEST_F(ReadingViewTest, RenderingFallsBackWhenAStyleFails) {
    const int feed = ParseFixture("readingview_rss.xml", "http://127.0.0.1:9/rss.xml");
    const CBlogItem item = ItemsByTitle(feed).at("第一篇：你好，世界");
    // The set names a blog and a list style but no media style. Each mode is resolved for itself,
    // so one broken file does not spoil the other.
    ASSERT_TRUE(SaveStyleSettings(
        TestStore(),
        "<INFO SELECT='1'><ITEM ID='1' NAME='旧'><BLOG NAME='wd.xsl' HREF='wd.xsl'/>"
        "<LIST NAME='mine.xsl' HREF='mine.xsl'/></ITEM></INFO>"));
    // A style of the old working-draft dialect does not run under libxslt.
    WriteBytes(StyleFile("wd.xsl"),
               "<?xml version='1.0'?><xsl:stylesheet xmlns:xsl='http://www.w3.org/TR/WD-xsl'>"
               "<xsl:template match='/'><xsl:eval>QuorvelGetText(this)</xsl:eval>"
               "</xsl:template></xsl:stylesheet>");
    // A working set file is used.
    WriteBytes(StyleFile("mine.xsl"),
               "\xEF\xBB\xBF<xsl:stylesheet version='1.0' "
               "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:output method='html'/>"
               "<xsl:template match='/'><html><body><h1>自己的样式</h1></body></html>"
               "</xsl:template></xsl:stylesheet>");
    const std::string blog = Render(kModeBlog, item.id, 1);
    EXPECT_TRUE(Has(blog, "点击此处阅读此日记的详细内容")) << blog;
    // The file starts with a UTF-8 byte order mark, which must not stop it from loading. The blog
    // style of the same set has just failed, and this one is used all the same.
    EXPECT_TRUE(Has(Render(kModeList, feed, 1), "<h1>自己的样式</h1>"));

    // A downloaded style runs under the style limits: one that would write a
    // file is refused, and the default takes its place.
    const std::string written = (m_dir / "Temp" / "written.html").string();
    // exsl:document is an extension element of libxslt that writes part of the result to a file.
    // The style is otherwise valid, so only the style limits can refuse it.
    WriteBytes(StyleFile("wd.xsl"),
               "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
               "xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'>"
               "<xsl:template match='/'><exsl:document href='" +
                   written +
                   "'><p>x</p></exsl:document><html><body>WRITER</body></html>"
                   "</xsl:template></xsl:stylesheet>");
    const std::string refused = Render(kModeBlog, item.id, 1);
    // The whole result of the style is dropped, not just the forbidden write: its own body text
    // must be missing as well.
    EXPECT_FALSE(Has(refused, "WRITER"));
    EXPECT_TRUE(Has(refused, "点击此处阅读此日记的详细内容"));
    EXPECT_FALSE(fs::exists(written));

    // With the defaults gone too there is no page, and the caller falls back
    // to its templates.
    fs::remove(m_dir / "Data" / "default_blog.xsl");
    // On failure the page text stays as it was, so the caller has to go by the return value and
    // not by an empty string.
    std::string html = "unchanged";
    std::vector<std::string> files;
    EXPECT_FALSE(
        RenderStyledPage(TestStore(), Settings(), m_styleDir, kModeBlog, item.id, 1, html, files));
    EXPECT_EQ(html, "unchanged");
    // Nor for a missing item or an unknown mode.
    EXPECT_FALSE(
        RenderStyledPage(TestStore(), Settings(), m_styleDir, kModeList, 99999, 0, html, files));
    // The item is a real one, so only the mode can be the cause.
    EXPECT_FALSE(RenderStyledPage(TestStore(), Settings(), m_styleDir, 7, item.id, 0, html, files));
}

// ---- Server style sets ----

namespace {

// Takes its text from /INFO/TITLE, so it fits the item document and not the feed document. The
// title follows the heading directly, which lets a test match both as one string.
const char* const kServerStyle =
    "<?xml version='1.0' encoding='UTF-8'?>"
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='html'/><xsl:template match='/'><html><body><h1>服务器样式</h1>"
    "<xsl:value-of select='/INFO/TITLE'/></body></html></xsl:template></xsl:stylesheet>";

// Builds one set as the server sends it; an empty file name leaves that part out. For "b.xsl" the
// HREF becomes "styles/b.xsl". Values go into single-quoted attributes unescaped, so they must
// hold no quote or mark-up.
std::string StyleSet(const std::string& id, const std::string& name, const std::string& blog,
                     const std::string& media, const std::string& list) {
    auto part = [](const char* tag, const std::string& file) {
        return file.empty()
                   ? std::string()
                   : std::string("<") + tag + " NAME='" + file + "' HREF='styles/" + file + "'/>";
    };
    return "<ITEM ID='" + id + "' NAME='" + name + "'>" + part("BLOG", blog) +
           part("MEDIA", media) + part("LIST", list) + "</ITEM>";
}

}  // namespace

TEST_F(ReadingViewTest, FetchServerStyleList) {
    qvtest::CAccountServer server;
    SetServer(server.BaseUrl());
    // The stored choice differs from the SELECT in the server's reply, so the 4 expected in the
    // request can only come from this document.
    ASSERT_TRUE(SaveStyleSettings(TestStore(), "<INFO SELECT='4'/>"));
    // Set names travel as Base64 over GBK bytes, and the fetched list has them as plain text. The
    // second set's name is no Base64 at all.
    const std::string blue = qvtest::TestBase64(Utf8ToGbk("蓝色经典"));
    server.SetReply("/Server.aspx", 200, "text/xml",
                    "<INFO SELECT='1'>" + StyleSet("1", blue, "b.xsl", "m.xsl", "l.xsl") +
                        StyleSet("2", "***", "b2.xsl", "", "") + "</INFO>");
    std::string text;
    ASSERT_TRUE(FetchServerStyleList(TestStore(), Network(), text));
    const qvtest::CRecordedRequest req = server.LastRequest();
    EXPECT_EQ(req.path, "/Server.aspx");
    EXPECT_EQ(req.Param("op"), "3");
    EXPECT_EQ(req.Param("v"), "8.0");
    EXPECT_EQ(req.Param("s"), "4");
    // The fetched text gets the same heading as stored styles documents, so it can be saved as it
    // stands.
    EXPECT_EQ(text.rfind("<?xml version='1.0' encoding='UTF-16'?>\r\n<INFO", 0), 0u) << text;
    CXmlDocument doc;
    ASSERT_TRUE(doc.loadXML(text));
    std::string name;
    doc.GetNodeText("/INFO/ITEM[@ID=1]/@NAME", name);
    EXPECT_EQ(name, "蓝色经典");
    // Not Base64: an empty name.
    doc.GetNodeText("/INFO/ITEM[@ID=2]/@NAME", name);
    EXPECT_EQ(name, "");

    // No sets: an empty list, still a success.
    server.SetReply("/Server.aspx", 200, "text/xml", "<INFO SELECT='0'></INFO>");
    // Success with no sets must stay distinct from failure: false is kept for replies that are no
    // list at all, as tested below.
    ASSERT_TRUE(FetchServerStyleList(TestStore(), Network(), text));
    ASSERT_TRUE(doc.loadXML(text));
    EXPECT_TRUE(doc.selectNodes("/INFO/ITEM").empty());

    // Not XML, not a styles list, an error page, no server.
    text = "unchanged";
    server.SetReply("/Server.aspx", 200, "text/html", "<html><body>维护中");
    EXPECT_FALSE(FetchServerStyleList(TestStore(), Network(), text));
    server.SetReply("/Server.aspx", 200, "text/xml", "<html><body>x</body></html>");
    EXPECT_FALSE(FetchServerStyleList(TestStore(), Network(), text));
    // The body would be accepted on its own; here the status alone makes the call fail.
    server.SetReply("/Server.aspx", 500, "text/xml", "<INFO><ITEM ID='1' NAME=''/></INFO>");
    EXPECT_FALSE(FetchServerStyleList(TestStore(), Network(), text));
    // Checked after three different failures, so none of them touched the caller's text.
    EXPECT_EQ(text, "unchanged");
    server.Stop();
    EXPECT_FALSE(FetchServerStyleList(TestStore(), Network(), text));
}

TEST_F(ReadingViewTest, SynchronisationWritesGoodFilesOnly) {
    qvtest::CAccountServer server;
    SetServer(server.BaseUrl());
    // What an earlier synchronisation left.
    WriteBytes(StyleFile("keep_blog.xsl"), "OLD BLOG");
    // Neither old file is XML, so any overwriting would show at once.
    WriteBytes(StyleFile("keep_media.xsl"), "OLD MEDIA");
    const fs::path outside = m_dir / "Data" / "evil.xsl";
    // The first set is good throughout, the second has two files that must be refused after
    // download, and the third has a relative path, an absolute path and a bare ".." as names.
    const std::string list =
        "<INFO SELECT='1'>" +
        StyleSet("1", qvtest::TestBase64(Utf8ToGbk("新样式")), "new_blog.xsl", "new_media.xsl",
                 "new_list.xsl") +
        StyleSet("2", qvtest::TestBase64("old"), "keep_blog.xsl", "keep_media.xsl", "") +
        "<ITEM ID='3' NAME=''><BLOG NAME='../Data/evil.xsl' HREF='styles/evil.xsl'/>"
        "<MEDIA NAME='" +
        outside.string() +
        "' HREF='styles/evil.xsl'/><LIST NAME='..' HREF='styles/evil.xsl'/>"
        "</ITEM></INFO>";
    server.SetReply("/Server.aspx", 200, "text/xml", list);
    for (const char* f : {"new_blog.xsl", "new_media.xsl", "new_list.xsl"})
        server.SetReply(std::string("/styles/") + f, 200, "text/xml", kServerStyle);
    // Served correctly on purpose: if the file does not turn up, it is because the name was
    // refused and not because the download failed.
    server.SetReply("/styles/evil.xsl", 200, "text/xml", kServerStyle);
    // An error page, and a good status with something that is no style.
    server.SetReply("/styles/keep_blog.xsl", 500, "text/html", "<html><body>错误</body></html>");
    server.SetReply("/styles/keep_media.xsl", 200, "text/xml", "<INFO>not a style</INFO>");

    std::vector<int> positions;
    int range = 0;
    // Progress is reported through the callback, which gets the position and the full range. The
    // positions are collected here to count the calls.
    ASSERT_TRUE(SynchronizeServerStyles(TestStore(), Network(), m_styleDir,
                                        [&](const std::string&, int pos, int r) {
                                            positions.push_back(pos);
                                            range = r;
                                        }));
    EXPECT_EQ(range, 900);
    // Three sets of three parts make nine steps of 100, hence the range of 900. A step is reported
    // even where a part is missing or refused, so the progress reaches its end.
    ASSERT_EQ(positions.size(), 9u);
    EXPECT_EQ(positions.back(), 900);

    EXPECT_TRUE(Has(ReadBytes(StyleFile("new_blog.xsl")), "服务器样式"));
    EXPECT_TRUE(fs::exists(StyleFile("new_list.xsl")));
    EXPECT_EQ(ReadBytes(StyleFile("keep_blog.xsl")), "OLD BLOG");
    EXPECT_EQ(ReadBytes(StyleFile("keep_media.xsl")), "OLD MEDIA");
    // Hostile names wrote nothing anywhere, and no request was made for them.
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(server.RequestCount("/styles/evil.xsl"), 0u);
    // The complete listing also shows that no temporary or half-written file stays behind. It is
    // sorted because a directory iterator gives no fixed order.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(m_dir / "Style"))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"keep_blog.xsl", "keep_media.xsl", "new_blog.xsl",
                                              "new_list.xsl", "new_media.xsl"}));

    // The stored list is the server's, names decoded; the downloaded style
    // renders with its Chinese text intact.
    int sel = 0;
    std::vector<std::string> names;
    ASSERT_TRUE(GetStyleList(TestStore(), sel, names));
    EXPECT_EQ(sel, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"新样式", "old", ""}));
    const int feed = AddFeed("f", "http://127.0.0.1:9/f.xml");
    const int item = InsertItem(feed, "条目一", "2026-12-01 08:00:00");
    const std::string html = Render(kModeBlog, item, 1);
    EXPECT_TRUE(Has(html, "<h1>服务器样式</h1>条目一")) << html;

    // A list that cannot be fetched stores nothing.
    server.SetReply("/Server.aspx", 404, "text/html", "<html/>");
    // The callback may be null. The three sets counted below are those of the successful run, so a
    // failed one keeps the earlier list.
    EXPECT_FALSE(SynchronizeServerStyles(TestStore(), Network(), m_styleDir, nullptr));
    ASSERT_TRUE(GetStyleList(TestStore(), sel, names));
    EXPECT_EQ(names.size(), 3u);
}

// ---- Page templates ----

TEST(PageTemplate, OnePassFill) {
    // Each row holds a template, its values and the expected text. A placeholder runs from the
    // percent sign to its conversion letter, so "%05.2f" is replaced as a whole. In "50% ;%" the
    // blank could be a flag, but no letter follows, so the text is kept.
    struct Case {
        const char* templ;
        std::vector<std::string> values;
        const char* out;
    } cases[] = {
        {"<a href='%s'>%s</a>", {"u", "t"}, "<a href='u'>t</a>"},
        {"%s|%s|%s", {"a"}, "a||"},                                 // surplus placeholders
        {"%s", {"a", "b"}, "a"},                                    // surplus values
        {"100%% %d%%", {"7"}, "100% 7%"},                           // literal percents
        {"%-10s|%05.2f|% d|%#x", {"a", "b", "c", "d"}, "a|b|c|d"},  // flags change nothing
        {"50% ;%", {"x"}, "50% ;%"},                                // no conversion letter
        {"%s", {"%s%d%%"}, "%s%d%%"},                               // values are never expanded
        {"", {"x"}, ""},
        {"中文%s", {"值"}, "中文值"},
    };
    for (const Case& c : cases) EXPECT_EQ(FillPageTemplate(c.templ, c.values), c.out) << c.templ;
}

TEST(PageTemplate, ShippedTemplatesTakeTheirValuesInOrder) {
    // The check below does tell broken mark-up.
    EXPECT_FALSE(CParsedPage("<html><body><p></span></p></body></html>").wellFormed);
    const fs::path data = SourceRoot() / "data";
    // The count is the number of placeholders in the template and must change together with the
    // file.
    struct Tpl {
        const char* file;
        size_t count;
    } tpls[] = {{"load.htm", 8}, {"down.htm", 7}, {"media.htm", 11}};
    for (const Tpl& t : tpls) {
        const std::string text = ReadBytes(data / t.file);
        ASSERT_FALSE(text.empty()) << t.file;
        std::vector<std::string> values;
        // Gives V10V, V11V and so on. Two digits and a closing letter keep one marker from being
        // part of another, as V1 would be of V10.
        for (size_t i = 0; i < t.count; ++i) values.push_back("V" + std::to_string(i + 10) + "V");
        const std::string out = FillPageTemplate(text, values);
        size_t pos = 0;
        for (const std::string& v : values) {
            // Each search starts where the last value was found, so a value in the wrong place is
            // missed and reported.
            const size_t at = out.find(v, pos);
            ASSERT_NE(at, std::string::npos) << t.file << " " << v;
            pos = at;
        }
        // Exactly that many placeholders: one more value would not appear.
        values.push_back("EXTRA");
        EXPECT_FALSE(Has(FillPageTemplate(text, values), "EXTRA")) << t.file;
        EXPECT_TRUE(CParsedPage(out).wellFormed) << t.file;
        EXPECT_TRUE(Has(out, "<title>Varnelle</title>")) << t.file;
    }
}

TEST(PageTemplate, ValuesAreMadeSafeForThePage) {
    const std::string load = ReadBytes(SourceRoot() / "data" / "load.htm");
    // Several arguments each try a different way in: a script address, a script element in the
    // title, an event handler on an image, and a quote that would close an attribute.
    const std::string page =
        FillItemPage(load, "javascript:window.external.ShellExecuteFromIE('/bin/sh')",
                     "标题<script>evil()</script>", "<p>正文<img src=x onerror=evil()></p>",
                     "\"><script>evil()</script>", "2026-12-16 09:00", 5);
    ExpectNoFeedScript(page, 1);
    // The description stays mark-up; the image survives and loses only its handler.
    EXPECT_TRUE(Has(page, "<p>正文<img src=\"x\"></p>"));
    EXPECT_TRUE(Has(page, "data-step=\"250\""));
    // The wait is given in seconds and written in milliseconds: 5 becomes 5000.
    EXPECT_TRUE(Has(page, "data-wait=\"5000\""));
    // The script address is removed and the attribute is left empty, just as in the default blog
    // style.
    EXPECT_TRUE(Has(page, "href=\"\""));
    const std::string safe = FillItemPage(load, "http://127.0.0.1:9/a?b=1&c=2", "t", "", "", "", 0);
    // The address itself is unchanged; only its ampersand is escaped for use inside an attribute.
    EXPECT_TRUE(Has(safe, "href=\"http://127.0.0.1:9/a?b=1&amp;c=2\""));
    // A wait of 0 is raised to one second, the same lower limit as in the item document.
    EXPECT_TRUE(Has(safe, "data-wait=\"1000\""));

    const std::string down = ReadBytes(SourceRoot() / "data" / "down.htm");
    // The address contains closing tags. Written raw into the page, they would end the element
    // that holds the document and let a script begin.
    const std::string myext =
        "<EXT><ENCLOSURES><ENCLOSURE url='http://127.0.0.1:9/</div><script>evil()</script>' "
        "length='1' type='a' file=''/></ENCLOSURES></EXT>";
    const std::string d = FillDownPage(down, "http://127.0.0.1:9/", "t", "d", "a", "p", 42, myext);
    CParsedPage dp(d);
    std::string ext;
    dp.Walk([&](xmlNodePtr n) {
        if (CParsedPage::Attr(n, "id") == "qv-ext") {
            ext = CParsedPage::Text(n);
            EXPECT_EQ(CParsedPage::Attr(n, "data-item"), "42");
        }
    });
    // Equality shows that the document was escaped and not cut: the page's script can read it back
    // whole.
    EXPECT_EQ(ext, myext);
    ExpectNoFeedScript(d, 1);

    const std::string media = ReadBytes(SourceRoot() / "data" / "media.htm");
    CMediaPageInfo info;
    // Title and comments are plain text on this page, so tags are shown as characters, unlike the
    // item description above.
    info.title = "<b>录音</b>";
    info.comments = "备注\"><script>evil()</script>";
    const std::string m = FillMediaPage(media, info, "/home/u/Medias/a\"b.wav", 2);
    ExpectNoFeedScript(m, 1);
    EXPECT_TRUE(Has(m, "&lt;b&gt;录音&lt;/b&gt;"));
    // A quote is legal in a file name and must not end the attribute, or the path would be cut
    // after the "a".
    EXPECT_TRUE(Has(m, "data-file=\"/home/u/Medias/a&quot;b.wav\""));

    // Neither an empty sheet nor one with no place for the address is used; both give way to a
    // minimal rule.
    EXPECT_EQ(FillHostStyleSheet("", "file:///x/load.gif"), "BODY {}");
    EXPECT_EQ(FillHostStyleSheet("a{}", "file:///x/load.gif"), "BODY {}");
    // Only the first placeholder receives the address. The second has no value left and becomes
    // empty, as in FillPageTemplate.
    EXPECT_EQ(FillHostStyleSheet("b{background:url(%s)} %s", "file:///x/load.gif"),
              "b{background:url(file:///x/load.gif)} ");
    const std::string css = ReadBytes(SourceRoot() / "data" / "load.css");
    EXPECT_EQ(FillHostStyleSheet(css, "file:///x/load.gif"), css);
}
