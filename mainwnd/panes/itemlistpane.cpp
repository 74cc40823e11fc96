/*
 * Runs two list windows over one row model, turning clicks, keys, drags and commands into model
 * changes, pages in the reading view and commands to the main frame. The model's mode decides
 * which list is meant, and GetShownList maps it to a window. A change is made in the model first
 * and then brought to the window, by Sync after a load or by SyncChanged, which compares layout
 * serials to choose between a full and a partial update. Sync replaces the rows, so a selection
 * that must last is gathered as keys before it and put back by Reselect.
 */
#include "mainwnd/panes/itemlistpane.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>

#include "account/messageviewermodel.h"
#include "controls/markup/wxtext.h"
#include "core/settings/settings.h"
#include "core/transport/mhtmlwriter.h"
#include "feeds/displaystyles.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/frame/frameart.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/panes/favoritespane.h"
#include "mainwnd/reading/quorvelview.h"

const char* const kItemListCaption = "日记列表";
const char* const kFavListCaption = "收藏列表";

namespace {

constexpr int kBarSize = 12;
// Column 0 holds the group icon and label in the grouped form.
constexpr int kGroupedMarkWidth = 38;
// Sync applies these two widths only when the list changes between the grouped and the flat form,
// so a width the user dragged lasts through loads of the same form.
constexpr int kFlatMarkWidth = 22;

// The caption is UTF-8 and the width is in unscaled pixels; the setup methods convert both when
// they insert the columns.
struct CColumn {
    const char* caption;
    int width;
};
// The dates are wide enough for their seconds in the list's font.
const CColumn kItemColumns[kItemListShownColumns] = {
    {" ", 21},     {" ", 21},         {"主题", 300},    {"作者", 100},
    {"分类", 100}, {"发布时间", 140}, {"下载时间", 140}};
const CColumn kFavColumns[kFavListShownColumns] = {{" ", 21}, {"主题", 600}, {"收藏时间", 140}};

}  // namespace

// The order matters: the images exist before the setup methods hand out their addresses, and both
// lists exist before SetMode, which uses the two of them. The model gets the pane as its host
// while the list pointers are still null.
CItemListPane::CItemListPane(wxWindow* parent, CDataStore& store, CMainFrame* frame)
    : wxPanel(parent, wxID_ANY),
      m_store(store),
      m_frame(frame),
      m_model(store, *this),
      m_itemImages(16, 16, true),
      m_favImages(16, 16, true) {
    SetBackgroundColour(*wxWHITE);
    MakeImages();
    m_favList = MakeList(IDC_FAV_LIST, kFavListMenuPopup);
    m_itemList = MakeList(IDC_ITEM_LIST, kItemListMenuPopup);
    SetupFavList();
    SetupItemList();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        LayoutList();
    });
    SetMode(0);
}

// The lists are child windows, destroyed by the wxWidgets base class after the image lists and the
// model have gone, so their pointers to both are taken away here.
CItemListPane::~CItemListPane() {
    // The lists outlive the pane's members by a little.
    for (CSkinListCtrl* list : {m_itemList, m_favList}) {
        list->SetImageList(nullptr);
        list->SetRowSource(nullptr);
    }
}

// An image's index is its place in the order of adding: icon 247 gets 0, 248 gets 1, 322 gets 4. A
// new icon belongs at the end, or the later indexes shift.
void CItemListPane::MakeImages() {
    for (UINT id : {247u, 248u, 249u, 321u, 322u}) m_itemImages.Add(ProgramIcon16(id));
    m_favImages.Add(ProgramIcon16(246));
}

// Both lists are wired to the same handlers, which is why the handlers compare the event's source
// with GetShownList. The list is returned hidden; SetMode shows the one that is wanted.
CSkinListCtrl* CItemListPane::MakeList(int id, int popup) {
    auto* list = new CSkinListCtrl(this, id);
    list->InitSkin();
    list->SetRowSource(this);
    list->SetMainWindowLink(this);
    list->SetContextMenu(258, popup);
    list->m_bContextMenuEnabled = TRUE;
    list->m_bDragEnabled = TRUE;
    list->m_dropCallback = [this](CSkinListCtrl* l, int f, int x, int y) { OnDrop(l, f, x, y); };
    list->m_dragMoveCallback = [this](CSkinListCtrl* l, int f, int x, int y) {
        OnDragOver(l, f, x, y);
    };
    list->m_rightDropCallback = [this](CSkinListCtrl* l, int f, int x, int y) {
        OnRightDrop(l, f, x, y);
    };
    list->Bind(wxEVT_LIST_ITEM_SELECTED, &CItemListPane::OnRowSelected, this);
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CItemListPane::OnRowActivated, this);
    list->Bind(wxEVT_LIST_KEY_DOWN, &CItemListPane::OnListKey, this);
    list->Bind(wxEVT_LIST_COL_CLICK, &CItemListPane::OnColumnClick, this);
    // A column's new width may bring the horizontal bar or take it away:
    // the list is laid out again once the drag ends.
    CSkinHeaderCtrl* header = list->GetHeader();
    // The header's earlier onTrack is captured and called first, so the list's own tracking goes
    // on working. CallAfter puts the layout off until the header has finished with the event.
    header->onTrack = [this, track = header->onTrack](int column, int width, bool done) {
        if (track) track(column, width, done);
        if (done) CallAfter([this] { LayoutList(); });
    };
    list->Hide();
    return list;
}

void CItemListPane::SetupItemList() {
    m_itemList->SetImageList(&m_itemImages);
    for (int c = 0; c < kItemListShownColumns; ++c)
        m_itemList->InsertColumn(c, wxString::FromUTF8(kItemColumns[c].caption), HDF_ALIGN_LEFT,
                                 m_itemList->FromDIP(kItemColumns[c].width));
    // The header's icons at the display's scale.
    const double scale = m_itemList->GetContentScaleFactor();
    m_itemList->SetColumnImage(0, ProgramIcon16(247, scale));
    m_itemList->SetColumnImage(1, ProgramIcon16(249, scale));
    m_itemList->SetGroupRowFinder([this](int row) { return m_model.FindGroupRow(row); });
}

void CItemListPane::SetupFavList() {
    m_favList->SetImageList(&m_favImages);
    for (int c = 0; c < kFavListShownColumns; ++c)
        m_favList->InsertColumn(c, wxString::FromUTF8(kFavColumns[c].caption), HDF_ALIGN_LEFT,
                                m_favList->FromDIP(kFavColumns[c].width));
    m_favList->SetColumnImage(0, ProgramIcon16(246, m_favList->GetContentScaleFactor()));
}

// The mode is kept in the model alone, so changing it there redirects whatever goes through this
// method. The result is null while the constructor has not made the lists yet.
CSkinListCtrl* CItemListPane::GetShownList() const {
    return m_model.GetMode() == 1 ? m_favList : m_itemList;
}

// The model changes mode first because GetShownList reads the mode from it. Sync comes last, when
// the right list is visible and can be measured for its scroll bars.
void CItemListPane::SetMode(int mode) {
    m_model.SetMode(mode);
    if (m_frame)
        m_frame->SetPaneCaption(IDW_ITEM_LIST_PANE, mode == 1 ? kFavListCaption : kItemListCaption);
    CSkinListCtrl* shown = GetShownList();
    CSkinListCtrl* hidden = shown == m_itemList ? m_favList : m_itemList;
    // Both lists take their cells from the one model, so rows left in the hidden list would be
    // answered with the other mode's data.
    hidden->SetItemCount(0);
    hidden->Hide();
    // The bars are hidden separately because LayoutList touches those of the shown list only.
    if (hidden->GetHScrollBar()) hidden->GetHScrollBar()->Hide();
    if (hidden->GetVScrollBar()) hidden->GetVScrollBar()->Hide();
    shown->Show();
    Sync();
}

// The selection and the top row are read before SetMode, which empties the list and rebuilds the
// shown keys. They are put back after the second Sync, when the new rows are there to take them.
// For another feed the keys are empty and the top is 0.
void CItemListPane::LoadFeed(int blogId) {
    wxBusyCursor wait;
    // The same feed again (new items, a refresh): what was selected stays.
    const bool again = m_model.GetShownFeed() == blogId;
    const std::vector<long> keys = again ? SelectionKeys() : std::vector<long>();
    const int top = again ? m_itemList->GetTopIndex() : 0;
    SetMode(0);
    m_model.LoadFeed(blogId);
    Sync();
    Reselect(keys);
    m_itemList->SetTopIndex(top);
}

void CItemListPane::LoadSearch(const std::string& where, const CSqlParams& params) {
    wxBusyCursor wait;
    SetMode(0);
    m_model.LoadItems(where, params);
    Sync();
}

void CItemListPane::LoadFavList(IFavListRows& source) {
    wxBusyCursor wait;
    SetMode(1);
    m_model.LoadFavList(source);
    Sync();
}

// Setting mode 0 again is what empties the list. In favourites mode nothing happens, so the
// favourites on show are not disturbed.
void CItemListPane::ClearItems() {
    if (m_model.GetMode() == 0) SetMode(0);
}

void CItemListPane::ShowModel() {
    Sync();
}

std::string CItemListPane::GetListCellText(int row, int col) const {
    return m_model.GetShownText(row, col);
}

int CItemListPane::GetListCellImage(int row, int col) const {
    // Only the first two columns carry pictures.
    return col <= 1 ? m_model.GetCellImage(row, col) : -1;
}

LPARAM CItemListPane::GetListRowData(int row) const {
    return m_model.GetRowData(row);
}

// Brings the whole shown list in line with the model: drawing form, row count, scroll position,
// row keys and layout. It does not restore the selection; callers that want it kept use
// SelectionKeys before and Reselect after.
void CItemListPane::Sync() {
    CSkinListCtrl* list = GetShownList();
    if (m_model.GetMode() == 0) {
        const bool grouped = m_model.IsGroupedMode() != FALSE;
        if (list->IsOwnerDrawFixed() != grouped) {
            list->SetOwnerDrawFixed(grouped);
            list->SetColumnWidth(0, list->FromDIP(grouped ? kGroupedMarkWidth : kFlatMarkWidth));
        }
    }
    const int count = m_model.GetRowCount();
    const int top = list->GetTopIndex();
    list->SetItemCount(count);
    // The old top row is held within the new rows: top 50 with 20 rows left becomes 19, and an
    // empty list gives 0.
    list->SetTopIndex(std::min(top, std::max(0, count - 1)));
    // Items and headers share one list of keys without clashing, as headers are negative: group 0
    // is -1, group 2 is -3, while item 57 stays 57. In favourites mode the keys stay empty.
    m_shownKeys.clear();
    if (m_model.GetMode() == 0) {
        m_shownKeys.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const CItemListRow* r = m_model.GetRow(i);
            m_shownKeys.push_back(r->header ? -1L - r->group : static_cast<long>(r->item.id));
        }
    }
    // The result is dropped on purpose: the whole list has just been renewed, and rows left
    // pending would be refreshed again by the next SyncChanged.
    m_model.TakeChangedRows();
    m_shownSerial = m_model.GetLayoutSerial();
    LayoutList();
}

// To be called after a change in the model. A new layout serial means that row numbers may have
// moved, so the list is rebuilt and the selection carried over by key; otherwise the changed rows
// alone are repainted.
void CItemListPane::SyncChanged() {
    if (m_shownSerial != m_model.GetLayoutSerial()) {
        const std::vector<long> keys = SelectionKeys();
        Sync();
        Reselect(keys);
        return;
    }
    CSkinListCtrl* list = GetShownList();
    for (int row : m_model.TakeChangedRows())
        if (row >= 0 && row < m_model.GetRowCount()) list->RefreshRow(row);
}

// Starting from -1 makes GetNextItem look from the first row, and a negative answer ends the loop,
// so the rows come in ascending order and an empty selection gives an empty vector.
std::vector<int> CItemListPane::SelectedRows() const {
    std::vector<int> rows;
    const CSkinListCtrl* list = GetShownList();
    for (int i = list->GetNextItem(-1, LVNI_SELECTED); i >= 0;
         i = list->GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

// Gives nothing in favourites mode, so a selection there is not carried over by Reselect. Must run
// before Sync, which replaces both the list's rows and the keys they are matched with.
std::vector<long> CItemListPane::SelectionKeys() const {
    std::vector<long> keys;
    if (m_model.GetMode() != 0) return keys;
    for (int row : SelectedRows())
        if (row < static_cast<int>(m_shownKeys.size())) keys.push_back(m_shownKeys[row]);
    return keys;
}

// Needs the list to hold its new rows already. Keys whose item or group is no longer there are
// skipped, and the first row found also takes the focus.
void CItemListPane::Reselect(const std::vector<long>& keys) {
    CSkinListCtrl* list = GetShownList();
    bool first = true;
    for (long key : keys) {
        int row = -1;
        // Undoes the coding made in Sync: key 57 is looked up as an item, key -3 gives group 2,
        // whose hItem is its header's row. The size check covers groups that went away in a
        // reload.
        if (key >= 0)
            row = m_model.FindItemRow(static_cast<int>(key));
        else if (-1 - key < static_cast<long>(m_model.GetGroups().size()))
            row = m_model.GetGroups()[-1 - key].hItem;
        if (row < 0) continue;
        list->SetItemState(row, LVIS_SELECTED | (first ? LVIS_FOCUSED : 0),
                           LVIS_SELECTED | LVIS_FOCUSED);
        first = false;
    }
}

// With several rows selected this is the topmost one; with none it is -1, which callers pass on or
// test for.
int CItemListPane::GetSelectedIndex() const {
    return GetShownList()->GetNextItem(-1, LVNI_SELECTED);
}

int CItemListPane::GetRowCount() const {
    return GetShownList()->GetItemCount();
}

// The horizontal bar is tested first because it takes height, which can be what makes the vertical
// one necessary. The list is resized before the second test so that it measures the reduced
// height. With both bars, a pane of 400 by 300 leaves the list 388 by 288.
void CItemListPane::LayoutList() {
    // The list fills the pane; each skinned bar takes 12 pixels off it while
    // the list can scroll that way.
    CSkinListCtrl* list = GetShownList();
    if (!list || !list->GetHScrollBar() || !list->GetVScrollBar()) return;
    int width = GetClientSize().x, height = GetClientSize().y;
    bool hBar = false, vBar = false;
    list->SetSize(0, 0, width, height);
    if (list->NeedsScrollBar(wxHORIZONTAL)) {
        hBar = true;
        height -= kBarSize;
        list->SetSize(0, 0, width, std::max(0, height));
    }
    if (list->NeedsScrollBar(wxVERTICAL)) {
        vBar = true;
        width -= kBarSize;
    }
    list->SetSize(0, 0, std::max(0, width), std::max(0, height));
    list->GetHScrollBar()->Show(hBar);
    list->GetVScrollBar()->Show(vBar);
    list->RepositionScrollBars();
}

// Steps from the focused row, not the selected one, and stops at the ends: in ten rows, next from
// row 9 stays at 9. With no focus the current row is -1, and both previous and next go to row 0.
void CItemListPane::MoveSelection(int how) {
    CSkinListCtrl* list = GetShownList();
    const int count = list->GetItemCount();
    if (count == 0) return;
    const int current = list->GetNextItem(-1, LVNI_FOCUSED);
    int target = 0;
    switch (how) {
        case 0:
            target = 0;
            break;
        case 1:
            target = std::max(0, current - 1);
            break;
        case 2:
            target = current < 0 ? 0 : std::min(count - 1, current + 1);
            break;
        default:
            target = count - 1;
            break;
    }
    list->SetFocus();
    list->SelectOnly(target);
    ShowRow(target);
}

// The pattern of the marking commands: the model is given row numbers or an id, makes the change,
// and SyncChanged then repaints or rebuilds as the model's serial demands.
void CItemListPane::MarkSelectedRead(BOOL read) {
    wxBusyCursor wait;
    m_model.MarkRead(SelectedRows(), read);
    SyncChanged();
}

void CItemListPane::MarkSelectedImportant(BOOL important) {
    wxBusyCursor wait;
    m_model.MarkImportant(SelectedRows(), important);
    SyncChanged();
}

void CItemListPane::SetItemRead(int itemId) {
    wxBusyCursor wait;
    m_model.SetItemRead(itemId);
    SyncChanged();
}

void CItemListPane::SetItemImportant(int itemId) {
    wxBusyCursor wait;
    m_model.SetItemImportant(itemId);
    SyncChanged();
}

// An item without a row in the list ends the call before a view is asked for. The new view is
// requested before ShowRow, which renders into whatever GetHtmlView(FALSE) then returns.
void CItemListPane::LocateItem(int itemId, BOOL newWindow) {
    wxBusyCursor wait;
    const int row = m_model.FindItemRow(itemId);
    if (row < 0) return;
    if (newWindow && m_frame) m_frame->GetHtmlView(TRUE);
    m_itemList->SelectOnly(row);
    ShowRow(row);
}

void CItemListPane::DeleteSelected() {
    wxBusyCursor wait;
    // Read before the delete, while the selection still exists. In a flat list of ten, deleting
    // rows 4 and 5 selects the new row 4, formerly row 6; deleting row 9 selects row 8.
    const int first = GetSelectedIndex();
    if (m_model.DeleteRows(SelectedRows())) {
        SyncChanged();
        // The row after the deleted ones takes the selection.
        CSkinListCtrl* list = GetShownList();
        if (first >= 0 && list->GetItemCount() > 0)
            list->SelectOnly(std::min(first, list->GetItemCount() - 1));
    }
}

void CItemListPane::DeleteGroup() {
    wxBusyCursor wait;
    if (m_model.DeleteGroup(GetSelectedIndex())) SyncChanged();
}

void CItemListPane::DeleteAll() {
    wxBusyCursor wait;
    if (m_model.DeleteAll()) SyncChanged();
}

// Gives -1 when the list is flat or the model has no row for the selection, so the callers need
// one test for both.
int CItemListPane::SelectedGroup() const {
    const int row = GetSelectedIndex();
    const CItemListRow* r = m_model.IsGroupedMode() ? m_model.GetRow(row) : nullptr;
    return r ? r->group : -1;
}

void CItemListPane::ExpandSelectedGroup() {
    wxBusyCursor wait;
    const int group = SelectedGroup();
    if (group < 0 || !m_model.ExpandGroup(group)) return;
    SyncChanged();
    // The header's row is read from the model after the change, not remembered from before, and
    // selected once the list has its new rows.
    m_itemList->SelectOnly(m_model.GetGroups()[group].hItem);
}

void CItemListPane::CollapseSelectedGroup() {
    wxBusyCursor wait;
    const int group = SelectedGroup();
    if (group < 0 || !m_model.CollapseGroup(group)) return;
    SyncChanged();
    // The header takes the selection of the rows that went.
    m_itemList->SelectOnly(m_model.GetGroups()[group].hItem);
}

// An empty address leaves the clipboard as it was. Once SetData is called the clipboard owns the
// data object, so it is not deleted here, and Close must follow each successful Open.
void CItemListPane::CopySelectedUrl() {
    const std::string address = m_model.GetRowAddress(GetSelectedIndex());
    if (address.empty() || !wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(WxFromUtf8(address)));
    wxTheClipboard->Close();
}

// ---------------------------------------------------------------------------
// The lists' events

void CItemListPane::OnRowSelected(wxListEvent& e) {
    if (e.GetEventObject() != GetShownList()) return;
    const int row = static_cast<int>(e.GetIndex());
    // A press on the icon of a header row folds or unfolds its group.
    if (m_model.IsGroupRow(row) && wxGetMouseState().LeftIsDown()) {
        const wxPoint at = m_itemList->ScreenToClient(wxGetMousePosition());
        const wxRect r = m_itemList->GetItemRect(row);
        // The icon's zone is the first 18 pixels from the row's left edge; a press further right
        // goes on to ShowRow.
        if (r.Contains(at) && at.x - r.x < 18) {
            wxBusyCursor wait;
            m_model.ToggleGroupAt(row);
            SyncChanged();
            m_itemList->SelectOnly(row);
            return;
        }
    }
    ShowRow(row);
}

// A header folds or unfolds wherever it is activated, without the icon test of OnRowSelected. An
// item's link is opened in the frame and the item marked read.
void CItemListPane::OnRowActivated(wxListEvent& e) {
    if (e.GetEventObject() != GetShownList()) return;
    const int row = static_cast<int>(e.GetIndex());
    wxBusyCursor wait;
    if (m_model.IsGroupRow(row)) {
        m_model.ToggleGroupAt(row);
        SyncChanged();
        m_itemList->SelectOnly(row);
        return;
    }
    if (m_model.GetMode() == 1) {
        // A saved page of 本地存储夹 opens itself, not the address it was
        // saved from.
        const CItemListRow* r = m_model.GetRow(row);
        // The view is asked for only when the row is a local file and that file is a web archive.
        // Other rows leave it null and go to ShowFavRow, as does an archive that the view could
        // not show.
        CQuorvelView* view =
            m_frame && r && r->fav.nFirst == kFavRowLocalFile && IsWebArchiveFile(r->fav.strThird)
                ? m_frame->GetHtmlView(FALSE)
                : nullptr;
        if (!view || !view->ShowSavedPage(r->fav.strThird)) ShowFavRow(row);
        return;
    }
    if (!m_model.GetRow(row) || !m_frame) return;
    m_frame->Navigate(m_model.GetCellText(row, kColLink), FALSE);
    m_model.MarkRead({row}, TRUE);
    SyncChanged();
}

void CItemListPane::OnListKey(wxListEvent& e) {
    if (e.GetEventObject() != GetShownList()) return;
    switch (e.GetKeyCode()) {
        case WXK_DELETE:
        case WXK_NUMPAD_DELETE:
            // After the key is done with: the list is rebuilt.
            CallAfter([this] { DeleteSelected(); });
            break;
        case WXK_LEFT:
            // Folding and unfolding change the rows as deleting does, so they too wait until the
            // key event is over. In a flat list the arrow keys do nothing here.
            if (m_model.IsGroupedMode()) CallAfter([this] { CollapseSelectedGroup(); });
            break;
        case WXK_RIGHT:
            if (m_model.IsGroupedMode()) CallAfter([this] { ExpandSelectedGroup(); });
            break;
        default:
            break;
    }
}

// The column and direction are read from the list's own sort state, not from the event. Sorting
// moves the rows, so the selection is taken as keys first and found again by item or group.
void CItemListPane::OnColumnClick(wxListEvent& e) {
    CSkinListCtrl* list = GetShownList();
    if (e.GetEventObject() != list) return;
    int column = -1;
    BOOL ascending = TRUE;
    list->GetSortState(&column, &ascending);
    const std::vector<long> keys = SelectionKeys();
    if (m_model.Sort(column, ascending)) {
        Sync();
        Reselect(keys);
    }
}

// Runs for clicks, for MoveSelection and for LocateItem. Without a frame, an item record or a view
// it returns early, and the item is then not marked read.
void CItemListPane::ShowRow(int row) {
    if (m_model.GetMode() == 1) {
        ShowFavRow(row);
        return;
    }
    CBlogItem item;
    if (!m_frame || !m_model.GetItemRecord(row, &item)) return;
    wxBusyCursor wait;
    CQuorvelView* view = m_frame->GetHtmlView(FALSE);
    if (!view) return;
    view->SetContent(item.id, item.myext.empty() ? 0 : 1);
    // The page templates when no style makes the page, now or once the
    // rendering has failed.
    auto templ = [frame = m_frame, item] {
        frame->ShowItemPage(item.link, FALSE, item.title, item.description, item.author,
                            item.pubdate.Format("%Y-%m-%d %H:%M:%S"), item.id, item.myext);
    };
    if (!view->RenderContent(GetSelectedStyleId(m_store), templ)) templ();
    // The item is looked up again by id because its row may have moved during the rendering; the
    // old number could then mark another item. If it is no longer listed, nothing is marked.
    const int now = m_model.FindItemRow(item.id);
    if (now >= 0) m_model.MarkRead({now}, TRUE);
    SyncChanged();
}

// The row's nFirst decides what its strings mean: a media file is opened from strThird, a message
// is read from the store by the number in strSecond, and for other kinds strSecond is the address
// to open.
void CItemListPane::ShowFavRow(int row) {
    const CItemListRow* r = m_model.GetRow(row);
    if (!r || !m_frame) return;
    wxBusyCursor wait;
    // A copy, so that the strings stay valid even if showing the page changes the model's rows,
    // into which r points.
    const CListRow fav = r->fav;
    if (fav.nFirst == kFavRowMediaFile) {
        m_frame->ShowMediaPage(fav.strThird, FALSE);
    } else if (fav.nFirst == kFavRowMessage || fav.nFirst == kFavRowSentMessage) {
        // The body is a server's HTML in the bytes the server sent: shown
        // from memory, decoded as the viewer showed it and sanitised, as a
        // program page that may open nothing.
        CBlobData body;
        body.id = std::atoi(fav.strSecond.c_str());
        m_store.ReadMessageBody(&body);
        const std::string html(body.data.begin(), body.data.end());
        if (CQuorvelView* view = m_frame->GetHtmlView(FALSE))
            view->LoadHtml(StoredMessagePage(html, fav.strFirst));
    } else {
        m_frame->Navigate(fav.strSecond, FALSE);
    }
}

// A hidden tree still has a screen rectangle, so visibility is tested before the point. HitTest
// expects the tree's own coordinates, hence the conversion.
HTREEITEM CItemListPane::FavouritesFolderAt(const wxPoint& screen) const {
    CFavoritesPane* fav = m_frame ? m_frame->GetFavoritesPane() : nullptr;
    CSkinTreeCtrl* tree = fav ? fav->GetTree() : nullptr;
    if (!tree || !tree->IsShownOnScreen() || !tree->GetScreenRect().Contains(screen)) return 0;
    const HTREEITEM item = tree->HitTest(tree->ScreenToClient(screen));
    const CFavNodeData* data = item ? fav->GetModel().GetNodeData(item) : nullptr;
    // "日记收藏夹" is kind 0, its folders their ids; every other branch is
    // below 0.
    return data && data->kind >= kFavKindBlogFav ? item : 0;
}

// The coordinates are screen coordinates. A folder of 0 clears the highlight left by the previous
// move, so no separate reset is needed while the drag goes on.
void CItemListPane::OnDragOver(CSkinListCtrl* list, int, int x, int y) {
    const HTREEITEM folder = FavouritesFolderAt(wxPoint(x, y));
    if (CFavoritesPane* fav = m_frame ? m_frame->GetFavoritesPane() : nullptr)
        fav->GetTree()->SelectDropTarget(folder);
    list->SetCursor(wxCursor(folder ? wxCURSOR_ARROW : wxCURSOR_NO_ENTRY));
}

// Both drop handlers call this first, so the highlight and the drag cursor are gone whichever way
// the drop ends. The null cursor gives the lists their default one back.
void CItemListPane::ClearDropHighlight() {
    if (CFavoritesPane* fav = m_frame ? m_frame->GetFavoritesPane() : nullptr)
        fav->GetTree()->SelectDropTarget(0);
    for (CSkinListCtrl* list : {m_itemList, m_favList}) list->SetCursor(wxNullCursor);
}

BOOL CItemListPane::DropOnFavouritesFolder(HTREEITEM folder, int row) {
    CFavoritesPane* fav = m_frame ? m_frame->GetFavoritesPane() : nullptr;
    const CFavNodeData* data = fav && folder ? fav->GetModel().GetNodeData(folder) : nullptr;
    if (!data || data->kind < kFavKindBlogFav) return FALSE;
    CListRow r = MakeDraggedRow(row);
    // The node's kind doubles as the folder's id: a row dropped on a folder of kind 7 is stored
    // with nSecond 7, and one dropped on the root with 0.
    r.nSecond = data->kind;
    if (!m_store.SaveFavItem(&r)) return FALSE;
    fav->GetTree()->SelectItem(folder);
    return TRUE;
}

// A lent drop handler takes the place of the search in the tree, and its FALSE leads to the
// collect command. Without one, a folder under the pointer ends the drop there, whether or not the
// row was stored. A group header goes straight to the collect command.
void CItemListPane::OnDrop(CSkinListCtrl* list, int, int x, int y) {
    ClearDropHighlight();
    // On a favourites folder the row is filed there; anywhere else it is
    // collected through the collect dialog.
    const int row = list->GetDraggedRow() >= 0 ? list->GetDraggedRow() : GetSelectedIndex();
    if (row >= 0 && !m_model.IsGroupRow(row)) {
        if (m_favouritesDrop) {
            if (m_favouritesDrop(wxPoint(x, y), MakeDraggedRow(row))) return;
        } else if (const HTREEITEM folder = FavouritesFolderAt(wxPoint(x, y))) {
            DropOnFavouritesFolder(folder, row);
            return;
        }
    }
    SendMainCommand(ID_COLLECT_ITEM);
}

// The date is the moment of the call, not the item's publication date. A row the model does not
// have gives an empty title and address, and nSecond is left for the caller to fill in.
CListRow CItemListPane::MakeDraggedRow(int row) const {
    CListRow r;
    r.nFirst = 0;
    if (const CItemListRow* from = m_model.GetRow(row)) {
        r.strFirst = m_model.GetMode() == 1 ? from->fav.strFirst : from->item.title;
        r.strSecond =
            m_model.GetMode() == 1 ? from->fav.strSecond : m_model.GetCellText(row, kColLink);
    }
    r.date = CDateTime::Now();
    return r;
}

// Without a lent deleter the answer is FALSE, which tells the model that the entry is still there.
BOOL CItemListPane::DeleteHistoryEntry(const std::string& address) {
    return m_deleteHistory ? m_deleteHistory(address) : FALSE;
}

void CItemListPane::OnRightDrop(CSkinListCtrl*, int, int, int) {
    ClearDropHighlight();
    SendMainCommand(ID_SAVE_PAGE);
}

// ---------------------------------------------------------------------------
// The frame's part

BOOL CItemListPane::IsHideReadItems() const {
    return m_frame ? m_frame->m_bHideReadItems : FALSE;
}

void CItemListPane::RefreshBlogNode(int blogId, BOOL recount) {
    if (m_frame) m_frame->RefreshBlogNode(blogId, recount);
}

// Any answer other than yes counts as no, so closing the box does not confirm the question.
bool CItemListPane::AskYesNo(const std::string& question) {
    return AppMessageBox(question, m_frame ? m_frame->GetMessageCaption() : std::string(),
                         wxYES_NO | wxICON_QUESTION) == wxYES;
}

BOOL CItemListPane::ConfirmItemDeletes() const {
    // Without a frame the basic settings' default holds: ask.
    return !m_frame || m_frame->GetSettings().Base().ISDELITEM ? TRUE : FALSE;
}

// Claims no key, so keys offered through this link are left to the caller.
bool CItemListPane::TryMainAccelerator(const wxKeyEvent&) {
    return false;
}

// Without a frame the command is dropped silently.
void CItemListPane::SendMainCommand(UINT cmd) {
    if (m_frame) m_frame->ExecuteCommand(static_cast<int>(cmd));
}
