// The main frame's part of the new-items popup: the refresh road's
// announcements, the popup's switch (32906) and what a click on it does.
#include "core/storage/datastore.h"
#include "mainwnd/blogchannelpane.h"
#include "mainwnd/blogtreemodel.h"
#include "mainwnd/mainframe.h"
#include "mainwnd/newitemsnotifier.h"

namespace {

constexpr UINT ID_TOGGLE_NEW_ITEM_POPUP = 32906;
// A tree path holds ten decimal digits per level, the row's own id last.
constexpr size_t kPathDigits = 10;

}  // namespace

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
    CBlogTreeModel& tree = m_blogPane->GetModel();
    HTREEITEM item = tree.FindBlogNode(feedId);
    if (!item) {
        // The feed's groups have not been opened yet: open each, from the
        // top, which loads the next level.
        std::string path;
        if (!CDataStore::GetBlogPath(feedId, &path) || path.size() < kPathDigits) return;
        for (size_t at = 0; at + kPathDigits < path.size(); at += kPathDigits) {
            const int ancestor = std::atoi(path.substr(at, kPathDigits).c_str());
            if (!tree.ExpandBlogNode(ancestor)) return;
        }
        item = tree.FindBlogNode(feedId);
    }
    if (item) m_blogPane->SelectTreeItem(item);
}

void CMainFrame::RegisterNotifierCommands() {
    m_router.Add(
        ID_TOGGLE_NEW_ITEM_POPUP, [this] { m_bShowNewItemPopup = !m_bShowNewItemPopup; }, {},
        [this] { return m_bShowNewItemPopup != FALSE; });
}
