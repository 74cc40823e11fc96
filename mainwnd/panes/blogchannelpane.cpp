#include "mainwnd/panes/blogchannelpane.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>

#include "controls/pictures/resourceimages.h"
#include "controls/toolkit/controlevents.h"
#include "core/settings/settings.h"
#include "feeds/displaystyles.h"
#include "feeds/opmlexchange.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/frame/frameart.h"
#include "mainwnd/frame/mainframe.h"
#include "mainwnd/panes/itemlistpane.h"
#include "mainwnd/reading/quorvelview.h"

namespace {

// A transparent picture for an image the resource library does not have.
wxBitmap BlankIcon() {
    wxImage blank(16, 16, true);
    blank.InitAlpha();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) blank.SetAlpha(x, y, 0);
    return wxBitmap(blank);
}

wxBitmap TreeIcon(UINT id) {
    wxImage image = LoadProgramIcon(id);
    if (!image.IsOk()) return BlankIcon();
    if (image.GetWidth() != 16 || image.GetHeight() != 16)
        image = image.Scale(16, 16, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

}  // namespace

CBlogChannelPane::CBlogChannelPane(wxWindow* parent, CDataStore& store, CMainFrame* frame)
    : wxPanel(parent, wxID_ANY), m_store(store), m_frame(frame), m_images(16, 16, true) {
    m_tree = new CSkinTreeCtrl(this, IDC_BLOG_TREE, wxDefaultPosition, wxDefaultSize,
                               TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS);
    m_tree->SetWindowStyleFlag(m_tree->GetWindowStyleFlag() | wxBORDER_STATIC);
    m_tree->InitSkin();
    m_tree->SetMainWindowLink(this);
    m_tree->m_bContextMenuEnabled = TRUE;
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        LayoutTree();
        e.Skip();
    });

    m_model = std::make_unique<CBlogTreeModel>(store, m_tree->GetModel(), *this, *this,
                                               *frame->GetRefreshQueue());
    MakeImages();
    m_tree->SetImageList(&m_images);

    m_tree->m_bDragEnabled = TRUE;
    m_tree->m_canDragCallback = [this](CSkinTreeCtrl*, HTREEITEM item) {
        return m_model->CanDrag(item) ? 1 : 0;
    };
    m_tree->m_canDropCallback = [this](CSkinTreeCtrl*, HTREEITEM dragged, HTREEITEM target) {
        return m_model->CanDrop(dragged, target) ? 1 : 0;
    };
    m_tree->m_movedCallback = [this](CSkinTreeCtrl*, HTREEITEM source, HTREEITEM item,
                                     HTREEITEM parent) {
        m_model->OnItemMoved(source, item, parent);
    };
    m_tree->Bind(wxEVT_SKINTREE_SEL_CHANGED, [this](wxCommandEvent& e) {
        if (m_marking) {
            m_model->OnSelectionMarked(static_cast<HTREEITEM>(e.GetExtraLong()));
            return;
        }
        wxBusyCursor wait;
        m_model->OnSelectionChanged(static_cast<HTREEITEM>(e.GetExtraLong()));
    });
    // A click on the feed that is selected brings its items back when the
    // list shows something else (a search's result).
    m_tree->Bind(wxEVT_SKINTREE_ITEM_CLICKED, [this](wxCommandEvent& e) {
        const auto item = static_cast<HTREEITEM>(e.GetExtraLong());
        const CBlogNodeData* node = m_model->GetNodeData(item);
        CItemListPane* items = m_frame ? m_frame->GetItemListPane() : nullptr;
        if (!node || node->isGroup || item != m_tree->GetSelectedItem() || !items ||
            items->GetModel().GetShownFeed() == node->blogId)
            return;
        wxBusyCursor wait;
        m_model->OnSelectionChanged(item);
    });
    m_tree->Bind(wxEVT_WM_TREE_ITEM_EXPANDED, [this](wxCommandEvent& e) {
        wxBusyCursor wait;
        m_model->OnItemExpanded(static_cast<HTREEITEM>(e.GetExtraLong()));
        LayoutTree();
    });
    m_tree->Bind(wxEVT_WM_TREE_ITEM_COLLAPSED, [this](wxCommandEvent&) { LayoutTree(); });

    m_model->BuildBlogTree();
    // An OPML import rebuilds the tree from the database.
    SetRebuildBlogTreeHook([this] { m_model->RebuildBlogTree(); });
}

CBlogChannelPane::~CBlogChannelPane() {
    SetRebuildBlogTreeHook({});
    m_tree->SetImageList(nullptr);
}

void CBlogChannelPane::MakeImages() {
    // The owners' pictures first (picture n is image n), then the tree's
    // own five; a picture the resource library lacks keeps its place.
    for (int i = 0; i < kOwnerPictureCount; ++i) {
        if (g_ImageList16 && i < g_ImageList16->GetImageCount())
            m_images.Add(g_ImageList16->GetBitmap(i));
        else
            m_images.Add(BlankIcon());
    }
    m_model->SetImageBase(m_images.GetImageCount());
    for (UINT id : {128u, 237u, 236u, 235u, 180u}) m_images.Add(TreeIcon(id));
}

void CBlogChannelPane::LayoutTree() {
    LayoutSkinTreeIn(m_tree, GetClientSize());
}

void CBlogChannelPane::OnDeleteBlog() {
    wxBusyCursor wait;
    m_model->DeleteSelectedNode();
}

void CBlogChannelPane::OnMarkAllRead() {
    wxBusyCursor wait;
    m_model->MarkNodeItemsRead(m_model->GetSelectedItem());
}

void CBlogChannelPane::OnDeleteReadItems() {
    wxBusyCursor wait;
    m_model->DeleteReadItems(m_model->GetSelectedItem());
}

void CBlogChannelPane::MarkTreeItem(HTREEITEM item) {
    m_marking = true;
    m_tree->SelectItem(item);
    m_marking = false;
    m_tree->EnsureVisible(item);
    LayoutTree();
}

void CBlogChannelPane::SelectTreeItem(HTREEITEM item) {
    if (m_tree->GetSelectedItem() == item)
        m_model->OnSelectionChanged(item);
    else
        m_tree->SelectItem(item);
}

void CBlogChannelPane::ExpandTreeItem(HTREEITEM item) {
    m_tree->Expand(item, TVE_EXPAND);
}

void CBlogChannelPane::DeleteTreeItem(HTREEITEM item) {
    m_tree->DeleteItem(item);
}

void CBlogChannelPane::TreeChanged() {
    m_tree->ModelChanged();
    LayoutTree();
}

void CBlogChannelPane::ShowFeedItems(int feedId) {
    if (!m_frame) return;
    if (CItemListPane* items = m_frame->GetItemListPane()) items->LoadFeed(feedId);
    if (!m_frame->GetSettings().Base().ISSHOWSTYLE) return;
    // The reading view on show (not a new window) shows the feed's items
    // through the selected display style.
    if (CQuorvelView* view = m_frame->GetHtmlView(FALSE)) {
        view->SetContent(feedId, 2);
        view->RenderContent(GetSelectedStyleId(m_store));
    }
}

void CBlogChannelPane::ReloadFeedItems(int feedId) {
    CItemListPane* items = m_frame ? m_frame->GetItemListPane() : nullptr;
    if (items && items->GetModel().GetShownFeed() == feedId) items->LoadFeed(feedId);
}

void CBlogChannelPane::ClearFeedItems() {
    if (CItemListPane* items = m_frame ? m_frame->GetItemListPane() : nullptr) items->ClearItems();
}

bool CBlogChannelPane::AskYesNo(const std::string& question) {
    return AppMessageBox(question, m_frame ? m_frame->GetMessageCaption() : std::string(),
                         wxYES_NO | wxICON_QUESTION) == wxYES;
}

bool CBlogChannelPane::TryMainAccelerator(const wxKeyEvent&) {
    return false;
}

void CBlogChannelPane::SendMainCommand(UINT cmd) {
    if (m_frame) m_frame->ExecuteCommand(static_cast<int>(cmd));
}
