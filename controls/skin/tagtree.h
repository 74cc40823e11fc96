// A light one-pass reader of the folder-tree mark-up that the data store
// writes for the tree combo: elements become a tree of nodes with their tag
// name, attribute text and inner text. No window, no XML parser.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CTagNode {
public:
    virtual ~CTagNode() = default;

    std::string m_strName;  // the tag up to its first blank
    std::string m_strAttr;  // the rest of the tag, trimmed
    std::string m_strText;  // text before the next tag, trimmed
    CTagNode* m_pParent = nullptr;

    // The value of name="value" (or name='value'); empty when absent. Only a
    // whole attribute name counts, so a name inside another name or inside a
    // value never matches.
    std::string GetAttribute(const std::string& name) const;

    CTagNode* GetFirstChild();
    CTagNode* GetNextChild();
    const std::vector<std::unique_ptr<CTagNode>>& GetChildren() const { return m_children; }
    CTagNode* AddChild(std::unique_ptr<CTagNode> child);
    void Clear();

private:
    std::vector<std::unique_ptr<CTagNode>> m_children;
    size_t m_cursor = 0;
};

class CTagTree {
public:
    virtual ~CTagTree() = default;
    void Reset();
    // Always 1: the reader never fails.
    int Parse(const std::string& text);
    int ParseWithWaitCursor(const std::string& text) { return Parse(text); }
    // -1 skipped (<? and <!), 0 opening, 1 closing, 2 self-closing; body
    // receives the tag without its brackets and slashes.
    static int ClassifyTag(const std::string& tag, std::string* body);

    CTagNode& GetRoot() { return m_root; }
    const std::string& GetSource() const { return m_source; }

private:
    std::string m_source;
    CTagNode m_root;
    CTagNode* m_current = &m_root;
};
