// The caption and label control of the dialogs: a small subset of HTML
// (bold, italic, underline, strike-through, sizes, sub- and superscript,
// font colour, face and size, code, line breaks, rules, entities and links)
// drawn with word wrap over the parent's background or a fill.
#pragma once

#include <wx/window.h>

#include <string>
#include <vector>

#include "controls/markup/htmlmarkup.h"
#include "platform/wintypes.h"

class CHtmlStatic : public wxWindow {
public:
    CHtmlStatic();
    CHtmlStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~CHtmlStatic() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // Resets the control, takes the mark-up and repaints at once.
    void SetText(const std::string& markup);
    const std::string& GetText() const { return m_markup; }
    void ResetContent();

    virtual void SetTransparent(BOOL transparent) { m_transparent = transparent; }
    using wxWindow::SetTransparent;  // the window's alpha
    virtual COLORREF SetBkColorName(const char* colour);
    virtual COLORREF SetBkColor(COLORREF colour);
    virtual COLORREF SetTextColorName(const char* colour);
    virtual COLORREF SetTextColor(COLORREF colour);

    // Whether the label takes clicks itself; without, a press goes on to the
    // parent (a skinned dialog's caption lets its dialog be dragged).
    void SetNotify(bool notify) { m_notify = notify; }
    bool GetNotify() const { return m_notify; }

    // In-program links: "APP:name" sends the message to the window.
    void AddAppLink(const std::string& name, HWND target, UINT message, WPARAM wParam);

    enum class LinkKind { App, Address, Refused };
    // What a link target is: an in-program name (given back without the
    // prefix and quotes), an address the shell may open (http, https,
    // mailto), or something refused.
    static LinkKind ClassifyLink(const std::string& target, std::string* appName = nullptr);
    // Starts or sends what the link names; TRUE when something was.
    BOOL OpenLink(const std::string& target);

    // The font the mark-up starts from (the window's font).
    bool SetFont(const wxFont& font) override;
    // A label: Tab passes it by, as it passes the system's labels.
    bool AcceptsFocusFromKeyboard() const override { return false; }
    const CTextFont& GetBaseFont() const { return m_baseFont; }

    const CHtmlMarkupLayout& GetLayout() const { return m_layout; }
    bool IsOverLink() const { return m_overLink; }

    // Public margins in pixels, set by the owning dialog after SetText.
    int m_nLeftMargin = 0;
    int m_nRightMargin = 0;

private:
    struct AppLink {
        std::string name;
        HWND target;
        UINT message;
        WPARAM wParam;
    };

    void Init();
    void OnPaint(wxPaintEvent&);
    void OnMotion(wxMouseEvent&);
    void OnLeave(wxMouseEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnLeftUp(wxMouseEvent&);
    void UpdateHover(const wxPoint& p);
    void ForwardToParent(wxMouseEvent& e);

    std::string m_markup;
    CHtmlMarkupLayout m_layout;
    CTextFont m_baseFont = GetDialogTextFont();
    BOOL m_transparent = TRUE;
    COLORREF m_bkColor = 0xFFFFFF;
    // Whether SetTextColor gave the default text a colour; without, it
    // follows the ground.
    bool m_ownTextColor = false;
    bool m_notify = true;
    bool m_overLink = false;
    bool m_pressed = false;
    std::vector<AppLink> m_appLinks;
};
