/*
 * Draws a borderless settings window, lays out its three pages and carries out its buttons. The
 * constructor makes the buttons, the page area and the pages in that order, and ends with OnSize
 * and ShowPage, which need them all. ShowPage hides the pages and starts SlideIn on one of them;
 * that page's timer then calls SlideStep until it is in place. The basic and network pages only
 * hold what the user enters: OnSave collects both through GetInput and passes them to
 * SaveSettingsPages, whichever page is on view. The skin and the rounded shape follow the client
 * size.
 */
#include "mainwnd/dialogs/settingsdlg.h"

#include <wx/dcbuffer.h>
#include <wx/dirdlg.h>
#include <wx/textctrl.h>

#include "controls/art/colorhelpers.h"
#include "controls/buttons/flatbutton.h"
#include "controls/buttons/togglebitmapbutton.h"
#include "controls/markup/htmlstatic.h"
#include "controls/markup/textmeasurer.h"
#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/placement/dialogkeys.h"
#include "controls/placement/dialoglayout.h"
#include "controls/placement/windowdrag.h"
#include "controls/skin/colorgroupbox.h"
#include "controls/skin/skinscheme.h"
#include "core/settings/secretstore.h"
#include "core/text/texthelpers.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/dialogs/othersettingspage.h"
#include "mainwnd/frame/frameart.h"

namespace {

// A COLORREF holds blue, green, red from the high byte down, so this is red D6, green DF, blue F7:
// a light blue. The third page has its own constant of the same value, which must follow a change
// here.
constexpr COLORREF kPageColor = 0xF7DFD6;
constexpr COLORREF kPageFrame = 0x946142;

wxString SettingsWx(const std::string& s) {
    return wxString::FromUTF8(s);
}

}  // namespace

wxBitmap SettingsIcon(UINT id, int size) {
    wxImage img = LoadProgramIcon(id);
    if (!img.IsOk()) return wxBitmap();
    // Only the width is compared: a picture 48 wide asked for at 32 is scaled to 32 by 32, and one
    // already 32 wide is kept whatever its height.
    if (img.GetWidth() != size) img.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(img);
}

namespace {

// The pages keep their light picture in every appearance, so their edit
// boxes are the light art's too (a white box with its dark text): one look
// in the window.
wxTextCtrl* AddSettingsEdit(wxWindow* page, UINT id, const wxRect& r, long style = 0) {
    auto* edit = new wxTextCtrl(page, id, wxEmptyString, r.GetPosition(), r.GetSize(),
                                style | wxBORDER_SIMPLE);
    edit->SetBackgroundColour(*wxWHITE);
    edit->SetForegroundColour(ToWxColour(LightArtPalette().windowText));
    return edit;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pages

CSettingsPage::CSettingsPage(wxWindow* parent, UINT templateId)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, parent->GetClientSize(), wxBORDER_NONE),
      m_nTemplateId(templateId),
      m_timer(this) {
    // OnPaint covers the whole client area, so wx need not erase it first. The auto-buffered paint
    // DC also requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(ToWxColour(kPageColor));
    SetFont(MakeWxFont(GetDialogTextFont()));
    Bind(wxEVT_PAINT, &CSettingsPage::OnPaint, this);
    // The timer was built with this page as its owner, so its ticks arrive here and each page
    // slides on its own.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { SlideStep(); });
    Hide();
}

wxRect CSettingsPage::DialogRect(int x, int y, int cx, int cy) const {
    return DialogUnitsToWindowPixels(this, x, y, cx, cy);
}

CHtmlStatic* CSettingsPage::AddLabel(UINT id, const std::string& text, const wxRect& r) {
    auto* label = new CHtmlStatic(this, id, r.GetPosition(), r.GetSize());
    label->SetBkColor(kPageColor);
    // The text becomes part of the markup, so a "<" or "&" in it would be read as markup. The
    // callers here pass fixed strings.
    label->SetText("<font size=\"0\" face=\"宋体\" color=\"blue\">" + text + "</font>");
    return label;
}

CToggleBitmapButton* CSettingsPage::AddSwitch(UINT id, const std::string& text, const wxRect& r) {
    // The switch is 24 pixels wider than the given rectangle and at least 16 high: 200 by 12
    // becomes 224 by 16.
    auto* sw = new CToggleBitmapButton(this, id, SettingsWx(text), r.GetPosition(),
                                       wxSize(r.GetWidth() + 24, std::max(r.GetHeight(), 16)));
    sw->LoadToggleBitmaps(222, 224, 222, 223);
    sw->m_clrBackground = kPageColor;
    return sw;
}

// Puts the page one full height above its target and lets the timer bring it down: a page 300 high
// with its target at 0 starts at -300. Show comes after SetSize, so the page does not appear at
// its old place first. A call during a slide starts it over.
void CSettingsPage::SlideIn(const wxRect& target) {
    m_target = target;
    m_current = target;
    m_current.y = target.y - target.height;
    SetSize(m_current);
    Show();
    m_timer.Start(kSlidePeriodMs);
}

void CSettingsPage::SlideStep() {
    // The next step is tested before it is taken, so the page lands exactly on the target. Were
    // the step 20, a page at -15 would go straight to 0 and not to 5.
    if (m_current.y + kSlideStep >= m_target.y) {
        m_current = m_target;
        m_timer.Stop();
    } else {
        m_current.y += kSlideStep;
    }
    SetSize(m_current);
}

void CSettingsPage::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxRect r(GetClientSize());
    dc.SetBrush(wxBrush(ToWxColour(kPageColor)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(r);
    // The first rectangle was a fill without an outline; this second one is an outline without a
    // fill, which leaves the colour beneath intact.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(ToWxColour(kPageFrame)));
    dc.DrawRectangle(r);
}

CBasicSettingsPage::CBasicSettingsPage(wxWindow* parent, const CBaseSettings& s)
    : CSettingsPage(parent, 214) {
    m_minutes = AddSettingsEdit(this, 1053, DialogRect(64, 20, 23, 12));
    m_seconds = AddSettingsEdit(this, 1054, DialogRect(64, 37, 23, 12));
    m_favorites = AddSettingsEdit(this, 1055, DialogRect(64, 62, 117, 12));
    m_downloads = AddSettingsEdit(this, 1063, DialogRect(64, 80, 117, 12));
    auto* browseFav = new CFlatButton(this, 1056, "...", DialogRect(185, 62, 17, 12).GetPosition(),
                                      DialogRect(185, 62, 17, 12).GetSize());
    auto* browseDown = new CFlatButton(this, 1064, "...", DialogRect(185, 80, 17, 12).GetPosition(),
                                       DialogRect(185, 80, 17, 12).GetSize());
    for (CFlatButton* b : {browseFav, browseDown})
        for (BYTE i : {CFlatButton::BTNST_COLOR_BK_IN, CFlatButton::BTNST_COLOR_BK_OUT,
                       CFlatButton::BTNST_COLOR_BK_FOCUS})
            b->SetColor(i, kPageColor);
    AddLabel(1058, "系统每隔", DialogRect(29, 22, 34, 9));
    AddLabel(1059, "分钟自动更新博客日记", DialogRect(91, 22, 100, 9));
    AddLabel(1060, "日记每隔", DialogRect(29, 39, 34, 9));
    AddLabel(1061, "秒自动导航到日记详细内容", DialogRect(91, 39, 110, 9));
    AddLabel(1062, "收藏目录", DialogRect(29, 64, 34, 9));
    AddLabel(1065, "下载目录", DialogRect(29, 82, 34, 9));
    m_warning = new CHtmlStatic(this, 1124, DialogRect(29, 96, 200, 12).GetPosition(),
                                DialogRect(29, 96, 200, 12).GetSize());
    m_warning->SetBkColor(kPageColor);
    // Downloaded media keep their summary properties in extended attributes.
    m_warning->SetText(
        "<font size=\"0\" face=\"宋体\" color=\"red\">警告：下载目录的文件系统不支持扩展属性，"
        "下载文件的摘要信息无法保存!</font>");
    // Hidden from the start, because CheckDownloadDrive leaves the warning as it is when it gets
    // no answer about the folder.
    m_warning->Hide();
    m_showStyle =
        AddSwitch(1044, "切换博客节点时,在浏览页面显示未读日记简报", DialogRect(29, 113, 167, 10));
    m_confirmDelete = AddSwitch(1057, "删除日记项时,用户需要确认", DialogRect(29, 129, 115, 10));

    m_minutes->SetValue(std::to_string(s.BLOGTIME));
    m_seconds->SetValue(std::to_string(s.ITEMTIME));
    m_favorites->SetValue(SettingsWx(s.FAVPATH));
    m_downloads->SetValue(SettingsWx(s.MEDIAPATH));
    m_confirmDelete->SetChecked(s.ISDELITEM != 0);
    m_showStyle->SetChecked(s.ISSHOWSTYLE != 0);
    // Must follow the filling of the download box, since the check reads the box and not the
    // settings.
    CheckDownloadDrive();

    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) { Browse(m_favorites, "选择保存网页的目录：", false); }, 1056);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) { Browse(m_downloads, "选择下载媒体的目录：", true); }, 1064);
}

CBasicSettingsInput CBasicSettingsPage::GetInput() const {
    // Nothing is trimmed or parsed here: an empty or non-numeric minutes box reaches
    // SaveSettingsPages as typed.
    CBasicSettingsInput in;
    in.refreshMinutes = m_minutes->GetValue().utf8_string();
    in.readingSeconds = m_seconds->GetValue().utf8_string();
    in.favoritesFolder = m_favorites->GetValue().utf8_string();
    in.downloadFolder = m_downloads->GetValue().utf8_string();
    in.confirmDelete = m_confirmDelete->m_bChecked != 0;
    in.showStyle = m_showStyle->m_bChecked != 0;
    return in;
}

void CBasicSettingsPage::CheckDownloadDrive() {
    const int takes = FolderTakesExtendedAttributes(m_downloads->GetValue().utf8_string());
    // Three answers are possible: below 0 keeps the warning's present state, 0 shows it, above 0
    // hides it.
    if (takes < 0) return;
    m_warning->Show(takes == 0);
}

bool CBasicSettingsPage::IsDriveWarningShown() const {
    return m_warning->IsShown();
}

void CBasicSettingsPage::Browse(wxTextCtrl* edit, const char* title, bool downloads) {
    wxDirDialog dlg(this, SettingsWx(title), edit->GetValue());
    if (dlg.ShowModal() != wxID_OK) return;
    edit->SetValue(dlg.GetPath());
    // Comes after SetValue because the check reads the new folder from the edit box.
    if (downloads) CheckDownloadDrive();
}

CNetworkSettingsPage::CNetworkSettingsPage(wxWindow* parent, const CNetworkSettings& s)
    : CSettingsPage(parent, 236) {
    AddLabel(1060, "KX服务器：", DialogRect(23, 23, 46, 9));
    m_server = AddSettingsEdit(this, 1067, DialogRect(72, 21, 120, 12));
    m_frame = new CColorGroupBox(this, 1063, "验证设置", DialogRect(20, 45, 180, 84).GetPosition(),
                                 DialogRect(20, 45, 180, 84).GetSize());
    m_frame->SetTextColor(0xC80000);
    m_frame->SetFrameColors(0xC89B64, m_frame->GetInnerColor());
    m_auth = AddSwitch(1064, "连接网络需要验证", DialogRect(38, 62, 80, 10));
    AddLabel(1058, "用户名：", DialogRect(38, 88, 34, 9));
    AddLabel(1059, "密码：", DialogRect(38, 108, 34, 9));
    m_user = AddSettingsEdit(this, 1065, DialogRect(72, 86, 90, 13));
    // wxTE_PASSWORD masks the text only on screen; GetValue still returns what was typed.
    m_password = AddSettingsEdit(this, 1022, DialogRect(72, 106, 90, 13), wxTE_PASSWORD);
    // The group box is a sibling of the controls it surrounds, not their parent, so it goes to the
    // bottom of the stacking order to keep from covering them.
    m_frame->Lower();

    m_server->SetValue(SettingsWx(s.SERVER));
    m_user->SetValue(SettingsWx(s.PROXYNAME));
    m_password->SetValue(SettingsWx(s.PROXYPWD));
    m_auth->SetChecked(s.ISPROXY != 0);
    // Brings the two edit boxes into line with the loaded switch before the first click.
    OnAuthCheck();
    // The basic page uses 1064 too, for a browse button. Each page binds on itself and sees only
    // its own children's events, so the two do not meet.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAuthCheck(); }, 1064);
}

CNetworkSettingsInput CNetworkSettingsPage::GetInput() const {
    // A disabled edit still returns its text, so user and password are passed on even with the
    // switch off.
    CNetworkSettingsInput in;
    in.server = m_server->GetValue().utf8_string();
    in.user = m_user->GetValue().utf8_string();
    in.password = m_password->GetValue().utf8_string();
    in.authenticate = m_auth->m_bChecked != 0;
    return in;
}

void CNetworkSettingsPage::OnAuthCheck() {
    m_user->Enable(m_auth->m_bChecked != 0);
    m_password->Enable(m_auth->m_bChecked != 0);
}

// ---------------------------------------------------------------------------
// The window

CSettingsDlg::CSettingsDlg(wxWindow* parent, CDataStore& store, CProgramSettings& settings,
                           std::string styleDir, std::string caption)
    : m_store(store),
      m_settings(settings),
      m_styleDir(std::move(styleDir)),
      m_caption(std::move(caption)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // wxFRAME_SHAPED is what allows the SetShape call in OnSize. The background style is set
    // above, before the native window exists.
    Create(parent, wxID_ANY, SettingsWx("系统设置"), wxDefaultPosition, wxDefaultSize,
           wxBORDER_NONE | wxFRAME_SHAPED);
    SetFont(MakeWxFont(GetDialogTextFont()));
    // Enter and Esc go to the focused control: they never press a button or
    // close the window.
    InstallDialogKeyFilter(this);
    const wxRect whole = DialogUnitsToWindowPixels(this, 0, 0, 275, 231);
    // Each axis takes the larger value on its own: 500 by 420 against a minimum of 520 by 400
    // would give 520 by 420.
    SetClientSize(
        wxSize(std::max(whole.width, MinimumSize().x), std::max(whole.height, MinimumSize().y)));
    // Kept for OnRestore, which returns the window to this size.
    m_initialClient = GetClientSize();
    SetMinClientSize(MinimumSize());

    // Positions are in dialog units: buttons 39 wide stand 42 apart, which leaves gaps of 3.
    struct CButtonSpec {
        UINT id;
        const char* text;
        int x;
        UINT icon;
    } buttons[] = {{1012, "基本设置", 5, 155},
                   {1013, "网络设置", 47, 210},
                   {1014, "其他设置", 89, 209},
                   {1011, "保存设置", 131, 211}};
    for (const CButtonSpec& b : buttons) {
        const wxRect r = DialogUnitsToWindowPixels(this, b.x, 3, 39, 32);
        auto* button =
            new CFlatButton(this, b.id, SettingsWx(b.text), r.GetPosition(), r.GetSize());
        button->SetIcons(SettingsIcon(b.icon, 32));
        button->SetAlignment(1);  // the image above the text
        button->SetTransparent(FALSE);
        // Only the save button gets its own text colour; as a COLORREF 0xFF0000 is pure blue, not
        // red.
        if (b.id == 1011)
            for (BYTE i : {CFlatButton::BTNST_COLOR_FG_IN, CFlatButton::BTNST_COLOR_FG_OUT,
                           CFlatButton::BTNST_COLOR_FG_FOCUS})
                button->SetColor(i, 0xFF0000);
    }
    struct CRoundSpec {
        UINT id;
        UINT icon;
        const char* tip;
        int x;
    } rounds[] = {{1015, 214, "最小化", 0}, {1016, 213, "还原", 1}, {1017, 212, "关闭", 2}};
    // x is a slot number, not a position. In a client 600 wide the buttons stand at 520, 542 and
    // 564. OnSize repeats this formula, so both must change together.
    for (const CRoundSpec& r : rounds) {
        auto* button =
            new CFlatButton(this, r.id, wxEmptyString,
                            wxPoint(m_initialClient.x - 80 + r.x * 22, 12), wxSize(20, 20));
        button->SetIcons(SettingsIcon(r.icon, 16));
        button->SetTooltipText(r.tip);
        button->SetTransparent(FALSE);
    }

    m_pageArea = new wxWindow(this, 1045, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    const wxRect area = DialogUnitsToWindowPixels(this, 7, 46, 247, 163);
    // Only the corner of the converted rectangle is used. The size comes from the client: the left
    // margin is repeated on the right and 16 pixels stay free below.
    m_pageArea->SetSize(area.x, area.y, m_initialClient.x - 2 * area.x,
                        m_initialClient.y - area.y - 16);
    m_pageArea->SetBackgroundColour(ToWxColour(kPageColor));
    // The pages are children of the page area, which clips them while they slide in from above its
    // top edge.
    m_basic = new CBasicSettingsPage(m_pageArea, m_settings.Base());
    m_network = new CNetworkSettingsPage(m_pageArea, m_settings.Network());
    m_other = new COtherSettingsPage(m_pageArea, m_store, m_settings, m_styleDir, m_caption);

    Bind(wxEVT_PAINT, &CSettingsDlg::OnPaint, this);
    Bind(wxEVT_SIZE, &CSettingsDlg::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CSettingsDlg::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CSettingsDlg::OnMotion, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowPage(kBasicPage); }, 1012);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowPage(kNetworkPage); }, 1013);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowPage(kOtherPage); }, 1014);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, 1011);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Iconize(true); }, 1015);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRestore(); }, 1016);
    // Closing gives wxID_CANCEL even after a successful save, so the result does not tell the
    // caller whether settings changed.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, 1017);
    CentreOnParent();
    wxSizeEvent size;
    // The size handler was bound after SetClientSize, so it is called once by hand to give the
    // window its rounded shape. It takes the size from the window, so an empty event will do.
    OnSize(size);
    ShowPage(kBasicPage);
}

CSettingsDlg::~CSettingsDlg() = default;

CSettingsPage* CSettingsDlg::GetPage(EPage page) const {
    switch (page) {
        case kBasicPage:
            return m_basic;
        case kNetworkPage:
            return m_network;
        // Serves kOtherPage; a further page would need its own case, or it would silently get this
        // one.
        default:
            return m_other;
    }
}

void CSettingsDlg::HidePages() {
    // Hiding does not stop a slide: the page's timer goes on unseen until the page arrives, and
    // the next SlideIn resets its position.
    for (EPage p : {kBasicPage, kNetworkPage, kOtherPage}) GetPage(p)->Hide();
}

void CSettingsDlg::ShowPage(EPage page) {
    HidePages();
    m_shown = page;
    // The page already shown is not treated apart, so pressing its button again repeats the slide.
    GetPage(page)->SlideIn(wxRect(m_pageArea->GetClientSize()));
}

BOOL CSettingsDlg::OnSave() {
    // Hidden pages keep their controls, so edits on both pages are read and saved together.
    const BOOL ok =
        SaveSettingsPages(m_store, m_settings, m_basic->GetInput(), m_network->GetInput());
    AppMessageBox(ok ? "保存成功!" : "保存失败!", m_caption, wxOK);
    // The network password, where no Secret Service runs: said once.
    if (ok && TakeSecretNotKeptNotice()) AppMessageBox(kSecretNotKeptText, m_caption, wxOK);
    return ok;
}

void CSettingsDlg::OnRestore() {
    // Serves a minimised window as well as a resized one; the window's position is not touched.
    if (IsIconized()) Iconize(false);
    SetClientSize(m_initialClient);
}

wxRect CSettingsDlg::GripRect() const {
    const wxSize c = GetClientSize();
    // In a client of 600 by 500 this is the square from (580, 480) to (599, 499). The press and
    // the cursor handlers share it, so the cursor changes just where a resize would start.
    return wxRect(c.x - 20, c.y - 20, 20, 20);
}

void CSettingsDlg::OnSize(wxSizeEvent& e) {
    const wxSize c = GetClientSize();
    // A bitmap cannot be made with a zero side, so such a size is passed over.
    if (c.x <= 0 || c.y <= 0) return;
    // A rounded window (corners of 11).
    wxBitmap mask(c.x, c.y);
    {
        // The inner block ends the memory DC, which releases the bitmap before the region is built
        // from it.
        wxMemoryDC dc(mask);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawRoundedRectangle(0, 0, c.x, c.y, 5.5);
    }
    // White counts as transparent, so the region keeps the black rounded rectangle and drops the
    // corners.
    SetShape(wxRegion(mask, *wxWHITE));
    // The page area and the round buttons follow the size.
    const wxPoint at = m_pageArea->GetPosition();
    // The same arithmetic as in the constructor: with the corner at (14, 92) and a client of 600
    // by 500 the area becomes 572 by 392.
    m_pageArea->SetSize(c.x - 2 * at.x, c.y - at.y - 16);
    // Relies on the round buttons having the consecutive ids 1015 to 1017, in order from left to
    // right.
    for (int i = 0; i < 3; ++i)
        if (wxWindow* b = FindWindow(1015 + i)) b->Move(c.x - 80 + i * 22, 12);
    for (EPage p : {kBasicPage, kNetworkPage, kOtherPage}) {
        CSettingsPage* page = GetPage(p);
        // A sliding page is left to its timer, which sets the size at each step, and a hidden one
        // gets its size from SlideIn.
        if (page->IsShown() && !page->IsSliding())
            page->SetSize(wxRect(m_pageArea->GetClientSize()));
    }
    Refresh(false);
    e.Skip();
}

void CSettingsDlg::PaintSkin(wxDC& dc) {
    const wxRect c(GetClientSize());
    dc.SetBrush(wxBrush(ToWxColour(0xC19587)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(c);
    // Four rounded frames, each inside the last.
    struct CFrame {
        int inset;
        COLORREF pen;
        int width;
    } frames[] = {{0, 0x9B533C, 1}, {1, 0xD1B9AB, 1}, {3, 0xEFDBD6, 3}, {4, 0xD1B9AB, 1}};
    dc.SetBrush(wxBrush(ToWxColour(kPageColor)));
    // Each pass also fills its inside with the page colour, so the order has to run from the
    // outside in; the other way round the outer frame would cover the inner ones. An inset of 3 in
    // 600 by 500 leaves 594 by 494.
    for (const CFrame& f : frames) {
        dc.SetPen(wxPen(ToWxColour(f.pen), f.width));
        dc.DrawRoundedRectangle(wxRect(c).Deflate(f.inset), 10);
    }
    // The band of the page buttons: a gradient strip under the buttons.
    const int band = DialogUnitsToWindowPixels(this, 0, 0, 0, 40).height;
    wxRect strip(6, 6, c.width - 12, band - 6);
    // The gradient ends in the page colour, so the band runs into the surface below without a
    // step.
    dc.GradientFillLinear(strip, ToWxColour(0xF0C8B4), ToWxColour(0xF7DFD6), wxSOUTH);
    dc.SetPen(wxPen(ToWxColour(0xD1B9AB)));
    dc.DrawLine(6, band, c.width - 6, band);
    // The title at the right of the buttons.
    dc.SetFont(MakeWxFont(CTextFont{"宋体", 14, 700}));
    dc.SetTextForeground(ToWxColour(0x9B533C));
    // The title follows the save button's right edge, and only x is used. The fixed point stands
    // in when no such button is found.
    const wxPoint save =
        FindWindow(1011) ? FindWindow(1011)->GetRect().GetTopRight() : wxPoint(200, 10);
    dc.DrawText(SettingsWx("系统设置"), save.x + 16, 18);
    // The grip.
    const wxBitmap grip = LoadResourceIcon(IDI_SIZE_GRIP, 16, GetContentScaleFactor());
    // Drawn 19 pixels from the edges, a 16-pixel picture lies inside the 20-pixel square of
    // GripRect.
    if (grip.IsOk()) dc.DrawBitmap(grip, c.width - 19, c.height - 19, true);
}

void CSettingsDlg::PaintBackground(wxDC& dc, const wxRect& rect) {
    // The whole skin is drawn but clipped to rect, so that piece matches the window exactly.
    // Removing the clip afterwards also drops one the caller had set on this DC.
    dc.SetClippingRegion(rect);
    PaintSkin(dc);
    dc.DestroyClippingRegion();
}

void CSettingsDlg::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    PaintSkin(dc);
}

void CSettingsDlg::OnLeftDown(wxMouseEvent& e) {
    // The window has no title bar, so a press on its own surface outside the grip moves it.
    // Resizing stops at the same minimum as the constructor set.
    if (GripRect().Contains(e.GetPosition()))
        BeginWindowResize(this, e, MinimumSize());
    else
        BeginWindowMove(this, e);
}

void CSettingsDlg::OnMotion(wxMouseEvent& e) {
    // Outside the grip wxNullCursor gives the default cursor back; without it the sizing cursor
    // would stay.
    SetCursor(GripRect().Contains(e.GetPosition()) ? wxCursor(wxCURSOR_SIZENWSE) : wxNullCursor);
    e.Skip();
}
