// Fuzz target: the mark-up tooltip's engine on any bytes: measured, then
// drawn from the measure, with a fixed-advance measurer and a painter whose
// resources are three pictures. Measuring and drawing go over the same
// lines, and what is drawn is never an empty run or a picture of no size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "controls/markup/tooltipmarkup.h"

namespace {

class CCheckingPainter : public IMarkupPainter {
public:
    void DrawText(int, int, const std::string& text, const CTextFont&, COLORREF, bool,
                  COLORREF) override {
        if (text.empty()) std::abort();
    }
    void DrawRule(int, int, int, COLORREF) override {}
    wxSize GetPictureSize(bool, UINT id, int cx, int cy) override {
        if (id < 1 || id > 3) return {0, 0};
        return {cx ? cx : 16, cy ? cy : 16};
    }
    void DrawPicture(bool, UINT, int, int, const wxSize& size, bool, COLORREF) override {
        if (size.GetWidth() <= 0 || size.GetHeight() <= 0) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CTooltipMarkup markup;
    CFixedTextMeasurer measurer;
    CCheckingPainter painter;
    const wxRect rect(12, 12, 4096, 4096);
    const wxSize measured = markup.Draw(measurer, painter, rect, text, true);
    if (measured.GetWidth() < 0 || measured.GetHeight() < 0) std::abort();
    const std::size_t lines = markup.GetLineWidths().size();
    if (markup.GetLineHeights().size() != lines) std::abort();
    markup.Draw(measurer, painter, wxRect(12, 12, measured.GetWidth(), measured.GetHeight()), text,
                false);
    if (markup.GetLineWidths().size() != lines) std::abort();
    return 0;
}
