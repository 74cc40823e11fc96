// The path walker behind CXmlDocument: child steps over a libxml2 tree that
// match names as written (prefix included) and never resolve namespaces.
// The program's paths are a few dozen fixed ones; XSLT has its own XPath.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

// The name of an element or attribute as written: "prefix:local" or "local".
std::string XmlQualifiedName(const xmlNode* node);
// XmlQualifiedName(node) == qname, without building the name (for tests of
// many nodes, such as every child of a feed's channel).
inline bool XmlHasQualifiedName(const xmlNode* node, std::string_view qname) {
    if (!node->name) return qname.empty();
    const std::string_view local(reinterpret_cast<const char*>(node->name));
    const xmlChar* prefix = node->ns ? node->ns->prefix : nullptr;
    if (!prefix) return qname == local;
    const std::string_view pre(reinterpret_cast<const char*>(prefix));
    return qname.size() == pre.size() + 1 + local.size() && qname.substr(0, pre.size()) == pre &&
           qname[pre.size()] == ':' && qname.substr(pre.size() + 1) == local;
}

// Walks the path from the context node (a document node for absolute paths
// is found from any node): "/a/b", "a", "./a", ".", "*", "@name", "@*", a
// leading "//" for the first element at any depth, and on element steps the
// predicates [@a], [@a='v'], [@a="v"] and [@a=5] (compared as text), one or
// more. False when the path is not of that form; nodes then stays empty.
// The nodes come in document order without duplicates.
bool EvaluateXmlPath(std::string_view path, xmlNode* context, std::vector<xmlNode*>& nodes);
