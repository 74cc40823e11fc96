// Message boxes of the reader's start and exit steps.
#pragma once

#include <string>

// Shows the program's message box (controls/windows/messagebox.h) over the window
// the user is looking at: the modal dialog running now, else the main frame.
int AppMessageBox(const std::string& text, const std::string& caption, long style = 0x4 /*wxOK*/);
