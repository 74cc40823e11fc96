// Skinned windows paint their own background for the children that show it
// through: GTK cannot read the screen's pixels back, so a "transparent" child
// asks its skinned ancestor to paint into the child's own device context.
#pragma once

#include <wx/dc.h>
#include <wx/window.h>

#include "platform/wintypes.h"

class IBackgroundProvider {
public:
    virtual ~IBackgroundProvider() = default;
    // Paints this window's background over rect (client coordinates of this
    // window) into dc, whose origin is this window's client origin.
    virtual void PaintBackground(wxDC& dc, const wxRect& rect) = 0;
    // Whether that background is the dark scheme's (controls/skin/skinscheme.h):
    // the children's own text colours are then lifted to read on it.
    virtual bool IsDarkGround() const { return false; }
};

// The nearest ancestor of the child within its top-level window that
// provides a background; null when there is none.
IBackgroundProvider* FindBackgroundProvider(wxWindow* child, wxPoint* offset = nullptr);

// Fills dc (the child's own, in the child's client coordinates) with what
// lies behind the child: the nearest ancestor within the same top-level
// window that provides a background paints it; otherwise the parent's
// background colour. TRUE when a provider painted.
BOOL PaintParentBackground(wxWindow* child, wxDC& dc);

// Whether what PaintParentBackground paints behind the child is a dark
// ground: the provider's say, else the parent's background colour.
bool IsDarkBehind(wxWindow* child);
// The ground a child fills for itself to match the light ground it lies on
// (a check box's or a link's box): as given, or in its dark form where the
// child lies on a dark ground of the dark scheme.
COLORREF MatchingGround(wxWindow* child, COLORREF ground);
