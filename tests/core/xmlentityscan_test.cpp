// Undeclared HTML entity names are resolved before parsing; texts that only
// use the predefined entities are parsed as they are. These cases sit on the
// border between the two.
#include <gtest/gtest.h>

#include <string>

#include "core/xml/xmldocument.h"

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

TEST(XmlEntityScan, UnknownNamesStillFail) {
    // Neither predefined nor HTML: the text is not well-formed, as before.
    CXmlDocument doc;
    EXPECT_FALSE(doc.loadXML("<rss><a>&lt;&nosuchname;</a></rss>"));
}

}  // namespace
