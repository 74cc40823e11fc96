// Fuzz target: the HTML-subset label's mark-up engine on any bytes, painted
// into a small client rectangle with a fixed-advance measurer. No blank run
// is drawn, rules span the client, every link is found at its own corner,
// and a reset engine paints the same mark-up the same way again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "controls/markup/htmlmarkup.h"

namespace {

const CHtmlRect kClient{0, 0, 240, 120};

void PaintOnce(CHtmlMarkupLayout& layout, const std::string& markup) {
    CFixedTextMeasurer measurer;
    layout.Paint(markup, measurer, kClient, 4, 4, GetDialogTextFont(), 0xFFFFFF);
}

bool SameSteps(const CHtmlMarkupLayout& a, const CHtmlMarkupLayout& b) {
    if (a.GetTextSteps().size() != b.GetTextSteps().size() ||
        a.GetRuleSteps().size() != b.GetRuleSteps().size() ||
        a.GetLinks().size() != b.GetLinks().size())
        return false;
    for (std::size_t i = 0; i < a.GetTextSteps().size(); ++i) {
        const CHtmlTextStep& s = a.GetTextSteps()[i];
        const CHtmlTextStep& t = b.GetTextSteps()[i];
        if (s.x != t.x || s.y != t.y || s.text != t.text || !(s.font == t.font) ||
            s.textColor != t.textColor || s.bkColor != t.bkColor)
            return false;
    }
    for (std::size_t i = 0; i < a.GetLinks().size(); ++i)
        if (!(a.GetLinks()[i].rect == b.GetLinks()[i].rect) ||
            a.GetLinks()[i].target != b.GetLinks()[i].target)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string markup(reinterpret_cast<const char*>(data), size);
    CHtmlMarkupLayout layout;
    PaintOnce(layout, markup);
    for (const CHtmlTextStep& s : layout.GetTextSteps())
        if (s.text.find_first_not_of(' ') == std::string::npos) std::abort();
    for (const CHtmlRuleStep& r : layout.GetRuleSteps())
        if (r.left != kClient.left || r.right != kClient.right) std::abort();
    for (const CHtmlLink& l : layout.GetLinks())
        if (l.rect.Width() > 0 && l.rect.Height() > 0 && !layout.LinkAt(l.rect.left, l.rect.top))
            std::abort();
    // A second paint carries the counts over; after a reset it starts afresh.
    CHtmlMarkupLayout fresh;
    PaintOnce(fresh, markup);
    PaintOnce(layout, markup);
    layout.ResetContent(0);
    PaintOnce(layout, markup);
    if (!SameSteps(layout, fresh)) std::abort();
    return 0;
}
