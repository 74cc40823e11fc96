/*
 * Runs the add-blog dialog from the typed address to the stored feed. OnOK normalizes and checks
 * the address and starts a request that answers the window handle; the reply comes back through
 * OnTextMessage, which passes it on only while m_fetching is set. That flag, the timer and the
 * busy bar go up together in OnOK and come down together in StopBusy. The dialog reaches the blog
 * tree only through IBlogTreeUpdates, which CAddBlogRunner implements on top of the main frame.
 */
#include "mainwnd/dialogs/addblogdlg.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

#include <cstdlib>

#include "controls/markup/wxtext.h"
#include "controls/skin/tagtree.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "feeds/asynchttprequest.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/dialogs/exchangeart.h"
#include "mainwnd/dialogs/fileexchange.h"
#include "mainwnd/panes/blogchannelpane.h"

namespace {

constexpr int kBusyTimerId = 0;
constexpr int kBusyTickMs = 100;

// Shared by all instances. While it is set, Tell hands it the text and opens no message box.
std::function<void(const std::string&)> g_messageSink;

// The clipboard's text; empty when it holds none or cannot be opened.
std::string ClipboardText() {
    std::string text;
    // A failed Open returns before Close, as only an opened clipboard has to be closed.
    if (!wxTheClipboard->Open()) return text;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) text = data.GetText().utf8_string();
    }
    wxTheClipboard->Close();
    return text;
}

}  // namespace

// An id that is not a number also gives 0 through atoi, so it ends at the top level like a missing
// selection.
int GetPickedBlogGroup(const CTreeComboBox* picker) {
    const CTagNode* node = picker ? picker->GetSelectedNode() : nullptr;
    return node ? std::atoi(node->GetAttribute("id").c_str()) : 0;
}

void LoadBlogGroupPicker(CDataStore& store, CTreeComboBox* picker) {
    std::string xml;
    store.GetBlogFolderTreeXml(&xml);
    picker->LoadTree(xml, IDB_BLOG_FOLDER_IMAGES);
    picker->AcceptTreeSelection();
}

void CAddBlogDlg::SetMessageSink(std::function<void(const std::string&)> sink) {
    g_messageSink = std::move(sink);
}

CAddBlogDlg::CAddBlogDlg(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                         IBlogTreeUpdates* tree, std::string caption)
    : CSkinDialog(IDD_ADD_BLOG, parent),
      m_store(store),
      m_settings(settings),
      m_caption(std::move(caption)),
      m_tree(tree),
      m_timer(this, kBusyTimerId) {
    RegisterExchangeDialogArt();
    const wxRect edit = DialogRect(14, 46, 144, 12);
    m_edit = new CIconEdit(this, IDC_ADD_BLOG_ADDRESS, edit.GetPosition(), edit.GetSize());
    const wxRect ok = DialogRect(40, 115, 37, 12), cancel = DialogRect(103, 115, 37, 12);
    m_ok =
        new CFlatButton(this, wxID_OK, wxString::FromUTF8("添加"), ok.GetPosition(), ok.GetSize());
    m_cancel = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"), cancel.GetPosition(),
                               cancel.GetSize());
    const wxRect prompt = DialogRect(14, 27, 88, 9);
    m_prompt = new CHtmlStatic(this, IDC_ADD_BLOG_PROMPT, prompt.GetPosition(), prompt.GetSize());
    const wxRect badge = DialogRect(127, 27, 21, 9);
    m_badge = new CPictureStatic(this, wxID_ANY, badge.GetPosition(), badge.GetSize());
    const wxRect picker = DialogRect(15, 73, 144, 13);
    m_picker =
        new CTreeComboBox(this, IDC_BLOG_GROUP_PICKER, picker.GetPosition(), picker.GetSize());
    // Made in two steps: the object first, then its window as a child of the dialog.
    m_busy = new CBusyProgressCtrl(10, 0);
    m_busy->Create(0, DialogRect(15, 98, 143, 8), this, IDC_ADD_BLOG_BUSY);
    Bind(wxEVT_TIMER, &CAddBlogDlg::OnBusyTimer, this, kBusyTimerId);
}

CAddBlogDlg::~CAddBlogDlg() {
    m_timer.Stop();
    // No answer may reach a dialog that is going.
    DetachMessageTarget();
}

BOOL CAddBlogDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetUpCaption(DialogCaptionMarkup(kAddBlogCaption));
    m_edit->SetEditBitmap(IDB_ADD_BLOG_EDIT);
    m_edit->SetFont(GetFont());
    m_prompt->SetText(DialogLabelMarkup(kAddBlogPrompt));
    m_prompt->SetNotify(false);
    m_badge->m_bTransparent = TRUE;
    m_badge->SetBitmap(IDB_ADD_BLOG_BADGE);
    m_ok->LoadIcons(IDI_BLOG_DLG_OK, 16, 16);
    m_ok->SetTransparent(FALSE);
    m_cancel->LoadIcons(IDI_BLOG_DLG_CANCEL, 16, 16);
    m_cancel->SetTransparent(FALSE);
    LoadBlogGroupPicker(m_store, m_picker);
    m_busy->Hide();
    // The preset address, else the first web address on the clipboard as
    // it is written (addresses may tell letter case apart).
    const std::string address =
        !m_strPreset.empty() ? m_strPreset : ClipboardFeedAddress(ClipboardText());
    m_edit->SetValue(WxFromUtf8(address));
    m_edit->SetFocus();
    m_edit->GetEdit()->SetInsertionPointEnd();
    AttachMessageTarget(this);
    return TRUE;
}

// Callers run StopBusy first, so the bar is not still running behind the message box.
void CAddBlogDlg::Tell(EAddBlogOutcome outcome) {
    const std::string text = AddBlogMessage(outcome);
    if (g_messageSink)
        g_messageSink(text);
    else
        AppMessageBox(text, m_caption, wxOK);
}

// Clearing m_fetching also makes OnTextMessage drop an answer still under way and lets OnOK start
// again. The add button is left to the callers, since only those that keep the dialog open enable
// it.
void CAddBlogDlg::StopBusy() {
    m_timer.Stop();
    m_busy->Hide();
    m_fetching = false;
}

void CAddBlogDlg::OnOK() {
    // One download at a time: a second OK would overwrite m_strAdding, which must keep naming the
    // address the pending reply belongs to.
    if (m_fetching) return;
    m_ok->Enable(false);
    wxBusyCursor wait;
    m_busy->Show();
    m_busy->Reset();
    m_timer.Start(kBusyTickMs);
    m_fetching = true;
    // One form of the address is checked, downloaded and stored, so the
    // feed is refreshed later from the address that was found to work.
    m_strAdding = NormalizeFeedAddress(m_edit->GetValue().utf8_string());
    BOOL exists = FALSE;
    // Both parts count: a lookup that fails is treated as "not stored" and the download goes
    // ahead.
    if (m_store.FindBlogByXmlUrl(m_strAdding, &exists) && exists) {
        StopBusy();
        m_ok->Enable(true);
        Tell(EAddBlogOutcome::kDuplicate);
        return;
    }
    // Only web addresses: the transfer layer would read local files too.
    const HWND self = GetSafeHwnd();
    if (!IsDownloadableFeedAddress(m_strAdding) || !self) {
        OnRequestFailed();
        return;
    }
    const CNetworkSettings net = m_settings.Network();
    CAsyncHttpRequest request;
    // The request object ends with this method, while the button stays disabled and the bar keeps
    // running until the answer arrives as a text message.
    request.Get(net.transport, self, 0, m_strAdding, net.ISPROXY, net.PROXYNAME, net.PROXYPWD);
}

// The busy state and the message route are both ended before the base class closes the dialog, so
// a late answer finds no way in.
void CAddBlogDlg::OnCancel() {
    StopBusy();
    DetachMessageTarget();
    CSkinDialog::OnCancel();
}

// The bar shows activity, not progress: it steps on every tick until its position reaches the
// width of the range, then starts again at 0.
void CAddBlogDlg::OnBusyTimer(wxTimerEvent&) {
    int lower = 0, upper = 0;
    m_busy->GetRange(lower, upper);
    if (m_busy->GetPos() < upper - lower) {
        m_busy->Step();
    } else {
        m_busy->SetPos(0);
        m_busy->Refresh(false);
    }
}

LRESULT CAddBlogDlg::OnMessage(UINT, WPARAM, LPARAM) {
    return 0;
}

// No request number is compared, because m_fetching allows just one request at a time.
LRESULT CAddBlogDlg::OnTextMessage(UINT msg, WPARAM, const std::string& text) {
    if (msg == WM_ASYNC_REQUEST_DONE && m_fetching) OnRequestDone(text);
    if (msg == WM_ASYNC_REQUEST_FAILED && m_fetching) OnRequestFailed();
    return 0;
}

// The dialog stays open with the typed address in place, so the user can correct it and try again.
void CAddBlogDlg::OnRequestFailed() {
    StopBusy();
    m_ok->Enable(true);
    Tell(EAddBlogOutcome::kInvalidAddress);
}

void CAddBlogDlg::OnRequestDone(const std::string& reply) {
    wxBusyCursor wait;
    // The group is read when the reply arrives, so a choice changed during the download still
    // counts.
    const int parent = GetPickedBlogGroup(m_picker);
    if (m_tree) m_tree->ExpandBlogNode(parent);
    CBlogNode feed;
    // Uses the address kept by OnOK, not the edit's text, which the user may have changed since.
    const EAddBlogOutcome outcome = StoreAddBlogReply(m_store, reply, parent, m_strAdding, &feed);
    StopBusy();
    // Only a single stored feed goes into the tree and the report; other outcomes go straight to
    // the message.
    if (outcome == EAddBlogOutcome::kFeedAdded) {
        if (m_tree) {
            m_tree->InsertBlogNode(feed);
            // A group that was empty (the tree's root at first) had nothing
            // to open before: it is opened now, so the new feed shows.
            m_tree->ExpandBlogNode(parent);
            m_tree->RefreshBlogNode(feed.id, TRUE);
        }
        // Every new feed is reported to the server, when there is one; the
        // answer is not read.
        const CNetworkSettings net = m_settings.Network();
        std::string answer;
        if (HasAccountServer(net))
            PostAccountRequest(net, kUserRssAddedPath, FormatAddedFeedReport(m_strAdding), answer);
    }
    Tell(outcome);
    // Reached for every outcome, also a failed one, so wxID_OK does not tell the caller that
    // something was added.
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

// ---------------------------------------------------------------------------

int CAddBlogRunner::RunAddBlog(wxWindow* parent, const std::string& address) {
    // Needs a frame, unlike the tree updates below, which do nothing without one. An address of
    // blanks trims to empty, and the dialog then looks at the clipboard.
    CAddBlogDlg dlg(parent, m_frame->GetStore(), m_frame->GetSettings(), this,
                    m_frame->GetMessageCaption());
    dlg.SetPresetAddress(Trim(address));
    return dlg.ShowModal();
}

void CAddBlogRunner::ExpandBlogNode(int id) {
    if (CBlogChannelPane* pane = m_frame ? m_frame->GetBlogChannelPane() : nullptr)
        pane->GetModel().ExpandBlogNode(id);
}

void CAddBlogRunner::InsertBlogNode(const CBlogNode& row) {
    if (CBlogChannelPane* pane = m_frame ? m_frame->GetBlogChannelPane() : nullptr) {
        pane->GetModel().InsertBlogNode(row);
        // The model gets the row first; the pane is told afterwards.
        pane->TreeChanged();
    }
}

void CAddBlogRunner::RefreshBlogNode(int id, BOOL recount) {
    if (m_frame) m_frame->RefreshBlogNode(id, recount);
}
