// The path evaluator behind CXmlDocument: a small XPath subset over a
// libxml2 tree that matches names as written (prefix included) and never
// resolves namespaces.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

// The name of an element or attribute as written: "prefix:local" or "local".
std::string XmlQualifiedName(const xmlNode* node);

// Evaluates the path with the context node (a document node for absolute
// paths is found from any node). FALSE when the path is not valid; nodes
// then stays empty. The nodes come in document order without duplicates.
bool EvaluateXmlPath(std::string_view path, xmlNode* context, std::vector<xmlNode*>& nodes);
