// The close box of the skinned dialogs: one picture normally, another while
// the mouse rests on it; a click on it closes the parent.
#pragma once

#include <wx/window.h>

#include "controls/pictures/imageholder.h"
#include "platform/wintypes.h"

class CCloseButtonStatic : public wxWindow {
public:
    CCloseButtonStatic();
    CCloseButtonStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // Takes other pictures (the icon edit shows its own).
    void SetBitmaps(UINT normalId, UINT hoverId);
    bool IsHovered() const { return m_hovered; }
    // Size of the normal picture.
    wxSize GetImageSize() const;

private:
    void OnPaint(wxPaintEvent&);
    void OnEnter(wxMouseEvent&);
    void OnLeave(wxMouseEvent&);
    void OnDown(wxMouseEvent&);
    void OnUp(wxMouseEvent&);

    CImageHolder m_normal;
    CImageHolder m_hover;
    UINT m_normalId = 171;
    UINT m_hoverId = 172;
    bool m_hovered = false;
    bool m_pressed = false;
};
