// The feed parser against our own small feeds of every format, through the
// same steps a download takes (decoding, normalising), into a real database.
#include "feeds/feedparser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/transport/httptransport.h"
#include "core/xml/htmlsanitizer.h"
#include "core/xml/xmldocument.h"
#include "feeds/readingdocuments.h"
#include "feedtestutil.h"
#include "testdatabase.h"
#include "testhttpserver.h"

namespace {

using feedtest::Fixture;

// A downloaded body as the refresh hands it to the parser.
std::string AsDownloaded(const std::string& bytes) {
    std::string text = DecodeReplyText(bytes, "text/xml");
    NormalizeFeedXml(text);
    return text;
}

using Enclosure = std::tuple<std::string, std::string, std::string>;

std::vector<Enclosure> ReadEnclosures(const std::string& myext) {
    std::vector<Enclosure> out;
    if (myext.empty()) return out;
    CXmlDocument doc;
    EXPECT_TRUE(doc.loadXML(myext)) << myext;
    EXPECT_EQ(doc.documentElement().nodeName(), "EXT");
    for (const CXmlNode& e : doc.selectNodes("/EXT/ENCLOSURES/ENCLOSURE")) {
        std::string url, length, type, file = "x";
        e.getAttribute("url", url);
        e.getAttribute("length", length);
        e.getAttribute("type", type);
        EXPECT_TRUE(e.getAttribute("file", file));
        EXPECT_EQ(file, "");
        out.emplace_back(url, length, type);
    }
    return out;
}

struct ExpectedItem {
    std::string title, link, author, category, pubdate, description;
    std::vector<Enclosure> enclosures;
};

struct FormatCase {
    const char* file;
    std::string title, description, webUrl, copyright;
    std::string lasttime;
    std::vector<ExpectedItem> items;
};

const std::string kNow = "2026-12-16 12:00:00";

// Dates with a zone are stored in local time, here UTC+8 (feedtestutil.cpp).

const FormatCase kFormatCases[] = {
    {"rss2_basic.xml",
     "测试频道 — RSS",
     "频道描述 ©",
     "http://rss.test/",
     "版权 2026",
     "2026-12-15 10:20:30",
     {{"第一篇",
       "http://rss.test/1",
       "alice@rss.test",
       "新闻",
       "2026-12-15 10:20:30",
       "<p>正文一</p>",
       {{"http://rss.test/a.mp3", "1234", "audio/mpeg"},
        {"http://rss.test/b.mp4?x=1&y=2", "99", "video/mp4"}}},
      // dc:creator and dc:subject are the fallbacks; CDATA stays as written.
      {"第二篇",
       "http://rss.test/2",
       "鲍勃",
       "杂谈",
       "2026-12-14 09:00:00",
       "<b>正文二</b> &hellip;",
       {}},
      // An unreadable date: stored as downloaded now; channel fallbacks.
      {"第三篇 …", "http://rss.test/3", "editor@rss.test", "科技", kNow, "三", {}},
      // The lower-case pubdate is the last date pattern.
      {"第四篇", "http://rss.test/4", "editor@rss.test", "科技", "2026-12-13 08:00:00", "", {}}}},
    {"rss2_dccreator.xml",
     "caller's title",
     "",
     "",
     "",
     "2026-12-14 14:00:00",
     {{"无作者", "http://dc.test/1", "频道作者", "", "2026-12-14 14:00:00", "", {}}}},
    // RSS 1.0 as the default namespace, with module namespaces declared after it.
    {"rdf_default.xml",
     "RDF 频道",
     "RDF 描述",
     "http://rdf.test/",
     "版权所有",
     "2026-12-11 07:30:00",
     {{"RDF 一", "http://rdf.test/1", "作者甲", "博客", "2026-12-10 16:00:00", "内容一", {}},
      {"RDF 二", "http://rdf.test/2", "站长", "博客", "2026-12-11 07:30:00", "", {}}}},
    // rss: for RSS 1.0 and d: for Dublin Core.
    {"rdf_prefixed.xml",
     "前缀 RDF",
     "带前缀",
     "http://prefix.test/",
     "前缀版权",
     "2026-12-09 07:06:05",
     {{"前缀一", "http://prefix.test/1", "丙", "随笔", "2026-12-09 07:06:05", "前缀内容", {}}}},
    // Alternate links over self/replies/edit, person names, xhtml mark-up.
    {"atom10.xml",
     "Atom 频道",
     "副标题",
     "http://atom.test/",
     "Atom 版权",
     "2026-12-13 18:00:00",
     {{"条目一",
       "http://atom.test/1",
       "作者乙",
       "life",
       "2026-12-12 18:00:00",
       "<p>第<b>一</b>段</p>",
       {{"http://atom.test/1.mp3", "10", "audio/mpeg"}}},
      {"条目二", "http://atom.test/2", "主编", "技术", "2026-12-13 18:00:00", "摘要二", {}}}},
    {"atom10_prefixed.xml",
     "前缀 Atom",
     "",
     "http://pre.test/",
     "前缀权利",
     "2026-12-05 08:00:00",
     {{"P1",
       "http://pre.test/1",
       "",
       "",
       "2026-12-05 08:00:00",
       "S1",
       {{"http://pre.test/1.ogg", "5", "audio/ogg"}}}}},
    // No namespace: the 0.3 rules (tagline, copyright, created first, no
    // enclosures).
    {"atom03.xml",
     "旧 Atom",
     "标语",
     "http://old.test/",
     "旧版权",
     "2026-12-03 16:00:00",
     {{"O1", "http://old.test/1", "", "", "2026-12-03 16:00:00", "旧摘要", {}}}},
    // Dates in the DCMI terms when RSS's own are missing (created, issued,
    // modified, in that order).
    {"rss2_dcterms.xml",
     "DCMI 日期",
     "",
     "http://terms.test/",
     "",
     "2026-12-13 16:00:00",
     {{"created", "http://terms.test/1", "", "", "2026-12-10 16:00:00", "", {}},
      {"issued", "http://terms.test/2", "", "", "2026-12-11 16:00:00", "", {}},
      {"modified", "http://terms.test/3", "", "", "2026-12-12 16:00:00", "", {}},
      {"pubDate first", "http://terms.test/4", "", "", "2026-12-13 16:00:00", "", {}}}},
    // Titles in Dublin Core when the channel or an item has none of RSS's.
    {"rss2_dctitle.xml",
     "都柏林核心的频道",
     "",
     "http://dct.test/",
     "",
     "2026-12-11 08:00:00",
     {{"只有 dc:title 的日记", "http://dct.test/1", "", "", "2026-12-10 08:00:00", "", {}},
      {"两个都有", "http://dct.test/2", "", "", "2026-12-11 08:00:00", "", {}}}},
    // Atom 1.0 texts in base64, by their type or mode, as the content is.
    {"atom10_base64.xml",
     "编码的标题",
     "编码的副标题",
     "http://b64.test/",
     "编码的版权",
     "2026-12-12 16:00:00",
     {{"编码的日记", "http://b64.test/1", "", "", "2026-12-12 16:00:00", "<p>编码的正文</p>", {}}}},
};

// The reader alone, with no database open: the value it gives, and what a
// refresh's known-until date leaves out.
TEST(FeedReaderTest, ReadsAPlainValue) {
    CFeedDocument doc;
    ASSERT_TRUE(ReadFeedDocument(AsDownloaded(Fixture("rss2_basic.xml")), doc));
    EXPECT_EQ(doc.kind, CFeedDocument::Kind::feed);
    EXPECT_EQ(doc.channel.title.value_or("?"), "测试频道 — RSS");
    std::vector<std::string> titles;
    for (const CFeedEntry& e : doc.items) titles.push_back(e.item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"第一篇", "第二篇", "第三篇 …", "第四篇"}));
    // The unreadable date is undated, kept apart from "no date element".
    EXPECT_FALSE(doc.items[2].dated);
    EXPECT_EQ(FormatSqlDate(doc.items[2].item.pubdate), "1900-01-01 00:00:00");
    EXPECT_EQ(doc.items[0].item.blog_id, 0);

    // Dated up to the known time (equal included) is left out; undated stays.
    const CDateTime known(2026, 12, 14, 9, 0, 0);
    ASSERT_TRUE(ReadFeedDocument(AsDownloaded(Fixture("rss2_basic.xml")), doc, &known));
    titles.clear();
    for (const CFeedEntry& e : doc.items) titles.push_back(e.item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"第一篇", "第三篇 …"}));

    // Channel fields that are absent stay unset; an empty element is found.
    ASSERT_TRUE(ReadFeedDocument("<rss><channel><link></link></channel></rss>", doc));
    EXPECT_FALSE(doc.channel.title);
    EXPECT_EQ(doc.channel.web_url.value_or("?"), "");
    EXPECT_TRUE(doc.items.empty());

    ASSERT_TRUE(ReadFeedDocument("<?xml version='1.0'?><OPML><body/></OPML>", doc));
    EXPECT_EQ(doc.kind, CFeedDocument::Kind::opml);
    EXPECT_EQ(doc.opmlText, "<?xml version='1.0'?><OPML><body/></OPML>");
    EXPECT_FALSE(ReadFeedDocument("no mark-up at all", doc));
    EXPECT_FALSE(ReadFeedDocument("<html><body><p>x</body></html>", doc));
    EXPECT_TRUE(doc.items.empty());
}

// A refresh's read leaves out exactly the items a whole read would give
// dated no later than the known time, and reads the others (and the
// channel) as the whole read does, whatever the order of an item's
// elements; also read after read on one thread, with a broken text between.
TEST(FeedReaderTest, WhatARefreshLeavesOutIsWhatTheDatesSay) {
    const std::string kDoctype =
        "<?xml version='1.0'?><!DOCTYPE rss [<!ENTITY b '<b>fett</b>'>]><rss><channel>"
        "<title>t</title><item><title>alt</title><pubDate>Mon, 01 Jun 2026 00:00:00 "
        "GMT</pubDate><description>&b;</description></item><item><title>neu</title><pubDate>"
        "Tue, 01 Dec 2026 00:00:00 GMT</pubDate><description>&b;</description></item>"
        "</channel></rss>";
    const std::string kOrders =
        "<rss xmlns:dc='http://purl.org/dc/elements/1.1/'><channel><title>t</title>"
        // The date first, last, twice (the first decides), after a lesser one.
        "<item><pubDate>Mon, 01 Jun 2026 00:00:00 GMT</pubDate><title>a</title>"
        "<description><![CDATA[<p>a</p>]]></description><enclosure url='a.mp3'/></item>"
        "<item><title>b</title><link>http://x.test/b</link><description>b</description>"
        "<pubDate>Mon, 01 Jun 2026 00:00:00 GMT</pubDate></item>"
        "<item><title>c</title><pubDate>Tue, 01 Dec 2026 00:00:00 GMT</pubDate>"
        "<pubDate>Mon, 01 Jun 2026 00:00:00 GMT</pubDate><description>c</description></item>"
        "<item><dc:date>2026-06-01T00:00:00Z</dc:date><title>d</title>"
        "<pubDate>Tue, 01 Dec 2026 00:00:00 GMT</pubDate><description>d</description></item>"
        "<item><title>e</title><pubDate>nonsense</pubDate><description>e</description></item>"
        "<item><title>f</title><description>f</description></item>"
        // An element named like an item inside one is no item.
        "<item><title>g</title><source><item><pubDate>Mon, 01 Jun 2026 00:00:00 GMT"
        "</pubDate></item></source><pubDate>Tue, 01 Dec 2026 00:00:00 GMT</pubDate></item>"
        "</channel><item><pubDate>Mon, 01 Jun 2026 00:00:00 GMT</pubDate></item></rss>";
    std::vector<std::string> texts = {kDoctype, kOrders};
    for (const char* file :
         {"rss2_basic.xml", "rss2_dcterms.xml", "rdf_default.xml", "rdf_prefixed.xml", "atom03.xml",
          "atom10.xml", "atom10_prefixed.xml", "atom10_base64.xml"})
        texts.push_back(AsDownloaded(Fixture(file)));
    const CDateTime kKnown[] = {CDateTime(2026, 6, 1, 8, 0, 0), CDateTime(2026, 12, 14, 9, 0, 0),
                                CDateTime(2027, 1, 1, 0, 0, 0)};
    for (const std::string& text : texts) {
        CFeedDocument whole;
        ASSERT_TRUE(ReadFeedDocument(text, whole, nullptr, "http://x.test/feed")) << text;
        for (const CDateTime& known : kKnown) {
            CFeedDocument broken, part;
            // A text the strict parse refuses, between two reads.
            EXPECT_TRUE(ReadFeedDocument("<rss><channel><item>", broken, &known));
            ASSERT_TRUE(ReadFeedDocument(text, part, &known, "http://x.test/feed"));
            EXPECT_EQ(part.channel.title, whole.channel.title);
            EXPECT_EQ(part.channel.description, whole.channel.description);
            EXPECT_EQ(part.channel.web_url, whole.channel.web_url);
            std::vector<const CFeedEntry*> kept;
            for (const CFeedEntry& e : whole.items)
                if (!e.dated || e.item.pubdate > known) kept.push_back(&e);
            ASSERT_EQ(part.items.size(), kept.size()) << text.substr(0, 200);
            for (size_t i = 0; i < kept.size(); ++i) {
                const CBlogItem &a = part.items[i].item, &b = kept[i]->item;
                EXPECT_EQ(std::tie(a.title, a.link, a.author, a.category, a.description, a.myext),
                          std::tie(b.title, b.link, b.author, b.category, b.description, b.myext));
                EXPECT_EQ(FormatSqlDate(a.pubdate), FormatSqlDate(b.pubdate));
                EXPECT_EQ(part.items[i].dated, kept[i]->dated);
            }
        }
    }
}

class FeedParserTest : public feedtest::FeedDbTest {};

TEST_F(FeedParserTest, EveryFormatFillsTheFeedAndItsItems) {
    for (const FormatCase& c : kFormatCases) {
        SCOPED_TRACE(c.file);
        CBlogNode blog = NewFeed(std::string("http://feeds.test/") + c.file, 0);
        blog.title = "caller's title";
        m_seen.clear();
        ASSERT_TRUE(ParseFeedIntoDb(TestStore(), AsDownloaded(Fixture(c.file)), blog));
        ASSERT_GT(blog.id, 0);

        const CBlogNode row = Blog(blog.id);
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.description, c.description);
        EXPECT_EQ(row.web_url, c.webUrl);
        EXPECT_EQ(row.copyright, c.copyright);
        EXPECT_EQ(row.xml_url, blog.xml_url);
        EXPECT_EQ(FormatSqlDate(row.lasttime), c.lasttime);

        const std::vector<CBlogItem> items = Items(blog.id);
        ASSERT_EQ(items.size(), c.items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(c.items[i].title);
            EXPECT_EQ(items[i].title, c.items[i].title);
            EXPECT_EQ(items[i].link, c.items[i].link);
            EXPECT_EQ(items[i].author, c.items[i].author);
            EXPECT_EQ(items[i].category, c.items[i].category);
            EXPECT_EQ(FormatSqlDate(items[i].pubdate), c.items[i].pubdate);
            EXPECT_EQ(FormatSqlDate(items[i].downdate), kNow);
            EXPECT_EQ(items[i].description, c.items[i].description);
            EXPECT_EQ(ReadEnclosures(items[i].myext), c.items[i].enclosures);
            EXPECT_EQ(items[i].read, 0);
        }
        ASSERT_EQ(m_seen.size(), 1u);
        EXPECT_EQ(m_seen[0].msg, WM_NEW_ITEMS_STORED);
        EXPECT_EQ(m_seen[0].wParam, static_cast<WPARAM>(blog.id));
        EXPECT_EQ(m_seen[0].lParam, static_cast<LPARAM>(c.items.size()));
    }
}

TEST_F(FeedParserTest, EnclosureDocumentLayout) {
    CBlogNode blog = NewFeed("http://feeds.test/rss");
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), AsDownloaded(Fixture("rss2_basic.xml")), blog));
    const std::vector<CBlogItem> items = Items(blog.id);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].myext,
              "<?xml version='1.0' encoding='UTF-16'?>\r\n"
              "<EXT><ENCLOSURES>"
              "<ENCLOSURE url=\"http://rss.test/a.mp3\" length=\"1234\" type=\"audio/mpeg\" "
              "file=\"\"/>"
              "<ENCLOSURE url=\"http://rss.test/b.mp4?x=1&amp;y=2\" length=\"99\" "
              "type=\"video/mp4\" file=\"\"/>"
              "</ENCLOSURES></EXT>");
    EXPECT_EQ(items[1].myext, "");
}

TEST_F(FeedParserTest, TextNeedNotBeNormalised) {
    // The add-blog dialog and the publish dialog hand over texts as they are.
    CBlogNode blog = NewFeed("http://feeds.test/raw");
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), Fixture("atom10.xml"), blog));
    EXPECT_EQ(Blog(blog.id).title, "Atom 频道");
    EXPECT_EQ(Items(blog.id).size(), 2u);
}

// The same feed served in the encodings feeds come in.
TEST_F(FeedParserTest, EncodingsOfTheDownloadedBytes) {
    const char* files[] = {"enc_gbk_declared.xml",    "enc_utf8_undeclared.xml",
                           "enc_utf8_noencoding.xml", "enc_utf16.xml",
                           "enc_utf32le_bom.xml",     "enc_utf32be_declared.xml"};
    qvtest::CTestHttpServer server;
    ASSERT_TRUE(server.IsListening());
    for (const char* file : files) {
        SCOPED_TRACE(file);
        server.SetReply(std::string("/") + file, 200, "application/xml", Fixture(file));
        // Once from the bytes, once through the transport on loopback.
        for (int road = 0; road < 2; ++road) {
            std::string text;
            if (road == 0) {
                text = AsDownloaded(Fixture(file));
            } else {
                ASSERT_TRUE(HttpGet(CHttpNetwork(), server.Url(std::string("/") + file), FALSE, "",
                                    "", text, TRUE));
            }
            CBlogNode blog = NewFeed("http://enc.test/" + std::to_string(road) + file);
            ASSERT_TRUE(ParseFeedIntoDb(TestStore(), text, blog));
            EXPECT_EQ(Blog(blog.id).title, "编码测试 喆");
            const std::vector<CBlogItem> items = Items(blog.id);
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].title, "条目 喆 — ok");
            EXPECT_EQ(items[0].description, "内容");
            EXPECT_EQ(FormatSqlDate(items[0].pubdate), "2026-12-11 11:11:11");
        }
    }
}

TEST_F(FeedParserTest, SecondParseOfTheSameFeedStoresNothing) {
    CBlogNode blog = NewFeed("http://feeds.test/rss");
    const std::string text = AsDownloaded(Fixture("rss2_basic.xml"));
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), text, blog));
    ASSERT_EQ(Items(blog.id).size(), 4u);
    m_seen.clear();

    SetNow(CDateTime(2026, 12, 16, 13, 0, 0));
    CBlogNode again;
    again.id = blog.id;
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), text, again));
    EXPECT_EQ(again.id, blog.id);
    // The undated item is known by its link; the dated ones are not newer.
    EXPECT_EQ(Items(blog.id).size(), 4u);
    EXPECT_TRUE(m_seen.empty());
    EXPECT_EQ(FormatSqlDate(Blog(blog.id).lasttime), "2026-12-15 10:20:30");

    // A new address for the same text is a new feed; the stored one is not.
    CBlogNode other = NewFeed("HTTP://FEEDS.TEST/RSS");
    EXPECT_FALSE(ParseFeedIntoDb(TestStore(), text, other));
    EXPECT_EQ(Count("select count(*) from tbl_Blog"), 1);
}

std::string OneItemFeed(const std::string& items) {
    return "<rss><channel><title>T</title>" + items + "</channel></rss>";
}

std::string Item(const std::string& link, const std::string& date) {
    std::string s = "<item><title>" + link + "</title><link>" + link + "</link>";
    if (!date.empty()) s += "<pubDate>" + date + "</pubDate>";
    return s + "</item>";
}

TEST_F(FeedParserTest, ThresholdIsTheLastItemTimeAtTheStart) {
    CBlogNode blog = NewFeed("http://feeds.test/t");
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), OneItemFeed(Item("a", "2026-12-10 10:00:00")), blog));
    ASSERT_EQ(FormatSqlDate(Blog(blog.id).lasttime), "2026-12-10 10:00:00");

    // Equal is old, one second later is new; within one parse the newer item
    // does not raise the bar for the items after it.
    CBlogNode again;
    again.id = blog.id;
    ASSERT_TRUE(ParseFeedIntoDb(
        TestStore(),
        OneItemFeed(Item("same", "2026-12-10 10:00:00") + Item("later", "2026-12-10 10:00:01") +
                    Item("newest", "2026-12-12 00:00:00") + Item("between", "2026-12-11 00:00:00")),
        again));
    std::vector<std::string> links;
    for (const CBlogItem& i : Items(blog.id)) links.push_back(i.link);
    EXPECT_EQ(links,
              (std::vector<std::string>{"http://feeds.test/a", "http://feeds.test/later",
                                        "http://feeds.test/newest", "http://feeds.test/between"}));
    EXPECT_EQ(FormatSqlDate(Blog(blog.id).lasttime), "2026-12-12 00:00:00");
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[1].lParam, 3);
}

// A refresh stores every item that is new, wherever it stands and whatever
// stands in it before or after its date: dated after the last item time,
// or without a date it can read and not stored yet. Items dated up to that
// time are not new (equal included), by the first date name that an item
// holds.
TEST_F(FeedParserTest, ARefreshStoresEveryNewItemWhole) {
    const auto rss = [](const std::string& items) {
        return "<rss xmlns:dc='http://purl.org/dc/elements/1.1/'><channel><title>T</title>" +
               items + "</channel></rss>";
    };
    // The date first, the rest after it.
    const auto rssItem = [](const std::string& link, const std::string& date) {
        return (date.empty() ? "<item>" : "<item><pubDate>" + date + "</pubDate>") + "<title>" +
               link + "</title><link>http://x.test/" + link + "</link><description><![CDATA[<p>" +
               link + "</p>]]> &amp; &#x4e00;</description>" + "<enclosure url='" + link +
               ".mp3'/></item>";
    };
    const auto atom = [](const std::string& entries) {
        return "<feed xmlns='http://www.w3.org/2005/Atom'><title>T</title>" + entries + "</feed>";
    };
    const auto entry = [](const std::string& link, const std::string& dates) {
        return "<entry>" + dates + "<title>" + link + "</title><link href='http://x.test/" + link +
               "'/><content type='html'>&lt;p&gt;" + link + "&lt;/p&gt; &amp;</content></entry>";
    };
    const auto rdf = [](const std::string& items) {
        return "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
               "xmlns='http://purl.org/rss/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
               "<channel><title>T</title></channel>" +
               items + "</rdf:RDF>";
    };
    const auto rdfItem = [](const std::string& link, const std::string& date) {
        return "<item><dc:date>" + date + "</dc:date><title>" + link +
               "</title><link>http://x.test/" + link + "</link><description>" + link +
               " &amp;</description></item>";
    };
    const std::string kKnown = "2026-12-10 10:00:00";
    const std::string upd = "<updated>2026-12-10T02:00:00Z</updated>";  // kKnown, UTC+8
    const struct {
        const char* name;
        std::string first, again;
        std::vector<std::string> stored;  // links after the refresh, in order
    } cases[] = {
        {"rss: new ones after known ones, equal and unreadable dates, none",
         rss(rssItem("a", kKnown)),
         rss(rssItem("a", kKnown) + rssItem("old", "2026-12-09 00:00:00") +
             rssItem("equal", kKnown) + rssItem("later", "2026-12-10 10:00:01") + rssItem("a", "") +
             rssItem("undated", "") + rssItem("unreadable", "nonsense") +
             rssItem("old2", "Wed, 09 Dec 2026 00:00:00 GMT") +
             rssItem("newest", "Fri, 11 Dec 2026 00:00:00 GMT")),
         {"a", "later", "undated", "unreadable", "newest"}},
        {"rss: the first date name decides, also after others and twice",
         rss(rssItem("a", kKnown)),
         rss("<item><dc:date>2026-12-12 00:00:00</dc:date><title>t</title><link>"
             "http://x.test/dcfirst</link><pubDate>" +
             kKnown + "</pubDate><description>d</description></item>" +
             "<item><pubDate>2026-12-12 00:00:00</pubDate><pubDate>" + kKnown +
             "</pubDate><link>http://x.test/twice</link></item>" +
             "<item><dc:date>2026-12-12 00:00:00</dc:date><link>http://x.test/dconly</link>"
             "</item>"),
         {"a", "twice", "dconly"}},
        {"rss: no item of the feed is dated",
         rss(rssItem("u1", "") + rssItem("u2", "")),
         rss(rssItem("u1", "") + rssItem("u2", "") + rssItem("u3", "")),
         {"u1", "u2", "u3"}},
        {"atom: updated decides before published",
         atom(entry("a", upd)),
         atom(entry("a", upd) +
              entry("updOld",
                    "<updated>2026-12-01T00:00:00Z</updated>"
                    "<published>2026-12-12T00:00:00Z</published>") +
              entry("pubNew", "<published>2026-12-11T00:00:00Z</published>") +
              entry("updNew", "<updated>2026-12-11T00:00:00Z</updated>") + entry("none", "")),
         {"a", "pubNew", "updNew", "none"}},
        {"rdf: dc:date",
         rdf(rdfItem("a", kKnown)),
         rdf(rdfItem("a", kKnown) + rdfItem("old", "2026-12-09T00:00:00+08:00") +
             rdfItem("new", "2026-12-11T00:00:00+08:00")),
         {"a", "new"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBlogNode blog = NewFeed("http://feeds.test/refresh" + std::to_string(++n));
        ASSERT_TRUE(ParseFeedIntoDb(TestStore(), c.first, blog));
        SetNow(CDateTime(2026, 12, 16, 13, 0, 0));
        CBlogNode again;
        again.id = blog.id;
        ASSERT_TRUE(ParseFeedIntoDb(TestStore(), c.again, again));
        SetNow(CDateTime(2026, 12, 16, 12, 0, 0));
        // The items of the refresh, as a whole read of its text gives them.
        CFeedDocument whole;
        ASSERT_TRUE(ReadFeedDocument(c.again, whole, nullptr, blog.xml_url));
        std::vector<std::string> links;
        for (const CBlogItem& stored : Items(blog.id)) {
            links.push_back(stored.link.substr(stored.link.rfind('/') + 1));
            if (FormatSqlDate(stored.downdate) == kNow) continue;  // from the first read
            const CFeedEntry* read = nullptr;
            for (const CFeedEntry& e : whole.items)
                if (e.item.link == stored.link && !read) read = &e;
            ASSERT_TRUE(read) << stored.link;
            EXPECT_EQ(std::tie(stored.title, stored.description, stored.myext),
                      std::tie(read->item.title, read->item.description, read->item.myext));
        }
        EXPECT_EQ(links, c.stored);
    }
}

TEST_F(FeedParserTest, UndatedItemsAreMatchedInsideTheirOwnFeed) {
    CBlogNode first = NewFeed("http://feeds.test/one");
    CBlogNode second = NewFeed("http://feeds.test/two");
    const std::string undated =
        OneItemFeed(Item("http://shared.test/post", "") + "<item><title>no link</title></item>");
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), undated, first));
    // Another feed carrying the same links (a planet, a mirror) keeps its items.
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), undated, second));
    EXPECT_EQ(Items(first.id).size(), 2u);
    EXPECT_EQ(Items(second.id).size(), 2u);
    for (const CBlogItem& i : AllItems()) EXPECT_EQ(FormatSqlDate(i.pubdate), kNow);

    // In its own feed an undated item is known by its link, or without a
    // link by its texts; a different linkless item is new.
    SetNow(CDateTime(2026, 12, 16, 14, 0, 0));
    CBlogNode again;
    again.id = first.id;
    ASSERT_TRUE(ParseFeedIntoDb(
        TestStore(),
        OneItemFeed(Item("HTTP://SHARED.TEST/POST", "") + "<item><title>no link</title></item>" +
                    "<item><title>another</title></item>"),
        again));
    const std::vector<CBlogItem> items = Items(first.id);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].title, "another");
}

// An undated item without a link is the same item when its feed already
// holds one without a link of the same title and the same description;
// author and category are no part of what it is, and a date the stored one
// had is none either. Any other difference, or another feed, makes it new.
TEST_F(FeedParserTest, AnUndatedItemWithoutALinkIsKnownByItsTitleAndDescription) {
    auto item = [](const std::string& title, const std::string& description,
                   const std::string& extra = "") {
        return "<item><title>" + title + "</title><description>" + description + "</description>" +
               extra + "</item>";
    };
    const std::string stored =
        item("同一篇", "正文", "<author>甲</author><category>旧类</category>");
    const struct {
        const char* name;
        std::string storedItem;
        std::string again;
        bool sameFeed;
        bool isNew;
    } cases[] = {
        {"the same texts", stored, stored, true, false},
        {"another author and category", stored,
         item("同一篇", "正文", "<author>乙</author><category>新类</category>"), true, false},
        {"the stored one was dated",
         item("同一篇", "正文", "<pubDate>2026-12-01 08:00:00</pubDate>"), item("同一篇", "正文"),
         true, false},
        {"another description", stored, item("同一篇", "改过的正文"), true, true},
        {"another title", stored, item("另一篇", "正文"), true, true},
        {"no description where one was", stored, item("同一篇", ""), true, true},
        {"now with a link", stored, item("同一篇", "正文", "<link>http://x.test/p</link>"), true,
         true},
        {"the stored one had a link", item("同一篇", "正文", "<link>http://x.test/p</link>"),
         item("同一篇", "正文"), true, true},
        {"in another feed", stored, stored, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        CBlogNode first = NewFeed("http://feeds.test/linkless" + std::to_string(n));
        ASSERT_TRUE(ParseFeedIntoDb(TestStore(), OneItemFeed(c.storedItem), first));
        ASSERT_EQ(Items(first.id).size(), 1u);
        SetNow(CDateTime(2026, 12, 16, 14, 0, 0));
        CBlogNode again;
        if (c.sameFeed)
            again.id = first.id;
        else
            again = NewFeed("http://feeds.test/other" + std::to_string(n));
        ASSERT_TRUE(ParseFeedIntoDb(TestStore(), OneItemFeed(c.again), again));
        const size_t expected = c.sameFeed ? (c.isNew ? 2u : 1u) : 1u;
        EXPECT_EQ(Items(again.id).size(), expected);
        if (!c.sameFeed) {
            EXPECT_EQ(Items(first.id).size(), 1u);
        }
        SetNow(CDateTime(2026, 12, 16, 12, 0, 0));
    }
}

TEST_F(FeedParserTest, UndatedItemsDoNotHideOlderDatedOnes) {
    CBlogNode blog = NewFeed("http://feeds.test/mixed");
    ASSERT_TRUE(ParseFeedIntoDb(
        TestStore(), OneItemFeed(Item("undated", "") + Item("dated", "2026-12-01 00:00:00")),
        blog));
    EXPECT_EQ(FormatSqlDate(Blog(blog.id).lasttime), "2026-12-01 00:00:00");
    // A feed whose clock runs behind ours publishes an item "before" now.
    CBlogNode again;
    again.id = blog.id;
    ASSERT_TRUE(ParseFeedIntoDb(
        TestStore(), OneItemFeed(Item("undated", "") + Item("behind", "2026-12-16 06:00:00")),
        again));
    EXPECT_EQ(Items(blog.id).size(), 3u);
}

TEST_F(FeedParserTest, AFarFutureDateHoldsNothingBack) {
    CBlogNode blog = NewFeed("http://feeds.test/future");
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(),
                                OneItemFeed(Item("future", "Thu, 01 Jan 2099 00:00:00 GMT") +
                                            Item("today", "2026-12-16 08:00:00") +
                                            Item("zone ahead", "2026-12-17 06:00:00")),
                                blog));
    EXPECT_EQ(Items(blog.id).size(), 3u);
    // A feed in a zone ahead of ours still sets the time; 2099 does not.
    EXPECT_EQ(FormatSqlDate(Blog(blog.id).lasttime), "2026-12-17 06:00:00");

    SetNow(CDateTime(2026, 12, 18, 12, 0, 0));
    CBlogNode again;
    again.id = blog.id;
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(),
                                OneItemFeed(Item("future", "Thu, 01 Jan 2099 00:00:00 GMT") +
                                            Item("tomorrow", "2026-12-18 08:00:00")),
                                again));
    const std::vector<CBlogItem> items = Items(blog.id);
    ASSERT_EQ(items.size(), 4u);
    // The relative link is resolved against the feed's address; GMT is
    // eight hours behind the tests' zone.
    EXPECT_EQ(items[3].link, "http://feeds.test/tomorrow");
    EXPECT_EQ(FormatSqlDate(items[0].pubdate), "2099-01-01 08:00:00");
}

TEST_F(FeedParserTest, AStoredFeedKeepsItsTitle) {
    CBlogNode blog = NewFeed("http://feeds.test/rss");
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), Fixture("rss2_basic.xml"), blog));
    ASSERT_TRUE(TestStore().RenameBlog("我的名字", blog.id));
    CBlogNode again;
    again.id = blog.id;
    again.title = "whatever the caller had";
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), Fixture("rss2_basic.xml"), again));
    EXPECT_EQ(again.title, "我的名字");
    const CBlogNode row = Blog(blog.id);
    EXPECT_EQ(row.title, "我的名字");
    // The other channel texts follow the feed.
    EXPECT_EQ(row.web_url, "http://rss.test/");

    // A feed stored without a title (imported from a list) gets the channel's.
    const int imported = AddFeed("", "http://feeds.test/imported");
    CBlogNode first;
    first.id = imported;
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), Fixture("atom10.xml"), first));
    EXPECT_EQ(Blog(imported).title, "Atom 频道");
}

TEST_F(FeedParserTest, RejectedTextsStoreNothing) {
    const int stored = AddFeed("stored", "http://feeds.test/stored");
    struct Case {
        const char* what;
        std::string text;
        int id;
        std::string xmlUrl;
    } cases[] = {
        {"not XML", "<html><body>Moved</body>", 0, "http://feeds.test/new"},
        {"empty", "", 0, "http://feeds.test/new"},
        {"address stored already", Fixture("rss2_basic.xml"), 0, "HTTP://feeds.test/STORED"},
        {"feed row gone", Fixture("rss2_basic.xml"), 9999, "http://feeds.test/new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBlogNode blog = NewFeed(c.xmlUrl);
        blog.id = c.id;
        EXPECT_FALSE(ParseFeedIntoDb(TestStore(), c.text, blog));
    }
    EXPECT_EQ(Count("select count(*) from tbl_Blog"), 1);
    EXPECT_EQ(Count("select count(*) from tbl_BlogItem"), 0);
    EXPECT_EQ(Blog(stored).title, "stored");
    EXPECT_TRUE(m_seen.empty());
}

TEST_F(FeedParserTest, AFeedRowThatCannotBeInsertedLeavesNoOrphans) {
    ASSERT_TRUE(
        ExecuteSql("create trigger no_feeds before insert on tbl_Blog begin select "
                   "raise(abort,'full'); end"));
    CBlogNode blog = NewFeed("http://feeds.test/rss");
    EXPECT_FALSE(ParseFeedIntoDb(TestStore(), Fixture("rss2_basic.xml"), blog));
    EXPECT_EQ(blog.id, 0);
    EXPECT_EQ(Count("select count(*) from tbl_BlogItem"), 0);
    EXPECT_TRUE(m_seen.empty());
}

// The feed's row and its items go together: items stored under a row that
// keeps its old last item time would be new again at every refresh.
TEST_F(FeedParserTest, ARowThatCannotBeUpdatedKeepsNoItems) {
    const int stored = AddFeed("stored", "http://feeds.test/stored");
    ASSERT_TRUE(
        ExecuteSql("create trigger no_update before update on tbl_Blog begin select "
                   "raise(abort,'full'); end"));
    for (const bool isNew : {true, false}) {
        SCOPED_TRACE(isNew ? "new feed" : "stored feed");
        CBlogNode blog = isNew ? NewFeed("http://feeds.test/rss") : Blog(stored);
        std::string failure;
        EXPECT_FALSE(ParseFeedIntoDb(TestStore(), Fixture("rss2_basic.xml"), blog, &failure));
        // A new feed's row is written as it is added.
        const std::string why =
            isNew ? "the feed cannot be added" : "the feed's row cannot be written";
        EXPECT_EQ(failure.rfind(why, 0), 0u) << failure;
        if (isNew) {
            EXPECT_EQ(blog.id, 0);
        }
        EXPECT_EQ(Count("select count(*) from tbl_BlogItem"), 0);
        EXPECT_EQ(Count("select count(*) from tbl_Blog"), 1);
    }
    EXPECT_TRUE(m_seen.empty());
}

// No item is refused for what it holds, so an insert that fails is the
// database failing (a full disk): the feed's store fails whole, and nothing
// marks the feed refreshed.
TEST_F(FeedParserTest, AnItemThatCannotBeStoredFailsTheFeedsStore) {
    ASSERT_TRUE(
        ExecuteSql("create trigger no_second before insert on tbl_BlogItem when "
                   "new.title='第二篇' begin select raise(abort,'no'); end"));
    CBlogNode blog = NewFeed("http://feeds.test/rss");
    EXPECT_FALSE(ParseFeedIntoDb(TestStore(), Fixture("rss2_basic.xml"), blog));
    EXPECT_EQ(blog.id, 0);
    EXPECT_EQ(Count("select count(*) from tbl_Blog"), 0);
    EXPECT_EQ(Count("select count(*) from tbl_BlogItem"), 0);
    EXPECT_TRUE(m_seen.empty());
}

TEST_F(FeedParserTest, HtmlEntitiesAndForeignDoctypes) {
    const std::filesystem::path secret = m_dir / "secret.txt";
    feedtest::WriteBytes(secret, "TOP-SECRET-CONTENT");
    struct Case {
        const char* what;
        std::string bytes;
        std::string title, description;
    } cases[] = {
        {"declared feed with HTML entities",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss><channel><title>A &mdash; B&hellip;"
         "</title><description>x&nbsp;y &copy; &reg; &amp;</description></channel></rss>",
         "A — B…", "x y © ® &"},
        {"undeclared feed with HTML entities",
         "<rss><channel><title>&nbsp;A &ldquo;B&rdquo;</title><description>&eacute;"
         "</description></channel></rss>",
         "A “B”", "é"},
        {"feed with a DOCTYPE of its own",
         "<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
         "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\">\n<rss version=\"0.91\">"
         "<channel><title>Old &middot; 0.91</title><description>d</description></channel></rss>",
         "Old · 0.91", "d"},
        {"external entity",
         "<!DOCTYPE rss [<!ENTITY leak SYSTEM \"file://" + secret.string() +
             "\">]><rss><channel><title>X&leak;Y</title><description>&leak;</description>"
             "</channel></rss>",
         "XY", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int normalised = 0; normalised < 2; ++normalised) {
            CBlogNode blog = NewFeed("http://entities.test/" + std::to_string(n++));
            ASSERT_TRUE(
                ParseFeedIntoDb(TestStore(), normalised ? AsDownloaded(c.bytes) : c.bytes, blog));
            const CBlogNode row = Blog(blog.id);
            EXPECT_EQ(row.title, c.title);
            EXPECT_EQ(row.description, c.description);
        }
    }
}

// What counts as a feed: the known roots only; anything else (an error page,
// a server reply, a mixed-case "Opml") stores nothing and fails.
TEST_F(FeedParserTest, OnlyFeedRootsAreFeeds) {
    for (const char* text :
         {"<Opml><body><outline text='x' xmlUrl='http://x.test/'/></body></Opml>",
          "<html xmlns='http://www.w3.org/1999/xhtml'><body>Not found</body></html>",
          "<INFO><MYUSER>a</MYUSER></INFO>"}) {
        SCOPED_TRACE(text);
        CBlogNode blog = NewFeed("http://feeds.test/odd");
        blog.title = "given";
        EXPECT_FALSE(ParseFeedIntoDb(TestStore(), text, blog));
        EXPECT_EQ(blog.id, 0);
    }
    EXPECT_EQ(Count("select count(*) from tbl_Blog"), 0);
    EXPECT_TRUE(m_seen.empty());
}

// A feed that is not well-formed is repaired where no character it wrote is
// lost: a stray "&" or "<" stays the character, a cut-off end is closed.
// Anything else that breaks it follows the rule for documents that are not
// well-formed: nothing is stored and no row is made.
TEST_F(FeedParserTest, BrokenFeedsAreRepairedOnlyWithoutLoss) {
    struct Case {
        const char* name;
        std::string text;
        std::string title;               // the channel's, as stored
        std::vector<std::string> items;  // their titles
        std::string description = "";    // of the first item
    };
    const std::vector<Case> repaired = {
        {"bare ampersands",
         "<rss><channel><title>Tom & Jerry</title><item><title>A & B &amp; C &#38; D &x</title>"
         "<link>http://broken.test/1?a=1&b=2</link></item></channel></rss>",
         "Tom & Jerry",
         {"A & B & C & D &x"}},
        {"a less-than sign before a blank or a digit",
         "<rss><channel><title>1 < 2 <3</title><item><title>a <= b</title>"
         "<link>http://broken.test/2</link></item></channel></rss>",
         "1 < 2 <3",
         {"a <= b"}},
        {"CDATA and comments are left as written",
         "<rss><channel><title>R & D</title><!-- a & b --><item><title>t</title>"
         "<description><![CDATA[x &amp; y & <b>z</b>]]></description>"
         "<link>http://broken.test/3</link></item></channel></rss>",
         "R & D",
         {"t"},
         "x &amp; y & <b>z</b>"},
        {"cut off in a closing tag",
         "<rss><channel><title>Cut</title><item><title>one</title>"
         "<link>http://broken.test/4</link></item><item><title>two</title>"
         "<link>http://broken.test/5</link></item></channel></r",
         "Cut",
         {"one", "two"}},
        {"cut off in a text, with a bare ampersand",
         "<rss><channel><title>Cut & run</title><item><title>one</title>"
         "<link>http://broken.test/6</link></item><item><title>tw",
         "Cut & run",
         {"one", "tw"}},
    };
    int n = 0;
    for (const Case& c : repaired) {
        SCOPED_TRACE(c.name);
        CBlogNode blog = NewFeed("http://broken.test/r" + std::to_string(++n));
        ASSERT_TRUE(ParseFeedIntoDb(TestStore(), AsDownloaded(c.text), blog));
        EXPECT_EQ(Blog(blog.id).title, c.title);
        std::vector<std::string> titles;
        for (const CBlogItem& item : Items(blog.id)) titles.push_back(item.title);
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, c.items);
        if (!c.description.empty() && !Items(blog.id).empty()) {
            EXPECT_EQ(Items(blog.id)[0].description, c.description);
        }
    }
    const long long feeds = Count("select count(*) from tbl_Blog");
    const long long items = Count("select count(*) from tbl_BlogItem");
    for (const char* text : {
             // An element closed by another's tag: which text belongs where
             // cannot be told.
             "<rss><channel><title>Mixed</title><item><title>x</item>"
             "<link>http://broken.test/7</link></channel></rss>",
             // Bytes that are no UTF-8 would have to be replaced.
             "<rss><channel><title>x\xFF & y</title><item><title>i</title></item></channel></rss>",
             // An undefined entity would be lost.
             "<rss><channel><title>a &undefined; b</title></channel></rss>",
         }) {
        SCOPED_TRACE(text);
        CBlogNode blog = NewFeed("http://broken.test/lost");
        std::string why;
        EXPECT_FALSE(ParseFeedIntoDb(TestStore(), text, blog, &why));
        EXPECT_NE(why.find("not an XML document"), std::string::npos) << why;
        EXPECT_EQ(blog.id, 0);
    }
    EXPECT_EQ(Count("select count(*) from tbl_Blog"), feeds);
    EXPECT_EQ(Count("select count(*) from tbl_BlogItem"), items);
}

const char kOpmlText[] =
    "<opml version='1.0'><head><title>list</title></head><body>"
    "<outline text='订阅'><outline text='甲' type='rss' xmlUrl='http://opml.test/a'/></outline>"
    "<outline title='乙' text='乙' type='rss' xmlUrl='http://opml.test/b'/>"
    "</body></opml>";

TEST_F(FeedParserTest, OpmlIsImportedUnderTheFeedsGroup) {
    const int group = AddFolder("组");
    CBlogNode blog = NewFeed("http://opml.test/list.opml", group);
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), AsDownloaded(kOpmlText), blog));
    EXPECT_EQ(blog.id, -1);
    EXPECT_EQ(m_rebuilds, 1);
    EXPECT_TRUE(m_seen.empty());
    int folder = 0;
    ASSERT_EQ(Count("select count(*) from tbl_Blog where parent_id=" + std::to_string(group)), 2);
    folder = static_cast<int>(Count("select id from tbl_Blog where isfolder=1 and title='订阅'"));
    EXPECT_EQ(Count("select parent_id from tbl_Blog where xml_url='http://opml.test/a'"), folder);
    EXPECT_EQ(Count("select count(*) from tbl_Blog where xml_url='http://opml.test/list.opml'"), 0);
    // The hand-over file is gone once the import is done.
    int temps = 0;
    for (const auto& e : std::filesystem::directory_iterator(m_dir / "Temp"))
        temps += e.path().filename().string().rfind("OPML", 0) == 0;
    EXPECT_EQ(temps, 0);
}

TEST_F(FeedParserTest, AStoredFeedServingOpmlCountsAsRefreshed) {
    const int group = AddFolder("组");
    const int feed = AddFeed("list", "http://opml.test/list.opml", group);
    CBlogNode blog;
    blog.id = feed;
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), kOpmlText, blog));
    EXPECT_EQ(blog.id, -1);
    // Imported under the stored feed's group, and the feed is not due again
    // at the next tick.
    EXPECT_EQ(Count("select parent_id from tbl_Blog where xml_url='http://opml.test/b'"), group);
    std::vector<DWORD> due;
    ASSERT_TRUE(TestStore().GetDueBlogIds(CDateTime(2026, 12, 16, 11, 59, 0), &due));
    for (DWORD id : due) EXPECT_NE(static_cast<int>(id), feed);

    // Parsing it again adds nothing: every address is known.
    const long long rows = Count("select count(*) from tbl_Blog");
    CBlogNode again;
    again.id = feed;
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), kOpmlText, again));
    EXPECT_EQ(Count("select count(*) from tbl_Blog"), rows);
}

TEST_F(FeedParserTest, NoMessageWithoutAMainWindow) {
    m_main.reset();
    CBlogNode blog = NewFeed("http://feeds.test/rss");
    EXPECT_TRUE(ParseFeedIntoDb(TestStore(), Fixture("rss2_basic.xml"), blog));
    EXPECT_EQ(Items(blog.id).size(), 4u);
    EXPECT_TRUE(m_seen.empty());
}

}  // namespace

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// Bytes that are no UTF-8 become U+FFFD wherever they enter: the download's
// decoding, the database's text columns, the reading pages and the sanitiser.
TEST_F(FeedParserTest, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    // An old-style 5-byte sequence in a feed declared UTF-8.
    const std::string feed =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss><channel><title>A\xF8\x88\x80\x80\x80"
        "B"
        "</title><item><title>\xC3</title><link>http://bad.test/1</link>"
        "<pubDate>2026-12-10 10:00:00</pubDate></item></channel></rss>";
    CBlogNode blog = NewFeed("http://bad.test/feed");
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), AsDownloaded(feed), blog));
    EXPECT_EQ(Blog(blog.id).title, "A" + kFffd + kFffd + kFffd + kFffd + kFffd + "B");
    ASSERT_EQ(Items(blog.id).size(), 1u);
    EXPECT_EQ(Items(blog.id)[0].title, kFffd);

    // A row that another writer stored with raw bytes: the pages still build.
    ASSERT_TRUE(
        ExecuteSql("update tbl_BlogItem set title=cast(X'41FF42' as text), "
                   "description=cast(X'3C623EC33C2F623E' "
                   "as text) where blog_id=?",
                   {blog.id}));
    const CBlogItem item = Items(blog.id)[0];
    std::string page;
    ASSERT_TRUE(BuildBlogViewXml(TestStore(), blog.id, page));
    EXPECT_NE(page.find("A" + kFffd + "B"), std::string::npos) << page;
    ASSERT_TRUE(BuildItemInfoXml(TestStore(), item.id, CBaseSettings().ITEMTIME, page));
    EXPECT_NE(page.find("A" + kFffd + "B"), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;b&gt;" + kFffd + "&lt;/b&gt;"), std::string::npos) << page;

    // Written through the store, such bytes are replaced on the way in.
    CBlogItem raw = item;
    raw.id = 0;
    raw.link = "http://bad.test/2";
    raw.title = "x\x80y";
    ASSERT_TRUE(TestStore().InsertItem(&raw));
    EXPECT_EQ(Items(blog.id).back().title, "x" + kFffd + "y");
    EXPECT_EQ(SanitizeHtml("<b>\xE4\xB8</b>\xFF"), "<b>" + kFffd + kFffd + "</b>" + kFffd);
}

// A title holding an escaped element with 60,000 attributes: stored cut to
// the text cap, and its pages build as quickly as any other.
TEST_F(FeedParserTest, EveryStoredFeedTextIsCapped) {
    std::string huge = "&lt;b";
    for (int i = 0; i < 60000; ++i) huge += " a" + std::to_string(i) + "=&quot;&quot;";
    huge += "&gt;题&lt;/b&gt;";
    const std::string feed = "<rss><channel><title>" + huge + "</title><copyright>" + huge +
                             "</copyright><item><title>" + huge + "</title><author>" + huge +
                             "</author><category>" + huge +
                             "</category><link>http://cap.test/1</link></item></channel></rss>";
    CBlogNode blog = NewFeed("http://cap.test/feed");
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), AsDownloaded(feed), blog));
    const CBlogNode row = Blog(blog.id);
    EXPECT_LE(row.title.size(), kMaxFeedTextBytes);
    EXPECT_LE(row.copyright.size(), kMaxFeedTextBytes);
    EXPECT_EQ(row.title.rfind("<b a0=\"\" a1=\"\"", 0), 0u);
    const std::vector<CBlogItem> items = Items(blog.id);
    ASSERT_EQ(items.size(), 1u);
    for (const std::string* t : {&items[0].title, &items[0].author, &items[0].category})
        EXPECT_LE(t->size(), kMaxFeedTextBytes);
    const auto start = std::chrono::steady_clock::now();
    std::string page;
    ASSERT_TRUE(BuildBlogViewXml(TestStore(), blog.id, page));
    ASSERT_TRUE(BuildItemInfoXml(TestStore(), items[0].id, CBaseSettings().ITEMTIME, page));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A 20 MB feed (a long podcast archive) is read whole.
TEST_F(FeedParserTest, AFeedOfTwentyMegabytesIsRead) {
    std::string items;
    const std::string notes(20000, 'n');
    for (int i = 0; items.size() < (size_t{20} << 20); ++i)
        items += "<item><title>第" + std::to_string(i) + "集</title><link>http://big.test/" +
                 std::to_string(i) + "</link><description>" + notes +
                 "</description><enclosure url='http://big.test/" + std::to_string(i) +
                 ".mp3' length='1' type='audio/mpeg'/></item>";
    const std::string feed =
        "<?xml version='1.0' encoding='utf-8'?><rss><channel><title>大"
        "</title>" +
        items + "</channel></rss>";
    CBlogNode blog = NewFeed("http://big.test/feed");
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), AsDownloaded(feed), blog));
    EXPECT_EQ(Blog(blog.id).title, "大");
    EXPECT_GT(Count("select count(*) from tbl_BlogItem"), 1000);
}

// Real-world item shapes: the body only in content:encoded or xhtml:body,
// the address only in a permalink guid, Atom 0.3 texts in base64.
TEST_F(FeedParserTest, BodiesAndAddressesFromWhereRealFeedsPutThem) {
    struct Case {
        const char* what;
        std::string feed;
        std::string link, title, description;
    } cases[] = {
        {"content:encoded",
         "<rss xmlns:content='http://purl.org/rss/1.0/modules/content/'><channel><item>"
         "<title>c</title><link>http://body.test/1</link>"
         "<content:encoded><![CDATA[<p>全文</p>]]></content:encoded></item></channel></rss>",
         "http://body.test/1", "c", "<p>全文</p>"},
        {"description wins over content:encoded",
         "<rss><channel><item><title>d</title><link>http://body.test/2</link>"
         "<description>摘要</description><content:encoded>全文</content:encoded></item>"
         "</channel></rss>",
         "http://body.test/2", "d", "摘要"},
        {"xhtml:body",
         "<rss xmlns:xhtml='http://www.w3.org/1999/xhtml'><channel><item><title>x</title>"
         "<link>http://body.test/3</link><xhtml:body><xhtml:p>段</xhtml:p></xhtml:body>"
         "</item></channel></rss>",
         "http://body.test/3", "x", "<xhtml:p>段</xhtml:p>"},
        {"permalink guid",
         "<rss><channel><item><title>g</title><guid>https://guid.test/post</guid></item>"
         "</channel></rss>",
         "https://guid.test/post", "g", ""},
        {"guid that is no permalink",
         "<rss><channel><item><title>n</title><guid isPermaLink='false'>http://guid.test/id"
         "</guid></item></channel></rss>",
         "", "n", ""},
        {"guid that is no web address",
         "<rss><channel><item><title>t</title><guid>tag:guid.test,2026:1</guid></item>"
         "</channel></rss>",
         "", "t", ""},
        {"Atom 0.3 base64",
         "<feed version='0.3' xmlns='http://purl.org/atom/ns#'><entry>"
         "<title mode='base64'>5qCH6aKY</title><link rel='alternate' href='http://b64.test/1'/>"
         "<content type='text/html' mode='base64'>PGI+5YaF5a65PC9iPg==</content>"
         "</entry></feed>",
         "http://b64.test/1", "标题", "<b>内容</b>"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBlogNode blog = NewFeed("http://shapes.test/" + std::to_string(n++));
        ASSERT_TRUE(ParseFeedIntoDb(TestStore(), AsDownloaded(c.feed), blog));
        const std::vector<CBlogItem> items = Items(blog.id);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].link, c.link);
        EXPECT_EQ(items[0].title, c.title);
        EXPECT_EQ(items[0].description, c.description);
    }
}

// A feed of `count` dated items, one minute apart from 2026-12-10 08:00
// (the tests' zone), each with its own link.
std::string DatedItemsFeed(int count) {
    std::string text = "<rss><channel><title>频道</title>";
    for (int i = 0; i < count; ++i) {
        char date[64];
        std::snprintf(date, sizeof date, "2026-12-10 %02d:%02d:00", 8 + i / 60, i % 60);
        text += "<item><title>第" + std::to_string(i) + "篇</title><link>http://slices.test/" +
                std::to_string(i) + "</link><pubDate>" + date + "</pubDate></item>";
    }
    return text + "</channel></rss>";
}

// A store of a hundred new items, stepped slice by slice as the refresh
// runs it, meets what the user does to the same feed between two slices:
// the user's change stays, whether the store then ends, fails or is
// abandoned, and no item is left without its feed.
TEST_F(FeedParserTest, WhatTheUserDoesBetweenTwoSlicesStays) {
    enum class EAction { rename, remove, markReadThenFail, markReadThenAbandon };
    const struct {
        const char* what;
        EAction action;
    } cases[] = {
        {"rename", EAction::rename},
        {"delete", EAction::remove},
        {"read mark, then the store fails", EAction::markReadThenFail},
        {"read mark, then the store is abandoned", EAction::markReadThenAbandon},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int feed = AddFeed("旧名字", "http://slices.test/feed" + std::to_string(n++));
        CBlogItem old;
        old.blog_id = feed;
        old.title = "旧的一篇";
        old.link = "http://slices.test/old" + std::to_string(n);
        old.pubdate = CDateTime(2026, 12, 1, 8, 0, 0);
        old.downdate = m_now;
        ASSERT_TRUE(TestStore().InsertItem(&old));
        ASSERT_EQ(Items(feed).size(), 1u);
        old.id = Items(feed)[0].id;
        CFeedDocument doc;
        ASSERT_TRUE(ReadFeedDocument(DatedItemsFeed(100), doc));
        auto store = std::make_unique<CFeedStore>(TestStore(), std::move(doc), Blog(feed));
        ASSERT_EQ(store->Step(std::chrono::nanoseconds(1)), CFeedStore::EStep::more);

        // The user's action commits on its own, whatever the store does next.
        switch (c.action) {
            case EAction::rename:
                ASSERT_TRUE(TestStore().RenameBlog("我改的名字", feed));
                break;
            case EAction::remove: {
                std::vector<DWORD> deleted;
                ASSERT_TRUE(TestStore().DeleteBlogSubtree(feed, &deleted));
                break;
            }
            case EAction::markReadThenFail:
            case EAction::markReadThenAbandon:
                ASSERT_TRUE(TestStore().SetItemRead(old.id, 1));
                break;
        }
        if (c.action == EAction::markReadThenFail) {
            ASSERT_TRUE(
                ExecuteSql("create trigger full_disk before insert on tbl_BlogItem begin select "
                           "raise(abort,'full'); end"));
        }
        CFeedStore::EStep step = CFeedStore::EStep::more;
        if (c.action == EAction::markReadThenAbandon) {
            store.reset();
        } else {
            while ((step = store->Step(std::chrono::nanoseconds(1))) == CFeedStore::EStep::more) {
            }
        }
        ASSERT_TRUE(ExecuteSql("drop trigger if exists full_disk"));

        EXPECT_EQ(Count("select count(*) from tbl_BlogItem where blog_id not in "
                        "(select ID from tbl_Blog)"),
                  0);
        switch (c.action) {
            case EAction::rename:
                EXPECT_EQ(step, CFeedStore::EStep::done);
                EXPECT_EQ(Blog(feed).title, "我改的名字");
                EXPECT_EQ(Items(feed).size(), 101u);
                break;
            case EAction::remove:
                // Nothing was stored, and the store does not say it was.
                EXPECT_EQ(step, CFeedStore::EStep::gone);
                EXPECT_EQ(store->Stored(), 0);
                EXPECT_EQ(Count("select count(*) from tbl_Blog where ID=" + std::to_string(feed)),
                          0);
                break;
            case EAction::markReadThenFail:
                EXPECT_EQ(step, CFeedStore::EStep::failed);
                [[fallthrough]];
            case EAction::markReadThenAbandon: {
                const std::vector<CBlogItem> items = Items(feed);
                ASSERT_EQ(items.size(), 1u);
                EXPECT_EQ(items[0].read, 1);
                EXPECT_EQ(FormatSqlDate(Blog(feed).lasttime), "1900-01-01 00:00:00");
                break;
            }
        }
    }
}

}  // namespace
