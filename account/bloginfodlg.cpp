/*
 * Shows a card about a feed and its owner, with commands to refresh the profile, copy the feed
 * address, open the owner's media page and leave a message. m_content is the shared state: SetBlog
 * fills it, ShowNote copies it into the controls, and the command handlers take their targets from
 * it. SetBlog should run before the dialog is initialised, because OnInitDialog decides from
 * m_content which buttons are enabled. A refresh goes through the store: the fetched profile is
 * saved, read back into m_content and shown again.
 */
#include "account/bloginfodlg.h"

#include <wx/dcclient.h>
#include <wx/menu.h>

#include <algorithm>

#include "account/notearchive.h"
#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/pictures/resourceimages.h"
#include "controls/toolkit/commandids.h"
#include "controls/toolkit/syncrequest.h"
#include "controls/toolkit/windowhelpers.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "platform/log.h"
#include "platform/shell.h"

namespace {

constexpr UINT IDI_BLOGINFO_DEFAULT = 235;
constexpr UINT IDI_BLOGINFO_REFRESH = 180;
const char* const kBlogInfoCaption =
    "<b><font size=\"+1\" face=\"宋体\" color=\"green\">博客属性</font></b>";

}  // namespace

// Creates the controls at provisional places; images, sizes and texts follow in OnInitDialog. The
// caller may leave out both functions: m_open then falls back to ShellOpen, while m_navigate stays
// empty and is tested before use.
CBlogInfoDlg::CBlogInfoDlg(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                           NavigateFn navigate, OpenFn open)
    : CSkinDialog(IDD_BLOG_INFO, parent),
      m_store(store),
      m_settings(settings),
      m_navigate(std::move(navigate)),
      m_open(open ? std::move(open) : OpenFn([](const std::string& t) { return ShellOpen(t); })) {
    SetSize(DialogRect(0, 0, 200, 132).GetSize());
    // Positions are given in dialog units and converted, so the buttons follow the dialog's font.
    auto button = [this](int id, const char* text, int x, int y, int cx, int cy) {
        const wxRect r = DialogRect(x, y, cx, cy);
        return new CFlatButton(this, id, wxString::FromUTF8(text), r.GetPosition(), r.GetSize());
    };
    const wxRect message = DialogRect(2, 117, 37, 12);
    m_messageButton = new CMultiStyleButton(this, IDC_BLOGINFO_MESSAGE, wxString::FromUTF8("留言"),
                                            message.GetPosition(), message.GetSize());
    m_refresh = button(IDC_BLOGINFO_REFRESH, "刷新", 61, 117, 37, 12);
    // Carries wxID_CANCEL, which the dialog class handles by closing, so no handler is bound for
    // it below.
    m_close = button(wxID_CANCEL, "关闭", 103, 117, 37, 12);
    m_copy = button(IDC_BLOGINFO_COPY, "拷贝", 142, 18, 21, 9);
    const wxRect picture = DialogRect(2, 18, 58, 78);
    m_pictureFrame =
        new CPictureStatic(this, IDC_BLOGINFO_PICTURE_FRAME, wxPoint(2, 30), picture.GetSize());
    // A child of the frame, so its position counts from the frame's corner. It stays hidden until
    // ShowPicture knows its size.
    m_picture =
        new CUserPictureStatic(m_pictureFrame, IDC_BLOGINFO_PICTURE, wxPoint(0, 0), wxSize(16, 16));
    m_picture->Hide();
    m_avatar = new wxStaticBitmap(this, IDC_BLOGINFO_AVATAR, wxBitmap());
    m_nameLine = new CHtmlStatic(this, IDC_BLOGINFO_NAME, wxDefaultPosition, wxSize(10, 16));
    m_secondLine = new CHtmlStatic(this, IDC_BLOGINFO_MSN, wxDefaultPosition, wxSize(10, 16));
    m_noteFrame = new wxPanel(this, IDC_BLOGINFO_NOTE_FRAME, wxDefaultPosition, wxSize(10, 10),
                              wxBORDER_SIMPLE);
    m_note = new CEmoticonRichEdit(m_noteFrame, IDC_BLOGINFO_NOTE,
                                   wxRE_MULTILINE | wxRE_READONLY | wxVSCROLL | wxBORDER_NONE);
    m_note->SetPictureList(&g_GifArray);
    // The note scrolls with the card's bitmap bar, drawn over the text's
    // right edge, which the text keeps clear.
    m_noteBar = new CVerticleScrollWnd;
    m_noteBar->Create(m_noteFrame);
    m_noteBar->AttachTo(m_note);
    m_note->GetBuffer().SetMargins(3, 15, 1, 1);

    m_copy->SetToolTip(wxString::FromUTF8("拷贝XML地址到剪贴板"));
    m_copy->SetCursor(wxCursor(wxCURSOR_HAND));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefresh(); }, IDC_BLOGINFO_REFRESH);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnLeaveMessage(); }, IDC_BLOGINFO_MESSAGE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopyXmlUrl(); }, IDC_BLOGINFO_COPY);
    m_avatar->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { OnShowMedia(); });
    // Size events can arrive before the controls are ready; OnSized ignores them until m_initDone
    // is set.
    Bind(wxEVT_SIZE, &CBlogInfoDlg::OnSized, this);
}

CBlogInfoDlg::~CBlogInfoDlg() {
    // The animation is created in OnInitDialog, so it is null when the dialog was built but not
    // shown.
    if (m_pAnimation) {
        if (m_bAnimationLoaded) m_pAnimation->Stop();
        m_pAnimation->Unload();
    }
}

// Fills m_content and leaves the controls alone. On a card that is already open, ShowNote has to
// follow before the change is seen.
void CBlogInfoDlg::SetBlog(int blogId) {
    LoadBlogInfo(m_store, blogId, m_content);
}

// LoadBlogOwner receives the whole of m_content to fill. The two addresses belong to the feed and
// not to its owner, so they are saved and put back; the copy button and the home page command
// depend on them.
void CBlogInfoDlg::LoadUser(const std::string& account) {
    const std::string feed = m_content.feedUrl, web = m_content.webUrl;
    LoadBlogOwner(m_store, account, m_content);
    m_content.feedUrl = feed;
    m_content.webUrl = web;
}

// Finishes the controls once the dialog window exists, then fills and arranges them. The picture
// frame gets its final size before LayoutControls, which measures it.
BOOL CBlogInfoDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetStretchBackground(TRUE);
    ShowSizeGrip(TRUE);
    SetUpCaption(kBlogInfoCaption, 10);
    m_refresh->LoadIcons(IDI_BLOGINFO_REFRESH, 16, 16);
    m_close->LoadIcons(IDI_FLAT_CANCEL, 16, 16);
    for (CFlatButton* b : {m_refresh, m_close, m_copy}) b->SetTransparent(FALSE);
    m_messageButton->SetImage(IDB_BLOGINFO_MESSAGE, SHAPE_KEY_COLOR);
    m_messageButton->SetDrawStyle(CMultiStyleButton::kDropDownStyle);
    m_messageButton->SetTextAlign(CMultiStyleButton::kAlignCenter);
    m_messageButton->SetFocusStyle(0);
    m_messageButton->SetGradient(TRUE);
    // Enabled here once from the loaded content; ShowNote does not repeat this for another owner.
    m_messageButton->Enable(m_content.hasOwner);
    m_refresh->Enable(m_content.hasOwner);
    for (CHtmlStatic* line : {m_nameLine, m_secondLine}) {
        line->SetNotify(false);
        line->SetTransparent(TRUE);
    }
    // The frame takes the size of its bitmap. Without the bitmap it keeps the size computed from
    // dialog units in the constructor.
    if (m_pictureFrame->SetBitmap(IDB_BLOGINFO_PICTURE_FRAME)) {
        const wxImage& image = m_pictureFrame->m_image.GetImage();
        if (image.IsOk()) m_pictureFrame->SetSize(image.GetWidth(), image.GetHeight());
    }
    m_picture->SetClickable(TRUE);
    m_picture->SetSaveMode(TRUE);
    m_pAnimation = std::make_unique<CGifAnimator>();
    m_pAnimation->Init(this);
    // A failed load is remembered, and OnRefresh then runs without the busy strip.
    m_bAnimationLoaded = m_pAnimation->LoadGifResource(IDR_GIF_BUSY_STRIP);
    // Wider, never taller.
    const wxSize size = GetSize();
    // The current size becomes the minimum, and its height the maximum as well; -1 leaves the
    // width without an upper limit.
    SetSizeHints(size, wxSize(-1, size.y));
    // Set once the frame and the caption are ready, because from here on a size event runs the
    // full layout.
    m_initDone = true;
    ShowNote();
    LayoutControls();
    return TRUE;
}

void CBlogInfoDlg::ShowPicture() {
    // The owner's stored picture (the default one for a known owner without
    // one); a feed without an owner has id 0 and shows the control's icon.
    m_picture->ShowUserPicture(m_store, m_content.owner.id);
    // GetShownSize depends on the picture just chosen, so this has to come after ShowUserPicture.
    m_picture->SetSize(
        CenteredPictureRect(m_pictureFrame->GetClientSize(), m_picture->GetShownSize()));
    m_picture->Show();
    m_picture->Refresh();
}

// Copies m_content into the picture, the avatar, the two lines and the note. It is used for the
// first display and after a refresh, so it sets the avatar's cursor and tooltip in both
// directions.
void CBlogInfoDlg::ShowNote() {
    ShowPicture();
    wxBitmap avatar;
    if (m_content.hasOwner && g_ImageList32) {
        const int index = std::atoi(m_content.owner.pic.c_str());
        // The empty text is tested separately because atoi turns it into 0, which would be a valid
        // index. Without an owner, a list or a number within it, the stock icon is used.
        if (!m_content.owner.pic.empty() && index >= 0 && index < g_ImageList32->GetImageCount())
            avatar = g_ImageList32->GetBitmap(index);
    }
    if (!avatar.IsOk())
        avatar = LoadResourceIcon(IDI_BLOGINFO_DEFAULT, 0, m_avatar->GetContentScaleFactor());
    m_avatar->SetBitmap(avatar);
    // The hand cursor and the tooltip appear only for an owner with an account name, the value
    // OnShowMedia builds its address from.
    const bool media = m_content.hasOwner && !m_content.owner.myuser.empty();
    m_avatar->SetCursor(media ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    m_avatar->SetToolTip(media ? wxString::FromUTF8("查看博客的多媒体信息") : wxString());
    m_nameLine->SetText(BlogInfoNameLine(m_content));
    m_secondLine->SetText(BlogInfoSecondLine(m_content));
    m_nameLine->Refresh();
    m_secondLine->Refresh();
    m_note->SetDocument(BlogNoteDocument(m_content, NoteTempFolder()));
    // Brings a replaced note back to its first line, wherever the reader had scrolled to.
    m_note->SetInsertionPoint(0);
    m_note->ShowPosition(0);
}

// Asks ComputeBlogInfoLayout for the boxes and then moves the rows beside the picture down to
// clear the caption. The message and refresh buttons are not placed here; they keep their places
// from the constructor, which works because the dialog's height is fixed.
void CBlogInfoDlg::LayoutControls() {
    const wxSize client = GetClientSize();
    const wxSize copy = m_copy->GetSize(), close = m_close->GetSize();
    const wxSize frame = m_pictureFrame->GetSize();
    const CBlogInfoLayout l = ComputeBlogInfoLayout(client.x, client.y, frame.x, frame.y, copy.x,
                                                    copy.y, close.x, close.y);
    // The rows beside the picture start below our caption line, which is
    // taller than the layout's numbers allow for; the note frame gives up
    // that height. The picture frame keeps its place under the caption band,
    // which leaves the busy strip's row free above the buttons.
    int dy = 0;
    // A caption whose rectangle ends at y 30 gives dy = 30 + 4 - 20 = 14. One that ends at 16 or
    // higher up gives 0, as does a dialog without a caption.
    if (CHtmlStatic* caption = GetCaption())
        dy = std::max(0, caption->GetRect().GetBottom() + 4 - 20);
    // The box is passed by value, so the shift does not alter the layout. Sizes are kept at 1 or
    // more for a very small dialog.
    auto place = [dy](wxWindow* w, CBlogInfoLayout::Box b, bool shift = true) {
        if (shift) b.y += dy;
        w->SetSize(b.x, b.y, std::max(1, b.cx), std::max(1, b.cy));
    };
    place(m_pictureFrame, l.pictureFrame, false);
    place(m_avatar, l.avatar);
    place(m_nameLine, l.nameLine);
    place(m_secondLine, l.secondLine);
    CBlogInfoLayout::Box note = l.noteFrame;
    // The frame moves down by dy and loses the same height, so its bottom edge stays put: y 60 and
    // height 80 with dy 14 become y 74 and height 66, both ending at 140.
    note.cy -= dy;
    place(m_noteFrame, note);
    place(m_copy, l.copyButton);
    place(m_close, l.closeButton, false);
    // Read after the frame has its new size, so the text fills the area inside the border.
    const wxSize inner = m_noteFrame->GetClientSize();
    m_note->SetSize(0, 0, std::max(1, inner.x), std::max(1, inner.y));
    Refresh();
}

void CBlogInfoDlg::OnSized(wxSizeEvent& event) {
    event.Skip();
    if (m_initDone) LayoutControls();
}

void CBlogInfoDlg::OnRefresh() {
    if (!m_content.hasOwner || m_content.owner.myuser.empty()) return;
    // Stays disabled until the card is filled again, so a click during the wait cannot start a
    // second refresh.
    m_refresh->Disable();
    // A copy is needed because LoadUser rewrites m_content, and a reference to the name inside it
    // would change during the call.
    const std::string name = m_content.owner.myuser;
    const CNetworkSettings net = m_settings.Network();
    CFetchedProfile fetched;
    if (m_bAnimationLoaded) m_pAnimation->SetPosition(1, 178);
    // The request function uses only the local values net, name and fetched. The store is written
    // after it has returned, outside the request.
    const BOOL ok = RunSyncRequest<BOOL>(
        this, m_bAnimationLoaded ? m_pAnimation.get() : nullptr,
        [&] { return CDataStore::FetchUserProfile(net, name, fetched); }, FALSE);
    // A failed refresh leaves what is stored; the card shows that.
    if (ok) {
        CUserInfo user;
        user.myuser = name;
        // A failed write is logged and the method goes on, so the card shows the profile as the
        // store has it.
        if (!m_store.StoreUserProfile(&user, fetched))
            LogError("the refreshed profile of a feed's owner could not be stored");
    }
    LoadUser(name);
    ShowNote();
    m_refresh->Enable();
}

// A feed without an address leaves the clipboard as it was.
void CBlogInfoDlg::OnCopyXmlUrl() {
    if (!m_content.feedUrl.empty()) CopyTextToClipboard(m_content.feedUrl);
}

void CBlogInfoDlg::OnShowMedia() {
    const std::string url =
        m_content.hasOwner ? BlogInfoMediaUrl(m_settings.Network().SERVER, m_content.owner.myuser)
                           : std::string();
    if (url.empty()) return;
    if (m_navigate) m_navigate(url);
    // EndModal is valid only for a dialog shown modally; shown any other way, the card stays open
    // after navigating.
    if (IsModal()) EndModal(wxID_OK);
}

// Opens the message menu under its button and runs the chosen command. Mail and home page are
// greyed out when the card has no target for them.
void CBlogInfoDlg::OnLeaveMessage() {
    // The commands travel under their wx ids: wx menus take none above 0x7FFF.
    wxMenu menu;
    menu.Append(WxIdFromCommand(ID_MESSAGE_TEXT), wxString::FromUTF8("文本留言"));
    menu.Append(WxIdFromCommand(ID_MESSAGE_FILE), wxString::FromUTF8("文件留言"));
    menu.Append(WxIdFromCommand(ID_MESSAGE_MAIL), wxString::FromUTF8("发送邮件"));
    menu.Append(WxIdFromCommand(ID_MESSAGE_HOME), wxString::FromUTF8("访问主页"));
    menu.Enable(WxIdFromCommand(ID_MESSAGE_MAIL), !BlogInfoMailto(m_content.owner.msn).empty());
    menu.Enable(WxIdFromCommand(ID_MESSAGE_HOME), !m_content.webUrl.empty());
    // The button is a direct child of the dialog, so its rectangle is already in the coordinates
    // the popup call expects.
    const wxRect r = m_messageButton->GetRect();
    const int id = GetPopupMenuSelectionFromUser(menu, r.GetBottomLeft());
    // wxID_NONE means the menu was dismissed. Otherwise the id is turned back into the command
    // number that RunMessageCommand switches on.
    if (id != wxID_NONE) RunMessageCommand(static_cast<int>(CommandFromWxId(id)));
}

// A case that finds no target returns at once and leaves the card open; one that ran its command
// breaks out of the switch and closes a modal card with wxID_OK.
void CBlogInfoDlg::RunMessageCommand(int command) {
    std::string target;
    const std::string base = m_settings.Network().SERVER;
    switch (command) {
        case ID_MESSAGE_TEXT:
        case ID_MESSAGE_FILE:
            // Text and file messages share one address builder; the last argument tells them
            // apart.
            target = BlogInfoCommentUrl(base, m_settings.Logon().USERID, m_content.owner.myuser,
                                        command == ID_MESSAGE_FILE);
            if (target.empty()) return;
            if (m_navigate) m_navigate(target);
            break;
        case ID_MESSAGE_MAIL:
            target = BlogInfoMailto(m_content.owner.msn);
            if (target.empty()) return;
            // Called without a test, unlike m_navigate, because the constructor gives m_open a
            // default.
            m_open(target);
            break;
        case ID_MESSAGE_HOME:
            // The card's own blog, whichever blog the tree has selected.
            if (m_content.webUrl.empty()) return;
            if (m_navigate) m_navigate(m_content.webUrl);
            break;
        default:
            return;
    }
    if (IsModal()) EndModal(wxID_OK);
}
