// The allow-list filter for feed texts: libxml2's HTML parser reads the
// fragment as a browser would (entities decoded, broken mark-up repaired), and
// the tree is written out again with only what is allowed.
#include "core/xml/htmlsanitizer.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "platform/codepage.h"

namespace {

// Deeper mark-up than this is cut off (the parser limits it too).
constexpr int kMaxDepth = 200;

const std::set<std::string>& AllowedElements() {
    static const std::set<std::string> names = {
        "a",      "abbr",  "acronym", "address", "b",          "big",    "blockquote", "br",
        "center", "cite",  "code",    "col",     "colgroup",   "dd",     "del",        "dfn",
        "div",    "dl",    "dt",      "em",      "figcaption", "figure", "font",       "h1",
        "h2",     "h3",    "h4",      "h5",      "h6",         "hr",     "i",          "img",
        "ins",    "kbd",   "li",      "ol",      "p",          "pre",    "q",          "s",
        "samp",   "small", "span",    "strike",  "strong",     "sub",    "sup",        "table",
        "tbody",  "td",    "tfoot",   "th",      "thead",      "tr",     "tt",         "u",
        "ul",     "var",   "caption", "wbr",     "nobr"};
    return names;
}

// Elements that go with their whole content: anything that runs, loads
// another document, takes input, or belongs in a page head.
const std::set<std::string>& DroppedElements() {
    static const std::set<std::string> names = {
        "script",   "style",  "iframe",   "frame",    "frameset",  "noframes", "object",
        "embed",    "applet", "param",    "form",     "input",     "button",   "select",
        "textarea", "option", "optgroup", "datalist", "keygen",    "output",   "noscript",
        "template", "svg",    "math",     "link",     "meta",      "base",     "title",
        "head",     "xml",    "canvas",   "audio",    "video",     "source",   "track",
        "bgsound",  "dialog", "portal",   "slot",     "plaintext", "isindex",  "layer",
        "ilayer",   "xss"};
    return names;
}

const std::set<std::string>& VoidElements() {
    static const std::set<std::string> names = {"br", "hr", "img", "col", "wbr"};
    return names;
}

// Attributes every allowed element may keep.
const std::set<std::string>& CommonAttributes() {
    static const std::set<std::string> names = {"title", "lang", "dir", "align", "style"};
    return names;
}

bool ElementAttribute(const std::string& element, const std::string& attr) {
    static const std::set<std::string> kA = {"href", "target"};
    static const std::set<std::string> kImg = {"src",    "alt",    "width", "height",
                                               "border", "hspace", "vspace"};
    static const std::set<std::string> kFont = {"color", "face", "size"};
    static const std::set<std::string> kTable = {"width",       "border",  "cellpadding",
                                                 "cellspacing", "bgcolor", "summary"};
    static const std::set<std::string> kCell = {"width",  "height",  "colspan", "rowspan",
                                                "valign", "bgcolor", "nowrap"};
    static const std::set<std::string> kRow = {"valign", "bgcolor"};
    static const std::set<std::string> kCol = {"span", "width", "valign"};
    static const std::set<std::string> kCite = {"cite"};
    static const std::set<std::string> kList = {"start", "type", "value"};
    static const std::set<std::string> kHr = {"size", "width", "noshade", "color"};
    const std::set<std::string>* set = nullptr;
    if (element == "a")
        set = &kA;
    else if (element == "img")
        set = &kImg;
    else if (element == "font")
        set = &kFont;
    else if (element == "table")
        set = &kTable;
    else if (element == "td" || element == "th")
        set = &kCell;
    else if (element == "tr" || element == "tbody" || element == "thead" || element == "tfoot")
        set = &kRow;
    else if (element == "col" || element == "colgroup")
        set = &kCol;
    else if (element == "blockquote" || element == "q" || element == "del" || element == "ins")
        set = &kCite;
    else if (element == "ol" || element == "ul" || element == "li")
        set = &kList;
    else if (element == "hr")
        set = &kHr;
    return set && set->count(attr) > 0;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// What a browser sees of an address when it looks for the scheme: tabs and
// line breaks anywhere are dropped, as are blanks and control characters.
std::string Compact(std::string_view url) {
    std::string out;
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) continue;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The scheme of an address in lower case; "" for a relative one.
std::string SchemeOf(const std::string& compact) {
    const size_t colon = compact.find(':');
    if (colon == std::string::npos || colon == 0) return std::string();
    const size_t stop = compact.find_first_of("/?#");
    if (stop != std::string::npos && stop < colon) return std::string();
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = compact[i];
        const bool ok =
            std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        // Not a scheme name: a browser would not take it as one either, but
        // an address this odd has no place in a link.
        if (!ok) return "invalid";
    }
    return Lower(compact.substr(0, colon));
}

// Pictures written into the page itself; SVG is left out, since it may
// carry script of its own.
bool IsSafeImageData(const std::string& compact) {
    const std::string lower = Lower(compact);
    for (const char* type : {"data:image/png;", "data:image/gif;", "data:image/jpeg;",
                             "data:image/jpg;", "data:image/webp;", "data:image/bmp;"}) {
        if (lower.rfind(type, 0) == 0) return true;
    }
    return false;
}

// Inline styles keep their formatting, but nothing that runs or loads.
bool IsSafeStyle(std::string_view style) {
    std::string lower;
    for (unsigned char c : style) {
        if (c == '\\' || c <= 0x20) continue;  // escapes and blanks split no keyword
        lower.push_back(static_cast<char>(std::tolower(c)));
    }
    for (const char* bad : {"expression", "javascript", "vbscript", "behavior", "binding", "url(",
                            "@import", "/*", "image-set", "image("}) {
        if (lower.find(bad) != std::string::npos) return false;
    }
    return true;
}

void AppendEscaped(std::string& out, const char* text, bool attribute) {
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                if (attribute) {
                    out += "&quot;";
                    break;
                }
                out += '"';
                break;
            case '\'':
                if (attribute) {
                    out += "&#39;";
                    break;
                }
                out += '\'';
                break;
            default:
                out += *p;
        }
    }
}

void WriteChildren(const xmlNode* parent, std::string& out, int depth);

void WriteElement(const xmlNode* node, std::string& out, int depth) {
    const std::string name = Lower(reinterpret_cast<const char*>(node->name));
    if (DroppedElements().count(name)) return;
    if (!AllowedElements().count(name)) {
        // An unknown or unwanted wrapper: its text stays.
        WriteChildren(node, out, depth + 1);
        return;
    }
    out += '<';
    out += name;
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (!a->name || a->ns) continue;
        const std::string attr = Lower(reinterpret_cast<const char*>(a->name));
        if (!CommonAttributes().count(attr) && !ElementAttribute(name, attr)) continue;
        xmlChar* raw = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
        std::string value = raw ? reinterpret_cast<const char*>(raw) : "";
        xmlFree(raw);
        if (attr == "href" || attr == "cite") {
            if (!IsSafeLinkUrl(value)) continue;
        } else if (attr == "src") {
            if (!IsSafeLinkUrl(value) && !IsSafeImageData(Compact(value))) continue;
        } else if (attr == "style") {
            if (!IsSafeStyle(value)) continue;
        } else if (attr == "target") {
            const std::string t = Lower(value);
            if (t != "_blank" && t != "_self" && t != "_top" && t != "_parent") continue;
        }
        out += ' ';
        out += attr;
        out += "=\"";
        AppendEscaped(out, value.c_str(), true);
        out += '"';
    }
    out += '>';
    if (VoidElements().count(name)) return;
    WriteChildren(node, out, depth + 1);
    out += "</";
    out += name;
    out += '>';
}

void WriteChildren(const xmlNode* parent, std::string& out, int depth) {
    if (depth > kMaxDepth) return;
    for (const xmlNode* n = parent->children; n; n = n->next) {
        switch (n->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (n->content)
                    AppendEscaped(out, reinterpret_cast<const char*>(n->content), false);
                break;
            case XML_ELEMENT_NODE:
                WriteElement(n, out, depth);
                break;
            default:  // comments, processing instructions, entity leftovers
                break;
        }
    }
}

const xmlNode* FindChild(const xmlNode* parent, const char* name) {
    for (const xmlNode* n = parent ? parent->children : nullptr; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && n->name &&
            strcasecmp(reinterpret_cast<const char*>(n->name), name) == 0)
            return n;
    }
    return nullptr;
}

void SilentHtmlError(void*, const char*, ...) {}

}  // namespace

std::string SanitizeHtml(std::string_view html) {
    if (html.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::string(html);
    // The fragment goes into a body of its own, so that the parser never
    // takes any of it for page head content.
    std::string page =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=utf-8\"></head><body>";
    // The parser would copy bytes that are no UTF-8 into the output.
    if (IsValidUtf8(html))
        page.append(html);
    else
        page += ToValidUtf8(html);
    page += "</body></html>";
    xmlGenericErrorFunc previous = xmlGenericError;
    void* previousContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, SilentHtmlError);
    htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    xmlSetGenericErrorFunc(previousContext, previous);
    if (!doc) return std::string();
    std::string out;
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (const xmlNode* body = FindChild(root, "body")) WriteChildren(body, out, 0);
    xmlFreeDoc(doc);
    return out;
}

bool IsSafeLinkUrl(std::string_view url) {
    const std::string scheme = SchemeOf(Compact(url));
    return scheme.empty() || scheme == "http" || scheme == "https" || scheme == "ftp" ||
           scheme == "mailto" || scheme == "news";
}

std::string SafeLinkUrl(std::string_view url) {
    return IsSafeLinkUrl(url) ? std::string(url) : std::string();
}

std::string EscapeHtmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const std::string copy(text);
    AppendEscaped(out, copy.c_str(), true);
    return out;
}
