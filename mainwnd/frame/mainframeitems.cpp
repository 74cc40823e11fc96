// The main frame's item commands: marking, moving through the list,
// expanding and collapsing date groups, copying an address, locating an
// item's feed in the blog tree, the deletes, hiding read items, and the
// search, collect and save-page dialogs. Each runs behind its rule in
// itemcommands.h, whatever sends it (menu, key, tool bar, the list pane).
#include <wx/aui/auibook.h>
#include <wx/textentry.h>
#include <wx/webview.h>

#include "controls/toolkit/commandids.h"
#include "controls/toolkit/menuresource.h"
#include "core/storage/datastore.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/dialogs/collectitemdlg.h"
#include "mainwnd/dialogs/itemsearchdlg.h"
#include "mainwnd/dialogs/saveitempagedlg.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/panes/blogchannelpane.h"
#include "mainwnd/panes/favoritespane.h"
#include "mainwnd/panes/itemlistpane.h"
#include "mainwnd/reading/quorvelview.h"

namespace {

// Keys an edit box or a web view has uses of its own for: copying, saving
// and finding. Sent by the accelerator table while one of them has the
// focus, they go to it and not to the frame's command.
bool IsFocusOwnedKey(const wxAcceleratorEntry& e) {
    const int key = e.GetKeyCode();
    const int flags = e.GetFlags() & (wxACCEL_CTRL | wxACCEL_ALT | wxACCEL_SHIFT);
    if (flags == wxACCEL_CTRL) return key == 'C' || key == 'S' || key == 'c' || key == 's';
    return flags == 0 && (key == WXK_F3 || key == WXK_F4);
}

bool IsTextOrPageFocus(const wxWindow* focus) {
    for (const wxWindow* w = focus; w; w = w->GetParent()) {
        if (dynamic_cast<const wxWebView*>(w)) return true;
        if (w == focus && dynamic_cast<const wxTextEntry*>(w)) return true;
        if (w->IsTopLevel()) break;
    }
    return false;
}

// The rows of a favourites node, read from the favourites tree when the
// item list pane loads them.
class CFavNodeListRows : public IFavListRows {
public:
    CFavNodeListRows(const CFavTreeModel& tree, const CFavNodeData& node)
        : m_tree(tree), m_node(node) {}
    BOOL ReadFavListRows(const ListRowCallback& rowCb) override {
        // A node that lists nothing only empties the list.
        return m_tree.ListNodeRows(m_node, rowCb) != 0 ? TRUE : FALSE;
    }

private:
    const CFavTreeModel& m_tree;
    const CFavNodeData m_node;
};

}  // namespace

void CMainFrame::ConnectFavouritesList(CFavoritesPane* pane) {
    // A node selected in the favourites tree shows its rows in the item
    // list pane, where the favourites list's commands work on them.
    pane->SetListSink([this](const CFavNodeData& node) {
        if (!m_itemPane || !m_favPane) return;
        // A history folder's rows are deleted from the visits store.
        std::string history;
        if (node.group == kFavKindHistory)
            history = m_favPane->GetModel().GetHistoryPath(node.item);
        CItemListPane::HistoryEntryDeleter deleter;
        if (!history.empty())
            deleter = [this, history](const std::string& address) -> BOOL {
                return m_favPane ? m_favPane->GetModel().History().DeleteEntry(history, address)
                                 : FALSE;
            };
        m_itemPane->SetHistoryEntryDeleter(std::move(deleter));
        CFavNodeListRows rows(m_favPane->GetModel(), node);
        m_itemPane->LoadFavList(rows);
    });
}

CItemCommandState CMainFrame::GetItemCommandState() const {
    const bool view = GetActiveHtmlView() != nullptr;
    if (!m_itemPane) return DescribeItemCommandState(nullptr, -1, view);
    return DescribeItemCommandState(&m_itemPane->GetModel(), m_itemPane->GetSelectedIndex(), view);
}

void CMainFrame::RegisterItemCommands() {
    const auto add = [this](UINT id, std::function<void()> run) {
        m_router.Add(id, std::move(run),
                     [this, id] { return IsItemCommandEnabled(id, GetItemCommandState()); });
    };
    add(ID_MARK_UNREAD, [this] { m_itemPane->MarkSelectedRead(FALSE); });
    add(ID_MARK_READ, [this] { m_itemPane->MarkSelectedRead(TRUE); });
    add(ID_MARK_IMPORTANT, [this] { m_itemPane->MarkSelectedImportant(TRUE); });
    add(ID_MARK_UNIMPORTANT, [this] { m_itemPane->MarkSelectedImportant(FALSE); });
    add(ID_FIRST_ITEM, [this] { m_itemPane->MoveSelection(0); });
    add(ID_PREV_ITEM, [this] { m_itemPane->MoveSelection(1); });
    add(ID_NEXT_ITEM, [this] { m_itemPane->MoveSelection(2); });
    add(ID_LAST_ITEM, [this] { m_itemPane->MoveSelection(3); });
    add(ID_EXPAND_GROUP, [this] { m_itemPane->ExpandSelectedGroup(); });
    add(ID_COLLAPSE_GROUP, [this] { m_itemPane->CollapseSelectedGroup(); });
    add(ID_COPY_ITEM_URL, [this] { m_itemPane->CopySelectedUrl(); });
    add(ID_LOCATE_ITEM_BLOG, [this] { OnLocateItemBlog(); });
    // The item list's delete and the favourites list's deletes by kind.
    for (UINT id : {ID_DELETE_ITEMS, ID_DELETE_FAV_ITEMS, ID_DELETE_WEB_FAVORITES,
                    ID_DELETE_HISTORY_ROWS, ID_DELETE_LOCAL_FILES, ID_DELETE_MESSAGES})
        add(id, [this] { m_itemPane->DeleteSelected(); });
    add(ID_DELETE_ITEM_GROUP, [this] { m_itemPane->DeleteGroup(); });
    add(ID_DELETE_ITEM_LIST, [this] { m_itemPane->DeleteAll(); });
    m_router.Add(
        ID_HIDE_READ_ITEMS, [this] { OnHideReadItems(); }, {},
        [this] { return m_bHideReadItems != FALSE; });

    add(ID_SEARCH_ITEMS, [this] {
        CItemSearchDlg dlg(
            nullptr, GetStore(),
            [this](std::vector<CBlogItem>& items) { ShowItemSearchResult(items); },
            m_app->strCaption);
        RunModalDialog(dlg);
    });
    add(ID_COLLECT_ITEM, [this] {
        // The selected row's title and address: an item's title and link,
        // or a favourites row's title and address.
        std::string title, url;
        const CItemListModel& model = m_itemPane->GetModel();
        const int row = m_itemPane->GetSelectedIndex();
        if (model.GetMode() == 1) {
            title = model.GetCellText(row, kFavColTitle);
            url = model.GetCellText(row, kFavColAddress);
        } else {
            title = model.GetCellText(row, kColTitle);
            url = model.GetCellText(row, kColLink);
        }
        CCollectItemDlg dlg(nullptr, GetStore(), title, url, m_app->strCaption);
        RunModalDialog(dlg);
    });
    add(ID_SAVE_PAGE, [this] {
        CSavePageSource source;
        if (CQuorvelView* view = GetActiveHtmlView()) {
            source.hasView = true;
            source.viewUrl = view->GetLocationURL();
            if (wxWebView* web = view->GetWebView())
                source.viewTitle = web->GetCurrentTitle().utf8_string();
        }
        const int row = GetSelectedItemIndex();
        if (row >= 0) {
            source.hasSelection = true;
            GetItemListText(row, kColTitle, source.rowTitle);
            GetItemListText(row, kColLink, source.rowLink);
        }
        CSaveItemPageDlg dlg(nullptr, GetStore(), GetSettings(), source, m_app->strCaption);
        RunModalDialog(dlg);
    });
}

void CMainFrame::ShowItemSearchResult(std::vector<CBlogItem>& items) {
    if (m_closing || m_destroyed) return;
    if (!IsPaneOpen(IDW_ITEM_LIST_PANE)) TogglePane(IDW_ITEM_LIST_PANE);
    if (!m_itemPane) return;
    wxBusyCursor wait;
    m_itemPane->SetMode(0);
    CItemListModel& model = m_itemPane->GetModel();
    model.SetGroupedMode(FALSE);
    for (CBlogItem& item : items) {
        item.hItem = -1;
        model.InsertItemRow(&item);
    }
    m_itemPane->ShowModel();
}

void CMainFrame::OnLocateItemBlog() {
    const CItemListRow* row =
        m_itemPane ? m_itemPane->GetModel().GetRow(GetSelectedItemIndex()) : nullptr;
    if (!row || row->header || row->item.blog_id <= 0) return;
    wxBusyCursor wait;
    // The tree is shown, on its own tab, before its node is looked for.
    if (!IsPaneOpen(IDW_BLOG_CHANNEL_PANE)) {
        TogglePane(IDW_BLOG_CHANNEL_PANE);
    } else if (m_leftGroup) {
        const int index = m_leftGroup->GetPageIndex(GetPanePage(IDW_BLOG_CHANNEL_PANE));
        if (index != wxNOT_FOUND && m_leftGroup->GetSelection() != index)
            m_leftGroup->SetSelection(static_cast<size_t>(index));
    }
    if (!m_blogPane) return;
    if (const HTREEITEM node = m_blogPane->GetModel().LocateBlogNode(row->item.blog_id))
        m_blogPane->MarkTreeItem(node);
}

void CMainFrame::OnHideReadItems() {
    wxBusyCursor wait;
    m_bHideReadItems = !m_bHideReadItems;
    // A feed's grouped list shows the change at once; a search result keeps
    // its rows until the next load.
    const int feed = m_itemPane ? m_itemPane->GetModel().GetShownFeed() : 0;
    if (feed > 0) m_itemPane->LoadFeed(feed);
}

void CMainFrame::ShowAcceleratorKeys(const std::vector<wxAcceleratorEntry>& entries) {
    wxMenuBar* bar = GetMenuBar();
    if (!bar) return;
    // Each menu item shows the key that runs it, as the table binds it.
    for (const wxAcceleratorEntry& e : entries)
        if (wxMenuItem* item = bar->FindItem(e.GetCommand())) {
            wxAcceleratorEntry shown(e.GetFlags(), e.GetKeyCode(), e.GetCommand(), item);
            item->SetAccel(&shown);
        }
}

bool CMainFrame::KeyStaysWithFocus(UINT id) const {
    if (!IsTextOrPageFocus(wxWindow::FindFocus())) return false;
    for (const wxAcceleratorEntry& e : LoadCommandAccelerators())
        if (CommandFromWxId(e.GetCommand()) == id && IsFocusOwnedKey(e)) return true;
    return false;
}
