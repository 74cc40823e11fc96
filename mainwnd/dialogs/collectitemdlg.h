// The collect-item dialog: files the selected row of the item list (an item,
// or a row of the favourites list) as a favourite item in a folder of the
// user's favourites, picked in a tree combo. A favourite item of the same
// address is moved there under the new title instead of doubled.
#pragma once

#include <string>

#include "controls/buttons/flatbutton.h"
#include "controls/edits/iconedit.h"
#include "controls/markup/htmlstatic.h"
#include "controls/skin/skindialog.h"
#include "controls/skin/treecombobox.h"
#include "core/storage/records.h"

class CDataStore;

constexpr UINT IDD_COLLECT_ITEM = 163;
constexpr int IDC_COLLECT_TITLE = 1000;
constexpr int IDC_COLLECT_PROMPT = 1001;
constexpr int IDC_COLLECT_FOLDER = 1046;

extern const char* const kEmptyCollectTitleMessage;
extern const char* const kCollectFailedMessage;

class CCollectItemDlg : public CSkinDialog {
public:
    // The row to file: its title and address (both may be empty when
    // nothing was selected); caption: of the dialog's message boxes
    // (CAppContext::strCaption).
    CCollectItemDlg(wxWindow* parent, CDataStore& store, const std::string& title,
                    const std::string& url, std::string caption = {});

    BOOL OnInitDialog() override;
    // The trimmed title (blank: a message, the dialog stays) is stored with
    // the address in the picked folder; a store that fails is told and the
    // dialog stays, so nothing typed is lost.
    void OnOK() override;

    CIconEdit* GetTitleEdit() const { return m_edit; }
    CTreeComboBox* GetFolderBox() const { return m_folder; }
    CFlatButton* GetCollectButton() const { return m_ok; }
    // The favourite item as stored last (id 0 until then).
    const CListRow& GetItem() const { return m_item; }

private:
    CDataStore& m_store;
    CIconEdit* m_edit = nullptr;
    CTreeComboBox* m_folder = nullptr;
    CHtmlStatic* m_prompt = nullptr;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_cancel = nullptr;
    std::string m_title;
    std::string m_caption;
    CListRow m_item;
};

// Runs the dialog modally (no parent: it centres on the screen); its answer,
// wxID_OK once the item was stored.
int RunCollectItemDialog(CDataStore& store, wxWindow* parent, const std::string& title,
                         const std::string& url);
