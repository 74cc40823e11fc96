// Entity references are resolved before parsing: undeclared HTML entity
// names, and the entities a document declares whose text is plain; texts
// that only use the predefined entities are parsed as they are. These cases
// sit on the borders, and past the bounds a document is refused.
#include <gtest/gtest.h>

#include <string>

#include "core/xml/xmldocument.h"
#include "core/xml/xmlentities.h"

namespace {

struct EntityCase {
    std::string xml;
    const char* path;
    std::string text;
};

TEST(XmlEntityScan, PredefinedAndHtmlNamesTogether) {
    std::string manyEscapes;
    for (int i = 0; i < 2000; ++i) manyEscapes += "&lt;p&gt;" + std::to_string(i) + "&lt;/p&gt;";
    const EntityCase cases[] = {
        {"<rss><a>&lt;p&gt;x&lt;/p&gt;</a><b>&mdash;</b></rss>", "/rss/b", "\xE2\x80\x94"},
        {"<rss><a>&lt;p&gt;x&lt;/p&gt;</a><b>&mdash;</b></rss>", "/rss/a", "<p>x</p>"},
        // The first and only HTML name comes after a long run of escapes.
        {"<rss><a>" + manyEscapes + "</a><b>x&hellip;</b></rss>", "/rss/b", "x\xE2\x80\xA6"},
        // Inside CDATA and comments nothing is resolved.
        {"<rss><a><![CDATA[&mdash;]]></a><!-- &hellip; --></rss>", "/rss/a", "&mdash;"},
        {"<rss><a><![CDATA[&mdash;]]>&mdash;</a></rss>", "/rss/a", "&mdash;\xE2\x80\x94"},
        // An escaped ampersand before a name is text, not an entity.
        {"<rss><a>&amp;mdash;</a></rss>", "/rss/a", "&mdash;"},
        {"<rss><a>&#38;hellip; &lt;</a></rss>", "/rss/a", "&hellip; <"},
        {"<rss><a>x&nbsp;y</a></rss>", "/rss/a", "x y"},
    };
    for (const EntityCase& c : cases) {
        CXmlDocument doc;
        ASSERT_TRUE(doc.loadXML(c.xml)) << c.xml.substr(0, 80);
        std::string text;
        ASSERT_TRUE(doc.GetNodeText(c.path, text)) << c.xml.substr(0, 80);
        EXPECT_EQ(text, c.text) << c.xml.substr(0, 80);
    }
}

// Declared entities read exactly as the parser would have expanded them, in
// content and in attribute values.
TEST(XmlEntityScan, DeclaredEntitiesReadAsTheirText) {
    struct Case {
        std::string dtd;
        std::string body;            // the root's content
        std::string text;            // of /r
        std::string attribute = "";  // of /r/@a, when the root has one
    } cases[] = {
        {"<!ENTITY e \"x&#169;y\">", "&e;&e;", "x\xC2\xA9yx\xC2\xA9y", "[x\xC2\xA9yx\xC2\xA9y]"},
        // Quotes and mark-up characters come out as characters, also
        // between an attribute's quotes.
        {"<!ENTITY q '&#34;&#38;#60;&amp;&apos;'>", "&q;", "\"<&'", "[\"<&']"},
        // Entities inside entities, declared after them, and HTML names.
        {"<!ENTITY a \"1&b;2\"><!ENTITY b \"&mdash;&nbsp;\">", "&a;", "1\xE2\x80\x94 2",
         "[1\xE2\x80\x94 2]"},
        // The first declaration of a name counts.
        {"<!ENTITY e \"one\"><!ENTITY e \"two\">", "&e;", "one", "[one]"},
        // Mark-up stays the parser's to read.
        {"<!ENTITY m \"<b>bold</b>\">", "&m;", "bold"},
        // A character the parser would have kept.
        {"<!ENTITY n \"a&#13;b\">", "&n;", "a\rb"},
        // Nothing is resolved inside CDATA or comments, nor inside the DTD.
        {"<!ENTITY e \"x\"><!-- &e; -->", "<![CDATA[&e;]]><!-- &e; -->&e;", "&e;x"},
    };
    for (const Case& c : cases) {
        const bool attribute = !c.attribute.empty();
        const std::string xml = "<!DOCTYPE r [" + c.dtd + "]><r" +
                                (attribute ? std::string(" a='[") + c.body + "]'" : "") + ">" +
                                c.body + "</r>";
        CXmlDocument doc;
        ASSERT_TRUE(doc.loadXML(xml)) << xml << ": " << doc.GetParseError();
        std::string text;
        ASSERT_TRUE(doc.GetNodeText("/r", text));
        EXPECT_EQ(text, c.text) << xml;
        if (!attribute) continue;
        ASSERT_TRUE(doc.GetNodeText("/r/@a", text));
        EXPECT_EQ(text, c.attribute) << xml;
    }
    // Entities that refer to each other in a loop are no text at all.
    CXmlDocument doc;
    EXPECT_FALSE(doc.loadXML("<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>"));
}

// Past the bounds a document is not read, and says why: references the
// parser must expand itself (mark-up entities, or names a parameter entity
// may have declared), and text added by the resolved ones.
TEST(XmlEntityScan, DocumentsPastTheBoundsAreRefused) {
    const auto repeat = [](const std::string& s, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += s;
        return out;
    };
    const size_t many = kMaxUnresolvedEntityReferences + 1;
    const std::string viaParameter = "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;]><r>";
    struct Case {
        std::string xml;
        const char* error;  // nullptr: loads
    } cases[] = {
        {"<!DOCTYPE r [<!ENTITY m \"<b/>\">]><r>" + repeat("&m;", many) + "</r>",
         "too many entity references"},
        {"<!DOCTYPE r [<!ENTITY m \"<b/>\">]><r>" + repeat("&m;", many - 1) + "</r>", nullptr},
        {viaParameter + repeat("&e;", many) + "</r>", "too many entity references"},
        {viaParameter + "&e;&e;</r>", nullptr},
        {"<!DOCTYPE r [<!ENTITY big \"" + std::string(size_t{64} << 10, 'b') + "\">]><r>" +
             repeat("&big;", 1000) + "</r>",
         "entity expansion too large"},
    };
    for (const Case& c : cases) {
        CXmlDocument doc;
        EXPECT_EQ(doc.loadXML(c.xml) != FALSE, c.error == nullptr) << c.xml.substr(0, 80);
        if (!c.error) continue;
        EXPECT_EQ(doc.GetParseError(), c.error) << c.xml.substr(0, 80);
        CXmlDocument recovering;
        EXPECT_FALSE(recovering.loadXMLRecovering(c.xml)) << c.xml.substr(0, 80);
    }
}

TEST(XmlEntityScan, UnknownNamesStillFail) {
    // Neither predefined nor HTML: the text is not well-formed, as before.
    CXmlDocument doc;
    EXPECT_FALSE(doc.loadXML("<rss><a>&lt;&nosuchname;</a></rss>"));
}

}  // namespace
