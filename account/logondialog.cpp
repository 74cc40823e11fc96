/*
 * Runs a form that can turn into a registration form and, after a successful log-on, into a
 * greeting. The constructor builds the controls for all three faces at once, and OnInitDialog
 * fills in texts, icons and the last account name. OnLogon checks the input, sends the request and
 * stores the result; ShowGreeting then swaps the form for the LED lines. Two one-shot timers carry
 * on from there: the first loads the profile and the feed count, the second closes the dialog.
 * m_bRegisterMode and m_bGreeting go from FALSE to TRUE and not back, so the faces follow each
 * other in one direction.
 */
#include "account/logondialog.h"

#include <wx/msgdlg.h>

#include <algorithm>
#include <ctime>

#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/toolkit/controlevents.h"
#include "controls/toolkit/syncrequest.h"
#include "controls/windows/messagebox.h"
#include "core/settings/secretstore.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"

namespace {

constexpr UINT IDI_LOGON = 154;
constexpr UINT IDB_REMEMBER_OFF = 222;
constexpr UINT IDB_REMEMBER_ON = 224;
constexpr UINT IDB_REMEMBER_HOT = 223;
// COLORREF keeps blue in the high byte and red in the low one, so the hex digits read backwards
// from RGB: F7 is the blue 247, E7 the red 231.
constexpr COLORREF kDialogFace = 0xF7EFE7;  // red 231, green 239, blue 247
constexpr COLORREF kLinkColor = 0x9B9B00;   // red 0, green 155, blue 155

const char* const kLogonCaption =
    "<b><font size=\"+2\" face=\"宋体\" color=\"green\">KX登陆</font></b>";
const char* const kRegisterCaption =
    "<b><font size=\"+2\" face=\"宋体\" color=\"green\">KX注册</font></b>";

// The text goes into the markup as it is, so it must hold no markup characters; the callers pass
// fixed captions.
std::string Label(const char* text) {
    return std::string("<font size=\"0\" face=\"宋体\" color=\"blue\">") + text + "</font>";
}

// localtime_r fills the caller's own structure, not the shared one of localtime. tm_hour is 0 to
// 23, the range LogonGreeting takes.
int LocalHour() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_hour;
}

}  // namespace

// Positions are template units that DialogRect turns into pixels. The controls are children of the
// dialog, which destroys them, so the members are plain pointers.
CLogonDialog::CLogonDialog(wxWindow* parent, CDataStore& store, CProgramSettings& settings,
                           CResourceBlock glyphs, MessageFn message)
    : CSkinDialog(IDD_LOGON, parent),
      m_store(store),
      m_settings(settings),
      m_glyphs(glyphs),
      m_message(std::move(message)),
      m_hour(LocalHour) {
    auto rect = [this](int x, int y, int cx, int cy) { return DialogRect(x, y, cx, cy); };
    auto label = [&](int id, int x, int y, int cx, int cy) {
        // Labels get two units more than the template height: 9 becomes 11.
        const wxRect r = rect(x, y, cx, cy + 2);
        return new CHtmlStatic(this, id, r.GetPosition(), r.GetSize());
    };
    auto edit = [&](int id, int x, int y, int cx, int cy, long style) {
        const wxRect r = rect(x, y, cx, cy);
        auto* e = new wxTextCtrl(this, id, wxEmptyString, r.GetPosition(), r.GetSize(), style);
        // GTK's entries need more height than the template gives.
        const int h = std::max(r.height, e->GetBestSize().y);
        // Half of the extra height goes above the template's rectangle, so the edit stays centred
        // on its row: with 20 pixels given and 30 needed, y moves by (20 - 30) / 2 = -5. When the
        // template's height is enough, nothing moves.
        e->SetSize(r.x, r.y + (r.height - h) / 2, r.width, h);
        return e;
    };
    m_nameLabel = label(IDC_LOGON_NAME_LABEL, 20, 30, 38, 9);
    m_name = edit(IDC_LOGON_NAME, 61, 29, 95, 12, 0);
    m_passwordLabel = label(IDC_LOGON_PASSWORD_LABEL, 20, 49, 38, 9);
    m_password = edit(IDC_LOGON_PASSWORD, 61, 48, 95, 12, wxTE_PASSWORD);
    m_confirmLabel = label(IDC_LOGON_CONFIRM_LABEL, 20, 71, 38, 9);
    m_confirm = edit(IDC_LOGON_CONFIRM, 61, 69, 95, 12, wxTE_PASSWORD);
    const wxRect remember = rect(61, 90, 47, 9);
    m_remember = new CToggleBitmapButton(this, IDC_LOGON_REMEMBER, wxString::FromUTF8("记住密码"),
                                         remember.GetPosition(), remember.GetSize());
    const wxRect reg = rect(114, 89, 43, 10);
    m_register = new CHyperLink(this, IDC_LOGON_REGISTER, wxString::FromUTF8("注册新用户"),
                                reg.GetPosition(), reg.GetSize());
    m_hint = label(IDC_LOGON_HINT, 20, 103, 160, 8);
    const wxRect ok = rect(40, 115, 37, 12), close = rect(103, 115, 37, 12);
    m_logon = new CFlatButton(this, IDC_LOGON_BUTTON, wxString::FromUTF8("登陆"), ok.GetPosition(),
                              ok.GetSize());
    m_close = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"), close.GetPosition(),
                              close.GetSize());
    // The greeting lines lie over the input rows; a line holds eight
    // characters of 38 pixels.
    auto led = [&](int id, int y) {
        const wxRect r = rect(11, y, 178, 23);
        auto* l = new CLedDisplay(this, id, r.GetPosition(), r.GetSize());
        // Hidden until ShowGreeting, since the lines cover the input rows.
        l->Hide();
        return l;
    };
    m_led1 = led(IDC_LOGON_LED1, 32);
    m_led2 = led(IDC_LOGON_LED2, 54);
    m_led3 = led(IDC_LOGON_LED3, 76);
    m_confirmLabel->Hide();
    m_confirm->Hide();

    // SetOwner has to come before the Binds: without an id argument it gives each timer a fresh
    // id, and the Binds use that id to tell the two timers apart.
    m_profileTimer.SetOwner(this);
    m_closeTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CLogonDialog::OnProfileTimer, this, m_profileTimer.GetId());
    Bind(wxEVT_TIMER, &CLogonDialog::OnCloseTimer, this, m_closeTimer.GetId());
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnLogon(); }, IDC_LOGON_BUTTON);
    // Bound without an id, so OnLinkClicked itself compares the control id that the event carries
    // in its integer.
    Bind(wxEVT_WM_LINK_CLICKED, [this](wxCommandEvent& e) { OnLinkClicked(e.GetInt()); });
}

// The timers stop first, so that no tick reaches a dialog being taken apart. The animation is
// still here when no log-on succeeded; after a success OnLogon has already released it.
CLogonDialog::~CLogonDialog() {
    m_profileTimer.Stop();
    m_closeTimer.Stop();
    if (m_pAnimation) {
        if (m_bAnimationLoaded) m_pAnimation->Stop();
        m_pAnimation->Unload();
    }
}

BOOL CLogonDialog::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetStretchBackground(TRUE);
    SetSize(DialogRect(0, 0, 200, 132).GetSize());
    SetUpCaption(kLogonCaption);
    m_nameLabel->SetText(Label("用户名："));
    m_passwordLabel->SetText(Label("密码："));
    m_confirmLabel->SetText(Label("确认密码："));
    m_nameLabel->SetNotify(false);
    m_passwordLabel->SetNotify(false);
    for (CHtmlStatic* l : {m_nameLabel, m_passwordLabel, m_confirmLabel, m_hint})
        l->SetTransparent(TRUE);
    m_hint->SetText(
        "<font size=\"0\" face=\"宋体\" color=\"Gray\">合法字符：0-9 a-z A-Z -_@.~:,;!$</font>");
    m_hint->SetNotify(false);
    m_hint->Hide();

    m_logon->LoadIcons(IDI_LOGON, 16, 16);
    m_close->LoadIcons(IDI_FLAT_CANCEL, 16, 16);
    m_logon->SetTransparent(FALSE);
    m_close->SetTransparent(FALSE);

    m_remember->LoadToggleBitmaps(IDB_REMEMBER_OFF, IDB_REMEMBER_ON, IDB_REMEMBER_OFF,
                                  IDB_REMEMBER_HOT);
    m_remember->m_clrBackground = kDialogFace;
    // A stored value above 0 counts as "remember"; OnLogon hands the toggle's state back to
    // StoreLogon.
    m_remember->SetChecked(m_settings.Logon().ISSAVEPWD > 0);

    m_register->m_clrBackground = kDialogFace;
    m_register->SetToolTipText("在KX服务器上注册一个帐号");
    m_register->SetLinkColor(kLinkColor);
    m_register->SizeToText();

    m_pAnimation = std::make_unique<CGifAnimator>();
    m_pAnimation->Init(this);
    // When the strip cannot be loaded the flag stays FALSE, and OnLogon passes a null animator:
    // the request then runs without the strip.
    m_bAnimationLoaded = m_pAnimation->LoadGifResource(IDR_GIF_BUSY_STRIP);
    if (m_bAnimationLoaded) m_pAnimation->SetPosition(1, 168);

    for (CLedDisplay* l : {m_led1, m_led2, m_led3}) l->SetGlyphTable(m_glyphs);
    // The account of the last log-on is kept whether or not its password
    // was: the user types only the password.
    const std::string account = m_settings.Logon().USERID;
    // ChangeValue sends no text event, unlike SetValue.
    m_name->ChangeValue(wxString::FromUTF8(account));
    if (account.empty()) {
        m_name->SetFocus();
    } else {
        m_name->SetInsertionPointEnd();
        m_password->SetFocus();
    }
    return TRUE;
}

void CLogonDialog::ShowMessage(const std::string& text) {
    if (m_message)
        m_message(this, text);
    else
        ShowMessageBox(this, text, std::string(), wxOK);
}

// Gives the value as UTF-8. The password edits go through here too, so blanks at the ends of a
// password are not part of what is checked, sent and stored.
std::string CLogonDialog::TrimmedValue(const wxTextCtrl* edit) const {
    return Trim(edit->GetValue().utf8_string(), " ");
}

// The button changes its label but keeps its id, so OnLogon serves both modes and tells them apart
// by m_bRegisterMode. A second click does nothing.
void CLogonDialog::OnLinkClicked(int controlId) {
    if (controlId != IDC_LOGON_REGISTER || m_bRegisterMode) return;
    m_bRegisterMode = TRUE;
    m_confirmLabel->Show();
    m_confirm->Show();
    if (CHtmlStatic* caption = GetCaption()) caption->SetText(kRegisterCaption);
    m_logon->SetLabel(wxString::FromUTF8("注册"));
    m_register->Hide();
    m_hint->Show();
    Refresh();
}

void CLogonDialog::OnLogon() {
    // The method is public and could be called again after the success; a second run would send
    // another request and restart the profile timer.
    if (m_bGreeting) return;
    const std::string name = TrimmedValue(m_name);
    const std::string password = TrimmedValue(m_password);
    const std::string confirm = TrimmedValue(m_confirm);
    CLogonCheckFailure failure;
    if (!CheckLogonInput(name, password, confirm, m_bRegisterMode, failure)) {
        ShowMessage(failure.message);
        // A failure that names no field puts the focus on the name, as one about the name does.
        wxTextCtrl* focus = failure.focus == ELogonField::Password  ? m_password
                            : failure.focus == ELogonField::Confirm ? m_confirm
                                                                    : m_name;
        focus->SetFocus();
        return;
    }
    // The dialog's loop keeps running during the request, so an enabled button could start a
    // second one.
    m_logon->Enable(false);
    // Copied because the register link still works while the request runs; the failure text must
    // match the kind of request that was sent.
    const BOOL registerMode = m_bRegisterMode;
    // The lambda takes its copy of the network settings here, on the user-interface thread, so the
    // worker does not read m_settings.
    const CLogonResult result = RunSyncRequest<CLogonResult>(
        this, m_bAnimationLoaded ? m_pAnimation.get() : nullptr,
        [&, net = m_settings.Network()] { return RequestLogon(net, registerMode, name, password); },
        CLogonResult());
    if (!result.ok) {
        // The form stays open with the typed values, and the button works again once the message
        // has been shown.
        ShowMessage(LogonFailureMessage(registerMode, result.errorText));
        m_logon->Enable(true);
        return;
    }
    // The result is not needed: even when the row could not be saved, the log-on holds for this
    // run and the greeting follows.
    StoreLogon(m_store, m_settings, result.guid, name, password, m_remember->m_bChecked);
    // Without a Secret Service "remember" keeps nothing; the user hears so once.
    if (TakeSecretNotKeptNotice()) ShowMessage(kSecretNotKeptText);
    // Kept for OnProfileTimer, which runs after this method and its local name are gone.
    m_account = name;
    if (m_pAnimation) {
        m_pAnimation->Stop();
        m_pAnimation->Unload();
        m_pAnimation.reset();
        // Kept in step with the null pointer.
        m_bAnimationLoaded = FALSE;
    }
    ShowGreeting();
    // Leaving the rest to a timer lets this handler return, so the greeting and its waiting texts
    // can be painted before the database and the server are asked.
    m_profileTimer.StartOnce(m_profileDelayMs);
}

void CLogonDialog::ShowGreeting() {
    m_bGreeting = TRUE;
    // The list's type is spelled out because the controls are of different classes and no common
    // type could be deduced.
    for (wxWindow* w : std::initializer_list<wxWindow*>{
             m_close, m_logon, m_nameLabel, m_passwordLabel, m_confirmLabel, m_name, m_password,
             m_confirm, m_remember, m_register, m_hint})
        w->Hide();
    // SetHourSource may have been given an empty function; the clock then serves.
    m_led1->SetLedText(LogonGreeting(m_hour ? m_hour() : LocalHour()));
    m_led2->SetLedText(kLogonWaitLine2);
    m_led3->SetLedText(kLogonWaitLine3);
    for (CLedDisplay* l : {m_led1, m_led2, m_led3}) l->Show();
    Refresh();
}

// Looks in the database first and asks the server for the profile when the account is not there.
// For a known account the nickname appears at once and the count is the one request left.
void CLogonDialog::OnProfileTimer(wxTimerEvent&) {
    CUserInfo user;
    user.myuser = m_account;
    if (!m_store.FindUserByName(&user)) {
        // Fetched off this thread, stored on it.
        const CNetworkSettings net = m_settings.Network();
        CFetchedProfile fetched;
        const BOOL got = RunSyncRequest<BOOL>(
            this, nullptr, [&] { return CDataStore::FetchUserProfile(net, m_account, fetched); },
            FALSE);
        // The store is reached only when the fetch succeeded. If either step fails the dialog
        // still ends with OK, because the log-on itself stands.
        if (!got || !m_store.StoreUserProfile(&user, fetched)) {
            ShowMessage(kProfileUnavailableText);
            SetReturnCode(wxID_OK);
            EndDialog(wxID_OK);
            return;
        }
    }
    m_led2->SetLedText(NicknameLedText(user.nickname));
    std::string count;
    const std::string account = m_account;
    const CNetworkSettings net = m_settings.Network();
    const BOOL counted = RunSyncRequest<BOOL>(
        this, nullptr, [&] { return RequestFeedCount(net, account, count); }, FALSE);
    // Without the count the dialog stays open with its lines until the user
    // closes it.
    if (!counted) return;
    // Reached after the wait, when the worker has finished filling count.
    StoreFeedCount(m_settings, count);
    m_led3->SetLedText(FeedCountLedText(count));
    m_closeTimer.StartOnce(m_closeDelayMs);
}

void CLogonDialog::OnCloseTimer(wxTimerEvent&) {
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}
