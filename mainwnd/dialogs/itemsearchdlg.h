// The item search dialog: title, author and description texts, a range of
// publication days and the unread and important marks. A search that finds
// its answer hands the items to the caller's handler and closes; nothing
// chosen, or a query that fails, keeps the dialog open with a message.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/buttons/flatbutton.h"
#include "controls/buttons/togglebitmapbutton.h"
#include "controls/markup/htmlstatic.h"
#include "controls/pictures/gifanimator.h"
#include "controls/skin/skindialog.h"
#include "core/storage/itemsearch.h"
#include "core/storage/records.h"

class CDataStore;

class wxDatePickerCtrl;
class wxTextCtrl;

constexpr UINT IDD_ITEM_SEARCH = 261;
constexpr int IDC_SEARCH_TITLE = 1007;
constexpr int IDC_SEARCH_AUTHOR = 1078;
constexpr int IDC_SEARCH_DESCRIPTION = 1009;
constexpr int IDC_SEARCH_FROM = 1076;
constexpr int IDC_SEARCH_TO = 1077;
constexpr int IDC_SEARCH_UNREAD = 1044;
constexpr int IDC_SEARCH_IMPORTANT = 1079;

// Gets the found items, newest publication first (the item list shows them
// flat, replacing what it showed).
using CItemSearchResultHandler = std::function<void(std::vector<CBlogItem>& items)>;

class CItemSearchDlg : public CSkinDialog {
public:
    // caption: of the dialog's message boxes (CAppContext::strCaption).
    CItemSearchDlg(wxWindow* parent, CDataStore& store, CItemSearchResultHandler onResult,
                   std::string caption = {});
    ~CItemSearchDlg() override;

    BOOL OnInitDialog() override;
    // The search button.
    void OnOK() override;
    void OnDestroy();

    // What the controls ask for.
    CItemSearchCriteria GetCriteria() const;

    wxTextCtrl* GetTitleEdit() const { return m_title; }
    wxTextCtrl* GetAuthorEdit() const { return m_author; }
    wxTextCtrl* GetDescriptionEdit() const { return m_description; }
    wxDatePickerCtrl* GetFromPicker() const { return m_from; }
    wxDatePickerCtrl* GetToPicker() const { return m_to; }
    CToggleBitmapButton* GetUnreadBox() const { return m_unread; }
    CToggleBitmapButton* GetImportantBox() const { return m_important; }
    CFlatButton* GetSearchButton() const { return m_ok; }
    CFlatButton* GetCloseButton() const { return m_cancel; }
    BOOL IsAnimationLoaded() const { return m_bAnimationLoaded; }

private:
    CDataStore& m_store;
    CItemSearchResultHandler m_onResult;
    std::string m_caption;
    wxTextCtrl* m_title = nullptr;
    wxTextCtrl* m_author = nullptr;
    wxTextCtrl* m_description = nullptr;
    wxDatePickerCtrl* m_from = nullptr;
    wxDatePickerCtrl* m_to = nullptr;
    CToggleBitmapButton* m_unread = nullptr;
    CToggleBitmapButton* m_important = nullptr;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_cancel = nullptr;
    CHtmlStatic* m_labels[5] = {};
    std::unique_ptr<CGifAnimator> m_pAnimation;
    BOOL m_bAnimationLoaded = FALSE;
};

// Runs the search dialog modally (no parent: it centres on the screen). The
// handler is called once, with the items, when a search succeeds; closing
// with "关闭" calls nothing. The dialog's answer (wxID_OK after a search).
int RunItemSearchDialog(CDataStore& store, wxWindow* parent, CItemSearchResultHandler onResult);
