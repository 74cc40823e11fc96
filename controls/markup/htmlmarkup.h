// The mark-up engine of the HTML-subset label: tags, entities, word wrap and
// link rectangles, worked out against a text measurer and turned into a list
// of drawing steps. The label window only carries those steps out.
#pragma once

#include <string>
#include <vector>

#include "controls/markup/textmeasurer.h"
#include "platform/wintypes.h"

// A rectangle with an exclusive right and bottom edge.
struct CHtmlRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const CHtmlRect&) const = default;
};

struct CHtmlTextStep {
    int x = 0, y = 0;
    std::string text;
    CTextFont font;
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
};

struct CHtmlRuleStep {
    int left = 0, right = 0, y = 0, width = 1;
    COLORREF color = 0;
};

struct CHtmlLink {
    CHtmlRect rect;
    std::string target;
};

class CHtmlMarkupLayout {
public:
    CHtmlMarkupLayout() { ResetContent(0); }

    // Back to the state of a fresh text: counts, pending rules, rule width 2,
    // the link flag and the links.
    void ResetContent(COLORREF defaultTextColor);

    // One paint of the mark-up over the client rectangle. The counts, the
    // pending rules and the rule width carry over from the previous paint;
    // the steps and the links are made anew. Font heights and rule widths
    // stop at 1000 pixels, whatever the tags say.
    void Paint(const std::string& markup, ITextMeasurer& measurer, const CHtmlRect& client,
               int leftMargin, int rightMargin, const CTextFont& baseFont, COLORREF bkColor);

    const std::vector<CHtmlTextStep>& GetTextSteps() const { return m_text; }
    const std::vector<CHtmlRuleStep>& GetRuleSteps() const { return m_rules; }
    const std::vector<CHtmlLink>& GetLinks() const { return m_links; }
    // The first link whose rectangle holds the point, or null.
    const CHtmlLink* LinkAt(int x, int y) const;

    COLORREF GetDefaultTextColor() const { return m_defaultText; }
    void SetDefaultTextColor(COLORREF c) { m_defaultText = c; }

    int GetBoldCount() const { return m_bold; }
    int GetItalicCount() const { return m_italic; }
    int GetUnderlineCount() const { return m_underline; }
    int GetStrikeCount() const { return m_strike; }
    int GetSubCount() const { return m_sub; }
    int GetSupCount() const { return m_sup; }
    int GetPendingRules() const { return m_pendingRules; }
    int GetRuleWidth() const { return m_ruleWidth; }
    bool IsInLink() const { return m_inLink; }
    // The working font as the last paint left it.
    const CTextFont& GetWorkingFont() const { return m_work; }

    // Entities become a 0x01 byte and their code, so that an escaped '<'
    // never starts a tag.
    static std::string SubstituteEntities(const std::string& text);
    // The character an entity code stands for ("" for none).
    static const char* EntityText(int code);
    // One word of a run from pos: up to and including the next blank; a line
    // feed ends it as a blank and sets lineBreak; carriage returns go.
    static std::string NextWord(const std::string& run, size_t& pos, bool& lineBreak);

    // Lays one run out from x on the current line; returns the new x.
    int DrawWrappedText(ITextMeasurer& measurer, const std::string& run, CHtmlRect& rect, int x,
                        const CTextFont& font, COLORREF textColor, COLORREF bkColor);

private:
    void DrawRun(ITextMeasurer& measurer, const std::string& run, bool lineBreak);
    void ReadFontAttributes(const std::string& attrs);
    void ReadRuleAttributes(const std::string& attrs);

    COLORREF m_defaultText = 0;
    int m_bold = 0, m_italic = 0, m_underline = 0, m_strike = 0, m_sub = 0, m_sup = 0;
    int m_pendingRules = 0;
    int m_ruleWidth = 2;
    bool m_inLink = false;
    std::string m_linkTarget;

    // State of the paint in progress.
    CHtmlRect m_client;
    CHtmlRect m_textRect;
    int m_lineTop = 0;
    int m_x = 0;
    CTextFont m_base;
    CTextFont m_work;
    COLORREF m_runText = 0;
    COLORREF m_runBk = 0;
    COLORREF m_bk = 0;

    std::vector<CHtmlTextStep> m_text;
    std::vector<CHtmlRuleStep> m_rules;
    std::vector<CHtmlLink> m_links;
};
