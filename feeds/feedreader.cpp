#include "feeds/feedreader.h"

#include <libxml/tree.h>
#include <libxml/uri.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dates/datetime.h"
#include "core/dates/feeddate.h"
#include "core/text/texthelpers.h"
#include "core/text/windows1252.h"
#include "core/transport/base64.h"
#include "core/xml/htmlsanitizer.h"
#include "core/xml/xmldocument.h"
#include "core/xml/xmlpath.h"
#include "platform/codepage.h"

namespace {

const char kRdfSyntaxNs[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const char kDublinCoreNs[] = "http://purl.org/dc/elements/1.1/";
const char kRss10Ns[] = "http://purl.org/rss/1.0/";
const char kAtom03Ns[] = "http://purl.org/atom/ns#";
const char kAtom10Ns[] = "http://www.w3.org/2005/atom";  // compared in lower case

const char kEnclosureTemplate[] =
    "<?xml version='1.0' encoding='UTF-16' ?>\r\n"
    "<EXT>\r\n<ENCLOSURES>\r\n"
    "<ENCLOSURE url='' length='' type='' file=''/>\r\n"
    "</ENCLOSURES>\r\n</EXT>";
const char kEnclosureProlog[] = "<?xml version='1.0' encoding='UTF-16'?>\r\n";

enum class FeedFormat { rss2, rdf, atom03, atom10 };

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The value names the namespace itself. A substring test would take the
// RSS 1.0 modules ("http://purl.org/rss/1.0/modules/syndication/"), which
// most RDF feeds declare after the RSS namespace, for RSS 1.0 itself.
bool NamesNamespace(const std::string& lowered, std::string_view ns) {
    const std::string v = Trim(lowered, kLineBlanks);
    if (v == ns) return true;
    return ns.size() > 1 && (ns.back() == '/' || ns.back() == '#') &&
           v == ns.substr(0, ns.size() - 1);
}

// The attribute's local name with ":", or "" for the default declaration.
std::string PrefixOfDeclaration(const std::string& name) {
    if (name == "xmlns") return std::string();
    const size_t colon = name.find(':');
    return (colon == std::string::npos ? name : name.substr(colon + 1)) + ":";
}

// Item fields are read by walking the item's children with the names as
// written, which is what their "./name", "./name/name" and "./name/@attr"
// patterns select; a feed of 50 items needs several hundred lookups, so they
// are not re-parsed as path texts each time.
xmlNode* NextNamed(xmlNode* from, std::string_view qname) {
    for (xmlNode* c = from; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && XmlHasQualifiedName(c, qname)) return c;
    return nullptr;
}

xmlNode* FirstNamed(const xmlNode* parent, std::string_view qname) {
    return parent ? NextNamed(parent->children, qname) : nullptr;
}

xmlAttr* AttributeNamed(const xmlNode* element, std::string_view qname) {
    for (xmlAttr* a = element->properties; a; a = a->next)
        if (XmlHasQualifiedName(reinterpret_cast<const xmlNode*>(a), qname)) return a;
    return nullptr;
}

std::string NodeText(const void* node) {
    return CXmlNode(static_cast<xmlNode*>(const_cast<void*>(node))).text();
}

// "./name/@attr": the attribute of the first such child that has it.
bool ChildAttributeText(const xmlNode* item, std::string_view child, std::string_view attr,
                        std::string& text) {
    for (xmlNode* c = FirstNamed(item, child); c; c = NextNamed(c->next, child)) {
        if (xmlAttr* a = AttributeNamed(c, attr)) {
            text = NodeText(a);
            return true;
        }
    }
    return false;
}

// "./name/sub": the first such grandchild.
xmlNode* GrandChild(const xmlNode* item, std::string_view child, std::string_view sub) {
    for (xmlNode* c = FirstNamed(item, child); c; c = NextNamed(c->next, child))
        if (xmlNode* g = FirstNamed(c, sub)) return g;
    return nullptr;
}

// The first child of the names, in the order given, that exists.
bool ChildText(const xmlNode* item, std::initializer_list<std::string_view> names,
               std::string& text) {
    for (std::string_view name : names) {
        if (xmlNode* c = FirstNamed(item, name)) {
            text = NodeText(c);
            return true;
        }
    }
    return false;
}

// The channel's texts and the list of items are found the same way, from the
// root, for their absolute paths of child steps ("/rss/channel/title", with
// an "@attr" last step); in a channel every such path would test every item.
std::vector<std::string_view> PathSteps(std::string_view path) {
    std::vector<std::string_view> steps;
    size_t start = path.empty() || path[0] != '/' ? 0 : 1;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        steps.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return steps;
}

// The nodes steps[i...] select below parent, in document order; stops at
// the first when `first`.
void CollectBelow(const xmlNode* parent, const std::vector<std::string_view>& steps, size_t i,
                  bool first, std::vector<const xmlNode*>& out) {
    const std::string_view step = steps[i];
    if (!step.empty() && step[0] == '@') {
        if (i + 1 == steps.size())
            if (const xmlAttr* a = AttributeNamed(parent, step.substr(1)))
                out.push_back(reinterpret_cast<const xmlNode*>(a));
        return;
    }
    for (const xmlNode* c = FirstNamed(parent, step); c; c = NextNamed(c->next, step)) {
        if (i + 1 == steps.size())
            out.push_back(c);
        else
            CollectBelow(c, steps, i + 1, first, out);
        if (first && !out.empty()) return;
    }
}

std::vector<const xmlNode*> NodesAtPath(const xmlNode* root, std::string_view path,
                                        bool first = false) {
    std::vector<const xmlNode*> out;
    const std::vector<std::string_view> steps = PathSteps(path);
    if (!root || steps.empty() || !XmlHasQualifiedName(root, steps[0])) return out;
    if (steps.size() == 1)
        out.push_back(root);
    else
        CollectBelow(root, steps, 1, first, out);
    return out;
}

const xmlNode* FirstAtPath(const xmlNode* root, std::string_view path) {
    const std::vector<const xmlNode*> nodes = NodesAtPath(root, path, true);
    return nodes.empty() ? nullptr : nodes.front();
}

// The first pattern that selects a node gives the text.
BOOL FindText(const xmlNode* root, std::initializer_list<std::string> patterns, std::string& text) {
    for (const std::string& p : patterns) {
        if (const xmlNode* n = FirstAtPath(root, p)) {
            text = NodeText(n);
            return TRUE;
        }
    }
    return FALSE;
}

// Atom: the page of a feed or entry is its alternate link, or the link
// without rel; self, replies, edit and enclosure links are other things.
BOOL FindAtomLink(const xmlNode* parent, const std::string& P, std::string& text) {
    const std::string link = P + "link";
    for (xmlNode* l = FirstNamed(parent, link); l; l = NextNamed(l->next, link)) {
        const xmlAttr* relAttr = AttributeNamed(l, "rel");
        if (!relAttr && !P.empty()) relAttr = AttributeNamed(l, P + "rel");
        const std::string rel = relAttr ? Lower(NodeText(relAttr)) : std::string();
        if (!rel.empty() && rel != "alternate" &&
            rel != "http://www.iana.org/assignments/relation/alternate")
            continue;
        const xmlAttr* href = AttributeNamed(l, "href");
        if (!href) href = AttributeNamed(l, P + "href");
        text = href ? NodeText(href) : NodeText(l);
        return TRUE;
    }
    return FALSE;
}

// What an Atom text construct holds, by its type: Atom 1.0 names "text",
// "html" and "xhtml", Atom 0.3 media types. Without a type the text is
// taken as it is (titles as text, bodies as mark-up).
enum class AtomKind { unspecified, text, html, xhtml };

AtomKind AtomKindOf(const xmlNode* node) {
    const xmlAttr* type = AttributeNamed(node, "type");
    if (!type) return AtomKind::unspecified;
    // Parameters after the media type ("text/html;base64") say nothing of
    // the kind.
    std::string t = Lower(Trim(NodeText(type)));
    t = Trim(t.substr(0, t.find(';')));
    if (t == "text" || t == "text/plain") return AtomKind::text;
    if (t == "html" || t == "text/html") return AtomKind::html;
    if (t == "xhtml" || t == "application/xhtml+xml") return AtomKind::xhtml;
    return AtomKind::unspecified;
}

// A text construct may come as base64: Atom 0.3 says so with mode="base64",
// feeds of Atom 1.0 with a type that names it ("text/html;base64"). Its
// decoded bytes.
bool DecodedAtomText(const xmlNode* node, std::string& text) {
    const xmlAttr* mode = AttributeNamed(node, "mode");
    const xmlAttr* type = AttributeNamed(node, "type");
    const bool encoded = (mode && Lower(Trim(NodeText(mode))) == "base64") ||
                         (type && Lower(NodeText(type)).find("base64") != std::string::npos);
    if (!encoded) return false;
    CBase64 base64;
    std::vector<BYTE> bytes;
    text.clear();
    if (base64.Decode(CXmlNode(const_cast<xmlNode*>(node)).text(), bytes))
        text = ToValidUtf8(std::string(bytes.begin(), bytes.end()));
    return true;
}

// A text construct's text, decoded when it comes as base64.
std::string AtomText(const xmlNode* node) {
    std::string text;
    if (!DecodedAtomText(node, text)) text = NodeText(node);
    return text;
}

// An Atom title as plain text: an HTML one without its tags, an XHTML one
// as the text of its mark-up.
std::string AtomPlainText(const xmlNode* node) {
    const AtomKind kind = AtomKindOf(node);
    const std::string text = AtomText(node);
    if (kind == AtomKind::html) return HtmlToPlainText(text);
    if (kind == AtomKind::xhtml) return CollapseBlanks(text);
    return text;
}

// An Atom body as mark-up: "xhtml" content is the mark-up inside the
// wrapping div; "text" content is escaped, so that it shows as written.
std::string AtomContent(const CXmlNode& node) {
    const AtomKind kind = AtomKindOf(node.Raw());
    std::string decoded;
    if (DecodedAtomText(node.Raw(), decoded))
        return kind == AtomKind::text ? EscapeMarkupText(decoded) : decoded;
    if (kind == AtomKind::text) return EscapeMarkupText(node.text());
    if (kind != AtomKind::xhtml) return node.text();
    CXmlNodeList children = node.childNodes();
    CXmlNodeList elements;
    for (const CXmlNode& c : children)
        if (c.IsElement()) elements.push_back(c);
    if (elements.size() == 1 && elements[0].baseName() == "div")
        children = elements[0].childNodes();
    std::string out;
    for (const CXmlNode& c : children) out += c.xml();
    return Trim(out, kLineBlanks);
}

struct CFeedRules {
    FeedFormat format = FeedFormat::rss2;
    std::string P, R, D = "dc:";
    // The feed's own address, which relative addresses are resolved against
    // (after the xml:base of the element and its ancestors).
    std::string address;
    // The names of an item's date elements, the first found deciding.
    std::vector<std::string> dateNames;
    // The path of the item elements from the root.
    std::string itemList;
};

// A reference that names its scheme ("http:", "mailto:", "javascript:")
// stands as written.
bool HasScheme(std::string_view ref) {
    if (ref.empty() || !std::isalpha(static_cast<unsigned char>(ref[0]))) return false;
    for (size_t i = 1; i < ref.size(); ++i) {
        const char c = ref[i];
        if (c == ':') return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// Empty references and ones inside the page ("#top") stay as they are.
bool IsRelativeAddress(std::string_view ref) {
    const size_t first = ref.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return false;
    ref.remove_prefix(first);
    return ref[0] != '#' && !HasScheme(ref);
}

// The reference resolved against the base (RFC 3986); as written when the
// base is empty or either cannot be read as an address.
std::string ResolveAgainst(const std::string& ref, const std::string& base) {
    if (base.empty()) return ref;
    const std::string trimmed = Trim(ref, kLineBlanks);
    xmlChar* uri = xmlBuildURI(BAD_CAST trimmed.c_str(), BAD_CAST base.c_str());
    if (!uri) return ref;
    std::string out = reinterpret_cast<const char*>(uri);
    xmlFree(uri);
    return out;
}

// The base address of an element: its xml:base and its ancestors', resolved
// against the feed's own address.
std::string BaseOf(const xmlNode* node, const CFeedRules& r) {
    if (!node) return r.address;
    xmlChar* base = xmlNodeGetBase(node->doc, node);
    if (!base) return r.address;
    std::string out = reinterpret_cast<const char*>(base);
    xmlFree(base);
    return HasScheme(out) ? out : ResolveAgainst(out, r.address);
}

void ResolveAddress(std::string& ref, const xmlNode* node, const CFeedRules& r) {
    if (IsRelativeAddress(ref)) ref = ResolveAgainst(ref, BaseOf(node, r));
}

bool IsNameOf(std::string_view s, size_t from, size_t to, const char* name) {
    const size_t n = std::strlen(name);
    if (to - from != n) return false;
    for (size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(s[from + k])) != name[k]) return false;
    return true;
}

bool IsMarkupBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Resolves the relative href and src attributes of the HTML body against
// the base of its element. The tags are read as an HTML tokenizer reads
// them; everything else of the text stays as it is. The text is copied only
// when an address changes, once.
void ResolveBodyAddresses(std::string& html, const xmlNode* node, const CFeedRules& r) {
    if (html.find('=') == std::string::npos) return;
    std::string base, out;
    bool haveBase = false;
    size_t copied = 0;
    size_t i = 0;
    while ((i = html.find('<', i)) != std::string::npos) {
        size_t p = i + 1;
        i = p;
        if (p >= html.size() || !std::isalpha(static_cast<unsigned char>(html[p]))) continue;
        while (p < html.size() && !IsMarkupBlank(html[p]) && html[p] != '>' && html[p] != '/') ++p;
        while (p < html.size() && html[p] != '>') {
            while (p < html.size() && (IsMarkupBlank(html[p]) || html[p] == '/')) ++p;
            const size_t nameStart = p;
            while (p < html.size() && !IsMarkupBlank(html[p]) && html[p] != '>' && html[p] != '/' &&
                   html[p] != '=')
                ++p;
            const size_t nameEnd = p;
            while (p < html.size() && IsMarkupBlank(html[p])) ++p;
            if (p >= html.size() || html[p] != '=') {
                if (p == nameStart) ++p;
                continue;
            }
            ++p;
            while (p < html.size() && IsMarkupBlank(html[p])) ++p;
            size_t valueStart = p, valueEnd;
            if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
                const size_t close = html.find(html[p], p + 1);
                valueStart = p + 1;
                valueEnd = close == std::string::npos ? html.size() : close;
                p = close == std::string::npos ? html.size() : close + 1;
            } else {
                while (p < html.size() && !IsMarkupBlank(html[p]) && html[p] != '>') ++p;
                valueEnd = p;
            }
            if (!IsNameOf(html, nameStart, nameEnd, "href") &&
                !IsNameOf(html, nameStart, nameEnd, "src"))
                continue;
            const std::string_view value(html.data() + valueStart, valueEnd - valueStart);
            if (!IsRelativeAddress(value)) continue;
            if (!haveBase) {
                base = BaseOf(node, r);
                haveBase = true;
                if (base.empty()) return;
            }
            const std::string resolved = ResolveAgainst(std::string(value), base);
            // A value without quotes ends at a blank or ">": the resolved one
            // must not hold either.
            if (resolved == value || resolved.find_first_of(" \t\r\n\f>\"'") != std::string::npos)
                continue;
            out.append(html, copied, valueStart - copied);
            out += resolved;
            copied = valueEnd;
        }
        i = p;
    }
    if (copied == 0) return;
    out.append(html, copied, std::string::npos);
    html.swap(out);
}

void ReadChannel(const CXmlDocument& doc, const CFeedRules& r, CFeedChannel& channel,
                 std::string& author, std::string& category) {
    const xmlNode* d = doc.documentElement().Raw();
    const std::string& P = r.P;
    std::string title, description, webUrl, copyright;
    BOOL hasTitle = FALSE, hasDescription = FALSE, hasWebUrl = FALSE, hasCopyright = FALSE;
    switch (r.format) {
        case FeedFormat::rss2:
            FindText(d, {"/rss/channel/managingEditor", "/rss/channel/dc:creator"}, author);
            FindText(d, {"/rss/channel/category"}, category);
            // An RSS 2.0 channel without a title may name itself in Dublin Core.
            hasTitle = FindText(d, {"/rss/channel/title", "/rss/channel/dc:title"}, title);
            hasDescription = FindText(d, {"/rss/channel/description"}, description);
            hasWebUrl = FindText(d, {"/rss/channel/link"}, webUrl);
            hasCopyright = FindText(d, {"/rss/channel/copyright"}, copyright);
            if (hasWebUrl) ResolveAddress(webUrl, FirstAtPath(d, "/rss/channel/link"), r);
            break;
        case FeedFormat::rdf: {
            const std::string ch = "/" + P + "RDF/" + r.R + "channel/";
            FindText(d, {ch + r.D + "creator"}, author);
            FindText(d, {ch + r.D + "type"}, category);
            hasTitle = FindText(d, {ch + r.R + "title"}, title);
            hasDescription = FindText(d, {ch + r.R + "description"}, description);
            hasWebUrl = FindText(d, {ch + r.R + "link"}, webUrl);
            hasCopyright = FindText(d, {ch + r.D + "rights"}, copyright);
            if (hasWebUrl) ResolveAddress(webUrl, FirstAtPath(d, ch + r.R + "link"), r);
            break;
        }
        case FeedFormat::atom03:
        case FeedFormat::atom10: {
            const bool v1 = r.format == FeedFormat::atom10;
            const std::string f = "/" + P + "feed/" + P;
            // An author is a person: its name, not name, mail and home page run
            // together.
            FindText(d, {f + "author/" + P + "name", f + "author"}, author);
            FindText(d, {f + "category/@label", f + "category/@term"}, category);
            const xmlNode* feed = FirstAtPath(d, "/" + P + "feed");
            if (const xmlNode* t = feed ? FirstNamed(feed, P + "title") : nullptr) {
                title = AtomPlainText(t);
                hasTitle = TRUE;
            }
            if (const xmlNode* t =
                    feed ? FirstNamed(feed, P + (v1 ? "subtitle" : "tagline")) : nullptr) {
                description = AtomText(t);
                hasDescription = TRUE;
            }
            if (feed) {
                hasWebUrl = FindAtomLink(feed, P, webUrl);
                if (hasWebUrl) ResolveAddress(webUrl, FirstNamed(feed, P + "link"), r);
            }
            if (const xmlNode* t =
                    feed ? FirstNamed(feed, P + (v1 ? "rights" : "copyright")) : nullptr) {
                copyright = AtomText(t);
                hasCopyright = TRUE;
            }
            break;
        }
    }
    if (hasTitle) channel.title = std::move(title);
    if (hasDescription) channel.description = std::move(description);
    if (hasWebUrl) channel.web_url = std::move(webUrl);
    if (hasCopyright) channel.copyright = std::move(copyright);
}

void ReadItemDate(const xmlNode* n, const CFeedRules& r, CFeedEntry& out) {
    const xmlNode* found = nullptr;
    for (const std::string& name : r.dateNames)
        if ((found = FirstNamed(n, name))) break;
    // The first date element found decides, also when it cannot be read.
    CDateTime date;
    if (found) {
        // The node's own date, read as GetNodeDateAt reads it (without a path
        // to evaluate for every item), in local time: items of feeds in
        // other zones sort among the others by when they were written.
        const std::string text = NodeText(found);
        date = ParseFeedDateToLocal(text);
        if (!date.IsValid()) {
            std::string kept = text;
            KeepDateChars(kept);
            date = ParseFeedDateToLocal(kept);
        }
    }
    out.dated = found && date.IsValid();
    if (out.dated)
        out.item.pubdate = date;
    else
        out.item.pubdate = found ? CDateTime::DefaultDate() : CDateTime::ZeroDate();
}

// The body of an item that has no description: content:encoded, or an
// xhtml:body's mark-up.
// Gives the element the body came from.
const xmlNode* ReadItemBody(const xmlNode* n, std::string& description) {
    if (xmlNode* encoded = FirstNamed(n, "content:encoded")) {
        description = NodeText(encoded);
        return encoded;
    }
    if (xmlNode* body = FirstNamed(n, "xhtml:body")) {
        std::string out;
        for (const CXmlNode& c : CXmlNode(body).childNodes()) out += c.xml();
        description = Trim(out);
        return body;
    }
    return nullptr;
}

// The element of the first of the names that the item has.
const xmlNode* FirstOf(const xmlNode* item, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (const xmlNode* c = FirstNamed(item, name)) return c;
    return nullptr;
}

// An item without a link is opened at its guid when that is a web address
// the feed does not mark as something else than a permalink.
void ReadGuidLink(const xmlNode* n, std::string& link) {
    const xmlNode* guid = FirstNamed(n, "guid");
    if (!guid) return;
    if (const xmlAttr* perma = AttributeNamed(guid, "isPermaLink"))
        if (Lower(Trim(NodeText(perma))) == "false") return;
    const std::string text = NodeText(guid);
    const std::string lower = Lower(text.substr(0, 8));
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) link = text;
}

void ReadItemTexts(const xmlNode* n, const CFeedRules& r, const std::string& channelAuthor,
                   const std::string& channelCategory, CFeedEntry& out) {
    CBlogItem& it = out.item;
    const std::string& P = r.P;
    bool hasAuthor = false, hasCategory = false;
    // The elements the link and the body came from, for their base address.
    const xmlNode* linkNode = nullptr;
    const xmlNode* bodyNode = nullptr;
    switch (r.format) {
        case FeedFormat::rss2:
            ChildText(n, {"title", "dc:title"}, it.title);
            ChildText(n, {"link"}, it.link);
            linkNode = FirstNamed(n, "link");
            hasAuthor = ChildText(n, {"author", "dc:creator"}, it.author);
            hasCategory = ChildText(n, {"category", "dc:subject"}, it.category);
            bodyNode = FirstOf(n, {"description", "dc:description"});
            if (bodyNode) it.description = NodeText(bodyNode);
            if (!bodyNode || it.description.empty()) {
                if (const xmlNode* body = ReadItemBody(n, it.description)) bodyNode = body;
            }
            if (it.link.empty()) ReadGuidLink(n, it.link);
            break;
        case FeedFormat::rdf:
            ChildText(n, {r.R + "title"}, it.title);
            ChildText(n, {r.R + "link"}, it.link);
            linkNode = FirstNamed(n, r.R + "link");
            hasAuthor = ChildText(n, {r.D + "creator", "dc:creator"}, it.author);
            hasCategory = ChildText(n, {r.D + "type", "dc:subject"}, it.category);
            bodyNode = FirstOf(n, {r.R + "description", "dc:description"});
            if (bodyNode) it.description = NodeText(bodyNode);
            if (!bodyNode || it.description.empty()) {
                if (const xmlNode* body = ReadItemBody(n, it.description)) bodyNode = body;
            }
            break;
        case FeedFormat::atom03:
        case FeedFormat::atom10: {
            if (const xmlNode* title = FirstNamed(n, P + "title")) it.title = AtomPlainText(title);
            if (FindAtomLink(n, P, it.link)) linkNode = FirstNamed(n, P + "link");
            // An author is a person: its name, not name, mail and home page
            // run together.
            if (const xmlNode* name = GrandChild(n, P + "author", P + "name")) {
                it.author = NodeText(name);
                hasAuthor = true;
            } else {
                hasAuthor = ChildText(n, {P + "author", "dc:creator"}, it.author);
            }
            hasCategory = ChildAttributeText(n, P + "category", "label", it.category) ||
                          ChildAttributeText(n, P + "category", "term", it.category);
            xmlNode* content = FirstNamed(n, P + "summary");
            if (!content) content = FirstNamed(n, P + "content");
            if (content) it.description = AtomContent(CXmlNode(content));
            bodyNode = content;
            break;
        }
    }
    if (!hasAuthor) it.author = channelAuthor;
    if (!hasCategory) it.category = channelCategory;
    // Relative addresses open nowhere once the feed's context is gone.
    ResolveAddress(it.link, linkNode ? linkNode : n, r);
    if (!it.description.empty()) ResolveBodyAddresses(it.description, bodyNode ? bodyNode : n, r);
}

// The enclosure documents of one parse, made from one copy of the template.
class CEnclosureWriter {
public:
    ~CEnclosureWriter() {
        if (m_proto) xmlFreeNode(m_proto.Raw());
    }

    // The enclosure document of an item; "" when it has none.
    std::string Build(const xmlNode* n, const CFeedRules& r) {
        std::vector<xmlNode*> nodes;
        const char* urlAttr = "url";
        if (r.format == FeedFormat::rss2) {
            for (xmlNode* e = FirstNamed(n, "enclosure"); e; e = NextNamed(e->next, "enclosure"))
                nodes.push_back(e);
        } else if (r.format == FeedFormat::atom10) {
            const std::string link = r.P + "link";
            for (xmlNode* e = FirstNamed(n, link); e; e = NextNamed(e->next, link)) {
                const xmlAttr* rel = AttributeNamed(e, "rel");
                if (rel && NodeText(rel) == "enclosure") nodes.push_back(e);
            }
            urlAttr = "href";
        }
        if (nodes.empty() || !Load()) return std::string();
        for (const xmlNode* e : nodes) {
            const CXmlNode copy = m_list.appendChild(m_proto.cloneNode(false));
            const xmlAttr* url = AttributeNamed(e, urlAttr);
            const xmlAttr* length = AttributeNamed(e, "length");
            const xmlAttr* type = AttributeNamed(e, "type");
            std::string address = url ? NodeText(url) : std::string();
            ResolveAddress(address, e, r);
            copy.setAttribute("url", address);
            copy.setAttribute("length", length ? NodeText(length) : std::string());
            copy.setAttribute("type", type ? NodeText(type) : std::string());
        }
        std::string out = kEnclosureProlog + m_ext.documentElement().xml();
        for (const CXmlNode& c : m_list.childNodes()) m_list.removeChild(c);
        return out;
    }

private:
    // The template, its line breaks (layout, not content) and its sample
    // ENCLOSURE taken out; FALSE when it does not load.
    bool Load() {
        if (m_tried) return static_cast<bool>(m_proto);
        m_tried = true;
        if (!m_ext.loadXML(kEnclosureTemplate)) return false;
        m_list = m_ext.selectSingleNode("/EXT/ENCLOSURES");
        const CXmlNode templ = m_ext.selectSingleNode("/EXT/ENCLOSURES/ENCLOSURE");
        if (!m_list || !templ) return false;
        for (const CXmlNode& parent : {m_ext.documentElement(), m_list})
            for (const CXmlNode& c : parent.childNodes())
                if (!c.IsElement()) parent.removeChild(c);
        m_proto = templ.cloneNode(false);
        m_list.removeChild(templ);
        return static_cast<bool>(m_proto);
    }

    bool m_tried = false;
    CXmlDocument m_ext;
    CXmlNode m_list;
    CXmlNode m_proto;
};

// The rules of a feed whose root is rss, RDF or feed; FALSE for any other
// root (an OPML one among them).
bool ReadRules(const CXmlNode& root, const std::string& address, CFeedRules& rules) {
    const std::string rootName = root.baseName();
    if (rootName != "rss" && rootName != "RDF" && rootName != "feed") return false;
    if (!root.prefix().empty()) rules.P = root.prefix() + ":";
    rules.address = Trim(address, kLineBlanks);
    if (!HasScheme(rules.address)) rules.address.clear();
    if (rootName == "RDF") {
        rules.format = FeedFormat::rdf;
        for (const auto& [name, value] : root.attributes()) {
            const std::string v = Lower(value);
            if (NamesNamespace(v, kRdfSyntaxNs)) continue;
            if (NamesNamespace(v, kDublinCoreNs))
                rules.D = PrefixOfDeclaration(name);
            else if (NamesNamespace(v, kRss10Ns))
                rules.R = PrefixOfDeclaration(name);
        }
    } else if (rootName == "feed") {
        rules.format = FeedFormat::atom03;
        for (const auto& [name, value] : root.attributes()) {
            const std::string v = Lower(value);
            if (v.find(kAtom03Ns) != std::string::npos)
                rules.format = FeedFormat::atom03;
            else if (v.find(kAtom10Ns) != std::string::npos)
                rules.format = FeedFormat::atom10;
        }
    }
    const std::string& P = rules.P;
    switch (rules.format) {
        // After the RSS dates, the DCMI terms that feeds write in their place.
        case FeedFormat::rss2:
            rules.dateNames = {"pubDate",         "dc:date",        "pubdate",
                               "dcterms:created", "dcterms:issued", "dcterms:modified"};
            rules.itemList = "/rss/channel/item";
            break;
        case FeedFormat::rdf:
            rules.dateNames = {rules.D + "date",  "dc:date",        "pubdate",
                               "dcterms:created", "dcterms:issued", "dcterms:modified"};
            rules.itemList = "/" + P + "RDF/" + rules.R + "item";
            break;
        case FeedFormat::atom03:
            rules.dateNames = {P + "created", P + "modified", P + "issued"};
            rules.itemList = "/" + P + "feed/" + P + "entry";
            break;
        case FeedFormat::atom10:
            rules.dateNames = {P + "updated", P + "published", P + "created"};
            rules.itemList = "/" + P + "feed/" + P + "entry";
            break;
    }
    return true;
}

// Leaves the rest of an item unbuilt once its date says that it is dated no
// later than knownUntil, which ReadFeedDocument then passes over: the
// format's first date name decides an item's date (ReadItemDate), so once
// the first element of that name is complete the date is the whole item's.
class COldItemFilter : public CXmlLoadFilter {
public:
    COldItemFilter(const CDateTime& knownUntil, const std::string& address)
        : m_knownUntil(knownUntil), m_address(address) {}

    void Started(const xmlNode* element, int depth) override {
        if (depth != 0) return;
        m_feed = ReadRules(CXmlNode(const_cast<xmlNode*>(element)), m_address, m_rules);
        if (!m_feed) return;
        m_itemList = m_rules.itemList;  // the steps look into it
        m_steps = PathSteps(m_itemList);
    }

    bool Ended(const xmlNode* element, int depth) override {
        if (!m_feed || static_cast<size_t>(depth) != m_steps.size() ||
            !XmlHasQualifiedName(element, m_rules.dateNames.front()))
            return false;
        // The parent must be an item: its ancestors are the list's steps.
        const xmlNode* item = element->parent;
        const xmlNode* n = item;
        for (size_t i = m_steps.size(); i-- > 0; n = n->parent)
            if (!n || n->type != XML_ELEMENT_NODE || !XmlHasQualifiedName(n, m_steps[i]))
                return false;
        CFeedEntry entry;
        ReadItemDate(item, m_rules, entry);
        if (!entry.dated || entry.item.pubdate > m_knownUntil) return false;
        m_cut.push_back(item);
        return true;
    }

    // The items left unbuilt, in document order.
    const std::vector<const xmlNode*>& Cut() const { return m_cut; }
    // For a parse that failed: its items are gone.
    void Forget() { m_cut.clear(); }

private:
    const CDateTime m_knownUntil;
    const std::string m_address;
    bool m_feed = false;
    CFeedRules m_rules;
    std::string m_itemList;
    std::vector<std::string_view> m_steps;
    std::vector<const xmlNode*> m_cut;
};

}  // namespace

BOOL ReadFeedDocument(const std::string& text, CFeedDocument& out, const CDateTime* knownUntil,
                      const std::string& address, std::string* failure) {
    out = CFeedDocument();
    const auto fail = [failure](const std::string& why) {
        if (failure) *failure = why;
        return FALSE;
    };
    // &#150; and its kind mean the windows-1252 characters (dashes, quotes),
    // not control characters nobody can see.
    std::string mapped;
    const std::string& source = ReplaceC1References(text, mapped) ? mapped : text;
    CXmlDocument doc;
    // One bare "&" or a cut-off end would lose a whole feed: what can be
    // repaired without losing a character the feed wrote is read instead
    // (well-formed feeds cost one parse); anything else is no document.
    // Items the feed holds already are left unbuilt where the strict parse
    // can tell.
    std::optional<COldItemFilter> old;
    if (knownUntil) old.emplace(*knownUntil, address);
    if (!doc.loadXMLHere(source, old ? &*old : nullptr)) {
        if (old) old->Forget();
        if (!doc.loadXMLRepairing(source))
            return fail("not an XML document: " + doc.GetParseError());
    }
    const CXmlNode root = doc.documentElement();
    if (!root) return fail("not an XML document: no root element");
    const std::string rootName = root.baseName();
    // Anything else (an error page, a server's reply) is no feed.
    if (rootName != "rss" && rootName != "RDF" && rootName != "feed" && rootName != "opml" &&
        rootName != "OPML")
        return fail("no feed: the root element is <" + root.nodeName().substr(0, 64) + ">");
    CFeedRules rules;
    if (!ReadRules(root, address, rules)) {
        out.kind = CFeedDocument::Kind::opml;
        out.opmlText = text;
        return TRUE;
    }
    std::string channelAuthor, channelCategory;
    ReadChannel(doc, rules, out.channel, channelAuthor, channelCategory);

    CEnclosureWriter enclosures;
    // The items left unbuilt are known to be dated up to knownUntil.
    const std::vector<const xmlNode*> none;
    const std::vector<const xmlNode*>& cut = old ? old->Cut() : none;
    size_t nextCut = 0;
    for (const xmlNode* node : NodesAtPath(root.Raw(), rules.itemList)) {
        if (nextCut < cut.size() && cut[nextCut] == node) {
            ++nextCut;
            continue;
        }
        CFeedEntry e;
        ReadItemDate(node, rules, e);
        if (knownUntil && e.dated && !(e.item.pubdate > *knownUntil)) continue;
        ReadItemTexts(node, rules, channelAuthor, channelCategory, e);
        e.item.myext = enclosures.Build(node, rules);
        out.items.push_back(std::move(e));
    }
    return TRUE;
}
