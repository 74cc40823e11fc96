// A group box that draws its own etched frame in two colours and its caption
// in its own font and colour. It paints over its parent's background and
// must be created before the controls it frames, so that it lies under them.
#pragma once

#include <wx/font.h>
#include <wx/window.h>

#include <string>

#include "platform/wintypes.h"

// Caption alignment and the extended border styles the frame allows for.
constexpr UINT BS_LEFT = 0x100;
constexpr UINT BS_RIGHT = 0x200;
constexpr UINT BS_CENTER = 0x300;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x0001;
constexpr DWORD WS_EX_CLIENTEDGE = 0x0200;
constexpr DWORD WS_EX_STATICEDGE = 0x20000;

class CColorGroupBox : public wxWindow {
public:
    // The system's edge and border sizes.
    static constexpr int kEdge = 2;
    static constexpr int kBorder = 1;

    struct CLayout {
        int lineY = 0;         // the top line
        int captionStart = 0;  // the gap in the top line for the caption
        int captionEnd = 0;
    };

    CColorGroupBox();
    // style carries the BS_ alignment bits, exStyle the extended border style.
    CColorGroupBox(wxWindow* parent, wxWindowID id, const std::string& caption,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   UINT style = BS_LEFT, DWORD exStyle = 0);
    ~CColorGroupBox() override;
    bool Create(wxWindow* parent, wxWindowID id, const std::string& caption,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                UINT style = BS_LEFT, DWORD exStyle = 0);

    // Takes the caption, the alignment and the frame rectangle.
    void PreSubclassWindow();
    // 0 takes the default colour.
    void SetFrameColors(COLORREF outer, COLORREF inner, BOOL redraw = TRUE);
    void SetTextColor(COLORREF color, BOOL redraw = TRUE);

    // The frame inside the window for an extended style; window is the
    // window's rectangle in its own client coordinates.
    static wxRect ComputeFrameRect(const wxRect& window, DWORD exStyle);
    // Where the top line and the caption go: h0 is the caption's height in
    // the window's font, cx its width in the caption font.
    static CLayout ComputeLayout(const wxRect& frame, int h0, int cx, UINT alignment, int inset,
                                 int lineWidth);
    // The colours painted: the set ones, or the defaults when disabled.
    void GetPaintColors(COLORREF& outer, COLORREF& inner) const;

    COLORREF GetOuterColor() const { return m_crOuter; }
    COLORREF GetInnerColor() const { return m_crInner; }
    COLORREF GetDefaultOuterColor() const { return m_crDefaultOuter; }
    COLORREF GetDefaultInnerColor() const { return m_crDefaultInner; }
    COLORREF GetCaptionColor() const { return m_crText; }
    UINT GetAlignment() const { return m_nAlignment; }
    const wxRect& GetFrameRect() const { return m_rcFrame; }
    const std::string& GetCaption() const { return m_strCaption; }
    const wxFont& GetCaptionFont() const { return m_font; }

private:
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);

    COLORREF m_crOuter = 0, m_crInner = 0;
    COLORREF m_crDefaultOuter = 0, m_crDefaultInner = 0;
    int m_nLineWidth = 1;
    COLORREF m_crText = 0;
    wxFont m_font;
    std::string m_strCaption;
    UINT m_nStyle = BS_LEFT;
    DWORD m_dwExStyle = 0;
    UINT m_nAlignment = BS_LEFT;
    int m_nInset = 8;
    wxRect m_rcFrame;
};
