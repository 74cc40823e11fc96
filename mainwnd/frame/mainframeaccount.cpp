// The main frame's part of the account dialogs: the backup and restore
// windows, the three profile dialogs, the multimedia dialog and the publish
// dialog, each behind the log-on rule of the account commands.
#include "account/accountpane.h"
#include "account/accountpanemodel.h"
#include "account/profiledialogs.h"
#include "account/publishblogdialog.h"
#include "account/servertransferdialog.h"
#include "controls/windows/messagebox.h"
#include "core/app/appglobals.h"
#include "core/app/commands.h"
#include "core/settings/settings.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/panes/blogchannelpane.h"
#include "mainwnd/panes/blogtreemodel.h"
#include "media/upload/mediauploaddialog.h"

// Account commands enter through the router, which pairs each handler with a test of the logged-on
// user's USERGUID. The profile and multimedia handlers run modal dialogs on the stack and act
// after ShowModal returns. The transfer and publish windows are created on the heap, stay open
// after their handler returns, and report back through callbacks in a host structure. The message
// callback built here captures the application pointer, not the frame, and reads the caption when
// a message is shown.
std::function<void(wxWindow*, const std::string&)> CMainFrame::DialogMessenger() const {
    return [app = m_app](wxWindow* dialog, const std::string& text) {
        ShowMessageBox(dialog, text, app->strCaption, wxOK);
    };
}

void CMainFrame::RegisterAccountCommands() {
    // Makes one test per command. The inner lambda copies the id and reads the GUID at each call,
    // so a log-on or log-off counts without registering again.
    auto loggedOn = [this](UINT id) {
        return [this, id] { return IsAccountCommandEnabled(id, GetSettings().Logon().USERGUID); };
    };
    const std::pair<UINT, int> transfers[] = {{ID_DOWNLOAD_FAVORITES, kDownloadFavorites},
                                              {ID_UPLOAD_FAVORITES, kUploadFavorites},
                                              {ID_DOWNLOAD_BLOGS, kDownloadBlogTree},
                                              {ID_UPLOAD_BLOGS, kUploadBlogTree}};
    // The mode is copied into the handler, which runs long after this local table is gone:
    // ID_UPLOAD_BLOGS, for example, calls OnServerTransfer(kUploadBlogTree).
    for (const auto& [id, mode] : transfers)
        m_router.Add(
            id, [this, m = mode] { OnServerTransfer(m); }, loggedOn(id));
    m_router.Add(
        ID_EDIT_BASIC_INFO, [this] { OnEditBasicInfo(); }, loggedOn(ID_EDIT_BASIC_INFO));
    m_router.Add(
        ID_EDIT_PICTURE, [this] { OnEditPicture(); }, loggedOn(ID_EDIT_PICTURE));
    m_router.Add(
        ID_EDIT_PASSWORD, [this] { OnChangePassword(); }, loggedOn(ID_EDIT_PASSWORD));
    m_router.Add(
        ID_EDIT_MEDIA, [this] { OnEditMultimedia(); }, loggedOn(ID_EDIT_MEDIA));
    m_router.Add(
        ID_PUBLISH_BLOG, [this] { OnPublishBlog(); }, loggedOn(ID_PUBLISH_BLOG));
}

void CMainFrame::OnServerTransfer(int mode) {
    if (AppMessageBox(GetTransferTexts(mode).question, m_app->strCaption,
                      wxYES_NO | wxICON_QUESTION) != wxYES)
        return;
    CServerTransferDialog::CHost host;
    host.message = DialogMessenger();
    // Holds the bare frame pointer, and the window has no parent, so the frame must still exist
    // whenever this runs.
    host.afterFavorites = [this] {
        ReloadFavFolders();
        ReloadWebFavorites();
    };
    // Several transfers may run at once; each window goes when it is done.
    auto* dlg =
        new CServerTransferDialog(nullptr, GetStore(), GetSettings(), mode, std::move(host));
    dlg->Show();
    // Paints the window at once, so that it is visible before Start begins the work.
    dlg->Update();
    dlg->Start();
}

void CMainFrame::OnEditBasicInfo() {
    CBasicInfoDialog dlg(nullptr, GetStore(), GetSettings(), DialogMessenger());
    // A cancelled dialog leaves the pane alone, and the pane itself may be absent.
    if (dlg.ShowModal() == wxID_OK && m_accountPane) {
        m_accountPane->GetStatusPanel()->RefreshAndRedraw();
        m_accountPane->UpdateUserPictureTab();
    }
}

void CMainFrame::OnEditPicture() {
    CUserPictureDialog dlg(nullptr, GetStore(), GetSettings(), DialogMessenger());
    if (dlg.ShowModal() == wxID_OK && m_accountPane)
        m_accountPane->GetStatusPanel()->RefreshAndRedraw();
}

void CMainFrame::OnChangePassword() {
    CChangePasswordDialog dlg(nullptr, GetStore(), GetSettings(), DialogMessenger());
    dlg.ShowModal();
}

void CMainFrame::OnEditMultimedia() {
    // Nothing here depends on the result: the dialog reports its own upload.
    CMediaUploadDialog dlg(nullptr, GetSettings(), CMediaPrompt::System(m_app->strCaption));
    dlg.ShowModal();
}

void CMainFrame::OnPublishBlog() {
    // One publish window at a time: m_publishDialog must be null or point to a live window.
    if (m_publishDialog) {
        // Brought forward in place of the flash (the window manager's urgency
        // hint is not something every desktop has).
        m_publishDialog->Show();
        m_publishDialog->Raise();
        return;
    }
    CPublishBlogDialog::CHost host;
    host.message = DialogMessenger();
    host.blogAdded = [this](const CBlogNode& node) {
        // Tested at each call, since the window can outlast this handler. The node goes in first
        // because the refresh looks it up by id.
        if (!m_blogPane) return;
        m_blogPane->GetModel().InsertBlogNode(node);
        m_blogPane->GetModel().RefreshBlogNode(node.id, TRUE);
    };
    auto* dlg = new CPublishBlogDialog(nullptr, GetStore(), GetSettings(), std::move(host));
    dlg->Show();
    m_publishDialog = dlg;
}
