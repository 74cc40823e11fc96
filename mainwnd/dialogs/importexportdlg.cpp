/*
 * Runs the import and export dialogs for both kinds of file. The constructor places the controls,
 * OnInitDialog gives them their looks and loads the busy strip, OnBrowse fills the path box, and
 * OnOK hands the path to RunFileExchange. Kind and direction are fixed at construction, and the
 * texts, badges and choice of file dialog follow from them. Success closes the dialog with
 * wxID_OK; an empty path or a failure leaves it open for another try. The strip is optional:
 * m_bAnimationLoaded is tested before it is moved, played or stopped.
 */
#include "mainwnd/dialogs/importexportdlg.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

#include <optional>

#include "controls/markup/wxtext.h"
#include "controls/toolkit/syncrequest.h"
#include "core/text/texthelpers.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/dialogs/exchangeart.h"

namespace {

bool SystemFileChooser(wxWindow* parent, bool save, const std::string& defaultPath,
                       const std::string& filter, std::string& chosen) {
    // Split so that the system dialog opens in the default folder with the default name filled in.
    const wxFileName start(WxFromUtf8(defaultPath));
    wxFileDialog dlg(
        parent, wxEmptyString, start.GetPath(), start.GetFullName(), wxString::FromUTF8(filter),
        save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST));
    // A cancelled dialog leaves chosen untouched.
    if (dlg.ShowModal() != wxID_OK) return false;
    chosen = dlg.GetPath().utf8_string();
    return true;
}

// Where the busy strip plays, and the area repainted after it.
const wxPoint kStripAt(1, 168);
// wxRect counts both corner points as inside, which makes this 301 by 10 pixels.
const wxRect kStripArea(wxPoint(1, 168), wxPoint(301, 177));

void Notify(const std::string& caption, const std::string& text) {
    AppMessageBox(text, caption, wxOK);
}

}  // namespace

bool ChooseFile(const CFileChooser& chooser, wxWindow* parent, bool save,
                const std::string& defaultPath, const std::string& filter, std::string& chosen) {
    return chooser ? chooser(parent, save, defaultPath, filter, chosen)
                   : SystemFileChooser(parent, save, defaultPath, filter, chosen);
}

CFileExchangeDlg::CFileExchangeDlg(UINT templateId, EFileExchange kind, wxWindow* parent,
                                   CDataStore& store, int exportFlag, CFileExchangeContext context)
    : CSkinDialog(templateId, parent),
      m_store(store),
      m_nExport(exportFlag),
      m_kind(kind),
      m_texts(GetFileExchangeTexts(kind, exportFlag)),
      m_context(std::move(context)) {
    RegisterExchangeDialogArt();
    // The template's controls; their looks are set in OnInitDialog.
    m_edit = new CIconEdit(this, IDC_EXCHANGE_PATH, DialogRect(14, 49, 133, 12).GetPosition(),
                           DialogRect(14, 49, 133, 12).GetSize());
    // Only a starting label: OnInitDialog replaces it with the okButton text, "导出" for an export.
    m_ok = new CFlatButton(this, wxID_OK, wxString::FromUTF8("导入"),
                           DialogRect(40, 115, 37, 12).GetPosition(),
                           DialogRect(40, 115, 37, 12).GetSize());
    m_cancel = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"),
                               DialogRect(103, 115, 37, 12).GetPosition(),
                               DialogRect(103, 115, 37, 12).GetSize());
    const wxRect label = DialogRect(14, 30, 109, 9);
    m_label = new CHtmlStatic(this, IDC_EXCHANGE_LABEL, label.GetPosition(), label.GetSize());
    const wxRect picture = DialogRect(127, 30, 21, 9);
    m_picture = new CPictureStatic(this, wxID_ANY, picture.GetPosition(), picture.GetSize());
    m_browse =
        new CFlatButton(this, IDC_EXCHANGE_BROWSE, "...", DialogRect(149, 49, 19, 12).GetPosition(),
                        DialogRect(149, 49, 19, 12).GetSize());
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_EXCHANGE_BROWSE);
}

// OnDestroy may have run before; it then returns at its first test. The controls are child
// windows, which wxWidgets deletes with their parent, so nothing here frees them.
CFileExchangeDlg::~CFileExchangeDlg() {
    OnDestroy();
}

BOOL CFileExchangeDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetUpCaption(m_texts.caption);
    m_edit->SetEditBitmap(m_kind == EFileExchange::Opml ? IDB_OPML_EDIT_BADGE : IDB_FAV_EDIT_STAR);
    m_edit->SetFont(GetFont());
    m_picture->m_bTransparent = TRUE;
    m_picture->SetBitmap(m_kind == EFileExchange::Opml ? IDB_OPML_BADGE : IDB_XML_BADGE);
    m_label->SetText(m_texts.label);
    // A press on the hint drags the dialog.
    m_label->SetNotify(false);
    m_ok->SetLabel(wxString::FromUTF8(m_texts.okButton));
    m_ok->LoadIcons(IDI_EXCHANGE_OK, 16, 16);
    m_ok->SetTransparent(FALSE);
    m_cancel->LoadIcons(IDI_EXCHANGE_CANCEL, 16, 16);
    m_cancel->SetTransparent(FALSE);
    m_browse->SetTransparent(FALSE);

    m_pAnimation = std::make_unique<CGifAnimator>();
    m_pAnimation->Init(this);
    // A strip that fails to load does not stop the dialog: the exchange then runs without it.
    m_bAnimationLoaded = m_pAnimation->LoadGifResource(IDR_GIF_BUSY_STRIP);
    m_edit->SetFocus();
    return TRUE;
}

// Starts from the default path at each press, whatever the path box holds.
void CFileExchangeDlg::OnBrowse() {
    const std::string start = DefaultExchangePath(m_kind, m_nExport);
    const bool save = m_nExport != 0;
    std::string chosen;
    const bool confirmed = ChooseFile(m_context.chooser, this, save, start, m_texts.filter, chosen);
    if (!confirmed || chosen.empty()) return;
    // Only a name to be saved is completed, "list" to "list.opml" for instance. An import has to
    // keep the name of the file that was picked.
    if (save) chosen = WithDefaultExtension(chosen, m_texts.extension);
    m_edit->SetValue(WxFromUtf8(chosen));
}

void CFileExchangeDlg::OnOK() {
    // RunFileExchange trims and tests the path as well, but testing here shows the emptyPath
    // message before the strip starts. It also means that a result other than Succeeded further
    // down is a real failure, not an empty path.
    const std::string path = Trim(m_edit->GetValue().utf8_string());
    if (path.empty()) {
        Notify(m_context.caption, m_texts.emptyPath);
        m_edit->SetFocus();
        return;
    }
    // Declared outside the block because the block's end matters: it destroys the busy scope, and
    // so gives input back, before a message box opens.
    EFileExchangeResult result;
    {
        // The exchange reads and writes the database, which belongs to this
        // thread: it runs here, with the strip showing and input held off.
        // An import's file is read on a worker and stored in slices, with
        // the count of what is stored on the hint line meanwhile.
        if (m_bAnimationLoaded) m_pAnimation->SetPosition(kStripAt.x, kStripAt.y);
        CBusyScope busy(this, m_bAnimationLoaded ? m_pAnimation.get() : nullptr,
                        m_kind == EFileExchange::Opml);
        CImportPump pump;
        pump.show = [this](size_t done, size_t total) {
            m_label->SetText(DialogLabelMarkup("正在导入：" + std::to_string(done) + " / " +
                                               std::to_string(total)));
            // Paints the count at once instead of waiting for the next paint event, which may come
            // late while the import is working.
            m_label->Update();
        };
        result = RunFileExchange(m_store, m_kind, m_nExport, path, pump.Runner(), m_context.reload);
        // Puts back the hint that the count has overwritten, as the dialog stays open after a
        // failure.
        m_label->SetText(m_texts.label);
    }
    if (m_bAnimationLoaded) RefreshRect(kStripArea, true);
    if (result == EFileExchangeResult::Succeeded) {
        Notify(m_context.caption, m_texts.success);
        SetReturnCode(wxID_OK);
        EndDialog(wxID_OK);
    } else {
        Notify(m_context.caption, m_texts.failure);
    }
}

// Stops the strip before its animator is freed. The emptied pointer turns a second call, such as
// the destructor's, into a plain return.
void CFileExchangeDlg::OnDestroy() {
    if (!m_pAnimation) return;
    if (m_bAnimationLoaded) m_pAnimation->Stop();
    m_pAnimation.reset();
    m_bAnimationLoaded = FALSE;
}
