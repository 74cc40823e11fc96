/*
 * Shows a caption as a link and follows it on a click or when Enter is released. Both routes end
 * in FollowLink, which tries to open the target and otherwise sends an event through
 * SendLinkClicked, then records the visit and repaints. DrawItem picks the colour from that record
 * and the button's state. The target is worked out from prefix, URL and caption each time it is
 * needed.
 */
#include "controls/buttons/hyperlink.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/utils.h>

#include "controls/art/colorhelpers.h"
#include "controls/markup/htmlstatic.h"
#include "controls/markup/wxtext.h"
#include "controls/skin/backgroundprovider.h"
#include "controls/skin/skinscheme.h"
#include "controls/toolkit/controlevents.h"
#include "platform/shell.h"

CHyperLink::CHyperLink()
    : m_clrLink(GetSysColor(wxSYS_COLOUR_HIGHLIGHT)),
      m_clrDisabled(GetSysColor(wxSYS_COLOUR_GRAYTEXT)) {}

CHyperLink::CHyperLink(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                       const wxSize& size, long style)
    : CHyperLink() {
    // The delegated constructor has already set the system colours, so they are in place before
    // the window exists. The result of Create is dropped here; call Create directly to learn of a
    // failure.
    Create(parent, id, label, pos, size, style);
}

bool CHyperLink::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                        const wxSize& size, long style) {
    if (!COwnerDrawButton::Create(parent, id, label, pos, size, style)) return false;
    SetCursor(wxCursor(wxCURSOR_HAND));
    return true;
}

// A prefix "mailto:" with no URL and the caption "Help" gives "mailto:Help". Such a target can
// appear in the tooltip, but FollowLink does not open it, as it also requires a URL.
std::string CHyperLink::GetTarget() const {
    return m_strPrefix + (m_strURL.empty() ? std::string(GetLabel().utf8_str()) : m_strURL);
}

void CHyperLink::SetToolTipText(const std::string& text) {
    // The target is read once, here; a later SetURL or SetURLPrefix leaves the tooltip as it was.
    SetToolTip(WxFromUtf8(text.empty() ? GetTarget() : text));
}

void CHyperLink::SizeToText() {
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    SetSize(dc.GetTextExtent(GetLabel()));
}

void CHyperLink::SendLinkClicked() {
    wxCommandEvent evt(wxEVT_WM_LINK_CLICKED, GetId());
    evt.SetEventObject(this);
    evt.SetInt(GetId());
    // The handlers run before this returns, so they still see the old visited mark. They must
    // leave the window alive, because FollowLink writes its members afterwards.
    ProcessWindowEvent(evt);
}

void CHyperLink::FollowLink() {
    if (!IsEnabled()) return;
    {
        wxBusyCursor wait;
        // Only web and mail addresses go to the desktop's handler; a link
        // without a target never opens its caption.
        const std::string target = GetTarget();
        // The tests run left to right, so ShellOpen is reached only with a URL whose full target,
        // prefix included, is classified as an address. A failed open falls back to the event.
        const bool opened = !m_strURL.empty() &&
                            CHtmlStatic::ClassifyLink(target) == CHtmlStatic::LinkKind::Address &&
                            ShellOpen(target);
        if (!opened) SendLinkClicked();
    }
    // The link counts as visited even when nothing could be opened.
    m_bVisited = true;
    m_state.hover = false;
    Refresh();
}

// Enter follows the link only if its press was seen here too, so a release left over from a press
// in another window does nothing. Repeated presses while the key is held just set the flag again.
// Other keys cancel the pending Enter, except Space, which returns before the flag is touched.
bool CHyperLink::OnButtonKey(wxKeyEvent& e, bool down) {
    const int key = e.GetKeyCode();
    if (key == WXK_SPACE) return true;  // never follows
    if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER) {
        m_bKeyPending = false;
        return false;
    }
    if (down) {
        m_bKeyPending = true;
    } else if (m_bKeyPending) {
        // Cleared before the call, so handlers run by FollowLink already find no key pending.
        m_bKeyPending = false;
        FollowLink();
    }
    return true;
}

COLORREF CHyperLink::ChooseTextColor(bool disabled, bool hover, bool visited, COLORREF link,
                                     COLORREF hoverColor, COLORREF visitedColor,
                                     COLORREF disabledColor) {
    // The order is the priority: a disabled link under the mouse keeps the disabled colour, and a
    // visited one still shows the hover colour.
    if (disabled) return disabledColor;
    if (hover) return hoverColor;
    if (visited) return visitedColor;
    return link;
}

void CHyperLink::DrawItem(wxDC& dc, const CDrawItem& item) {
    const COLORREF ground = MatchingGround(this, m_clrBackground);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWxColour(ground)));
    dc.DrawRectangle(item.rect);
    if (item.focused) wxRendererNative::Get().DrawFocusRect(this, dc, item.rect);
    wxFont font = GetFont();
    // Only the local copy of the font is underlined, so the window's own font stays plain for the
    // next paint.
    if (item.hover && !item.disabled) font.SetUnderlined(true);
    dc.SetFont(font);
    // The link's colours (the system's highlight among them, which a
    // desktop may make pale) made readable on the box where they are not.
    const COLORREF colour = ChooseTextColor(item.disabled, item.hover, m_bVisited, m_clrLink,
                                            m_clrHover, m_clrVisited, m_clrDisabled);
    dc.SetTextForeground(ToWxColour(item.disabled ? colour : ReadableTextColor(colour, ground)));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(GetLabel(), item.rect.x, item.rect.y);
}

wxSize CHyperLink::DoGetBestSize() const {
    wxClientDC dc(const_cast<CHyperLink*>(this));
    dc.SetFont(GetFont());
    return dc.GetTextExtent(GetLabel());
}
