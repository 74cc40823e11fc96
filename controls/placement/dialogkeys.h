// Enter and Esc in the program's dialogs never press a default button nor
// close the dialog by themselves; in a box of several lines (a rich edit, a
// multi-line text box) Enter starts a new line, and a box of one line that
// asks for Enter (wxTE_PROCESS_ENTER) gets it.
#pragma once

#include <wx/dialog.h>

void InstallDialogKeyFilter(wxDialog* dialog);
