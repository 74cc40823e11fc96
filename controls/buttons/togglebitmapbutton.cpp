/*
 * Draws a check box from two bitmaps and a caption, with its state in m_bChecked.
 * LoadToggleBitmaps fills m_images, DrawItem paints image 0 or 1, and OnClicked flips the state
 * before the base class sends the click. DrawItem and DoGetBestSize share CaptionLeft, so the
 * measured width fits what is drawn.
 */
#include "controls/buttons/togglebitmapbutton.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/art/colorhelpers.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/skin/backgroundprovider.h"
#include "controls/skin/skinscheme.h"

// Drops the old images first, so a failed load does not leave a mix of old and new. A later image
// that fails makes the result FALSE but the others are still tried; a failed first one ends the
// loop.
BOOL CToggleBitmapButton::LoadToggleBitmaps(UINT unchecked, UINT checked, UINT third, UINT fourth) {
    for (wxBitmap& b : m_images) b = wxBitmap();
    const UINT ids[4] = {unchecked, checked, third, fourth};
    BOOL ok = TRUE;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && ids[i] == 0) continue;
        m_images[i] = LoadResourceBitmap(ids[i]);
        if (!m_images[i].IsOk()) {
            ok = FALSE;
            if (i == 0) break;
        }
    }
    InvalidateBestSize();
    Refresh(false);
    return ok;
}

void CToggleBitmapButton::SetChecked(BOOL checked) {
    m_bChecked = checked ? TRUE : FALSE;
    Refresh(false);
}

void CToggleBitmapButton::OnClicked() {
    m_bChecked = !m_bChecked;
    Refresh(false);
    // Paints the new state at once, before the click's handlers run, as they may take long.
    Update();
    COwnerDrawButton::OnClicked();
}

void CToggleBitmapButton::DrawItem(wxDC& dc, const CDrawItem& item) {
    const COLORREF ground = MatchingGround(this, m_clrBackground);
    bool dark = IsDarkColor(ground);
    if (m_bOverSkin && FindBackgroundProvider(this)) {
        PaintParentBackground(this, dc);
        // The caption's ink must suit what was really painted, so the darkness is taken again from
        // the picture behind.
        dark = IsDarkBehind(this);
    } else {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(ToWxColour(ground)));
        dc.DrawRectangle(item.rect);
    }
    const wxBitmap& image = m_images[m_bChecked ? 1 : 0];
    if (!image.IsOk()) return;  // nothing more without the picture
    dc.DrawBitmap(image, item.rect.x, item.rect.y, true);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const CControlPalette ink = PaletteOn(dark);
    dc.SetTextForeground(ToWxColour(item.disabled ? ink.grayText : ink.windowText));
    wxDCClipper clip(dc, item.rect);
    dc.DrawText(GetLabel(), CaptionLeft(item.rect.x, image.GetWidth()), item.rect.y);
}

wxSize CToggleBitmapButton::DoGetBestSize() const {
    wxClientDC dc(const_cast<CToggleBitmapButton*>(this));
    dc.SetFont(GetFont());
    const wxSize t = dc.GetTextExtent(GetLabel());
    const wxSize img = m_images[0].IsOk() ? m_images[0].GetSize() : wxSize(0, 0);
    return wxSize(CaptionLeft(0, img.x) + t.x, std::max(img.y, t.y));
}
