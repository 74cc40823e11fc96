/*
 * Decodes a picture into frames, composes them on one canvas and shows that canvas in a window.
 * CGifPlayer::Load fills the frame list and draws the first frame; each Advance undoes the shown
 * frame as its disposal asks and blends the next one in. CGifStatic calls Advance from a one-shot
 * timer that is started anew with each frame's own delay, and paints the canvas scaled to its
 * client area. CUserPictureStatic chooses what to load, a stored user picture or a file, and
 * answers clicks with a save or open dialog.
 */
#include "controls/gifstatic.h"

#include <wx/dcbuffer.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/filedlg.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "controls/gifanimator.h"
#include "controls/imageholder.h"
#include "controls/resourcebitmaps.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/storage/datastore.h"

// Delays under 50 ms count as unset or too fast: 0 and 40 become 100, 50 stays 50.
int GifFrameDelayMs(long delayMs) {
    return delayMs >= 50 ? static_cast<int>(delayMs) : 100;
}

namespace {

// The logical screen of a GIF, read before any decoding.
bool GifScreen(const unsigned char* p, size_t n, int& w, int& h) {
    // Ten bytes cover the six byte signature and the two sizes read below.
    if (n < 10 || std::memcmp(p, "GIF8", 4) != 0) return false;
    // Low byte first: 0x2C, 0x01 is 44 + 256 = 300.
    w = p[6] | (p[7] << 8);
    h = p[8] | (p[9] << 8);
    return true;
}

// Copies whole pixels without mixing: alpha below 128 leaves the canvas as it was, 128 and above
// replaces it. Parts of the frame outside the canvas are skipped, so a frame may hang over any
// edge.
void Blend(wxImage& canvas, const wxImage& frame, const wxPoint& at) {
    const bool alpha = frame.HasAlpha();
    const bool mask = frame.HasMask();
    for (int y = 0; y < frame.GetHeight(); ++y) {
        const int cy = at.y + y;
        if (cy < 0 || cy >= canvas.GetHeight()) continue;
        for (int x = 0; x < frame.GetWidth(); ++x) {
            const int cx = at.x + x;
            if (cx < 0 || cx >= canvas.GetWidth()) continue;
            if (alpha && frame.GetAlpha(x, y) < 128) continue;
            if (mask && frame.IsTransparent(x, y)) continue;
            canvas.SetRGB(cx, cy, frame.GetRed(x, y), frame.GetGreen(x, y), frame.GetBlue(x, y));
            if (canvas.HasAlpha()) canvas.SetAlpha(cx, cy, 255);
        }
    }
}

}  // namespace

void CGifPlayer::Unload() {
    m_frames.clear();
    m_size = wxSize();
    m_canvas = wxImage();
    m_beforeFrame = wxImage();
    m_index = 0;
}

BOOL CGifPlayer::Load(const void* data, size_t size) {
    // Emptied first, so a failed load leaves no picture instead of the previous one.
    Unload();
    if (!data || size == 0 || size > kMaxBytes) return FALSE;
    EnsureImageHandlers();
    // Keeps the image library from showing its own messages while it tries unreadable data.
    wxLogNull quiet;
    const auto* bytes = static_cast<const unsigned char*>(data);
    int w = 0, h = 0;
    if (GifScreen(bytes, size, w, h)) {
        // The screen size is checked before a single pixel is allocated.
        if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return FALSE;
        // Our own decoder: it checks every length against the data and caps
        // the picture, where a damaged file must never reach a crash.
        CGifAnimator decoder;
        decoder.Init(nullptr);
        if (!decoder.LoadGifData(data, size)) return FALSE;
        const wxSize screen(decoder.GetScreenWidth(), decoder.GetScreenHeight());
        if (screen.x <= 0 || screen.y <= 0 || screen.x > kMaxSide || screen.y > kMaxSide)
            return FALSE;
        CGifFrame g;
        std::size_t firstEnd = 0;
        // The decoder starts over at the end of the data, so the loop needs its own ends: the
        // frame limit, a second failed read, or the return to the first image.
        for (int misses = 0; m_frames.size() < kMaxFrames && misses < 2;) {
            if (!decoder.NextFrame(g)) {
                ++misses;  // the walk went round the end of the data
                continue;
            }
            // Round again to the first image: every frame is in.
            if (!m_frames.empty() && decoder.GetWalkPosition() == firstEnd) break;
            // Set again until a frame is kept, so it marks the end of the first image that went
            // into m_frames.
            if (m_frames.empty()) firstEnd = decoder.GetWalkPosition();
            if (g.width <= 0 || g.height <= 0) continue;
            Frame f;
            f.image = wxImage(g.width, g.height);
            f.image.InitAlpha();
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x) {
                    const uint32_t px = g.pixels[static_cast<size_t>(y) * g.width + x];
                    // A pixel is 0xAARRGGBB: 0xFF336699 gives red 0x33, green 0x66, blue 0x99 and
                    // alpha 255.
                    f.image.SetRGB(x, y, (px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
                    f.image.SetAlpha(x, y, static_cast<unsigned char>(px >> 24));
                }
            f.position = wxPoint(g.left, g.top);
            f.delayMs = GifFrameDelayMs(decoder.FrameDelayMs());
            // The disposal sits above two lower bits: 8 gives 2 (clear to the background), 12
            // gives 3 (put back what was there). Other values become 1, which leaves the frame
            // standing.
            const int disposal = decoder.GetDisposal() >> 2;
            f.disposal = disposal == 2 ? 2 : disposal == 3 ? 3 : 1;
            m_frames.push_back(std::move(f));
        }
        if (m_frames.empty()) return FALSE;
        m_size = screen;
    } else {
        wxMemoryInputStream stream(data, size);
        wxImage image;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY) || !image.IsOk()) return FALSE;
        if (image.GetWidth() > kMaxSide || image.GetHeight() > kMaxSide) return FALSE;
        Frame f;
        f.image = image;
        m_frames.push_back(std::move(f));
        m_size = image.GetSize();
        // A still picture keeps its own transparency.
        m_canvas = image;
        return TRUE;
    }
    m_canvas = wxImage(m_size);
    m_canvas.SetRGB(wxRect(m_size), m_background.Red(), m_background.Green(), m_background.Blue());
    Draw(0);
    return TRUE;
}

// The copy is taken before blending, as Advance needs the canvas without this frame. It is made
// just for disposal 3, which saves copying the canvas for other frames.
void CGifPlayer::Draw(size_t index) {
    m_index = index;
    const Frame& f = m_frames[index];
    if (f.disposal == 3) m_beforeFrame = m_canvas.Copy();
    Blend(m_canvas, f.image, f.position);
}

// Returns how long the new frame is to stay, or 0 when there is nothing to animate. The shown
// frame must be undone before m_index moves on, because its own disposal and rectangle decide what
// is restored.
int CGifPlayer::Advance() {
    if (m_frames.size() < 2) return 0;
    const Frame& shown = m_frames[m_index];
    if (shown.disposal == 2) {
        const wxRect r(shown.position, shown.image.GetSize());
        // Cut to the canvas, since a frame may reach beyond the screen size.
        m_canvas.SetRGB(r.Intersect(wxRect(m_size)), m_background.Red(), m_background.Green(),
                        m_background.Blue());
    } else if (shown.disposal == 3 && m_beforeFrame.IsOk()) {
        m_canvas = m_beforeFrame;
    }
    // After the last frame comes the first: with three frames, (2 + 1) % 3 = 0.
    Draw((m_index + 1) % m_frames.size());
    return m_frames[m_index].delayMs;
}

CGifStatic::CGifStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Must be set before a load, which fills the canvas with this colour.
    m_player.m_background = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    m_timer.SetOwner(this);
    Bind(wxEVT_PAINT, &CGifStatic::OnPaint, this);
    Bind(wxEVT_TIMER, &CGifStatic::OnTimer, this, m_timer.GetId());
}

CGifStatic::~CGifStatic() {
    m_timer.Stop();
}

BOOL CGifStatic::Load(const void* data, size_t size) {
    Stop();
    const BOOL ok = m_player.Load(data, size);
    if (ok && m_player.IsAnimated()) m_timer.StartOnce(m_player.GetFrame(0).delayMs);
    // Repainted after a failure too, because the player is empty by then.
    Refresh();
    return ok;
}

BOOL CGifStatic::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the shown picture alone; one that opens but does not
    // decode clears it.
    if (!in) return FALSE;
    std::string bytes;
    // Room for one byte over the limit: a file that is too large fills it and is then refused by
    // the size test in CGifPlayer::Load, without being read whole.
    bytes.resize(CGifPlayer::kMaxBytes + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return Load(bytes.data(), bytes.size());
}

// Ends the ticking only; the frames and the canvas stay, so painting still shows the frame
// reached.
void CGifStatic::Stop() {
    m_timer.Stop();
}

void CGifStatic::Unload() {
    Stop();
    m_player.Unload();
    Refresh();
}

void CGifStatic::OnTimer(wxTimerEvent&) {
    // A tick that arrives after the picture was unloaded must not start the timer again.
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
        // An empty client area takes this branch as well, since an image cannot be scaled to no
        // size.
        if (image.GetSize() == c || c.x <= 0 || c.y <= 0)
            dc.DrawBitmap(wxBitmap(image), 0, 0);
        else
            dc.DrawBitmap(wxBitmap(image.Scale(c.x, c.y, wxIMAGE_QUALITY_HIGH)), 0, 0);
        return;
    }
    const wxBitmap icon = LoadResourceIcon(154, 16);
    if (icon.IsOk())
        dc.DrawBitmap(icon, (c.x - icon.GetWidth()) / 2, (c.y - icon.GetHeight()) / 2, true);
}

// Keeps at least 2 pixels free at the sides, 5 above and 10 below. In a 200 by 150 parent, a 100
// by 80 picture lands at (50, 35) in full size, while a 300 by 200 one starts at (2, 5) and is cut
// to 196 by 135.
wxRect CenteredPictureRect(const wxSize& parent, const wxSize& picture) {
    const int x = std::max((parent.x - picture.x) / 2, 2);
    const int y = std::max((parent.y - picture.y) / 2, 5);
    const int w = std::min(x + picture.x, parent.x - 2) - x;
    const int h = std::min(y + picture.y, parent.y - 10) - y;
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

// Tries the stored picture, then the default file, and else clears the control. TRUE can therefore
// mean the default picture; with nothing stored, m_userPicture stays empty and a click in save
// mode does nothing.
BOOL CUserPictureStatic::ShowUserPicture(int userId) {
    m_userPicture.clear();
    m_strSaveName.clear();
    CUserInfo user;
    if (userId > 0 && CDataStore::GetUserById(userId, &user)) {
        m_strSaveName = user.myuser;
        if (!user.nickname.empty()) {
            std::string nickname = user.nickname;
            // Works on a copy, because the nickname becomes part of a file name, such as
            // "ab12(Tom)".
            CleanFileName(nickname);
            m_strSaveName += "(" + nickname + ")";
        }
    }
    CBlobData blob;
    blob.id = userId;
    if (userId > 0 && CDataStore::ReadUserPicture(&blob) && !blob.data.empty()) {
        m_userPicture = blob.data;
        if (Load(blob.data.data(), blob.data.size())) return TRUE;
    }
    if (userId > 0 && LoadFile(GetInstallDir() + "Data/kx.bmp"))
        return TRUE;
    Unload();
    return FALSE;
}

// Falls back to the size of the icon that OnPaint draws when no picture is loaded.
wxSize CUserPictureStatic::GetShownSize() const {
    const wxSize size = GetPictureSize();
    return size.x > 0 && size.y > 0 ? size : wxSize(16, 16);
}

bool CUserPictureStatic::Choose(bool save, const std::string& defaultName,
                                const std::string& filter, std::string& chosen) {
    // When set, m_chooser answers in place of the dialog.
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
        if (m_userPicture.empty()) return;
        std::string name = m_strSaveName.empty() ? std::string("picture") : m_strSaveName;
        if (!Choose(true, name + ".gif", "图片 (*.gif)|*.gif|所有文件 (*.*)|*.*", path)) return;
        // Looks for a dot in the last path part only: "/a.b/pic" becomes "/a.b/pic.gif". Without a
        // slash, npos + 1 wraps to 0 and the whole text is searched.
        if (path.find('.', path.find_last_of('/') + 1) == std::string::npos) path += ".gif";
        WriteBytesToFile(path, m_userPicture.data(), m_userPicture.size());
        return;
    }
    if (!Choose(false, "",
                "所有支持的图片 (*.bmp;*.gif;*.jpg)|*.bmp;*.gif;*.jpg;*.BMP;*.GIF;*.JPG;*.jpeg|"
                "所有文件 (*.*)|*.*",
                path))
        return;
    // Both are cleared before loading, so m_strPicturePath names a file only if that file is the
    // picture shown.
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
