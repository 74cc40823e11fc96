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
#include <string_view>

#include "core/text/texthelpers.h"
#include "platform/codepage.h"

namespace {

// Deeper mark-up than this is cut off (the parser limits it too).
constexpr int kMaxDepth = 200;
// Attributes an element keeps; the parser looks for duplicates among all of
// an element's attributes, so thousands of them cost quadratic time.
constexpr size_t kMaxAttributes = 64;
// The most of a fragment that is read; stored descriptions are far shorter.
constexpr size_t kMaxInputBytes = size_t{256} << 10;

bool IsTagBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The fragment with every start tag cut to its first kMaxAttributes
// attributes, read the way an HTML tokenizer reads them (names, "=", quoted
// or bare values). Whatever this keeps is parsed and filtered as usual, so a
// reading that differs from the parser's can only lose text, never let any
// through.
std::string CapAttributes(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const size_t lt = in.find('<', i);
        if (lt == std::string_view::npos || lt + 1 >= in.size() ||
            !std::isalpha(static_cast<unsigned char>(in[lt + 1]))) {
            const size_t stop = lt == std::string_view::npos ? in.size() : lt + 1;
            out.append(in.substr(i, stop - i));
            i = stop;
            continue;
        }
        size_t p = lt + 1;
        while (p < in.size() && !IsTagBlank(in[p]) && in[p] != '>' && in[p] != '/') ++p;
        out.append(in.substr(i, p - i));
        size_t count = 0;
        while (p < in.size() && in[p] != '>') {
            const size_t start = p;
            while (p < in.size() && (IsTagBlank(in[p]) || in[p] == '/')) ++p;
            while (p < in.size() && !IsTagBlank(in[p]) && in[p] != '>' && in[p] != '/' &&
                   in[p] != '=')
                ++p;
            size_t q = p;
            while (q < in.size() && IsTagBlank(in[q])) ++q;
            if (q < in.size() && in[q] == '=') {
                ++q;
                while (q < in.size() && IsTagBlank(in[q])) ++q;
                if (q < in.size() && (in[q] == '"' || in[q] == '\'')) {
                    const size_t close = in.find(in[q], q + 1);
                    q = close == std::string_view::npos ? in.size() : close + 1;
                } else {
                    while (q < in.size() && !IsTagBlank(in[q]) && in[q] != '>') ++q;
                }
                p = q;
            }
            if (p == start) {
                ++p;  // a stray "=" or the like: step over it
            }
            if (++count <= kMaxAttributes) out.append(in.substr(start, p - start));
        }
        i = p;
    }
    return out;
}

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

// Inline styles keep their formatting and nothing else: properties of an
// allow-list (nothing that positions a box over the page), and values
// without escapes or functions other than rgb() and rgba(), so that nothing
// can load, run or hide a keyword from this check.
bool IsAllowedStyleProperty(const std::string& p) {
    static const std::set<std::string> names = {"color",
                                                "background-color",
                                                "font",
                                                "font-family",
                                                "font-size",
                                                "font-style",
                                                "font-weight",
                                                "font-variant",
                                                "text-align",
                                                "text-decoration",
                                                "text-indent",
                                                "text-transform",
                                                "line-height",
                                                "letter-spacing",
                                                "word-spacing",
                                                "white-space",
                                                "vertical-align",
                                                "direction",
                                                "width",
                                                "height",
                                                "max-width",
                                                "min-width",
                                                "max-height",
                                                "min-height",
                                                "float",
                                                "clear",
                                                "display",
                                                "list-style-type",
                                                "border",
                                                "border-top",
                                                "border-right",
                                                "border-bottom",
                                                "border-left",
                                                "border-color",
                                                "border-style",
                                                "border-width",
                                                "border-collapse",
                                                "margin",
                                                "margin-top",
                                                "margin-right",
                                                "margin-bottom",
                                                "margin-left",
                                                "padding",
                                                "padding-top",
                                                "padding-right",
                                                "padding-bottom",
                                                "padding-left",
                                                "overflow-wrap",
                                                "word-wrap",
                                                "word-break"};
    return names.count(p) > 0;
}

bool IsAllowedStyleValue(const std::string& lower) {
    if (lower.empty()) return false;
    for (size_t i = 0; i < lower.size(); ++i) {
        const unsigned char c = lower[i];
        if (c == '\\' || c == '<' || c == '>' || c == '@' || c == '{' || c == '}' || c < 0x20 ||
            c == 0x7F || c == ')' || c == ':')
            return false;
        if (c == '/' && i + 1 < lower.size() && lower[i + 1] == '*') return false;
        if (c != '(') continue;
        // Only a colour function, holding numbers.
        const bool rgb = (i >= 3 && lower.compare(i - 3, 3, "rgb") == 0) ||
                         (i >= 4 && lower.compare(i - 4, 4, "rgba") == 0);
        if (!rgb) return false;
        const size_t close = lower.find(')', i);
        if (close == std::string::npos) return false;
        for (size_t k = i + 1; k < close; ++k)
            if (!std::isdigit(static_cast<unsigned char>(lower[k])) &&
                std::string_view(" ,.%").find(lower[k]) == std::string_view::npos)
                return false;
        i = close;
    }
    return true;
}

std::string TrimBlanks(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r\n\f");
    if (b == std::string_view::npos) return std::string();
    return std::string(s.substr(b, s.find_last_not_of(" \t\r\n\f") - b + 1));
}

// The allowed declarations of a style attribute, as "name: value; ..."; ""
// when none is left.
std::string FilterStyle(std::string_view style) {
    std::string out;
    size_t start = 0;
    while (start <= style.size()) {
        size_t end = style.find(';', start);
        if (end == std::string_view::npos) end = style.size();
        const std::string_view decl = style.substr(start, end - start);
        start = end + 1;
        const size_t colon = decl.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = Lower(TrimBlanks(decl.substr(0, colon)));
        const std::string value = TrimBlanks(decl.substr(colon + 1));
        if (!IsAllowedStyleProperty(name) || !IsAllowedStyleValue(Lower(value))) continue;
        if (!out.empty()) out += "; ";
        out += name + ": " + value;
    }
    return out;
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
            value = FilterStyle(value);
            if (value.empty()) continue;
        } else if (attr == "target") {
            const std::string t = Lower(value);
            if (t != "_blank" && t != "_self" && t != "_top" && t != "_parent") continue;
        }
        out += ' ';
        out += attr;
        out += "=\"";
        AppendEscapedMarkup(out, value, true);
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
                    AppendEscapedMarkup(out, reinterpret_cast<const char*>(n->content), false);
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

// The fragment parsed as a browser would, inside a page of its own so that
// the parser never takes any of it for page head content; nullptr when the
// parser gives nothing.
htmlDocPtr ParseFragment(std::string_view html) {
    std::string page =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=utf-8\"></head><body>";
    // The parser would copy bytes that are no UTF-8 into the output.
    std::string fragment = CapAttributes(IsValidUtf8(html) ? std::string(html) : ToValidUtf8(html));
    if (fragment.size() > kMaxInputBytes) {
        size_t cut = kMaxInputBytes;
        while (cut > 0 && (static_cast<unsigned char>(fragment[cut]) & 0xC0) == 0x80) --cut;
        fragment.resize(cut);
    }
    page += fragment;
    page += "</body></html>";
    xmlGenericErrorFunc previous = xmlGenericError;
    void* previousContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, SilentHtmlError);
    htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    xmlSetGenericErrorFunc(previousContext, previous);
    return doc;
}

// One pass: the fragment parsed, written out again with only what is
// allowed.
std::string SanitizeOnce(std::string_view html) {
    htmlDocPtr doc = ParseFragment(html);
    if (!doc) return std::string();
    std::string out;
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (const xmlNode* body = FindChild(root, "body")) WriteChildren(body, out, 0);
    xmlFreeDoc(doc);
    return out;
}

// The text a browser shows of the children, without that of the dropped
// elements (scripts, styles, ...).
void AppendShownText(const xmlNode* parent, std::string& out, int depth) {
    if (depth > kMaxDepth) return;
    for (const xmlNode* n = parent->children; n; n = n->next) {
        if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content) {
            out += reinterpret_cast<const char*>(n->content);
        } else if (n->type == XML_ELEMENT_NODE && n->name &&
                   !DroppedElements().count(Lower(reinterpret_cast<const char*>(n->name)))) {
            AppendShownText(n, out, depth + 1);
        }
    }
}

}  // namespace

std::string SanitizeHtml(std::string_view html) {
    if (html.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::string(html);
    // The parser repairs mark-up (an item inside an item, a paragraph inside
    // a paragraph) in ways its own output does not always survive unchanged,
    // so the result is passed again until it stands: what a page holds is
    // then exactly what the browser makes of it.
    std::string out = SanitizeOnce(html);
    for (int pass = 0; pass < 4; ++pass) {
        std::string again = SanitizeOnce(out);
        if (again == out) break;
        out.swap(again);
    }
    return out;
}

std::string HtmlToPlainText(std::string_view html) {
    if (html.find_first_of("<&") == std::string_view::npos) return CollapseBlanks(html);
    htmlDocPtr doc = ParseFragment(html);
    if (!doc) return std::string();
    std::string text;
    if (const xmlNode* body = FindChild(xmlDocGetRootElement(doc), "body"))
        AppendShownText(body, text, 0);
    xmlFreeDoc(doc);
    return CollapseBlanks(text);
}

bool IsSafeLinkUrl(std::string_view url) {
    const std::string scheme = SchemeOf(Compact(url));
    return scheme.empty() || scheme == "http" || scheme == "https" || scheme == "ftp" ||
           scheme == "mailto" || scheme == "news";
}

std::string SafeLinkUrl(std::string_view url) {
    return IsSafeLinkUrl(url) ? std::string(url) : std::string();
}
