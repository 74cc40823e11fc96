// A picture frame that shows what lies behind it (a snapshot of the parent's
// background, taken once), its own 32 x 32 icon in its top-left corner and,
// when asked, a one-pixel frame.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include "platform/wintypes.h"

class CTranslucentStatic : public wxWindow {
public:
    CTranslucentStatic();
    CTranslucentStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);
    ~CTranslucentStatic() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // Takes the snapshot when there is none, or again when forced. The
    // parent paints its own background for the control's rectangle.
    void CaptureParentBackground(BOOL force);
    void ReleaseSnapshot();
    bool HasSnapshot() const { return m_snapshot.IsOk(); }
    const wxBitmap& GetSnapshot() const { return m_snapshot; }

    void SetIcon(const wxBitmap& icon);
    const wxBitmap& GetIcon() const { return m_icon; }

    COLORREF m_crFrame = 0x976044;
    BOOL m_bShowFrame = FALSE;

private:
    void OnPaint(wxPaintEvent&);
    wxBitmap m_snapshot;
    wxBitmap m_icon;
};
