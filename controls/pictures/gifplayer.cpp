/*
 * Turns picture bytes into a list of frames and keeps a canvas that shows the current one. Loading
 * looks at the kind: a still picture becomes one frame, while a GIF is read image by image through
 * a CGifAnimator used only as a decoder, within size, frame and pixel limits. Advancing first
 * undoes the shown frame as its disposal asks, then draws the next and returns how long it stays.
 * Two helpers build on this to load an icon and a user's picture.
 */
#include "controls/pictures/gifplayer.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "controls/pictures/gifanimator.h"
#include "core/files/installdir.h"
#include "core/storage/datastore.h"

// Delays under 50 ms are replaced by 100: a frame that asks for 20 ms stays for 100, one that asks
// for 50 keeps it.
int GifFrameDelayMs(long delayMs) {
    return delayMs >= 50 ? static_cast<int>(delayMs) : 100;
}

namespace {

// The logical screen of a GIF, read before any decoding.
bool GifScreen(const unsigned char* p, size_t n, wxSize& screen) {
    if (n < 10) return false;
    screen = wxSize(p[6] | (p[7] << 8), p[8] | (p[9] << 8));
    return true;
}

wxImage ImageFromGifFrame(const CGifFrame& g) {
    wxImage image(g.width, g.height, false);
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    for (size_t i = 0; i < g.pixels.size(); ++i) {
        const uint32_t px = g.pixels[i];
        rgb[3 * i] = (px >> 16) & 0xFF;
        rgb[3 * i + 1] = (px >> 8) & 0xFF;
        rgb[3 * i + 2] = px & 0xFF;
        alpha[i] = static_cast<unsigned char>(px >> 24);
    }
    return image;
}

void Blend(wxImage& canvas, const wxImage& frame, const wxPoint& at) {
    const bool alpha = frame.HasAlpha();
    const bool mask = frame.HasMask();
    for (int y = 0; y < frame.GetHeight(); ++y) {
        const int cy = at.y + y;
        if (cy < 0 || cy >= canvas.GetHeight()) continue;
        for (int x = 0; x < frame.GetWidth(); ++x) {
            const int cx = at.x + x;
            if (cx < 0 || cx >= canvas.GetWidth()) continue;
            // Alpha is taken as on or off: 127 is skipped and 128 overwrites the canvas fully.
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
    Unload();
    if (!data || size == 0 || size > m_limits.maxBytes) return FALSE;
    if (SniffPicture(data, size) == CPictureKind::Gif) return LoadGif(data, size);
    wxImage image;
    if (!DecodeStillPicture(data, size, m_limits, image)) return FALSE;
    Frame f;
    f.image = image;
    m_frames.push_back(std::move(f));
    m_size = image.GetSize();
    // A still picture keeps its own transparency.
    m_canvas = image;
    return TRUE;
}

BOOL CGifPlayer::LoadFile(const std::string& path, std::vector<BYTE>* bytes) {
    Unload();
    // Only a regular file within the cap is read, whatever the path names.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return FALSE;
    struct stat st {};
    std::vector<BYTE> read;
    // fstat asks the opened stream, so type and size are those of the very file that is read next.
    bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              static_cast<std::uint64_t>(st.st_size) <= m_limits.maxBytes;
    if (ok) {
        read.resize(static_cast<size_t>(st.st_size));
        ok = std::fread(read.data(), 1, read.size(), f) == read.size();
    }
    std::fclose(f);
    if (!ok || !Load(read.data(), read.size())) return FALSE;
    if (bytes) *bytes = std::move(read);
    return TRUE;
}

BOOL CGifPlayer::LoadGif(const void* data, size_t size) {
    // The screen size is checked before a single pixel is decoded.
    wxSize screen;
    if (!GifScreen(static_cast<const unsigned char*>(data), size, screen) ||
        !PictureSizeAllowed(screen, m_limits))
        return FALSE;
    CGifAnimator decoder;
    decoder.Init(nullptr);
    if (!decoder.LoadGifData(data, size)) return FALSE;
    // One walk over the blocks: it ends where the decoder comes round to
    // the start, at the trailer or the end of the data.
    CGifFrame g;
    // Images found before a limit is reached are kept. The pixel sum is tested before each image,
    // so the last one may carry it past the limit.
    while (m_frames.size() < m_limits.maxFrames &&
           decoder.GetDecodedPixels() <= m_limits.maxGifPixels) {
        const std::size_t before = decoder.GetWalkPosition();
        const bool got = decoder.NextFrame(g) != FALSE;
        // A walk that has not grown has wrapped, perhaps decoding the first image again, so this
        // result is dropped.
        if (decoder.GetWalkPosition() <= before) break;
        // An image wholly outside the screen shows nothing.
        if (!got || g.width <= 0 || g.height <= 0) continue;
        Frame f;
        f.image = ImageFromGifFrame(g);
        f.position = wxPoint(g.left, g.top);
        f.delayMs = GifFrameDelayMs(decoder.FrameDelayMs());
        // The decoder's 8 and 12 become 2 and 3; everything else counts as 1, which leaves the
        // frame in place.
        const int disposal = decoder.GetDisposal() >> 2;
        f.disposal = disposal == 2 ? 2 : disposal == 3 ? 3 : 1;
        m_frames.push_back(std::move(f));
    }
    if (m_frames.empty()) return FALSE;
    m_size = screen;
    m_canvas = wxImage(m_size);
    // Only a background that is not opaque needs an alpha channel; FillBackground and Blend write
    // alpha only when there is one.
    if (m_background.Alpha() < 255) m_canvas.InitAlpha();
    FillBackground(wxRect(m_size));
    Draw(0);
    return TRUE;
}

void CGifPlayer::FillBackground(const wxRect& area) {
    const wxRect r = area.Intersect(wxRect(m_size));
    if (r.IsEmpty()) return;
    m_canvas.SetRGB(r, m_background.Red(), m_background.Green(), m_background.Blue());
    if (!m_canvas.HasAlpha()) return;
    for (int y = r.y; y < r.GetBottom() + 1; ++y)
        for (int x = r.x; x < r.GetRight() + 1; ++x) m_canvas.SetAlpha(x, y, m_background.Alpha());
}

void CGifPlayer::Draw(size_t index) {
    m_index = index;
    const Frame& f = m_frames[index];
    // The copy must be taken before Blend, as it is what Advance puts back for disposal 3.
    if (f.disposal == 3) m_beforeFrame = m_canvas.Copy();
    Blend(m_canvas, f.image, f.position);
}

// Returns 0 when there are fewer than two frames and so nothing to time. With three frames the
// index runs 0, 1, 2, 0.
int CGifPlayer::Advance() {
    if (m_frames.size() < 2) return 0;
    const Frame& shown = m_frames[m_index];
    if (shown.disposal == 2) {
        FillBackground(wxRect(shown.position, shown.image.GetSize()));
    } else if (shown.disposal == 3 && m_beforeFrame.IsOk()) {
        m_canvas = m_beforeFrame;
    }
    Draw((m_index + 1) % m_frames.size());
    return m_frames[m_index].delayMs;
}

bool LoadOutsideIcon(const std::string& path, const CPictureLimits& limits, int side,
                     wxImage& icon) {
    CGifPlayer picture(limits);
    if (!picture.LoadFile(path)) return false;
    icon = picture.Current();
    // The sides are scaled separately, so a picture that is not square is stretched to side x
    // side.
    if (icon.GetWidth() != side || icon.GetHeight() != side)
        icon.Rescale(side, side, wxIMAGE_QUALITY_HIGH);
    return true;
}

// The vector stored gets the bytes from the store even if they do not decode, and the fallback
// file never fills it, so it being empty means that no stored picture was read. A userId of 0 or
// less loads nothing, not even the fallback.
BOOL LoadUserPicture(CDataStore& store, int userId, CGifPlayer& player, std::vector<BYTE>& stored) {
    stored.clear();
    player.Unload();
    if (userId <= 0) return FALSE;
    CBlobData blob;
    blob.id = userId;
    if (store.ReadUserPicture(&blob) && !blob.data.empty()) {
        stored = std::move(blob.data);
        if (player.Load(stored.data(), stored.size())) return TRUE;
    }
    return player.LoadFile(GetInstallDir() + "Data/kx.bmp");
}
