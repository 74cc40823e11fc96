// The blog channel pane: the window of docking pane ID_VIEW_BLOG_PANE that hosts the
// skinned tree (control 110) of the blog tree, with its images, context
// menu (popup 5 of menu 258) and dragging, and routes the tree's
// notifications to the headless CBlogTreeModel. Selecting a feed shows its
// items; questions go to message boxes over the main window.
#pragma once

#include <wx/imaglist.h>
#include <wx/panel.h>

#include <memory>

#include "controls/skin/skintreectrl.h"
#include "controls/toolkit/mainwindowlink.h"
#include "core/app/commands.h"
#include "mainwnd/panes/blogtreemodel.h"

class CDataStore;

class CMainFrame;

constexpr int IDC_BLOG_TREE = 110;

class CBlogChannelPane : public wxPanel,
                         public IBlogTreeHost,
                         public IBlogTreePrompt,
                         public IMainWindowLink {
public:
    // Creates the tree and builds it from the database.
    CBlogChannelPane(wxWindow* parent, CDataStore& store, CMainFrame* frame);
    ~CBlogChannelPane() override;

    CSkinTreeCtrl* GetTree() const { return m_tree; }
    CBlogTreeModel& GetModel() { return *m_model; }

    // The commands of the frame that work on the tree.
    void OnDeleteBlog();
    void OnMarkAllRead();
    void OnDeleteReadItems();
    // Selects the item and scrolls it into view without the selection
    // loading its items: the item list keeps what it shows.
    void MarkTreeItem(HTREEITEM item);

    // IBlogTreeHost
    void SelectTreeItem(HTREEITEM item) override;
    void ExpandTreeItem(HTREEITEM item) override;
    void DeleteTreeItem(HTREEITEM item) override;
    void TreeChanged() override;
    void ShowFeedItems(int feedId) override;
    void ReloadFeedItems(int feedId) override;
    void ClearFeedItems() override;
    // IBlogTreePrompt
    bool AskYesNo(const std::string& question) override;
    // IMainWindowLink
    bool TryMainAccelerator(const wxKeyEvent& event) override;
    void SendMainCommand(UINT cmd) override;

private:
    void MakeImages();
    // The tree and its skinned bars over the pane's client area.
    void LayoutTree();

    CDataStore& m_store;
    CMainFrame* m_frame;
    CSkinTreeCtrl* m_tree = nullptr;
    wxImageList m_images;
    std::unique_ptr<CBlogTreeModel> m_model;
    bool m_marking = false;
};
