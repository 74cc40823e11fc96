/*
 * Fills a child window with what its nearest background-providing ancestor would paint there, or
 * with the direct parent's plain colour when the search reaches the top-level window without
 * finding one.
 */
#include "controls/backgroundprovider.h"

BOOL PaintParentBackground(wxWindow* child, wxDC& dc) {
    const wxSize size = child->GetClientSize();
    wxPoint offset = child->GetPosition();
    wxWindow* p = child->GetParent();
    IBackgroundProvider* provider = nullptr;
    while (p) {
        provider = dynamic_cast<IBackgroundProvider*>(p);
        if (provider || p->IsTopLevel()) break;
        offset += p->GetPosition();
        p = p->GetParent();
    }
    if (!provider) {
        wxColour colour = child->GetParent() ? child->GetParent()->GetBackgroundColour()
                                             : child->GetBackgroundColour();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colour));
        dc.DrawRectangle(0, 0, size.x, size.y);
        return FALSE;
    }
    const wxPoint oldOrigin = dc.GetDeviceOrigin();
    // A child at (10, 5) in a panel at (20, 30) has offset (30, 35). Moving the origin back by
    // that much lets the provider paint in its own coordinates.
    dc.SetDeviceOrigin(oldOrigin.x - offset.x, oldOrigin.y - offset.y);
    provider->PaintBackground(dc, wxRect(offset, size));
    dc.SetDeviceOrigin(oldOrigin.x, oldOrigin.y);
    return TRUE;
}
