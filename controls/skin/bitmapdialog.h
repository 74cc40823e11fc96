// The base of the dialogs whose window takes the shape of their background
// bitmap less its key colour; dragged by the body.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include "controls/pictures/imageholder.h"
#include "controls/placement/dialoglayout.h"
#include "controls/skin/backgroundprovider.h"
#include "platform/wintypes.h"

class CBitmapDialog : public wxDialog, public IBackgroundProvider {
public:
    // placesItself: a window that stands at a place of its own and is moved
    // by the program, which the window manager is kept out of where it would
    // not leave it there (KeepOutOfWindowManager).
    CBitmapDialog(UINT templateId, wxWindow* parent, bool placesItself = false);
    ~CBitmapDialog() override;

    // The layout helper of the dialogs: a rectangle of the dialog's template
    // in dialog units, in pixels of this dialog's display.
    wxRect DialogRect(int x, int y, int cx, int cy) const {
        return DialogUnitsToWindowPixels(this, x, y, cx, cy);
    }

    // Called by derived dialogs before OnInitDialog (key 0xFF00FF).
    BOOL SetBitmap(UINT id, COLORREF key);
    // Shapes the window; runs once, before the dialog is first shown.
    virtual BOOL OnInitDialog();
    bool Show(bool show = true) override;
    int ShowModal() override;

    virtual void OnOK();
    virtual void OnCancel();

    void PaintBackground(wxDC& dc, const wxRect& rect) override;

    UINT GetTemplateId() const { return m_nTemplateId; }
    COLORREF GetKeyColor() const { return m_crKey; }
    const CImageHolder& GetBackgroundImage() const { return m_image; }

private:
    void OnPaint(wxPaintEvent&);
    void PlaceOnFirstShow();
    void OnLeftDown(wxMouseEvent&);
    void OnClose(wxCloseEvent&);

    UINT m_nTemplateId;
    COLORREF m_crKey = 0;
    CImageHolder m_image;
    bool m_initDone = false;
    bool m_placed = false;
    bool m_runsModal = false;
};
