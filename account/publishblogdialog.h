// The publish dialog: the user's own feed address (typed, taken from the
// clipboard, or a link dragged onto the window) is downloaded, subscribed
// locally as a top-level blog of the user's, and announced to the account
// server. Modeless, one at a time; it destroys itself when it closes or
// once the publication succeeded.
#pragma once

#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>

#include "account/publishblog.h"
#include "controls/buttons/flatbutton.h"
#include "controls/markup/htmlstatic.h"
#include "controls/pictures/gifanimator.h"
#include "controls/skin/skindialog.h"
#include "controls/toolkit/linkdroptarget.h"
#include "core/settings/settings.h"

class CDataStore;

constexpr UINT IDD_PUBLISH_BLOG = 260;
constexpr int IDC_PUBLISH_ADDRESS = 1000;
constexpr int IDC_PUBLISH_LABEL = 1001;
constexpr int IDC_PUBLISH_HINT = 1130;

class CPublishBlogDialog : public CSkinDialog {
public:
    struct CHost {
        std::function<void(wxWindow* owner, const std::string& text)> message;
        // The clipboard's text (the system clipboard by default).
        std::function<std::string()> clipboardText;
        // A new blog row was stored: the main window adds it to its tree.
        std::function<void(const CBlogNode& node)> blogAdded;
    };

    // The settings outlive the dialog.
    CPublishBlogDialog(wxWindow* parent, CDataStore& store, CProgramSettings& settings,
                       CHost host = {});
    ~CPublishBlogDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // A link dropped on the window replaces the address text.
    void OnUrlDropped(const std::string& address);

    wxTextCtrl* GetAddressEdit() const { return m_address; }
    CFlatButton* GetOkButton() const { return m_ok; }
    CLinkDropTarget* GetLinkDropTarget() const { return m_dropTarget; }
    const std::string& GetLastMessage() const { return m_lastMessage; }

private:
    void ShowMessage(const std::string& text);

    CDataStore& m_store;
    CProgramSettings& m_settings;
    CHost m_host;
    CLinkDropTarget* m_dropTarget = nullptr;  // owned by the window
    CHtmlStatic* m_hint = nullptr;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_close = nullptr;
    CHtmlStatic* m_label = nullptr;
    wxTextCtrl* m_address = nullptr;
    std::unique_ptr<CGifAnimator> m_pAnimation;
    BOOL m_bAnimationLoaded = FALSE;
    std::string m_lastMessage;
};
