// The XML document holder of the program and the XML text helpers.
//
// Texts are UTF-8 everywhere. A document is always parsed as UTF-8 whatever
// its declaration says (the program puts an "utf-16" declaration in front of
// texts it holds in memory), never loads anything from outside (no external
// entities, no external DTD, no network), and resolves the HTML entity names
// (&nbsp;, &mdash;, ...) even where no DTD declares them.
//
// Paths match element and attribute names as they are written in the
// document, prefix included ("rdf:RDF", "dc:date"); namespaces are not
// resolved. They are child steps: absolute ("/a/b") and relative ("./a",
// "a", ".") paths, "*", "@name", "@*", a leading "//", and the predicates
// [@a], [@a='v'] and [@a=5] (see xmlpath.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dates/datetime.h"
#include "platform/wintypes.h"

struct _xmlNode;
struct _xmlDoc;

class CXmlNode;
using CXmlNodeList = std::vector<CXmlNode>;

// The bounds of one XSL transformation. Styles come from the account server,
// so none runs without them. Each bound grows with the source document (its
// nodes and its text), so that a style whose work follows its input renders
// a feed of any size, and one whose work grows faster than its input is
// stopped early.
struct CTransformLimits {
    int baseMs = 10000;
    double msPerSourceNode = 0.01;
    size_t baseNodes = 1000000;  // nodes made while it runs
    size_t nodesPerSourceNode = 4;
    size_t baseBytes = size_t{16} << 20;  // text made, and the result's size
    size_t bytesPerSourceByte = 4;
};

// Why a transformation stopped before its end.
enum class ETransformStop { none, time, nodes, size, cancelled };

// One transformation's bounds and its outcome: a caller on another thread
// may cancel it.
struct CTransformRun {
    CTransformLimits limits;
    const std::atomic<bool>* cancel = nullptr;
    ETransformStop stopped = ETransformStop::none;  // set by the run
};

// A node of a CXmlDocument. It does not own the node: it stays usable while
// the document lives and the node is not removed.
class CXmlNode {
public:
    CXmlNode() = default;
    explicit CXmlNode(_xmlNode* node) : m_node(node) {}

    explicit operator bool() const { return m_node != nullptr; }
    bool IsNull() const { return m_node == nullptr; }
    _xmlNode* Raw() const { return m_node; }
    friend bool operator==(const CXmlNode& a, const CXmlNode& b) { return a.m_node == b.m_node; }

    // libxml2's node type (XML_ELEMENT_NODE = 1, XML_ATTRIBUTE_NODE = 2,
    // XML_TEXT_NODE = 3, XML_CDATA_SECTION_NODE = 4, ...); 0 for a null node.
    int nodeType() const;
    bool IsElement() const { return nodeType() == 1; }
    // The name as written ("dc:date"); "#text", "#cdata-section",
    // "#comment", "#document" for the other kinds.
    std::string nodeName() const;
    // The name without its prefix, and the prefix alone ("" when none).
    std::string baseName() const;
    std::string prefix() const;

    // The text of the node and all its descendants, white space at both ends
    // removed (as the parser does not preserve white space).
    std::string text() const;
    // Replaces the node's content by the text (taken literally, not as
    // mark-up). FALSE for a null node.
    BOOL setText(std::string_view text) const;
    // The node's mark-up in UTF-8.
    std::string xml() const;

    CXmlNode parentNode() const;
    CXmlNode ownerDocumentNode() const;
    // Every child in order: elements, texts, CDATA sections, comments.
    CXmlNodeList childNodes() const;
    // The attributes in document order as (name as written, value); namespace
    // declarations are among them ("xmlns", "xmlns:dc").
    std::vector<std::pair<std::string, std::string>> attributes() const;
    BOOL getAttribute(std::string_view name, std::string& value) const;
    // Sets (or adds) an attribute by its name as written.
    BOOL setAttribute(std::string_view name, std::string_view value) const;

    // A copy in the same document, not yet in the tree: deep copies the
    // children too, a shallow copy keeps only the attributes.
    CXmlNode cloneNode(bool deep) const;
    // Appends child (a copy made with cloneNode, or a node moved from
    // elsewhere in the same document); returns it.
    CXmlNode appendChild(const CXmlNode& child) const;
    // Unlinks and frees the child; FALSE when it is not a child of this node.
    BOOL removeChild(const CXmlNode& child) const;

    // Path evaluation with this node as the context; an invalid path selects
    // nothing.
    CXmlNodeList selectNodes(std::string_view path) const;
    CXmlNode selectSingleNode(std::string_view path) const;

private:
    _xmlNode* m_node = nullptr;
};

// Told of a document's elements while CXmlDocument::loadXMLHere builds it,
// so that content nobody will read need not be built.
class CXmlLoadFilter {
public:
    virtual ~CXmlLoadFilter() = default;
    // The element has its attributes and namespace declarations; the root
    // is at depth 0.
    virtual void Started(const _xmlNode* element, int depth) = 0;
    // The element is complete. TRUE when the rest of its parent is not
    // wanted: the parent's later content is parsed but not built, so the
    // parent stays in the document with its children up to this one.
    virtual bool Ended(const _xmlNode* element, int depth) = 0;
};

// One parsed document, owned by the operation that needs it.
class CXmlDocument {
public:
    CXmlDocument();
    virtual ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Always TRUE with libxml2; kept for the callers that check the holder.
    BOOL IsCreated() const { return m_created; }

    // Parses the text (UTF-8), replacing the document held so far. FALSE when
    // the text is not well-formed; the holder then holds no document and
    // stays usable. GetParseError tells why.
    BOOL loadXML(std::string_view text);
    // As loadXML, but a document that is not well-formed (a bare "&", a
    // truncated closing tag) is read as far as libxml2's recovery mode
    // repairs it, under the same limits. FALSE when nothing with a root
    // element comes of it.
    BOOL loadXMLRecovering(std::string_view text);
    // As loadXML, but a text that is not well-formed is repaired where that
    // loses none of its characters: a stray "&" or "<" (one that starts no
    // reference or mark-up) is read as the character, and a text that is
    // cut off has its open elements closed. FALSE, GetParseError telling
    // the first fault, when it cannot be repaired so.
    BOOL loadXMLRepairing(std::string_view text);
    // As loadXML, for a document that lives and dies on this thread, is
    // never handed to another and is only read, never changed: the parse
    // reuses the thread's parser context and its dictionary of names (a new
    // one once it holds many), and short texts stay in their nodes. With a
    // filter, what it does not want is left out (not in a document with a
    // DTD, whose entities may copy mark-up anywhere).
    BOOL loadXMLHere(std::string_view text, CXmlLoadFilter* filter = nullptr);
    bool IsLoaded() const { return m_doc != nullptr; }
    const std::string& GetParseError() const { return m_error; }

    // Writes the document to a file in the encoding its declaration names
    // (UTF-8 when none, or when iconv does not know the name), through a
    // temporary file renamed into place.
    BOOL save(const std::string& path) const;

    CXmlNode documentElement() const;
    // The document node itself (the context of absolute paths).
    CXmlNode documentNode() const;
    CXmlNodeList selectNodes(std::string_view path) const;
    CXmlNode selectSingleNode(std::string_view path) const;
    // The whole document's mark-up in UTF-8, declaration included.
    std::string xml() const;

    // Applies this document as an XSL style sheet to source; the result text
    // goes to out in UTF-8. Runs under the style sheet limits (see
    // SetXslReadableFolders) and the run's bounds (the default ones without
    // a run). FALSE when this is no style sheet, the transformation fails or
    // passes a bound (run->stopped says which); out is then unchanged.
    BOOL transformNode(const CXmlDocument& style, std::string& out,
                       CTransformRun* run = nullptr) const;

    // Getters and setters by path from the root. Only the first selected node
    // counts. A getter that finds no node returns FALSE and leaves its output
    // unchanged.
    BOOL GetNodeText(std::string_view path, std::string& text) const;
    BOOL GetNodeInt(std::string_view path, int& value) const;
    // TRUE whenever a node is found, also when its text is no date: the
    // result then is invalid, so callers check date.IsValid().
    BOOL GetNodeDate(std::string_view path, CDateTime& date) const;
    BOOL SetNodeText(std::string_view path, std::string_view text) const;
    BOOL SetNodeInt(std::string_view path, int value) const;
    BOOL SetNodeDate(std::string_view path, const CDateTime& date) const;

    // The same relative to a context node (of any document).
    static BOOL GetNodeTextAt(std::string_view path, std::string& text, const CXmlNode& node);
    static BOOL GetChildNodeInt(std::string_view path, int& value, const CXmlNode& node);
    static BOOL GetNodeDateAt(std::string_view path, CDateTime& date, const CXmlNode& node);
    static BOOL SetNodeTextAt(std::string_view path, std::string_view text, const CXmlNode& node);
    static BOOL SetNodeIntAt(std::string_view path, int value, const CXmlNode& node);
    static BOOL SetNodeDateAt(std::string_view path, const CDateTime& date, const CXmlNode& node);

    _xmlDoc* Raw() const { return m_doc; }

private:
    void Free();
    // loadXML; cutOff (when given) tells whether the text failed only for
    // ending early.
    BOOL LoadStrict(std::string_view text, bool* cutOff);

    _xmlDoc* m_doc = nullptr;

    std::string m_declaredEncoding;
    std::string m_error;
    BOOL m_created = TRUE;
};

// The message shown when the XML component cannot be set up.
extern const char* const g_strXmlLoadFailed;  // "加载XML组件失败!"

// Folders from which style sheets may read documents (document(),
// xsl:include, xsl:import), besides the folder of the style sheet itself.
// Nothing is ever read from the network, written, or created by a style.
void SetXslReadableFolders(std::vector<std::string> folders);

// ---- XML text helpers ----

// The DOCTYPE put in front of feed texts; set at start-up (see
// LoadW3HtmlDtd), the built-in one until then.
extern std::string g_strW3HtmlDtd;
// The built-in DTD: document type W3HTML with the entities nbsp (a plain
// space), copy and reg.
extern const char* const g_strBuiltinW3HtmlDtd;
// Sets g_strW3HtmlDtd from the text of Data/W3HTML.ini when that begins with
// "<!DOCTYPE", else from the built-in DTD.
void LoadW3HtmlDtd(std::string_view iniText);

// TRUE when the text has an XML declaration before its first ">" that names
// an encoding other than UTF-8. A declaration without an encoding declares
// UTF-8, XML's default, and gives FALSE.
BOOL IsNonUtf8Xml(std::string_view text);
// Replaces & ' > < " by "?".
void MaskXmlChars(std::string& text);
// The text with every "&" that starts no reference, and every "<" before a
// blank, a digit or "=", written as a reference ("&amp;", "&lt;"); comments,
// CDATA sections, processing instructions and the document type are left
// as they are. FALSE (out empty) when there is none.
BOOL EscapeStrayMarkupCharacters(std::string_view text, std::string& out);
// Puts the fixed UTF-16 declaration, and for feeds the DTD, in front of a
// downloaded text, in place of the text's own declaration.
void NormalizeFeedXml(std::string& text);
// The text without any "<?xml version='1.0' encoding='utf-16'?>".
std::string StripUtf16Prolog(std::string_view text);
// Transforms the XML text with the XSL file into HTML; FALSE (and html
// unchanged) when either cannot be loaded or the transformation fails. With a
// script nonce, every script element that the style sheet itself writes
// carries nonce="<nonce>" (what the transformed document brings gets none).
BOOL TransformXmlToHtml(std::string_view xml, const std::string& xslPath, std::string& html,
                        const std::string& scriptNonce = {}, CTransformRun* run = nullptr);
// The same for a document already loaded.
BOOL TransformDocToHtml(const CXmlDocument& source, const std::string& xslPath, std::string& html,
                        const std::string& scriptNonce = {}, CTransformRun* run = nullptr);
