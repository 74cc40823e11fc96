#include "controls/placement/dialogkeys.h"

#include <wx/richtext/richtextctrl.h>
#include <wx/textctrl.h>

namespace {

// A box of several lines, where Enter starts a new one.
bool TakesEnterAsNewLine(wxObject* target) {
    if (wxDynamicCast(target, wxRichTextCtrl)) return true;
    auto* text = wxDynamicCast(target, wxTextCtrl);
    return text && text->IsMultiLine();
}

}  // namespace

void InstallDialogKeyFilter(wxDialog* dialog) {
    dialog->SetEscapeId(wxID_NONE);
    dialog->SetAffirmativeId(wxID_NONE);
    dialog->Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
        if (enter && TakesEnterAsNewLine(e.GetEventObject())) {
            // The hook's event comes from the window that has the key. GTK
            // reads the "allow next event" flag from its own key event, not
            // from this copy, so a handled hook would swallow the key:
            // skipped, it goes on through the dialog, which does nothing
            // with Enter (no affirmative id), to the box as a new line.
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
