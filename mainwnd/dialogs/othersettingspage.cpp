/*
 * Builds a settings page whose two visible controls act at once, and handles their clicks. The
 * constructor takes the switch's state from the shortcut that exists now and binds both button
 * events. Each handler gets its yes or no from Ask, so a stubbed answer can drive it without a
 * message box. OnSyncStyles passes the download to RunOnWorker, receives progress through the
 * application's event queue, and writes the returned text to the store only after the worker is
 * done.
 */
#include "mainwnd/dialogs/othersettingspage.h"

#include <wx/app.h>
#include <wx/weakref.h>

#include "controls/buttons/flatbutton.h"
#include "controls/buttons/togglebitmapbutton.h"
#include "controls/progress/shapedprogressctrl.h"
#include "controls/toolkit/syncrequest.h"
#include "core/files/shortcuthelper.h"
#include "feeds/displaystyles.h"
#include "mainwnd/app/appmessagebox.h"

namespace {

constexpr int kStartupFolder = 7;
const char* const kLinkName = "Varnelle";
constexpr COLORREF kOtherPageColor = 0xF7DFD6;

}  // namespace

COtherSettingsPage::COtherSettingsPage(wxWindow* parent, CDataStore& store,
                                       const CProgramSettings& settings, std::string styleDir,
                                       std::string caption)
    : CSettingsPage(parent, 237),
      m_store(store),
      m_settings(settings),
      m_caption(std::move(caption)),
      m_styleDir(std::move(styleDir)) {
    m_browser = new CFlatButton(this, 1068, wxString::FromUTF8("IE浏览器设置"),
                                DialogRect(35, 13, 144, 41).GetPosition(),
                                DialogRect(35, 13, 144, 41).GetSize());
    // Shares its rectangle with the synchronise button made next, so only one of the two can be on
    // view.
    m_browser->Hide();
    const wxRect syncRect = DialogRect(35, 13, 144, 41);
    m_sync = new CFlatButton(this, 1140, wxString::FromUTF8("从KX服务器同步简报样式"),
                             syncRect.GetPosition(), syncRect.GetSize());
    m_sync->SetIcons(SettingsIcon(401, 32));
    for (BYTE i : {CFlatButton::BTNST_COLOR_BK_IN, CFlatButton::BTNST_COLOR_BK_OUT,
                   CFlatButton::BTNST_COLOR_BK_FOCUS})
        m_sync->SetColor(i, kOtherPageColor);
    // The program starts at log-on through its autostart entry.
    m_runAtLogon = AddSwitch(1044, "当登录时自动运行Varnelle", DialogRect(35, 100, 146, 10));
    // The state is read from the shortcut, not from a setting. OnRunAtLogon creates and deletes it
    // under the same name and folder number, so all three calls must change together.
    m_runAtLogon->SetChecked(CShortcutHelper().ShortcutExists(kLinkName, kStartupFolder));
    m_progressRect = DialogRect(35, 62, 180, 18);
    m_progress = new CShapedProgressCtrl;
    m_progress->Create(this, m_progressRect.x, m_progressRect.y, m_progressRect.width,
                       m_progressRect.height, wxImage(), 133);
    m_progress->SetBkColor(kOtherPageColor);
    m_progress->SetStep(1);
    m_progress->Hide();

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRunAtLogon(); }, 1044);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSyncStyles(); }, 1140);
}

bool COtherSettingsPage::Ask(const std::string& question) {
    if (m_ask) return m_ask(question);
    return AppMessageBox(question, m_caption, wxYES_NO | wxICON_QUESTION) == wxYES;
}

void COtherSettingsPage::OnRunAtLogon() {
    CShortcutHelper shortcut;
    // m_bChecked already holds the state after the click: true means the user has just switched
    // on. Each refusal branch therefore sets the opposite value.
    if (m_runAtLogon->m_bChecked) {
        if (Ask("确信要在启动菜单项中 添加 Varnelle吗？"))
            shortcut.CreateShortcut("_this", kLinkName, kStartupFolder, kLinkName, "", 0);
        else
            m_runAtLogon->SetChecked(FALSE);
    } else {
        if (Ask("确信要 删除 启动菜单项中的Varnelle吗？"))
            shortcut.DeleteShortcut(kLinkName, kStartupFolder);
        else
            m_runAtLogon->SetChecked(TRUE);
    }
}

BOOL COtherSettingsPage::OnSyncStyles() {
    // The flag is tested before the question, so a second call during a run returns FALSE without
    // asking anything.
    if (m_syncing || !Ask("确信要从KX服务器下载最新的简报样式吗？")) return FALSE;
    m_syncing = true;
    m_sync->Enable(false);
    m_progress->Show();
    m_progress->SetRange(0, 0);
    m_progress->SetPos(0);
    wxBusyCursor wait;

    // The worker reports through the event loop, to this page while it lives.
    const int selected = GetSelectedStyleId(m_store);
    // Copies made before the run, so that the worker reads neither the live settings nor the
    // page's members.
    const CNetworkSettings net = m_settings.Network();
    const std::string styleDir = m_styleDir;
    wxWeakRef<COtherSettingsPage> self(this);
    std::string text;
    int failed = 0;
    BOOL fetched = FALSE;
    const BOOL ran = RunOnWorker([&] {
        fetched = DownloadServerStyles(
            net, styleDir, selected,
            [self](const std::string& name, int position, int range) {
                // The values are captured by copy because the queued call runs later, when the
                // callback's own arguments may be gone.
                wxTheApp->CallAfter([self, name, position, range] {
                    if (!self) return;
                    self->m_progress->SetRange(0, range);
                    self->m_progress->SetShapeText("正在下载：" + name, 25);
                    self->m_progress->SetPos(position);
                    self->m_lastPosition = position;
                    self->m_lastRange = range;
                    self->m_lastProgressText = name;
                });
            },
            text, failed);
    });
    // Progress calls still queued run before the result is shown.
    wxTheApp->ProcessPendingEvents();

    BOOL ok = ran && fetched && SaveStyleSettings(m_store, text);
    // With two files failed the list is stored all the same, but the result is FALSE and the
    // failure text is shown.
    if (ok && failed > 0) ok = FALSE;
    AppMessageBox(ok ? "同步成功!" : "同步失败!", m_caption, wxOK);
    m_progress->FreeShape();
    m_progress->Hide();
    m_sync->Enable(true);
    m_syncing = false;
    return ok;
}
