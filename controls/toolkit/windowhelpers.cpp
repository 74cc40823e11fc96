#include "controls/toolkit/windowhelpers.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>

#include <set>

#include "controls/markup/wxtext.h"
#include "core/files/filehelpers.h"

namespace {

// The windows made see-through here; a window leaves the set when it is
// destroyed, so a later window at the same address starts opaque.
std::set<wxTopLevelWindow*>& LayeredWindows() {
    static std::set<wxTopLevelWindow*> windows;
    return windows;
}

// The loop keeps its "asked to exit" mark to itself; reach it through the
// class, never by an instance of this type.
struct CLoopState : wxEventLoopBase {
    static bool ShouldExit(const wxEventLoopBase* loop) {
        return loop->*(&CLoopState::m_shouldExit);
    }
};

}  // namespace

BOOL CopyTextToClipboard(const std::string& text) {
    if (!wxTheClipboard->Open()) return FALSE;
    wxTheClipboard->Clear();
    BOOL ok = wxTheClipboard->SetData(new wxTextDataObject(WxFromUtf8(text))) ? TRUE : FALSE;
    wxTheClipboard->Close();
    return ok;
}

BOOL ToggleLayeredWindow(wxTopLevelWindow* window, int alpha) {
    if (!window) return FALSE;
    auto& layered = LayeredWindows();
    if (layered.erase(window) > 0) {
        window->SetTransparent(255);
        return TRUE;
    }
    layered.insert(window);
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == window) LayeredWindows().erase(window);
        e.Skip();
    });
    window->SetTransparent(static_cast<wxByte>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha));
    return TRUE;
}

BOOL IsLayeredWindow(wxTopLevelWindow* window) {
    return LayeredWindows().count(window) ? TRUE : FALSE;
}

void InstallWxMessagePump() {
    SetMessagePumpHook([]() -> BOOL {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
        if (!loop) return TRUE;
        if (CLoopState::ShouldExit(loop)) return FALSE;
        while (loop->Pending())
            if (!loop->Dispatch()) return FALSE;
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
        return CLoopState::ShouldExit(loop) ? FALSE : TRUE;
    });
}
