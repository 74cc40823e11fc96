/*
 * Connects the skinned tree window to CFavTreeModel, which decides what the tree holds. A
 * selection event goes to the model, which calls back through ShowFavList, and the list sink gets
 * the node. Changes run the other way: the model asks the pane to select, expand or delete items,
 * then calls TreeChanged for the new layout. The tree window has to exist before the model, which
 * is built on the tree's own CTreeModel.
 */
#include "mainwnd/panes/favoritespane.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>

#include "controls/toolkit/controlevents.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/dialogs/fileexchange.h"
#include "mainwnd/frame/frameart.h"
#include "mainwnd/frame/mainframe.h"

// A picture's position in kIcons is the index the tree items store as their kFavImage value, so a
// new icon must go where its constant points.
wxImageList* MakeFavTreeImages(wxImageList& images) {
    static const UINT kIcons[kFavImageCount] = {239, 195, 192, 238, 194, 296, 297, 298,
                                                299, 185, 314, 315, 318, 317, 319};
    for (UINT id : kIcons) images.Add(ProgramIcon16(id));
    return &images;
}

CFavoritesPane::CFavoritesPane(wxWindow* parent, CDataStore& store, CMainFrame* frame,
                               CFavTreeSources sources)
    : wxPanel(parent, wxID_ANY), m_store(store), m_frame(frame), m_images(16, 16, true) {
    m_tree = new CSkinTreeCtrl(this, IDC_FAV_TREE, wxDefaultPosition, wxDefaultSize,
                               TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS);
    m_tree->SetWindowStyleFlag(m_tree->GetWindowStyleFlag() | wxBORDER_STATIC);
    m_tree->InitSkin();
    m_tree->SetMainWindowLink(this);
    m_tree->m_bDragEnabled = FALSE;
    m_tree->SetContextMenu(258, 7);
    MakeFavTreeImages(m_images);
    m_tree->SetImageList(&m_images);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        LayoutTree();
        e.Skip();
    });
    m_model = std::make_unique<CFavTreeModel>(store, m_tree->GetModel(), *this, *this,
                                              std::move(sources));
    m_tree->Bind(wxEVT_SKINTREE_SEL_CHANGED, [this](wxCommandEvent& e) {
        wxBusyCursor wait;
        m_model->OnSelectionChanged(static_cast<HTREEITEM>(e.GetExtraLong()));
    });
    m_tree->Bind(wxEVT_WM_TREE_ITEM_EXPANDED, [this](wxCommandEvent&) { LayoutTree(); });
    m_tree->Bind(wxEVT_WM_TREE_ITEM_COLLAPSED, [this](wxCommandEvent&) { LayoutTree(); });

    m_model->CreateTree();
    m_tree->m_bContextMenuEnabled = TRUE;
}

// m_images is a member and is destroyed before the base class destroys the child tree window, so
// the tree drops its pointer here first.
CFavoritesPane::~CFavoritesPane() {
    m_tree->SetImageList(nullptr);
}

void CFavoritesPane::LayoutTree() {
    LayoutSkinTreeIn(m_tree, GetClientSize());
}

void CFavoritesPane::DeleteFavFolder() {
    wxBusyCursor wait;
    m_model->DeleteFavFolder();
}

void CFavoritesPane::DeleteWebFavFolder() {
    wxBusyCursor wait;
    m_model->DeleteWebFavFolder();
}

void CFavoritesPane::DeleteHistoryFolder() {
    wxBusyCursor wait;
    m_model->DeleteHistoryFolder();
}

void CFavoritesPane::RefreshHistory() {
    wxBusyCursor wait;
    m_model->ReloadHistory();
}

// An item that is already selected goes straight to the model, so its list is shown again even
// though the selection does not move.
void CFavoritesPane::SelectTreeItem(HTREEITEM item) {
    if (m_tree->GetSelectedItem() == item)
        m_model->OnSelectionChanged(item);
    else
        m_tree->SelectItem(item);
}

void CFavoritesPane::ExpandTreeItem(HTREEITEM item) {
    m_tree->Expand(item, TVE_EXPAND);
}

void CFavoritesPane::DeleteTreeItem(HTREEITEM item) {
    m_tree->DeleteItem(item);
}

void CFavoritesPane::TreeChanged() {
    m_tree->ModelChanged();
    LayoutTree();
}

void CFavoritesPane::ShowFavList(const CFavNodeData& node) {
    if (m_listSink) m_listSink(node);
}

// Any answer other than wxYES counts as no, which makes the model's delete methods stop before
// they change anything.
bool CFavoritesPane::AskYesNo(const std::string& question) {
    return AppMessageBox(question, m_frame ? m_frame->GetMessageCaption() : std::string(),
                         wxYES_NO | wxICON_QUESTION) == wxYES;
}

bool CFavoritesPane::TryMainAccelerator(const wxKeyEvent&) {
    return false;
}

// Without a frame the command is dropped.
void CFavoritesPane::SendMainCommand(UINT cmd) {
    if (m_frame) m_frame->ExecuteCommand(static_cast<int>(cmd));
}
