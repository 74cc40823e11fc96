// The program's message box: a modal box with the program's caption written
// out in full, Chinese button texts whatever the locale ("确定", "取消",
// "是", "否"), centred on and kept above the window it belongs to.
#pragma once

#include <wx/window.h>

#include <string>

// The window a box or dialog opened for `hint` belongs to: the top-level
// window of `hint`, except that a modal dialog running over it (or, with no
// hint, the one running now) comes first, since that is the window the user
// is looking at; with neither, the application's shown top window. May be
// null when nothing is shown.
wxWindow* FindDialogOwner(wxWindow* hint);

// Shows the box (style: wxOK, wxOK | wxCANCEL, wxYES_NO, wxYES_NO | wxCANCEL,
// with wxNO_DEFAULT, wxCANCEL_DEFAULT and an icon flag) and returns the
// answer: wxOK, wxCANCEL, wxYES or wxNO. Esc answers Cancel, or No when the
// box has no Cancel, or OK when OK is its only button.
//
// When QV_MESSAGEBOX_LOG names a file, nothing is shown: the text is appended
// to that file as one line and the box answers with its default button, so
// that test runs never block on a box.
int ShowMessageBox(wxWindow* parent, const std::string& text, const std::string& caption,
                   long style = wxOK);

// The same box with the buttons named in ASCII ("OK", "Cancel", "Yes", "No"),
// for a box that must read where no font has Chinese characters.
int ShowAsciiMessageBox(wxWindow* parent, const std::string& text, const std::string& caption,
                        long style = wxOK);
