// The favourites pane: the window of docking pane ID_VIEW_FAV_PANE ("我的收藏夹") that
// hosts the skinned favourites tree (control 111) with its images and its
// context menu (popup 7 of menu 258), and routes the tree's notices to the
// headless CFavTreeModel. Selecting a node hands it to the list sink (the
// item list pane shows the node's favourites list from
// CFavTreeModel::ListNodeRows); questions go to message boxes over the main
// window.
#pragma once

#include <wx/imaglist.h>
#include <wx/panel.h>

#include <functional>
#include <memory>

#include "controls/skin/skintreectrl.h"
#include "controls/toolkit/mainwindowlink.h"
#include "core/app/commands.h"
#include "mainwnd/panes/favtreemodel.h"

class CDataStore;

class CMainFrame;

constexpr int IDC_FAV_TREE = 111;

class CFavoritesPane : public wxPanel,
                       public IFavTreeHost,
                       public IFavTreePrompt,
                       public IMainWindowLink {
public:
    using ListSink = std::function<void(const CFavNodeData& node)>;

    // Creates the tree and builds every branch.
    CFavoritesPane(wxWindow* parent, CDataStore& store, CMainFrame* frame, CFavTreeSources sources);
    ~CFavoritesPane() override;

    CSkinTreeCtrl* GetTree() const { return m_tree; }
    CFavTreeModel& GetModel() { return *m_model; }
    const CFavTreeModel& GetModel() const { return *m_model; }
    // Who shows the favourites list of a selected node; empty: nobody.
    void SetListSink(ListSink sink) { m_listSink = std::move(sink); }

    // The frame's commands that work on the tree.
    void DeleteFavFolder();
    void DeleteWebFavFolder();
    void DeleteHistoryFolder();
    void RefreshHistory();

    // IFavTreeHost
    void SelectTreeItem(HTREEITEM item) override;
    void ExpandTreeItem(HTREEITEM item) override;
    void DeleteTreeItem(HTREEITEM item) override;
    void TreeChanged() override;
    void ShowFavList(const CFavNodeData& node) override;
    // IFavTreePrompt
    bool AskYesNo(const std::string& question) override;
    // IMainWindowLink
    bool TryMainAccelerator(const wxKeyEvent& event) override;
    void SendMainCommand(UINT cmd) override;

    // The tree and its skinned bars over the pane's client area.
    void LayoutTree();

private:
    void MakeImages();

    CDataStore& m_store;
    CMainFrame* m_frame;
    CSkinTreeCtrl* m_tree = nullptr;
    wxImageList m_images;
    std::unique_ptr<CFavTreeModel> m_model;
    ListSink m_listSink;
};

// The pictures of the tree's images, in image order.
wxImageList* MakeFavTreeImages(wxImageList& images);
