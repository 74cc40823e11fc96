// The item list pane: the window of docking pane ID_VIEW_ITEM_LIST_PANE with its two skinned
// report lists, the item list (control 112: a feed's items under their date
// groups, or a flat search result) and the favourites list (control 113: the
// contents of a favourites node), one shown at a time. The rows and every
// rule about them live in CItemListModel; both lists are virtual over the
// model (the pane answers for a row's cells while a list paints it), so a
// load fills nothing in the lists. The pane hands the model the selection,
// renders the selected item in the reading view and asks the questions in
// message boxes over the main window.
#pragma once

#include <wx/imaglist.h>
#include <wx/panel.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/skin/skinlistctrl.h"
#include "controls/skin/treemodel.h"
#include "controls/toolkit/mainwindowlink.h"
#include "core/app/commands.h"
#include "mainwnd/panes/itemlistmodel.h"

class CDataStore;

class CMainFrame;

constexpr int IDC_ITEM_LIST = 112;
constexpr int IDC_FAV_LIST = 113;
// The context menus (popups of menu 258).
constexpr int kItemListMenuPopup = 4;
constexpr int kFavListMenuPopup = 6;
// Commands the drops send to the main window: collect the item, save the
// page.

// The pane's captions by mode.
extern const char* const kItemListCaption;
extern const char* const kFavListCaption;

class CItemListPane : public wxPanel,
                      public IItemListHost,
                      public IMainWindowLink,
                      public IListRowSource {
public:
    CItemListPane(wxWindow* parent, CDataStore& store, CMainFrame* frame);
    ~CItemListPane() override;

    CItemListModel& GetModel() { return m_model; }
    const CItemListModel& GetModel() const { return m_model; }
    CSkinListCtrl* GetItemList() const { return m_itemList; }
    CSkinListCtrl* GetFavList() const { return m_favList; }
    // The list of the mode on show.
    CSkinListCtrl* GetShownList() const;

    // 0 shows the item list, 1 the favourites list, emptied.
    void SetMode(int mode);
    // A feed's items by date group (the selection and the scroll position
    // stay when the same feed is loaded again).
    void LoadFeed(int blogId);
    // A search result (flat): the condition after "where", with its values.
    void LoadSearch(const std::string& where, const CSqlParams& params);
    // The contents of a favourites node.
    void LoadFavList(IFavListRows& source);
    // Empties the item list (the feed on show was deleted).
    void ClearItems();

    int GetSelectedIndex() const;
    int GetRowCount() const;
    // 0 first, 1 previous, 2 next, 3 last row of the shown list; the row is
    // then shown as a click would.
    void MoveSelection(int how);
    void MarkSelectedRead(BOOL read);
    void MarkSelectedImportant(BOOL important);
    // By id, from the page scripting object.
    void SetItemRead(int itemId);
    void SetItemImportant(int itemId);
    void LocateItem(int itemId, BOOL newWindow);
    void DeleteSelected();
    void DeleteGroup();
    void DeleteAll();
    // The group of the selected header row (or of the selected item).
    void ExpandSelectedGroup();
    void CollapseSelectedGroup();
    void CopySelectedUrl();

    // IItemListHost
    BOOL IsHideReadItems() const override;
    void RefreshBlogNode(int blogId, BOOL recount) override;
    bool AskYesNo(const std::string& question) override;
    BOOL ConfirmItemDeletes() const override;
    // IMainWindowLink
    bool TryMainAccelerator(const wxKeyEvent& event) override;
    void SendMainCommand(UINT cmd) override;
    // IListRowSource: the model's rows, for the list of the mode on show.
    std::string GetListCellText(int row, int col) const override;
    int GetListCellImage(int row, int col) const override;
    LPARAM GetListRowData(int row) const override;

    // The shown list shows the model again (after the model was changed
    // from outside the pane).
    void ShowModel();

    // What the favourites pane lends the list: the removal of a history
    // entry of the favourites node on show (TRUE only when it is gone), and
    // the drop of a row at a screen point, which stores the row (a
    // favourite item to be: title and address) in the favourites folder
    // under the point and answers TRUE, or FALSE when no folder is there.
    using HistoryEntryDeleter = std::function<BOOL(const std::string& address)>;
    using FavouritesDrop = std::function<BOOL(const wxPoint& screen, const CListRow& row)>;
    void SetHistoryEntryDeleter(HistoryEntryDeleter deleter) {
        m_deleteHistory = std::move(deleter);
    }
    void SetFavouritesDrop(FavouritesDrop drop) { m_favouritesDrop = std::move(drop); }
    BOOL DeleteHistoryEntry(const std::string& address) override;
    // The row a drag carries: id 0, the title and the address of the row.
    CListRow MakeDraggedRow(int row) const;
    // The folder of favourite items of the favourites tree under the screen
    // point ("日记收藏夹" or one of its folders), or 0. The tree is the
    // frame's favourites pane's, found by pointer.
    HTREEITEM FavouritesFolderAt(const wxPoint& screen) const;

private:
    CSkinListCtrl* MakeList(int id, int popup);
    void SetupItemList();
    void SetupFavList();
    void MakeImages();
    // The shown list from the model: every row when the rows moved, else the
    // rows that changed. The selection is kept by item, header or row.
    void Sync();
    void SyncChanged();
    std::vector<int> SelectedRows() const;
    // The keys of the selected rows (item id, header's group as -1 - index),
    // to select them again after a reload; taken from the rows as the list
    // last showed them, since the model may have changed since.
    std::vector<long> SelectionKeys() const;
    void Reselect(const std::vector<long>& keys);
    int SelectedGroup() const;
    void LayoutList();

    void OnRowSelected(wxListEvent& e);
    void OnRowActivated(wxListEvent& e);
    void OnListKey(wxListEvent& e);
    void OnColumnClick(wxListEvent& e);
    // Selecting a row: an item is shown in the reading view and marked
    // read; a favourites row opens its page.
    void ShowRow(int row);
    void ShowFavRow(int row);
    // While rows are dragged: a folder of favourite items under the pointer
    // is drop-highlighted in the favourites tree and the cursor is the
    // arrow; anywhere else the highlight goes and the cursor says no.
    void OnDragOver(CSkinListCtrl* list, int flags, int x, int y);
    void ClearDropHighlight();
    // Files the row in the favourites folder (without a lent drop): TRUE
    // when it was stored; the folder is then selected, which shows it.
    BOOL DropOnFavouritesFolder(HTREEITEM folder, int row);
    void OnDrop(CSkinListCtrl* list, int flags, int x, int y);
    void OnRightDrop(CSkinListCtrl* list, int flags, int x, int y);

    CDataStore& m_store;
    CMainFrame* m_frame;
    CItemListModel m_model;
    CSkinListCtrl* m_itemList = nullptr;
    CSkinListCtrl* m_favList = nullptr;
    wxImageList m_itemImages;
    wxImageList m_favImages;
    unsigned m_shownSerial = ~0u;
    // The key of each item-list row as last shown (see SelectionKeys).
    std::vector<long> m_shownKeys;
    HistoryEntryDeleter m_deleteHistory;
    FavouritesDrop m_favouritesDrop;
};
