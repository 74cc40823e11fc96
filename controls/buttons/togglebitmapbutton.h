// A check box drawn with the program's own bitmaps (an unchecked and a
// checked image) followed by its caption, on a background colour chosen by
// the dialog. It toggles on a click (a release over it after a press on it,
// or Space) before the parent hears of the click.
#pragma once

#include <wx/bitmap.h>

#include "controls/buttons/ownerdrawbutton.h"

class CToggleBitmapButton : public COwnerDrawButton {
public:
    CToggleBitmapButton() = default;
    CToggleBitmapButton(wxWindow* parent, wxWindowID id, const wxString& label,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                        long style = 0) {
        Create(parent, id, label, pos, size, style);
    }

    // The unchecked image is required; each other non-zero id must load too.
    // Only the first two are drawn.
    BOOL LoadToggleBitmaps(UINT unchecked, UINT checked, UINT third = 0, UINT fourth = 0);
    void SetChecked(BOOL checked);

    BOOL m_bChecked = FALSE;
    COLORREF m_clrBackground = 0xF7DFD6;
    // Drawn over the picture of the skinned window behind it instead of the
    // flat colour, for a dialog whose colour stands for its own skin's; the
    // colour stays where nothing behind paints a picture.
    bool m_bOverSkin = false;

    // Where the caption starts: after the image and 4 pixels.
    static int CaptionLeft(int itemLeft, int imageWidth) { return itemLeft + imageWidth + 4; }

protected:
    void DrawItem(wxDC& dc, const CDrawItem& item) override;
    void OnClicked() override;
    wxSize DoGetBestSize() const override;

private:
    wxBitmap m_images[4];
};
