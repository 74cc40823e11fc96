/*
 * Keeps a value in a range, shows it as the split between two channel bitmaps and changes it by
 * mouse or keyboard. Setting a channel copies and masks the bitmaps and gives the control its
 * width, which the conversions between values and pixels rely on. Mouse input goes through MoveTo
 * and keys through ValueForKey; both end in SetPos, which clamps and repaints, and then in Notify,
 * which tells the parent. SetPos itself tells nobody, so a program can set the value without
 * hearing it back.
 */
#include "controls/buttons/bitmapslider.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>

#include <algorithm>
#include <cmath>

#include "controls/pictures/resourcebitmaps.h"
#include "controls/skin/backgroundprovider.h"
#include "controls/toolkit/controlevents.h"

CBitmapSlider::CBitmapSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS) {
    // wxAutoBufferedPaintDC requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CBitmapSlider::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CBitmapSlider::OnLeftDown, this);
    // wx sends a double click in place of the second press, so without this binding a quick second
    // click would not start a drag.
    Bind(wxEVT_LEFT_DCLICK, &CBitmapSlider::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CBitmapSlider::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CBitmapSlider::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CBitmapSlider::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CBitmapSlider::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &CBitmapSlider::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CBitmapSlider::OnFocus, this);
}

CBitmapSlider::~CBitmapSlider() {
    // wx does not allow a window to be destroyed while it still holds the mouse capture.
    if (HasCapture()) ReleaseMouse();
}

// The caller owns the returned mask until it passes it to SetMask, which hands it to the bitmap.
// resolved, when given, receives the colour actually used, which matters when kPixelColor asked
// for a pixel's colour.
wxMask* CBitmapSlider::MakeMask(const wxBitmap& bitmap, COLORREF colour, int x, int y,
                                COLORREF* resolved) {
    wxImage img = bitmap.ConvertToImage();
    if (colour == kPixelColor) {
        // The point is in the window's pixels, the bitmap may hold more.
        const double scale = bitmap.GetScaleFactor();
        // At scale 2 the point (10, 5) reads pixel (20, 10); a point outside the bitmap reads the
        // nearest edge pixel.
        x = std::clamp(static_cast<int>(std::lround(x * scale)), 0, img.GetWidth() - 1);
        y = std::clamp(static_cast<int>(std::lround(y * scale)), 0, img.GetHeight() - 1);
        colour = RGB(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
    }
    if (resolved) *resolved = colour;
    return new wxMask(bitmap, wxColour(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
}

BOOL CBitmapSlider::SetChannelBitmaps(UINT channelId, UINT activeId, BOOL transparent,
                                      COLORREF transparentColor, int x, int y) {
    if (channelId == 0) return SetChannelImages(wxNullBitmap, wxNullBitmap, FALSE);
    // At the display's scale.
    const double scale = GetContentScaleFactor();
    const wxBitmap channel = LoadResourceBitmap(channelId, scale);
    // A channel that does not load leaves the present one in place, whereas a failing active
    // bitmap, below, clears both.
    if (!channel.IsOk()) return FALSE;
    wxBitmap active;
    if (activeId) {
        active = LoadResourceBitmap(activeId, scale);
        if (!active.IsOk()) {
            SetChannelImages(wxNullBitmap, wxNullBitmap, FALSE);
            return FALSE;
        }
    }
    return SetChannelImages(channel, active, transparent, transparentColor, x, y);
}

BOOL CBitmapSlider::SetChannelImages(const wxBitmap& channel, const wxBitmap& active,
                                     BOOL transparent, COLORREF transparentColor, int x, int y) {
    if (!channel.IsOk()) {
        m_bChannel = FALSE;
        m_bChannelActive = FALSE;
        m_bmChannel = wxNullBitmap;
        m_bmChannelActive = wxNullBitmap;
        Refresh();
        return TRUE;
    }
    // Own copies (at their scale, their rectangle in the window's pixels):
    // the masks belong to these bitmaps.
    auto own = [](const wxBitmap& b) { return b.GetSubBitmap(wxRect(b.GetLogicalSize())); };
    m_bmChannel = own(channel);
    // With kPixelColor each bitmap looks up its own pixel at x, y, so the two may have different
    // background colours.
    if (transparent) m_bmChannel.SetMask(MakeMask(m_bmChannel, transparentColor, x, y));
    m_bChannelActive = active.IsOk() ? TRUE : FALSE;
    if (m_bChannelActive) {
        m_bmChannelActive = own(active);
        if (transparent)
            m_bmChannelActive.SetMask(MakeMask(m_bmChannelActive, transparentColor, x, y));
    } else {
        m_bmChannelActive = wxNullBitmap;
    }
    m_nWidth = m_bmChannel.GetLogicalSize().x;
    m_nHeight = m_bmChannel.GetLogicalSize().y;
    // The control takes the channel's size, so a client x is also a column of the bitmap, as
    // MoveTo and OnPaint assume.
    SetSize(wxSize(m_nWidth, m_nHeight));
    SetMinSize(wxSize(m_nWidth, m_nHeight));
    m_bTransparentChannel = transparent;
    m_bChannel = TRUE;
    Refresh();
    return TRUE;
}

wxSize CBitmapSlider::DoGetBestSize() const {
    return m_bChannel ? wxSize(m_nWidth, m_nHeight) : wxSize(60, 15);
}

void CBitmapSlider::SetRangeMax(int maximum, BOOL redraw) {
    m_nMax = maximum;
    if (redraw) Refresh();
}

void CBitmapSlider::SetRangeMin(int minimum, BOOL redraw) {
    m_nMin = minimum;
    if (redraw) Refresh();
}

void CBitmapSlider::SetRange(int minimum, int maximum, BOOL redraw) {
    // The first call never repaints, so one Refresh at most covers both limits.
    SetRangeMin(minimum, FALSE);
    SetRangeMax(maximum, redraw);
}

void CBitmapSlider::SetPos(int value) {
    // The minimum is applied last and wins over a smaller maximum: with a minimum of 10 and a
    // maximum of 5, a value of 7 becomes 10.
    m_nPos = std::max(std::min(value, m_nMax), m_nMin);
    Refresh();
}

void CBitmapSlider::SetMargin(int left, int top, int right, int bottom) {
    m_nMarginLeft = left;
    m_nMarginTop = top;
    m_nMarginRight = right;
    m_nMarginBottom = bottom;
    Refresh();
}

// Gives the centre of the thumb. With a width of 80, no margins, no thumb and a range of 0 to 100,
// value 50 is at pixel 40 and value 33 at 26, cut down from 26.4.
int CBitmapSlider::ValueToPixel(int value) const {
    // An empty range has its value at the left end.
    if (m_nMax == m_nMin) return m_nMarginLeft + m_nThumbWidth / 2;
    const double span = m_nWidth - m_nMarginRight - m_nMarginLeft - m_nThumbWidth;
    return m_nMarginLeft +
           static_cast<int>(std::trunc(span * (value - m_nMin) / double(m_nMax - m_nMin))) +
           m_nThumbWidth / 2;
}

// The reverse of ValueToPixel, but not an exact one, as both cut off fractions: in the same
// 80-pixel example value 33 goes to pixel 26, and pixel 26 comes back as 32.
int CBitmapSlider::PixelToValue(int pixel) const {
    const double span = m_nWidth - m_nMarginRight - m_nMarginLeft - m_nThumbWidth;
    // The width is 0 until a channel is set, and wide margins can use it up; this also keeps the
    // division below from a zero span.
    if (span <= 0) return m_nMin;
    return static_cast<int>(std::trunc(
        (pixel - m_nThumbWidth / 2 - m_nMarginLeft) / span * (m_nMax - m_nMin) + m_nMin));
}

void CBitmapSlider::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (m_bTransparentChannel) {
        // What lies behind shows through the masked parts.
        PaintParentBackground(this, dc);
    } else {
        dc.SetBackground(
            wxBrush(GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour()));
        dc.Clear();
    }
    if (m_bChannel) {
        if (!m_bChannelActive) {
            dc.DrawBitmap(m_bmChannel, 0, 0, m_bTransparentChannel != 0);
        } else {
            // The split column: at p = 40 the active bitmap fills columns 0 to 39 and the plain
            // one the rest. Clipping each half keeps the plain channel from showing through the
            // masked parts of the active one.
            const int p = std::clamp(ValueToPixel(m_nPos), 0, m_nWidth);
            // An empty half is left out, so no clipping rectangle of zero width is set.
            if (p < m_nWidth) {
                wxDCClipper clip(dc, wxRect(p, 0, m_nWidth - p, m_nHeight));
                dc.DrawBitmap(m_bmChannel, 0, 0, m_bTransparentChannel != 0);
            }
            if (p > 0) {
                wxDCClipper clip(dc, wxRect(0, 0, p, m_nHeight));
                dc.DrawBitmap(m_bmChannelActive, 0, 0, m_bTransparentChannel != 0);
            }
        }
    }
    if (m_bDrawFocusRect && m_bFocus && IsEnabled())
        wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(wxPoint(0, 0), size));
}

void CBitmapSlider::Notify(bool moved) {
    wxCommandEvent e(moved ? wxEVT_WM_BITMAPSLIDER_MOVED : wxEVT_WM_BITMAPSLIDER_MOVING, GetId());
    e.SetEventObject(this);
    e.SetInt(m_nPos);
    // The event is queued, so the parent handles it after the current mouse or key handler has
    // returned. The queue takes over the clone, and the clone carries the value of this moment
    // even if the slider moves on.
    if (wxWindow* parent = GetParent()) wxQueueEvent(parent->GetEventHandler(), e.Clone());
}

void CBitmapSlider::OnLeftDown(wxMouseEvent& e) {
    if (!HasCapture()) CaptureMouse();
    SetFocus();
    m_bLButtonDown = TRUE;
    const int pixel = ValueToPixel(m_nPos);
    const int x = e.GetX();
    // Grabbing the thumb away from its centre keeps that distance during the drag: with a thumb 10
    // wide at pixel 40, a press at 43 gives 3 and the value does not jump. A press elsewhere, or a
    // thumb width of 0, gives 0 and the value goes to the mouse.
    m_nMouseOffset = std::abs(x - pixel) <= m_nThumbWidth / 2 && m_nThumbWidth ? x - pixel : 0;
    MoveTo(x);
    Refresh();
}

void CBitmapSlider::MoveTo(int x) {
    int pixel = x - m_nMouseOffset;
    pixel = std::max(pixel, m_nMarginLeft + m_nThumbWidth / 2);
    // Applied after the left limit, so the right one wins when the margins leave no room.
    pixel = std::min(pixel, m_nWidth - m_nThumbWidth / 2 - m_nMarginRight);
    // Comparing pixels, not values, keeps a click on the current spot from changing the value
    // through the rounding of PixelToValue.
    if (pixel == ValueToPixel(m_nPos)) return;
    SetPos(PixelToValue(pixel));
    Notify(false);
}

void CBitmapSlider::OnMotion(wxMouseEvent& e) {
    if (m_bLButtonDown) MoveTo(e.GetX());
}

void CBitmapSlider::OnLeftUp(wxMouseEvent&) {
    // A release whose press was not made here ends no drag and sends nothing.
    if (!m_bLButtonDown) return;
    if (HasCapture()) ReleaseMouse();
    m_bLButtonDown = FALSE;
    Refresh();
    Notify(true);
}

// wx expects a window that captures the mouse to handle this event. The capture is already gone,
// so nothing is released; the value reached so far stays.
void CBitmapSlider::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_bLButtonDown = FALSE;
    Refresh();
}

// Works out the target without moving the slider. At 95 with a page of 20, Page Down gives 115,
// which SetPos then cuts to the maximum.
BOOL CBitmapSlider::ValueForKey(int keyCode, int& value) const {
    switch (keyCode) {
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP:
            value = m_nPos - m_nPage;
            return TRUE;
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN:
            value = m_nPos + m_nPage;
            return TRUE;
        case WXK_END:
        case WXK_NUMPAD_END:
            value = m_nMax;
            return TRUE;
        case WXK_HOME:
        case WXK_NUMPAD_HOME:
            value = m_nMin;
            return TRUE;
        case WXK_LEFT:
        case WXK_UP:
        case WXK_NUMPAD_LEFT:
        case WXK_NUMPAD_UP:
            value = m_nPos - 1;
            return TRUE;
        case WXK_RIGHT:
        case WXK_DOWN:
        case WXK_NUMPAD_RIGHT:
        case WXK_NUMPAD_DOWN:
            value = m_nPos + 1;
            return TRUE;
        default:
            return FALSE;
    }
}

void CBitmapSlider::OnKeyDown(wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    // The wxWANTS_CHARS style brings Tab here too, so the step to the next control has to be made
    // by hand.
    if (key == WXK_TAB) {
        // Tab still moves the focus through the dialog.
        Navigate(e.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                               : wxNavigationKeyEvent::IsForward);
        return;
    }
    int value = m_nPos;
    if (!ValueForKey(key, value)) {
        // Other keys are passed on, so that the parent can still use them.
        e.Skip();
        return;
    }
    // Told even when the value stays (at an end of the range).
    SetPos(value);
    Notify(true);
}

void CBitmapSlider::OnFocus(wxFocusEvent& e) {
    m_bFocus = e.GetEventType() == wxEVT_SET_FOCUS ? TRUE : FALSE;
    Refresh();
    // wx needs focus events skipped for its own default handling.
    e.Skip();
}
