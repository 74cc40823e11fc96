// The main frame's part of the new-items popup: the refresh road's
// announcements, the popup's switch (ID_TOGGLE_NEW_ITEM_POPUP) and what a click on it does.
#include "core/app/commands.h"
#include "mainwnd/boxes/newitemsnotifier.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/panes/blogchannelpane.h"
#include "mainwnd/panes/blogtreemodel.h"

namespace {}  // namespace

void CMainFrame::ResetNewItemCounts() {
    if (m_notifier) m_notifier->ResetCounts();
}

void CMainFrame::ShowNewItems(int feedId, int count) {
    if (m_notifier) m_notifier->ShowNewItems(feedId, count);
}

void CMainFrame::OnNotifierClicked() {
    OnTrayNotify(0, WM_LBUTTONDOWN);
    const int feedId = m_notifier ? m_notifier->GetLastBlogId() : 0;
    if (feedId <= 0 || !m_blogPane) return;
    // The feed's groups may not have been opened yet.
    const HTREEITEM item = m_blogPane->GetModel().LocateBlogNode(feedId);
    if (item) m_blogPane->SelectTreeItem(item);
}

void CMainFrame::RegisterNotifierCommands() {
    m_router.Add(
        ID_TOGGLE_NEW_ITEM_POPUP, [this] { m_bShowNewItemPopup = !m_bShowNewItemPopup; }, {},
        [this] { return m_bShowNewItemPopup != FALSE; });
}
