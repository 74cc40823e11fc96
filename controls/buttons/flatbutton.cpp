/*
 * Implements a button that draws its own face, border, icon and caption and can act as a check
 * box. Mouse, key and focus handlers just update a few state flags and ask for a repaint; OnPaint
 * turns the flags into a picture through IsPressed, and Click sends the button event. Hover and
 * press are kept apart, because a press captures the mouse and must follow the pointer in and out
 * of the button. Whatever interrupts the user, such as disabling, losing the focus or losing the
 * capture, has to clear those flags.
 */
#include "controls/buttons/flatbutton.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "controls/art/colorhelpers.h"
#include "controls/markup/textmeasurer.h"
#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/skin/backgroundprovider.h"

namespace {

COLORREF SysColour(wxSystemColour index) {
    wxColour c = wxSystemSettings::GetColour(index);
    return RGB(c.Red(), c.Green(), c.Blue());
}

// DrawLine leaves out its end point, so the last two lines run one pixel further. In a 10 x 5
// rectangle the top line covers columns 0 to 8 and the right line column 9 down to row 4; the
// top-right and bottom-left corners take the second colour.
void Draw3dRect(wxDC& dc, const wxRect& r, const wxColour& topLeft, const wxColour& bottomRight) {
    dc.SetPen(wxPen(topLeft));
    dc.DrawLine(r.x, r.y, r.x + r.width - 1, r.y);
    dc.DrawLine(r.x, r.y, r.x, r.y + r.height - 1);
    dc.SetPen(wxPen(bottomRight));
    dc.DrawLine(r.x + r.width - 1, r.y, r.x + r.width - 1, r.y + r.height);
    dc.DrawLine(r.x, r.y + r.height - 1, r.x + r.width, r.y + r.height - 1);
}

}  // namespace

CFlatButton::CFlatButton() {
    Init();
}

CFlatButton::CFlatButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                         const wxSize& size, long style) {
    Init();
    Create(parent, id, label, pos, size, style);
}

CFlatButton::~CFlatButton() {
    // The top-level window's binding points at this object, so it is taken off while the button
    // still exists.
    if (m_top) m_top->Unbind(wxEVT_ACTIVATE, &CFlatButton::OnTopActivate, this);
}

void CFlatButton::Init() {
    SetDefaultColors(FALSE);
}

bool CFlatButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                         const wxSize& size, long style) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // FBS_CHECKBOX is this class's own flag: it is remembered here and removed from the style
    // handed to wxControl.
    m_bCheckMode = (style & FBS_CHECKBOX) != 0;
    if (!wxControl::Create(parent, id, pos, size,
                           (style & ~FBS_CHECKBOX) | wxBORDER_NONE | wxWANTS_CHARS))
        return false;
    SetLabel(label);
    SetFont(MakeWxFont(GetDialogTextFont()));
    Bind(wxEVT_PAINT, &CFlatButton::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, &CFlatButton::OnEnter, this);
    // Motion shares the handler of entering, so that during a press the button notices the pointer
    // crossing its edge.
    Bind(wxEVT_MOTION, &CFlatButton::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CFlatButton::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CFlatButton::OnLeftDown, this);
    // A fast second click is a click of its own.
    Bind(wxEVT_LEFT_DCLICK, &CFlatButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CFlatButton::OnLeftUp, this);
    Bind(wxEVT_KEY_DOWN, &CFlatButton::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CFlatButton::OnKeyUp, this);
    Bind(wxEVT_SET_FOCUS, &CFlatButton::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CFlatButton::OnFocus, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CFlatButton::OnCaptureLost, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& e) {
        e.Skip();
        SetDefaultColors(TRUE);
    });
    m_top = wxGetTopLevelParent(this);
    // Without a separate top-level window m_top is null, which tells the destructor that there is
    // nothing to unbind.
    if (m_top && m_top != this)
        m_top->Bind(wxEVT_ACTIVATE, &CFlatButton::OnTopActivate, this);
    else
        m_top = nullptr;
    return true;
}

// A 40 x 13 label with a 16 x 16 icon and an image origin of (3, 3) gives 40 + 16 + 16 + 3 = 75 by
// max(23, 22) = 23. The second icon is not measured.
wxSize CFlatButton::DoGetBestSize() const {
    wxClientDC dc(const_cast<CFlatButton*>(this));
    dc.SetFont(GetFont());
    wxSize t = dc.GetTextExtent(GetLabel());
    int w = t.x + 16, h = t.y + 10;
    if (m_icons[0].IsOk()) {
        const wxSize icon = m_icons[0].GetLogicalSize();
        w += icon.x + m_imageOrigin.x;
        h = std::max(h, icon.y + 2 * m_imageOrigin.y);
    }
    return wxSize(w, h);
}

int CFlatButton::LoadIcons(UINT id, int cx, int cy, UINT id2, int cx2, int cy2) {
    // Drawn at the display's scale.
    const double scale = GetContentScaleFactor();
    wxBitmap icon0 = LoadResourceIcon(id, cx, scale);
    wxBitmap icon1 = id2 ? LoadResourceIcon(id2, cx2, scale) : wxNullBitmap;
    // A second icon that was asked for but does not load clears both, and the caller gets 1 from
    // SetIcons.
    if (id2 && !icon1.IsOk()) return SetIcons(wxNullBitmap);
    return SetIcons(icon0, icon1);
}

void CFlatButton::SetLabel(const wxString& label) {
    m_caption = label;
    // wx caches the best size; without this a sizer would go on using the old label's width.
    InvalidateBestSize();
    Refresh();
}

int CFlatButton::LoadIconPair(UINT id, UINT id2) {
    return LoadIcons(id, 0, 0, id2, 0, 0);
}

// Returns 0, or 1 when the first icon is invalid. The second icon is then dropped as well, since
// it has a meaning just beside the first.
int CFlatButton::SetIcons(const wxBitmap& icon0, const wxBitmap& icon1) {
    m_icons[0] = wxBitmap();
    m_icons[1] = wxBitmap();
    int result = 0;
    if (icon0.IsOk()) {
        m_icons[0] = icon0;
        m_icons[1] = icon1;
    } else {
        result = 1;
    }
    Refresh();
    return result;
}

int CFlatButton::SetAlignment(BYTE alignment, BOOL redraw) {
    // A value out of range returns a nonzero code and leaves the old setting, as in
    // SetPressedStyle and SetColor.
    if (alignment > 3) return 4;
    m_nAlign = alignment;
    if (redraw) Refresh();
    return 0;
}

int CFlatButton::SetPressedStyle(BYTE style, BOOL redraw) {
    if (style == 0)
        m_pressedOffset = wxPoint(1, 1);
    else if (style == 1)
        m_pressedOffset = wxPoint(0, 2);
    else
        return 6;
    if (redraw) Refresh();
    return 0;
}

int CFlatButton::SetColor(BYTE index, COLORREF color, BOOL redraw) {
    if (index >= BTNST_MAX_COLORS) return 3;
    m_colors[index] = color;
    // One bit for each colour index, so index 3 sets the value 8. TextColor uses a colour of the
    // button's own only when its bit is set, and the palette's otherwise.
    m_ownColors |= 1u << index;
    if (redraw) Refresh();
    return 0;
}

void CFlatButton::SetDefaultColors(BOOL redraw) {
    // Even entries are backgrounds and odd ones text colours. Two are written at a step, so
    // BTNST_MAX_COLORS has to be even.
    for (int i = 0; i < BTNST_MAX_COLORS; i += 2) {
        m_colors[i] = SysColour(wxSYS_COLOUR_BTNFACE);
        m_colors[i + 1] = SysColour(wxSYS_COLOUR_BTNTEXT);
    }
    m_ownColors = 0;
    // The constructors come through here before the window exists, when there is nothing to
    // repaint.
    if (redraw && GetHandle()) Refresh();
}

void CFlatButton::SetHoverBorder(BOOL border, BOOL redraw) {
    m_bHoverBorder = border;
    if (redraw) Refresh();
}

// Changes the mark without sending an event, unlike Click. Ignored by a button that is not a check
// box.
void CFlatButton::SetCheck(BOOL check, BOOL redraw) {
    if (!m_bCheckMode) return;
    m_bChecked = check ? TRUE : FALSE;
    if (redraw) Refresh();
}

void CFlatButton::SetTooltipText(const std::string& text, BOOL activate) {
    // An empty text leaves the present tooltip as it is; passing FALSE with some text is the way
    // to remove it.
    if (text.empty()) return;
    if (activate)
        SetToolTip(WxFromUtf8(text));
    else
        UnsetToolTip();
}

void CFlatButton::SetTransparent(BOOL redraw) {
    m_bTransparent = true;
    if (redraw) Refresh();
}

void CFlatButton::CancelHover() {
    if (!m_bHover) return;
    m_bHover = false;
    m_hoverWatch.Stop();
    Refresh();
}

bool CFlatButton::Enable(bool enable) {
    // The focus is moved while the button is still enabled, so that the keyboard is not left on a
    // control that cannot take it.
    if (!enable && HasFocus()) {
        // The focus moves on to the next control, or to the parent.
        if (!Navigate() && GetParent()) GetParent()->SetFocus();
    }
    bool changed = wxControl::Enable(enable);
    if (!enable) {
        // Clears a press that is under way, or the button would come back from being disabled
        // still looking pressed.
        m_mouseDown = m_keyDown = false;
        if (HasCapture()) ReleaseMouse();
        CancelHover();
    }
    Refresh();
    return changed;
}

// A mouse press counts only while the pointer is over the button, so dragging off it shows it
// released. A held space bar and a set check mark count wherever the pointer is.
bool CFlatButton::IsPressed() const {
    return (m_mouseDown && m_inside) || m_keyDown || (m_bCheckMode && m_bChecked);
}

// Finds the top-left corner of the icon and cuts its room out of caption, which goes in as the
// whole item and comes back as the area left for the text. Alignment 0 puts the icon at the left,
// 1 at the top, 2 at the right and 3 in the corner, where the caption is not narrowed.
wxRect CFlatButton::PlaceImage(BYTE alignment, const wxRect& item, const wxSize& icon,
                               bool hasCaption, bool pressed, bool checkMode, const wxPoint& origin,
                               const wxPoint& pressedOffset, wxRect& caption) {
    const int w = icon.x, h = icon.y;
    wxRect r(item.x, item.y, w, h);
    const int centreX = item.x + (item.width - w) / 2;
    const int centreY = item.y + (item.height - h) / 2;
    switch (alignment) {
        case 0:
            if (hasCaption) {
                // In a 100 x 30 item with a 16 x 16 icon and origin (3, 3), the icon goes to (3,
                // 7) and the caption keeps x = 19 with a width of 81.
                r.x = item.x + origin.x;
                caption.x += origin.x + w;
                caption.width -= origin.x + w;
            } else {
                r.x = centreX;
            }
            r.y = centreY;
            break;
        case 1:
            r.x = centreX;
            if (hasCaption) {
                r.y = origin.y;
                caption.y += h;
                caption.height -= h;
            } else {
                r.y = centreY;
            }
            break;
        case 2:
            if (hasCaption) {
                // GetRight is the last column inside, hence the + 1. In the same 100-wide item
                // right is 100 - 19 = 81, so the caption covers 3 to 80 and the icon starts at 81.
                const int right = caption.GetRight() + 1 - (caption.x + origin.x + w);
                caption.x = origin.x;
                caption.width = right - caption.x;
                r.x = item.GetRight() + 1 - origin.x - w;
                r.y = centreY;
            } else {
                r.x = centreX;
                r.y = item.y;
            }
            break;
        default:
            break;  // 3: the item's top-left corner
    }
    // A check box does not shift, because it stays pressed for as long as it is checked.
    if (pressed && !checkMode) r.Offset(pressedOffset);
    return r;
}

int CFlatButton::TextColorIndex(bool hoverOrPressed, bool focused) {
    if (hoverOrPressed) return BTNST_COLOR_FG_IN;
    if (focused) return BTNST_COLOR_FG_FOCUS;
    return BTNST_COLOR_FG_OUT;
}

// Icon 0 is the lit one and icon 1 the idle one, which is used only when present. Hovering lights
// a plain button but not a check box, whose icon has to tell its state.
int CFlatButton::ChooseIcon(bool pressed, bool hover, bool checkMode, bool haveIcon1) {
    const bool lit = checkMode ? pressed : (pressed || hover);
    if (lit || !haveIcon1) return 0;
    return 1;
}

int CFlatButton::DrawBackground(wxDC& dc, const wxRect& item) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWxColour(kFaceColor)));
    dc.DrawRectangle(item);
    return 0;
}

CControlPalette CFlatButton::Palette() {
    // The face colour is the program's own light art; a transparent button
    // shows what its parent paints.
    return m_bTransparent ? PaletteOn(IsDarkBehind(this)) : LightArtPalette();
}

COLORREF CFlatButton::TextColor(int index) {
    // The caller's own colour is the exception; the palette's text colour follows the ground the
    // button stands on.
    if (!(m_ownColors & (1u << index))) return Palette().text;
    // The button's own colour, lifted where it would not read on a dark
    // ground.
    const CSkinScheme& scheme = GetSkinScheme();
    return m_bTransparent && IsDarkBehind(this)
               ? SchemeTextColor(scheme, m_colors[index], scheme.dialogGround)
               : m_colors[index];
}

int CFlatButton::DrawBorder(wxDC& dc, const wxRect& item) {
    if (!m_bHoverBorder) return 0;
    const CControlPalette ink = Palette();
    const wxColour shadow = ToWxColour(ink.shadow);
    const wxColour light = ToWxColour(ink.highlight);
    if (IsPressed())
        Draw3dRect(dc, item, shadow, light);
    else if (m_bHover)
        Draw3dRect(dc, item, light, shadow);
    return 0;
}

int CFlatButton::DrawIcon(wxDC& dc, bool hasCaption, const wxRect& item, wxRect& caption,
                          bool pressed, bool disabled) {
    int which = ChooseIcon(pressed, m_bHover, m_bCheckMode, m_icons[1].IsOk());
    const wxBitmap& icon = m_icons[which];
    if (!icon.IsOk()) return 0;
    // This call also narrows caption, so the icon has to be drawn before the text.
    wxRect r = PlaceImage(m_nAlign, item, icon.GetLogicalSize(), hasCaption, pressed, m_bCheckMode,
                          m_imageOrigin, m_pressedOffset, caption);
    dc.DrawBitmap(disabled ? icon.ConvertToDisabled() : icon, r.x, r.y, true);
    return 0;
}

int CFlatButton::DrawText(wxDC& dc, const wxString& text, const wxRect& item, wxRect& caption,
                          bool pressed, bool disabled) {
    wxRect r = caption;
    // The same shift as the icon's, so that both move together.
    if (pressed && !m_bCheckMode) r.Offset(m_pressedOffset);
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxSize t = dc.GetMultiLineTextExtent(text);
    const wxPoint at(r.x + (r.width - t.x) / 2, r.y + (r.height - t.y) / 2);
    if (disabled) {
        const CControlPalette ink = Palette();
        dc.SetTextForeground(ToWxColour(ink.highlight));
        // The light copy goes one pixel down and right first, and the shadow copy over it, which
        // makes the text look engraved.
        dc.DrawText(text, at.x + 1, at.y + 1);
        dc.SetTextForeground(ToWxColour(ink.shadow));
        dc.DrawText(text, at);
        return 0;
    }
    const int index = TextColorIndex(m_bHover || pressed, HasFocus());
    dc.SetTextForeground(ToWxColour(TextColor(index)));
    dc.DrawText(text, at);
    return 0;
}

void CFlatButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxRect item(GetClientSize());
    const bool pressed = IsPressed();
    const bool disabled = !IsEnabled();
    if (m_bTransparent)
        PaintParentBackground(this, dc);
    else
        DrawBackground(dc, item);
    DrawBorder(dc, item);
    wxRect caption = item;
    const wxString label = GetLabel();
    // The first icon decides whether there is a picture at all; DrawIcon then chooses between the
    // two.
    if (m_icons[0].IsOk()) DrawIcon(dc, !label.empty(), item, caption, pressed, disabled);
    if (!label.empty()) DrawText(dc, label, item, caption, pressed, disabled);
}

void CFlatButton::OnEnter(wxMouseEvent& e) {
    e.Skip();
    const wxSize s = GetClientSize();
    const bool inside = e.GetX() >= 0 && e.GetY() >= 0 && e.GetX() < s.x && e.GetY() < s.y;
    // While the mouse is captured, events arrive from outside the button too. Only m_inside
    // follows them; the hover is settled on release.
    if (m_mouseDown) {
        if (inside != m_inside) {
            m_inside = inside;
            Refresh();
        }
        return;
    }
    // A press that began elsewhere does not light the button up.
    if (e.LeftIsDown() && !m_bHover) return;
    if (inside && !m_bHover) {
        m_bHover = true;
        m_hoverWatch.Start();
        Refresh();
    } else if (!inside) {
        CancelHover();
    }
}

void CFlatButton::OnLeave(wxMouseEvent& e) {
    e.Skip();
    // During a press the capture stays, so the button just looks released and can be pressed again
    // by moving back.
    if (m_mouseDown) {
        m_inside = false;
        Refresh();
        return;
    }
    CancelHover();
}

void CFlatButton::OnLeftDown(wxMouseEvent& e) {
    if (!IsEnabled()) return;
    SetFocus();
    m_mouseDown = true;
    m_inside = true;
    m_bHover = true;
    // With the capture the release arrives here even when it happens outside the button.
    if (!HasCapture()) CaptureMouse();
    Refresh();
}

void CFlatButton::OnLeftUp(wxMouseEvent& e) {
    if (!m_mouseDown) return;
    const bool inside = m_inside;
    m_mouseDown = false;
    if (HasCapture()) ReleaseMouse();
    const wxSize s = GetClientSize();
    // The hover is worked out afresh from the point of release, as the pointer may have left
    // during the press.
    m_bHover = e.GetX() >= 0 && e.GetY() >= 0 && e.GetX() < s.x && e.GetY() < s.y;
    if (m_bHover) m_hoverWatch.Start();
    Refresh();
    // Comes last, when the press is fully undone: the handler runs inside this call and may
    // disable the button or open a dialog.
    if (inside) Click();
}

// The press ends without a click, because the user did not complete it.
void CFlatButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_mouseDown = false;
    CancelHover();
    Refresh();
}

void CFlatButton::OnKeyDown(wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_SPACE && IsEnabled()) {
        // A held key repeats its key-down event; just the first one changes anything.
        if (!m_keyDown) {
            m_keyDown = true;
            Refresh();
        }
        return;
    }
    e.Skip();
}

void CFlatButton::OnKeyUp(wxKeyEvent& e) {
    // The click comes on release, and only if the space bar went down here and the focus stayed.
    if (e.GetKeyCode() == WXK_SPACE && m_keyDown) {
        m_keyDown = false;
        Refresh();
        Click();
        return;
    }
    e.Skip();
}

void CFlatButton::OnFocus(wxFocusEvent& e) {
    e.Skip();
    if (e.GetEventType() == wxEVT_KILL_FOCUS) {
        // The key-up event will go to another window, so the press is dropped here without a
        // click.
        m_keyDown = false;
        CancelHover();
    }
    Refresh();
}

void CFlatButton::OnTopActivate(wxActivateEvent& e) {
    e.Skip();
    // Switching to another window may leave the pointer over the button, so the hover is ended
    // without waiting for it to leave.
    if (!e.GetActive()) CancelHover();
}

void CFlatButton::Click() {
    // The mark flips before the event goes out, so the handler already finds the new state in
    // GetInt.
    if (m_bCheckMode) m_bChecked = !m_bChecked;
    Refresh();
    wxCommandEvent evt(wxEVT_BUTTON, GetId());
    evt.SetEventObject(this);
    evt.SetInt(m_bChecked);
    ProcessWindowEvent(evt);
}

// Differs from the base button just while hovered or pressed, when it gets a black outline and the
// BTNST_COLOR_BK_IN fill; at rest the base class paints it.
int CRoundButton::DrawBackground(wxDC& dc, const wxRect& item) {
    if (!m_bHover && !IsPressed()) return CFlatButton::DrawBackground(dc, item);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(ToWxColour(GetColor(BTNST_COLOR_BK_IN))));
    dc.DrawRectangle(item);
    return 0;
}
