// The organiser dialogs: a tree with columns of folders and the items in
// them, check boxes on the items, and five buttons that create, delete and
// rename folders (the name edited in place) and move or delete the checked
// items. Every change goes to the store at once; the changed flag tells the
// caller to rebuild what it shows of the store.
//   CFavFolderOrganizerDlg  "日记收藏夹整理": the program's favourites;
//   CBlogTreeOrganizerDlg   "博客树整理": the blog groups and feeds;
//   CWebFavOrganizerDlg     "网页收藏夹整理": the web Favorites folder.
#pragma once

#include <wx/imaglist.h>
#include <wx/menu.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/buttons/flatbutton.h"
#include "controls/buttons/gradientbutton.h"
#include "controls/markup/htmlstatic.h"
#include "controls/skin/skindialog.h"
#include "controls/skin/treelistctrl.h"
#include "mainwnd/dialogs/organizerstore.h"

class CDataStore;

constexpr UINT IDD_BLOG_TREE_ORGANIZER = 324;
constexpr UINT IDD_FAV_FOLDER_ORGANIZER = 325;
constexpr UINT IDD_WEB_FAV_ORGANIZER = 326;
constexpr int IDC_ORGANIZER_TREE = 1109;
constexpr int IDC_ORGANIZER_HINT = 1130;
constexpr int IDC_ORGANIZER_NEW = 1132;
constexpr int IDC_ORGANIZER_RENAME = 1133;
constexpr int IDC_ORGANIZER_DELETE = 1134;
constexpr int IDC_ORGANIZER_MOVE = 1135;
constexpr int IDC_ORGANIZER_DELETE_CHECKED = 1136;

// Images of the organiser's rows.
constexpr int kOrganizerImageRoot = 0;
constexpr int kOrganizerImageFolder = 1;
constexpr int kOrganizerImageFolderSelected = 2;
constexpr int kOrganizerImageItem = 3;

// The id of a move-menu entry in the popup: wx menus take ids below 0x7FFF,
// so the entry of command id 64000 - n is item n + 1.
inline int MoveMenuItemWxId(UINT commandId) {
    return static_cast<int>(kMoveMenuFirstId - commandId) + 1;
}

struct COrganizerTexts {
    std::string caption;  // plain text; put in the caption mark-up
    // The caption of the dialog's message boxes (CAppContext::strCaption).
    std::string boxCaption;
    int captionIndent = 160;
    std::string hint;
    std::string root;
    std::string newFolder;
    std::string buttons[5];  // new, delete, rename, move, delete checked
    struct CColumn {
        std::string title;
        int width = 100;
        int align = 0;  // HDF_ALIGN_*
    };
    std::vector<CColumn> columns;
    std::string createFailed, nothingToMove, nothingToDelete;
    std::string deleteFolderQuestion;  // %s: the folder's title
    std::string deleteItemsQuestion;
    UINT menuIcon = 156;
    // Program icons of the root and the items; 0: the organisers' own
    // pictures (bitmaps 239 and 192).
    UINT rootIcon = 0;
    UINT itemIcon = 0;
    // The blog organiser rebuilds the blog tree once the move menu was
    // shown, whatever was chosen.
    bool changedByMenu = false;
    // Moved and deleted items change what the caller shows.
    bool changedByItems = false;
};

class COrganizerDlg : public CSkinDialog {
public:
    COrganizerDlg(UINT templateId, wxWindow* parent, std::unique_ptr<IOrganizerStore> store,
                  COrganizerTexts texts);
    ~COrganizerDlg() override;

    BOOL OnInitDialog() override;

    void OnNewFolder();
    void OnDeleteFolder();
    void OnRenameFolder();
    void OnMoveChecked();
    void OnDeleteChecked();

    BOOL IsChanged() const { return m_bChanged; }
    IOrganizerStore& GetStore() const { return m_store; }
    CTreeListCtrl* GetTreeList() const { return m_treeList; }
    HTREEITEM GetRoot() const { return m_root; }
    CFlatButton* GetButton(int id) const;
    // The tree item of a folder (0: the root); 0 when it has none.
    HTREEITEM FindFolder(int id) const;

    // Yes/No questions and the move menu go through these, so tests can
    // answer them; by default a message box and the popup menu (which
    // answers with the chosen item's wx id, or wxID_NONE).
    std::function<bool(const std::string&)> m_ask;
    std::function<int(wxMenu&, const wxPoint&)> m_chooseMenu;
    // The texts of the move menu shown last.
    std::vector<CMoveMenuEntry> m_lastMenu;

private:
    class CSink;
    void LoadTree();
    int ImageOf(HTREEITEM item) const;
    void UpdateButtons(HTREEITEM item);
    void DisableButtons();
    void OnEditDone(wxCommandEvent& e);
    void Tell(const std::string& text);
    std::vector<HTREEITEM> CheckedItems() const;

    std::unique_ptr<IOrganizerStore> m_ownStore;
    IOrganizerStore& m_store;
    COrganizerTexts m_texts;
    CTreeListCtrl* m_treeList = nullptr;
    CHtmlStatic* m_hint = nullptr;
    CGradientButton* m_close = nullptr;
    CFlatButton* m_buttons[5] = {};
    wxImageList m_images;
    wxImageList m_states;
    HTREEITEM m_root = 0;
    BOOL m_bChanged = FALSE;
};

class CFavFolderOrganizerDlg : public COrganizerDlg {
public:
    // boxCaption: of the dialog's message boxes (CAppContext::strCaption).
    CFavFolderOrganizerDlg(wxWindow* parent, CDataStore& store, std::string boxCaption = {});
};

class CBlogTreeOrganizerDlg : public COrganizerDlg {
public:
    CBlogTreeOrganizerDlg(wxWindow* parent, CDataStore& store, std::string boxCaption = {});
};

class CWebFavOrganizerDlg : public COrganizerDlg {
public:
    CWebFavOrganizerDlg(wxWindow* parent, const std::string& favorites,
                        std::string boxCaption = {});
};

COrganizerTexts FavOrganizerTexts();
COrganizerTexts BlogOrganizerTexts();
COrganizerTexts WebFavOrganizerTexts();
