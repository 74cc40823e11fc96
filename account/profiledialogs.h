// The three profile dialogs of the logged-on user: basic information
// (nickname, MSN name, avatar), password and personal picture. Each sends
// one change to the account server on a worker thread while the busy strip
// plays, tells the server's answer, stores the change locally on success
// and ends with OK; on failure it stays open with its OK button enabled.
#pragma once

#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>

#include "account/profilechange.h"
#include "controls/buttons/flatbutton.h"
#include "controls/edits/iconcombobox.h"
#include "controls/markup/htmlstatic.h"
#include "controls/pictures/gifanimator.h"
#include "controls/pictures/gifstatic.h"
#include "controls/pictures/picturestatic.h"
#include "controls/skin/skindialog.h"
#include "core/settings/settings.h"

class CDataStore;

constexpr UINT IDD_CHANGE_PASSWORD = 210;
constexpr UINT IDD_BASIC_INFO = 211;
constexpr UINT IDD_USER_PICTURE = 212;

// What the three share: caption, labels, the OK and close buttons, the
// busy strip and the request.
class CProfileDialog : public CSkinDialog {
public:
    using MessageFn = std::function<void(wxWindow* owner, const std::string& text)>;

    // The settings outlive the dialog.
    CProfileDialog(UINT templateId, wxWindow* parent, CDataStore& store, CProgramSettings& settings,
                   MessageFn message);
    ~CProfileDialog() override;

    CFlatButton* GetOkButton() const { return m_ok; }
    // The last text shown to the user.
    const std::string& GetLastMessage() const { return m_lastMessage; }

protected:
    void InitShared(const char* caption, UINT okIcon, int stripY);
    CHtmlStatic* AddLabel(int id, int x, int y, int cx, int cy, const char* text);
    wxTextCtrl* AddEdit(int id, int x, int y, int cx, int cy, long style);
    void ShowMessage(const std::string& text);
    // Sends the document; success: the server's text is shown after store()
    // runs, and the dialog ends with OK. Failure: the filled failure format.
    void RunChange(const char* path, const std::string& body, const std::function<void()>& store,
                   std::string (*failure)(const std::string&));

    CDataStore& m_store;
    CProgramSettings& m_settings;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_close = nullptr;

private:
    MessageFn m_message;
    std::unique_ptr<CGifAnimator> m_pAnimation;
    BOOL m_bAnimationLoaded = FALSE;
    std::string m_lastMessage;
};

class CBasicInfoDialog : public CProfileDialog {
public:
    CBasicInfoDialog(wxWindow* parent, CDataStore& store, CProgramSettings& settings,
                     MessageFn message = {});
    BOOL OnInitDialog() override;
    void OnOK() override;

    wxTextCtrl* GetNameEdit() const { return m_name; }
    wxTextCtrl* GetMsnEdit() const { return m_msn; }
    CIconComboBox* GetAvatarBox() const { return m_avatar; }
    const CUserInfo& GetUser() const { return m_user; }

private:
    CUserInfo m_user;
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_msn = nullptr;
    CIconComboBox* m_avatar = nullptr;
};

class CChangePasswordDialog : public CProfileDialog {
public:
    CChangePasswordDialog(wxWindow* parent, CDataStore& store, CProgramSettings& settings,
                          MessageFn message = {});
    BOOL OnInitDialog() override;
    void OnOK() override;

    wxTextCtrl* GetOldEdit() const { return m_old; }
    wxTextCtrl* GetNewEdit() const { return m_new; }
    wxTextCtrl* GetConfirmEdit() const { return m_confirm; }

private:
    wxTextCtrl* m_old = nullptr;
    wxTextCtrl* m_new = nullptr;
    wxTextCtrl* m_confirm = nullptr;
};

class CUserPictureDialog : public CProfileDialog {
public:
    CUserPictureDialog(wxWindow* parent, CDataStore& store, CProgramSettings& settings,
                       MessageFn message = {});
    BOOL OnInitDialog() override;
    // Without a chosen file nothing happens; a file that cannot be read or
    // is no picture sends nothing.
    void OnOK() override;

    CUserPictureStatic* GetPicture() const { return m_picture; }
    CPictureStatic* GetFrame() const { return m_frame; }

private:
    CUserInfo m_user;
    CPictureStatic* m_frame = nullptr;
    CUserPictureStatic* m_picture = nullptr;
};
