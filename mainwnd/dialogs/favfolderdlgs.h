// The small dialogs of the favourites: the new-folder dialog (a title and
// the parent folder picked in a tree combo), the rename dialog (mode 1 a
// favourites folder, mode 0 a blog group) and the add-to-web-favourites
// dialog (the page's title and a folder of the Favorites folder).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/buttons/flatbutton.h"
#include "controls/edits/iconedit.h"
#include "controls/markup/htmlstatic.h"
#include "controls/skin/skindialog.h"
#include "controls/skin/treecombobox.h"
#include "core/storage/records.h"

class CDataStore;

constexpr UINT IDD_NEW_FAV_FOLDER = 165;
constexpr UINT IDD_RENAME = 279;
constexpr UINT IDD_ADD_WEB_FAVORITE = 168;
constexpr int IDC_NEWFAV_TITLE = 1002;
constexpr int IDC_NEWFAV_PARENT = 1046;
constexpr int IDC_NEWFAV_PROMPT = 1001;
constexpr int IDC_RENAME_EDIT = 1000;
constexpr int IDC_RENAME_LABEL = 1001;

extern const char* const kEmptyFavFolderTitleMessage;
extern const char* const kCreateFavFolderFailedMessage;

class CNewFavFolderDlg : public CSkinDialog {
public:
    // created: told of every folder stored (the favourites tree adds its
    // node); caption: of the dialog's message boxes (CAppContext::strCaption).
    CNewFavFolderDlg(wxWindow* parent, CDataStore& store,
                     std::function<void(const CFavFolderNode&)> created = {},
                     std::string caption = {});

    BOOL OnInitDialog() override;
    // Trimmed title; blank: a message and the dialog stays. A failed insert
    // is reported and the dialog stays, so nothing typed is lost.
    void OnOK() override;

    CIconEdit* GetTitleEdit() const { return m_edit; }
    CTreeComboBox* GetParentBox() const { return m_parent; }
    // The folder stored last (id 0: none).
    const CFavFolderNode& GetCreated() const { return m_created; }

private:
    CDataStore& m_store;
    CIconEdit* m_edit = nullptr;
    CTreeComboBox* m_parent = nullptr;
    CHtmlStatic* m_prompt = nullptr;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_cancel = nullptr;
    std::function<void(const CFavFolderNode&)> m_onCreated;
    std::string m_caption;
    CFavFolderNode m_created;
};

class CRenameDlg : public CSkinDialog {
public:
    // mode 0: a blog group (tbl_Blog), 1: a favourites folder (tbl_Fav).
    CRenameDlg(wxWindow* parent, CDataStore& store, int mode);

    void SetName(int nodeId, const std::string& name);
    using CSkinDialog::SetName;  // the window's name
    // The current name on entry; after OK the stored one.
    const std::string& GetNodeName() const { return m_strName; }

    BOOL OnInitDialog() override;
    // The edit's text trimmed (blank keeps the current name) is stored; the
    // dialog closes with OK whether or not the store took it.
    void OnOK() override;

    CIconEdit* GetEdit() const { return m_edit; }
    int GetMode() const { return m_nMode; }

private:
    CDataStore& m_store;
    int m_nMode;
    int m_nNodeId = 0;
    std::string m_strName;
    CIconEdit* m_edit = nullptr;
    CHtmlStatic* m_label = nullptr;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_cancel = nullptr;
};

class CAddWebFavoriteDlg : public CSkinDialog {
public:
    // favorites: the Favorites folder; caption: of the dialog's message
    // boxes (CAppContext::strCaption).
    CAddWebFavoriteDlg(wxWindow* parent, const std::string& favorites, const std::string& url,
                       const std::string& title, std::string caption = {});

    BOOL OnInitDialog() override;
    // Writes the link into the chosen folder; a failure is reported and the
    // dialog stays.
    void OnOK() override;

    CIconEdit* GetTitleEdit() const { return m_edit; }
    CTreeComboBox* GetFolderBox() const { return m_folder; }
    // The file written (empty until then).
    const std::string& GetWritten() const { return m_written; }

private:
    std::string m_favorites, m_url, m_title, m_written;
    std::string m_caption;
    std::vector<std::string> m_paths;
    CIconEdit* m_edit = nullptr;
    CTreeComboBox* m_folder = nullptr;
    CHtmlStatic* m_prompt = nullptr;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_cancel = nullptr;
};
