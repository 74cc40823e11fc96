#include "controls/dialogkeys.h"

void InstallDialogKeyFilter(wxDialog* dialog) {
    dialog->SetEscapeId(wxID_NONE);
    dialog->SetAffirmativeId(wxID_NONE);
    dialog->Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        if (key == WXK_ESCAPE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
            // Straight on to the focused window, past the dialog's own
            // handling of these keys.
            e.DoAllowNextEvent();
            return;
        }
        e.Skip();
    });
}
