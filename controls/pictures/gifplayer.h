// The frames of a picture from outside and their composition (position,
// delay, disposal), without a display: an animated GIF through the program's
// own decoder, any other kind as one still picture (picturedecoder.h). Every
// loader of outside pictures goes through it, with its own caps.
#pragma once

#include <wx/colour.h>
#include <wx/image.h>

#include <cstddef>
#include <string>
#include <vector>

#include "controls/pictures/picturedecoder.h"
#include "platform/wintypes.h"

class CDataStore;

// A frame's wait: a GIF delay of 50 ms or more as it is, anything shorter
// or missing (-1) 100 ms.
int GifFrameDelayMs(long delayMs);

class CGifPlayer {
public:
    // The caps of account users' pictures.
    static constexpr size_t kMaxBytes = 2u << 20;
    static constexpr int kMaxSide = 1024;
    static constexpr size_t kMaxFrames = 500;
    // The pixels of all a GIF's images together, as their descriptors give
    // them (inside the screen or not): what decoding them costs.
    static constexpr long long kMaxGifPixels = 16ll << 20;
    static constexpr CPictureLimits kUserPictureLimits = {
        kMaxBytes, kMaxSide, 1ll * kMaxSide* kMaxSide, kMaxFrames, kMaxGifPixels};

    struct Frame {
        wxImage image;  // with alpha where the frame is transparent
        wxPoint position;
        int delayMs = 100;
        int disposal = 0;  // 0-1 keep, 2 background, 3 previous
    };

    CGifPlayer() = default;
    explicit CGifPlayer(const CPictureLimits& limits) : m_limits(limits) {}

    // FALSE (and empty) for bytes of no kind it decodes, too many bytes, a
    // picture beyond the caps, or a GIF in which no image decodes. A GIF
    // keeps the frames that decode, up to the caps.
    BOOL Load(const void* data, size_t size);
    // The same for a file, of which no more than the cap allows is read;
    // the bytes read are handed back when asked for.
    BOOL LoadFile(const std::string& path, std::vector<BYTE>* bytes = nullptr);
    void Unload();
    bool IsLoaded() const { return !m_frames.empty(); }
    bool IsAnimated() const { return m_frames.size() > 1; }
    size_t FrameCount() const { return m_frames.size(); }
    wxSize GetSize() const { return m_size; }
    const Frame& GetFrame(size_t i) const { return m_frames[i]; }

    // The picture as it stands; Advance moves to the next frame, applying
    // the disposal of the one shown, and returns the wait before the next.
    const wxImage& Current() const { return m_canvas; }
    size_t CurrentIndex() const { return m_index; }
    int Advance();
    // The colour a disposal to background fills with; a transparent colour
    // gives the GIF's screen an alpha channel.
    wxColour m_background = wxColour(240, 240, 240);

private:
    BOOL LoadGif(const void* data, size_t size);
    void Draw(size_t index);
    void FillBackground(const wxRect& area);

    CPictureLimits m_limits = kUserPictureLimits;
    std::vector<Frame> m_frames;
    wxSize m_size;
    wxImage m_canvas;
    wxImage m_beforeFrame;  // for disposal 3
    size_t m_index = 0;
};

// An icon from an outside file (the first image of a GIF), scaled to side x
// side; false when the file is no picture within the caps.
bool LoadOutsideIcon(const std::string& path, const CPictureLimits& limits, int side,
                     wxImage& icon);

// A stored user's picture: the bytes kept with the user's row, else the
// program's default picture (Data/kx.bmp) for a stored user (id > 0); FALSE,
// the player empty, when neither loads. The stored bytes are handed back
// as they are, whether they load or not.
BOOL LoadUserPicture(CDataStore& store, int userId, CGifPlayer& player, std::vector<BYTE>& stored);
