// Message boxes of the reader's start and exit steps.
#pragma once

#include <string>

// Shows a modal message box without owner (wxOK, wxYES_NO, ... and icon
// flags) and returns the wx answer (wxOK, wxYES, ...).
//
// When QV_MESSAGEBOX_LOG names a file, nothing is shown: the text is appended
// to that file as one line and the box answers with its default button, so
// that test runs never block on a box.
int AppMessageBox(const std::string& text, const std::string& caption, long style = 0x4 /*wxOK*/);
