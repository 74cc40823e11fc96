// The base of most of the program's dialogs: a rounded window framed in the
// skin colour, with a background bitmap, a mark-up caption line, a close box
// and an optional size grip; the user drags it by any point of its body.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include "controls/markup/htmlstatic.h"
#include "controls/pictures/imageholder.h"
#include "controls/placement/dialoglayout.h"
#include "controls/skin/backgroundprovider.h"
#include "controls/skin/closebuttonstatic.h"
#include "platform/wintypes.h"

constexpr int IDC_SKIN_CAPTION = 101;
constexpr int IDC_SKIN_CLOSE = 102;

class CSkinDialog : public wxDialog, public IBackgroundProvider {
public:
    // Where the layout puts things, worked out from the picture sizes.
    struct CGeometry {
        wxRect caption;
        wxRect closeBox;
        wxSize window;
        int fixedHeight = 0;
        int minWidth = 0;
    };
    enum class HitArea { Body, CloseBox, Grip };

    static constexpr COLORREF kFrameColor = 0xCE9684;
    // Stand-in for the system's scroll-bar width, which sizes the grip.
    static constexpr int kScrollBarSize = 17;

    CSkinDialog(UINT templateId, wxWindow* parent);
    ~CSkinDialog() override;

    // Builds the skin; derived dialogs call it first from their own. It runs
    // once, before the dialog is first shown.
    virtual BOOL OnInitDialog();
    bool Show(bool show = true) override;
    int ShowModal() override;

    // The caption line: the mark-up, indent pixels from the left, drawn over
    // the picture. Once the skin is built.
    void SetUpCaption(const std::string& markup, int indent = 120);
    void ShowSizeGrip(BOOL show);
    void SetStretchBackground(BOOL stretch) { m_bStretchBackground = stretch; }
    void SetRoundRegion();
    // Frees the skin, then destroys the window.
    BOOL DestroyWindow();

    // What OK, Cancel and the close box do; the defaults end the dialog.
    virtual void OnOK();
    virtual void OnCancel();

    void PaintBackground(wxDC& dc, const wxRect& rect) override;
    bool IsDarkGround() const override { return m_darkGround; }

    // The layout helper of the dialogs: a rectangle of the dialog's template
    // in dialog units, in pixels of this dialog's display.
    wxRect DialogRect(int x, int y, int cx, int cy) const {
        return DialogUnitsToWindowPixels(this, x, y, cx, cy);
    }

    static CGeometry ComputeGeometry(const wxSize& image, const wxSize& closeImage);
    static wxRect GripRect(int cx, int cy);
    // The close box moved so that its right edge is at cx - 14.
    static wxRect AnchorCloseBox(const wxRect& closeBox, int cx);
    static HitArea HitTest(const wxPoint& p, bool gripShown, const wxRect& grip,
                           const wxRect& closeBox);

    UINT GetTemplateId() const { return m_nTemplateId; }
    CHtmlStatic* GetCaption() const { return m_pCaption; }
    CCloseButtonStatic* GetCloseBox() const { return m_pCloseBox; }
    const wxRect& GetGripRect() const { return m_rcGrip; }
    const wxRect& GetCloseRect() const { return m_rcClose; }
    BOOL IsSizeGripShown() const { return m_bShowGrip; }

    int m_nFixedHeight = 0;
    int m_nMinWidth = 0;

protected:
    // Where the dialog opens, once, just before its first show: centred on
    // its owner, unless a dialog has a place of its own.
    virtual void PlaceWindow();
    void PaintSkin(wxDC& dc);
    // The ground under the picture: white, or the dark scheme's.
    COLORREF GroundColor() const;

    CHtmlStatic* m_pCaption = nullptr;
    CCloseButtonStatic* m_pCloseBox = nullptr;
    CImageHolder m_background;

private:
    void OnPaint(wxPaintEvent&);
    void PlaceOnFirstShow();
    void OnSize(wxSizeEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnClose(wxCloseEvent&);
    void EnsureInit();

    UINT m_nTemplateId;
    UINT m_nBackgroundId = 160;
    BOOL m_bShowGrip = FALSE;
    BOOL m_bStretchBackground = FALSE;
    bool m_initDone = false;
    bool m_placed = false;
    bool m_runsModal = false;
    // Painted in the dark scheme (its picture darkened, its ground dark).
    bool m_darkGround = false;
    wxRect m_rcGrip;
    wxRect m_rcClose;
    wxBitmap m_gripIcon;
};
