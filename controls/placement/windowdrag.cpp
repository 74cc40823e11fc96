/*
 * Lets a mouse press move or size a top-level window until the button is released. The press
 * creates a CDragTracker on the heap, which binds itself to the pressed window, captures the mouse
 * and turns each motion into a new position or size for the top-level parent. s_active points to
 * the tracker in use; Begin ends that one before making another. End, reached on release, lost
 * capture or destruction of the pressed window, unbinds the handlers, clears s_active and deletes
 * the tracker.
 */
#include "controls/placement/windowdrag.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <algorithm>

wxRect GetRectOnScreen(wxWindow* top) {
    GtkWidget* widget = top->GetHandle();
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!top->IsTopLevel() || !window || !gdk_window_is_visible(window))
        return top->GetScreenRect();
    GdkRectangle r{};
    gdk_window_get_frame_extents(window, &r);
    return wxRect(r.x, r.y, r.width, r.height);
}

namespace {

class CDragTracker : public wxEvtHandler {
public:
    CDragTracker(wxWindow* from, const wxMouseEvent& press, bool resize, const wxSize& minSize)
        : m_from(from), m_resize(resize), m_minSize(minSize) {
        m_top = wxGetTopLevelParent(from);
        m_start = from->ClientToScreen(press.GetPosition());
        // A move from a place the window is not at would throw it there.
        m_startPos =
            m_top->IsTopLevel() ? GetRectOnScreen(m_top).GetPosition() : m_top->GetPosition();
        m_startSize = m_top->GetSize();
        from->Bind(wxEVT_MOTION, &CDragTracker::OnMotion, this);
        from->Bind(wxEVT_LEFT_UP, &CDragTracker::OnUp, this);
        from->Bind(wxEVT_MOUSE_CAPTURE_LOST, &CDragTracker::OnLost, this);
        from->Bind(wxEVT_DESTROY, &CDragTracker::OnDestroy, this);
        if (!from->HasCapture()) from->CaptureMouse();
    }

    // The tracker is deleted here, so no caller may touch a member afterwards. release is false
    // where the capture is already lost or the window is going away.
    void End(bool release) {
        m_from->Unbind(wxEVT_MOTION, &CDragTracker::OnMotion, this);
        m_from->Unbind(wxEVT_LEFT_UP, &CDragTracker::OnUp, this);
        m_from->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &CDragTracker::OnLost, this);
        m_from->Unbind(wxEVT_DESTROY, &CDragTracker::OnDestroy, this);
        if (release && m_from->HasCapture()) m_from->ReleaseMouse();
        s_active = nullptr;
        delete this;
    }

    static CDragTracker* s_active;

private:
    void OnMotion(wxMouseEvent& e) {
        if (!m_top) return;
        // Taken in screen coordinates, because a window that moves shifts its client coordinates
        // under the pointer.
        wxPoint now = m_from->ClientToScreen(e.GetPosition());
        wxPoint d = now - m_start;
        if (m_resize) {
            // Each side stops at its minimum: from 300 wide with a minimum of 200, a drag of -150
            // gives 200.
            wxSize s(std::max(m_minSize.x, m_startSize.x + d.x),
                     std::max(m_minSize.y, m_startSize.y + d.y));
            m_top->SetSize(s);
        } else {
            m_top->Move(m_startPos + d);
        }
    }
    void OnUp(wxMouseEvent& e) {
        OnMotion(e);
        End(true);
    }
    void OnLost(wxMouseCaptureLostEvent&) { End(false); }
    void OnDestroy(wxWindowDestroyEvent& e) {
        e.Skip();
        // Destroy events of child windows travel up to here too and must not end the drag.
        if (e.GetWindow() == m_from) End(false);
    }

    wxWindow* m_from;
    wxWindow* m_top = nullptr;
    bool m_resize;
    wxSize m_minSize;
    wxPoint m_start, m_startPos;
    wxSize m_startSize;
};

CDragTracker* CDragTracker::s_active = nullptr;

void Begin(wxWindow* from, const wxMouseEvent& press, bool resize, const wxSize& minSize) {
    // The old tracker goes first, as its End releases the capture and clears s_active.
    if (CDragTracker::s_active) CDragTracker::s_active->End(true);
    CDragTracker::s_active = new CDragTracker(from, press, resize, minSize);
}

}  // namespace

void BeginWindowMove(wxWindow* from, const wxMouseEvent& press) {
    Begin(from, press, false, wxDefaultSize);
}

void BeginWindowResize(wxWindow* from, const wxMouseEvent& press, const wxSize& minSize) {
    Begin(from, press, true, minSize);
}

bool IsWindowDragActive() {
    return CDragTracker::s_active != nullptr;
}

void EnableBodyDrag(wxWindow* window) {
    window->Bind(wxEVT_LEFT_DOWN, [window](wxMouseEvent& e) {
        BeginWindowMove(window, e);
        e.Skip();
    });
}
