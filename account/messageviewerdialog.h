// The server message viewer: one shaped, modeless window, made hidden by
// the main window. The message poll hands it the ids of new messages; it
// fetches a message (on a worker thread), shows its title, sender, time and
// page, stores it and moves the poll's date mark, walks on with "下一条",
// and offers the comment pages for a reply.
//
// A message page is written by another user: it shows from memory with no
// navigation away inside the viewer, and the page scripting object grants
// it nothing but saving a file note's content.
#pragma once

#include <wx/menu.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/messageviewermodel.h"
#include "controls/buttons/flatbutton.h"
#include "controls/buttons/gradientbutton.h"
#include "controls/buttons/multistylebutton.h"
#include "controls/markup/htmlstatic.h"
#include "controls/pictures/translucentstatic.h"
#include "controls/skin/bitmapdialog.h"
#include "core/app/commands.h"
#include "feeds/refreshframe.h"

class CDataStore;

class wxWebView;

constexpr UINT IDD_MESSAGE_VIEWER = 272;
constexpr int IDC_MSG_NEXT = 1082;
constexpr int IDC_MSG_BROWSER = 1084;
constexpr int IDC_MSG_TITLE = 1085;
constexpr int IDC_MSG_SENDER = 1086;
constexpr int IDC_MSG_TIME = 1087;
constexpr int IDC_MSG_CONTAINER = 1088;
constexpr int IDC_MSG_REPLY = 3;

class CMessageViewerDialog : public CBitmapDialog, public IMessageViewer {
public:
    // The page window and what the viewer does with it. The default is a
    // plain web view.
    struct CBrowser {
        std::function<wxWindow*(wxWindow* parent)> make;
        // Shows the page text (UTF-8) from memory.
        std::function<void(wxWindow*, const std::string& html)> load;
        std::function<void(wxWindow*)> copy;
        std::function<void(wxWindow*)> selectAll;
        // The text of the element whose id equals elementId without regard
        // to case; FALSE when there is none.
        std::function<BOOL(wxWindow*, const std::string& elementId, std::string& text)> elementText;
    };
    // What the viewer asks of the main window.
    struct CHost {
        // Opens a reply page in a new reading view.
        std::function<void(const std::string& url)> openReplyPage;
        // Restores and raises the main window.
        std::function<void()> restoreMainWindow;
        // Picks a reply kind (ID_MESSAGE_TEXT / ID_MESSAGE_FILE, 0 for
        // none) from the menu at the point; a popup menu by default.
        std::function<UINT(wxWindow*, wxMenu&, const wxPoint&)> choose;
        std::function<void(const std::string&)> message;
        // The caption of the box that tells the user when there is no
        // message function (the product name, CAppContext::strCaption).
        std::string caption;
    };

    // settings: the program's, whose poll date mark each message shown
    // moves on; they outlive the viewer.
    CMessageViewerDialog(wxWindow* parent, CDataStore& store, CProgramSettings& settings,
                         CBrowser browser = {}, CHost host = {});
    ~CMessageViewerDialog() override;

    BOOL OnInitDialog() override;

    // IMessageViewer.
    void SetMessageIds(const std::vector<int>& ids) override;
    void ShowMessage(int index, BOOL force) override;
    void ShowOpened() override;
    bool IsShowingFileMessage() const override;
    BOOL SaveFileMessage(const std::string& elementId, const std::string& path) override;

    void OnNext();
    void OnReply();
    void OnOK() override;
    void OnCancel() override { OnOK(); }
    // The charset menu.
    void OnEncoding(UINT command);
    bool IsEncodingChecked(UINT command) const;
    // The viewer's own context menu over the page (copy, select all,
    // charset).
    void ShowContextMenu(const wxPoint& at);

    BOOL IsClosed() const { return m_bClosed; }
    const CMessageIdList& GetIds() const { return m_ids; }
    const CServerMessageReply& GetShown() const { return m_shown; }
    const std::string& GetReplyTarget() const { return m_strReplyTarget; }
    const std::string& GetPageText() const { return m_pageText; }
    CFlatButton* GetNextButton() const { return m_next; }
    CMultiStyleButton* GetReplyButton() const { return m_reply; }
    CGradientButton* GetCloseButton() const { return m_close; }
    CHtmlStatic* GetTitleLabel() const { return m_title; }
    wxWindow* GetBrowser() const { return m_browser; }

private:
    void LoadPage(const std::string& htmlBytes);
    // Whether the window manager keeps the viewer over its owner, the frame.
    void KeepOverOwner(bool keep);
    void EnsureBrowser();
    void Tell(const std::string& text);

    CBrowser m_browserFns;
    CDataStore& m_store;
    CProgramSettings& m_settings;
    CHost m_host;
    CMultiStyleButton* m_reply = nullptr;
    CTranslucentStatic* m_container = nullptr;
    CRoundButton* m_corner = nullptr;
    CGradientButton* m_close = nullptr;
    CHtmlStatic* m_title = nullptr;
    CHtmlStatic* m_sender = nullptr;
    CHtmlStatic* m_time = nullptr;
    std::string m_strReplyTarget;
    BOOL m_bClosed = TRUE;
    std::string m_strMessageHtml;  // the page's bytes as shown
    std::string m_pageText;        // the same as given to the browser
    CServerMessageReply m_shown;
    bool m_hasShown = false;
    CFlatButton* m_next = nullptr;
    wxWindow* m_browser = nullptr;
    CMessageIdList m_ids;
};

// The viewer's own context menu over a page of its web view (the view's
// own menu is off): a right click in the page opens ShowContextMenu.
void InstallMessageContextMenu(wxWebView* web, CMessageViewerDialog* viewer);
