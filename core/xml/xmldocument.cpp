#include "core/xml/xmldocument.h"

#include <libexslt/exslt.h>
#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/dates/feeddate.h"
#include "core/files/filehelpers.h"
#include "core/text/texthelpers.h"
#include "core/xml/xmlentities.h"
#include "core/xml/xmlpath.h"
#include "platform/codepage.h"

const char* const g_strXmlLoadFailed = "加载XML组件失败!";

namespace {

// ---- Parser set-up shared by every load ----

// While this thread parses for us, the process-wide external entity loader
// refuses every request; other users of libxml2 keep the previous loader.
thread_local int t_parsing = 0;
xmlExternalEntityLoader g_previousLoader = nullptr;

xmlParserInputPtr GuardedEntityLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    if (t_parsing > 0) return nullptr;
    return g_previousLoader ? g_previousLoader(url, id, ctxt) : nullptr;
}

struct CParseGuard {
    CParseGuard() { ++t_parsing; }
    ~CParseGuard() { --t_parsing; }
};

// External entities are declared as empty internal ones: a reference to one
// expands to nothing instead of reading a file or an address.
void SafeEntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                    const xmlChar* systemId, xmlChar* content) {
    if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY) {
        xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
        return;
    }
    const int internal = type == XML_EXTERNAL_PARAMETER_ENTITY ? XML_INTERNAL_PARAMETER_ENTITY
                                                               : XML_INTERNAL_GENERAL_ENTITY;
    xmlChar empty[1] = {0};
    xmlSAX2EntityDecl(ctx, name, internal, nullptr, nullptr, empty);
}

void SafeUnparsedEntityDecl(void*, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
}

// Texts up to this size parse under libxml2's own limits; larger ones (long
// podcast archives) need XML_PARSE_HUGE, which also lifts the parser's check
// on entity amplification and its depth limit, so the parse then does both
// itself.
constexpr size_t kLargeDocumentBytes = size_t{8} << 20;
constexpr int kMaxLargeDocumentDepth = 256;

// The state of a large document's parse, in the parser context's _private.
struct CLargeParse {
    // Entities the program's own feed DTD declares; no other declaration
    // counts, so no entity can expand into others.
    std::vector<std::string> allowedEntities;
    int depth = 0;
    bool refused = false;
};

std::vector<std::string> EntityNamesOfDtd(const std::string& dtd) {
    std::vector<std::string> names;
    for (size_t p = dtd.find("<!ENTITY"); p != std::string::npos; p = dtd.find("<!ENTITY", p + 1)) {
        size_t b = p + 8;
        while (b < dtd.size() && std::isspace(static_cast<unsigned char>(dtd[b]))) ++b;
        size_t e = b;
        while (e < dtd.size() && !std::isspace(static_cast<unsigned char>(dtd[e]))) ++e;
        if (e > b && dtd[b] != '%') names.push_back(dtd.substr(b, e - b));
    }
    return names;
}

CLargeParse* LargeParseOf(void* ctx) {
    return ctx ? static_cast<CLargeParse*>(static_cast<xmlParserCtxtPtr>(ctx)->_private) : nullptr;
}

void LargeEntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                     const xmlChar* systemId, xmlChar* content) {
    CLargeParse* large = LargeParseOf(ctx);
    const std::string n = name ? reinterpret_cast<const char*>(name) : "";
    const std::string text = content ? reinterpret_cast<const char*>(content) : "";
    bool allowed = type == XML_INTERNAL_GENERAL_ENTITY && large &&
                   std::find(large->allowedEntities.begin(), large->allowedEntities.end(), n) !=
                       large->allowedEntities.end();
    // Character references only: a declaration that refers to other entities
    // is what expands without bound.
    for (size_t a = text.find('&'); allowed && a != std::string::npos; a = text.find('&', a + 1))
        if (a + 1 >= text.size() || text[a + 1] != '#') allowed = false;
    if (!allowed) {
        if (large) large->refused = true;
        xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
        return;
    }
    SafeEntityDecl(ctx, name, type, publicId, systemId, content);
}

void LargeStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                       const xmlChar* uri, int nbNamespaces, const xmlChar** namespaces,
                       int nbAttributes, int nbDefaulted, const xmlChar** attributes) {
    CLargeParse* large = LargeParseOf(ctx);
    if (large && ++large->depth > kMaxLargeDocumentDepth) {
        large->refused = true;
        xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
        return;
    }
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes,
                          nbDefaulted, attributes);
}

void LargeEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                     const xmlChar* uri) {
    if (CLargeParse* large = LargeParseOf(ctx)) --large->depth;
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

// ---- Documents parsed on one thread, one after the other ----

// The thread's parser context, lent to one parse at a time; its dictionary
// is shared by the documents it made, so it is renewed once it holds this
// many names (a feed with names of its own cannot grow it without bound).
constexpr size_t kMaxReusedDictNames = 4096;

struct CThreadParser {
    xmlParserCtxtPtr ctxt = nullptr;
    ~CThreadParser() {
        if (ctxt) xmlFreeParserCtxt(ctxt);
    }
};
thread_local CThreadParser t_threadParser;

// A filtered parse: the element handlers tell the filter, and the content of
// an element it does not want is parsed without being built.
struct CFilterRun {
    CXmlLoadFilter* filter = nullptr;
    int depth = 0;      // of the next element to start
    int cutDepth = -1;  // the element whose rest is not built, or -1
};

CFilterRun* FilterRunOf(void* ctx) {
    return static_cast<CFilterRun*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

bool Skipping(void* ctx) {
    return FilterRunOf(ctx)->cutDepth >= 0;
}

void FilterStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                        const xmlChar* uri, int nbNamespaces, const xmlChar** namespaces,
                        int nbAttributes, int nbDefaulted, const xmlChar** attributes) {
    CFilterRun* run = FilterRunOf(ctx);
    const int depth = run->depth++;
    if (run->cutDepth >= 0) return;
    const xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    const int before = ctxt->nodeNr;
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes,
                          nbDefaulted, attributes);
    if (ctxt->nodeNr > before && ctxt->node) run->filter->Started(ctxt->node, depth);
}

void FilterEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                      const xmlChar* uri) {
    CFilterRun* run = FilterRunOf(ctx);
    const int depth = --run->depth;
    if (run->cutDepth >= 0 && depth > run->cutDepth) return;
    const xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (run->cutDepth == depth) {
        run->cutDepth = -1;
    } else if (depth > 0 && ctxt->node && !(ctxt->myDoc && ctxt->myDoc->intSubset) &&
               run->filter->Ended(ctxt->node, depth)) {
        run->cutDepth = depth - 1;
    }
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

void FilterCharacters(void* ctx, const xmlChar* ch, int len) {
    if (!Skipping(ctx)) xmlSAX2Characters(ctx, ch, len);
}

void FilterCData(void* ctx, const xmlChar* value, int len) {
    if (!Skipping(ctx)) xmlSAX2CDataBlock(ctx, value, len);
}

void FilterComment(void* ctx, const xmlChar* value) {
    if (!Skipping(ctx)) xmlSAX2Comment(ctx, value);
}

void FilterProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    if (!Skipping(ctx)) xmlSAX2ProcessingInstruction(ctx, target, data);
}

void FilterReference(void* ctx, const xmlChar* name) {
    if (!Skipping(ctx)) xmlSAX2Reference(ctx, name);
}

void NoExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

xmlParserInputPtr NoResolveEntity(void*, const xmlChar*, const xmlChar*) {
    return nullptr;
}

// What a parse's errors said: the first message, and whether the first
// fault of well-formedness came only at the end of the text (a text cut
// off, whose open elements recovery closes without losing any of it).
struct CParseErrors {
    std::string first;
    bool fatalSeen = false;
    bool fatalAtEnd = false;
};

bool OnlyBlanksFrom(const xmlChar* at, const xmlChar* end) {
    for (; at && at < end; ++at)
        if (*at != ' ' && *at != '\t' && *at != '\r' && *at != '\n') return false;
    return true;
}

void RecordError(void* userData, xmlErrorPtr error) {
    auto* errors = static_cast<CParseErrors*>(userData);
    if (!errors || !error) return;
    std::string& text = errors->first;
    if (text.empty() && error->message) {
        text = error->message;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (error->line > 0) text += " (line " + std::to_string(error->line) + ")";
    }
    if (error->level == XML_ERR_FATAL && !errors->fatalSeen) {
        errors->fatalSeen = true;
        const auto* ctxt =
            error->domain == XML_FROM_PARSER ? static_cast<xmlParserCtxtPtr>(error->ctxt) : nullptr;
        errors->fatalAtEnd = ctxt && ctxt->input && ctxt->input->cur &&
                             OnlyBlanksFrom(ctxt->input->cur, ctxt->input->end);
    }
}

// XSLT errors are not printed (the program has no console); the last one is
// kept for the caller's diagnosis.
thread_local std::string t_xsltError;
thread_local bool t_xsltDenied = false;
thread_local std::string t_styleFolder;

void SilentGenericError(void*, const char* format, ...) {
    if (t_xsltError.empty() && format) t_xsltError = format;
}

std::mutex g_readableLock;
std::vector<std::string> g_readableFolders;

// Folder with a trailing "/", resolved through symbolic links; "" when it
// does not exist.
std::string RealFolder(const std::string& path) {
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf)) return std::string();
    std::string s = buf;
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

int DenyAlways(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char*) {
    t_xsltDenied = true;
    return 0;
}

// Reads are allowed below the style's own folder and the configured folders.
int CheckReadFile(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value) {
    if (!value) return DenyAlways(nullptr, nullptr, nullptr);
    std::string path = value;
    if (path.rfind("file://", 0) == 0) path.erase(0, 7);
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf)) return DenyAlways(nullptr, nullptr, nullptr);
    const std::string real = buf;
    std::vector<std::string> folders;
    {
        std::lock_guard<std::mutex> lock(g_readableLock);
        folders = g_readableFolders;
    }
    if (!t_styleFolder.empty()) folders.push_back(t_styleFolder);
    for (const std::string& f : folders) {
        const std::string rf = RealFolder(f);
        if (!rf.empty() && real.compare(0, rf.size(), rf) == 0) return 1;
    }
    return DenyAlways(nullptr, nullptr, nullptr);
}

xsltSecurityPrefsPtr StylePrefs() {
    static xsltSecurityPrefsPtr prefs = [] {
        xsltSecurityPrefsPtr p = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_FILE, DenyAlways);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_CREATE_DIRECTORY, DenyAlways);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_NETWORK, DenyAlways);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_NETWORK, DenyAlways);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_FILE, CheckReadFile);
        return p;
    }();
    return prefs;
}

// here: the document stays on this thread (the thread's context may serve);
// filter: see CXmlLoadFilter (only with here).
xmlDocPtr ParseSafely(std::string_view text, const char* encoding, const char* url,
                      std::string& error, xmlDictPtr dict = nullptr, bool recover = false,
                      bool* cutOff = nullptr, bool here = false,
                      CXmlLoadFilter* filter = nullptr);

// ---- The bounds of a running transformation ----

// The transformation this thread runs now. libxslt's debugger hooks call
// WatchInstruction before every instruction and every node of a loop, and
// libxml2's node hook of this thread WatchNodeMade for every node made, so
// each bound is checked while the style works, on its own thread.
struct CTransformWatch {
    CTransformRun* run = nullptr;
    xsltTransformContextPtr ctxt = nullptr;
    std::chrono::steady_clock::time_point deadline;
    size_t maxNodes = 0, maxBytes = 0;
    unsigned long maxXPathOps = 0;  // within one expression
    size_t nodes = 0, bytes = 0;
    unsigned calls = 0;
    int varsChecked = 0;

    void Stop(ETransformStop why) {
        if (run->stopped == ETransformStop::none) run->stopped = why;
        if (ctxt) ctxt->state = XSLT_STATE_STOPPED;
    }
};
thread_local CTransformWatch* t_watch = nullptr;

void WatchNodeMade(xmlNodePtr node) {
    CTransformWatch* w = t_watch;
    if (!w || !node) return;
    ++w->nodes;
    if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->content)
        w->bytes += static_cast<size_t>(xmlStrlen(node->content));
    if (w->nodes > w->maxNodes)
        w->Stop(ETransformStop::nodes);
    else if (w->bytes > w->maxBytes)
        w->Stop(ETransformStop::size);
}

void WatchInstruction(xmlNodePtr, xmlNodePtr, xsltTemplatePtr, xsltTransformContextPtr ctxt) {
    CTransformWatch* w = t_watch;
    if (!w || w->ctxt != ctxt) return;
    if (w->run->cancel && w->run->cancel->load(std::memory_order_relaxed)) {
        w->Stop(ETransformStop::cancelled);
        return;
    }
    // The XPath bound is for one expression: the count starts again at each
    // instruction, so that the many small expressions of a long run are left
    // to the time bound.
    if (xmlXPathContextPtr xpath = ctxt->xpathCtxt) {
        if (xpath->opCount >= w->maxXPathOps) {
            w->Stop(ETransformStop::time);
            return;
        }
        xpath->opCount = 0;
    }
    // A string may double in a variable or a parameter without reaching the
    // result at all: each one is measured once, when it is new.
    if (ctxt->varsNr < w->varsChecked) w->varsChecked = ctxt->varsNr;
    for (; w->varsChecked < ctxt->varsNr; ++w->varsChecked) {
        const xsltStackElemPtr var = ctxt->varsTab[w->varsChecked];
        if (var && var->value && var->value->type == XPATH_STRING && var->value->stringval &&
            static_cast<size_t>(xmlStrlen(var->value->stringval)) > w->maxBytes) {
            w->Stop(ETransformStop::size);
            return;
        }
    }
    if ((++w->calls & 63) != 0) return;
    if (std::chrono::steady_clock::now() > w->deadline) {
        w->Stop(ETransformStop::time);
        return;
    }
    // The text node being appended to grows without new nodes.
    const size_t appended = ctxt->lasttuse > 0 ? static_cast<size_t>(ctxt->lasttuse) : 0;
    if (w->bytes + appended > w->maxBytes) w->Stop(ETransformStop::size);
}

void SilentXPathError(void*, xmlErrorPtr) {}

int WatchAddCall(xsltTemplatePtr, xmlNodePtr) {
    return 0;  // nothing to drop
}

void WatchDropCall() {}

// What the bounds of a run grow with: the nodes and text bytes of the
// source's tree under root.
void MeasureSource(xmlNodePtr root, size_t& nodes, size_t& bytes) {
    auto text = [&](xmlNodePtr n) {
        ++nodes;
        // Only these carry text (the document node has no such field).
        if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE ||
             n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE) &&
            n->content)
            bytes += static_cast<size_t>(xmlStrlen(n->content));
    };
    for (xmlNodePtr node = root; node;) {
        text(node);
        if (node->type == XML_ELEMENT_NODE)
            for (xmlAttrPtr a = node->properties; a; a = a->next)
                for (xmlNodePtr t = a->children; t; t = t->next) text(t);
        if (node->children && node->type != XML_ENTITY_REF_NODE) {
            node = node->children;
            continue;
        }
        while (node != root && !node->next) node = node->parent;
        if (node == root) break;
        node = node->next;
    }
}

// Documents a style reads (document(), xsl:include, xsl:import) are parsed
// with the same limits as everything else; the security check has already
// approved the file.
xmlDocPtr StyleDocLoader(const xmlChar* uri, xmlDictPtr dict, int, void*, xsltLoadType) {
    if (!uri) return nullptr;
    std::string path = reinterpret_cast<const char*>(uri);
    if (path.rfind("file://", 0) == 0) path.erase(0, 7);
    if (path.find("://") != std::string::npos) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    // A file on disk is read in the encoding it declares.
    return ParseSafely(bytes.str(), nullptr, path.c_str(), error, dict);
}

std::once_flag g_initOnce;

void InitXml() {
    std::call_once(g_initOnce, [] {
        xmlInitParser();
        g_previousLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(GuardedEntityLoader);
        exsltRegisterAll();
        xsltSetGenericErrorFunc(nullptr, SilentGenericError);
        xsltSetDefaultSecurityPrefs(StylePrefs());
        xsltSetLoaderFunc(StyleDocLoader);
        // The bounds' hook; it acts only for a context that asks for it.
        struct {
            xsltHandleDebuggerCallback handler;
            xsltAddCallCallback add;
            xsltDropCallCallback drop;
        } hooks = {WatchInstruction, WatchAddCall, WatchDropCall};
        xsltSetDebuggerCallbacks(3, &hooks);
    });
}

xmlDocPtr ParseSafely(std::string_view text, const char* encoding, const char* url,
                      std::string& error, xmlDictPtr dict, bool recover, bool* cutOff,
                      bool here, CXmlLoadFilter* filter) {
    InitXml();
    error.clear();
    if (cutOff) *cutOff = false;
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        error = "document too large";
        return nullptr;
    }
    // References resolved first, so that the parser's cost does not grow
    // with their number; a document past the bounds is not read at all.
    // Characters are written as UTF-8 only where the text is read as UTF-8.
    std::string resolved;
    const EEntityPass pass = ResolveEntityReferences(
        text, resolved, error, encoding && std::strcmp(encoding, "UTF-8") == 0);
    if (pass == EEntityPass::refused) return nullptr;
    const std::string_view input = pass == EEntityPass::resolved ? resolved : text;
    if (input.size() > static_cast<size_t>(INT_MAX)) {
        error = "document too large";
        return nullptr;
    }
    const bool largeText = input.size() > kLargeDocumentBytes && !recover;
    // Only a plain parse takes the thread's context: one with its own
    // dictionary, recovery or a large document's limits changes it.
    const bool reuse = here && !dict && !recover && !largeText && t_parsing == 0;
    xmlParserCtxtPtr ctxt = nullptr;
    if (reuse) std::swap(ctxt, t_threadParser.ctxt);
    if (!ctxt) ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        error = g_strXmlLoadFailed;
        return nullptr;
    }
    if (dict) {
        xmlDictFree(ctxt->dict);
        ctxt->dict = dict;
        xmlDictReference(dict);
    }
    ctxt->sax->entityDecl = SafeEntityDecl;
    ctxt->sax->unparsedEntityDecl = SafeUnparsedEntityDecl;
    ctxt->sax->externalSubset = NoExternalSubset;
    ctxt->sax->resolveEntity = NoResolveEntity;
    ctxt->sax->serror = nullptr;
    // Entities are replaced (so texts read as they show), but only internal
    // ones exist; no DTD is loaded, nothing from the network, and libxml2's
    // default limits on entity expansion stay in force (no XML_PARSE_HUGE).
    int options = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOWARNING;
    if (encoding) options |= XML_PARSE_IGNORE_ENC;
    // Recovery takes what a broken document holds; it never lifts a limit.
    if (recover) options |= XML_PARSE_RECOVER;
    // A document that is only read keeps its short texts inside their nodes.
    if (here) options |= XML_PARSE_COMPACT;
    CLargeParse large;
    CFilterRun filtered;
    ctxt->_private = nullptr;
    // The handlers as the parse found them, for the next parse.
    xmlSAXHandler handlers = *ctxt->sax;
    if (largeText) {
        large.allowedEntities = EntityNamesOfDtd(g_strW3HtmlDtd);
        ctxt->_private = &large;
        ctxt->sax->entityDecl = LargeEntityDecl;
        ctxt->sax->startElementNs = LargeStartElement;
        ctxt->sax->endElementNs = LargeEndElement;
        options |= XML_PARSE_HUGE;
    } else if (filter && here) {
        filtered.filter = filter;
        ctxt->_private = &filtered;
        ctxt->sax->startElementNs = FilterStartElement;
        ctxt->sax->endElementNs = FilterEndElement;
        ctxt->sax->characters = FilterCharacters;
        ctxt->sax->ignorableWhitespace = FilterCharacters;
        ctxt->sax->cdataBlock = FilterCData;
        ctxt->sax->comment = FilterComment;
        ctxt->sax->processingInstruction = FilterProcessingInstruction;
        ctxt->sax->reference = FilterReference;
    }
    // The first error message is kept for GetParseError; nothing is printed.
    static thread_local CParseErrors errors;
    errors = CParseErrors();
    std::string& sink = errors.first;
    xmlSetStructuredErrorFunc(&errors, RecordError);
    xmlDocPtr doc;
    {
        CParseGuard guard;
        doc = xmlCtxtReadMemory(ctxt, input.data(), static_cast<int>(input.size()), url, encoding,
                                options);
    }
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (large.refused && sink.empty())
        sink = large.depth > kMaxLargeDocumentDepth ? "nesting too deep"
                                                    : "entity declarations refused";
    if (doc && ((!ctxt->wellFormed && !recover) || large.refused)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (!doc) error = sink.empty() ? "not well-formed" : sink;
    if (cutOff) *cutOff = !doc && !large.refused && errors.fatalAtEnd;
    ctxt->_private = nullptr;
    // A context that served well is kept for the thread's next parse, its
    // handlers as a new one has them.
    if (reuse && doc && !t_threadParser.ctxt && ctxt->dict &&
        static_cast<size_t>(xmlDictSize(ctxt->dict)) <= kMaxReusedDictNames) {
        *ctxt->sax = handlers;
        t_threadParser.ctxt = ctxt;
    } else {
        xmlFreeParserCtxt(ctxt);
    }
    return doc;
}

// The encoding named by the text's XML declaration, "" when none.
std::string DeclaredEncoding(std::string_view text) {
    size_t p = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") p = 3;
    while (p < text.size() &&
           (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' || text[p] == '\n'))
        ++p;
    if (text.substr(p, 5) != "<?xml") return std::string();
    const size_t end = text.find("?>", p);
    if (end == std::string_view::npos) return std::string();
    const std::string_view decl = text.substr(p, end - p);
    size_t e = decl.find("encoding");
    if (e == std::string_view::npos) return std::string();
    e += 8;
    while (e < decl.size() && (decl[e] == ' ' || decl[e] == '=')) ++e;
    if (e >= decl.size() || (decl[e] != '\'' && decl[e] != '"')) return std::string();
    const size_t close = decl.find(decl[e], e + 1);
    if (close == std::string_view::npos) return std::string();
    return std::string(decl.substr(e + 1, close - e - 1));
}

// In place: item descriptions are long and read for every new item.
std::string Trimmed(std::string s) {
    TrimInPlace(s, kLineBlanks);
    return s;
}

xmlNodePtr FirstSelected(std::string_view path, xmlNodePtr context) {
    std::vector<xmlNodePtr> nodes;
    if (!EvaluateXmlPath(path, context, nodes) || nodes.empty()) return nullptr;
    return nodes[0];
}

// Replaces an element's or attribute's children by one text node.
void ReplaceContent(xmlNodePtr node, std::string_view text) {
    const std::string value(text);
    if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) {
        if (node->children) {
            xmlNodePtr children = node->children;
            node->children = node->last = nullptr;
            xmlFreeNodeList(children);
        }
        if (!value.empty()) {
            xmlNodePtr t =
                xmlNewDocTextLen(node->doc, BAD_CAST value.data(), static_cast<int>(value.size()));
            xmlAddChild(node, t);
        }
    } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE ||
               node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE) {
        xmlNodeSetContentLen(node, BAD_CAST value.data(), static_cast<int>(value.size()));
    }
}

int ParseInt(const std::string& text) {
    // As atoi reads it: blanks, an optional sign, the leading digits.
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

CDateTime ParseNodeDate(const std::string& text) {
    CDateTime d = ParseFeedDate(text);
    if (!d.IsValid()) {
        std::string kept = text;
        KeepDateChars(kept);
        d = ParseFeedDate(kept);
    }
    return d;
}

std::string DumpNode(xmlNodePtr node) {
    if (!node) return std::string();
    if (node->type == XML_DOCUMENT_NODE) {
        xmlChar* mem = nullptr;
        int size = 0;
        xmlDocDumpMemoryEnc(reinterpret_cast<xmlDocPtr>(node), &mem, &size, "UTF-8");
        std::string s = mem ? std::string(reinterpret_cast<const char*>(mem), size) : "";
        xmlFree(mem);
        return s;
    }
    xmlBufferPtr buf = xmlBufferCreate();
    if (!buf) return std::string();
    xmlNodeDump(buf, node->doc, node, 0, 0);
    std::string s(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return s;
}

}  // namespace

// ---- CXmlNode ----

int CXmlNode::nodeType() const {
    return m_node ? static_cast<int>(m_node->type) : 0;
}

std::string CXmlNode::nodeName() const {
    if (!m_node) return std::string();
    switch (m_node->type) {
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata-section";
        case XML_COMMENT_NODE:
            return "#comment";
        case XML_DOCUMENT_NODE:
            return "#document";
        default:
            return XmlQualifiedName(m_node);
    }
}

std::string CXmlNode::baseName() const {
    if (!m_node || !m_node->name ||
        (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_ATTRIBUTE_NODE))
        return std::string();
    const std::string q = XmlQualifiedName(m_node);
    const size_t colon = q.find(':');
    return colon == std::string::npos ? q : q.substr(colon + 1);
}

std::string CXmlNode::prefix() const {
    const std::string q = XmlQualifiedName(m_node);
    const size_t colon = q.find(':');
    return colon == std::string::npos ? std::string() : q.substr(0, colon);
}

std::string CXmlNode::text() const {
    if (!m_node) return std::string();
    // Most fields are an element or attribute holding one text: read it in
    // place instead of through a buffer of libxml2's.
    const xmlNode* only = m_node->children;
    if ((m_node->type == XML_ELEMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE) && only &&
        !only->next && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE)) {
        std::string s = only->content ? reinterpret_cast<const char*>(only->content) : "";
        return Trimmed(std::move(s));
    }
    xmlChar* content = xmlNodeGetContent(m_node);
    std::string s = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return Trimmed(std::move(s));
}

BOOL CXmlNode::setText(std::string_view text) const {
    if (!m_node) return FALSE;
    ReplaceContent(m_node, text);
    return TRUE;
}

std::string CXmlNode::xml() const {
    return DumpNode(m_node);
}

CXmlNode CXmlNode::parentNode() const {
    return CXmlNode(m_node && m_node->type != XML_DOCUMENT_NODE ? m_node->parent : nullptr);
}

CXmlNode CXmlNode::ownerDocumentNode() const {
    return CXmlNode(m_node ? reinterpret_cast<xmlNodePtr>(m_node->doc) : nullptr);
}

CXmlNodeList CXmlNode::childNodes() const {
    CXmlNodeList list;
    if (!m_node || m_node->type == XML_ATTRIBUTE_NODE) return list;
    for (xmlNodePtr c = m_node->children; c; c = c->next) {
        if (c->type == XML_DTD_NODE) continue;
        list.emplace_back(c);
    }
    return list;
}

std::vector<std::pair<std::string, std::string>> CXmlNode::attributes() const {
    std::vector<std::pair<std::string, std::string>> list;
    if (!m_node || m_node->type != XML_ELEMENT_NODE) return list;
    // libxml2 keeps the declarations apart from the attributes, so they come
    // first here.
    for (xmlNsPtr ns = m_node->nsDef; ns; ns = ns->next) {
        std::string name = "xmlns";
        if (ns->prefix) name += std::string(":") + reinterpret_cast<const char*>(ns->prefix);
        list.emplace_back(name, ns->href ? reinterpret_cast<const char*>(ns->href) : "");
    }
    for (xmlAttrPtr a = m_node->properties; a; a = a->next) {
        xmlNodePtr n = reinterpret_cast<xmlNodePtr>(a);
        xmlChar* v = xmlNodeGetContent(n);
        list.emplace_back(XmlQualifiedName(n), v ? reinterpret_cast<const char*>(v) : "");
        xmlFree(v);
    }
    return list;
}

BOOL CXmlNode::getAttribute(std::string_view name, std::string& value) const {
    for (const auto& [n, v] : attributes()) {
        if (n == name) {
            value = v;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CXmlNode::setAttribute(std::string_view name, std::string_view value) const {
    if (!m_node || m_node->type != XML_ELEMENT_NODE || name.empty()) return FALSE;
    for (xmlAttrPtr a = m_node->properties; a; a = a->next) {
        xmlNodePtr n = reinterpret_cast<xmlNodePtr>(a);
        if (XmlQualifiedName(n) == name) {
            ReplaceContent(n, value);
            return TRUE;
        }
    }
    const std::string qname(name), v(value);
    const size_t colon = qname.find(':');
    if (colon != std::string::npos) {
        xmlNsPtr ns = xmlSearchNs(m_node->doc, m_node, BAD_CAST qname.substr(0, colon).c_str());
        if (ns) {
            return xmlNewNsProp(m_node, ns, BAD_CAST qname.substr(colon + 1).c_str(),
                                BAD_CAST v.c_str())
                       ? TRUE
                       : FALSE;
        }
    }
    return xmlNewProp(m_node, BAD_CAST qname.c_str(), BAD_CAST v.c_str()) ? TRUE : FALSE;
}

CXmlNode CXmlNode::cloneNode(bool deep) const {
    if (!m_node || m_node->type == XML_DOCUMENT_NODE) return CXmlNode();
    return CXmlNode(xmlDocCopyNode(m_node, m_node->doc, deep ? 1 : 2));
}

CXmlNode CXmlNode::appendChild(const CXmlNode& child) const {
    if (!m_node || !child.m_node || child.m_node == m_node) return CXmlNode();
    if (child.m_node->doc != m_node->doc) return CXmlNode();
    for (xmlNodePtr p = m_node; p; p = p->parent)
        if (p == child.m_node) return CXmlNode();  // no cycles
    xmlUnlinkNode(child.m_node);
    return CXmlNode(xmlAddChild(m_node, child.m_node));
}

BOOL CXmlNode::removeChild(const CXmlNode& child) const {
    if (!m_node || !child.m_node || child.m_node->parent != m_node ||
        child.m_node->type == XML_ATTRIBUTE_NODE)
        return FALSE;
    xmlUnlinkNode(child.m_node);
    xmlFreeNode(child.m_node);
    return TRUE;
}

CXmlNodeList CXmlNode::selectNodes(std::string_view path) const {
    CXmlNodeList list;
    std::vector<xmlNodePtr> nodes;
    if (m_node && EvaluateXmlPath(path, m_node, nodes))
        for (xmlNodePtr n : nodes) list.emplace_back(n);
    return list;
}

CXmlNode CXmlNode::selectSingleNode(std::string_view path) const {
    return CXmlNode(m_node ? FirstSelected(path, m_node) : nullptr);
}

namespace {

bool IsNameStartByte(unsigned char c) {
    return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameByte(unsigned char c) {
    return IsNameStartByte(c) || std::isdigit(c) || c == '.' || c == '-';
}

// Whether text[at] (an '&') starts a character or entity reference.
bool StartsReference(std::string_view text, size_t at) {
    size_t p = at + 1;
    if (p < text.size() && text[p] == '#') {
        ++p;
        const bool hex = p < text.size() && text[p] == 'x';
        if (hex) ++p;
        const size_t digits = p;
        while (p < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[p]))
                                       : std::isdigit(static_cast<unsigned char>(text[p]))))
            ++p;
        return p > digits && p < text.size() && text[p] == ';';
    }
    if (p >= text.size() || !IsNameStartByte(static_cast<unsigned char>(text[p]))) return false;
    while (p < text.size() && IsNameByte(static_cast<unsigned char>(text[p]))) ++p;
    return p < text.size() && text[p] == ';';
}

// The end of the construct that starts at text[at] ('<') and whose content
// is not mark-up (a comment, a CDATA section, a processing instruction, a
// document type with its internal subset); npos for any other.
size_t EndOfVerbatim(std::string_view text, size_t at) {
    auto past = [&](std::string_view close) {
        const size_t end = text.find(close, at);
        return end == std::string_view::npos ? text.size() : end + close.size();
    };
    const std::string_view rest = text.substr(at);
    if (rest.rfind("<!--", 0) == 0) return past("-->");
    if (rest.rfind("<![CDATA[", 0) == 0) return past("]]>");
    if (rest.rfind("<?", 0) == 0) return past("?>");
    if (rest.rfind("<!DOCTYPE", 0) == 0) {
        const size_t subset = text.find('[', at), close = text.find('>', at);
        if (subset != std::string_view::npos && subset < close) {
            const size_t end = text.find("]>", subset);
            return end == std::string_view::npos ? text.size() : end + 2;
        }
        return close == std::string_view::npos ? text.size() : close + 1;
    }
    return std::string_view::npos;
}

}  // namespace

BOOL EscapeStrayMarkupCharacters(std::string_view text, std::string& out) {
    out.clear();
    bool changed = false;
    size_t copied = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            const size_t end = EndOfVerbatim(text, i);
            if (end != std::string_view::npos) {
                i = end - 1;
                continue;
            }
            const unsigned char next = i + 1 < text.size() ? text[i + 1] : 'x';
            if (!std::isspace(next) && !std::isdigit(next) && next != '=') continue;
        } else if (c != '&' || StartsReference(text, i)) {
            continue;
        }
        out.append(text.substr(copied, i - copied));
        out += c == '&' ? "&amp;" : "&lt;";
        copied = i + 1;
        changed = true;
    }
    if (!changed) return FALSE;
    out.append(text.substr(copied));
    return TRUE;
}

// ---- CXmlDocument ----

CXmlDocument::CXmlDocument() {
    InitXml();
}

CXmlDocument::~CXmlDocument() {
    Free();
}

void CXmlDocument::Free() {
    if (m_doc) xmlFreeDoc(m_doc);
    m_doc = nullptr;
}

BOOL CXmlDocument::loadXML(std::string_view text) {
    return LoadStrict(text, nullptr);
}

BOOL CXmlDocument::LoadStrict(std::string_view text, bool* cutOff) {
    Free();
    m_declaredEncoding = DeclaredEncoding(text);
    // Our texts are UTF-8 whatever their declaration names.
    m_doc = ParseSafely(text, "UTF-8", nullptr, m_error, nullptr, false, cutOff);
    return m_doc ? TRUE : FALSE;
}

BOOL CXmlDocument::loadXMLRepairing(std::string_view text) {
    bool cutOff = false;
    if (LoadStrict(text, &cutOff)) return TRUE;
    std::string escaped;
    std::string_view current = text;
    if (!cutOff && EscapeStrayMarkupCharacters(text, escaped)) {
        current = escaped;
        if (LoadStrict(current, &cutOff)) return TRUE;
    }
    if (!cutOff) return FALSE;
    // Only the end is missing: recovery closes what is open and keeps
    // every character before.
    const std::string strictError = m_error;
    if (loadXMLRecovering(current)) return TRUE;
    m_error = strictError;
    return FALSE;
}

BOOL CXmlDocument::loadXMLHere(std::string_view text, CXmlLoadFilter* filter) {
    Free();
    m_declaredEncoding = DeclaredEncoding(text);
    m_doc = ParseSafely(text, "UTF-8", nullptr, m_error, nullptr, false, nullptr, true,
                        filter);
    return m_doc ? TRUE : FALSE;
}

BOOL CXmlDocument::loadXMLRecovering(std::string_view text) {
    Free();
    m_declaredEncoding = DeclaredEncoding(text);
    // Recovery would keep bytes that are no UTF-8 in the tree, and every text
    // and document made from it would carry them on.
    const std::string valid = IsValidUtf8(text) ? std::string() : ToValidUtf8(text);
    m_doc = ParseSafely(valid.empty() ? text : std::string_view(valid), "UTF-8", nullptr, m_error,
                        nullptr, true);
    if (m_doc && !xmlDocGetRootElement(m_doc)) Free();
    return m_doc ? TRUE : FALSE;
}

BOOL CXmlDocument::save(const std::string& path) const {
    if (!m_doc) return FALSE;
    std::string encoding = m_declaredEncoding.empty() ? "UTF-8" : m_declaredEncoding;
    if (xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding.c_str()))
        xmlCharEncCloseFunc(handler);
    else
        encoding = "UTF-8";
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(m_doc, &mem, &size, encoding.c_str());
    if (!mem) return FALSE;
    const std::string bytes(reinterpret_cast<const char*>(mem), size);
    xmlFree(mem);
    // Written beside the target and renamed, so a failure leaves no half file.
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return FALSE;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return FALSE;
    }
    return TRUE;
}

CXmlNode CXmlDocument::documentElement() const {
    return CXmlNode(m_doc ? xmlDocGetRootElement(m_doc) : nullptr);
}

CXmlNode CXmlDocument::documentNode() const {
    return CXmlNode(reinterpret_cast<xmlNodePtr>(m_doc));
}

CXmlNodeList CXmlDocument::selectNodes(std::string_view path) const {
    return documentNode().selectNodes(path);
}

CXmlNode CXmlDocument::selectSingleNode(std::string_view path) const {
    return documentNode().selectSingleNode(path);
}

std::string CXmlDocument::xml() const {
    return DumpNode(reinterpret_cast<xmlNodePtr>(m_doc));
}

BOOL CXmlDocument::transformNode(const CXmlDocument& style, std::string& out,
                                 CTransformRun* run) const {
    if (!m_doc || !style.m_doc) return FALSE;
    InitXml();
    CTransformRun defaultRun;
    if (!run) run = &defaultRun;
    run->stopped = ETransformStop::none;
    t_xsltError.clear();
    t_xsltDenied = false;
    if (style.m_doc->URL) t_styleFolder = FolderOf(reinterpret_cast<const char*>(style.m_doc->URL));
    // The style sheet takes its document over, so it gets a copy.
    xmlDocPtr copy = xmlCopyDoc(style.m_doc, 1);
    if (!copy) return FALSE;
    xsltStylesheetPtr sheet;
    {
        CParseGuard guard;
        sheet = xsltParseStylesheetDoc(copy);
    }
    if (!sheet) {
        xmlFreeDoc(copy);
        t_styleFolder.clear();
        return FALSE;
    }
    BOOL ok = FALSE;
    xsltTransformContextPtr ctxt = xsltNewTransformContext(sheet, m_doc);
    if (ctxt && !t_xsltDenied) {
        xsltSetCtxtSecurityPrefs(StylePrefs(), ctxt);
        xsltSetTransformErrorFunc(ctxt, nullptr, SilentGenericError);
        const CTransformLimits& limits = run->limits;
        size_t sourceNodes = 0, sourceBytes = 0;
        MeasureSource(reinterpret_cast<xmlNodePtr>(m_doc), sourceNodes, sourceBytes);
        CTransformWatch watch;
        watch.run = run;
        watch.ctxt = ctxt;
        watch.deadline =
            std::chrono::steady_clock::now() +
            std::chrono::milliseconds(limits.baseMs +
                                      static_cast<long long>(limits.msPerSourceNode * sourceNodes));
        watch.maxNodes = limits.baseNodes + limits.nodesPerSourceNode * sourceNodes;
        watch.maxBytes = limits.baseBytes + limits.bytesPerSourceByte * sourceBytes;
        // XPath work within one expression, which no instruction interrupts.
        const unsigned long xpathLimit = 50000000ul + 50ul * sourceNodes;
        watch.maxXPathOps = xpathLimit;
        if (ctxt->xpathCtxt) {
            ctxt->xpathCtxt->opLimit = xpathLimit;
            ctxt->xpathCtxt->opCount = 0;
            ctxt->xpathCtxt->error = SilentXPathError;
        }
        ctxt->debugStatus = XSLT_DEBUG_RUN;
        CTransformWatch* outer = std::exchange(t_watch, &watch);
        const xmlRegisterNodeFunc previousHook = xmlRegisterNodeDefault(WatchNodeMade);
        xmlDocPtr result;
        {
            CParseGuard guard;
            result = xsltApplyStylesheetUser(sheet, m_doc, nullptr, nullptr, nullptr, ctxt);
        }
        xmlRegisterNodeDefault(previousHook);
        t_watch = outer;
        if (run->stopped == ETransformStop::none && ctxt->xpathCtxt &&
            ctxt->xpathCtxt->opCount >= xpathLimit)
            run->stopped = ETransformStop::time;
        const bool failed = !result || ctxt->state != XSLT_STATE_OK || t_xsltDenied ||
                            run->stopped != ETransformStop::none;
        if (!failed) {
            // The result is written in UTF-8 whatever the style asks for, so
            // its text matches the rest of the program.
            if (sheet->encoding) xmlFree(const_cast<xmlChar*>(sheet->encoding));
            sheet->encoding = xmlStrdup(BAD_CAST "UTF-8");
            xmlChar* mem = nullptr;
            int size = 0;
            if (xsltSaveResultToString(&mem, &size, result, sheet) == 0) {
                if (static_cast<size_t>(size) > watch.maxBytes) {
                    run->stopped = ETransformStop::size;
                } else {
                    out.assign(mem ? reinterpret_cast<const char*>(mem) : "", mem ? size : 0);
                    ok = TRUE;
                }
            }
            xmlFree(mem);
        }
        if (result) xmlFreeDoc(result);
    }
    if (ctxt) xsltFreeTransformContext(ctxt);
    xsltFreeStylesheet(sheet);
    t_styleFolder.clear();
    return ok;
}

BOOL CXmlDocument::GetNodeText(std::string_view path, std::string& text) const {
    if (!m_doc) return FALSE;
    return GetNodeTextAt(path, text, documentNode());
}

BOOL CXmlDocument::GetNodeInt(std::string_view path, int& value) const {
    if (!m_doc) return FALSE;
    return GetChildNodeInt(path, value, documentNode());
}

BOOL CXmlDocument::GetNodeDate(std::string_view path, CDateTime& date) const {
    if (!m_doc) return FALSE;
    return GetNodeDateAt(path, date, documentNode());
}

BOOL CXmlDocument::SetNodeText(std::string_view path, std::string_view text) const {
    if (!m_doc) return FALSE;
    return SetNodeTextAt(path, text, documentNode());
}

BOOL CXmlDocument::SetNodeInt(std::string_view path, int value) const {
    return SetNodeText(path, std::to_string(value));
}

BOOL CXmlDocument::SetNodeDate(std::string_view path, const CDateTime& date) const {
    return SetNodeText(path, FormatSqlDate(date));
}

BOOL CXmlDocument::GetNodeTextAt(std::string_view path, std::string& text, const CXmlNode& node) {
    xmlNodePtr n = FirstSelected(path, node.Raw());
    if (!n) return FALSE;
    text = CXmlNode(n).text();
    return TRUE;
}

BOOL CXmlDocument::GetChildNodeInt(std::string_view path, int& value, const CXmlNode& node) {
    std::string text;
    if (!GetNodeTextAt(path, text, node)) return FALSE;
    value = ParseInt(text);
    return TRUE;
}

BOOL CXmlDocument::GetNodeDateAt(std::string_view path, CDateTime& date, const CXmlNode& node) {
    std::string text;
    if (!GetNodeTextAt(path, text, node)) return FALSE;
    date = ParseNodeDate(text);
    return TRUE;
}

BOOL CXmlDocument::SetNodeTextAt(std::string_view path, std::string_view text,
                                 const CXmlNode& node) {
    xmlNodePtr n = FirstSelected(path, node.Raw());
    if (!n) return FALSE;
    ReplaceContent(n, text);
    return TRUE;
}

BOOL CXmlDocument::SetNodeIntAt(std::string_view path, int value, const CXmlNode& node) {
    return SetNodeTextAt(path, std::to_string(value), node);
}

BOOL CXmlDocument::SetNodeDateAt(std::string_view path, const CDateTime& date,
                                 const CXmlNode& node) {
    return SetNodeTextAt(path, FormatSqlDate(date), node);
}

// ---- Free functions ----

void SetXslReadableFolders(std::vector<std::string> folders) {
    std::lock_guard<std::mutex> lock(g_readableLock);
    g_readableFolders = std::move(folders);
}

namespace {

// Puts the nonce on every literal script element of a style sheet.
void StampStyleScripts(xmlNode* node, const std::string& nonce) {
    static const xmlChar* const kXslt = BAD_CAST "http://www.w3.org/1999/XSL/Transform";
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        const bool xslt = node->ns && xmlStrEqual(node->ns->href, kXslt);
        if (!xslt && xmlStrcasecmp(node->name, BAD_CAST "script") == 0)
            xmlSetProp(node, BAD_CAST "nonce", BAD_CAST nonce.c_str());
        StampStyleScripts(node->children, nonce);
    }
}

}  // namespace

BOOL TransformXmlToHtml(std::string_view xml, const std::string& xslPath, std::string& html,
                        const std::string& scriptNonce, CTransformRun* run) {
    CXmlDocument source;
    if (!source.loadXML(xml)) return FALSE;
    return TransformDocToHtml(source, xslPath, html, scriptNonce, run);
}

BOOL TransformDocToHtml(const CXmlDocument& source, const std::string& xslPath, std::string& html,
                        const std::string& scriptNonce, CTransformRun* run) {
    std::string xsl;
    if (!ReadTextFile(xslPath, xsl)) return FALSE;
    CXmlDocument style;
    if (!style.loadXML(xsl)) return FALSE;
    // Relative includes and document() resolve against the style's folder.
    if (style.Raw()->URL) xmlFree(const_cast<xmlChar*>(style.Raw()->URL));
    style.Raw()->URL = xmlStrdup(BAD_CAST xslPath.c_str());
    if (!scriptNonce.empty()) StampStyleScripts(xmlDocGetRootElement(style.Raw()), scriptNonce);
    std::string out;
    if (!source.transformNode(style, out, run)) return FALSE;
    const size_t upper = out.find("<META");
    const size_t utf16 = out.find("UTF-16");
    const size_t lower = out.find("<meta");
    if (upper != std::string::npos && utf16 != std::string::npos && lower != std::string::npos &&
        upper < utf16 && utf16 < lower)
        out.erase(upper, lower - upper);
    html = std::move(out);
    return TRUE;
}
