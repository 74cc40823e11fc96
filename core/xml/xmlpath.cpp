/*
 * Turns a path text into a list of steps, then applies them one after another to a growing or
 * shrinking set of tree nodes. ParsePath and its Read helpers share one cursor, `at`, which each
 * moves past what it accepted; a false from one of them abandons the whole path, so the cursor is
 * not restored. EvaluateXmlPath feeds the nodes one step selects into the next step as contexts.
 * The resulting pointers refer into the caller's libxml2 tree and are valid only as long as that
 * tree is.
 */
#include "core/xml/xmlpath.h"

#include <libxml/xpath.h>

#include <algorithm>

namespace {

// One step of a path: a child element (a name, or "*" for any), an
// attribute ("@name", "@*"), or the context itself ("."); an element step
// may carry predicates on its attributes ("[@a]", "[@a='v']", "[@a=5]").
struct CPathStep {
    enum class Kind { Self, Element, Attribute } kind = Kind::Element;
    std::string name;  // "*" matches any
    struct Predicate {
        std::string attribute;
        // Tells "[@a]" (present with whatever value) from "[@a='']" (present and empty), as
        // `value` is empty in both.
        bool hasValue = false;
        std::string value;
    };
    std::vector<Predicate> predicates;
};

// An absolute path with no steps is "/", which selects the document node.
struct CParsedPath {
    bool absolute = false;
    bool anyDepth = false;  // "//" before the first step
    std::vector<CPathStep> steps;
};

bool IsNameStart(unsigned char c) {
    // Bytes from 0x80 up count as name characters, so UTF-8 names pass through whole without being
    // decoded.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// A name as written, "prefix:local" included; "*" when star is allowed.
bool ReadName(std::string_view text, size_t& at, std::string& name, bool star) {
    if (star && at < text.size() && text[at] == '*') {
        name = "*";
        ++at;
        return true;
    }
    const size_t start = at;
    if (at >= text.size() || !IsNameStart(static_cast<unsigned char>(text[at]))) return false;
    while (at < text.size() && IsNameChar(static_cast<unsigned char>(text[at]))) ++at;
    // A trailing ':' belongs to no name ("a:", or an axis "a::b").
    if (text[at - 1] == ':') return false;
    name.assign(text.substr(start, at - start));
    return true;
}

// "[@a]", "[@a='v']", "[@a=\"v\"]" or "[@a=5]".
bool ReadPredicate(std::string_view text, size_t& at, CPathStep::Predicate& p) {
    if (at + 1 >= text.size() || text[at] != '[' || text[at + 1] != '@') return false;
    at += 2;
    if (!ReadName(text, at, p.attribute, false)) return false;
    if (at < text.size() && text[at] == '=') {
        ++at;
        p.hasValue = true;
        if (at < text.size() && (text[at] == '\'' || text[at] == '"')) {
            // The value runs to the next quote of the same kind. There is no escape, so a value
            // holding one kind of quote must be written in the other.
            const size_t close = text.find(text[at], at + 1);
            if (close == std::string_view::npos) return false;
            p.value.assign(text.substr(at + 1, close - at - 1));
            at = close + 1;
        } else {
            const size_t start = at;
            if (at < text.size() && text[at] == '-') ++at;
            // Marks the place after an optional minus, so that "-" alone is rejected. For "-5" the
            // value kept is "-5", sign included, and an attribute reading "-05" does not equal it.
            const size_t digits = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
            if (at == digits) return false;
            p.value.assign(text.substr(start, at - start));
        }
    }
    if (at >= text.size() || text[at] != ']') return false;
    ++at;
    return true;
}

bool ReadStep(std::string_view text, size_t& at, CPathStep& step) {
    if (at < text.size() && text[at] == '.') {
        ++at;
        step.kind = CPathStep::Kind::Self;
        // Only the end or a slash may follow, which rejects ".." and ".a".
        return at == text.size() || text[at] == '/';
    }
    if (at < text.size() && text[at] == '@') {
        ++at;
        step.kind = CPathStep::Kind::Attribute;
        return ReadName(text, at, step.name, true);
    }
    if (!ReadName(text, at, step.name, true)) return false;
    while (at < text.size() && text[at] == '[') {
        step.predicates.emplace_back();
        if (!ReadPredicate(text, at, step.predicates.back())) return false;
    }
    return true;
}

// "//item/@id" sets anyDepth, starts at offset 2, reads the element step "item", passes the slash
// and ends with the attribute step "id". An empty text, a trailing slash ("a/") and an inner "//"
// ("a//b") fail, because ReadStep finds no name where a step must start.
bool ParsePath(std::string_view text, CParsedPath& path) {
    size_t at = 0;
    if (text.substr(0, 2) == "//") {
        path.absolute = path.anyDepth = true;
        at = 2;
    } else if (text.substr(0, 1) == "/") {
        path.absolute = true;
        at = 1;
        if (at == text.size()) return true;  // the document node
    }
    for (;;) {
        path.steps.emplace_back();
        if (!ReadStep(text, at, path.steps.back())) return false;
        // An attribute has no children.
        if (path.steps.back().kind == CPathStep::Kind::Attribute && at != text.size()) return false;
        if (at == text.size()) break;
        if (text[at] != '/') return false;
        ++at;
    }
    // "//" walks to elements.
    return !path.anyDepth || path.steps[0].kind == CPathStep::Kind::Element;
}

bool NameMatches(const xmlNode* node, const std::string& name) {
    return name == "*" || XmlHasQualifiedName(node, name);
}

bool AttributeMatches(const xmlNode* element, const CPathStep::Predicate& p) {
    for (const xmlAttr* a = element->properties; a; a = a->next) {
        if (!XmlHasQualifiedName(reinterpret_cast<const xmlNode*>(a), p.attribute)) continue;
        if (!p.hasValue) return true;
        // The content comes back as a fresh allocation, so it is compared before xmlFree and the
        // result kept in `same`.
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
        const bool same = p.value == (value ? reinterpret_cast<const char*>(value) : "");
        xmlFree(value);
        return same;
    }
    return false;
}

bool ElementMatches(const xmlNode* node, const CPathStep& step) {
    if (node->type != XML_ELEMENT_NODE || !NameMatches(node, step.name)) return false;
    // Predicates must all hold; a step without any accepts the element on its name alone.
    return std::all_of(step.predicates.begin(), step.predicates.end(),
                       [node](const CPathStep::Predicate& p) { return AttributeMatches(node, p); });
}

void Step(const CPathStep& step, xmlNode* context, std::vector<xmlNode*>& out) {
    switch (step.kind) {
        case CPathStep::Kind::Self:
            out.push_back(context);
            break;
        case CPathStep::Kind::Attribute:
            // `properties` exists only in element nodes; documents and attributes are other
            // structs behind the same pointer type.
            if (context->type != XML_ELEMENT_NODE) break;
            for (xmlAttr* a = context->properties; a; a = a->next) {
                xmlNode* n = reinterpret_cast<xmlNode*>(a);
                if (NameMatches(n, step.name)) out.push_back(n);
            }
            break;
        case CPathStep::Kind::Element:
            if (context->type == XML_ATTRIBUTE_NODE) break;
            for (xmlNode* c = context->children; c; c = c->next)
                if (ElementMatches(c, step)) out.push_back(c);
            break;
    }
}

// Every element below the context that the step selects, in document order.
void Descendants(const CPathStep& step, xmlNode* context, std::vector<xmlNode*>& out) {
    // Walks without recursion, so deeply nested documents cost no stack.
    xmlNode* n = context->children;
    while (n) {
        if (ElementMatches(n, step)) out.push_back(n);
        // Only elements are entered: the children of an entity reference node belong to the
        // entity's declaration, and climbing from there would not lead back to the context.
        if (n->type == XML_ELEMENT_NODE && n->children) {
            n = n->children;
            continue;
        }
        // Climbs until a node has a next sibling. Reaching the context ends the walk before its
        // own siblings are looked at.
        while (n && !n->next) {
            n = n->parent;
            if (n == context) n = nullptr;
        }
        if (n) n = n->next;
    }
}

}  // namespace

std::string XmlQualifiedName(const xmlNode* node) {
    if (!node || !node->name) return std::string();
    std::string name = reinterpret_cast<const char*>(node->name);
    // The type is tested before `ns` is read, since other node kinds need not have that field. A
    // default namespace has no prefix, so the local name stands alone.
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns &&
        node->ns->prefix) {
        name.insert(0, std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":");
    }
    return name;
}

bool EvaluateXmlPath(std::string_view text, xmlNode* context, std::vector<xmlNode*>& nodes) {
    nodes.clear();
    CParsedPath path;
    if (!context || !ParsePath(text, path)) return false;
    std::vector<xmlNode*> current;
    if (path.absolute) {
        if (!context->doc) return false;
        // xmlDoc begins with the same fields as xmlNode, `children` among them, so the steps can
        // treat it as a context.
        current.push_back(reinterpret_cast<xmlNode*>(context->doc));
    } else {
        current.push_back(context);
    }
    for (size_t i = 0; i < path.steps.size() && !current.empty(); ++i) {
        // No duplicates arise, as each node has one parent and the contexts differ. Order can
        // suffer after "//": for "//a/b" on <a><a><b/></a><b/></a>, the outer a yields the later b
        // first.
        std::vector<xmlNode*> next;
        for (xmlNode* node : current) {
            if (i == 0 && path.anyDepth)
                Descendants(path.steps[0], node, next);
            else
                Step(path.steps[i], node, next);
        }
        current.swap(next);
    }
    // Below "//" one element may lie inside another: document order again.
    if (path.anyDepth && path.steps.size() > 1)
        std::stable_sort(current.begin(), current.end(),
                         [](xmlNode* a, xmlNode* b) { return xmlXPathCmpNodes(a, b) == 1; });
    nodes.swap(current);
    // True with empty `nodes` means a valid path that matched nothing.
    return true;
}
