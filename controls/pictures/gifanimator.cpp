/*
 * Decodes a GIF held in memory one image at a time and plays it in a small child window. Loading
 * copies the blocks behind the header and colour table into a buffer, and one walk position runs
 * over it, wrapping to the start for the next round. Each timer step asks the walk for the next
 * image, lays its pixels over the composite and hands that to the window. An owner and a loaded
 * picture must be there before playing starts, and loading stops a running animation.
 */
#include "controls/pictures/gifanimator.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "controls/progress/busystrip.h"
#include "controls/skin/backgroundprovider.h"
#include "core/app/resourcetable.h"

namespace {

constexpr int kMaxCodes = 4096;

int Word(const BYTE* p) {
    return p[0] | (p[1] << 8);
}

uint32_t Argb(const BYTE* rgb) {
    return 0xFF000000u | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
}

}  // namespace

// The strip's window: the owner's background with the composite over it.
class CGifStripWindow : public wxWindow {
public:
    CGifStripWindow(wxWindow* owner, const wxRect& rect) {
        // wxAutoBufferedPaintDC needs this style, and setting it before Create has it in force
        // from the first paint.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Create(owner, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE);
        Bind(wxEVT_PAINT, &CGifStripWindow::OnPaint, this);
    }
    bool AcceptsFocus() const override { return false; }
    // The caller must pass exactly w * h pixels, because the loop runs over the vector and writes
    // into planes of the image's size.
    void SetPicture(const std::vector<uint32_t>& argb, int w, int h) {
        wxImage img(w, h, false);
        img.InitAlpha();
        unsigned char* rgb = img.GetData();
        unsigned char* alpha = img.GetAlpha();
        for (size_t i = 0; i < argb.size(); ++i) {
            rgb[3 * i] = (argb[i] >> 16) & 0xFF;
            rgb[3 * i + 1] = (argb[i] >> 8) & 0xFF;
            rgb[3 * i + 2] = argb[i] & 0xFF;
            alpha[i] = argb[i] >> 24;
        }
        m_picture = wxBitmap(img);
    }

private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        PaintParentBackground(this, dc);
        if (m_picture.IsOk()) dc.DrawBitmap(m_picture, 0, 0, true);
    }
    wxBitmap m_picture;
};

class CGifAnimator::CTimer : public wxTimer {
public:
    explicit CTimer(CGifAnimator* owner) : m_owner(owner) {}
    void Notify() override { m_owner->AnimationStep(); }

private:
    CGifAnimator* m_owner;
};

CGifAnimator::CGifAnimator() = default;

CGifAnimator::~CGifAnimator() {
    Unload();
    if (m_window) m_window->Destroy();
}

void CGifAnimator::Init(wxWindow* owner) {
    Unload();
    if (m_window) m_window->Destroy();
    m_owner = owner;
    m_transparency = FALSE;
    m_transparentIndex = 0;
    m_delay = 0;
    m_defaultDelay = 50;
    m_state = kIdle;
    m_x = m_y = 0;
}

void CGifAnimator::Free() {
    m_composite.clear();
    m_saved.clear();
    m_globalTable.clear();
    m_globalCount = 0;
    m_data.clear();
    m_walk = 0;
    m_screenWidth = m_screenHeight = 0;
    m_decodedPixels = 0;
}

BOOL CGifAnimator::LoadGifResource(WORD id) {
    std::string_view bytes;
    if (!FindResource(RT_GIF, id, bytes) || bytes.empty()) {
        // The busy strip is drawn by the program itself unless a picture
        // compiled into it takes its place.
        if (id != IDR_GIF_BUSY_STRIP) return FALSE;
        const std::string& strip = GetBusyStripGif();
        bytes = std::string_view(strip);
    }
    return LoadGifData(bytes.data(), bytes.size());
}

// Checks the fixed 13-byte header, takes the global colour table and copies what follows, so that
// walk position 0 is the first block.
BOOL CGifAnimator::LoadGifData(const void* data, std::size_t size) {
    Stop();
    Free();
    m_transparency = FALSE;
    m_transparentIndex = 0;
    m_delay = 0;
    const BYTE* p = static_cast<const BYTE*>(data);
    if (!p || size < 13) return FALSE;
    if (std::memcmp(p, "GIF87a", 6) != 0 && std::memcmp(p, "GIF89a", 6) != 0) return FALSE;
    const int w = Word(p + 6);
    const int h = Word(p + 8);
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || 1ll * w * h > kMaxPixels) return FALSE;
    std::size_t at = 13;
    if (p[10] & 0x80) {
        // The low three bits give the table size as a power of two: 0 means 2 colours in 6 bytes,
        // 7 means 256 colours in 768 bytes.
        const int count = 2 << (p[10] & 7);
        if (size < at + 3u * count) return FALSE;
        m_globalTable.assign(p + at, p + at + 3 * count);
        m_globalCount = count;
        at += 3 * count;
    }
    if (at >= size) {
        Free();
        return FALSE;
    }
    m_screenWidth = w;
    m_screenHeight = h;
    m_data.assign(p + at, p + size);

    // A picture whose first image does not decode is no picture.
    CGifFrame frame;
    bool any = false;
    m_decodes = 0;
    // NextFrame also returns FALSE after an unknown extension or a stray byte, so the probe goes
    // on until m_decodes shows that one image has been tried, good or bad.
    while (m_walk < m_data.size() && !any && m_decodes == 0) {
        const std::size_t before = m_walk;
        any = NextFrame(frame) != FALSE;
        if (m_walk <= before) break;  // came round to the start
    }
    // The probe has moved the walk and changed the control values and the pixel count; all are
    // reset so that playing and counting begin with the first image.
    m_transparency = FALSE;
    m_transparentIndex = 0;
    m_delay = 0;
    m_disposal = 0;
    m_decodedPixels = 0;
    Rewind();
    if (!any) {
        Free();
        return FALSE;
    }
    return TRUE;
}

void CGifAnimator::SetPosition(int x, int y) {
    m_x = x;
    m_y = y;
    if (m_window) m_window->Move(x, y);
}

wxWindow* CGifAnimator::GetStripWindow() const {
    return m_window.get();
}

// Each sub-block is a length byte and that many data bytes, and a length of 0 ends the row: 03 a b
// c 00 moves the walk by 4 and then by 1. On failure the walk is not put back, so callers that go
// on must place it themselves.
bool CGifAnimator::SkipSubBlocks() {
    while (m_walk < m_data.size()) {
        const std::size_t n = m_data[m_walk];
        if (n == 0) {
            ++m_walk;
            return true;
        }
        if (m_walk + 1 + n > m_data.size()) return false;
        m_walk += 1 + n;
    }
    return false;
}

// Walks block by block until an image is found. At the trailer it wraps and carries on in the same
// call, so the first image follows the last; at the end of the data without a trailer it wraps and
// returns FALSE, which costs one step without a picture.
BOOL CGifAnimator::NextFrame(CGifFrame& frame) {
    if (m_data.empty()) return FALSE;
    // A walk that comes round to the start twice in one step holds no image:
    // give up instead of going round for ever.
    int restarts = 0;
    while (restarts < 2) {
        if (m_walk >= m_data.size()) {
            Rewind();
            ++restarts;
            return FALSE;
        }
        const BYTE b = m_data[m_walk++];
        switch (b) {
            case 0x21: {
                if (m_walk >= m_data.size()) {
                    Rewind();
                    return FALSE;
                }
                const BYTE label = m_data[m_walk++];
                if (label == 0xF9) {
                    // Block size 4: packed, delay, transparent index.
                    if (m_walk + 5 > m_data.size()) {
                        Rewind();
                        return FALSE;
                    }
                    const BYTE* g = &m_data[m_walk];
                    const int len = g[0];
                    if (len >= 4) {
                        // The disposal bits stay in place, so m_disposal holds the stored number
                        // times four: 2 is seen as 8 and 3 as 12.
                        m_disposal = g[1] & 0x1C;
                        m_transparency = (g[1] & 1) ? TRUE : FALSE;
                        m_delay = Word(g + 2);
                        m_transparentIndex = g[4];
                    }
                    if (m_walk + 1 + len > m_data.size()) {
                        Rewind();
                        return FALSE;
                    }
                    m_walk += 1 + len;
                    if (!SkipSubBlocks()) {
                        Rewind();
                        return FALSE;
                    }
                } else if (label == 0x01 || label == 0xFE || label == 0xFF) {
                    // Plain text and application extensions start with a
                    // header block; comments are sub-blocks only.
                    if (!SkipSubBlocks()) {
                        Rewind();
                        return FALSE;
                    }
                } else {
                    // An extension of unknown kind: no frame this step, but
                    // the walk goes on behind it.
                    if (!SkipSubBlocks()) Rewind();
                    return FALSE;
                }
                break;
            }
            case 0x2C:
                return DecodeImage(frame);
            case 0x3B:
                Rewind();
                ++restarts;
                break;
            case 0x00:
                break;
            default:
                return FALSE;
        }
    }
    return FALSE;
}

// m_blockLeft counts the unread bytes of the current sub-block and m_walk stands on the next of
// them, so the length bytes never reach ReadCode.
int CGifAnimator::NextDataByte() {
    if (m_dataEnded) return -1;
    if (m_blockLeft == 0) {
        if (m_walk >= m_data.size()) {
            m_dataEnded = true;
            return -1;
        }
        const std::size_t n = m_data[m_walk];
        // The terminator stays for the block walk; a block cut short by the
        // end of the data is not taken.
        if (n == 0 || m_walk + 1 + n > m_data.size()) {
            m_dataEnded = true;
            return -1;
        }
        ++m_walk;
        m_blockLeft = n;
    }
    --m_blockLeft;
    return m_data[m_walk++];
}

// Codes are packed from the low bit up and may span bytes. With a code size of 3, the byte 0x8C
// (binary 10001100) gives 4, then 1, and leaves two bits for the next code.
int CGifAnimator::ReadCode() {
    while (m_bitsHeld < m_codeSize) {
        const int b = NextDataByte();
        if (b < 0) return -1;
        m_bitBuffer |= unsigned(b) << m_bitsHeld;
        m_bitsHeld += 8;
    }
    const int code = m_bitBuffer & ((1u << m_codeSize) - 1);
    m_bitBuffer >>= m_codeSize;
    m_bitsHeld -= m_codeSize;
    return code;
}

// A pixel outside the clip is not stored but still moves the column on, or the rest of the image
// would shift. Transparent pixels are stored as 0, and indexes beyond the colour table as opaque
// black.
void CGifAnimator::PutPixel(BYTE index) {
    if (m_imageFull || !m_out) return;
    // Only the part of the image inside the screen is kept.
    const int x = m_imageLeft + m_column - m_clip.x;
    const int y = m_imageTop + m_row - m_clip.y;
    if (m_row < m_imageHeight && x >= 0 && y >= 0 && x < m_clip.width && y < m_clip.height) {
        const bool clear = m_transparency && index == m_transparentIndex;
        uint32_t argb = 0;
        if (!clear) argb = index < m_tableCount ? Argb(m_table + 3 * index) : 0xFF000000u;
        m_out[static_cast<std::size_t>(y) * m_clip.width + x] = argb;
    }
    if (++m_column < m_imageWidth) return;
    m_column = 0;
    if (!(m_imageFlags & 0x40)) {
        if (++m_row >= m_imageHeight) m_imageFull = true;
        return;
    }
    // Interlaced rows come in four passes, so an image of 5 rows arrives as 0, 4, 2, 1, 3. The
    // loop below is needed because a pass can be empty: with 3 rows, pass 2 would start at row 4
    // and is skipped.
    static const int kStep[5] = {0, 8, 8, 4, 2};
    static const int kStart[5] = {0, 0, 4, 2, 1};
    m_row += kStep[m_pass];
    // After the fourth pass every row is there; more pixels are dropped.
    while (m_row >= m_imageHeight) {
        if (++m_pass > 4) {
            m_imageFull = true;
            return;
        }
        m_row = kStart[m_pass];
    }
}

BOOL CGifAnimator::DecodeImage(CGifFrame& frame) {
    ++m_decodes;
    if (m_walk + 9 > m_data.size()) {
        // With the walk at the end, the next NextFrame call starts over instead of reading the cut
        // descriptor as blocks.
        m_walk = m_data.size();
        return FALSE;
    }
    const BYTE* d = &m_data[m_walk];
    m_imageLeft = Word(d);
    m_imageTop = Word(d + 2);
    m_imageWidth = Word(d + 4);
    m_imageHeight = Word(d + 6);
    m_imageFlags = d[8];
    m_walk += 9;
    m_table = m_globalTable.empty() ? nullptr : m_globalTable.data();
    m_tableCount = m_globalCount;
    if (m_imageFlags & 0x80) {
        const int count = 2 << (m_imageFlags & 7);
        if (m_walk + 3u * count > m_data.size()) {
            m_walk = m_data.size();
            return FALSE;
        }
        m_table = &m_data[m_walk];
        m_tableCount = count;
        m_walk += 3 * count;
    }
    if (m_walk >= m_data.size()) return FALSE;
    const int minCode = m_data[m_walk++];
    // Both sides can be 65535, whose product does not fit a 32-bit int, so the area is computed in
    // long long.
    const long long area = 1ll * m_imageWidth * m_imageHeight;
    if (minCode < 1 || minCode > 11 || area == 0 || m_imageWidth > kMaxSide ||
        m_imageHeight > kMaxSide || area > kMaxPixels) {
        SkipSubBlocks();
        return FALSE;
    }
    m_decodedPixels += area;

    m_clip = wxRect(m_imageLeft, m_imageTop, m_imageWidth, m_imageHeight)
                 .Intersect(wxRect(0, 0, m_screenWidth, m_screenHeight));
    if (m_clip.width <= 0 || m_clip.height <= 0) m_clip = wxRect(0, 0, 0, 0);
    frame.left = m_clip.x;
    frame.top = m_clip.y;
    frame.width = m_clip.width;
    frame.height = m_clip.height;
    frame.pixels.assign(static_cast<std::size_t>(m_clip.width) * m_clip.height, 0);
    m_out = frame.pixels.data();
    m_column = m_row = 0;
    m_pass = 1;
    m_imageFull = false;
    m_bitBuffer = 0;
    m_bitsHeld = 0;
    m_blockLeft = 0;
    m_dataEnded = false;
    m_initCodeSize = minCode + 1;
    m_codeSize = m_initCodeSize;

    // Codes below clear are the colours themselves, clear resets the table, end closes the image
    // and new strings are numbered from clear + 2. With minCode 2 these are 4, 5 and 6, and codes
    // start 3 bits wide.
    const int clear = 1 << minCode;
    const int end = clear + 1;
    int next = clear + 2;
    // An entry holds the code of its string without the last pixel, and that last pixel. The
    // tables are not emptied between images; the tests of code against next keep stale entries
    // from being read.
    static thread_local uint16_t prefix[kMaxCodes];
    static thread_local BYTE suffix[kMaxCodes];
    static thread_local BYTE stack[kMaxCodes + 1];
    int prev = -1;  // no previous code: first code of the stream or after a clear
    BYTE prevRoot = 0;
    bool failed = false;
    // Codes after the image's last pixel add nothing.
    while (!m_imageFull) {
        const int code = ReadCode();
        if (code < 0) break;  // data ended early: keep what is there
        if (code == clear) {
            // Setting next back is enough to drop the table. The first code after a clear adds no
            // entry, as there is no earlier string to extend.
            m_codeSize = m_initCodeSize;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code == end) break;
        if (prev < 0) {
            // Only a root can follow a clear.
            if (code > clear) {
                failed = true;
                break;
            }
            PutPixel(static_cast<BYTE>(code));
            prev = code;
            prevRoot = static_cast<BYTE>(code);
            continue;
        }
        int chain;
        int depth = 0;
        // With minCode 2, the codes 4, 1, 6 reach the second case: 6 equals next while the
        // previous string is the single pixel 1, so 6 stands for 1 1 and becomes entry 6 once it
        // is drawn.
        if (code < next) {
            chain = code;
        } else if (code == next && next < kMaxCodes) {
            // The code being defined: the previous string and its own first
            // character.
            stack[depth++] = prevRoot;
            chain = prev;
        } else {
            failed = true;
            break;
        }
        // A string is followed from its last pixel back to its root, hence the stack that turns
        // the order round. Since each prefix must be a lower code, the loop has to end.
        while (chain >= clear + 2) {
            if (prefix[chain] >= chain || depth >= kMaxCodes) {
                failed = true;
                break;
            }
            stack[depth++] = suffix[chain];
            chain = prefix[chain];
        }
        if (failed) break;
        if (chain >= clear) {  // a chain ends in a root, never in clear or end
            failed = true;
            break;
        }
        const BYTE root = static_cast<BYTE>(chain);
        PutPixel(root);
        while (depth > 0) PutPixel(stack[--depth]);
        // The new entry is the previous string plus the first pixel of this one. A full table
        // takes no more entries, and decoding goes on with what it has until a clear.
        if (next < kMaxCodes) {
            prefix[next] = static_cast<uint16_t>(prev);
            suffix[next] = root;
            ++next;
            // The width grows once the next code no longer fits: with 3 bits, storing entry 7
            // makes next 8, and codes are then read with 4 bits.
            if (next >= (1 << m_codeSize) && m_codeSize < 12) ++m_codeSize;
        }
        prev = code;
        prevRoot = root;
    }
    m_out = nullptr;
    // The rest of the image's data, through its terminator.
    if (m_blockLeft > 0) m_walk = std::min(m_data.size(), m_walk + m_blockLeft);
    m_blockLeft = 0;
    if (!SkipSubBlocks()) m_walk = m_data.size();
    if (failed) {
        frame.pixels.clear();
        return FALSE;
    }
    return TRUE;
}

void CGifAnimator::Compose(const CGifFrame& frame) {
    const int x0 = std::max(0, frame.left), y0 = std::max(0, frame.top);
    const int x1 = std::min(m_screenWidth, frame.left + frame.width);
    const int y1 = std::min(m_screenHeight, frame.top + frame.height);
    for (int y = y0; y < y1; ++y) {
        const uint32_t* src =
            &frame.pixels[static_cast<std::size_t>(y - frame.top) * frame.width - frame.left];
        uint32_t* dst = &m_composite[static_cast<std::size_t>(y) * m_screenWidth];
        for (int x = x0; x < x1; ++x)
            if (src[x] >> 24) dst[x] = src[x];
    }
}

// The order matters: the last frame's area is restored before the next frame is drawn, and the new
// frame's area is saved before Compose overwrites it. Disposals 8 and 12 both go back to the saved
// pixels. A step without an image still sets the timer, so playing goes on.
void CGifAnimator::AnimationStep() {
    if (m_data.empty()) return;
    const std::size_t area = static_cast<std::size_t>(m_screenWidth) * m_screenHeight;
    if (m_composite.size() != area) m_composite.assign(area, 0);
    // Give back what the last frame covered when its disposal asks for it.
    if ((m_shownDisposal == 8 || m_shownDisposal == 12) && !m_saved.empty()) {
        for (int y = 0; y < m_savedRect.height; ++y)
            std::copy_n(&m_saved[static_cast<std::size_t>(y) * m_savedRect.width],
                        m_savedRect.width,
                        &m_composite[static_cast<std::size_t>(m_savedRect.y + y) * m_screenWidth +
                                     m_savedRect.x]);
        m_saved.clear();
    }
    // Cleared first so that an image without a control block of its own does not take over the
    // last one's disposal.
    m_disposal = 0;
    CGifFrame frame;
    if (NextFrame(frame)) {
        if (m_disposal == 8 || m_disposal == 12) {
            m_savedRect = wxRect(frame.left, frame.top, frame.width, frame.height)
                              .Intersect(wxRect(0, 0, m_screenWidth, m_screenHeight));
            m_saved.resize(static_cast<std::size_t>(m_savedRect.width) * m_savedRect.height);
            for (int y = 0; y < m_savedRect.height; ++y)
                std::copy_n(
                    &m_composite[static_cast<std::size_t>(m_savedRect.y + y) * m_screenWidth +
                                 m_savedRect.x],
                    m_savedRect.width, &m_saved[static_cast<std::size_t>(y) * m_savedRect.width]);
        }
        Compose(frame);
        m_shownDisposal = m_disposal;
    } else {
        m_shownDisposal = 0;
    }
    ++m_steps;
    if (CGifStripWindow* w = dynamic_cast<CGifStripWindow*>(m_window.get())) {
        w->SetPicture(m_composite, m_screenWidth, m_screenHeight);
        w->Refresh(false);
        w->Update();
    }
    if (m_state == kRunning) ScheduleNext();
}

void CGifAnimator::ScheduleNext() {
    if (!m_timer) m_timer = std::make_unique<CTimer>(this);
    // The timer is one-shot and set anew after each step, because frames have their own delays: a
    // stored 7 gives 70 ms, 0 gives the default 50.
    m_timer->StartOnce(FrameDelayMs());
}

void CGifAnimator::Start() {
    if (!m_owner || m_data.empty() || m_state == kRunning) return;
    Rewind();
    m_composite.assign(static_cast<std::size_t>(m_screenWidth) * m_screenHeight, 0);
    m_saved.clear();
    m_shownDisposal = 0;
    m_disposal = 4;
    m_steps = 0;
    // The strip is a child of the owner, which may destroy it first; the weak reference is null
    // then and a new window is made here.
    if (!m_window) m_window = new CGifStripWindow(m_owner, GetRect());
    m_window->SetSize(GetRect());
    m_window->Show();
    m_window->Raise();
    // Set before the first step, as AnimationStep sets the timer only in the running state.
    m_state = kRunning;
    AnimationStep();
}

int CGifAnimator::Stop() {
    if (m_state != kRunning) return m_state;
    m_state = kStopAsked;
    if (m_timer) m_timer->Stop();
    m_saved.clear();
    if (m_window) m_window->Hide();
    m_state = kStopped;
    return m_state;
}

void CGifAnimator::Unload() {
    Stop();
    m_timer.reset();
    Free();
}
