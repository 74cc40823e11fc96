/*
 * Turns mark-up text into a tree of nodes in one pass over its characters, and looks up attribute
 * values on demand. CTagTree::Parse gathers characters into a tag or a text buffer, has
 * ClassifyTag judge each finished tag, and moves m_current down for an opening tag and up for a
 * closing one. A node owns its children and only points back to its parent. Reset and a new Parse
 * destroy the old child nodes, so pointers to them end there.
 */
#include "controls/skin/tagtree.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Splits a tag body at its first space into name and trimmed attributes. A
// line break before a name stays part of it, as after a skipped "<?xml".
void Split(const std::string& body, std::string* name, std::string* attr) {
    const size_t sp = body.find(' ');
    *name = body.substr(0, sp);
    *attr = sp == std::string::npos ? std::string() : Trim(body.substr(sp));
}

}  // namespace

// Scans name and value pairs from the left and returns the first match. With id="7" name='A b', a
// search for name reads id, steps over the quoted 7 as a whole, then returns A b.
std::string CTagNode::GetAttribute(const std::string& name) const {
    const std::string& a = m_strAttr;
    size_t i = 0;
    while (i < a.size()) {
        while (i < a.size() && IsBlank(a[i])) ++i;
        const size_t nameStart = i;
        while (i < a.size() && a[i] != '=' && !IsBlank(a[i])) ++i;
        const std::string key = a.substr(nameStart, i - nameStart);
        while (i < a.size() && IsBlank(a[i])) ++i;
        if (i >= a.size() || a[i] != '=') {
            if (i == nameStart) ++i;  // a stray character: step over it
            continue;                 // a name without a value
        }
        ++i;
        while (i < a.size() && IsBlank(a[i])) ++i;
        std::string value;
        if (i < a.size() && (a[i] == '"' || a[i] == '\'')) {
            const char quote = a[i++];
            const size_t end = a.find(quote, i);
            value = a.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? a.size() : end + 1;
        } else {
            const size_t start = i;
            while (i < a.size() && !IsBlank(a[i])) ++i;
            value = a.substr(start, i - start);
        }
        if (key == name) return value;
    }
    return {};
}

CTagNode* CTagNode::GetFirstChild() {
    m_cursor = 0;
    return GetNextChild();
}

// The cursor is kept in the node, so two overlapping walks over the same node's children would
// disturb each other.
CTagNode* CTagNode::GetNextChild() {
    return m_cursor < m_children.size() ? m_children[m_cursor++].get() : nullptr;
}

// Takes ownership. The nodes sit behind unique_ptr, so the returned pointer stays valid when the
// vector grows.
CTagNode* CTagNode::AddChild(std::unique_ptr<CTagNode> child) {
    child->m_pParent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

void CTagNode::Clear() {
    m_children.clear();
    m_cursor = 0;
    m_pParent = nullptr;
    // Parse takes an empty root name as the sign that the next element is the root, so the old
    // name must go.
    m_strName.clear();
    m_strAttr.clear();
    m_strText.clear();
}

void CTagTree::Reset() {
    m_root.Clear();
    m_current = &m_root;
}

int CTagTree::ClassifyTag(const std::string& tag, std::string* body) {
    if (tag.empty()) return -1;
    std::string out;
    int kind = 0;
    char prev = 0;
    for (char c : tag) {
        if (prev == '<') {
            if (c == '!' || c == '?') return -1;
            if (c == '/')
                kind = 1;
            else if (c != '<' && c != '>')
                out += c;
        } else if (c == '>' && prev == '/') {
            // This slash was added to out one step earlier like any other character, so b/ becomes
            // b. A slash right after the opening bracket is not added and only sets kind 1.
            if (!out.empty()) out.pop_back();
            kind = 2;
        } else if (c != '<' && c != '>') {
            out += c;
        }
        prev = c;
    }
    if (body) *body = out;
    return kind;
}

int CTagTree::Parse(const std::string& text) {
    Reset();
    m_source = text;
    std::string textAcc, tagAcc;
    bool inTag = false;
    for (char c : text) {
        if (c == '<') {
            tagAcc += c;
            m_current->m_strText = Trim(textAcc);
            textAcc.clear();
            inTag = true;
        } else if (c == '>') {
            tagAcc += c;
            std::string body;
            const int kind = ClassifyTag(tagAcc, &body);
            tagAcc.clear();
            if (kind == -1) continue;  // in-tag stays: what follows joins the next tag
            if (kind == 0 || kind == 2) {
                if (m_root.m_strName.empty()) {
                    Split(body, &m_root.m_strName, &m_root.m_strAttr);
                } else {
                    auto node = std::make_unique<CTagNode>();
                    Split(body, &node->m_strName, &node->m_strAttr);
                    m_current = m_current->AddChild(std::move(node));
                }
            }
            // A self-closing element was entered just above, so it is left again at once. The root
            // has no parent, so a surplus closing tag leaves m_current on it.
            if ((kind == 1 || kind == 2) && m_current->m_pParent) m_current = m_current->m_pParent;
            inTag = false;
        } else if (inTag) {
            tagAcc += c;
        } else {
            textAcc += c;
        }
    }
    return 1;
}
