/*
 * Carries one transfer from request to outcome in a small window. OnInitDialog builds the picture
 * and the bar and attaches the window as message target; Start, which must come after it, posts
 * the request and starts the timer. OnTick then moves the display until OnTextMessage receives the
 * answer, has HandleTransferReply process it and passes the text to Finish. Finish is the common
 * end, also for a backup that could not be built: it sets m_bDone, tells the outcome and destroys
 * the window.
 */
#include "account/servertransferdialog.h"

#include <wx/dcbuffer.h>
#include <wx/msgdlg.h>

#include <cmath>

#include "controls/art/accountart.h"
#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/toolkit/syncrequest.h"
#include "controls/windows/messagebox.h"
#include "core/settings/settings.h"
#include "core/transport/accountserver.h"
#include "feeds/asynchttprequest.h"

namespace {

constexpr UINT IDI_TRANSFER_DOWNLOAD = 268;
const wxColour kPictureBackground(214, 223, 247);

}  // namespace

CServerTransferDialog::CServerTransferDialog(wxWindow* parent, CDataStore& store,
                                             const CProgramSettings& settings, int mode)
    : CServerTransferDialog(parent, store, settings, mode, CHost()) {}

CServerTransferDialog::CServerTransferDialog(wxWindow* parent, CDataStore& store,
                                             const CProgramSettings& settings, int mode, CHost host)
    : CBitmapDialog(IDD_SERVER_TRANSFER, parent),
      m_store(store),
      m_settings(settings),
      m_nMode(mode),
      m_host(std::move(host)) {
    // A step the host leaves empty is the program's own, on this store.
    const CBackupSteps defaults = DefaultBackupSteps(store);
    if (!m_host.steps.exportFile) m_host.steps.exportFile = defaults.exportFile;
    if (!m_host.steps.pack) m_host.steps.pack = defaults.pack;
    SetBitmap(IDB_TRANSFER_DIALOG, SHAPE_KEY_COLOR);
    // The caption stands clear of the picture's top edge, which the
    // window's shape follows and which would cut its letters' tops; its
    // line is taller than the template's 8 units.
    const wxRect label = DialogRect(11, 1, 46, 8);
    m_label = new CHtmlStatic(this, IDC_TRANSFER_LABEL, wxPoint(label.x, label.y + 3),
                              wxSize(label.width, label.height + 3));
    // SetOwner comes before Bind because it gives the timer the id that the handler is bound to.
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &CServerTransferDialog::OnTick, this, m_timer.GetId());
}

CServerTransferDialog::~CServerTransferDialog() {
    // The window can go while its request is still running, so the ticks and the message target
    // are both cut off before the members are destroyed.
    m_timer.Stop();
    DetachMessageTarget();
}

BOOL CServerTransferDialog::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    CentreOnScreen();
    m_label->SetText(GetTransferTexts(m_nMode).label);
    m_label->SetNotify(false);
    m_label->SetTransparent(TRUE);

    const bool download = IsTransferDownload(m_nMode);
    // The two pictures differ in size but share a centre: 8 + 16/2 = 16 across for the icon, 1 +
    // 31/2 = 16.5 for the drawn frame.
    const wxRect picture = download ? wxRect(8, 28, 16, 16) : wxRect(1, 21, 31, 31);
    m_picture = new wxWindow(this, wxID_ANY, picture.GetPosition(), picture.GetSize());
    // wxAutoBufferedPaintDC requires this style; the paint handler fills the whole background
    // itself.
    m_picture->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_picture->Bind(wxEVT_PAINT, &CServerTransferDialog::OnPicturePaint, this);
    m_nStep = 0;

    const wxSize client = GetClientSize();
    // The bar starts at (33, 28) and keeps 4 pixels free on the right and 10 below: a client area
    // of 200 by 60 gives a bar of 163 by 22.
    m_progress = new CStripedProgressCtrl(this, IDC_TRANSFER_PROGRESS, wxPoint(33, 28),
                                          wxSize(client.x - 4 - 33, client.y - 10 - 28));
    m_progress->SetRange(1, 150);
    m_progress->SetPos(1);
    m_progress->SetBarColor(0xFF0000);  // blue
    // Must happen before Start, whose request names this window's handle as the place for the
    // answer.
    AttachMessageTarget(this);
    return TRUE;
}

BOOL CServerTransferDialog::Start() {
    const CLogonSettings logon = m_settings.Logon();
    std::string body;
    if (IsTransferDownload(m_nMode)) {
        body = BuildDownloadBody(logon.USERGUID);
    } else {
        std::string error;
        // Export and packing run here on the calling thread, before anything is posted. On failure
        // Finish has already called Destroy, so after FALSE the caller should let go of the
        // window.
        if (!BuildUploadBody(m_nMode, logon.USERGUID, body, error, m_host.steps)) {
            Finish(GetTransferTexts(m_nMode).failure + error);
            return FALSE;
        }
    }
    const CNetworkSettings net = m_settings.Network();
    // The request object is a temporary that ends with this statement; the answer comes back
    // through the window handle, not through the object.
    CAsyncHttpRequest().Post(net.transport, GetSafeHwnd(), 0,
                             AccountServerUrl(net, GetTransferTexts(m_nMode).path), net.ISPROXY > 0,
                             net.PROXYNAME, net.PROXYPWD, body);
    m_timer.Start(m_host.tickMs);
    return TRUE;
}

void CServerTransferDialog::OnTick(wxTimerEvent&) {
    // Only the upload picture is animated: its frames run from 0 to 7 and start again. The
    // download icon stays the same.
    if (!IsTransferDownload(m_nMode)) m_nStep = (m_nStep + 1) % 8;
    if (m_picture) m_picture->Refresh(false);
    // The bar stops at its end (15 seconds) and waits there for the reply.
    if (m_progress) m_progress->SetPos(m_progress->GetPos() + 1);
}

void CServerTransferDialog::OnPicturePaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(m_picture);
    dc.SetBackground(wxBrush(kPictureBackground));
    dc.Clear();
    // Drawn at the display's scale.
    const double scale = dc.GetContentScaleFactor();
    const int size = m_picture->GetClientSize().x;
    // The upload frame is drawn in device pixels and shown at its logical size: at scale 1.5, 31 *
    // 1.5 = 46.5 is rounded to 47 pixels.
    const wxBitmap bitmap =
        IsTransferDownload(m_nMode)
            ? LoadResourceIcon(IDI_TRANSFER_DOWNLOAD, 16, scale)
            : BitmapAtScale(DrawUploadFrame(m_nStep, static_cast<int>(std::lround(size * scale))),
                            wxSize(size, size), scale);
    if (bitmap.IsOk()) dc.DrawBitmap(bitmap, 0, 0, true);
}

LRESULT CServerTransferDialog::OnMessage(UINT, WPARAM, LPARAM) {
    return 0;
}

LRESULT CServerTransferDialog::OnTextMessage(UINT msg, WPARAM, const std::string& text) {
    // The message box in Finish runs an event loop of its own, so a message can still arrive after
    // the outcome is settled.
    if (m_bDone) return 0;
    if (msg == WM_ASYNC_REQUEST_FAILED) {
        // This text stands alone, without the mode's failure message in front.
        Finish(kTransferLinkInvalid);
        return 1;
    }
    if (msg != WM_ASYNC_REQUEST_DONE) return 0;
    m_timer.Stop();
    // A restored file is imported under this window, with the count of what
    // is stored on its line; an upload's answer has nothing to import.
    CBusyScope busy(this, nullptr);
    CImportPump pump;
    pump.show = [this](size_t done, size_t total) {
        m_label->SetText("<font size=\"0\" face=\"宋体\" color=\"blue\">正在导入：" +
                         std::to_string(done) + " / " + std::to_string(total) + "</font>");
        // Repaints the label at once instead of waiting for the event loop, which the import is
        // holding up.
        m_label->Update();
    };
    // The argument is evaluated first, so the whole import is over before Finish hides the window.
    Finish(HandleTransferReply(m_store, m_nMode, text, m_host.afterFavorites, pump.Runner()));
    return 1;
}

void CServerTransferDialog::Finish(const std::string& text) {
    m_timer.Stop();
    Hide();
    // Set together with the result before the message is shown, so that code running during the
    // message already sees a finished transfer. The window is hidden by then but still exists to
    // own the message.
    m_bDone = TRUE;
    m_result = text;
    if (m_host.message)
        m_host.message(this, text);
    else
        ShowMessageBox(this, text, std::string(), wxOK);
    // A finished transfer has nothing more to show.
    Destroy();
}
