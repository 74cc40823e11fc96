// An owner-drawn push button whose look comes from a draw style, a text
// alignment and a focus style. The program uses it as a push button with a
// drop-down part (draw style 5): a small bitmap at the left, the caption
// centred on one line, and at the right a down arrow behind a sunken
// separator; a press on the arrow part sinks that part only.
#pragma once

#include <string>

#include "controls/art/pixelcanvas.h"
#include "controls/buttons/ownerdrawbutton.h"
#include "controls/skin/skinscheme.h"

class ITextMeasurer;

class CMultiStyleButton : public COwnerDrawButton {
public:
    // Draw style with the drop-down part; its frame does not sink.
    static constexpr UINT kDropDownStyle = 5;
    // Text alignment of a caption centred between the bitmap and the arrow.
    static constexpr UINT kAlignCenter = 2;
    // Width of the arrow part at the right edge, where a press sinks it.
    static constexpr int kArrowPartWidth = 14;

    CMultiStyleButton() = default;
    CMultiStyleButton(wxWindow* parent, wxWindowID id, const wxString& label,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = 0) {
        Create(parent, id, label, pos, size, style);
    }

    // Draw styles 0 to 11; only 5 has the drop-down part. Others are
    // ordinary push buttons.
    void SetDrawStyle(UINT style);
    // 2 centres the caption; any other value puts it at the left of its area.
    void SetTextAlign(UINT alignment);
    // 0 no focus mark, 1 a dotted focus rectangle, 2 a dark frame while
    // focused or default.
    void SetFocusStyle(UINT style);
    // The bitmap drawn at the left, without its pixels of the transparent colour.
    void SetImage(UINT bitmapId, COLORREF transparent);
    // Fills the face with a vertical gradient instead of the button face.
    void SetGradient(BOOL gradient);

    bool IsArrowPressed() const { return m_bArrowPressed; }
    bool HasDropDown() const { return m_bDropDown; }

    struct CLayout {
        wxPoint bitmap;  // top-left of the bitmap
        wxPoint arrow;   // left end of the arrow's top row
        bool separator = false;
        CPixelRect separatorRect;
        CPixelRect pressedPart;  // drawn sunk; empty unless the arrow is pressed
        bool frameSunk = false;
        CPixelRect caption;  // empty: no caption
        wxPoint captionOffset;
    };
    static CLayout Layout(const wxSize& client, const wxSize& bitmap, bool selected,
                          bool arrowPressed, bool dropDown);
    // Whether a press at x lands on the arrow part.
    static bool OnArrowPart(int x, int width) { return x >= width - kArrowPartWidth; }
    // The text cut to width with "..." at its end when it does not fit.
    static std::string EllipsizeEnd(const std::string& text, int width, ITextMeasurer& measurer);

    // Face, frame, arrow and separator, without the bitmap and caption.
    wxImage RenderFace(const CDrawItem& item) const;

protected:
    void DrawItem(wxDC& dc, const CDrawItem& item) override;
    void OnPress(const wxPoint& at) override;
    void OnRelease() override;
    void OnClicked() override;
    wxSize DoGetBestSize() const override;

private:
    // The colours of the face's edges, arrow and caption.
    CControlPalette Palette() const;

    UINT m_nDrawStyle = 1;
    UINT m_nTextAlign = kAlignCenter;
    UINT m_nFocusStyle = 0;
    UINT m_nBitmapId = 0;
    COLORREF m_clrTransparent = 0xFF00FF;
    bool m_bArrowPressed = false;
    bool m_bDropDown = false;
    bool m_bGradient = false;
};
