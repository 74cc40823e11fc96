/*
 * Keeps a popup that reports new items blog by blog, adding up a running total while reports come
 * in. Create builds the child controls and starts a periodic check; ShowNewItems then fills in the
 * lines and picture, opens the popup if it is hidden and notes the time. The popup is opened with
 * a practically endless stay, and CheckHide ends that stay once no report has come for a while and
 * the queue count is zero. Mouse events on the children are passed on to the popup, so it reacts
 * as one surface.
 */
#include "mainwnd/boxes/newitemsnotifier.h"

#include <algorithm>
#include <cstdio>

#include "controls/buttons/flatbutton.h"
#include "controls/markup/htmlstatic.h"
#include "controls/markup/wxtext.h"
#include "controls/pictures/gifstatic.h"
#include "controls/pictures/picturestatic.h"
#include "controls/toolkit/windowhelpers.h"
#include "core/app/resourcetable.h"
#include "core/sound/datasound.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "feeds/idqueuehelper.h"
#include "mainwnd/frame/frameart.h"
#include "mainwnd/panes/blogtreemodel.h"

namespace {

constexpr int kPictureFrameId = 121;
// The program's own picture (32 by 32).
constexpr UINT kProgramPictureId = 128;
constexpr int kOwnerPictureId = 122;
constexpr UINT IDI_NOTIFIER_CLOSE = 212;
constexpr int kAlpha = 176;
constexpr DWORD kAppearMs = 500;
// About 24 days in milliseconds, so the stay does not run out by itself in ordinary use.
constexpr DWORD kStayMs = 0x7FFFFFFF;  // the hide check ends the stay
constexpr DWORD kHideMs = 500;

// The format must take exactly one int. Longer results would be cut at 255 bytes; the two lines
// built with it stay well below that.
std::string Format(const char* format, int value) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Right and bottom are exclusive here: corners 228, 2, 244, 18 give a 16 by 16 rectangle.
wxRect FromCorners(int left, int top, int right, int bottom) {
    return wxRect(left, top, right - left, bottom - top);
}

}  // namespace

// The heading holds blog and user names, so it is escaped before it goes into the mark-up; the
// other two lines insert only numbers.
std::array<std::string, 3> FormatNewItemsLines(const std::string& heading, int count, int total) {
    return {
        "<font size=\"2\" face=\"隶书\" color=\"blue\">" + EscapeMarkupText(heading) + "</font>",
        Format("<font size=\"2\" face=\"隶书\" color=\"green\">&nbsp;&nbsp;&nbsp;&nbsp;"
               "收到 %d 条新日记</font>",
               count),
        Format("<font size=\"2\" face=\"隶书\" color=\"red\">共有：%d 条新日记</font>", total)};
}

// Centres the picture and clips it to a margin of 2 pixels at the left, top and right and 4 at the
// bottom. In a 49 by 49 frame a 16 by 16 picture lands at 16, 16 in full size, while a 60 by 60
// one starts at 2, 2 and is cut to 45 by 43. A frame too small for the margins gives a size of 0,
// never a negative one.
wxRect CentreOwnerPicture(const wxSize& frame, const wxSize& picture) {
    const int left = std::max(2, (frame.x - picture.x) / 2);
    const int top = std::max(2, (frame.y - picture.y) / 2);
    const int width = std::max(0, std::min(picture.x, frame.x - 2 - left));
    const int height = std::max(0, std::min(picture.y, frame.y - 4 - top));
    return wxRect(left, top, width, height);
}

// The callbacks start with working defaults: the local time, an empty queue, real sound and a
// popup that is switched on.
CNewItemsNotifier::CNewItemsNotifier(CDataStore& store)
    : m_store(store),
      m_lastUpdate(CDateTime::Now()),
      m_now([] { return CDateTime::Now(); }),
      m_queueCount([] { return 0; }),
      m_play([](const std::string& name) { PlayDataSound(name); }),
      m_switch([] { return true; }) {
    m_hideTimer.SetOwner(this, kHideTimerId);
}

CNewItemsNotifier::~CNewItemsNotifier() {
    m_hideTimer.Stop();
}

BOOL CNewItemsNotifier::Create(HWND mainWindow) {
    // The popup window must exist before any child control can be made on it.
    if (!CTaskbarNotifier::Create(mainWindow)) return FALSE;
    m_pictureFrame = new CPictureStatic(this, kPictureFrameId, wxPoint(12, 34), wxSize(49, 49));
    m_pictureFrame->m_bTransparent = FALSE;
    m_pictureFrame->m_crBackground = 0xFFFFFF;
    m_pictureFrame->m_crFrame = 0xB58A5C;
    // A child of the picture frame, not of the popup, so its position is relative to the frame.
    m_ownerPicture =
        new CUserPictureStatic(m_pictureFrame, kOwnerPictureId, wxPoint(0, 0), wxSize(16, 16));
    m_ownerPicture->Hide();
    ShowProgramPicture(true);
    PassMouseToPopup(m_pictureFrame);
    PassMouseToPopup(m_ownerPicture);
    for (int i = 0; i < 3; ++i) {
        m_lines[i] = new CHtmlStatic(this, wxID_ANY, wxPoint(67, 34 + 16 * i), wxSize(171, 16));
        m_lines[i]->SetNotify(false);
        m_lines[i]->SetTransparent(TRUE);
        PassMouseToPopup(m_lines[i]);
    }
    m_closeButton = new CFlatButton(this, kCloseButtonId, wxEmptyString,
                                    FromCorners(228, 2, 244, 18).GetPosition(), wxSize(16, 16));
    const wxImage close = LoadProgramIcon(IDI_NOTIFIER_CLOSE);
    if (close.IsOk()) m_closeButton->SetIcons(wxBitmap(close.Scale(16, 16, wxIMAGE_QUALITY_HIGH)));
    m_closeButton->SetHoverBorder(FALSE, FALSE);
    m_closeButton->SetTransparent(FALSE);
    m_closeButton->SetTooltipText("关闭");
    m_closeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); });
    ToggleLayeredWindow(this, kAlpha);
    Bind(wxEVT_TIMER, &CNewItemsNotifier::OnHideTimer, this, kHideTimerId);
    // The timer keeps running whether or not the popup is showing; CheckHide does nothing outside
    // the staying state.
    m_hideTimer.Start(kHideCheckMs);
    return TRUE;
}

// Mouse events do not travel up to parent windows in wx, so each one is copied and sent to the
// popup as if it had happened there. The position goes through screen coordinates, which works for
// direct children and for the owner picture nested in its frame: point 5, 5 on the second line,
// placed at 67, 50, becomes 72, 55.
void CNewItemsNotifier::PassMouseToPopup(wxWindow* child) {
    auto pass = [this, child](wxMouseEvent& e) {
        wxMouseEvent copy(e);
        copy.SetEventObject(this);
        copy.SetId(GetId());
        const wxPoint at = ScreenToClient(child->ClientToScreen(e.GetPosition()));
        copy.m_x = at.x;
        copy.m_y = at.y;
        GetEventHandler()->ProcessEvent(copy);
    };
    child->Bind(wxEVT_LEFT_DOWN, pass);
    child->Bind(wxEVT_LEFT_UP, pass);
    child->Bind(wxEVT_MOTION, pass);
}

void CNewItemsNotifier::ShowNewItems(int blogId, int count) {
    CBlogNode blog;
    blog.id = blogId;
    // An unknown blog leaves the last blog, the total and the time of the last report untouched.
    if (!m_store.GetBlog(&blog)) return;
    m_nLastBlogId = blogId;
    const std::string name = FeedShownName(blog);
    std::string heading = name;
    // Cleared first, so a blog without a known owner does not keep the owner of the previous one.
    m_nOwnerId = 0;
    if (!blog.myuser.empty()) {
        CUserInfo owner;
        owner.myuser = blog.myuser;
        if (m_store.SyncUserProfile(&owner) && owner.id > 0) {
            heading = "(" + owner.nickname + ")" + name;
            m_nOwnerId = owner.id;
        }
    }
    // The total grows even when the popup is switched off or already open: reports of 3 and then 2
    // items show 2 new and 5 in all.
    m_nTotal += count;
    const std::array<std::string, 3> lines = FormatNewItemsLines(heading, count, m_nTotal);
    // The lines are made together in Create, so testing the first one covers all three.
    if (m_lines[0]) {
        for (int i = 0; i < 3; ++i) {
            m_lines[i]->Hide();
            m_lines[i]->SetText(lines[i]);
            m_lines[i]->Show();
        }
    }
    if (m_ownerPicture) {
        m_ownerPicture->Hide();
        const bool owner = m_nOwnerId > 0 && m_ownerPicture->ShowUserPicture(m_store, m_nOwnerId);
        // Exactly one picture is wanted: the program's own stands in when there is no owner or the
        // owner's picture cannot be shown.
        ShowProgramPicture(!owner);
        if (owner) {
            m_ownerPicture->SetSize(CentreOwnerPicture(m_pictureFrame->GetClientSize(),
                                                       m_ownerPicture->GetPictureSize()));
            m_ownerPicture->Refresh();
            m_ownerPicture->Show();
        }
    }
    // A popup that is already on the screen just has its contents updated, with no second sound or
    // opening.
    if (GetState() == kHidden && m_switch()) {
        m_play("online.wav");
        Show("", kAppearMs, kStayMs, kHideMs);
    }
    // Restarts the quiet period that CheckHide measures, so steady reports keep the popup open.
    m_lastUpdate = m_now();
}

void CNewItemsNotifier::ShowProgramPicture(bool show) {
    if (!m_pictureFrame) return;
    CImageHolder& image = m_pictureFrame->m_image;
    // Whether an image is loaded serves as the current state, so a repeated call costs nothing;
    // after a failed load the next request to show tries again.
    if (show == image.IsLoaded()) return;
    image.Free();
    std::string_view png;
    if (show && FindResource(RT_ICON, kProgramPictureId, png)) {
        const wxSize frame = m_pictureFrame->GetClientSize();
        image.LoadFromMemory(m_pictureFrame, png.data(), png.size(), 0, 0);
        // Centres the picture in the frame: 32 pixels in a client width of 49 gives an offset of
        // 8.
        image.SetOffset((frame.x - image.GetWidth()) / 2, (frame.y - image.GetHeight()) / 2);
    }
    m_pictureFrame->Refresh();
}

void CNewItemsNotifier::OnClose() {
    Hide();
}

void CNewItemsNotifier::CheckHide() {
    if (GetState() != kStaying) return;
    // Both conditions must hold, so a long gap between reports does not close the popup while the
    // queue still has entries. Restarting the stay timer with 0 makes the stay end at once and
    // leaves the closing to the base class.
    if (m_now().SecondsSince(m_lastUpdate) >= kHideAfterSeconds && m_queueCount() == 0)
        StartTimer(kTimerStay, 0);
}

void CNewItemsNotifier::OnHideTimer(wxTimerEvent&) {
    CheckHide();
}

std::string CNewItemsNotifier::GetLineText(int line) const {
    // The range is tested before the array is read; a bad index, or a call before Create, gives an
    // empty string.
    return line >= 0 && line < 3 && m_lines[line] ? m_lines[line]->GetText() : std::string();
}
