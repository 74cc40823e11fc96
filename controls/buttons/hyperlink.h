// A text button that looks like a web link. A link with a target opens it
// with the desktop's handler (web and mail addresses only) and tells its
// parent through WM_LINK_CLICKED when that cannot be done; a link without a
// target only tells its parent. Enter follows it when released; Space does
// nothing.
#pragma once

#include <wx/font.h>

#include <string>

#include "controls/buttons/ownerdrawbutton.h"

class CHyperLink : public COwnerDrawButton {
public:
    CHyperLink();
    CHyperLink(wxWindow* parent, wxWindowID id, const wxString& label,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0);

    void SetURL(const char* url) { m_strURL = url ? url : ""; }
    void SetURLPrefix(const char* prefix) { m_strPrefix = prefix ? prefix : ""; }
    // The prefix and the target, or the prefix and the caption without one.
    std::string GetTarget() const;
    // An empty text shows the target.
    void SetToolTipText(const std::string& text);
    void SetLinkColor(COLORREF color) { m_clrLink = color; }
    // The window takes the caption's size.
    void SizeToText();
    // Opens the target or tells the parent; marks the link visited.
    void FollowLink();

    bool IsVisited() const { return m_bVisited; }
    bool IsKeyPending() const { return m_bKeyPending; }
    // The colour the caption is drawn in.
    static COLORREF ChooseTextColor(bool disabled, bool hover, bool visited, COLORREF link,
                                    COLORREF hoverColor, COLORREF visitedColor,
                                    COLORREF disabledColor);

    COLORREF m_clrBackground = 0xFFFFFF;
    COLORREF m_clrLink;
    COLORREF m_clrHover = 0xFF0000;
    COLORREF m_clrVisited = 0x800080;
    COLORREF m_clrDisabled;

protected:
    void DrawItem(wxDC& dc, const CDrawItem& item) override;
    void OnClicked() override { FollowLink(); }
    bool OnButtonKey(wxKeyEvent& e, bool down) override;
    wxSize DoGetBestSize() const override;

private:
    void SendLinkClicked();

    std::string m_strURL;
    std::string m_strPrefix;
    bool m_bVisited = false;
    bool m_bKeyPending = false;
};
