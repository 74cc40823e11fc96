// Plays an animated GIF on a window it does not own: the busy strip of the
// dialogs that wait for a request. The GIF is decoded here (block walk and
// LZW), composed frame by frame over the owner's own background and shown in
// a small child window of the owner. Frames advance on a timer of the
// user-interface thread, so the owner must keep its event loop running while
// the strip plays (see syncrequest.h).
#pragma once

// clang-format off
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>  // before wx/weakref.h, which uses it without including it
#include <vector>

#include <wx/weakref.h>
#include <wx/window.h>
// clang-format on

#include "platform/wintypes.h"

// Resource type of the program's GIF pictures.
constexpr UINT RT_GIF = 32514;
// The busy strip: a 300 x 9 GIF89a.
constexpr WORD IDR_GIF_BUSY_STRIP = 251;

// One decoded image, cut to the screen: straight 0xAARRGGBB pixels, alpha 0
// where the image is transparent or its data ended early.
struct CGifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

class CGifAnimator {
public:
    enum State { kIdle = 0, kStopAsked = 1, kStopped = 2, kRunning = 5 };
    // Pictures above these sizes are refused.
    static constexpr int kMaxSide = 8192;
    static constexpr long long kMaxPixels = 16ll << 20;

    CGifAnimator();
    ~CGifAnimator();
    CGifAnimator(const CGifAnimator&) = delete;
    CGifAnimator& operator=(const CGifAnimator&) = delete;

    // Sets the owner and empties the object.
    void Init(wxWindow* owner);
    // The GIF resource of that id; FALSE when there is none or it does not
    // load (the object is empty then).
    BOOL LoadGifResource(WORD id);
    // The same from bytes: FALSE for anything but GIF87a/GIF89a, for bad
    // screen sizes, a cut colour table, or data in which no image decodes.
    BOOL LoadGifData(const void* data, std::size_t size);
    void SetPosition(int x, int y);
    // Shows the first frame at once and plays on; nothing without owner or
    // picture, or while running.
    void Start();
    // Ends a running animation (its window goes) and returns 2; otherwise the
    // state as it is.
    int Stop();
    // Stops and frees everything loaded.
    void Unload();

    // The next image of the block walk; FALSE when this step yields none.
    BOOL NextFrame(CGifFrame& frame);
    // Decodes the image whose descriptor starts at the walk position; an
    // image larger than the caps is passed over.
    BOOL DecodeImage(CGifFrame& frame);
    // One colour index at the current output place.
    void PutPixel(BYTE index);
    // The next byte of the image's data sub-blocks; -1 at their end (a
    // terminator, or a sub-block cut short by the end of the data).
    int NextDataByte();

    // One step of the animation: the last frame's area is given back when
    // its disposal asks for it, the next frame is composed in and shown.
    void AnimationStep();
    // How long the current frame stays, in milliseconds.
    int FrameDelayMs() const { return m_delay ? m_delay * 10 : m_defaultDelay; }

    int GetState() const { return m_state; }
    bool IsLoaded() const { return !m_data.empty(); }
    int GetScreenWidth() const { return m_screenWidth; }
    int GetScreenHeight() const { return m_screenHeight; }
    wxPoint GetPosition() const { return wxPoint(m_x, m_y); }
    wxRect GetRect() const { return wxRect(m_x, m_y, m_screenWidth, m_screenHeight); }
    // The whole painted area, 0xAARRGGBB, screen width x height.
    const std::vector<uint32_t>& GetComposite() const { return m_composite; }
    // Steps shown since the start (for the owner's checks and tests).
    int GetStepCount() const { return m_steps; }
    // Where the block walk stands in the data (the walk goes round at the
    // end, so a reader of all frames stops where the first one ended).
    std::size_t GetWalkPosition() const { return m_walk; }
    int GetDisposal() const { return m_disposal; }
    // The pixels of the images decoded since the load, as their descriptors
    // give them: what the decoding cost.
    long long GetDecodedPixels() const { return m_decodedPixels; }
    BOOL HasTransparency() const { return m_transparency; }
    int GetTransparentIndex() const { return m_transparentIndex; }
    wxWindow* GetStripWindow() const;

private:
    class CTimer;
    void Free();
    void Rewind() { m_walk = 0; }
    // Skips data sub-blocks from the walk position through their terminator;
    // FALSE when one reaches past the data.
    bool SkipSubBlocks();
    int ReadCode();
    void ScheduleNext();
    void Compose(const CGifFrame& frame);

    wxWindow* m_owner = nullptr;
    int m_screenWidth = 0, m_screenHeight = 0;
    int m_x = 0, m_y = 0;
    std::vector<BYTE> m_globalTable;
    int m_globalCount = 0;
    std::vector<BYTE> m_data;
    std::size_t m_walk = 0;

    // The current image.
    int m_imageLeft = 0, m_imageTop = 0, m_imageWidth = 0, m_imageHeight = 0;
    BYTE m_imageFlags = 0;
    const BYTE* m_table = nullptr;
    int m_tableCount = 0;
    uint32_t* m_out = nullptr;
    wxRect m_clip;  // the image's part inside the screen

    int m_disposal = 0;
    BOOL m_transparency = FALSE;
    int m_transparentIndex = 0;
    int m_delay = 0;
    int m_defaultDelay = 50;
    int m_state = kIdle;

    std::vector<uint32_t> m_composite;
    // The area a frame with disposal 8 or 12 covered, as it was before it.
    std::vector<uint32_t> m_saved;
    wxRect m_savedRect;
    int m_shownDisposal = 0;
    int m_steps = 0;
    int m_decodes = 0;
    long long m_decodedPixels = 0;

    // LZW state.
    unsigned m_bitBuffer = 0;
    int m_bitsHeld = 0;
    int m_codeSize = 0;
    int m_initCodeSize = 0;
    std::size_t m_blockLeft = 0;
    bool m_dataEnded = false;
    int m_column = 0, m_row = 0, m_pass = 0;
    bool m_imageFull = false;

    std::unique_ptr<CTimer> m_timer;
    wxWeakRef<wxWindow> m_window;
};
