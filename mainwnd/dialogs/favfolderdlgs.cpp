/*
 * Runs three modal dialogs that share their pictures, button set-up and general shape: the
 * constructor creates the controls, OnInitDialog fills them, and OnOK acts on them. The new-folder
 * and rename dialogs write to the data store, while the web one hands a folder path and an address
 * to AddWebFavorite. Creating a folder or a link keeps the dialog open on failure, but renaming
 * closes it either way. The folder trees report a choice through the id attribute of the selected
 * row, a folder number in one dialog and an index into m_paths in the other.
 */
#include "mainwnd/dialogs/favfolderdlgs.h"

#include <wx/msgdlg.h>

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "controls/markup/wxtext.h"
#include "core/app/resourcetable.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/dialogs/exchangeart.h"
#include "mainwnd/dialogs/fileexchange.h"
#include "mainwnd/frame/frameart.h"
#include "mainwnd/reading/webfavoriteadd.h"

const char* const kEmptyFavFolderTitleMessage = "请输入您要新建的日记收藏夹标题!";
const char* const kCreateFavFolderFailedMessage = "创建收藏夹失败!";

namespace {

constexpr UINT IDB_FAV_FOLDER_EDIT = 195;
constexpr UINT IDB_BLOG_GROUP_EDIT = 177;
constexpr UINT IDB_FAV_TREE_COMBO = 229;

// The edit pictures are the program's icons of the same numbers.
void RegisterFavoritesDialogArt() {
    // Every dialog constructor here calls this function, so the flag keeps the registration to one
    // run per program.
    static std::once_flag once;
    std::call_once(once, [] {
        // Brings in the star that the web favourite dialog sets on its edit.
        RegisterExchangeDialogArt();
        std::string_view have;
        // A bitmap already registered under this number wins; otherwise the icon's bytes are
        // registered again under the bitmap type, where SetEditBitmap's number can find them. With
        // neither present nothing is registered.
        if (FindResource(RT_BITMAP, IDB_FAV_FOLDER_EDIT, have)) return;
        std::string_view icon;
        if (FindResource(RT_ICON, IDB_FAV_FOLDER_EDIT, icon))
            RegisterResource(RT_BITMAP, IDB_FAV_FOLDER_EDIT, icon.data(), icon.size());
    });
}

void TellFavDialogUser(const std::string& caption, const std::string& text) {
    AppMessageBox(text, caption, wxOK);
}

void SetUpFavDialogButtons(CFlatButton* ok, CFlatButton* cancel) {
    ok->LoadIcons(176, 16, 16);
    ok->SetTransparent(FALSE);
    cancel->LoadIcons(175, 16, 16);
    cancel->SetTransparent(FALSE);
}

}  // namespace

// ---- New folder ----

CNewFavFolderDlg::CNewFavFolderDlg(wxWindow* parent, CDataStore& store,
                                   std::function<void(const CFavFolderNode&)> created,
                                   std::string caption)
    : CSkinDialog(IDD_NEW_FAV_FOLDER, parent),
      m_store(store),
      m_onCreated(std::move(created)),
      m_caption(std::move(caption)) {
    RegisterFavoritesDialogArt();
    const wxRect prompt = DialogRect(14, 30, 150, 9);
    m_prompt = new CHtmlStatic(this, IDC_NEWFAV_PROMPT, prompt.GetPosition(), prompt.GetSize());
    const wxRect edit = DialogRect(14, 44, 154, 12);
    m_edit = new CIconEdit(this, IDC_NEWFAV_TITLE, edit.GetPosition(), edit.GetSize());
    const wxRect box = DialogRect(14, 66, 154, 13);
    m_parent = new CTreeComboBox(this, IDC_NEWFAV_PARENT, box.GetPosition(), box.GetSize());
    const wxRect ok = DialogRect(40, 115, 37, 12), cancel = DialogRect(103, 115, 37, 12);
    m_ok = new CFlatButton(this, wxID_OK, WxFromUtf8("添加"), ok.GetPosition(), ok.GetSize());
    m_cancel = new CFlatButton(this, wxID_CANCEL, WxFromUtf8("关闭"), cancel.GetPosition(),
                               cancel.GetSize());
}

BOOL CNewFavFolderDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetUpCaption(DialogCaptionMarkup("添加日记收藏夹"), 70);
    m_edit->SetEditBitmap(IDB_FAV_FOLDER_EDIT);
    m_edit->SetFont(GetFont());
    m_prompt->SetText(DialogLabelMarkup("请输入您要新建的日记收藏夹标题："));
    m_prompt->SetNotify(false);
    SetUpFavDialogButtons(m_ok, m_cancel);
    std::string xml;
    // The result is not checked: if the query fails, the tree is loaded from whatever the string
    // holds.
    m_store.GetFavFolderTreeXml(&xml);
    m_parent->LoadTree(xml, IDB_FAV_TREE_COMBO);
    m_parent->AcceptTreeSelection();
    m_edit->SetFocus();
    return TRUE;
}

void CNewFavFolderDlg::OnOK() {
    const std::string title = Trim(m_edit->GetValue().utf8_string());
    if (title.empty()) {
        TellFavDialogUser(m_caption, kEmptyFavFolderTitleMessage);
        m_edit->SetFocus();
        return;
    }
    CFavFolderNode node;
    node.title = title;
    // Overrides the node's default parent with the id of the chosen row: a row with id "12" gives
    // parent 12, and text without a number gives 0.
    if (CTagNode* chosen = m_parent->GetSelectedNode())
        node.parent_id = std::atoi(chosen->GetAttribute("id").c_str());
    // The insert works on the local node, so m_created still names the last folder stored when it
    // fails.
    if (!m_store.InsertFavFolder(&node)) {
        TellFavDialogUser(m_caption, kCreateFavFolderFailedMessage);
        m_edit->SetFocus();
        return;
    }
    // Set before the callback runs, so a listener that asks GetCreated already sees the new
    // folder. The dialog has not yet ended at that point.
    m_created = node;
    // The callback is optional, and calling an empty std::function would throw.
    if (m_onCreated) m_onCreated(node);
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

// ---- Rename ----

CRenameDlg::CRenameDlg(wxWindow* parent, CDataStore& store, int mode)
    : CSkinDialog(IDD_RENAME, parent), m_store(store), m_nMode(mode) {
    RegisterFavoritesDialogArt();
    const wxRect label = DialogRect(14, 34, 150, 9);
    m_label = new CHtmlStatic(this, IDC_RENAME_LABEL, label.GetPosition(), label.GetSize());
    const wxRect edit = DialogRect(14, 52, 154, 12);
    m_edit = new CIconEdit(this, IDC_RENAME_EDIT, edit.GetPosition(), edit.GetSize());
    const wxRect ok = DialogRect(40, 115, 37, 12), cancel = DialogRect(103, 115, 37, 12);
    m_ok = new CFlatButton(this, wxID_OK, WxFromUtf8("更新"), ok.GetPosition(), ok.GetSize());
    m_cancel = new CFlatButton(this, wxID_CANCEL, WxFromUtf8("关闭"), cancel.GetPosition(),
                               cancel.GetSize());
}

// Needed before OK, since the node id is 0 until then and OnOK passes it to the store. The edit
// exists from the constructor on, so this may come before the dialog is shown.
void CRenameDlg::SetName(int nodeId, const std::string& name) {
    m_nNodeId = nodeId;
    m_strName = name;
    m_edit->SetValue(WxFromUtf8(name));
}

BOOL CRenameDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // Mode 0 alone means a blog group; any other value is treated as a favourites folder, here and
    // in OnOK.
    const bool group = m_nMode == 0;
    SetUpCaption(DialogCaptionMarkup(group ? "博客树重命名" : "收藏夹重命名"), 100);
    m_edit->SetEditBitmap(group ? IDB_BLOG_GROUP_EDIT : IDB_FAV_FOLDER_EDIT);
    m_edit->SetFont(GetFont());
    m_label->SetText(
        DialogLabelMarkup(group ? "请输入博客树的新名称：" : "请输入收藏夹的新名称："));
    m_label->SetNotify(false);
    SetUpFavDialogButtons(m_ok, m_cancel);
    // Filled again from m_strName, so text put straight into the edit before this point is
    // replaced, while a name given through SetName survives.
    m_edit->SetValue(WxFromUtf8(m_strName));
    m_edit->SetFocus();
    return TRUE;
}

void CRenameDlg::OnOK() {
    std::string text = Trim(m_edit->GetValue().utf8_string());
    // A blank edit falls back to the current name and is still written: with "News" stored and
    // only spaces typed, "News" is saved again.
    if (text.empty()) text = m_strName;
    const BOOL ok = m_nMode == 0 ? m_store.RenameBlog(text, m_nNodeId)
                                 : m_store.RenameFavFolder(text, m_nNodeId);
    // Changed only on success, so after a failed rename GetNodeName still returns the old name,
    // which is how a caller can tell, as the return code is wxID_OK in both cases.
    if (ok) m_strName = text;
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

// ---- Add to web favourites ----

CAddWebFavoriteDlg::CAddWebFavoriteDlg(wxWindow* parent, const std::string& favorites,
                                       const std::string& url, const std::string& title,
                                       std::string caption)
    : CSkinDialog(IDD_ADD_WEB_FAVORITE, parent),
      m_favorites(favorites),
      m_url(url),
      m_title(title),
      m_caption(std::move(caption)) {
    RegisterFavoritesDialogArt();
    const wxRect prompt = DialogRect(14, 30, 150, 9);
    m_prompt = new CHtmlStatic(this, wxID_ANY, prompt.GetPosition(), prompt.GetSize());
    const wxRect edit = DialogRect(14, 44, 154, 12);
    m_edit = new CIconEdit(this, IDC_NEWFAV_TITLE, edit.GetPosition(), edit.GetSize());
    const wxRect box = DialogRect(14, 66, 154, 13);
    m_folder = new CTreeComboBox(this, IDC_NEWFAV_PARENT, box.GetPosition(), box.GetSize());
    const wxRect ok = DialogRect(40, 115, 37, 12), cancel = DialogRect(103, 115, 37, 12);
    m_ok = new CFlatButton(this, wxID_OK, WxFromUtf8("添加"), ok.GetPosition(), ok.GetSize());
    m_cancel = new CFlatButton(this, wxID_CANCEL, WxFromUtf8("关闭"), cancel.GetPosition(),
                               cancel.GetSize());
}

BOOL CAddWebFavoriteDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetUpCaption(DialogCaptionMarkup("添加到网页收藏夹"), 70);
    m_edit->SetEditBitmap(IDB_FAV_EDIT_STAR);
    m_edit->SetFont(GetFont());
    m_edit->SetValue(WxFromUtf8(m_title));
    m_prompt->SetText(DialogLabelMarkup("请输入网页的标题，并选择收藏的位置："));
    m_prompt->SetNotify(false);
    SetUpFavDialogButtons(m_ok, m_cancel);
    // The call receives m_paths along with the Favorites folder, and OnOK uses the row ids as
    // indexes into that vector. The tree and the vector must therefore come from the same call;
    // reloading or reordering one alone would send links to the wrong folder.
    m_folder->LoadTree(BuildWebFavFolderXml(m_favorites, m_paths), IDB_FAV_TREE_COMBO);
    m_folder->AcceptTreeSelection();
    m_edit->SetFocus();
    return TRUE;
}

void CAddWebFavoriteDlg::OnOK() {
    size_t index = 0;
    // With no row chosen, or an id that is not a number, the index stays or becomes 0.
    if (CTagNode* chosen = m_folder->GetSelectedNode())
        index = static_cast<size_t>(std::strtoul(chosen->GetAttribute("id").c_str(), nullptr, 10));
    // An index past the end falls back to the Favorites folder itself: with three paths, id 2
    // picks m_paths[2] and id 3 picks m_favorites.
    const std::string folder = index < m_paths.size() ? m_paths[index] : m_favorites;
    // The title goes on as typed, neither trimmed nor checked for blank here, unlike in the other
    // two dialogs. On failure the dialog stays open with the title and the folder still set for
    // another try.
    if (!AddWebFavorite(folder, m_edit->GetValue().utf8_string(), m_url, &m_written)) {
        TellFavDialogUser(m_caption, "添加网页收藏失败!");
        return;
    }
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}
