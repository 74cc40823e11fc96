// The log-on dialog: logs on to the account server, or registers a new
// account there and logs on with it. After a successful log-on it greets the
// user on three LED lines, loads the profile and the number of published
// feeds, and closes itself 1.5 seconds later (OK). Closing it earlier leaves
// the log-on standing.
//
// Every server request runs on a worker thread while the dialog's loop
// keeps the busy strip playing (RunSyncRequest); the database is touched on
// this thread only.
#pragma once

#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

#include "account/logon.h"
#include "controls/buttons/flatbutton.h"
#include "controls/buttons/hyperlink.h"
#include "controls/buttons/togglebitmapbutton.h"
#include "controls/markup/htmlstatic.h"
#include "controls/pictures/gifanimator.h"
#include "controls/progress/leddisplay.h"
#include "controls/skin/skindialog.h"
#include "core/settings/settings.h"
#include "platform/resourcemodule.h"

class CDataStore;

constexpr UINT IDD_LOGON = 209;
constexpr int IDC_LOGON_NAME_LABEL = 1020;
constexpr int IDC_LOGON_NAME = 1021;
constexpr int IDC_LOGON_PASSWORD = 1022;
constexpr int IDC_LOGON_REMEMBER = 1023;
constexpr int IDC_LOGON_PASSWORD_LABEL = 1024;
constexpr int IDC_LOGON_BUTTON = 1025;
constexpr int IDC_LOGON_CONFIRM = 1026;
constexpr int IDC_LOGON_LED1 = 1027;
constexpr int IDC_LOGON_CONFIRM_LABEL = 1028;
constexpr int IDC_LOGON_REGISTER = 1070;
constexpr int IDC_LOGON_LED2 = 1071;
constexpr int IDC_LOGON_LED3 = 1072;
constexpr int IDC_LOGON_HINT = 1130;

class CLogonDialog : public CSkinDialog {
public:
    // How the dialog tells the user something (a message box without a caption by default;
    // the frame hands its DialogMessenger, captioned with the product name).
    using MessageFn = std::function<void(wxWindow* owner, const std::string& text)>;

    // glyphs: the LED digits' table (CAppContext::hFontGlyphs); empty
    // leaves them blank.
    CLogonDialog(wxWindow* parent, CDataStore& store, CProgramSettings& settings,
                 CResourceBlock glyphs, MessageFn message = {});
    ~CLogonDialog() override;

    BOOL OnInitDialog() override;
    // The log-on button: checks, then the request.
    void OnLogon();
    // The register link switches to registration (there is no way back).
    void OnLinkClicked(int controlId);

    // The local hour for the greeting; the clock's by default.
    void SetHourSource(std::function<int()> hour) { m_hour = std::move(hour); }
    // The greeting's timers, shortened by tests.
    void SetTimerPeriods(int profileMs, int closeMs) {
        m_profileDelayMs = profileMs;
        m_closeDelayMs = closeMs;
    }

    BOOL IsRegisterMode() const { return m_bRegisterMode; }
    // TRUE once the log-on succeeded (the inputs are hidden).
    BOOL IsGreeting() const { return m_bGreeting; }
    // TRUE while the dialog waits to close itself.
    bool IsClosing() const { return m_closeTimer.IsRunning(); }
    wxTextCtrl* GetNameEdit() const { return m_name; }
    wxTextCtrl* GetPasswordEdit() const { return m_password; }
    wxTextCtrl* GetConfirmEdit() const { return m_confirm; }
    CToggleBitmapButton* GetRememberToggle() const { return m_remember; }
    CFlatButton* GetLogonButton() const { return m_logon; }
    CHyperLink* GetRegisterLink() const { return m_register; }
    CLedDisplay* GetLedLine(int n) const { return n == 1 ? m_led1 : n == 2 ? m_led2 : m_led3; }
    CHtmlStatic* GetHint() const { return m_hint; }

private:
    void ShowMessage(const std::string& text);
    void OnProfileTimer(wxTimerEvent&);
    void OnCloseTimer(wxTimerEvent&);
    void ShowGreeting();
    std::string TrimmedValue(const wxTextCtrl* edit) const;

    CDataStore& m_store;
    CProgramSettings& m_settings;
    CResourceBlock m_glyphs;
    MessageFn m_message;
    std::function<int()> m_hour;
    int m_profileDelayMs = 250;
    int m_closeDelayMs = 1500;

    CHtmlStatic* m_hint = nullptr;
    CLedDisplay* m_led3 = nullptr;
    CLedDisplay* m_led2 = nullptr;
    CHtmlStatic* m_confirmLabel = nullptr;
    CHyperLink* m_register = nullptr;
    wxTextCtrl* m_confirm = nullptr;
    CLedDisplay* m_led1 = nullptr;
    CFlatButton* m_logon = nullptr;
    CFlatButton* m_close = nullptr;
    wxTextCtrl* m_name = nullptr;
    CHtmlStatic* m_nameLabel = nullptr;
    CHtmlStatic* m_passwordLabel = nullptr;
    wxTextCtrl* m_password = nullptr;
    CToggleBitmapButton* m_remember = nullptr;
    BOOL m_bRegisterMode = FALSE;
    BOOL m_bGreeting = FALSE;
    std::unique_ptr<CGifAnimator> m_pAnimation;
    BOOL m_bAnimationLoaded = FALSE;
    std::string m_account;  // the account that logged on
    wxTimer m_profileTimer;
    wxTimer m_closeTimer;
};
