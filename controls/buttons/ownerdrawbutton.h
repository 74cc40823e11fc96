// The base of the owner-drawn buttons: a window that behaves as a push
// button (hover, press and capture, a click on a release inside it, Space
// as a click) and leaves every pixel to DrawItem. The behaviour is a plain
// state machine, so it is tested without a display.
#pragma once

#include <wx/control.h>

#include "controls/toolkit/hoverwatch.h"
#include "platform/wintypes.h"

// What the mouse and keyboard have done to a button. Each event returns
// true when it clicks the button.
struct CButtonState {
    bool hover = false;      // the pointer is over the button
    bool mouseDown = false;  // a press began on the button and is held
    bool inside = false;     // the held press is over the button
    bool keyDown = false;    // Space is held on the focused button

    void Enter() {
        if (mouseDown)
            inside = true;
        else
            hover = true;
    }
    void Leave() {
        if (mouseDown)
            inside = false;
        else
            hover = false;
    }
    void Move(bool over) { over ? Enter() : Leave(); }
    void LeftDown() { mouseDown = inside = hover = true; }
    // A release ends the press; only one over the button clicks it.
    bool LeftUp(bool over) {
        const bool click = mouseDown && inside && over;
        mouseDown = inside = false;
        hover = over;
        return click;
    }
    void KeyDown() { keyDown = true; }
    bool KeyUp() {
        const bool click = keyDown;
        keyDown = false;
        return click;
    }
    // The capture or the focus went elsewhere, or the button was disabled.
    void Cancel() { mouseDown = inside = keyDown = hover = false; }
    // Drawn pressed.
    bool IsSelected() const { return (mouseDown && inside) || keyDown; }
};

// The state a button is drawn in.
struct CDrawItem {
    wxRect rect;
    bool selected = false;
    bool focused = false;
    bool disabled = false;
    bool isDefault = false;  // the dialog's default button
    bool hover = false;
};

class COwnerDrawButton : public wxControl {
public:
    COwnerDrawButton() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0);

    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return m_caption; }
    bool AcceptsFocus() const override { return true; }
    bool Enable(bool enable = true) override;

    const CButtonState& GetState() const { return m_state; }
    bool IsHovered() const { return m_state.hover; }
    bool IsSelected() const { return m_state.IsSelected(); }
    CDrawItem GetDrawItem() const;

protected:
    virtual void DrawItem(wxDC& dc, const CDrawItem& item) = 0;
    // A click by mouse or Space: sends the button event to the parent.
    virtual void OnClicked();
    // The press and release of the left button, before the state machine.
    virtual void OnPress(const wxPoint& at) {}
    virtual void OnRelease() {}
    // Keys reach the button here first; true when handled.
    virtual bool OnButtonKey(wxKeyEvent& e, bool down);
    // After the hover, press or focus changed.
    virtual void OnStateChanged() { Refresh(false); }

    CButtonState m_state;

private:
    bool Over(const wxPoint& p) const;
    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent&);
    void OnKey(wxKeyEvent&);
    void OnFocus(wxFocusEvent&);
    void OnCaptureLost(wxMouseCaptureLostEvent&);

    wxString m_caption;
    CHoverWatch m_hoverWatch{this, [this] { return m_state.mouseDown; },
                             [this] {
                                 m_state.Leave();
                                 OnStateChanged();
                             }};
};
