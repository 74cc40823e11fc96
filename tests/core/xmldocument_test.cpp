/*
 * Exercises the XML layer end to end: loading text into a document, reading and editing it by
 * path, normalising feed text, and turning XML into HTML through a style file. Most tests load one
 * of the sample texts below into a CXmlDocument, then compare what the path getters return with
 * literal values. Output arguments are usually preset to a marker, because a failed lookup or
 * transformation has to leave them untouched. The transformation tests write their style files to
 * a temporary folder first and also check which bound stopped a run. Two calls, LoadW3HtmlDtd and
 * SetXslReadableFolders, change state that outlasts the call, so the tests using them put it back
 * before they end.
 */
#include "core/xml/xmldocument.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/text/texthelpers.h"
#include "platform/codepage.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

// Gives a test its own folder and turns short names into full paths inside it. Two instances give
// two separate folders, which the style access test relies on to tell "beside the style" from
// "outside".
class CTempFolder {
public:
    // Builds the path without creating or checking anything, so tests also use it to name files
    // that must not exist. An empty name gives the folder itself with a trailing separator.
    std::string File(const std::string& name) const { return (m_dir.Path() / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before the next line can read it. Binary mode keeps \r\n and
        // code page 936 bytes exactly as given.
        std::ofstream(File(name), std::ios::binary) << bytes;
    }

private:
    testfiles::CTempDir m_dir{"qv_xml"};
};

// The NormalizeFeedXml test expects this text, including the \r\n, at the front of its results, so
// a change here has to match what that function writes.
const char kProlog[] = "<?xml version='1.0' encoding='utf-16'?>\r\n";

const char kAtom[] =
    "<?xml version='1.0' encoding='utf-16'?>\r\n"
    "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
    "  <title>\n    原创 Blog\n  </title>\n"
    "  <link rel='alternate' href='http://a.example/'/>\n"
    "  <entry><title>one</title><link rel='enclosure' href='http://a.example/1.mp3'/>"
    "<dc:date>2006-01-07T10:20:30Z</dc:date></entry>\n"
    "  <entry><title><![CDATA[two <b>bold</b>]]></title><link href='x'/></entry>\n"
    "</feed>";

// Only the first item has a dc:date, which lets the second serve as the missing-child case. The
// root carries three namespace declarations, and their order is checked by the attribute walk.
const char kRdf[] =
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
    "xmlns='http://purl.org/rss/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
    "<channel rdf:about='http://c.example/'><title>C</title></channel>"
    "<item rdf:about='http://c.example/1'><title>I1</title>"
    "<dc:date>2006-01-07T10:20:30+08:00</dc:date></item>"
    "<item rdf:about='http://c.example/2'><title>I2</title></item>"
    "</rdf:RDF>";

// Each value aims at one conversion edge: digits followed by letters, letters alone, a negative
// number, a proper date, and two texts that yield no date. The third ITEM holds an apostrophe in
// its URL, so a path matching it has to quote the value with double quotes.
const char kInfo[] =
    "<INFO><SERVER> http://s.example </SERVER><NUM>12abc</NUM><WORD>abc</WORD>"
    "<NEG>-7</NEG><DATE>Sat, 07 Jan 2006 10:20:30 GMT</DATE><BAD>not a date</BAD>"
    "<ODD>2006-01-07（星期六）10:20</ODD>"
    "<ITEM ID='1' URL='/a'>YQ==</ITEM><ITEM ID='2' URL='/b'>Yg==</ITEM>"
    "<ITEM ID='3' URL=\"it's\"/></INFO>";

// Drops the found/not found result on purpose: a path that selects nothing returns the marker
// "<unchanged>", which makes the caller's comparison fail with a telling value instead of passing
// for an empty text.
std::string TextAt(const CXmlDocument& doc, const char* path) {
    std::string text = "<unchanged>";
    doc.GetNodeText(path, text);
    return text;
}

}  // namespace

// Names in a path are compared with the names as spelled in the document, prefix included, and no
// namespace lookup takes part. So "/feed/title" matches despite the default namespace, while
// "/RDF/item" misses the element written as rdf:RDF.
TEST(XmlDocument, PathsMatchNamesAsWritten) {
    CXmlDocument atom, rdf, info;
    ASSERT_TRUE(atom.loadXML(kAtom)) << atom.GetParseError();
    ASSERT_TRUE(rdf.loadXML(kRdf)) << rdf.GetParseError();
    ASSERT_TRUE(info.loadXML(kInfo)) << info.GetParseError();
    // The rows point at the three documents above, which are parsed once and shared by all rows.
    // Where several nodes match, the expected text is that of the first: "/INFO/ITEM[@URL]/@ID"
    // matches three items and gives "1".
    struct Case {
        const CXmlDocument* doc;
        const char* path;
        const char* text;  // nullptr: nothing selected
    } cases[] = {
        // A default namespace does not get in the way of plain names.
        {&atom, "/feed/title", "原创 Blog"},
        {&atom, "/feed/link/@href", "http://a.example/"},
        {&atom, "/feed/entry/link[@rel='enclosure']/@href", "http://a.example/1.mp3"},
        {&atom, "/feed/entry/dc:date", "2006-01-07T10:20:30Z"},
        {&atom, "/atom:feed/atom:title", nullptr},  // prefixes are not invented
        {&atom, "//entry/link[@href='x']/@href", "x"},
        {&atom, "/feed/*/title", "one"},
        {&rdf, "/rdf:RDF/channel/title", "C"},
        {&rdf, "/rdf:RDF/item/dc:date", "2006-01-07T10:20:30+08:00"},
        {&rdf, "/RDF/item", nullptr},  // the prefix is part of the name
        {&rdf, "/rdf:RDF/item[@rdf:about='http://c.example/2']/title", "I2"},
        {&info, "/INFO/SERVER", "http://s.example"},
        {&info, "/INFO/ITEM[@ID=2]", "Yg=="},
        {&info, "/INFO/ITEM[@ID='3']/@URL", "it's"},
        {&info, "/INFO/ITEM[@URL=\"it's\"]/@ID", "3"},
        {&info, "/INFO/ITEM[@ID=2][@URL='/b']", "Yg=="},
        {&info, "/INFO/ITEM[@ID=1][@URL='/b']", nullptr},
        {&info, "/INFO/ITEM[@URL]/@ID", "1"},
        {&info, "/INFO/ITEM[@ID=9]", nullptr},
        {&info, "/INFO/MISSING", nullptr},
        {&info, "//WORD", "abc"},
        {&info, "/INFO/*/@URL", "/a"},
        // Paths the engine rejects select nothing.
        {&info, "", nullptr},
        {&info, "/INFO/", nullptr},
        {&info, "/INFO[", nullptr},
        {&info, "/INFO/ITEM[@ID='1]", nullptr},
        {&info, "child::INFO", nullptr},
        {&info, "/INFO/ITEM[[1]]", nullptr},
        {&info, "/INFO/ITEM/@ID/x", nullptr},
    };
    // The text is reset for each row, so a value left by the previous row cannot satisfy this one.
    // A missing node and a rejected path look alike to the caller: FALSE, with the output
    // untouched.
    for (const auto& c : cases) {
        std::string text = "<unchanged>";
        const BOOL found = c.doc->GetNodeText(c.path, text);
        if (c.text) {
            EXPECT_TRUE(found) << c.path;
            EXPECT_EQ(text, c.text) << c.path;
        } else {
            EXPECT_FALSE(found) << c.path;
            EXPECT_EQ(text, "<unchanged>") << c.path;
        }
    }
}

// The static ...At functions take the context node as their last argument and evaluate a path
// beginning with "./" from there, so "./@rdf:about" on items[1] gives the address of the second
// item.
TEST(XmlDocument, RelativePathsFromAContextNode) {
    CXmlDocument rdf, info;
    ASSERT_TRUE(rdf.loadXML(kRdf));
    ASSERT_TRUE(info.loadXML(kInfo));
    const CXmlNodeList items = rdf.selectNodes("/rdf:RDF/item");
    // This must stop the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(items.size(), 2u);
    std::string about;
    EXPECT_TRUE(CXmlDocument::GetNodeTextAt("./@rdf:about", about, items[1]));
    EXPECT_EQ(about, "http://c.example/2");
    // Starts from a known date so that the failed lookup on items[1] can be seen to leave it
    // alone. That check has to come before the successful read, which overwrites the value.
    CDateTime date = CDateTime::DefaultDate();
    EXPECT_FALSE(CXmlDocument::GetNodeDateAt("./dc:date", date, items[1]));
    EXPECT_EQ(date, CDateTime::DefaultDate());
    EXPECT_TRUE(CXmlDocument::GetNodeDateAt("./dc:date", date, items[0]));
    // The source says 10:20:30+08:00 and the same clock time comes out: the offset does not shift
    // the result.
    EXPECT_EQ(FormatSqlDate(date), "2006-01-07 10:20:30");
    // An absolute path from a node still starts at its document's root.
    std::string title;
    EXPECT_TRUE(CXmlDocument::GetNodeTextAt("/rdf:RDF/channel/title", title, items[0]));
    EXPECT_EQ(title, "C");

    const CXmlNodeList links = info.selectNodes("/INFO/ITEM");
    ASSERT_EQ(links.size(), 3u);
    std::string text;
    int id = 0;
    // A lone "." selects the context node itself, here the first ITEM.
    EXPECT_TRUE(CXmlDocument::GetNodeTextAt(".", text, links[0]));
    EXPECT_EQ(text, "YQ==");
    EXPECT_TRUE(CXmlDocument::GetChildNodeInt("./@ID", id, links[2]));
    EXPECT_EQ(id, 3);
    // A node in the list refers to the document's tree and is not a copy: the value set through
    // links[1] is found again by an absolute path on the document.
    EXPECT_TRUE(CXmlDocument::SetNodeTextAt("./@URL", "/changed", links[1]));
    EXPECT_EQ(TextAt(info, "/INFO/ITEM[@ID=2]/@URL"), "/changed");
    // An empty node is a permitted context. The lookup then reports FALSE like any other miss.
    EXPECT_FALSE(CXmlDocument::GetNodeTextAt("./@ID", text, CXmlNode()));

    // Namespace declarations are among the attributes of a walk.
    const auto attrs = rdf.documentElement().attributes();
    // The declarations come in source order, xmlns:rdf, xmlns, xmlns:dc, under their names as
    // written. The full nodeName "rdf:RDF" is the prefix "rdf" and the baseName "RDF" joined by a
    // colon.
    ASSERT_EQ(attrs.size(), 3u);
    EXPECT_EQ(attrs[0].first, "xmlns:rdf");
    EXPECT_EQ(attrs[1].first, "xmlns");
    EXPECT_EQ(attrs[1].second, "http://purl.org/rss/1.0/");
    EXPECT_EQ(rdf.documentElement().nodeName(), "rdf:RDF");
    EXPECT_EQ(rdf.documentElement().baseName(), "RDF");
    EXPECT_EQ(rdf.documentElement().prefix(), "rdf");
}

// For the typed getters the result says whether the node exists, not whether its text converted.
// Callers that need to know about the conversion have to look at the value itself.
TEST(XmlDocument, TypedGettersAndSetters) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.loadXML(std::string(kProlog) + kInfo));
    int n = 99;
    // Conversion reads the leading number and ignores the rest, so "12abc" gives 12. "abc" has no
    // leading number and gives 0, still with TRUE.
    EXPECT_TRUE(doc.GetNodeInt("/INFO/NUM", n));
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(doc.GetNodeInt("/INFO/WORD", n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(doc.GetNodeInt("/INFO/NEG", n));
    EXPECT_EQ(n, -7);
    // Set back to 99 because a missing node must leave the caller's number as it was, rather than
    // set it to 0 as unreadable text does.
    n = 99;
    EXPECT_FALSE(doc.GetNodeInt("/INFO/NONE", n));
    EXPECT_EQ(n, 99);

    CDateTime d;
    EXPECT_TRUE(doc.GetNodeDate("/INFO/DATE", d));
    EXPECT_EQ(FormatSqlDate(d), "2006-01-07 10:20:30");
    EXPECT_TRUE(doc.GetNodeDate("/INFO/BAD", d));  // found, but no date
    EXPECT_FALSE(d.IsValid());
    // The second pass reads the text reduced to date characters.
    EXPECT_TRUE(doc.GetNodeDate("/INFO/ODD", d));
    // The full-width brackets and the weekday drop out with nothing in their place, so day 07 and
    // hour 10 run together.
    EXPECT_FALSE(d.IsValid());  // "2006-01-0710:20" is no date either

    // Dates are written in the zero-padded form that FormatSqlDate also gives, so the node's
    // earlier "Sat, 07 Jan 2006" style is not kept.
    EXPECT_TRUE(doc.SetNodeDate("/INFO/DATE", CDateTime(2006, 1, 2, 3, 4, 5)));
    EXPECT_EQ(TextAt(doc, "/INFO/DATE"), "2006-01-02 03:04:05");
    EXPECT_TRUE(doc.SetNodeInt("/INFO/NUM", -5));
    EXPECT_EQ(TextAt(doc, "/INFO/NUM"), "-5");
    // Setters change existing nodes; a path that selects nothing is reported as FALSE and no node
    // is created for it.
    EXPECT_FALSE(doc.SetNodeText("/INFO/NONE", "x"));
    // Set texts are text, never mark-up, and survive serialisation.
    EXPECT_TRUE(doc.SetNodeText("/INFO/WORD", "a<b>&amp;\"'中"));
    // The attribute value mixes both kinds of quote with < and &, so no choice of quote mark alone
    // would be enough to write it correctly.
    EXPECT_TRUE(doc.SetNodeText("/INFO/ITEM[@ID=1]/@URL", "x'\"<&"));
    // A second document parses the serialised text, so the escaping must be undone exactly. In
    // particular the five characters "&amp;" that were set must come back as those five characters
    // and not as a single "&".
    CXmlDocument again;
    ASSERT_TRUE(again.loadXML(doc.xml())) << doc.xml();
    EXPECT_EQ(TextAt(again, "/INFO/WORD"), "a<b>&amp;\"'中");
    EXPECT_EQ(TextAt(again, "/INFO/ITEM[@ID=1]/@URL"), "x'\"<&");
    // Equal text alone would not show that "<b>" stayed text; the absence of child elements under
    // WORD does.
    EXPECT_EQ(again.selectNodes("/INFO/WORD/*").size(), 0u);
    // Chinese characters appear in the serialised text as themselves, not as numeric references.
    EXPECT_NE(doc.documentElement().xml().find("中"), std::string::npos);
}

// Text handed to loadXML is read as UTF-8 whatever its declaration says, because strings inside
// the program keep declarations such as utf-16 or gb2312 that no longer describe their bytes. The
// rows vary the quotes, letter case and spacing of the declaration, and one puts a byte order mark
// in front.
TEST(XmlDocument, DeclaredEncodingDoesNotChangeHowTextIsRead) {
    const char* const declarations[] = {
        "<?xml version='1.0' encoding='utf-16'?>",
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
        "<?xml version='1.0' encoding='gb2312'?>",
        "<?xml version='1.0'?>",
        "<?xml version='1.0' encoding='UTF-16' ?>",
        "\xEF\xBB\xBF<?xml version='1.0'?>",
        "",
    };
    for (const char* decl : declarations) {
        CXmlDocument doc;
        ASSERT_TRUE(doc.loadXML(std::string(decl) + "\r\n<a t='标题'>中文 é</a>"))
            << decl << ": " << doc.GetParseError();
        // Both element text and an attribute are compared.
        EXPECT_EQ(TextAt(doc, "/a"), "中文 é") << decl;
        EXPECT_EQ(TextAt(doc, "/a/@t"), "标题") << decl;
    }
    // A failed load leaves the object without a document but with an error text. Lookups then find
    // nothing, and the next loadXML on the same object works normally.
    CXmlDocument bad;
    EXPECT_FALSE(bad.loadXML("<a><b></a>"));
    EXPECT_FALSE(bad.GetParseError().empty());
    EXPECT_FALSE(bad.IsLoaded());
    std::string none;
    EXPECT_FALSE(bad.GetNodeText("/a", none));  // no document: nothing found
    EXPECT_TRUE(bad.loadXML("<a>again</a>"));   // the holder stays usable
    EXPECT_EQ(TextAt(bad, "/a"), "again");
}

// HTML entity names resolve with the built-in DTD in front and also with no DTD at all. An unknown
// name or a reference without its semicolon still fails the whole load.
TEST(XmlDocument, EntitiesOfTheFeedDtdAndHtmlNames) {
    struct Case {
        std::string text;
        const char* value;  // nullptr: must not load
    } cases[] = {
        {std::string(kProlog) + g_strBuiltinW3HtmlDtd + "<rss>a&nbsp;b &copy;&reg;</rss>",
         "a b ©®"},
        // HTML names a feed uses without any DTD, in text and attributes.
        {"<rss t='x&hellip;'>a&mdash;b&nbsp;c &amp; &#x4e2d;&eacute;</rss>", "a—b c & 中é"},
        {"<rss>&lt;b&gt; &quot;&apos;</rss>", "<b> \"'"},
        {"<rss>&nosuchentity;</rss>", nullptr},
        {"<rss>&amp</rss>", nullptr},
    };
    for (const auto& c : cases) {
        CXmlDocument doc;
        const BOOL ok = doc.loadXML(c.text);
        if (!c.value) {
            EXPECT_FALSE(ok) << c.text;
            // Rows that must not load end here, as there is no text to compare.
            continue;
        }
        ASSERT_TRUE(ok) << c.text << ": " << doc.GetParseError();
        EXPECT_EQ(TextAt(doc, "/rss"), c.value) << c.text;
    }
    // The table reads only element text, so the entity inside an attribute gets its own check.
    CXmlDocument doc;
    ASSERT_TRUE(doc.loadXML("<rss t='x&hellip;'/>"));
    EXPECT_EQ(TextAt(doc, "/rss/@t"), "x…");
}

// Both files really exist and hold the marker. Otherwise a parser that did try to read them would
// find nothing and the test would pass for the wrong reason.
TEST(XmlDocument, ExternalEntitiesAreNeverRead) {
    CTempFolder tmp;
    tmp.Write("secret.txt", "TOPSECRET");
    tmp.Write("evil.dtd", "<!ENTITY leak 'TOPSECRET'>");
    const std::string file = "file://" + tmp.File("secret.txt");
    const std::string dtd = "file://" + tmp.File("evil.dtd");
    // The rows cover different ways to pull in outside content: a general entity by file URL, by
    // bare path and by http, a parameter entity, an external DTD subset, an entity inside an
    // attribute, and an XInclude element.
    const std::string docs[] = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM '" + file + "'>]><r>[&x;]</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM '" + tmp.File("secret.txt") + "'>]><r>[&x;]</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM '" + dtd + "'>%p;]><r>[&leak;]</r>",
        "<!DOCTYPE r SYSTEM '" + dtd + "'><r>[&leak;]</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM 'http://127.0.0.1:9/x'>]><r>[&x;]</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM '" + file + "'>]><r a='&x;'>[]</r>",
        "<r xmlns:xi='http://www.w3.org/2001/XInclude'>[<xi:include href='" + file +
            "' parse='text'/>]</r>",
    };
    // The documents still load; an external entity stands for nothing.
    for (const std::string& text : docs) {
        CXmlDocument doc;
        ASSERT_TRUE(doc.loadXML(text)) << text << ": " << doc.GetParseError();
        // Searching the whole serialised document also catches a leak into the attribute, which
        // the text check below would not see.
        EXPECT_EQ(doc.xml().find("TOPSECRET"), std::string::npos) << text;
        // The brackets surround the place where the content would land, so exactly "[]" means that
        // nothing was put between them.
        EXPECT_EQ(TextAt(doc, "/r"), "[]") << text;
    }
}

// Checks two shapes of entity growth: deep nesting of small entities, and one large entity
// repeated many times. Both documents are small themselves, so the refusal has to come from what
// they expand to.
TEST(XmlDocument, EntityExpansionBombFails) {
    std::string bomb = "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'>";
    bomb += "<!ENTITY lol1 '&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;'>";
    // Each level repeats the one below ten times, so lol9 stands for 10^9 copies of "lol", or
    // three billion characters.
    for (int i = 2; i <= 9; ++i) {
        std::string prev = "&lol" + std::to_string(i - 1) + ";";
        std::string body;
        for (int k = 0; k < 10; ++k) body += prev;
        bomb += "<!ENTITY lol" + std::to_string(i) + " '" + body + "'>";
    }
    bomb += "]><lolz>&lol9;</lolz>";
    CXmlDocument doc;
    EXPECT_FALSE(doc.loadXML(bomb));
    // Quadratic blow-up through one large entity used many times.
    std::string quad = "<!DOCTYPE r [<!ENTITY a '" + std::string(50000, 'a') + "'>]><r>";
    // A document of about 200 KB: 50,000 references to an entity of 50,000 characters would expand
    // to 2.5 billion characters without any nesting.
    for (int i = 0; i < 50000; ++i) quad += "&a;";
    quad += "</r>";
    EXPECT_FALSE(doc.loadXML(quad));
}

// Follows the pattern of filling a list from a template element: clone it, append the clone, set
// its values, then take the template out.
TEST(XmlDocument, EditingTheTree) {
    CXmlDocument doc;
    ASSERT_TRUE(
        doc.loadXML("<?xml version='1.0' encoding='UTF-16' ?>\r\n<EXT>\r\n<ENCLOSURES>\r\n"
                    "<ENCLOSURE url='' length='' type='' file=''/>\r\n</ENCLOSURES>\r\n</EXT>"));
    CXmlNode list = doc.selectSingleNode("/EXT/ENCLOSURES");
    CXmlNode templ = doc.selectSingleNode("/EXT/ENCLOSURES/ENCLOSURE");
    ASSERT_TRUE(list && templ);
    for (const char* url : {"http://a/1.mp3", "http://a/2.mp3"}) {
        // cloneNode(false) still copies the attributes: the serialised text checked below has the
        // empty length, type and file on the copy. Further changes go through the node that
        // appendChild returns.
        CXmlNode copy = list.appendChild(templ.cloneNode(false));
        ASSERT_TRUE(copy);
        EXPECT_TRUE(CXmlDocument::SetNodeTextAt("./@url", url, copy));
    }
    // The template can go only after the loop, since each round clones it. What remains is the two
    // copies.
    EXPECT_TRUE(list.removeChild(templ));
    // The root is an ancestor of the list and not its child, so the call is refused and the tree
    // stays as it is.
    EXPECT_FALSE(list.removeChild(doc.documentElement()));
    const CXmlNodeList items = doc.selectNodes("/EXT/ENCLOSURES/ENCLOSURE");
    ASSERT_EQ(items.size(), 2u);
    // Markers tell an attribute that exists but is empty (TRUE and "") from one that is missing
    // (FALSE and the text left alone).
    std::string url = "<unchanged>", file = "<unchanged>";
    EXPECT_TRUE(CXmlDocument::GetNodeTextAt("./@url", url, items[1]));
    EXPECT_EQ(url, "http://a/2.mp3");
    EXPECT_TRUE(CXmlDocument::GetNodeTextAt("./@file", file, items[0]));
    EXPECT_EQ(file, "");
    const std::string xml = doc.documentElement().xml();
    // rfind with start position 0 is a "begins with" test: an element serialises without the XML
    // declaration in front.
    EXPECT_EQ(xml.rfind("<EXT>", 0), 0u) << xml;
    // Attributes keep their source order, with url still first after being set, and come out in
    // double quotes although the source used single ones.
    EXPECT_NE(xml.find("url=\"http://a/1.mp3\" length=\"\" type=\"\" file=\"\""), std::string::npos)
        << xml;

    std::string value;
    // setAttribute overwrites "file" and creates "new", unlike the path setters, which need an
    // existing node.
    EXPECT_TRUE(items[0].setAttribute("file", "/tmp/1.mp3"));
    EXPECT_TRUE(items[0].setAttribute("new", "v"));
    EXPECT_TRUE(items[0].getAttribute("new", value));
    EXPECT_EQ(value, "v");
    EXPECT_FALSE(items[0].getAttribute("none", value));
    // White space between tags is kept as text nodes, so code that walks childNodes must expect
    // more than elements.
    EXPECT_EQ(doc.documentElement().childNodes().size(), 3u);  // text, element, text
}

// In memory the text is UTF-8; save converts it to the encoding named in the declaration and keeps
// that declaration, so the file's bytes and its header agree.
TEST(XmlDocument, SaveWritesTheDeclaredEncoding) {
    CTempFolder tmp;
    CXmlDocument doc;
    ASSERT_TRUE(
        doc.loadXML("<?xml version='1.0' encoding='gb2312' ?>\r\n<opml><body>"
                    "<outline text='中文'/></body></opml>"));
    ASSERT_TRUE(doc.save(tmp.File("out.opml")));
    // Read back as raw bytes, since loading it as a document would hide which encoding was
    // written.
    std::ifstream in(tmp.File("out.opml"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // In GBK the two characters are two bytes each, D6 D0 and CE C4.
    EXPECT_NE(bytes.str().find("\xD6\xD0\xCE\xC4"), std::string::npos);  // 中文 in GBK
    EXPECT_NE(bytes.str().find("gb2312"), std::string::npos);
    // The name is the target plus ".tmp" and the process id; no such file may remain once save has
    // returned.
    EXPECT_FALSE(fs::exists(tmp.File("out.opml.tmp" + std::to_string(getpid()))));
    // Missing folders are not created on the way; the save just reports FALSE.
    EXPECT_FALSE(doc.save(tmp.File("no/such/folder/out.opml")));
}

TEST(XmlText, Helpers) {
    // Existing references are not recognised, so "&amp;" becomes "&amp;amp;". Callers must pass
    // raw text, because escaping twice changes the meaning. Both quote marks are replaced, which
    // makes the result fit either attribute style.
    EXPECT_EQ(EscapeMarkupAttribute("a&'><\"b&amp;"), "a&amp;&#39;&gt;&lt;&quot;b&amp;amp;");
    // The variant for element text leaves both quote marks alone, so its result does not fit
    // inside an attribute value.
    EXPECT_EQ(EscapeMarkupText("a&'><\"b"), "a&amp;'&gt;&lt;\"b");
    std::string s = "x<y&z'\">";
    // Each of the five mark-up characters becomes one "?", so the length stays the same, but the
    // original cannot be recovered.
    MaskXmlChars(s);
    EXPECT_EQ(s, "x?y?z???");

    // The answer comes from the declaration and not from the bytes: this text is plain ASCII and
    // still counts as non-UTF-8 because it names gb2312.
    EXPECT_TRUE(IsNonUtf8Xml("<?xml version='1.0' encoding='gb2312'?><a/>"));
    EXPECT_TRUE(IsNonUtf8Xml("<?xml version='1.0' encoding='utf-16'?><a/>"));
    EXPECT_FALSE(IsNonUtf8Xml("<?xml version='1.0' encoding='UTF-8'?><a/>"));
    // No encoding declared means UTF-8.
    EXPECT_FALSE(IsNonUtf8Xml("<?xml version='1.0'?><a/>"));
    EXPECT_FALSE(IsNonUtf8Xml("<a/>"));
    // A declaration without its closing "?>" does not count, although it names gbk.
    EXPECT_FALSE(IsNonUtf8Xml("<?xml version='1.0' encoding='gbk'"));

    // Every occurrence goes, not just the leading one, and the line break after the first stays.
    // The match is on the exact spelling: the upper-case UTF-16 declaration below is left in
    // place.
    EXPECT_EQ(StripUtf16Prolog("<?xml version='1.0' encoding='utf-16'?>\r\n<a/>"
                               "<?xml version='1.0' encoding='utf-16'?>"),
              "\r\n<a/>");
    EXPECT_EQ(StripUtf16Prolog("<?xml version='1.0' encoding='UTF-16'?><a/>"),
              "<?xml version='1.0' encoding='UTF-16'?><a/>");
}

// Normalising drops whatever stands before the first mark-up, replaces the text's own declaration
// with the prolog, and adds the DTD when a declared text has a feed root: rss, feed or rdf:RDF. So
// a declared opml or INFO gets the prolog alone, and so does an rss text that came without a
// declaration.
TEST(XmlText, NormalizeFeedXml) {
    const std::string prolog = kProlog;
    const std::string dtd = g_strBuiltinW3HtmlDtd;
    // Outputs are compared exactly, white space included. Cutting a DOCTYPE keeps the line breaks
    // on both sides, hence the two in a row in one row. The end of the DOCTYPE must be found past
    // a ">" inside its quoted entity value, or part of it would stay in the feed.
    struct Case {
        const char* in;
        std::string out;
        bool loads;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<rss><channel><title>a&nbsp;b</title>"
         "</channel></rss>",
         prolog + dtd + "\n<rss><channel><title>a&nbsp;b</title></channel></rss>", true},
        {"junk\xEF\xBB\xBF <INFO><ID>1</ID></INFO>", prolog + "<INFO><ID>1</ID></INFO>", true},
        // A text's own declaration gives way to ours (server replies, lists).
        {"<?xml version='1.0'?><opml/>", prolog + "<opml/>", true},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><INFO/>", prolog + "<INFO/>", true},
        {"<?xml-stylesheet href='a'?><INFO/>", prolog + "<?xml-stylesheet href='a'?><INFO/>", true},
        // A feed's own DOCTYPE gives way to ours.
        {"<?xml version='1.0'?>\n<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS "
         "0.91//EN\" \"http://my.netscape.com/publish/formats/rss-0.91.dtd\">\n<rss "
         "version='0.91'><channel><title>&copy;</title></channel></rss>",
         prolog + dtd + "\n\n<rss version='0.91'><channel><title>&copy;</title></channel></rss>",
         true},
        {"<?xml version='1.0'?><!DOCTYPE x [<!ENTITY e '>'>]><feed "
         "xmlns='http://www.w3.org/2005/Atom'/>",
         prolog + dtd + "<feed xmlns='http://www.w3.org/2005/Atom'/>", true},
        // Only a DOCTYPE before the root element is the feed's own.
        {"<?xml version='1.0'?><rss><channel><title><![CDATA[<!DOCTYPE x>]]></title></channel>"
         "</rss>",
         prolog + dtd + "<rss><channel><title><![CDATA[<!DOCTYPE x>]]></title></channel></rss>",
         true},
        {"<?xml version='1.0'?><rdf:RDF xmlns:rdf='r' xmlns='http://purl.org/rss/1.0/'/>",
         prolog + dtd + "<rdf:RDF xmlns:rdf='r' xmlns='http://purl.org/rss/1.0/'/>", true},
        {"<rss><channel/></rss>", prolog + "<rss><channel/></rss>", true},
        {"no mark-up", prolog + "no mark-up", false},
        {"", prolog, false},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        // Works in place: the argument is both input and result.
        NormalizeFeedXml(text);
        EXPECT_EQ(text, c.out) << c.in;
        CXmlDocument doc;
        // Comparing with FALSE turns the BOOL into a bool that can be matched with loads. Text
        // without mark-up passes through normalising and fails only here, at parsing.
        EXPECT_EQ(doc.loadXML(text) != FALSE, c.loads) << text << ": " << doc.GetParseError();
    }
    std::string first =
        "<?xml version='1.0'?><rss><channel><title>a&nbsp;b</title></channel></rss>";
    NormalizeFeedXml(first);
    CXmlDocument doc;
    ASSERT_TRUE(doc.loadXML(first));
    EXPECT_EQ(TextAt(doc, "/rss/channel/title"), "a b");

    // A DTD from the ini file replaces the built-in one; other texts do not.
    LoadW3HtmlDtd("<!DOCTYPE W3HTML [<!ENTITY nbsp '&#160;'>]>");
    EXPECT_EQ(g_strW3HtmlDtd, "<!DOCTYPE W3HTML [<!ENTITY nbsp '&#160;'>]>");
    // A text that is not accepted brings back the built-in DTD rather than keeping the one loaded
    // before. This also leaves the shared global at its built-in value for the tests that follow.
    LoadW3HtmlDtd("something else");
    EXPECT_EQ(g_strW3HtmlDtd, g_strBuiltinW3HtmlDtd);
}

// The encodings disagree on purpose: the style declares UTF-16, asks for gb2312 output and is
// stored as GBK bytes, yet the page has to come out as UTF-8 and say so.
TEST(XmlTransform, StyleToHtml) {
    CTempFolder tmp;
    const std::string style =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:output method='html' encoding='gb2312'/>"
        "<xsl:template match='/'><html><head><title>Varnelle</title></head><body>"
        "<h1><xsl:value-of select='/rss/channel/title'/></h1>"
        "<xsl:for-each select='/rss/channel/item'><p><xsl:value-of select='title'/></p>"
        "</xsl:for-each></body></html></xsl:template></xsl:stylesheet>";
    // Style files are code page 936 text behind a UTF-16 declaration.
    tmp.Write("list.xsl", Utf8ToGbk(style));
    const std::string feed =
        std::string(kProlog) +
        "<rss><channel><title>博客 &amp; 新闻</title><item><title>第一</title></item>"
        "<item><title>二 &lt;b&gt;</title></item></channel></rss>";
    std::string html = "unchanged";
    ASSERT_TRUE(TransformXmlToHtml(feed, tmp.File("list.xsl"), html));
    // The literals are UTF-8, so a match shows that the characters came through intact. The
    // escaped & and < must stay escaped in the page.
    EXPECT_NE(html.find("<h1>博客 &amp; 新闻</h1>"), std::string::npos) << html;
    EXPECT_NE(html.find("<p>二 &lt;b&gt;</p>"), std::string::npos) << html;
    // The page says what it is: UTF-8.
    EXPECT_EQ(html.find("gb2312"), std::string::npos) << html;
    EXPECT_EQ(html.find("UTF-16"), std::string::npos) << html;

    // A style's own charset meta is rewritten to what the page really is.
    std::string withMeta = style;
    // Replacing zero characters inserts the meta element in front of "<title>".
    withMeta.replace(withMeta.find("<title>"), 0,
                     "<META http-equiv='Content-Type' content='text/html; charset=GB2312'/>");
    tmp.Write("meta.xsl", Utf8ToGbk(withMeta));
    ASSERT_TRUE(TransformXmlToHtml(feed, tmp.File("meta.xsl"), html));
    EXPECT_EQ(html.find("GB2312"), std::string::npos) << html;
    EXPECT_NE(html.find("charset=UTF-8"), std::string::npos) << html;

    // One marker serves all four failing calls, for input that does not parse, a missing style, a
    // malformed style, and well-formed XML that is no stylesheet. A single check at the end is
    // enough, as none of them may touch html.
    html = "unchanged";
    EXPECT_FALSE(TransformXmlToHtml("<rss>", tmp.File("list.xsl"), html));
    EXPECT_FALSE(TransformXmlToHtml(feed, tmp.File("missing.xsl"), html));
    tmp.Write("bad.xsl", "<xsl:stylesheet");
    EXPECT_FALSE(TransformXmlToHtml(feed, tmp.File("bad.xsl"), html));
    tmp.Write("notxsl.xsl", "<html/>");
    EXPECT_FALSE(TransformXmlToHtml(feed, tmp.File("notxsl.xsl"), html));
    EXPECT_EQ(html, "unchanged");
}

TEST(XmlTransform, StylesCannotWriteOrReadOutside) {
    CTempFolder tmp, outside;
    outside.Write("secret.xml", "<s>TOPSECRET</s>");
    tmp.Write("near.xml", "<n>NEARBY</n>");
    // Opens a template for the document root that tail closes. The exsl prefix is named as an
    // extension so that exsl:document counts as an instruction and is not copied to the output as
    // an element.
    const std::string head =
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
        "xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'>"
        "<xsl:template match='/'>";
    const std::string tail = "</xsl:template></xsl:stylesheet>";
    // The target lies in the style's own folder, so the refusal shows that permission to read
    // there does not extend to writing.
    const std::string written = tmp.File("written.html");
    // Its parent folder does not exist, which allows checking that no folder is created either.
    const std::string madeDir = tmp.File("newdir/x.html");

    tmp.Write("write.xsl",
              head + "<exsl:document href='" + written + "'><p>x</p></exsl:document><out/>" + tail);
    tmp.Write("mkdir.xsl",
              head + "<exsl:document href='" + madeDir + "'><p>x</p></exsl:document><out/>" + tail);
    tmp.Write("read.xsl", head + "<out><xsl:value-of select=\"document('" +
                              outside.File("secret.xml") + "')/s\"/></out>" + tail);
    tmp.Write("passwd.xsl",
              head + "<out><xsl:value-of select=\"document('file:///etc/passwd')\"/></out>" + tail);
    tmp.Write("net.xsl", head +
                             "<out><xsl:value-of select=\"document('http://127.0.0.1:9/x.xml')\"/>"
                             "</out>" +
                             tail);
    // An include stands at the top level of a stylesheet, so this style cannot be built from head
    // and tail, which wrap a template body.
    tmp.Write("include.xsl",
              "<xsl:stylesheet version='1.0' "
              "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:include href='" +
                  outside.File("secret.xml") + "'/></xsl:stylesheet>");
    tmp.Write("near.xsl",
              head + "<out><xsl:value-of select=\"document('near.xml')/n\"/></out>" + tail);

    // A refused access fails the whole transformation; it does not give a page with a blank where
    // the content would be.
    for (const char* name :
         {"write.xsl", "mkdir.xsl", "read.xsl", "passwd.xsl", "net.xsl", "include.xsl"}) {
        std::string html = "unchanged";
        EXPECT_FALSE(TransformXmlToHtml("<r/>", tmp.File(name), html)) << name;
        EXPECT_EQ(html, "unchanged") << name;
    }
    // The return value alone would not show this: a file or folder could have been made before the
    // failure was noticed.
    EXPECT_FALSE(fs::exists(written));
    EXPECT_FALSE(fs::exists(tmp.File("newdir")));

    // Reading beside the style (its own folder) is allowed.
    std::string html;
    EXPECT_TRUE(TransformXmlToHtml("<r/>", tmp.File("near.xsl"), html));
    EXPECT_NE(html.find("NEARBY"), std::string::npos) << html;
    // So are folders named at start-up.
    SetXslReadableFolders({outside.File("")});
    // The same style was refused in the loop above, so the folder list is what makes the
    // difference.
    EXPECT_TRUE(TransformXmlToHtml("<r/>", tmp.File("read.xsl"), html));
    EXPECT_NE(html.find("TOPSECRET"), std::string::npos) << html;
    // The list stays in force between calls, so it has to be emptied or later transformations
    // could still read that folder.
    SetXslReadableFolders({});
}

// Styles come from the account server: one whose work grows faster than its
// input is stopped by a bound of the transformation, whichever it passes,
// and gives no page.
TEST(XmlTransform, HostileStylesStopAtTheirBounds) {
    CTempFolder tmp;
    const std::string head =
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>";
    const std::string tail = "</xsl:stylesheet>";
    // A thousand empty elements are enough: three nested loops over //i make 10^9 rounds from an
    // input of about 4 KB.
    std::string thousand = "<r>";
    for (int i = 0; i < 1000; ++i) thousand += "<i/>";
    thousand += "</r>";
    // Pairs a style with the bound expected to stop it. The generous default of 60,000 ms keeps
    // the clock from ending the rows meant for the size or node bound.
    struct Case {
        const char* name;
        std::string body;
        ETransformStop stop;
        int baseMs = 60000;  // the time bound where another bound is meant
    };
    // In "double" the 8 characters doubled 30 times would be 8 x 2^30, about 8.6 billion. "append"
    // would write 16 characters in each of 10^9 rounds, and as it adds to one text node, counting
    // nodes would not stop it. "xpath" expects time although it keeps the 60,000 ms value.
    const Case cases[] = {
        // A string doubled thirty times in a parameter, then written once.
        {"double",
         "<xsl:template match='/'><xsl:call-template name='d'><xsl:with-param name='s' "
         "select=\"'xxxxxxxx'\"/><xsl:with-param name='n' select='30'/></xsl:call-template>"
         "</xsl:template><xsl:template name='d'><xsl:param name='s'/><xsl:param name='n'/>"
         "<xsl:choose><xsl:when test='$n &gt; 0'><xsl:call-template name='d'><xsl:with-param "
         "name='s' select='concat($s,$s)'/><xsl:with-param name='n' select='$n - 1'/>"
         "</xsl:call-template></xsl:when><xsl:otherwise><out><xsl:value-of select='$s'/></out>"
         "</xsl:otherwise></xsl:choose></xsl:template>",
         ETransformStop::size},
        // Three loops of a thousand, each writing an element.
        {"loops",
         "<xsl:template match='/'><out><xsl:for-each select='//i'><xsl:for-each select='//i'>"
         "<xsl:for-each select='//i'><e/></xsl:for-each></xsl:for-each></xsl:for-each></out>"
         "</xsl:template>",
         ETransformStop::nodes},
        // The same loops writing nothing: only the time stops them.
        {"idle",
         "<xsl:template match='/'><out><xsl:for-each select='//i'><xsl:for-each select='//i'>"
         "<xsl:for-each select='//i'><xsl:if test='false()'>x</xsl:if></xsl:for-each>"
         "</xsl:for-each></xsl:for-each></out></xsl:template>",
         ETransformStop::time, 300},
        // Work inside one expression, which no instruction interrupts.
        {"xpath",
         "<xsl:template match='/'><out><xsl:value-of select='count(//i[count(//i[count(//i) "
         "&gt; 0]) &gt; 0])'/></out></xsl:template>",
         ETransformStop::time},
        // Text appended to one text node, without a new node.
        {"append",
         "<xsl:template match='/'><out><xsl:for-each select='//i'><xsl:for-each select='//i'>"
         "<xsl:for-each select='//i'>0123456789abcdef</xsl:for-each></xsl:for-each>"
         "</xsl:for-each></out></xsl:template>",
         ETransformStop::size},
    };
    for (const Case& c : cases) {
        tmp.Write(std::string(c.name) + ".xsl", head + c.body + tail);
        // A fresh object for each row, so neither the limit nor the stop reason carries over.
        // Limits must be set before the call, and stopped is read after it.
        CTransformRun run;
        run.limits.baseMs = c.baseMs;
        std::string html = "unchanged";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(
            TransformXmlToHtml(thousand, tmp.File(std::string(c.name) + ".xsl"), html, {}, &run))
            << c.name;
        // Checks the reason as well as the failure, since a style that failed for another cause
        // would also return FALSE. The casts make a mismatch print as plain numbers.
        EXPECT_EQ(static_cast<int>(run.stopped), static_cast<int>(c.stop)) << c.name;
        EXPECT_EQ(html, "unchanged") << c.name;
        // Stopped at its bound, not run to its end (which takes minutes).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << c.name;
    }

    // A style whose work follows its input renders within the same bounds.
    tmp.Write("plain.xsl", head +
                               "<xsl:template match='/'><out><xsl:for-each select='//i'><e>"
                               "<xsl:value-of select='position()'/></e></xsl:for-each></out>"
                               "</xsl:template>" +
                               tail);
    // This run keeps its default limits, to show that they leave room for ordinary styles.
    CTransformRun run;
    std::string html;
    EXPECT_TRUE(TransformXmlToHtml(thousand, tmp.File("plain.xsl"), html, {}, &run));
    EXPECT_EQ(static_cast<int>(run.stopped), static_cast<int>(ETransformStop::none));
    // The last position being present shows that the output was not cut short.
    EXPECT_NE(html.find("<e>1000</e>"), std::string::npos);

    // Many small expressions, more XPath work in all than one expression may
    // do, run to their end within the time bound.
    tmp.Write("many.xsl", head +
                              "<xsl:template match='/'><out><xsl:for-each select='//i'>"
                              "<xsl:for-each select='//i[position() &lt;= 60]'><xsl:if "
                              "test='count(//i) &lt; 0'>x</xsl:if></xsl:for-each>"
                              "</xsl:for-each></out></xsl:template>" +
                              tail);
    // The inner loop covers 60 elements for each of 1,000, so the test expression runs 60,000
    // times and counts 1,000 nodes each time, 60 million in all. The time bound is raised to ten
    // minutes so that a slow machine does not end the run.
    CTransformRun many;
    many.limits.baseMs = 600000;
    EXPECT_TRUE(TransformXmlToHtml(thousand, tmp.File("many.xsl"), html, {}, &many));
    EXPECT_EQ(static_cast<int>(many.stopped), static_cast<int>(ETransformStop::none));
}

// A caller on another thread stops a transformation that would run for
// minutes: it ends at once, with nothing.
TEST(XmlTransform, ACancelledTransformationEndsWithNothing) {
    CTempFolder tmp;
    std::string thousand = "<r>";
    for (int i = 0; i < 1000; ++i) thousand += "<i/>";
    thousand += "</r>";
    // Three nested loops that write nothing, so neither the size nor the node bound can end the
    // run before the cancel does.
    tmp.Write("idle.xsl",
              "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
              "<xsl:template match='/'><out><xsl:for-each select='//i'><xsl:for-each "
              "select='//i'><xsl:for-each select='//i'><xsl:if test='false()'>x</xsl:if>"
              "</xsl:for-each></xsl:for-each></xsl:for-each></out></xsl:template>"
              "</xsl:stylesheet>");
    // The run keeps only a pointer to this flag, so the flag has to live until the worker is done;
    // the join below sees to that.
    std::atomic<bool> cancel{false};
    CTransformRun run;
    run.cancel = &cancel;
    std::atomic<bool> ended{false};
    // Starts as TRUE so that FALSE can only come from the call. It needs no atomic: the worker
    // writes it and this thread reads it only after join, and the same goes for run.stopped.
    BOOL result = TRUE;
    std::thread worker([&] {
        std::string html;
        result = TransformXmlToHtml(thousand, tmp.File("idle.xsl"), html, {}, &run);
        ended = true;
    });
    // Nothing makes this wait for the worker to get going, so the flag may be set before the
    // transformation starts or while it runs. Both orders must give the same outcome.
    cancel = true;
    worker.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(result);
    // The reason must be cancelled and not time, so that a caller can tell its own request from a
    // style that ran too long.
    EXPECT_EQ(static_cast<int>(run.stopped), static_cast<int>(ETransformStop::cancelled));
}

TEST(XmlDocument, ThreadsParseAtTheSameTime) {
    // Request threads normalise and parse feeds concurrently.
    std::vector<std::thread> threads;
    // Workers count successes here and the check is made once on the main thread. One wrong or
    // failed round leaves the total below 400.
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while threads start; a
        // reference would give threads each other's numbers.
        threads.emplace_back([&good, t] {
            for (int i = 0; i < 50; ++i) {
                std::string text = "<?xml version='1.0' encoding='gb2312'?><rss><channel><title>" +
                                   std::to_string(t) + "&nbsp;&mdash;" + std::to_string(i) +
                                   "</title></channel></rss>";
                NormalizeFeedXml(text);
                CXmlDocument doc;
                std::string title;
                // The order matters: the title is compared only after the load and the lookup
                // succeeded. Thread and round number are part of the text, so content mixed up
                // between threads would not match.
                if (doc.loadXML(text) && doc.GetNodeText("/rss/channel/title", title) &&
                    title == std::to_string(t) + " —" + std::to_string(i))
                    ++good;
            }
        });
    }
    // Needed before the count is read, and before the counter the threads refer to goes out of
    // scope.
    for (auto& th : threads) th.join();
    EXPECT_EQ(good, 8 * 50);
}

// Documents over the parser's own size limit (a podcast archive of 20 MB)
// load, and under the same options entity tricks and deep nesting are still
// refused: the document's own entity declarations and depths past 256.
TEST(XmlDocumentTest, LargeDocumentsLoadWithTheirProtectionsKept) {
    std::string items;
    const std::string body(10000, 'x');
    // Runs up to 20 MiB in items of just over 10,000 bytes, which makes about 2,080 of them and
    // explains the bound of 2,000 below.
    while (items.size() < (size_t{20} << 20))
        items +=
            "<item><title>t&nbsp;&#169;</title><description>" + body + "</description></item>\n";
    std::string feed = "<rss><channel>" + items + "</channel></rss>";
    NormalizeFeedXml(feed);
    CXmlDocument doc;
    ASSERT_TRUE(doc.loadXML(feed)) << doc.GetParseError();
    EXPECT_GT(doc.selectNodes("/rss/channel/item").size(), 2000u);
    EXPECT_EQ(TextAt(doc, "/rss/channel/item/title"), "t \xC2\xA9");

    // Padded past the same size, so the same options apply.
    const std::string padding = "<pad>" + std::string(size_t{9} << 20, ' ') + "</pad>";
    // l0 is "lol" and each further level repeats the one below ten times, so l9 would be 10^9
    // copies. The reference stands after the padding.
    std::string laughs = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><r>" + padding + "&l9;</r>";
    std::string deep;
    // Start and end tags balance, so the text is well formed and its depth of 200,000 is what gets
    // it refused.
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    for (int i = 0; i < 200000; ++i) deep += "</a>";
    deep = "<r>" + padding + deep + "</r>";
    // The document's own declaration of a name the program's DTD has too.
    std::string redefined = "<!DOCTYPE r [<!ENTITY nbsp \"&amp;&amp;\">]><r>" + padding + "</r>";
    // The third text never uses nbsp, so declaring it is already enough for a refusal. Small
    // documents differ: the external entity test loads several with entity declarations of their
    // own.
    for (const std::string* text : {&laughs, &deep, &redefined}) {
        // Refusing is not enough; it must also come quickly, before the entities are expanded to
        // any great length.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(doc.loadXML(*text));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}
