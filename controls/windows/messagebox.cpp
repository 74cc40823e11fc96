/*
 * Builds one modal box and turns the way it was closed into an answer. The two public functions
 * differ only in the table of button texts they pass to ShowBox, which either answers from the
 * style alone or finds an owner, runs the dialog and converts the id it ended with. Answers
 * (wxYES) and window ids (wxID_YES) are separate sets of values: styles and callers use the first,
 * buttons and EndModal the second, and IdOf and AnswerOf cross between them.
 */
#include "controls/windows/messagebox.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <cstdio>
#include <cstdlib>

#include "controls/markup/wxtext.h"
#include "controls/placement/dialogplacement.h"

namespace {

// The box's icon from its style flag, none without one.
wxArtID IconOf(long style) {
    // The order decides when several flags are set: error and warning together show the error
    // icon.
    if (style & wxICON_ERROR) return wxART_ERROR;
    if (style & wxICON_WARNING) return wxART_WARNING;
    if (style & wxICON_QUESTION) return wxART_QUESTION;
    if (style & wxICON_INFORMATION) return wxART_INFORMATION;
    return wxArtID();
}

// Used both for the default button and for the unattended answer, so the two agree.
// wxCANCEL_DEFAULT counts only beside wxCANCEL, as there is no such button otherwise. wxYES_NO |
// wxNO_DEFAULT gives wxNO; plain wxOK | wxCANCEL gives wxOK.
int DefaultAnswer(long style) {
    if (style & wxYES_NO) {
        if ((style & wxCANCEL) && (style & wxCANCEL_DEFAULT)) return wxCANCEL;
        return (style & wxNO_DEFAULT) ? wxNO : wxYES;
    }
    return ((style & wxCANCEL) && (style & wxCANCEL_DEFAULT)) ? wxCANCEL : wxOK;
}

// An id other than these three, wxID_OK included, counts as wxOK.
int AnswerOf(int id) {
    switch (id) {
        case wxID_YES:
            return wxYES;
        case wxID_NO:
            return wxNO;
        case wxID_CANCEL:
            return wxCANCEL;
        default:
            return wxOK;
    }
}

int IdOf(int answer) {
    switch (answer) {
        case wxYES:
            return wxID_YES;
        case wxNO:
            return wxID_NO;
        case wxCANCEL:
            return wxID_CANCEL;
        default:
            return wxID_OK;
    }
}

// The buttons' texts: the program's Chinese ones, or ASCII ones.
struct CButtonTexts {
    const char* ok;
    const char* cancel;
    const char* yes;
    const char* no;
};
// The initialisers follow the field order ok, cancel, yes, no; the strings are read as UTF-8 when
// the buttons are made.
constexpr CButtonTexts kChineseButtons = {"确定", "取消", "是", "否"};
constexpr CButtonTexts kAsciiButtons = {"OK", "Cancel", "Yes", "No"};

class CMessageBoxDialog : public wxDialog {
public:
    CMessageBoxDialog(wxWindow* parent, const wxString& text, const wxString& caption, long style,
                      const CButtonTexts& names)
        : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* body = new wxBoxSizer(wxHORIZONTAL);
        if (const wxArtID icon = IconOf(style); !icon.empty()) {
            // The art provider may have no such picture; the box then shows its text alone.
            const wxBitmap picture = wxArtProvider::GetBitmap(icon, wxART_MESSAGE_BOX);
            if (picture.IsOk())
                body->Add(new wxStaticBitmap(this, wxID_ANY, picture), 0, wxALIGN_TOP | wxRIGHT,
                          FromDIP(12));
        }
        auto* label = new wxStaticText(this, wxID_ANY, text);
        // Wrapped before the sizers measure it, so that long text makes the box taller and not
        // wider.
        label->Wrap(FromDIP(420));
        body->Add(label, 1, wxALIGN_CENTER_VERTICAL);
        top->Add(body, 1, wxEXPAND | wxALL, FromDIP(16));

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->AddStretchSpacer();
        const int defaultId = IdOf(DefaultAnswer(style));
        auto add = [&](int id, const char* title) {
            // Made without its id, which it takes after: a button of a stock id
            // whose title is the stock one ("OK") would show GTK's stock
            // caption, translated into the locale's language and its font.
            auto* button = new wxButton(this, wxID_ANY, wxString::FromUTF8(title));
            button->SetId(id);
            buttons->Add(button, 0, wxLEFT, FromDIP(8));
            if (id == defaultId) {
                button->SetDefault();
                button->SetFocus();
            }
            // The id is captured by value because the handler outlives this call of the lambda.
            button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); });
        };
        // wxYES_NO takes precedence over wxOK: the two never appear in one box.
        if (style & wxYES_NO) {
            add(wxID_YES, names.yes);
            add(wxID_NO, names.no);
        } else {
            add(wxID_OK, names.ok);
        }
        if (style & wxCANCEL) add(wxID_CANCEL, names.cancel);
        top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
        // Names a button that was really added, so Esc gives one of the offered answers.
        SetEscapeId((style & wxCANCEL) ? wxID_CANCEL : (style & wxYES_NO) ? wxID_NO : wxID_OK);
        SetSizer(top);
        // Fits the dialog to its contents; GetSize below relies on it.
        top->SetSizeHints(this);

        // Wide enough for the whole caption beside the title bar's buttons.
        wxClientDC dc(this);
        dc.SetFont(GetFont().Bold());
        const int captionWidth = dc.GetTextExtent(caption).GetWidth() + FromDIP(140);
        const wxSize size = GetSize();
        // At 100% scaling a caption 200 pixels wide asks for 340, which wins over contents of 300
        // and the floor of 280. The height stays as fitted.
        SetSize(std::max({size.GetWidth(), captionWidth, FromDIP(280)}), size.GetHeight());
        SetMinSize(GetSize());
        // Centred last, since a later change of size would move it off centre.
        CentreOnOwner(this);
    }
};

}  // namespace

// Falls through from the best owner to the weakest: a running modal dialog, the hint's shown
// top-level window, the application's shown top window.
wxWindow* FindDialogOwner(wxWindow* hint) {
    wxWindow* top = hint ? wxGetTopLevelParent(hint) : nullptr;
    // The last modal dialog shown is the one on top.
    wxWindow* modal = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(window, wxDialog);
        if (dialog && dialog->IsModal() && dialog->IsShown()) modal = dialog;
    }
    if (modal) return modal;
    if (top && top->IsShown()) return top;
    if (wxTheApp) {
        wxWindow* appTop = wxTheApp->GetTopWindow();
        if (appTop && appTop->IsShown()) return appTop;
    }
    // Nothing suitable is shown: the hint's own window is returned even though hidden, or null
    // without a hint.
    return top;
}

namespace {

int ShowBox(wxWindow* parent, const std::string& text, const std::string& caption, long style,
            const CButtonTexts& names) {
    // An empty value counts as unset, so the box is shown.
    if (const char* log = std::getenv("QV_MESSAGEBOX_LOG"); log && *log) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", text.c_str());
            std::fclose(f);
        }
        // Reached even when the file could not be opened, so an unattended run still does not
        // wait.
        return DefaultAnswer(style);
    }
    wxWindow* owner = FindDialogOwner(parent);
    CMessageBoxDialog box(owner, WxFromUtf8(text), WxFromUtf8(caption), style, names);
    box.Raise();
    return AnswerOf(box.ShowModal());
}

}  // namespace

int ShowMessageBox(wxWindow* parent, const std::string& text, const std::string& caption,
                   long style) {
    return ShowBox(parent, text, caption, style, kChineseButtons);
}

int ShowAsciiMessageBox(wxWindow* parent, const std::string& text, const std::string& caption,
                        long style) {
    return ShowBox(parent, text, caption, style, kAsciiButtons);
}
