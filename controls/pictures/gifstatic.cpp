/*
 * Shows one outside picture stretched to the window's client area, and lets the user variant
 * replace or save it by a click. A load stops the timer, fills m_player and ends in ShowLoaded,
 * which starts an animation. Each tick then advances the player, repaints and sets the timer again
 * for the next frame. When a load fails the player is empty, and painting falls back to an icon.
 */
#include "controls/pictures/gifstatic.h"

#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/pictures/resourcebitmaps.h"
#include "core/files/filehelpers.h"
#include "core/storage/datastore.h"

CGifStatic::CGifStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE) {
    // wxAutoBufferedPaintDC needs this style; OnPaint then fills the whole client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_player.m_background = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    m_timer.SetOwner(this);
    Bind(wxEVT_PAINT, &CGifStatic::OnPaint, this);
    // The id is read after SetOwner, which gives the timer a new one; read earlier, the handler
    // would listen for the wrong timer id.
    Bind(wxEVT_TIMER, &CGifStatic::OnTimer, this, m_timer.GetId());
}

CGifStatic::~CGifStatic() {
    m_timer.Stop();
}

BOOL CGifStatic::Load(const void* data, size_t size) {
    Stop();
    return ShowLoaded(m_player.Load(data, size));
}

BOOL CGifStatic::LoadFile(const std::string& path) {
    Stop();
    return ShowLoaded(m_player.LoadFile(path));
}

// Relies on the caller having stopped the timer, as a still picture or a failed load leaves it
// alone. The repaint is needed on failure too, to replace the old picture with the icon.
BOOL CGifStatic::ShowLoaded(BOOL loaded) {
    if (loaded && m_player.IsAnimated()) m_timer.StartOnce(m_player.GetFrame(0).delayMs);
    Refresh();
    return loaded;
}

void CGifStatic::Stop() {
    m_timer.Stop();
}

void CGifStatic::Unload() {
    Stop();
    m_player.Unload();
    Refresh();
}

// The timer is one-shot because each frame has its own wait. Returning early for a still or empty
// player also ends the chain of ticks.
void CGifStatic::OnTimer(wxTimerEvent&) {
    if (!m_player.IsAnimated()) return;
    const int wait = m_player.Advance();
    Refresh(false);
    m_timer.StartOnce(wait);
}

void CGifStatic::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize c = GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (m_player.IsLoaded()) {
        const wxImage& image = m_player.Current();
        // An empty client area gives Scale no valid size, so the picture is then drawn unscaled.
        if (image.GetSize() == c || c.x <= 0 || c.y <= 0)
            dc.DrawBitmap(wxBitmap(image), 0, 0);
        else
            dc.DrawBitmap(wxBitmap(image.Scale(c.x, c.y, wxIMAGE_QUALITY_HIGH)), 0, 0);
        return;
    }
    // At the display's scale, placed by its size in the window's pixels.
    const wxBitmap icon = LoadResourceIcon(154, 16, GetContentScaleFactor());
    if (icon.IsOk()) {
        const wxSize size = icon.GetLogicalSize();
        dc.DrawBitmap(icon, (c.x - size.x) / 2, (c.y - size.y) / 2, true);
    }
}

wxRect CenteredPictureRect(const wxSize& parent, const wxSize& picture) {
    // A picture larger than the frame's inside (2 pixels in from the sides,
    // 5 from the top and 10 from the bottom) is shown smaller, at its own
    // proportions: cut to the frame it would be drawn stretched.
    wxSize shown = picture;
    const int room_x = parent.x - 4, room_y = parent.y - 15;
    // In a 104 x 115 parent the room is 100 x 100: a 200 x 100 picture gets scale 0.5, becomes 100
    // x 50 and lands at (2, 32). Empty pictures and parents without room skip this, which also
    // avoids dividing by zero.
    if (shown.x > 0 && shown.y > 0 && room_x > 0 && room_y > 0 &&
        (shown.x > room_x || shown.y > room_y)) {
        const double scale =
            std::min(static_cast<double>(room_x) / shown.x, static_cast<double>(room_y) / shown.y);
        // Rounded to the nearest pixel, but at least 1: a 1000 x 1 picture at scale 0.1 would
        // otherwise lose its height.
        shown.x = std::max(1, static_cast<int>(shown.x * scale + 0.5));
        shown.y = std::max(1, static_cast<int>(shown.y * scale + 0.5));
    }
    const int x = std::max((parent.x - shown.x) / 2, 2);
    const int y = std::max((parent.y - shown.y) / 2, 5);
    const int w = std::min(x + shown.x, parent.x - 2) - x;
    const int h = std::min(y + shown.y, parent.y - 10) - y;
    // In a parent smaller than the margins the clipped sides come out negative, and become 0.
    return wxRect(x, y, std::max(w, 0), std::max(h, 0));
}

CUserPictureStatic::CUserPictureStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size)
    : CGifStatic(parent, id, pos, size) {
    SetClickable(TRUE);
    Bind(wxEVT_LEFT_DOWN, &CUserPictureStatic::OnLeftDown, this);
}

void CUserPictureStatic::SetClickable(BOOL clickable) {
    m_bClickable = clickable;
    SetCursor(clickable ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
}

BOOL CUserPictureStatic::ShowUserPicture(CDataStore& store, int userId) {
    // Cleared before the lookup, so an unknown user does not keep the previous user's bytes and
    // file name.
    m_userPicture.clear();
    m_strSaveName.clear();
    CUserInfo user;
    if (userId > 0 && store.GetUserById(userId, &user)) {
        m_strSaveName = user.myuser;
        if (!user.nickname.empty()) {
            std::string nickname = user.nickname;
            CleanFileName(nickname);
            m_strSaveName += "(" + nickname + ")";
        }
    }
    // LoadUserPicture fills the player directly, bypassing Load, so the stop and ShowLoaded are
    // repeated here.
    Stop();
    return ShowLoaded(LoadUserPicture(store, userId, m_player, m_userPicture));
}

wxSize CUserPictureStatic::GetShownSize() const {
    const wxSize size = GetPictureSize();
    return size.x > 0 && size.y > 0 ? size : wxSize(16, 16);
}

bool CUserPictureStatic::Choose(bool save, const std::string& defaultName,
                                const std::string& filter, std::string& chosen) {
    if (m_chooser) return m_chooser(this, save, defaultName, filter, chosen);
    wxFileDialog dlg(this, wxEmptyString, wxEmptyString, wxString::FromUTF8(defaultName),
                     wxString::FromUTF8(filter),
                     save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) return false;
    chosen = dlg.GetPath().utf8_string();
    return !chosen.empty();
}

void CUserPictureStatic::OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    if (m_bClickable) OnClick();
}

void CUserPictureStatic::OnClick() {
    std::string path;
    if (m_bSaveMode) {
        // Only stored bytes are saved; with the default picture on show there are none, and the
        // click does nothing.
        if (m_userPicture.empty()) return;
        std::string name = m_strSaveName.empty() ? std::string("picture") : m_strSaveName;
        if (!Choose(true, name + ".gif", "图片 (*.gif)|*.gif|所有文件 (*.*)|*.*", path)) return;
        // The dot is sought only after the last slash: "/a.b/pic" becomes "/a.b/pic.gif", while
        // "/a.b/pic.jpg" stays. Without a slash, npos + 1 wraps to 0 and the whole path is
        // searched.
        if (path.find('.', path.find_last_of('/') + 1) == std::string::npos) path += ".gif";
        WriteBytesToFile(path, m_userPicture.data(), m_userPicture.size());
        return;
    }
    if (!Choose(false, "", kPictureFilter, path)) return;
    // Comes after the dialog, so cancelling keeps the present picture. A chosen file that fails to
    // load leaves the icon and an empty path.
    Unload();
    m_strPicturePath.clear();
    if (!LoadFile(path)) return;
    m_strPicturePath = path;
    if (wxWindow* parent = GetParent()) {
        const wxRect r = CenteredPictureRect(parent->GetClientSize(), GetPictureSize());
        SetSize(r);
    }
    Refresh();
}
