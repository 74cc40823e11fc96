// The save-page dialog: saves the page of the active reading window, or the
// selected item's page, as a web archive (.mht) in a folder of the user's
// choice, and records the file on the favourite items of that address.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/buttons/flatbutton.h"
#include "controls/edits/iconedit.h"
#include "controls/markup/htmlstatic.h"
#include "controls/pictures/gifanimator.h"
#include "controls/skin/skindialog.h"
#include "core/settings/settings.h"

class CDataStore;

class wxTextCtrl;

constexpr UINT IDD_SAVE_ITEM_PAGE = 164;
constexpr int IDC_SAVE_TITLE = 1000;
constexpr int IDC_SAVE_PROMPT = 1001;
constexpr int IDC_SAVE_FOLDER = 1055;
constexpr int IDC_SAVE_BROWSE = 1056;
constexpr int IDC_SAVE_HINT1 = 1058;
constexpr int IDC_SAVE_HINT2 = 1059;
constexpr int IDC_SAVE_FOLDER_LABEL = 1062;

// What the frame knows when the dialog opens.
struct CSavePageSource {
    // The active reading window, when there is one.
    bool hasView = false;
    std::string viewTitle;
    std::string viewUrl;
    // The item list's selected row (title and link), when one is selected.
    bool hasSelection = false;
    std::string rowTitle;
    std::string rowLink;
};

// The page to save: the active view's, unless there is none, it shows one of
// the program's own pages (told by its address, not by its title, which any
// web page can copy) or a blank page: then the selected row's, when there
// is one. Without either, an empty title and "about:blank".
void ChooseSavePage(const CSavePageSource& source, std::string* title, std::string* url);

// Asks for a folder: the system's folder dialog with that title, starting at
// start. True with the chosen folder when the user confirms.
using CFolderChooser = std::function<bool(wxWindow* parent, const std::string& title,
                                          const std::string& start, std::string& chosen)>;
// Another chooser (tests); empty gives the system's back.
void SetFolderChooser(CFolderChooser chooser);

class CSaveItemPageDlg : public CSkinDialog {
public:
    // caption: of the dialog's message boxes (CAppContext::strCaption).
    CSaveItemPageDlg(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                     const CSavePageSource& source, std::string caption = {});
    ~CSaveItemPageDlg() override;

    BOOL OnInitDialog() override;
    void OnBrowse();
    // The save button: fetches and writes the archive on a worker thread
    // under the busy strip; "保存成功!" closes, "保存出错!" stays open.
    void OnOK() override;
    void OnDestroy();

    const std::string& GetPageUrl() const { return m_strUrl; }
    // The archive written last; empty before one is.
    const std::string& GetSavedPath() const { return m_strSaved; }
    CIconEdit* GetTitleEdit() const { return m_title; }
    wxTextCtrl* GetFolderEdit() const { return m_folder; }
    CFlatButton* GetSaveButton() const { return m_ok; }
    BOOL IsAnimationLoaded() const { return m_bAnimationLoaded; }

private:
    CDataStore& m_store;
    const CProgramSettings& m_settings;
    const std::string m_caption;
    CIconEdit* m_title = nullptr;
    wxTextCtrl* m_folder = nullptr;
    CFlatButton* m_browse = nullptr;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_cancel = nullptr;
    CHtmlStatic* m_prompt = nullptr;
    CHtmlStatic* m_folderLabel = nullptr;
    CHtmlStatic* m_hint1 = nullptr;
    CHtmlStatic* m_hint2 = nullptr;
    std::string m_strTitle;
    std::string m_strUrl = "about:blank";
    std::string m_strSaved;
    std::unique_ptr<CGifAnimator> m_pAnimation;
    BOOL m_bAnimationLoaded = FALSE;
};
