#include "controls/placement/dialogkeys.h"

#include <wx/richtext/richtextctrl.h>
#include <wx/textctrl.h>

namespace {

// A box that has a use for Enter: one of several lines, where it starts a
// new one, or one of one line that asks for it (an in-place edit, where it
// ends the edit).
bool TakesEnter(wxObject* target) {
    if (wxDynamicCast(target, wxRichTextCtrl)) return true;
    auto* text = wxDynamicCast(target, wxTextCtrl);
    return text && (text->IsMultiLine() || text->HasFlag(wxTE_PROCESS_ENTER));
}

}  // namespace

void InstallDialogKeyFilter(wxDialog* dialog) {
    dialog->SetEscapeId(wxID_NONE);
    dialog->SetAffirmativeId(wxID_NONE);
    dialog->Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
        if (enter && TakesEnter(e.GetEventObject())) {
            // The hook's event comes from the window that has the key. GTK
            // reads the "allow next event" flag from its own key event, not
            // from this copy, so a handled hook would swallow the key:
            // skipped, it goes on through the dialog, which does nothing
            // with Enter (no affirmative id), to the box.
            e.Skip();
            return;
        }
        if (enter || key == WXK_ESCAPE) {
            // Past the dialog's own handling of these keys: they press no
            // default button and close nothing.
            e.DoAllowNextEvent();
            return;
        }
        e.Skip();
    });
}
