// A horizontal slider drawn from two bitmaps: the channel, and the "active"
// channel shown from the left edge up to the value, so that it reads like a
// level the user can click and drag. Follows the mouse while the left button
// is held, takes the keyboard when it has the focus, and tells its parent
// with wxEVT_WM_BITMAPSLIDER_MOVING during a drag and
// wxEVT_WM_BITMAPSLIDER_MOVED at the end of one or on a key (event id =
// the control's id, int = the value).
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

#include "platform/wintypes.h"

class CBitmapSlider : public wxControl {
public:
    // The colour that means "the bitmap's pixel at x, y".
    static constexpr COLORREF kPixelColor = 0xFF000000;

    CBitmapSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
    ~CBitmapSlider() override;

    // Channel id 0 forgets the channel. Otherwise loads the resource
    // bitmaps (the active one only with an id), builds their masks when
    // transparent, and sizes the control to the channel. FALSE when a
    // bitmap does not load.
    BOOL SetChannelBitmaps(UINT channelId, UINT activeId, BOOL transparent,
                           COLORREF transparentColor = kPixelColor, int x = 0, int y = 0);
    // The same from bitmaps in hand.
    BOOL SetChannelImages(const wxBitmap& channel, const wxBitmap& active, BOOL transparent,
                          COLORREF transparentColor = kPixelColor, int x = 0, int y = 0);

    void SetRangeMax(int maximum, BOOL redraw = FALSE);
    void SetRangeMin(int minimum, BOOL redraw = FALSE);
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    // Clamped to the maximum, then to the minimum.
    void SetPos(int value);
    int GetPos() const { return m_nPos; }
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    void SetPageSize(int page) { m_nPage = page; }
    int GetPageSize() const { return m_nPage; }
    void SetMargin(int left, int top, int right, int bottom);

    int ValueToPixel(int value) const;
    int PixelToValue(int pixel) const;
    int GetChannelWidth() const { return m_nWidth; }
    BOOL IsDragging() const { return m_bLButtonDown; }

    // A mask that is set where the bitmap has the colour.
    static wxMask* MakeMask(const wxBitmap& bitmap, COLORREF colour, int x, int y,
                            COLORREF* resolved = nullptr);

    bool AcceptsFocus() const override { return true; }

    // What a key does to the value: TRUE with the new value before
    // clamping, FALSE for keys the slider leaves alone.
    BOOL ValueForKey(int keyCode, int& value) const;

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnMotion(wxMouseEvent&);
    void OnLeftUp(wxMouseEvent&);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void OnKeyDown(wxKeyEvent&);
    void OnFocus(wxFocusEvent&);
    void MoveTo(int x);
    void Notify(bool moved);

    int m_nMax = 100;
    int m_nMin = 0;
    int m_nPos = 0;
    int m_nPage = 20;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nThumbWidth = 0;
    int m_nMarginLeft = 0, m_nMarginRight = 0, m_nMarginTop = 0, m_nMarginBottom = 0;
    int m_nMouseOffset = 0;
    BOOL m_bChannelActive = FALSE;
    BOOL m_bTransparentChannel = FALSE;
    BOOL m_bChannel = FALSE;
    BOOL m_bLButtonDown = FALSE;
    BOOL m_bFocus = FALSE;
    BOOL m_bDrawFocusRect = TRUE;
    wxBitmap m_bmChannel;
    wxBitmap m_bmChannelActive;
};
