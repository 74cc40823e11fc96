#include "core/xml/xmlpath.h"

#include <libxml/xpath.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <unordered_set>

namespace {

enum class Axis { Child, Attribute, Self, Parent, DescendantOrSelf };
enum class Test { Name, AnyName, Text, Node, Comment };

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Step {
    Axis axis = Axis::Child;
    Test test = Test::Name;
    std::string name;
    std::vector<ExprPtr> predicates;
};

struct LocationPath {
    bool absolute = false;
    std::vector<Step> steps;
};

struct Expr {
    enum Kind { Or, And, Eq, Ne, Lt, Gt, Le, Ge, Path, Literal, Number, Function } kind = Literal;
    ExprPtr lhs, rhs;
    LocationPath path;
    std::string text;  // literal value or function name
    double number = 0;
    std::vector<ExprPtr> args;
};

// Nesting limit of predicates and parentheses, so a hostile path cannot
// exhaust the stack.
constexpr int kMaxPathDepth = 32;

bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

class CPathParser {
public:
    explicit CPathParser(std::string_view text) : m_text(text) {}

    bool ParseWhole(LocationPath& path) {
        SkipBlanks();
        if (!ParseLocationPath(path)) return false;
        SkipBlanks();
        return m_pos == m_text.size();
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek(size_t ahead = 0) const {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
    }
    void SkipBlanks() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n'))
            ++m_pos;
    }
    bool Accept(char c) {
        SkipBlanks();
        if (Peek() != c) return false;
        ++m_pos;
        return true;
    }
    bool ReadName(std::string& name) {
        if (AtEnd() || !IsNameStart(static_cast<unsigned char>(Peek()))) return false;
        const size_t start = m_pos;
        while (!AtEnd() && IsNameChar(static_cast<unsigned char>(Peek()))) ++m_pos;
        // A trailing ":" belongs to no name ("a:" or an axis "a::b").
        if (m_text[m_pos - 1] == ':') return false;
        name.assign(m_text.substr(start, m_pos - start));
        return true;
    }
    // A name followed by "(": a function call or a node-type test.
    bool NameBeforeParen(std::string& name) {
        const size_t save = m_pos;
        if (!ReadName(name)) return false;
        size_t p = m_pos;
        while (p < m_text.size() && m_text[p] == ' ') ++p;
        m_pos = save;
        return p < m_text.size() && m_text[p] == '(';
    }

    bool ParseLocationPath(LocationPath& path) {
        SkipBlanks();
        if (Peek() == '/') {
            path.absolute = true;
            ++m_pos;
            if (Peek() == '/') {
                ++m_pos;
                path.steps.push_back(DescendantStep());
                return ParseRelative(path);
            }
            SkipBlanks();
            // "/" alone selects the document node.
            if (AtEnd() || !StartsStep()) return true;
        }
        return ParseRelative(path);
    }

    bool StartsStep() const {
        const char c = Peek();
        return c == '.' || c == '@' || c == '*' || IsNameStart(static_cast<unsigned char>(c));
    }

    static Step DescendantStep() {
        Step s;
        s.axis = Axis::DescendantOrSelf;
        s.test = Test::Node;
        return s;
    }

    bool ParseRelative(LocationPath& path) {
        for (;;) {
            Step step;
            if (!ParseStep(step)) return false;
            path.steps.push_back(std::move(step));
            SkipBlanks();
            if (Peek() != '/') return true;
            ++m_pos;
            if (Peek() == '/') {
                ++m_pos;
                path.steps.push_back(DescendantStep());
            }
            SkipBlanks();
        }
    }

    bool ParseStep(Step& step) {
        SkipBlanks();
        if (Peek() == '.' && Peek(1) == '.') {
            m_pos += 2;
            step.axis = Axis::Parent;
            step.test = Test::Node;
            return true;
        }
        if (Peek() == '.') {
            ++m_pos;
            step.axis = Axis::Self;
            step.test = Test::Node;
            return true;
        }
        if (Peek() == '@') {
            ++m_pos;
            step.axis = Axis::Attribute;
        }
        if (Peek() == '*') {
            ++m_pos;
            step.test = Test::AnyName;
        } else {
            std::string name;
            if (step.axis == Axis::Child && NameBeforeParen(name)) {
                if (name == "text")
                    step.test = Test::Text;
                else if (name == "node")
                    step.test = Test::Node;
                else if (name == "comment")
                    step.test = Test::Comment;
                else
                    return false;
                ReadName(name);
                if (!Accept('(') || !Accept(')')) return false;
            } else {
                if (!ReadName(name)) return false;
                step.test = Test::Name;
                step.name = std::move(name);
            }
        }
        while (Accept('[')) {
            if (++m_depth > kMaxPathDepth) return false;
            ExprPtr e = ParseOr();
            --m_depth;
            if (!e || !Accept(']')) return false;
            step.predicates.push_back(std::move(e));
        }
        return true;
    }

    ExprPtr Binary(Expr::Kind kind, ExprPtr lhs, ExprPtr rhs) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->lhs = std::move(lhs);
        e->rhs = std::move(rhs);
        return e;
    }

    bool AcceptWord(std::string_view word) {
        SkipBlanks();
        if (m_text.substr(m_pos, word.size()) != word) return false;
        const size_t after = m_pos + word.size();
        if (after < m_text.size() && IsNameChar(static_cast<unsigned char>(m_text[after])))
            return false;
        m_pos = after;
        return true;
    }

    ExprPtr ParseOr() {
        ExprPtr lhs = ParseAnd();
        while (lhs && AcceptWord("or")) {
            ExprPtr rhs = ParseAnd();
            if (!rhs) return nullptr;
            lhs = Binary(Expr::Or, std::move(lhs), std::move(rhs));
        }
        return lhs;
    }

    ExprPtr ParseAnd() {
        ExprPtr lhs = ParseCompare();
        while (lhs && AcceptWord("and")) {
            ExprPtr rhs = ParseCompare();
            if (!rhs) return nullptr;
            lhs = Binary(Expr::And, std::move(lhs), std::move(rhs));
        }
        return lhs;
    }

    ExprPtr ParseCompare() {
        ExprPtr lhs = ParsePrimary();
        while (lhs) {
            SkipBlanks();
            Expr::Kind kind;
            if (Peek() == '=') {
                kind = Expr::Eq;
                m_pos += 1;
            } else if (Peek() == '!' && Peek(1) == '=') {
                kind = Expr::Ne;
                m_pos += 2;
            } else if (Peek() == '<' && Peek(1) == '=') {
                kind = Expr::Le;
                m_pos += 2;
            } else if (Peek() == '>' && Peek(1) == '=') {
                kind = Expr::Ge;
                m_pos += 2;
            } else if (Peek() == '<') {
                kind = Expr::Lt;
                m_pos += 1;
            } else if (Peek() == '>') {
                kind = Expr::Gt;
                m_pos += 1;
            } else {
                break;
            }
            ExprPtr rhs = ParsePrimary();
            if (!rhs) return nullptr;
            lhs = Binary(kind, std::move(lhs), std::move(rhs));
        }
        return lhs;
    }

    ExprPtr ParsePrimary() {
        SkipBlanks();
        auto e = std::make_unique<Expr>();
        const char c = Peek();
        if (c == '\'' || c == '"') {
            const size_t end = m_text.find(c, m_pos + 1);
            if (end == std::string_view::npos) return nullptr;
            e->kind = Expr::Literal;
            e->text.assign(m_text.substr(m_pos + 1, end - m_pos - 1));
            m_pos = end + 1;
            return e;
        }
        if ((c >= '0' && c <= '9') || (c == '-' && Peek(1) >= '0' && Peek(1) <= '9') ||
            (c == '.' && Peek(1) >= '0' && Peek(1) <= '9')) {
            const size_t start = m_pos;
            if (c == '-') ++m_pos;
            while (!AtEnd() && ((Peek() >= '0' && Peek() <= '9') || Peek() == '.')) ++m_pos;
            e->kind = Expr::Number;
            e->number =
                std::strtod(std::string(m_text.substr(start, m_pos - start)).c_str(), nullptr);
            return e;
        }
        if (c == '(') {
            ++m_pos;
            if (++m_depth > kMaxPathDepth) return nullptr;
            ExprPtr inner = ParseOr();
            --m_depth;
            if (!inner || !Accept(')')) return nullptr;
            return inner;
        }
        std::string name;
        if (NameBeforeParen(name) && name != "text" && name != "node" && name != "comment") {
            ReadName(name);
            Accept('(');
            e->kind = Expr::Function;
            e->text = name;
            SkipBlanks();
            if (!Accept(')')) {
                if (++m_depth > kMaxPathDepth) return nullptr;
                do {
                    ExprPtr arg = ParseOr();
                    if (!arg) return nullptr;
                    e->args.push_back(std::move(arg));
                } while (Accept(','));
                --m_depth;
                if (!Accept(')')) return nullptr;
            }
            return e;
        }
        e->kind = Expr::Path;
        if (!StartsStep() && Peek() != '/') return nullptr;
        if (!ParseLocationPath(e->path)) return nullptr;
        return e;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    int m_depth = 0;
};

struct Value {
    enum Type { Nodes, String, Number, Boolean } type = Boolean;
    std::vector<xmlNode*> nodes;
    std::string text;
    double number = 0;
    bool boolean = false;
};

std::string StringValue(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string s = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return s;
}

double ToNumber(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) return NAN;
    const std::string t = s.substr(b, e - b + 1);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return end && *end == '\0' ? v : NAN;
}

std::string NumberText(double v) {
    if (std::isnan(v)) return "NaN";
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string ToString(const Value& v) {
    switch (v.type) {
        case Value::Nodes:
            return v.nodes.empty() ? std::string() : StringValue(v.nodes[0]);
        case Value::String:
            return v.text;
        case Value::Number:
            return NumberText(v.number);
        case Value::Boolean:
            return v.boolean ? "true" : "false";
    }
    return std::string();
}

double ToNumber(const Value& v) {
    switch (v.type) {
        case Value::Number:
            return v.number;
        case Value::Boolean:
            return v.boolean ? 1 : 0;
        default:
            return ToNumber(ToString(v));
    }
}

bool ToBool(const Value& v) {
    switch (v.type) {
        case Value::Nodes:
            return !v.nodes.empty();
        case Value::String:
            return !v.text.empty();
        case Value::Number:
            return v.number != 0 && !std::isnan(v.number);
        case Value::Boolean:
            return v.boolean;
    }
    return false;
}

Value MakeBool(bool b) {
    Value v;
    v.type = Value::Boolean;
    v.boolean = b;
    return v;
}
Value MakeNumber(double n) {
    Value v;
    v.type = Value::Number;
    v.number = n;
    return v;
}
Value MakeString(std::string s) {
    Value v;
    v.type = Value::String;
    v.text = std::move(s);
    return v;
}

bool CompareAtoms(Expr::Kind op, const Value& a, const Value& b) {
    if (op == Expr::Eq || op == Expr::Ne) {
        bool eq;
        if (a.type == Value::Boolean || b.type == Value::Boolean)
            eq = ToBool(a) == ToBool(b);
        else if (a.type == Value::Number || b.type == Value::Number)
            eq = ToNumber(a) == ToNumber(b);
        else
            eq = ToString(a) == ToString(b);
        return op == Expr::Eq ? eq : !eq;
    }
    const double x = ToNumber(a), y = ToNumber(b);
    switch (op) {
        case Expr::Lt:
            return x < y;
        case Expr::Gt:
            return x > y;
        case Expr::Le:
            return x <= y;
        case Expr::Ge:
            return x >= y;
        default:
            return false;
    }
}

// XPath comparison: a node set compares true when one of its nodes does.
bool Compare(Expr::Kind op, const Value& a, const Value& b) {
    if (a.type == Value::Nodes && b.type == Value::Boolean)
        return CompareAtoms(op, MakeBool(ToBool(a)), b);
    if (b.type == Value::Nodes && a.type == Value::Boolean)
        return CompareAtoms(op, a, MakeBool(ToBool(b)));
    if (a.type == Value::Nodes) {
        for (xmlNode* n : a.nodes)
            if (Compare(op, MakeString(StringValue(n)), b)) return true;
        return false;
    }
    if (b.type == Value::Nodes) {
        for (xmlNode* n : b.nodes)
            if (Compare(op, a, MakeString(StringValue(n)))) return true;
        return false;
    }
    return CompareAtoms(op, a, b);
}

class CPathEvaluator {
public:
    bool Select(const LocationPath& path, xmlNode* context, std::vector<xmlNode*>& out);

private:
    Value Evaluate(const Expr& e, xmlNode* node, size_t position, size_t size);
    Value CallFunction(const Expr& e, xmlNode* node, size_t position, size_t size);
    void Candidates(const Step& step, xmlNode* context, std::vector<xmlNode*>& out);
    static bool Matches(const Step& step, xmlNode* node);
};

bool CPathEvaluator::Matches(const Step& step, xmlNode* node) {
    switch (step.test) {
        case Test::Node:
            return true;
        case Test::Text:
            return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
        case Test::Comment:
            return node->type == XML_COMMENT_NODE;
        case Test::AnyName:
            return node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE;
        case Test::Name:
            return (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) &&
                   XmlHasQualifiedName(node, step.name);
    }
    return false;
}

void CPathEvaluator::Candidates(const Step& step, xmlNode* context, std::vector<xmlNode*>& out) {
    switch (step.axis) {
        case Axis::Self:
            out.push_back(context);
            break;
        case Axis::Parent:
            if (context->parent) out.push_back(context->parent);
            break;
        case Axis::Attribute:
            if (context->type == XML_ELEMENT_NODE) {
                for (xmlAttr* a = context->properties; a; a = a->next) {
                    xmlNode* n = reinterpret_cast<xmlNode*>(a);
                    if (Matches(step, n)) out.push_back(n);
                }
            }
            break;
        case Axis::Child:
            if (context->type == XML_ATTRIBUTE_NODE) break;
            for (xmlNode* c = context->children; c; c = c->next) {
                if (c->type == XML_DTD_NODE || c->type == XML_ENTITY_DECL) continue;
                if (step.test == Test::Node || Matches(step, c)) out.push_back(c);
            }
            break;
        case Axis::DescendantOrSelf: {
            out.push_back(context);
            if (context->type == XML_ATTRIBUTE_NODE) break;
            // Depth-first in document order, without recursion.
            xmlNode* n = context->children;
            while (n) {
                if (n->type != XML_DTD_NODE && n->type != XML_ENTITY_DECL &&
                    n->type != XML_ENTITY_REF_NODE) {
                    out.push_back(n);
                    if (n->children && n->type == XML_ELEMENT_NODE) {
                        n = n->children;
                        continue;
                    }
                }
                while (n && !n->next) {
                    n = n->parent;
                    if (n == context) n = nullptr;
                }
                if (n) n = n->next;
            }
            break;
        }
    }
}

bool CPathEvaluator::Select(const LocationPath& path, xmlNode* context,
                            std::vector<xmlNode*>& out) {
    std::vector<xmlNode*> current;
    if (path.absolute) {
        if (!context->doc) return false;
        current.push_back(reinterpret_cast<xmlNode*>(context->doc));
    } else {
        current.push_back(context);
    }
    bool needsSort = false;
    for (const Step& step : path.steps) {
        if (step.axis == Axis::DescendantOrSelf || step.axis == Axis::Parent) needsSort = true;
        std::vector<xmlNode*> next;
        std::unordered_set<xmlNode*> seen;
        for (xmlNode* ctx : current) {
            std::vector<xmlNode*> list;
            Candidates(step, ctx, list);
            for (const ExprPtr& pred : step.predicates) {
                std::vector<xmlNode*> kept;
                for (size_t i = 0; i < list.size(); ++i) {
                    const Value v = Evaluate(*pred, list[i], i + 1, list.size());
                    const bool keep = v.type == Value::Number
                                          ? v.number == static_cast<double>(i + 1)
                                          : ToBool(v);
                    if (keep) kept.push_back(list[i]);
                }
                list.swap(kept);
            }
            for (xmlNode* n : list)
                if (seen.insert(n).second) next.push_back(n);
        }
        if (needsSort && current.size() > 1) {
            std::stable_sort(next.begin(), next.end(),
                             [](xmlNode* a, xmlNode* b) { return xmlXPathCmpNodes(a, b) == 1; });
        }
        current.swap(next);
        if (current.empty()) break;
    }
    out.swap(current);
    return true;
}

Value CPathEvaluator::Evaluate(const Expr& e, xmlNode* node, size_t position, size_t size) {
    switch (e.kind) {
        case Expr::Literal:
            return MakeString(e.text);
        case Expr::Number:
            return MakeNumber(e.number);
        case Expr::Path: {
            Value v;
            v.type = Value::Nodes;
            Select(e.path, node, v.nodes);
            return v;
        }
        case Expr::Or:
            return MakeBool(ToBool(Evaluate(*e.lhs, node, position, size)) ||
                            ToBool(Evaluate(*e.rhs, node, position, size)));
        case Expr::And:
            return MakeBool(ToBool(Evaluate(*e.lhs, node, position, size)) &&
                            ToBool(Evaluate(*e.rhs, node, position, size)));
        case Expr::Function:
            return CallFunction(e, node, position, size);
        default:
            return MakeBool(Compare(e.kind, Evaluate(*e.lhs, node, position, size),
                                    Evaluate(*e.rhs, node, position, size)));
    }
}

Value CPathEvaluator::CallFunction(const Expr& e, xmlNode* node, size_t position, size_t size) {
    std::vector<Value> args;
    for (const ExprPtr& a : e.args) args.push_back(Evaluate(*a, node, position, size));
    const std::string& f = e.text;
    auto firstNode = [&]() -> xmlNode* {
        if (args.empty()) return node;
        if (args[0].type != Value::Nodes || args[0].nodes.empty()) return nullptr;
        return args[0].nodes[0];
    };
    if (f == "position" && args.empty()) return MakeNumber(static_cast<double>(position));
    if (f == "last" && args.empty()) return MakeNumber(static_cast<double>(size));
    if (f == "true" && args.empty()) return MakeBool(true);
    if (f == "false" && args.empty()) return MakeBool(false);
    if (f == "not" && args.size() == 1) return MakeBool(!ToBool(args[0]));
    if (f == "count" && args.size() == 1 && args[0].type == Value::Nodes)
        return MakeNumber(static_cast<double>(args[0].nodes.size()));
    if (f == "string" && args.size() <= 1)
        return MakeString(args.empty() ? StringValue(node) : ToString(args[0]));
    if (f == "number" && args.size() <= 1)
        return MakeNumber(args.empty() ? ToNumber(StringValue(node)) : ToNumber(args[0]));
    if (f == "concat" && args.size() >= 2) {
        std::string s;
        for (const Value& v : args) s += ToString(v);
        return MakeString(std::move(s));
    }
    if (f == "contains" && args.size() == 2)
        return MakeBool(ToString(args[0]).find(ToString(args[1])) != std::string::npos);
    if (f == "starts-with" && args.size() == 2)
        return MakeBool(ToString(args[0]).rfind(ToString(args[1]), 0) == 0);
    if (f == "normalize-space" && args.size() <= 1) {
        const std::string s = args.empty() ? StringValue(node) : ToString(args[0]);
        std::string out;
        bool blank = false;
        for (char c : s) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                blank = !out.empty();
            } else {
                if (blank) out += ' ';
                blank = false;
                out += c;
            }
        }
        return MakeString(std::move(out));
    }
    if ((f == "name" || f == "local-name") && args.size() <= 1) {
        xmlNode* n = firstNode();
        if (!n || (n->type != XML_ELEMENT_NODE && n->type != XML_ATTRIBUTE_NODE))
            return MakeString(std::string());
        return MakeString(f == "name" ? XmlQualifiedName(n)
                                      : std::string(reinterpret_cast<const char*>(n->name)));
    }
    // An unknown function selects nothing rather than failing the path.
    return MakeBool(false);
}

}  // namespace

std::string XmlQualifiedName(const xmlNode* node) {
    if (!node || !node->name) return std::string();
    std::string name = reinterpret_cast<const char*>(node->name);
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns &&
        node->ns->prefix) {
        name.insert(0, std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":");
    }
    return name;
}

bool EvaluateXmlPath(std::string_view path, xmlNode* context, std::vector<xmlNode*>& nodes) {
    nodes.clear();
    if (!context) return false;
    LocationPath parsed;
    if (!CPathParser(path).ParseWhole(parsed)) return false;
    return CPathEvaluator().Select(parsed, context, nodes);
}
