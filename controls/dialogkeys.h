// Enter and Esc go to the focused control in the program's dialogs: they
// never press a default button nor close the dialog by themselves.
#pragma once

#include <wx/dialog.h>

void InstallDialogKeyFilter(wxDialog* dialog);
