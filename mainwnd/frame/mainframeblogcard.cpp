// The main frame's commands of the blog information card and the note
// editor: the card of the selected feed (a group is renamed instead), the
// card of the logged-on user, and the editor of the user's note.
#include "account/accountpanemodel.h"
#include "account/bloginfodlg.h"
#include "account/usernotedialog.h"
#include "core/app/commands.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "mainwnd/dialogs/favfolderdlgs.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/panes/blogchannelpane.h"

void CMainFrame::RegisterBlogCardCommands() {
    const auto loggedOn = [this] { return !GetSettings().Logon().USERGUID.empty(); };
    const auto navigate = [this](const std::string& url) { Navigate(url, TRUE); };
    // ID_BLOG_PROPERTIES (F2): the selected node's properties.
    m_router.Add(
        ID_BLOG_PROPERTIES,
        [this, navigate] {
            const CBlogTreeModel& tree = m_blogPane->GetModel();
            const CBlogNodeData* node = tree.GetNodeData(tree.GetSelectedItem());
            if (!node || node->blogId <= 0) return;
            if (node->isGroup) {
                CBlogNode group;
                group.id = node->blogId;
                if (GetStore().GetBlog(&group)) {
                    CRenameDlg dlg(this, GetStore(), 0);
                    dlg.SetName(group.id, group.title);
                    dlg.ShowModal();
                }
                RefreshBlogNode(node->blogId, TRUE);
                return;
            }
            CBlogInfoDlg card(nullptr, GetStore(), GetSettings(), navigate);
            card.SetBlog(node->blogId);
            card.ShowModal();
        },
        [this] { return m_blogPane && m_blogPane->GetModel().CanRunBlogCommand(); });
    // ID_MY_BLOG_PROPERTIES: the logged-on user's own card.
    m_router.Add(
        ID_MY_BLOG_PROPERTIES,
        [this, navigate] {
            CBlogInfoDlg card(nullptr, GetStore(), GetSettings(), navigate);
            card.LoadUser(GetSettings().Logon().USERID);
            card.ShowModal();
        },
        loggedOn);
    // ID_EDIT_DETAILS: the note editor.
    m_router.Add(
        ID_EDIT_DETAILS,
        [this] {
            CUserNoteDialog(nullptr, GetStore(), GetSettings(), DialogMessenger()).ShowModal();
        },
        loggedOn);
}
