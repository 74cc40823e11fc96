/*
 * Feeds the window events of an owner-drawn button into m_state and has DrawItem paint the
 * outcome. Create binds the handlers; the mouse, key, focus and capture handlers change m_state
 * and then call OnStateChanged, which by default repaints. OnPaint passes DrawItem a snapshot from
 * GetDrawItem. A click by mouse or Space ends in OnClicked, which sends wxEVT_BUTTON.
 */
#include "controls/buttons/ownerdrawbutton.h"

#include <wx/dcbuffer.h>
#include <wx/toplevel.h>

#include "controls/art/drawhelpers.h"
#include "controls/markup/textmeasurer.h"

bool COwnerDrawButton::Create(wxWindow* parent, wxWindowID id, const wxString& label,
                              const wxPoint& pos, const wxSize& size, long style) {
    // wxAutoBufferedPaintDC in OnPaint requires this style, and it is set before the window
    // exists.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE | wxWANTS_CHARS))
        return false;
    m_caption = label;
    SetFont(MakeWxFont(GetDialogTextFont()));
    Bind(wxEVT_PAINT, &COwnerDrawButton::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, OnEraseBkgndNoErase);
    // The second press of a double click arrives as LEFT_DCLICK, not LEFT_DOWN; without it a fast
    // second click would be lost.
    for (auto type : {wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOTION, wxEVT_LEFT_DOWN,
                      wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP})
        Bind(type, &COwnerDrawButton::OnMouse, this);
    Bind(wxEVT_KEY_DOWN, &COwnerDrawButton::OnKey, this);
    Bind(wxEVT_KEY_UP, &COwnerDrawButton::OnKey, this);
    Bind(wxEVT_SET_FOCUS, &COwnerDrawButton::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &COwnerDrawButton::OnFocus, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &COwnerDrawButton::OnCaptureLost, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        Refresh(false);
    });
    return true;
}

void COwnerDrawButton::SetLabel(const wxString& label) {
    m_caption = label;
    InvalidateBestSize();
    Refresh(false);
}

bool COwnerDrawButton::Enable(bool enable) {
    // Moves the focus away before disabling, to the next control or else to the parent, so that
    // the keyboard is not left on a disabled window.
    if (!enable && HasFocus() && !Navigate() && GetParent()) GetParent()->SetFocus();
    const bool changed = wxControl::Enable(enable);
    if (!enable) {
        // Disabling during a press drops it, so the release that follows does not click.
        if (HasCapture()) ReleaseMouse();
        m_state.Cancel();
    }
    Refresh(false);
    return changed;
}

CDrawItem COwnerDrawButton::GetDrawItem() const {
    CDrawItem item;
    item.rect = wxRect(GetClientSize());
    item.selected = m_state.IsSelected();
    item.focused = HasFocus();
    item.disabled = !IsEnabled();
    item.hover = m_state.hover;
    const wxTopLevelWindow* top =
        wxDynamicCast(wxGetTopLevelParent(const_cast<COwnerDrawButton*>(this)), wxTopLevelWindow);
    item.isDefault = top && top->GetDefaultItem() == this;
    return item;
}

bool COwnerDrawButton::Over(const wxPoint& p) const {
    return wxRect(GetClientSize()).Contains(p);
}

void COwnerDrawButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetFont(GetFont());
    DrawItem(dc, GetDrawItem());
}

void COwnerDrawButton::OnMouse(wxMouseEvent& e) {
    e.Skip();
    if (!IsEnabled()) return;
    const wxEventType t = e.GetEventType();
    const CButtonState before = m_state;
    bool click = false;
    if (t == wxEVT_LEFT_DOWN || t == wxEVT_LEFT_DCLICK) {
        SetFocus();
        OnPress(e.GetPosition());
        m_state.LeftDown();
        if (!HasCapture()) CaptureMouse();
    } else if (t == wxEVT_LEFT_UP) {
        if (!m_state.mouseDown) return;
        // The capture is given back before OnClicked, because a handler may open another window
        // that needs the mouse. OnRelease runs after OnClicked, so what a subclass noted in
        // OnPress still holds during the click.
        if (HasCapture()) ReleaseMouse();
        click = m_state.LeftUp(Over(e.GetPosition()));
        if (click) OnClicked();
        OnRelease();
    } else if (t == wxEVT_LEAVE_WINDOW) {
        m_state.Leave();
    } else {
        // A press that began elsewhere does not light the button up.
        if (!m_state.mouseDown && e.LeftIsDown()) return;
        // During a press this changes inside, not hover: dragging off the button lifts it,
        // dragging back sinks it again, and a release outside gives no click.
        m_state.Move(Over(e.GetPosition()));
    }
    const CButtonState& now = m_state;
    if (now.hover)
        m_hoverWatch.Start();
    else
        m_hoverWatch.Stop();
    // Motion events come in quick succession, so those that change nothing cause no repaint.
    if (click || t == wxEVT_LEFT_UP || now.hover != before.hover || now.inside != before.inside ||
        now.mouseDown != before.mouseDown)
        OnStateChanged();
}

bool COwnerDrawButton::OnButtonKey(wxKeyEvent& e, bool down) {
    if (e.GetKeyCode() != WXK_SPACE) return false;
    if (down) {
        // A held Space repeats its key-down; only the first one counts. The click comes on the
        // key-up, and only if the key-down was seen here.
        if (!m_state.keyDown) {
            m_state.KeyDown();
            OnStateChanged();
        }
    } else if (m_state.KeyUp()) {
        OnStateChanged();
        OnClicked();
    }
    return true;
}

void COwnerDrawButton::OnKey(wxKeyEvent& e) {
    if (!IsEnabled() || !OnButtonKey(e, e.GetEventType() == wxEVT_KEY_DOWN)) e.Skip();
}

void COwnerDrawButton::OnFocus(wxFocusEvent& e) {
    e.Skip();
    // A Space released after the focus has gone must not click. A mouse press is left alone, since
    // the capture still holds it.
    if (e.GetEventType() == wxEVT_KILL_FOCUS) m_state.keyDown = false;
    OnStateChanged();
}

// wxWidgets asserts if a window that captures the mouse does not handle this event.
void COwnerDrawButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_state.Cancel();
    OnStateChanged();
}

void COwnerDrawButton::OnClicked() {
    wxCommandEvent evt(wxEVT_BUTTON, GetId());
    evt.SetEventObject(this);
    ProcessWindowEvent(evt);
}
