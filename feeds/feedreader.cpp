#include "feeds/feedreader.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dates/datetime.h"
#include "core/dates/feeddate.h"
#include "core/text/texthelpers.h"
#include "core/xml/xmldocument.h"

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
bool HasName(const xmlNode* n, std::string_view qname) {
    if (!n->name) return false;
    const std::string_view local(reinterpret_cast<const char*>(n->name));
    const xmlChar* prefix = n->ns ? n->ns->prefix : nullptr;
    if (!prefix) return qname == local;
    const std::string_view pre(reinterpret_cast<const char*>(prefix));
    return qname.size() == pre.size() + 1 + local.size() && qname.substr(0, pre.size()) == pre &&
           qname[pre.size()] == ':' && qname.substr(pre.size() + 1) == local;
}

xmlNode* NextNamed(xmlNode* from, std::string_view qname) {
    for (xmlNode* c = from; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && HasName(c, qname)) return c;
    return nullptr;
}

xmlNode* FirstNamed(const xmlNode* parent, std::string_view qname) {
    return parent ? NextNamed(parent->children, qname) : nullptr;
}

xmlAttr* AttributeNamed(const xmlNode* element, std::string_view qname) {
    for (xmlAttr* a = element->properties; a; a = a->next)
        if (HasName(reinterpret_cast<const xmlNode*>(a), qname)) return a;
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

// The first pattern that selects a node gives the text.
BOOL FindText(const CXmlNode& context, std::initializer_list<std::string> patterns,
              std::string& text) {
    for (const std::string& p : patterns)
        if (CXmlDocument::GetNodeTextAt(p, text, context)) return TRUE;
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

// Atom text constructs of type "xhtml" hold mark-up, not text: their
// content is the mark-up inside the wrapping div.
std::string AtomContent(const CXmlNode& node) {
    const xmlAttr* type = AttributeNamed(node.Raw(), "type");
    if (!type || Lower(NodeText(type)) != "xhtml") return node.text();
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
};

void ReadChannel(const CXmlDocument& doc, const CFeedRules& r, CFeedChannel& channel,
                 std::string& author, std::string& category) {
    const CXmlNode d = doc.documentNode();
    const std::string& P = r.P;
    std::string title, description, webUrl, copyright;
    BOOL hasTitle = FALSE, hasDescription = FALSE, hasWebUrl = FALSE, hasCopyright = FALSE;
    switch (r.format) {
        case FeedFormat::rss2:
            FindText(d, {"/rss/channel/managingEditor", "/rss/channel/dc:creator"}, author);
            FindText(d, {"/rss/channel/category"}, category);
            hasTitle = FindText(d, {"/rss/channel/title"}, title);
            hasDescription = FindText(d, {"/rss/channel/description"}, description);
            hasWebUrl = FindText(d, {"/rss/channel/link"}, webUrl);
            hasCopyright = FindText(d, {"/rss/channel/copyright"}, copyright);
            break;
        case FeedFormat::rdf: {
            const std::string ch = "/" + P + "RDF/" + r.R + "channel/";
            FindText(d, {ch + r.D + "creator"}, author);
            FindText(d, {ch + r.D + "type"}, category);
            hasTitle = FindText(d, {ch + r.R + "title"}, title);
            hasDescription = FindText(d, {ch + r.R + "description"}, description);
            hasWebUrl = FindText(d, {ch + r.R + "link"}, webUrl);
            hasCopyright = FindText(d, {ch + r.D + "rights"}, copyright);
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
            hasTitle = FindText(d, {f + "title"}, title);
            hasDescription = FindText(d, {f + (v1 ? "subtitle" : "tagline")}, description);
            if (const CXmlNode feed = doc.selectSingleNode("/" + P + "feed"))
                hasWebUrl = FindAtomLink(feed.Raw(), P, webUrl);
            hasCopyright = FindText(d, {f + (v1 ? "rights" : "copyright")}, copyright);
            break;
        }
    }
    if (hasTitle) channel.title = std::move(title);
    if (hasDescription) channel.description = std::move(description);
    if (hasWebUrl) channel.web_url = std::move(webUrl);
    if (hasCopyright) channel.copyright = std::move(copyright);
}

void ReadItemDate(const xmlNode* n, const CFeedRules& r, CFeedEntry& out) {
    const std::string& P = r.P;
    const xmlNode* found = nullptr;
    switch (r.format) {
        case FeedFormat::rss2:
            for (const char* name : {"pubDate", "dc:date", "pubdate"})
                if ((found = FirstNamed(n, name))) break;
            break;
        case FeedFormat::rdf:
            for (const std::string& name :
                 {r.D + "date", std::string("dc:date"), std::string("pubdate")})
                if ((found = FirstNamed(n, name))) break;
            break;
        case FeedFormat::atom03:
            for (const char* name : {"created", "modified", "issued"})
                if ((found = FirstNamed(n, P + name))) break;
            break;
        case FeedFormat::atom10:
            for (const char* name : {"updated", "published", "created"})
                if ((found = FirstNamed(n, P + name))) break;
            break;
    }
    // The first date element found decides, also when it cannot be read.
    CDateTime date;
    if (found) {
        // The node's own date, read as GetNodeDateAt reads it, without a path
        // to evaluate for every item.
        const std::string text = NodeText(found);
        date = ParseFeedDate(text);
        if (!date.IsValid()) {
            std::string kept = text;
            KeepDateChars(kept);
            date = ParseFeedDate(kept);
        }
    }
    out.dated = found && date.IsValid();
    if (out.dated)
        out.item.pubdate = date;
    else
        out.item.pubdate = found ? CDateTime::DefaultDate() : CDateTime::ZeroDate();
}

void ReadItemTexts(const xmlNode* n, const CFeedRules& r, const std::string& channelAuthor,
                   const std::string& channelCategory, CFeedEntry& out) {
    CBlogItem& it = out.item;
    const std::string& P = r.P;
    bool hasAuthor = false, hasCategory = false;
    switch (r.format) {
        case FeedFormat::rss2:
            ChildText(n, {"title"}, it.title);
            ChildText(n, {"link"}, it.link);
            hasAuthor = ChildText(n, {"author", "dc:creator"}, it.author);
            hasCategory = ChildText(n, {"category", "dc:subject"}, it.category);
            ChildText(n, {"description", "dc:description"}, it.description);
            break;
        case FeedFormat::rdf:
            ChildText(n, {r.R + "title"}, it.title);
            ChildText(n, {r.R + "link"}, it.link);
            hasAuthor = ChildText(n, {r.D + "creator", "dc:creator"}, it.author);
            hasCategory = ChildText(n, {r.D + "type", "dc:subject"}, it.category);
            ChildText(n, {r.R + "description", "dc:description"}, it.description);
            break;
        case FeedFormat::atom03:
        case FeedFormat::atom10: {
            ChildText(n, {P + "title"}, it.title);
            FindAtomLink(n, P, it.link);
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
            break;
        }
    }
    if (!hasAuthor) it.author = channelAuthor;
    if (!hasCategory) it.category = channelCategory;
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
            copy.setAttribute("url", url ? NodeText(url) : std::string());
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

}  // namespace

BOOL ReadFeedDocument(const std::string& text, CFeedDocument& out, const CDateTime* knownUntil) {
    out = CFeedDocument();
    CXmlDocument doc;
    if (!doc.loadXML(text)) return FALSE;
    const CXmlNode root = doc.documentElement();
    if (!root) return FALSE;
    const std::string rootName = root.baseName();
    CFeedRules rules;
    if (!root.prefix().empty()) rules.P = root.prefix() + ":";

    if (rootName == "opml" || rootName == "OPML") {
        out.kind = CFeedDocument::Kind::opml;
        out.opmlText = text;
        return TRUE;
    }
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

    std::string channelAuthor, channelCategory;
    ReadChannel(doc, rules, out.channel, channelAuthor, channelCategory);

    const char* listPattern = "/rss/channel/item";
    std::string list;
    if (rules.format == FeedFormat::rdf) {
        list = "/" + rules.P + "RDF/" + rules.R + "item";
        listPattern = list.c_str();
    } else if (rules.format != FeedFormat::rss2) {
        list = "/" + rules.P + "feed/" + rules.P + "entry";
        listPattern = list.c_str();
    }

    CEnclosureWriter enclosures;
    for (const CXmlNode& node : doc.selectNodes(listPattern)) {
        CFeedEntry e;
        ReadItemDate(node.Raw(), rules, e);
        if (knownUntil && e.dated && !(e.item.pubdate > *knownUntil)) continue;
        ReadItemTexts(node.Raw(), rules, channelAuthor, channelCategory, e);
        e.item.myext = enclosures.Build(node.Raw(), rules);
        out.items.push_back(std::move(e));
    }
    return TRUE;
}
