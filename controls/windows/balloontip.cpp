/*
 * Lays out, places and paints a speech-balloon popup. Show stores the text and point and starts a
 * one-shot timer; when that fires, Appear measures the text, lets PlaceBalloon choose a tail and
 * position, builds the body picture and window shape, and starts the repeating hide check. OnPaint
 * then draws from the stored picture, shape and text. CBalloonShape and PlaceBalloon need no
 * window, only sizes and points. Create has to succeed before Show is used, since it sets the
 * font, the work area and the event handlers.
 */
#include "controls/windows/balloontip.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/region.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "controls/markup/wxtext.h"

namespace {

const wxColour kFill(0xD6, 0xDF, 0xF7);   // 0xF7DFD6
const wxColour kFrame(0x00, 0x00, 0xFF);  // 0xFF0000

// The balloon's outline as a mask: white inside, black outside.
wxImage ShapeMask(const CBalloonShape& s) {
    wxBitmap bmp(s.window.GetWidth(), s.window.GetHeight(), 24);
    {
        // The DC must be gone before the bitmap is converted, hence the block. Box and triangle
        // are painted in the same white, so where they overlap no seam remains.
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawRoundedRectangle(s.box, 5);
        dc.DrawPolygon(3, const_cast<wxPoint*>(s.tip));
    }
    return bmp.ConvertToImage();
}

}  // namespace

CBalloonShape CBalloonShape::Make(const wxSize& text, const wxSize& icon, int tail) {
    CBalloonShape s;
    // An unknown tail value falls back to bottom right.
    s.tail = (tail == kBottomLeft || tail == kTopRight) ? tail : kBottomRight;
    // A text of 100 by 12 without an icon gives a box of 124 by 32 and a window of 124 by 57. With
    // a 16 by 16 icon the width grows by 21 to 145, and the text starts at x 33 instead of 12.
    int w = text.GetWidth() + 24;
    int h = text.GetHeight() + 20;
    const bool hasIcon = icon.GetWidth() > 0 && icon.GetHeight() > 0;
    if (hasIcon) w += icon.GetWidth() + 5;
    if (h < icon.GetHeight()) h = icon.GetHeight();
    s.window = wxSize(w, h + kTail);
    const int top = s.tail == kTopRight ? kTail : 0;
    s.box = wxRect(0, top, w, h);
    switch (s.tail) {
        case kBottomLeft:
            // The base of a lower tail starts 10 pixels inside the box, so the two shapes join.
            // The point is 15 below the box, while the window reaches 25 below it.
            s.tip[0] = {12, h - 10};
            s.tip[1] = {12, h + 15};
            s.tip[2] = {37, h - 10};
            break;
        case kTopRight:
            s.tip[0] = {w - 12, 25};
            s.tip[1] = {w - 12, 0};
            s.tip[2] = {w - 37, 25};
            break;
        default:
            s.tip[0] = {w - 12, h - 10};
            s.tip[1] = {w - 12, h + 15};
            s.tip[2] = {w - 37, h - 10};
            break;
    }
    s.textOrigin = wxPoint(12 + (hasIcon ? icon.GetWidth() + 5 : 0), top + 10);
    s.iconOrigin = wxPoint(12, top + 8);
    return s;
}

wxPoint PlaceBalloon(const wxPoint& anchor, const wxSize& text, const wxSize& icon,
                     const wxRect& area, int* tail) {
    auto at = [&](int t) {
        const CBalloonShape s = CBalloonShape::Make(text, icon, t);
        // Subtracting the tail's point from the anchor gives the window's corner. For the 124 by
        // 57 window with a bottom right tail the point is (112, 47), so an anchor at (500, 300)
        // puts the corner at (388, 253).
        return std::make_pair(anchor - s.tip[1], s.window);
    };
    auto fits = [&](int t) {
        auto [pos, size] = at(t);
        return area.Contains(wxRect(pos, size));
    };
    int chosen = *tail;
    // The preferred tail is kept if it fits; otherwise the first fitting one in the order below is
    // taken.
    if (!fits(chosen)) {
        for (int t :
             {CBalloonShape::kBottomRight, CBalloonShape::kBottomLeft, CBalloonShape::kTopRight}) {
            if (fits(t)) {
                chosen = t;
                break;
            }
        }
        if (!fits(chosen)) {
            // No tail fits as it stands: below the anchor near the top of
            // the area, above it otherwise, then kept inside.
            const bool nearTop =
                anchor.y - at(CBalloonShape::kBottomRight).second.GetHeight() < area.GetTop();
            chosen =
                nearTop
                    ? CBalloonShape::kTopRight
                    : (anchor.x - area.GetLeft() < at(CBalloonShape::kBottomRight).second.GetWidth()
                           ? CBalloonShape::kBottomLeft
                           : CBalloonShape::kBottomRight);
        }
    }
    auto [pos, size] = at(chosen);
    // GetRight and GetBottom name the last pixel inside, hence the + 1: in an area 1024 wide from
    // 0, a balloon of 124 starts at 900 at most. The outer max makes the left and top edges win
    // when the balloon is larger than the area. A shifted balloon's tail no longer points exactly
    // at the anchor.
    pos.x = std::max(area.GetLeft(), std::min(pos.x, area.GetRight() + 1 - size.GetWidth()));
    pos.y = std::max(area.GetTop(), std::min(pos.y, area.GetBottom() + 1 - size.GetHeight()));
    *tail = chosen;
    return pos;
}

// ---------------------------------------------------------------------------

CBalloonTip::CBalloonTip() {
    m_showTimer.SetOwner(this, kTimerShow);
    m_hideTimer.SetOwner(this, kTimerHideCheck);
}

CBalloonTip::~CBalloonTip() {
    m_showTimer.Stop();
    m_hideTimer.Stop();
}

BOOL CBalloonTip::Create(wxWindow* parent) {
    if (!wxPopupWindow::Create(parent, wxBORDER_NONE | wxFRAME_SHAPED)) return FALSE;
    // A placeholder size; Appear sets the real one once the text is measured.
    SetSize(1, 1);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_font = wxFont(wxFontInfo(10).FaceName(wxString::FromUTF8("宋体")));
    m_workArea = wxDisplay(0u).GetClientArea();
    Bind(wxEVT_TIMER, &CBalloonTip::OnTimer, this);
    Bind(wxEVT_PAINT, &CBalloonTip::OnPaint, this);
    return TRUE;
}

void CBalloonTip::SetIcon(const wxBitmap& icon) {
    m_icon = icon;
    // An icon changes the box's size, so a visible balloon is laid out and placed anew.
    if (IsShown()) Appear();
}

void CBalloonTip::Show(const std::string& text, const wxPoint* point) {
    m_point = point ? *point : wxGetMousePosition();
    m_text = text;
    // A balloon still on screen must not be hidden by the old check while the new one is pending.
    // Restarting the show timer also means that of several quick calls the last one wins.
    m_hideTimer.Stop();
    m_showTimer.StartOnce(std::max(1u, m_showDelayMs));
}

void CBalloonTip::HideBalloon() {
    // Stopping the show timer too cancels a balloon that has been asked for but has not appeared.
    m_showTimer.Stop();
    m_hideTimer.Stop();
    wxPopupWindow::Hide();
}

wxSize CBalloonTip::MeasureText() const {
    wxClientDC dc(const_cast<CBalloonTip*>(this));
    // The same font as in OnPaint, or the box would not match the drawn text.
    dc.SetFont(m_font);
    wxCoord w = 0, h = 0;
    dc.GetMultiLineTextExtent(WxFromUtf8(m_text), &w, &h);
    return wxSize(w, h);
}

void CBalloonTip::Appear() {
    const wxSize iconSize = m_icon.IsOk() ? m_icon.GetSize() : wxSize(0, 0);
    const wxSize text = MeasureText();
    int tail = m_preferredTail;
    const wxPoint pos = PlaceBalloon(m_point, text, iconSize, m_workArea, &tail);
    m_shape = CBalloonShape::Make(text, iconSize, tail);

    // The body: the fill inside the outline, a one-pixel frame on it.
    const wxImage mask = ShapeMask(m_shape);
    const int w = mask.GetWidth(), h = mask.GetHeight();
    wxImage body(w, h);
    body.InitAlpha();
    auto inside = [&](int x, int y) {
        // Points beyond the image count as outside, so the frame is also drawn where the box
        // touches the window's border.
        return x >= 0 && y >= 0 && x < w && y < h && mask.GetRed(x, y) > 127;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!inside(x, y)) {
                body.SetRGB(x, y, 0, 0, 0);
                body.SetAlpha(x, y, 0);
                continue;
            }
            // An inside pixel with an outside neighbour left, right, above or below belongs to the
            // frame.
            const bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            const wxColour& c = edge ? kFrame : kFill;
            body.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
            body.SetAlpha(x, y, 255);
        }
    }
    m_picture = wxBitmap(body);
    SetSize(wxRect(pos, m_shape.window));
    // Black marks the part cut away, so the window has the same outline as the body picture made
    // from this mask.
    SetShape(wxRegion(wxBitmap(mask), *wxBLACK));
    wxPopupWindow::Show(true);
    Raise();
    Refresh();
    m_hideTimer.Start(std::max(1u, m_hideCheckMs));
}

void CBalloonTip::OnTimer(wxTimerEvent& event) {
    if (event.GetId() == kTimerShow) {
        Appear();
    } else if (event.GetId() == kTimerHideCheck) {
        // The comparison is exact, so moving the cursor by one pixel is enough. A balloon shown at
        // a point where the cursor is not goes at the first check, after 1500 ms by default.
        if (wxGetMousePosition() != m_point) HideBalloon();
    } else {
        event.Skip();
    }
}

void CBalloonTip::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kFill));
    dc.Clear();
    if (m_picture.IsOk()) dc.DrawBitmap(m_picture, 0, 0, true);
    if (m_icon.IsOk()) dc.DrawBitmap(m_icon, m_shape.iconOrigin, true);
    dc.SetFont(m_font);
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // Plain text: each line left-aligned, nothing read as mark-up.
    int y = m_shape.textOrigin.y;
    // Carriage returns are dropped so that CR LF breaks leave no stray character. The '\0' turns
    // off wxSplit's escape character, which would otherwise treat a backslash before a line break
    // specially.
    wxString all = WxFromUtf8(m_text);
    all.Replace("\r", "");
    for (const wxString& line : wxSplit(all, '\n', '\0')) {
        dc.DrawText(line, m_shape.textOrigin.x, y);
        y += dc.GetCharHeight();
    }
}
