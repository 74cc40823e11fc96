/*
 * Feeds the HTML filter and its helpers small pieces of mark-up and compares the results. Harmless
 * input has to come back in one normal form, while input that could run something is searched for
 * forbidden words, and in chosen cases its exact remains are compared as well. Further tables
 * cover link addresses, inline styles, plain text, escaping, the limit on attributes per element
 * and the attributes that can hold an address. ExpectInert is the shared check for input that
 * could run. SanitizeHtml keeps no state that the tests need to set up, so they can run in any
 * order.
 */
#include "core/xml/htmlsanitizer.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "core/text/texthelpers.h"

namespace {

// tolower is undefined for negative values, and bytes of UTF-8 text can be negative as plain char,
// hence the unsigned parameter.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Nothing of a script may be left anywhere in the output, in any letter case.
void ExpectInert(const std::string& out, const std::string& input) {
    // The whole output is searched, visible text included. An input whose harmless text spells out
    // one of these words would fail as well, so new cases have to avoid that.
    const std::string lower = Lower(out);
    for (const char* bad :
         {"<script", "javascript:", "vbscript:", "onerror", "onload", "onclick", "onmouseover",
          "<iframe", "<object", "<embed", "<form", "<frame", "<svg", "<style", "<meta", "<base",
          "<link", "expression(", "data:text"}) {
        EXPECT_EQ(lower.find(bad), std::string::npos)
            << "'" << bad << "' survived in: " << out << "\n  from: " << input;
    }
}

}  // namespace

// Output follows one form: attribute values in double quotes, "<" and ">" in text escaped, quotes
// in text left alone, and &nbsp; written as the two bytes C2 A0. That expected text is split into
// two literals because the hex escape would otherwise take in the "c" that follows.
TEST(HtmlSanitizer, KeepsOrdinaryFormattingLinksImagesAndTables) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain text", "plain text"},
        {"<b>a&amp;b</b> \"quoted\" 'single'", "<b>a&amp;b</b> \"quoted\" 'single'"},
        {"<p align=\"center\">段落<br>下一行</p>", "<p align=\"center\">段落<br>下一行</p>"},
        {"<a href=\"http://example.org/x?a=1&amp;b=2\" target=\"_blank\">链接</a>",
         "<a href=\"http://example.org/x?a=1&amp;b=2\" target=\"_blank\">链接</a>"},
        {"<a href='/relative/page.html'>rel</a>", "<a href=\"/relative/page.html\">rel</a>"},
        {"<img src=\"https://example.org/p.png\" alt=\"图\" width=\"10\">",
         "<img src=\"https://example.org/p.png\" alt=\"图\" width=\"10\">"},
        {"<table border=\"1\"><tr><td colspan=\"2\">x</td></tr></table>",
         "<table border=\"1\"><tr><td colspan=\"2\">x</td></tr></table>"},
        {"<ul><li>一</li><li>二</li></ul>", "<ul><li>一</li><li>二</li></ul>"},
        {"<font color=\"red\" face=\"宋体\">红</font>",
         "<font color=\"red\" face=\"宋体\">红</font>"},
        {"<span style=\"color: blue; font-weight: bold\">s</span>",
         "<span style=\"color: blue; font-weight: bold\">s</span>"},
        {"a &lt; b &nbsp;c",
         "a &lt; b \xC2\xA0"
         "c"},
        {"1 < 2 and 3 > 2", "1 &lt; 2 and 3 &gt; 2"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SanitizeHtml(c.in), c.out) << c.in;
}

// The table asks only that nothing of a script is left, not what exactly remains. Several
// addresses hide their scheme behind a tab, a leading blank or character references. They are
// caught only when the value is judged as the parser resolves it, not as it was typed.
TEST(HtmlSanitizer, RemovesEverythingThatRuns) {
    const char* hostile[] = {
        "<script>alert(1)</script>after",
        "<SCRIPT SRC=//evil/x.js></SCRIPT>",
        "<img src=x onerror=alert(1)>",
        "<img src=\"javascript:alert(1)\">",
        "<a href=\"javascript:alert(1)\">x</a>",
        "<a href=\"JaVaScRiPt:alert(1)\">x</a>",
        "<a href=\"java\tscript:alert(1)\">x</a>",
        "<a href=\" &#14; javascript:alert(1)\">x</a>",
        "<a href=\"&#106;&#97;&#118;&#97;&#115;&#99;&#114;&#105;&#112;&#116;&#58;alert(1)\">x</a>",
        "<a href=\"vbscript:msgbox(1)\">x</a>",
        "<a href=\"data:text/html,<script>alert(1)</script>\">x</a>",
        "<img src=\"data:image/svg+xml,<svg onload=alert(1)>\">",
        "<body onload=alert(1)>text</body>",
        "<div onmouseover=\"alert(1)\">hover</div>",
        "<iframe src=\"http://evil/\"></iframe>",
        "<frameset><frame src=x></frameset>",
        "<object data=x></object><embed src=x>",
        "<form action=http://evil><input name=a><button>go</button></form>",
        "<svg><script>alert(1)</script></svg>",
        "<math><mtext><script>alert(1)</script></mtext></math>",
        "<style>body{background:url(javascript:alert(1))}</style>",
        "<div style=\"width: expression(alert(1))\">e</div>",
        "<div style=\"background:url('javascript:alert(1)')\">u</div>",
        "<div style=\"xss:ex/**/pression(alert(1))\">c</div>",
        "<meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">",
        "<base href=\"javascript:alert(1)//\">",
        "<link rel=stylesheet href=\"http://evil/x.css\">",
        "<!--[if IE]><script>alert(1)</script><![endif]-->",
        "<textarea></textarea><script>alert(1)</script>",
        "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>",
        "<scr<script>ipt>alert(1)</script>",
        "<<script>script>alert(1)<</script>/script>",
        "<a href=\"javascript&colon;alert(1)\">x</a>",
        "<isindex action=javascript:alert(1) type=image>",
        "<xmp><script>alert(1)</script></xmp>",
        "</body></html><script>alert(1)</script>",
        "<plaintext><script>alert(1)</script>",
        "<video><source onerror=\"alert(1)\"></video>",
    };
    // The input is passed along only so that a failure can show where the output came from.
    for (const char* in : hostile) ExpectInert(SanitizeHtml(in), in);

    // The harmless parts around a removed piece stay.
    EXPECT_EQ(SanitizeHtml("<p>前<script>alert(1)</script>后</p>"), "<p>前后</p>");
    // Only the handler goes; the element and its title stay. In the same way a link with a refused
    // address keeps its tag and text and loses just the href. A script element, in contrast, is
    // dropped together with its content.
    EXPECT_EQ(SanitizeHtml("<div onclick=\"x()\" title=\"t\">d</div>"), "<div title=\"t\">d</div>");
    EXPECT_EQ(SanitizeHtml("<a href=\"javascript:x()\">文字</a>"), "<a>文字</a>");
    // Unknown wrappers lose their tags, not their text.
    EXPECT_EQ(SanitizeHtml("<custom-tag>内容</custom-tag>"), "内容");
    // Ids and names could shadow the page's own elements and globals.
    EXPECT_EQ(SanitizeHtml("<span id=\"qv-link\" name=\"external\">x</span>"), "<span>x</span>");
}

// Embedded data is accepted in one place, a picture's src, and only for raster formats. SVG is a
// document format that can hold scripts, so it is refused even there, and a link may not point to
// embedded data even when it is a PNG.
TEST(HtmlSanitizer, PictureDataOnlyForRasterImages) {
    EXPECT_EQ(SanitizeHtml("<img src=\"data:image/png;base64,iVBORw0KGgo=\">"),
              "<img src=\"data:image/png;base64,iVBORw0KGgo=\">");
    EXPECT_EQ(SanitizeHtml("<img src=\"data:image/svg+xml;base64,PHN2Zz4=\">"), "<img>");
    EXPECT_EQ(SanitizeHtml("<a href=\"data:image/png;base64,iVBORw0KGgo=\">x</a>"), "<a>x</a>");
}

TEST(HtmlSanitizer, OutputIsWellFormedHtml) {
    // Broken mark-up comes back balanced, and attribute values cannot break
    // out of their quotes.
    const std::string out =
        SanitizeHtml("<b><i>unclosed <a href='http://x/?q=\"><script>'>t</a> <p>tail");
    // The address is in single quotes, so the double quote, the brackets and "script" all belong
    // to its value. Written back in double quotes they must be escaped, which turns "<script" into
    // "&lt;script" and lets this check pass. The paragraph also closes the open i and b before it
    // starts.
    ExpectInert(out, "unbalanced");
    EXPECT_EQ(out,
              "<b><i>unclosed <a href=\"http://x/?q=&quot;&gt;&lt;script&gt;\">t</a> </i></b>"
              "<p>tail</p>");
}

// Schemes are an allow list, and an address without one counts as relative and passes. A colon
// after "?" does not end a scheme, so "?a=b:c" is fine, while "C:" at the start of a Windows path
// is read as an unknown scheme and refused. Blanks and control characters in or before the scheme
// do not hide it.
TEST(HtmlSanitizer, LinkAddresses) {
    struct Case {
        const char* url;
        bool safe;
    } cases[] = {
        {"http://example.org/", true},
        {"HTTPS://example.org/", true},
        {"ftp://example.org/f", true},
        {"mailto:a@b.c", true},
        {"news:comp.lang", true},
        {"/local/path", true},
        {"page.html#part", true},
        {"?a=b:c", true},
        {"", true},
        {"javascript:alert(1)", false},
        {" JAVASCRIPT:alert(1)", false},
        {"java\nscript:alert(1)", false},
        {"\x01javascript:alert(1)", false},
        {"vbscript:x", false},
        {"data:text/html;base64,PHNjcmlwdD4=", false},
        {"file:///etc/passwd", false},
        {"C:\\Windows\\notepad.exe", false},
        {"qv-internal://page", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeLinkUrl(c.url), c.safe) << c.url;
        // A refused address becomes the empty string and an accepted one comes back unchanged. An
        // empty result therefore does not tell a refusal from an empty input.
        EXPECT_EQ(SafeLinkUrl(c.url), c.safe ? std::string(c.url) : std::string()) << c.url;
    }
}

// An HTML title as the text a browser shows of it: the text of Atom titles
// of type "html".
TEST(HtmlSanitizer, HtmlToPlainTextKeepsWhatIsShown) {
    // Character references are decoded exactly once: "&amp;amp;" becomes "&amp;", not "&". The
    // content of script and style is dropped because a browser does not show it. Runs of blanks
    // and line ends shrink to one blank and the ends are trimmed, but a no-break space is a
    // character of its own and stays beside an ordinary blank.
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"<b>Bold</b> &amp;amp; more", "Bold &amp; more"},
        {"<b>Bold</b> &amp; more", "Bold & more"},
        {"x &lt;y&gt; &#8211; &nbsp;z", "x <y> \u2013 \u00A0z"},
        {"a<script>alert(1)</script>b<style>p{}</style>c", "abc"},
        {"  one\n\t two  ", "one two"},
        {"<p>unclosed <i>tags", "unclosed tags"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlToPlainText(c.html), c.text) << c.html;
}

// Both kinds of quote are escaped, so the result fits an attribute quoted either way. Characters
// outside ASCII pass through as they are.
TEST(HtmlSanitizer, EscapesTextForElementsAndAttributes) {
    EXPECT_EQ(EscapeMarkupAttribute("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    EXPECT_EQ(EscapeMarkupAttribute("中文"), "中文");
}

// Styles keep allowed properties with plain values only: escapes, functions
// other than rgb()/rgba() and positioning go, whatever else the rule holds.
TEST(HtmlSanitizer, StylesAreAnAllowList) {
    // Each declaration is judged by itself and dropped whole: "color: red" survives beside a
    // refused background-image, but "rgb(1,2,3) url(x)" loses its color as well. What stays is
    // rewritten, so "COLOR:Red;;margin : 0 auto ;" becomes "color: Red; margin: 0 auto", with the
    // name in lower case and the value's case kept.
    struct Case {
        const char* style;
        const char* kept;  // "" drops the attribute
    } cases[] = {
        {"color: blue; font-weight: bold", "color: blue; font-weight: bold"},
        {"COLOR:Red;;margin : 0 auto ;", "color: Red; margin: 0 auto"},
        {"color: rgb(10, 20, 30); background-color: rgba(0,0,0,.5)",
         "color: rgb(10, 20, 30); background-color: rgba(0,0,0,.5)"},
        {"background: u\\72l(http://evil/x.png)", ""},
        {"background-color: \\75\\72\\6c(http://evil/x.png)", ""},
        {"color: red; background-image: url(http://evil/x.png)", "color: red"},
        {"position: fixed; z-index: 99999; top: 0; left: 0; width: 100%", "width: 100%"},
        {"position:absolute", ""},
        {"width: expression(alert(1))", ""},
        {"color: rgb(1,2,3) url(x)", ""},
        {"font-family: 'Times New Roman', serif", "font-family: 'Times New Roman', serif"},
        {"color: red /* */", ""},
        {"-moz-binding: x; behavior: y", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const std::string out =
            SanitizeHtml(std::string("<span style=\"") + c.style + "\">s</span>");
        const std::string kept = c.kept;
        // When no declaration is left the style attribute goes too, rather than staying empty. The
        // expected value is escaped here because the filter writes the quotes around 'Times New
        // Roman' as character references.
        EXPECT_EQ(out, kept.empty()
                           ? "<span>s</span>"
                           : "<span style=\"" + EscapeMarkupAttribute(kept) + "\">s</span>");
        // Filtering the output again must change nothing. A second pass that escaped the
        // references once more, or wrote the style differently, would show here.
        EXPECT_EQ(SanitizeHtml(out), out);
    }
}

// An element keeps its first 64 attributes: 60,000 of them (one title held
// 1.2 MB of them) cost no more than their length.
TEST(HtmlSanitizer, AttributesPerElementAreCapped) {
    // Puts junk attributes a0, a1 and so on between the two given ones, so the number decides at
    // which position the last one stands.
    auto element = [](const std::string& first, int junk, const std::string& last) {
        std::string e = "<span " + first;
        for (int i = 0; i < junk; ++i) e += " a" + std::to_string(i) + "=\"v\"";
        return e + " " + last + ">x</span>";
    };
    // The title comes first and is kept, however many attributes follow it.
    EXPECT_EQ(SanitizeHtml(element("title=\"t\"", 60000, "")), "<span title=\"t\">x</span>");
    // Attributes that the filter would drop anyway still count towards the limit. After 63 of them
    // the title is number 64 and stays; in the next line it is number 65 and is lost.
    EXPECT_EQ(SanitizeHtml(element("", 63, "title='t'")), "<span title=\"t\">x</span>");
    EXPECT_EQ(SanitizeHtml(element("", 64, "title=t")), "<span>x</span>");
    // Quoted values may hold what ends a tag elsewhere.
    EXPECT_EQ(SanitizeHtml("<a title=\"a > b\" href='/x'>l</a>"),
              "<a title=\"a &gt; b\" href=\"/x\">l</a>");
}

// Every attribute that HTML reads as an address, on the elements that carry
// it (and on elements the filter keeps, where a page could still read one):
// a script address never survives on any of them, and an ordinary web
// address stays exactly where the filter keeps addresses (a link's href, a
// picture's src, a quotation's cite) and nowhere else.
TEST(HtmlSanitizer, EveryAddressAttributeIsCheckedOrDropped) {
    const struct {
        const char* element;
        const char* attribute;
        bool kept;  // an http address stays
    } cases[] = {
        {"a", "href", true},
        {"img", "src", true},
        {"blockquote", "cite", true},
        {"q", "cite", true},
        {"del", "cite", true},
        {"ins", "cite", true},
        {"a", "ping", false},
        {"img", "srcset", false},
        {"img", "longdesc", false},
        {"img", "lowsrc", false},
        {"img", "dynsrc", false},
        {"img", "usemap", false},
        {"table", "background", false},
        {"td", "background", false},
        {"th", "background", false},
        {"tr", "background", false},
        {"div", "background", false},
        {"span", "src", false},
        {"p", "href", false},
        {"div", "cite", false},
        {"a", "xlink:href", false},
        {"body", "background", false},
        {"area", "href", false},
        {"input", "src", false},
        {"input", "formaction", false},
        {"button", "formaction", false},
        {"form", "action", false},
        {"video", "poster", false},
        {"video", "src", false},
        {"audio", "src", false},
        {"source", "src", false},
        {"track", "src", false},
        {"iframe", "src", false},
        {"frame", "src", false},
        {"embed", "src", false},
        {"object", "data", false},
        {"object", "codebase", false},
        {"applet", "codebase", false},
        {"script", "src", false},
        {"link", "href", false},
        {"base", "href", false},
        {"html", "manifest", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.attribute);
        // Builds for example <a href="...">text</a>after. The word after the closing tag shows
        // later whether the filter swallowed more than the element.
        auto fragment = [&](const std::string& value) {
            return std::string("<") + c.element + " " + c.attribute + "=\"" + value + "\">text</" +
                   c.element + ">after";
        };
        for (const char* hostile :
             {"javascript:alert(1)", " JaVaScRiPt:alert(1)", "java&#x09;script:alert(1)",
              "vbscript:msgbox(1)", "data:text/html;base64,PHNjcmlwdD4="}) {
            const std::string out = SanitizeHtml(fragment(hostile));
            ExpectInert(out, fragment(hostile));
            // Stricter than ExpectInert, which looks for "<script" and a few schemes: here no
            // trace of the word may be left, not even in an element name or a broken-up scheme.
            EXPECT_EQ(Lower(out).find("script"), std::string::npos) << out;
            // Catches the rest of a data address whose beginning alone was cut off.
            EXPECT_EQ(Lower(out).find("base64"), std::string::npos) << out;
        }
        // The ampersand is already written as &amp; because the filter writes it that way, so the
        // same text can be searched for in the output.
        const std::string address = "http://example.org/page?a=1&amp;b=2";
        const std::string out = SanitizeHtml(fragment(address));
        // Checks both directions at once: a kept address must stand complete under its own
        // attribute name, and a dropped one must not.
        EXPECT_EQ(out.find(std::string(c.attribute) + "=\"" + address + "\"") != std::string::npos,
                  c.kept)
            << out;
        // The search above covers only the original attribute. This one makes sure that a dropped
        // address has not turned up in another attribute or in the text.
        if (!c.kept) {
            EXPECT_EQ(out.find("example.org"), std::string::npos) << out;
        }
        EXPECT_NE(out.find("after"), std::string::npos) << "the text after it stays: " << out;
    }
}
