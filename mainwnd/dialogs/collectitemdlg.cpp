/*
 * Builds one favourite row from a title, an address and a picked folder, and stores it. The
 * constructor puts the address and the date into m_item and creates the controls, OnInitDialog
 * fills them with the title and the folder tree, and OnOK completes a copy of m_item for the
 * store. The dialog closes with wxID_OK only after the store took the row; the other paths through
 * OnOK leave it open.
 */
#include "mainwnd/dialogs/collectitemdlg.h"

#include <cstdlib>

#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/skin/tagtree.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/dialogs/fileexchange.h"
#include "mainwnd/dialogs/itemdialogart.h"

const char* const kEmptyCollectTitleMessage = "请输入您要收藏的日记标题!";
const char* const kCollectFailedMessage = "收藏日记失败!";

namespace {

// The folder pictures of the favourites tree combo.
constexpr UINT IDB_COLLECT_FOLDER_IMAGES = 229;

}  // namespace

CCollectItemDlg::CCollectItemDlg(wxWindow* parent, CDataStore& store, const std::string& title,
                                 const std::string& url, std::string caption)
    : CSkinDialog(IDD_COLLECT_ITEM, parent),
      m_store(store),
      m_title(title),
      m_caption(std::move(caption)) {
    RegisterItemDialogArt();
    m_item.nFirst = 0;
    m_item.nSecond = 0;
    m_item.strSecond = url;
    // Taken when the dialog is built, so the date passed to the store is that of opening, not of
    // pressing OK.
    m_item.date = CDateTime::Now();
    const wxRect prompt = DialogRect(14, 30, 150, 9);
    m_prompt = new CHtmlStatic(this, IDC_COLLECT_PROMPT, prompt.GetPosition(), prompt.GetSize());
    const wxRect edit = DialogRect(14, 47, 154, 12);
    m_edit = new CIconEdit(this, IDC_COLLECT_TITLE, edit.GetPosition(), edit.GetSize());
    const wxRect box = DialogRect(14, 71, 154, 13);
    m_folder = new CTreeComboBox(this, IDC_COLLECT_FOLDER, box.GetPosition(), box.GetSize());
    const wxRect ok = DialogRect(40, 115, 37, 12), cancel = DialogRect(103, 115, 37, 12);
    m_ok = new CFlatButton(this, wxID_OK, WxFromUtf8("收藏"), ok.GetPosition(), ok.GetSize());
    m_cancel = new CFlatButton(this, wxID_CANCEL, WxFromUtf8("关闭"), cancel.GetPosition(),
                               cancel.GetSize());
}

BOOL CCollectItemDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetUpCaption(DialogCaptionMarkup("收藏日记"));
    m_edit->SetEditBitmap(IDB_COLLECT_EDIT_BADGE);
    m_edit->SetFont(GetFont());
    m_prompt->SetText(DialogLabelMarkup("请输入您要收藏的日记标题："));
    // A press on the prompt drags the dialog.
    m_prompt->SetNotify(false);
    m_ok->LoadIcons(IDI_FLAT_OK, 16, 16);
    m_ok->SetTransparent(FALSE);
    m_cancel->LoadIcons(IDI_FLAT_CANCEL, 16, 16);
    m_cancel->SetTransparent(FALSE);
    // The folders under "日记收藏夹" (id 0), which is chosen to begin with.
    std::string xml;
    m_store.GetFavFolderTreeXml(&xml);
    m_folder->LoadTree(xml, IDB_COLLECT_FOLDER_IMAGES);
    m_folder->AcceptTreeSelection();
    // A row without a title cannot be collected: only "关闭" ends it.
    m_edit->SetValue(WxFromUtf8(m_title));
    // Decided once from the title given, not from later typing: clearing the edit leaves the
    // button enabled, and OnOK then catches the blank text.
    m_ok->Enable(!m_title.empty());
    m_edit->SetFocus();
    return TRUE;
}

void CCollectItemDlg::OnOK() {
    // Holds the disabled state for calls that do not come from a click on the button.
    if (!m_ok->IsEnabled()) return;
    const std::string title = Trim(m_edit->GetValue().utf8_string());
    if (title.empty()) {
        AppMessageBox(kEmptyCollectTitleMessage, m_caption, wxOK);
        m_edit->SetFocus();
        return;
    }
    // The copy takes the edits, so a failed save leaves m_item, and with it GetItem, as it was.
    CListRow row = m_item;
    row.nSecond = 0;
    // The row's id attribute is the folder's number; without a chosen row the folder stays 0, the
    // top one, and atoi also gives 0 for text without a number.
    if (const CTagNode* chosen = m_folder->GetSelectedNode())
        row.nSecond = std::atoi(chosen->GetAttribute("id").c_str());
    row.strFirst = title;
    if (!m_store.SaveFavItem(&row)) {
        AppMessageBox(kCollectFailedMessage, m_caption, wxOK);
        m_edit->SetFocus();
        return;
    }
    m_item = row;
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

int RunCollectItemDialog(CDataStore& store, wxWindow* parent, const std::string& title,
                         const std::string& url) {
    CCollectItemDlg dlg(parent, store, title, url);
    return dlg.ShowModal();
}
