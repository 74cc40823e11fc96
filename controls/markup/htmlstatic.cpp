/*
 * Shows marked-up text in a window and opens its links. SetText resets the state, stores the
 * mark-up and repaints. OnPaint draws the ground, has m_layout lay the mark-up out for the current
 * size and draws the resulting steps. The mouse handlers look points up in the link rectangles of
 * the last paint, and a click on one goes to OpenLink, which acts on what ClassifyLink makes of
 * the target.
 */
#include "controls/markup/htmlstatic.h"

#include <strings.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstring>

#include "controls/art/colorhelpers.h"
#include "controls/markup/htmlcolor.h"
#include "controls/markup/textmeasurer.h"
#include "controls/markup/wxtext.h"
#include "controls/skin/backgroundprovider.h"
#include "controls/skin/skinscheme.h"
#include "platform/messages.h"
#include "platform/shell.h"

namespace {

// The text of mark-up without a colour of its own: the scheme's.
COLORREF WindowTextColour() {
    return GetSkinScheme().text;
}

bool StartsNoCase(const std::string& s, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

}  // namespace

CHtmlStatic::CHtmlStatic() {
    Init();
}

CHtmlStatic::CHtmlStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    Init();
    Create(parent, id, pos, size);
}

CHtmlStatic::~CHtmlStatic() = default;

void CHtmlStatic::Init() {
    // A starting value only: OnPaint puts in its own default until SetTextColor has been called.
    m_layout.ResetContent(WindowTextColour());
}

bool CHtmlStatic::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    // wxAutoBufferedPaintDC in OnPaint needs this style, which also keeps the ground from being
    // erased before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Word wrap depends on the width, so a resize has to repaint the whole label and not just the
    // newly uncovered strip.
    if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE))
        return false;
    SetFont(MakeWxFont(GetDialogTextFont()));
    Bind(wxEVT_PAINT, &CHtmlStatic::OnPaint, this);
    Bind(wxEVT_MOTION, &CHtmlStatic::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CHtmlStatic::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CHtmlStatic::OnLeftDown, this);
    // A quick second press arrives as a double click and must set m_pressed too, or its release
    // would do nothing.
    Bind(wxEVT_LEFT_DCLICK, &CHtmlStatic::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CHtmlStatic::OnLeftUp, this);
    return true;
}

bool CHtmlStatic::SetFont(const wxFont& font) {
    // When wxWindow reports no change, m_baseFont stays as it is.
    if (!wxWindow::SetFont(font)) return false;
    if (font.IsOk() && font != MakeWxFont(m_baseFont)) {
        m_baseFont.face = font.GetFaceName().utf8_str().data();
        const int px = font.GetPixelSize().y;
        // Without a pixel size the points are converted at 96 dots per inch: 9 points give 12
        // pixels. The height is at least 1.
        m_baseFont.height = px > 0 ? px : std::max(1, font.GetPointSize() * 4 / 3);
        m_baseFont.weight = font.GetNumericWeight();
        m_baseFont.italic = font.GetStyle() != wxFONTSTYLE_NORMAL;
    }
    return true;
}

void CHtmlStatic::ResetContent() {
    m_layout.ResetContent(WindowTextColour());
    // Drops a colour given with SetTextColor, so that call has to come after SetText. Background,
    // margins and in-program links stay.
    m_ownTextColor = false;
    m_overLink = false;
    SetCursor(wxNullCursor);
}

void CHtmlStatic::SetText(const std::string& markup) {
    ResetContent();
    m_markup = markup;
    Refresh();
    // Paints at once with the present settings; colours and margins set later show at the next
    // paint.
    Update();
}

COLORREF CHtmlStatic::SetBkColorName(const char* colour) {
    return SetBkColor(CHtmlColor(colour).GetColor());
}

COLORREF CHtmlStatic::SetBkColor(COLORREF colour) {
    COLORREF old = m_bkColor;
    m_bkColor = colour;
    return old;
}

COLORREF CHtmlStatic::SetTextColorName(const char* colour) {
    return SetTextColor(CHtmlColor(colour).GetColor());
}

COLORREF CHtmlStatic::SetTextColor(COLORREF colour) {
    COLORREF old = m_layout.GetDefaultTextColor();
    m_layout.SetDefaultTextColor(colour);
    // Keeps OnPaint from replacing this colour with one chosen for the ground.
    m_ownTextColor = true;
    return old;
}

void CHtmlStatic::AddAppLink(const std::string& name, HWND target, UINT message, WPARAM wParam) {
    m_appLinks.push_back({name, target, message, wParam});
}

CHtmlStatic::LinkKind CHtmlStatic::ClassifyLink(const std::string& target, std::string* appName) {
    // Quotes may stand around the whole target or only the name: APP:help, "APP:help" and
    // APP:"help" all give help.
    if (StartsNoCase(target, "APP:") || StartsNoCase(target, "\"APP:")) {
        std::string name = target.substr(target[0] == '"' ? 5 : 4);
        if (!name.empty() && name.front() == '"') name.erase(0, 1);
        if (!name.empty() && name.back() == '"') name.pop_back();
        if (appName) *appName = name;
        return LinkKind::App;
    }
    // Only addresses go to the desktop's opener: never programs or files.
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (StartsNoCase(target, scheme) && target.size() > std::strlen(scheme))
            return LinkKind::Address;
    return LinkKind::Refused;
}

BOOL CHtmlStatic::OpenLink(const std::string& target) {
    std::string name;
    switch (ClassifyLink(target, &name)) {
        case LinkKind::App:
            for (const AppLink& l : m_appLinks) {
                // The first entry with this name, in any letter case, and a live window gets the
                // message. Entries whose window is gone are passed over, so a later one of the
                // same name can serve.
                if (strcasecmp(l.name.c_str(), name.c_str()) == 0 && IsWindow(l.target)) {
                    SendMessage(l.target, l.message, l.wParam, 0);
                    return TRUE;
                }
            }
            return FALSE;
        case LinkKind::Address:
            return ShellOpen(target);
        case LinkKind::Refused:
            return FALSE;
    }
    return FALSE;
}

void CHtmlStatic::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (m_transparent) {
        PaintParentBackground(this, dc);
    } else {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(ToWxColour(m_bkColor)));
        dc.DrawRectangle(0, 0, size.x, size.y);
    }

    // What the mark-up has behind it: the parent's ground, or its own fill.
    const bool darkGround = m_transparent ? IsDarkBehind(this) : IsDarkColor(m_bkColor);
    const CSkinScheme& scheme = GetSkinScheme();
    // Text without a colour of its own reads on that ground: the dark
    // scheme's text on a dark one, the light art's on any other.
    if (!m_ownTextColor)
        m_layout.SetDefaultTextColor(darkGround ? scheme.dialogText : LightArtPalette().windowText);
    // Measuring works on the DC that draws the text, so wrap widths fit the output. A layout in
    // each paint also keeps the link rectangles in step with the window size.
    CDCTextMeasurer measurer(dc);
    m_layout.Paint(m_markup, measurer, CHtmlRect{0, 0, size.x, size.y}, m_nLeftMargin,
                   m_nRightMargin, m_baseFont, m_bkColor);

    // On a dark ground the mark-up's colours are lifted until they read on
    // it; elsewhere they are drawn as written.
    const COLORREF ground = m_transparent ? scheme.dialogGround : m_bkColor;
    for (const CHtmlTextStep& s : m_layout.GetTextSteps()) {
        dc.SetFont(MakeWxFont(s.font));
        dc.SetTextForeground(
            ToWxColour(darkGround ? SchemeTextColor(scheme, s.textColor, ground) : s.textColor));
        // Over the parent's ground a BGCOLOR has no effect; with a fill, each step paints its own
        // background.
        if (m_transparent) {
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        } else {
            dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
            dc.SetTextBackground(ToWxColour(s.bkColor));
        }
        dc.DrawText(WxFromUtf8(s.text), s.x, s.y);
    }
    for (const CHtmlRuleStep& r : m_layout.GetRuleSteps()) {
        // A rule of size 0 or less is still drawn one pixel wide.
        dc.SetPen(wxPen(ToWxColour(r.color), std::max(1, r.width)));
        dc.DrawLine(r.left, r.y, r.right, r.y);
    }
}

void CHtmlStatic::UpdateHover(const wxPoint& p) {
    bool over = m_layout.LinkAt(p.x, p.y) != nullptr;
    // The cursor is set only when the pointer crosses into or out of a link, not on every motion.
    if (over == m_overLink) return;
    m_overLink = over;
    SetCursor(over ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
}

void CHtmlStatic::ForwardToParent(wxMouseEvent& e) {
    wxWindow* parent = GetParent();
    if (!parent) return;
    // The copy takes on the parent as its object, the parent's id and its coordinates: for a label
    // at (10, 20) in the parent, a press at (3, 4) arrives as (13, 24).
    wxMouseEvent fwd(e);
    fwd.SetEventObject(parent);
    fwd.SetId(parent->GetId());
    wxPoint p = parent->ScreenToClient(ClientToScreen(e.GetPosition()));
    fwd.SetPosition(p);
    parent->GetEventHandler()->ProcessEvent(fwd);
}

void CHtmlStatic::OnMotion(wxMouseEvent& e) {
    if (m_notify) UpdateHover(e.GetPosition());
    e.Skip();
}

void CHtmlStatic::OnLeave(wxMouseEvent& e) {
    // Leaving the label ends the hand cursor, whatever was under it last.
    if (m_overLink) {
        m_overLink = false;
        SetCursor(wxNullCursor);
    }
    e.Skip();
}

void CHtmlStatic::OnLeftDown(wxMouseEvent& e) {
    if (!m_notify) {
        ForwardToParent(e);
        return;
    }
    m_pressed = true;
    e.Skip();
}

void CHtmlStatic::OnLeftUp(wxMouseEvent& e) {
    e.Skip();
    // A release counts only after a press on this label, so a drag begun elsewhere opens nothing.
    if (!m_notify || !m_pressed) return;
    m_pressed = false;
    if (const CHtmlLink* link = m_layout.LinkAt(e.GetX(), e.GetY())) {
        // OpenLink may send a message whose handler sets new text here. That clears the layout's
        // links and leaves link dangling, so the target is copied first.
        std::string target = link->target;
        OpenLink(target);
    }
}
