// The tool's one window: a logo and link strip at the top (where the
// original drew into the caption and menu bar), the steps line, the page
// credentials, the contacts list and the bottom row of buttons. Its logic
// is CImportModel's; this window runs the two timers, enables the buttons
// by state and shows the messages.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

#include "controls/toolkit/wxdispatcher.h"
#include "core/app/commands.h"
#include "importer/contactlistctrl.h"
#include "importer/contactlistmodel.h"
#include "importer/creditsstrip.h"
#include "importer/downloadjob.h"
#include "importer/importmodel.h"

class CHyperLink;

constexpr UINT IDD_IMPORT_DIALOG = 102;
constexpr int IDC_AUTH_CHECK = 1005;
constexpr int IDC_AUTH_USER = 1006;
constexpr int IDC_AUTH_PASSWORD = 1007;
constexpr int IDC_CONTACT_LIST = 1002;
constexpr int IDC_LOAD_CONTACTS = 1003;
constexpr int IDC_EXPORT = 1001;
constexpr int IDC_SAVE_OPML = 4;
constexpr int IDC_STOP = 3;
constexpr int IDC_ABOUT = ID_APP_ABOUT;
constexpr int IDC_CLOSE = 2;

constexpr int kPassTimerId = 1;
constexpr int kEndTimerId = 2;

class CImportDlg : public wxDialog, public CWxMessageTarget {
public:
    // Hooks for what would otherwise wait for the user.
    // A message box: returns wxOK, wxCANCEL, wxYES or wxNO.
    using MessageHook =
        std::function<int(const std::string& text, const std::string& caption, long style)>;
    // The contact file to load, the chooser opening in the folder given
    // (the last list's; empty for none); empty when the user cancels.
    using FileChooser = std::function<std::string(const std::string& folder)>;
    // The own sign-in name when none is remembered; empty on cancel.
    using SigninAsker = std::function<std::string()>;
    // The OPML file to write; empty on cancel.
    using SaveChooser = std::function<std::string()>;

    explicit CImportDlg(wxWindow* parent = nullptr);
    ~CImportDlg() override;

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void SetMessageHook(MessageHook hook) { m_messageHook = std::move(hook); }
    void SetFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
    void SetSigninAsker(SigninAsker asker) { m_signinAsker = std::move(asker); }
    void SetSaveChooser(SaveChooser chooser) { m_saveChooser = std::move(chooser); }
    void SetTimerPeriods(int passMs, int endMs) {
        m_passMs = passMs;
        m_endMs = endMs;
    }

    // The commands, as the buttons run them.
    void OnLoadContacts();
    void OnExport();
    void OnSaveOpml();
    void OnStop();
    void OnAuthCheck();
    void OnAbout();
    void OnDetails();

    CImportModel& GetModel() { return m_model; }
    CContactListModel& GetListModel() { return m_list; }
    CContactListCtrl* GetListCtrl() const { return m_listCtrl; }
    // A button by its id in the dialog's template.
    wxButton* GetButton(int id) const;
    static int WindowIdOf(int id);
    wxCheckBox* GetAuthCheck() const { return m_authCheck; }
    wxTextCtrl* GetUserEdit() const { return m_user; }
    wxTextCtrl* GetPasswordEdit() const { return m_password; }
    wxWindow* GetLogo() const { return m_logo; }
    bool IsPassTimerRunning() const { return m_passTimer.IsRunning(); }
    bool IsEndTimerRunning() const { return m_endTimer.IsRunning(); }
    CCreditsScroll& GetCreditsScroll() { return m_creditsScroll; }

private:
    void PlaceStrip();
    void UpdateButtons();
    int ShowMessage(const std::string& text, const std::string& caption = {}, long style = wxOK);
    void OnTimer(wxTimerEvent& e);
    void OnButton(wxCommandEvent& e);
    void OnClose(wxCloseEvent& e);
    void Shutdown();

    CContactListModel m_list;
    CDownloadQueue m_queue;
    CImportModel m_model;
    CCreditsScroll m_creditsScroll;  // carries over between openings of the about box
    std::unique_ptr<IContactSource> m_source;
    wxImageList* m_images = nullptr;

    wxWindow* m_logo = nullptr;
    CHyperLink* m_details = nullptr;
    wxCheckBox* m_authCheck = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
    CContactListCtrl* m_listCtrl = nullptr;
    wxTimer m_passTimer;
    wxTimer m_endTimer;
    int m_passMs = 1000;
    int m_endMs = 100;
    bool m_shutDown = false;

    MessageHook m_messageHook;
    FileChooser m_fileChooser;
    SigninAsker m_signinAsker;
    SaveChooser m_saveChooser;
};

// The caption of the tool's message boxes.
constexpr char kImportCaption[] = "Kestrin";
