// The flat push button of the dialogs: no raised edge, lights up with a thin
// frame while the mouse is over it, shows a small icon beside, above or
// right of its caption, can paint over its parent's background, carries a
// tooltip and can act as a check box. CRoundButton fills its hover and
// pressed looks with a solid colour in a black frame.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

#include <string>

#include "controls/skin/skinscheme.h"
#include "controls/toolkit/hoverwatch.h"
#include "platform/wintypes.h"

// Style bit that makes a flat button toggle a checked state.
constexpr long FBS_CHECKBOX = 0x0002;

class CFlatButton : public wxControl {
public:
    enum ColorIndex {
        BTNST_COLOR_BK_IN = 0,   // background while hovered or pressed
        BTNST_COLOR_FG_IN = 1,   // text while hovered or pressed
        BTNST_COLOR_BK_OUT = 2,  // background normally
        BTNST_COLOR_FG_OUT = 3,  // text normally
        BTNST_COLOR_BK_FOCUS = 4,
        BTNST_COLOR_FG_FOCUS = 5,
        BTNST_MAX_COLORS = 6
    };
    static constexpr COLORREF kFaceColor = 0xF7DFD6;

    CFlatButton();
    CFlatButton(wxWindow* parent, wxWindowID id, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0);
    ~CFlatButton() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0);

    // Icon 0 shows while hovered or pressed, icon 1 (when there is one)
    // otherwise. Sizes 0, 0 take the icon's own size.
    int LoadIcons(UINT id, int cx, int cy, UINT id2 = 0, int cx2 = 0, int cy2 = 0);
    int LoadIconPair(UINT id, UINT id2);
    // 0, or 1 when an icon is unusable (both are dropped then).
    int SetIcons(const wxBitmap& icon0, const wxBitmap& icon1 = wxNullBitmap);
    // 0 icon left of the caption, 1 above, 2 right, 3 top-left corner; 4 for
    // anything else.
    int SetAlignment(BYTE alignment, BOOL redraw = TRUE);
    // 0 moves 1,1 when pressed, 1 moves 0,2; 6 for anything else.
    int SetPressedStyle(BYTE style, BOOL redraw = TRUE);
    // 0, or 3 for an index above 5.
    int SetColor(BYTE index, COLORREF color, BOOL redraw = TRUE);
    COLORREF GetColor(BYTE index) const { return index < BTNST_MAX_COLORS ? m_colors[index] : 0; }
    void SetDefaultColors(BOOL redraw = TRUE);
    void SetHoverBorder(BOOL border, BOOL redraw = TRUE);
    void SetCheck(BOOL check, BOOL redraw = TRUE);
    BOOL GetCheck() const { return m_bChecked; }
    void SetTooltipText(const std::string& text, BOOL activate = TRUE);
    // Paints over the parent's background instead of the face colour.
    void SetTransparent(BOOL redraw);
    using wxControl::SetTransparent;  // the window's alpha
    void CancelHover();

    bool Enable(bool enable = true) override;
    // The caption is the button's own: a plain wx window keeps no label.
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return m_caption; }
    bool AcceptsFocus() const override { return true; }

    bool IsHovered() const { return m_bHover; }
    bool IsPressed() const;
    bool IsCheckMode() const { return m_bCheckMode; }
    BYTE GetAlignment() const { return m_nAlign; }
    wxPoint GetPressedOffset() const { return m_pressedOffset; }

    // Where the icon goes in the item rectangle; may move the caption.
    static wxRect PlaceImage(BYTE alignment, const wxRect& item, const wxSize& icon,
                             bool hasCaption, bool pressed, bool checkMode, const wxPoint& origin,
                             const wxPoint& pressedOffset, wxRect& caption);
    // Index of the text colour for a state.
    static int TextColorIndex(bool hoverOrPressed, bool focused);
    // 0 or 1: which icon shows.
    static int ChooseIcon(bool pressed, bool hover, bool checkMode, bool haveIcon1);

protected:
    virtual int DrawBackground(wxDC& dc, const wxRect& item);
    virtual int DrawBorder(wxDC& dc, const wxRect& item);
    virtual int DrawIcon(wxDC& dc, bool hasCaption, const wxRect& item, wxRect& caption,
                         bool pressed, bool disabled);
    virtual int DrawText(wxDC& dc, const wxString& caption, const wxRect& item, wxRect& captionRect,
                         bool pressed, bool disabled);
    wxSize DoGetBestSize() const override;

    // The colours of the edges and of the texts left to the system: those
    // of what the button has behind it.
    CControlPalette Palette();
    // The text colour of a state (an index of the text colours).
    COLORREF TextColor(int index);

    bool m_bHover = false;
    bool m_bTransparent = false;

private:
    void Init();
    void Click();
    void OnPaint(wxPaintEvent&);
    void OnEnter(wxMouseEvent&);
    void OnLeave(wxMouseEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnLeftUp(wxMouseEvent&);
    void OnKeyDown(wxKeyEvent&);
    void OnKeyUp(wxKeyEvent&);
    void OnFocus(wxFocusEvent&);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void OnTopActivate(wxActivateEvent&);

    wxString m_caption;
    wxPoint m_imageOrigin{3, 3};
    wxPoint m_pressedOffset{1, 1};
    bool m_bCheckMode = false;
    BOOL m_bChecked = FALSE;
    BYTE m_nAlign = 0;
    BOOL m_bHoverBorder = TRUE;
    COLORREF m_colors[BTNST_MAX_COLORS] = {};
    // The colours set by SetColor (bit per index); the others follow the
    // ground.
    unsigned m_ownColors = 0;
    wxBitmap m_icons[2];
    bool m_mouseDown = false;
    bool m_inside = false;
    bool m_keyDown = false;
    wxWindow* m_top = nullptr;
    CHoverWatch m_hoverWatch{this, [this] { return m_mouseDown; }, [this] { CancelHover(); }};
};

class CRoundButton : public CFlatButton {
public:
    using CFlatButton::CFlatButton;

protected:
    int DrawBackground(wxDC& dc, const wxRect& item) override;
    int DrawBorder(wxDC& dc, const wxRect& item) override { return 0; }
};
