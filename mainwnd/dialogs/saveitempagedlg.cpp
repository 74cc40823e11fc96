/*
 * Lets the user name a page and pick a folder, then writes the page there as a web archive and
 * records its path in the store. ChooseSavePage settles the title and address in the constructor;
 * OnInitDialog fills the controls from that title and the settings. OnOK reads title and folder
 * back from the controls, but takes the address from m_strUrl, which no control shows. A failed
 * save leaves the dialog open for another try. The busy animation lives from OnInitDialog to
 * OnDestroy, and its use depends on m_bAnimationLoaded.
 */
#include "mainwnd/dialogs/saveitempagedlg.h"

#include <wx/dirdlg.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <system_error>

#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/toolkit/syncrequest.h"
#include "core/files/filehelpers.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "core/transport/mhtmlwriter.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/dialogs/itemdialogart.h"
#include "mainwnd/reading/readingviewmodel.h"
#include "platform/log.h"

namespace {

// Shared by all instances of the dialog. OnBrowse tests it at each click, so a change takes effect
// at the next one.
CFolderChooser g_saveFolderChooser;

bool SystemSaveFolderChooser(wxWindow* parent, const std::string& title, const std::string& start,
                             std::string& chosen) {
    wxDirDialog dlg(parent, wxString::FromUTF8(title), WxFromUtf8(start),
                    wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    // On cancel chosen stays untouched.
    if (dlg.ShowModal() != wxID_OK) return false;
    chosen = dlg.GetPath().utf8_string();
    return true;
}

const wxPoint kSaveStripAt(1, 168);
// wxRect built from two corners includes both of them, so this is 301 pixels wide and 10 high,
// starting where the strip is placed.
const wxRect kSaveStripArea(wxPoint(1, 168), wxPoint(301, 177));

void NotifySave(const std::string& caption, const std::string& text) {
    AppMessageBox(text, caption, wxOK);
}

std::string SaveBlueLabel(const char* text) {
    return std::string("<font size=\"0\" face=\"宋体\" color=\"blue\">") + text + "</font>";
}

std::string SaveGrayLabel(const char* text) {
    return std::string("<font size=\"0\" face=\"宋体\" color=\"Gray\">") + text + "</font>";
}

bool IsProgramPageUrl(const std::string& url) {
    // The colon is part of the comparison, so a longer scheme with the same beginning does not
    // match. An address shorter than the prefix, even an empty one, compares unequal without
    // throwing.
    const std::string prefix = std::string(kProgramPageScheme) + ":";
    return url.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void ChooseSavePage(const CSavePageSource& source, std::string* title, std::string* url) {
    std::string t, u = "about:blank";
    if (source.hasView) {
        t = source.viewTitle;
        u = source.viewUrl.empty() ? "about:blank" : source.viewUrl;
    }
    // useRow alone changes nothing: with no row selected, a view on about:blank keeps its own
    // title and address.
    const bool useRow = !source.hasView || IsProgramPageUrl(u) || u == "about:blank";
    if (useRow && source.hasSelection) {
        t = source.rowTitle;
        // An empty link is passed on as it is, unlike an empty view address, which became
        // about:blank above.
        u = source.rowLink;
    }
    // Either pointer may be null when the caller wants only the other value.
    if (title) *title = t;
    if (url) *url = u;
}

void SetFolderChooser(CFolderChooser chooser) {
    g_saveFolderChooser = std::move(chooser);
}

CSaveItemPageDlg::CSaveItemPageDlg(wxWindow* parent, CDataStore& store,
                                   const CProgramSettings& settings, const CSavePageSource& source,
                                   std::string caption)
    : CSkinDialog(IDD_SAVE_ITEM_PAGE, parent),
      m_store(store),
      m_settings(settings),
      m_caption(std::move(caption)) {
    RegisterItemDialogArt();
    ChooseSavePage(source, &m_strTitle, &m_strUrl);
    auto at = [this](int x, int y, int cx, int cy) { return DialogRect(x, y, cx, cy); };
    m_title = new CIconEdit(this, IDC_SAVE_TITLE, at(14, 56, 133, 12).GetPosition(),
                            at(14, 56, 133, 12).GetSize());
    m_ok = new CFlatButton(this, wxID_OK, wxString::FromUTF8("保存"),
                           at(40, 115, 37, 12).GetPosition(), at(40, 115, 37, 12).GetSize());
    m_cancel = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"),
                               at(103, 115, 37, 12).GetPosition(), at(103, 115, 37, 12).GetSize());
    m_prompt = new CHtmlStatic(this, IDC_SAVE_PROMPT, at(14, 43, 151, 9).GetPosition(),
                               at(14, 43, 151, 9).GetSize());
    m_folder = new wxTextCtrl(this, IDC_SAVE_FOLDER, wxEmptyString,
                              at(14, 87, 133, 12).GetPosition(), at(14, 87, 133, 12).GetSize());
    m_browse = new CFlatButton(this, IDC_SAVE_BROWSE, "...", at(151, 87, 17, 12).GetPosition(),
                               at(151, 87, 17, 12).GetSize());
    m_folderLabel = new CHtmlStatic(this, IDC_SAVE_FOLDER_LABEL, at(14, 75, 40, 9).GetPosition(),
                                    at(14, 75, 40, 9).GetSize());
    // The hint stands under the skin's title band, which reaches 4 dialog
    // units further down than the template's 16: there its first line
    // would be cut by the band.
    m_hint1 = new CHtmlStatic(this, IDC_SAVE_HINT1, at(15, 20, 154, 9).GetPosition(),
                              at(15, 20, 154, 9).GetSize());
    m_hint2 = new CHtmlStatic(this, IDC_SAVE_HINT2, at(15, 30, 156, 9).GetPosition(),
                              at(15, 30, 156, 9).GetSize());
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_SAVE_BROWSE);
}

CSaveItemPageDlg::~CSaveItemPageDlg() {
    // OnDestroy may have run before; its null test then makes this call do nothing.
    OnDestroy();
}

BOOL CSaveItemPageDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetUpCaption("<b><font size=\"+2\" face=\"宋体\" color=\"green\">日记保存</font></b>");
    m_title->SetEditBitmap(IDB_SAVE_EDIT_BADGE);
    m_title->SetFont(GetFont());
    m_folder->SetFont(GetFont());
    m_prompt->SetText(SaveBlueLabel("请输入您要保存的日记标题："));
    m_folderLabel->SetText(SaveBlueLabel("收藏目录:"));
    m_hint1->SetText(SaveGrayLabel("提示：如果用IE打开保存后的文件是空白,请"));
    m_hint2->SetText(SaveGrayLabel("&nbsp;&nbsp;选择IE菜单:查看->编码->Unicode(UTF-8)"));
    for (CHtmlStatic* label : {m_prompt, m_folderLabel, m_hint1, m_hint2}) {
        // A press on a label drags the dialog.
        label->SetNotify(false);
        label->SetTransparent(TRUE);
    }
    // ChangeValue sets the text without sending a text event, which SetValue would do.
    m_folder->ChangeValue(WxFromUtf8(m_settings.Base().FAVPATH));
    m_browse->SetTransparent(FALSE);
    m_ok->LoadIcons(IDI_FLAT_OK, 16, 16);
    m_ok->SetTransparent(FALSE);
    m_cancel->LoadIcons(IDI_FLAT_CANCEL, 16, 16);
    m_cancel->SetTransparent(FALSE);

    m_pAnimation = std::make_unique<CGifAnimator>();
    m_pAnimation->Init(this);
    // A strip that does not load is no reason to stop: OnOK then runs the request with a null
    // animator.
    m_bAnimationLoaded = m_pAnimation->LoadGifResource(IDR_GIF_BUSY_STRIP);

    std::string name = m_strTitle;
    // The suggestion is cleaned here so that the user sees a usable file name; OnOK cleans again
    // because the text can be edited.
    CleanFileName(name);
    m_title->SetValue(WxFromUtf8(name));
    m_title->SetFocus();
    return TRUE;
}

void CSaveItemPageDlg::OnBrowse() {
    const std::string start = Trim(m_folder->GetValue().utf8_string());
    std::string chosen;
    const bool confirmed =
        g_saveFolderChooser ? g_saveFolderChooser(this, "选择保存网页的目录：", start, chosen)
                            : SystemSaveFolderChooser(this, "选择保存网页的目录：", start, chosen);
    // A confirmed but empty answer keeps the folder already in the box.
    if (confirmed && !chosen.empty()) m_folder->ChangeValue(WxFromUtf8(chosen));
}

void CSaveItemPageDlg::OnOK() {
    // The title is used in two forms: subject goes into the archive as typed, while the trimmed
    // and cleaned name serves only for the path.
    const std::string subject = m_title->GetValue().utf8_string();
    std::string name = Trim(subject);
    CleanFileName(name);
    // Tested after cleaning, so a title of which nothing is left is refused as well as a blank
    // one.
    if (name.empty()) {
        NotifySave(m_caption, "请输入您要保存的日记文件的名称!");
        m_title->SetFocus();
        return;
    }
    std::string folder = Trim(m_folder->GetValue().utf8_string());
    if (folder.empty()) folder = m_settings.Base().FAVPATH;
    // "/home/a/pages" becomes "/home/a/pages/". The emptiness test must come first, since back()
    // on an empty string is undefined.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::error_code ec;
    // The error_code overload reports a failure without throwing, and a folder that exists already
    // is no error.
    std::filesystem::create_directories(folder, ec);
    const std::string path = MakeWebArchivePath(folder, name);
    // Only web pages are archived: a feed's link can name anything.
    BOOL written = FALSE;
    // When either test fails, written stays FALSE and the user gets the error message without a
    // request being made.
    if (IsWebArchiveAddress(m_strUrl) && !path.empty()) {
        if (m_bAnimationLoaded) m_pAnimation->SetPosition(kSaveStripAt.x, kSaveStripAt.y);
        const std::string url = m_strUrl;
        // The worker's lambda copies this shared pointer and the strings, so the transport stays
        // alive for the request even if the settings are given another one.
        const std::shared_ptr<const CHttpNetwork> network = m_settings.Network().transport;
        written = RunSyncRequest<BOOL>(
            this, m_bAnimationLoaded ? m_pAnimation.get() : nullptr,
            [network, url, subject, path] { return SaveWebArchive(*network, url, subject, path); },
            FALSE);
        if (m_bAnimationLoaded) RefreshRect(kSaveStripArea, true);
    }
    if (!written) {
        NotifySave(m_caption, "保存出错!");
        return;
    }
    // Set only past the failure exit, so a failed attempt leaves the saved path as it was.
    m_strSaved = path;
    // The page is saved; only the favourite's link to it is missing.
    if (!m_store.SetFavItemSaveUrl(m_strUrl, path))
        LogError("the saved page of a favourite could not be recorded");
    NotifySave(m_caption, "保存成功!");
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

void CSaveItemPageDlg::OnDestroy() {
    if (!m_pAnimation) return;
    // Init gave the animator this window, so it is stopped before it is freed and while the window
    // still exists.
    if (m_bAnimationLoaded) m_pAnimation->Stop();
    m_pAnimation.reset();
    m_bAnimationLoaded = FALSE;
}
