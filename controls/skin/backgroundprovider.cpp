/*
 * Lets a child window show what lies behind it by having an ancestor paint into the child's device
 * context. The other functions all start from FindBackgroundProvider and fall back to the parent's
 * plain background colour when it finds none.
 */
#include "controls/skin/backgroundprovider.h"

#include "controls/art/colorhelpers.h"
#include "controls/skin/skinscheme.h"

IBackgroundProvider* FindBackgroundProvider(wxWindow* child, wxPoint* offset) {
    wxPoint at = child->GetPosition();
    for (wxWindow* p = child->GetParent(); p; p = p->GetParent()) {
        if (auto* provider = dynamic_cast<IBackgroundProvider*>(p)) {
            if (offset) *offset = at;
            return provider;
        }
        // Tested only after the top-level window itself had its chance. Going on would add its
        // position on the screen to the offset.
        if (p->IsTopLevel()) break;
        at += p->GetPosition();
    }
    return nullptr;
}

BOOL PaintParentBackground(wxWindow* child, wxDC& dc) {
    const wxSize size = child->GetClientSize();
    wxPoint offset;
    IBackgroundProvider* provider = FindBackgroundProvider(child, &offset);
    if (!provider) {
        wxColour colour = child->GetParent() ? child->GetParent()->GetBackgroundColour()
                                             : child->GetBackgroundColour();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colour));
        dc.DrawRectangle(0, 0, size.x, size.y);
        return FALSE;
    }
    const wxPoint oldOrigin = dc.GetDeviceOrigin();
    // Moves the provider's point at offset onto the child's (0, 0). A child at (10, 5) in a panel
    // at (20, 30) has offset (30, 35), so the origin moves by (-30, -35).
    dc.SetDeviceOrigin(oldOrigin.x - offset.x, oldOrigin.y - offset.y);
    provider->PaintBackground(dc, wxRect(offset, size));
    dc.SetDeviceOrigin(oldOrigin.x, oldOrigin.y);
    return TRUE;
}

bool IsDarkBehind(wxWindow* child) {
    if (const IBackgroundProvider* provider = FindBackgroundProvider(child))
        return provider->IsDarkGround();
    const wxWindow* from = child->GetParent() ? child->GetParent() : child;
    return IsDarkColor(FromWxColour(from->GetBackgroundColour()));
}

COLORREF MatchingGround(wxWindow* child, COLORREF ground) {
    return GetSkinScheme().dark && IsDarkBehind(child) ? DarkenSchemeColor(ground) : ground;
}
