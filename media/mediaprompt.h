// How the recording pages and the multimedia dialog ask the user: message
// boxes with the program's caption, yes-or-no questions and file choosers.
// Tests put their own answers in.
#pragma once

#include <functional>
#include <string>

class wxWindow;

struct CMediaPrompt {
    // wxOK / wxYES_NO with icon flags; returns wxOK, wxYES or wxNO.
    std::function<int(wxWindow* parent, const std::string& text, long style)> message;
    // An open (save = false) or save dialog with a wx wildcard; TRUE with
    // the chosen path.
    std::function<bool(wxWindow* parent, bool save, const std::string& defaultName,
                       const std::string& wildcard, std::string& chosen)>
        chooseFile;

    // The system's boxes, with that caption (the product name,
    // CAppContext::strCaption), and dialogs.
    static CMediaPrompt System(std::string caption = {});
    int Message(wxWindow* parent, const std::string& text, long style = 0x4) const;
    bool ChooseFile(wxWindow* parent, bool save, const std::string& defaultName,
                    const std::string& wildcard, std::string& chosen) const;
};

// Dialog units of the pages' font ("宋体" 10) in pixels.
struct CDialogUnits {
    static int X(int v) { return (v * 7 + 2) / 4; }
    static int Y(int v) { return (v * 13 + 4) / 8; }
};
