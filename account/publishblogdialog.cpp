/*
 * Lets the user publish a blog: it takes an address from the clipboard, a dropped link or typing,
 * and runs the whole chain on OK. OnOK downloads the feed, reads its channel, subscribes to it
 * locally and posts the publish request, with the two network steps going through RunSyncRequest
 * while the busy strip plays. Every failure shows a message and leaves the dialog open for another
 * try; success and cancel both destroy it. The host's callbacks are optional and replace the
 * clipboard and message box or report a new subscription.
 */
#include "account/publishblogdialog.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>

#include <algorithm>

#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/toolkit/syncrequest.h"
#include "controls/windows/messagebox.h"
#include "core/settings/settings.h"

namespace {

constexpr UINT IDI_PUBLISH_OK = 265;
constexpr UINT IDI_PUBLISH_MARK = 290;

std::string SystemClipboardText() {
    std::string text;
    if (wxTheClipboard && wxTheClipboard->Open()) {
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) ||
            wxTheClipboard->IsSupported(wxDF_TEXT)) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data)) text = data.GetText().utf8_string();
        }
        wxTheClipboard->Close();
    }
    return text;
}

}  // namespace

CPublishBlogDialog::CPublishBlogDialog(wxWindow* parent, CDataStore& store,
                                       CProgramSettings& settings, CHost host)
    : CSkinDialog(IDD_PUBLISH_BLOG, parent),
      m_store(store),
      m_settings(settings),
      m_host(std::move(host)) {
    auto rect = [this](int x, int y, int cx, int cy) { return DialogRect(x, y, cx, cy); };
    const wxRect hint = rect(14, 74, 144, 34);
    m_hint = new CHtmlStatic(this, IDC_PUBLISH_HINT, hint.GetPosition(), hint.GetSize());
    const wxRect ok = rect(40, 115, 37, 12), close = rect(103, 115, 37, 12);
    m_ok =
        new CFlatButton(this, wxID_OK, wxString::FromUTF8("发布"), ok.GetPosition(), ok.GetSize());
    m_close = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"), close.GetPosition(),
                              close.GetSize());
    const wxRect label = rect(14, 30, 117, 9);
    m_label = new CHtmlStatic(this, IDC_PUBLISH_LABEL, label.GetPosition(),
                              wxSize(label.width, label.height + 2));
    const wxRect address = rect(14, 49, 144, 12);
    m_address = new wxTextCtrl(this, IDC_PUBLISH_ADDRESS, wxEmptyString, address.GetPosition(),
                               address.GetSize());
    const int h = std::max(address.height, m_address->GetBestSize().y);
    // A control taller than the template height is moved up by half the difference, so its centre
    // stays in place: 20 grown to 34 moves up 7.
    m_address->SetSize(address.x, address.y + (address.height - h) / 2, address.width, h);
    const wxRect mark = rect(140, 24, 20, 20);
    const wxBitmap icon = LoadResourceIcon(IDI_PUBLISH_MARK, 32, GetContentScaleFactor());
    // The parent window owns and deletes the static bitmap, so no pointer is kept. Without the
    // icon the dialog simply has no mark.
    if (icon.IsOk()) new wxStaticBitmap(this, wxID_ANY, icon, mark.GetPosition());
}

CPublishBlogDialog::~CPublishBlogDialog() {
    // The animator exists only once OnInitDialog has run.
    if (m_pAnimation) {
        if (m_bAnimationLoaded) m_pAnimation->Stop();
        m_pAnimation->Unload();
    }
}

BOOL CPublishBlogDialog::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetStretchBackground(TRUE);
    SetSize(DialogRect(0, 0, 200, 132).GetSize());
    SetUpCaption("<b><font size=\"+2\" face=\"宋体\" color=\"green\">KX博客发布</font></b>");
    m_label->SetText(
        "<font size=\"0\" face=\"宋体\" color=\"blue\">请输入您要发布的博客地址：</font>");
    m_hint->SetText(
        "<font size=\"0\" face=\"宋体\" color=\"Gray\">发布提示:<br>&nbsp;&nbsp;&nbsp;&nbsp;"
        "请将您博客主页上标有XML或RSS的链接<br>拖动到本窗口,即可获取您的博客地址。</font>");
    for (CHtmlStatic* l : {m_label, m_hint}) {
        l->SetNotify(false);
        l->SetTransparent(TRUE);
    }
    m_ok->LoadIcons(IDI_PUBLISH_OK, 16, 16);
    m_close->LoadIcons(IDI_FLAT_CANCEL, 16, 16);
    m_ok->SetTransparent(FALSE);
    m_close->SetTransparent(FALSE);
    m_pAnimation = std::make_unique<CGifAnimator>();
    m_pAnimation->Init(this);
    m_bAnimationLoaded = m_pAnimation->LoadGifResource(IDR_GIF_BUSY_STRIP);
    if (m_bAnimationLoaded) m_pAnimation->SetPosition(1, 168);
    const std::string clipboard =
        m_host.clipboardText ? m_host.clipboardText() : SystemClipboardText();
    m_address->SetValue(WxFromUtf8(PublishAddressFromClipboard(clipboard)));
    // A link dropped anywhere on the dialog, its caption and its boxes too.
    m_dropTarget = SetLinkDropTargets(this, [this](const std::string& a) { OnUrlDropped(a); });
    return TRUE;
}

void CPublishBlogDialog::ShowMessage(const std::string& text) {
    m_lastMessage = text;
    if (m_host.message)
        m_host.message(this, text);
    else
        ShowMessageBox(this, text, std::string(), wxOK);
}

void CPublishBlogDialog::OnUrlDropped(const std::string& address) {
    // The link replaces the address. A text box that took the drop puts the
    // dragged text in at its caret once this returns, so the address is set
    // again after that.
    const wxString text = WxFromUtf8(address);
    m_address->SetValue(text);
    // The lambda copies text because it runs from the event loop, after this function's locals are
    // gone.
    CallAfter([this, text] { m_address->SetValue(text); });
}

void CPublishBlogDialog::OnOK() {
    const std::string url = NormalizePublishAddress(m_address->GetValue().utf8_string());
    if (url.empty()) {
        ShowMessage(kPublishEmptyAddress);
        m_address->SetFocus();
        return;
    }
    // OK stays off through both requests, so they cannot be started twice; fail turns it on again
    // after its message.
    m_ok->Enable(false);
    CGifAnimator* strip = m_bAnimationLoaded ? m_pAnimation.get() : nullptr;
    auto fail = [&](const std::string& text) {
        ShowMessage(PublishFailureMessage(text));
        m_ok->Enable(true);
    };
    // Both settings are copied once, so the download, the subscription and the post all work with
    // the same network and account values, whatever happens to m_settings meanwhile.
    const CNetworkSettings net = m_settings.Network();
    const CLogonSettings logon = m_settings.Logon();
    std::string feed;
    // The download writes into feed by reference, so feed is read only after RunSyncRequest has
    // returned. FALSE as the default result ends in the bad address message.
    if (!RunSyncRequest<BOOL>(
            this, strip, [&] { return DownloadPublishFeed(net, url, feed); }, FALSE))
        return fail(kPublishBadAddress);
    CPublishChannel channel;
    if (!ReadPublishChannel(feed, channel)) return fail(kPublishBadFeed);
    // Subscribed locally first; an address stored already adds nothing.
    CBlogNode node;
    // A FALSE here does not end the run: publishing goes on without telling the host. A new
    // subscription also stays when the post below fails, so a second try finds it stored and still
    // posts.
    if (SubscribeOwnBlog(m_store, logon.USERID, url, feed, node) && m_host.blogAdded)
        m_host.blogAdded(node);
    const std::string body = BuildPublishBody(logon.USERGUID, url, channel);
    // The default result is the one for no reply, a failure with kPublishBadFeed as its text.
    const CPublishResult result = RunSyncRequest<CPublishResult>(
        this, strip, [&] { return PostPublish(net, body); }, ReadPublishReply(FALSE, ""));
    if (!result.ok) return fail(result.text);
    ShowMessage(result.text);
    // Destroy deletes the window, so the dialog must have been created with new, and no member may
    // be used after this.
    Destroy();
}

void CPublishBlogDialog::OnCancel() {
    Destroy();
}
