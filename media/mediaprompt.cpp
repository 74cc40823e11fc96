/*
 * Supplies the standard answers to the prompt's two questions and guards calls to either one when
 * it has not been set.
 */
#include "media/mediaprompt.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "controls/markup/wxtext.h"
#include "controls/windows/messagebox.h"

CMediaPrompt CMediaPrompt::System(std::string caption) {
    CMediaPrompt p;
    // The closure owns its copy of the caption, since it outlives this call.
    p.message = [caption = std::move(caption)](wxWindow* parent, const std::string& text,
                                               long style) {
        return ShowMessageBox(parent, text, caption, style);
    };
    p.chooseFile = [](wxWindow* parent, bool save, const std::string& defaultName,
                      const std::string& wildcard, std::string& chosen) {
        wxFileDialog dlg(
            parent, wxEmptyString, wxEmptyString, WxFromUtf8(defaultName), WxFromUtf8(wildcard),
            save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST));
        // On cancel chosen keeps whatever the caller had in it.
        if (dlg.ShowModal() != wxID_OK) return false;
        chosen = dlg.GetPath().utf8_string();
        return true;
    };
    return p;
}

// Without a message function the answer is wxOK, which differs from wxYES, so a yes-or-no question
// does not count as agreed to.
int CMediaPrompt::Message(wxWindow* parent, const std::string& text, long style) const {
    return message ? message(parent, text, style) : wxOK;
}

// With no chooser set this acts like a cancelled dialog: false, and chosen untouched.
bool CMediaPrompt::ChooseFile(wxWindow* parent, bool save, const std::string& defaultName,
                              const std::string& wildcard, std::string& chosen) const {
    return chooseFile ? chooseFile(parent, save, defaultName, wildcard, chosen) : false;
}
