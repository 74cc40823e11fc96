// The main frame's part of the favourites: the favourites pane made on its
// first show, and the commands of the "收藏夹" menu and the organisers, each
// behind its update rule.
#include <strings.h>
#include <wx/aui/auibook.h>
#include <wx/weakref.h>

#include <memory>

#include "controls/placement/dialogplacement.h"
#include "core/app/commands.h"
#include "core/storage/favoritesstore.h"
#include "core/storage/historystore.h"
#include "mainwnd/dialogs/favfolderdlgs.h"
#include "mainwnd/dialogs/organizerdlg.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/frame/readingtabs.h"
#include "mainwnd/frame/readingwindows.h"
#include "mainwnd/panes/blogchannelpane.h"
#include "mainwnd/panes/favoritespane.h"

namespace {

std::string CurrentFavoritesFolder() {
    std::string folder;
    GetFavoritesFolder(folder);
    return folder;
}

// Ends the dialog's modal loop when the frame closes under it (the exit
// command, a second start's request): the dialog has no parent, so the
// frame's destruction never deletes it while it runs, and its command
// returns before the frame goes.
class CEndModalOnClose {
public:
    explicit CEndModalOnClose(wxDialog& dlg) : m_dlg(&dlg) {}
    void operator()(wxCloseEvent& e) const {
        // Only a close that goes through: the close box only hides the
        // frame to the tray.
        if (!e.CanVeto() && m_dlg->IsModal()) m_dlg->EndModal(wxID_CANCEL);
        e.Skip();
    }

private:
    wxDialog* m_dlg;
};

// Whether any dialog of the program runs its modal loop.
bool IsModalDialogRunning() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* dlg = dynamic_cast<wxDialog*>(w); dlg && dlg->IsModal()) return true;
    return false;
}

// Runs the dialog; FALSE when the frame went while it ran (the exit
// command), when the caller must not touch the frame any more.
bool RunModalOverFrame(wxFrame* frame, wxDialog& dlg) {
    const CEndModalOnClose hook(dlg);
    const wxWeakRef<wxFrame> alive(frame);
    frame->Bind(wxEVT_CLOSE_WINDOW, hook);
    dlg.ShowModal();
    if (!alive) return false;
    frame->Unbind(wxEVT_CLOSE_WINDOW, hook);
    return true;
}

}  // namespace

bool CMainFrame::RunModalDialog(wxDialog& dlg) {
    return RunModalOverFrame(this, dlg);
}

void CMainFrame::InstallFavoritesPane() {
    if (m_paneFactories.count(IDW_FAVORITES_PANE)) return;
    m_paneFactories[IDW_FAVORITES_PANE] = [this](wxWindow* page) -> wxWindow* {
        CFavTreeSources sources;
        sources.favoritesFolder = CurrentFavoritesFolder();
        sources.history = [this]() -> CHistoryStore* {
            return m_reading ? m_reading->GetHistoryStore() : nullptr;
        };
        sources.savedPagesFolder = [this] { return GetSettings().Base().FAVPATH; };
        sources.mediaFolder = [this] { return GetSettings().Base().MEDIAPATH; };
        m_favPane = new CFavoritesPane(page, GetStore(), this, std::move(sources));
        ConnectFavouritesList(m_favPane);
        m_favPane->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == m_favPane) m_favPane = nullptr;
            e.Skip();
        });
        return m_favPane;
    };
}

void CMainFrame::ReloadFavFolders() {
    if (m_favPane) m_favPane->GetModel().ReloadFavFolders();
}

void CMainFrame::ReloadWebFavorites() {
    if (m_favPane) m_favPane->GetModel().ReloadWebFavorites();
}

CFileExchangeContext CMainFrame::ExchangeContext() {
    CFileExchangeContext context;
    context.chooser = m_fileChooser;
    context.reload.reloadFavFolders = [this] { ReloadFavFolders(); };
    context.reload.reloadWebFavorites = [this] { ReloadWebFavorites(); };
    context.caption = m_app->strCaption;
    return context;
}

void CMainFrame::RegisterFavoritesCommands() {
    const auto model = [this]() -> CFavTreeModel* {
        return m_favPane ? &m_favPane->GetModel() : nullptr;
    };
    const auto rule = [model](bool (CFavTreeModel::*check)() const) {
        return [model, check] {
            const CFavTreeModel* m = model();
            return m && (m->*check)();
        };
    };

    // New, delete, rename and organise the folders of favourite items.
    m_router.Add(
        ID_NEW_FAV_FOLDER,
        [this, model] {
            CNewFavFolderDlg dlg(
                nullptr, GetStore(),
                [this, model](const CFavFolderNode& folder) {
                    CFavTreeModel* m = model();
                    if (!m || !m->InsertFavFolderNode(folder)) return;
                    const HTREEITEM parent = m->FindFavNode(folder.parent_id);
                    if (parent && m_favPane->GetTree()->GetChildCount(parent) == 1)
                        m_favPane->ExpandTreeItem(parent);
                    m_favPane->TreeChanged();
                },
                m_app->strCaption);
            if (!RunModalOverFrame(this, dlg)) return;
        },
        rule(&CFavTreeModel::CanNewFavFolder));
    m_router.Add(
        ID_DELETE_FAV_FOLDER, [this] { m_favPane->DeleteFavFolder(); },
        rule(&CFavTreeModel::CanEditFavFolder));
    m_router.Add(
        ID_RENAME_FAV_FOLDER,
        [this, model] {
            CFavTreeModel* m = model();
            const CFavNodeData* node = m ? m->GetSelectedFavNode() : nullptr;
            if (!node) return;
            CRenameDlg dlg(nullptr, GetStore(), 1);
            dlg.SetName(node->kind, m_favPane->GetTree()->GetItemText(node->item));
            if (!RunModalOverFrame(this, dlg)) return;
            if (!m_closing && m_favPane) m->SetSelectedText(dlg.GetNodeName());
        },
        rule(&CFavTreeModel::CanEditFavFolder));
    m_router.Add(ID_ORGANIZE_FAVORITES, [this] {
        CFavFolderOrganizerDlg dlg(nullptr, GetStore(), m_app->strCaption);
        if (!RunModalOverFrame(this, dlg)) return;
        if (dlg.IsChanged() && !m_closing) ReloadFavFolders();
    });

    // The web Favorites folder: delete a folder, organise it in our own
    // organiser, add the page on show.
    m_router.Add(
        ID_DELETE_WEB_FAV_FOLDER, [this] { m_favPane->DeleteWebFavFolder(); },
        rule(&CFavTreeModel::CanDeleteWebFavFolder));
    m_router.Add(ID_ORGANIZE_WEB_FAVORITES, [this] {
        CWebFavOrganizerDlg dlg(nullptr, CurrentFavoritesFolder(), m_app->strCaption);
        if (!RunModalOverFrame(this, dlg)) return;
        if (!m_closing) ReloadWebFavorites();
    });
    m_router.Add(
        ID_ADD_WEB_FAVORITE,
        [this] {
            CQuorvelView* view = GetActiveHtmlView();
            if (!view) return;
            std::string title;
            if (wxWindow* page = m_reading ? m_reading->WindowOf(view) : nullptr) {
                const int index = m_tabs->GetPageIndex(page);
                if (index != wxNOT_FOUND) title = m_tabs->GetPageText(index).utf8_string();
            }
            CAddWebFavoriteDlg dlg(nullptr, CurrentFavoritesFolder(), view->GetLocationURL(), title,
                                   m_app->strCaption);
            if (!RunModalOverFrame(this, dlg)) return;
        },
        [this] {
            // Only a page of the web: a blank window or a page the program
            // made itself has no address to keep.
            const CQuorvelView* view = GetActiveHtmlView();
            return view && IsHistoryAddress(view->GetLocationURL());
        });

    // The history folders.
    m_router.Add(
        ID_DELETE_HISTORY_FOLDER, [this] { m_favPane->DeleteHistoryFolder(); },
        rule(&CFavTreeModel::CanDeleteHistoryFolder));
    m_router.Add(
        ID_REFRESH_HISTORY, [this] { m_favPane->RefreshHistory(); },
        rule(&CFavTreeModel::CanRefreshHistory));

    // The blog tree organiser. A plug-in's forward may come while a dialog
    // (the organiser itself, say) is open: it waits until none is, so no
    // organiser opens inside another modal loop.
    const auto pending = std::make_shared<bool>(false);
    Bind(wxEVT_IDLE, [this, pending](wxIdleEvent& e) {
        e.Skip();
        if (!*pending || m_closing || IsModalDialogRunning()) return;
        *pending = false;
        ExecuteCommand(ID_ORGANIZE_BLOG_TREE);
    });
    m_router.Add(ID_ORGANIZE_BLOG_TREE, [this, pending] {
        if (IsModalDialogRunning()) {
            *pending = true;
            return;
        }
        CBlogTreeOrganizerDlg dlg(nullptr, GetStore(), m_app->strCaption);
        // Once its loop runs: a tool's forward opens it while the tool's
        // window has the focus.
        dlg.CallAfter([&dlg] { BringToFront(&dlg); });
        if (!RunModalOverFrame(this, dlg)) return;
        if (dlg.IsChanged() && !m_closing && m_blogPane) m_blogPane->GetModel().RebuildBlogTree();
    });
}
