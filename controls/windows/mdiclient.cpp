/*
 * Fills a window with the work space colour and centres a picture on it, either still or as a
 * turning, zooming tiling. CDib32 holds pixels bottom row first, CMdiAnimation renders frames from
 * one such bitmap into another, and CMdiClient drives it with a timer and scales the frame to the
 * picture's rectangle. The picture may be given ready or as a function, which Picture runs when
 * the image is first needed. Painting, ticks and EnableAnimation share m_animationStarted to
 * decide whether the animation still has to be set up.
 */
#include "controls/windows/mdiclient.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <cmath>
#include <cstdlib>
#include <utility>

BOOL CDib32::Create(int width, int height) {
    // Deleting first means that a refused size leaves an empty bitmap, not the old one. The cast
    // makes the product a size_t before it can overflow an int.
    Delete();
    if (width <= 0 || height <= 0) return FALSE;
    m_bits.assign(static_cast<size_t>(width) * height, 0);
    m_width = width;
    m_height = height;
    return TRUE;
}

void CDib32::Delete() {
    m_bits.clear();
    m_width = m_height = 0;
}

int CDib32::GetBitmapBits(const wxImage& picture) {
    if (m_width == 0 || !picture.IsOk()) return 0;
    // Only the part common to both is copied, counted from the bottom left corner; the remaining
    // pixels keep their value. A pixel is packed as 0x00RRGGBB, so red D6, green DF, blue F7
    // become 0x00D6DFF7.
    const int rows = std::min(m_height, picture.GetHeight());
    const int cols = std::min(m_width, picture.GetWidth());
    for (int r = 0; r < rows; ++r) {
        const int y = picture.GetHeight() - 1 - r;  // bottom-up
        for (int x = 0; x < cols; ++x) {
            m_bits[r * m_width + x] = (std::uint32_t(picture.GetRed(x, y)) << 16) |
                                      (std::uint32_t(picture.GetGreen(x, y)) << 8) |
                                      picture.GetBlue(x, y);
        }
    }
    return rows;
}

wxImage CDib32::ToImage() const {
    // An empty bitmap still yields a valid image of 1 by 1. Otherwise the rows are flipped back to
    // top-down order.
    wxImage img(std::max(1, m_width), std::max(1, m_height));
    unsigned char* out = img.GetData();
    for (int r = 0; r < m_height; ++r) {
        const int y = m_height - 1 - r;
        for (int x = 0; x < m_width; ++x) {
            const std::uint32_t p = m_bits[r * m_width + x];
            unsigned char* o = out + (y * m_width + x) * 3;
            o[0] = (p >> 16) & 0xFF;
            o[1] = (p >> 8) & 0xFF;
            o[2] = p & 0xFF;
        }
    }
    return img;
}

// ---------------------------------------------------------------------------

CMdiAnimation::CMdiAnimation() {
    // One entry for each whole degree, so NextFrame needs no trigonometry and m_angle must stay
    // within 0 to 359.
    for (int d = 0; d < 360; ++d) {
        m_cos[d] = static_cast<float>(std::cos(d * 0.017453292519943295));
        m_sin[d] = static_cast<float>(std::sin(d * 0.017453292519943295));
    }
}

void CMdiAnimation::Start(const wxImage& picture) {
    // Create zeroes the pixels, so with an invalid picture the source stays black and the
    // animation still has something to read.
    m_frame.Create(kFrameSize, kFrameSize);
    m_source.Create(kSourceSize, kSourceSize);
    m_source.GetBitmapBits(picture);
    m_angle = 0;
    m_zoom = 1.5f;
    m_zoomStep = 0.025f;
}

void CMdiAnimation::NextFrame() {
    if (m_frame.Width() == 0 || m_source.Width() == 0) return;
    const float c = m_cos[m_angle], s = m_sin[m_angle], z = m_zoom;
    const int sw = m_source.Width(), sh = m_source.Height();
    const std::uint32_t* src = m_source.Bits();
    std::uint32_t* out = m_frame.Bits();
    // The loops write 100 by 100 pixels, so kFrameSize has to be 100. Each target pixel is turned
    // and scaled back to a source position, which leaves no holes. At angle 0 and zoom 1.5, i =
    // -50 gives -75 + 16 = -59; with a source side of 40 the remainder is -19 and the row 19. The
    // source is square, so either side can serve as the bound.
    for (int j = -50; j < 50; ++j) {
        for (int i = -50; i < 50; ++i) {
            // The remainder keeps the dividend's sign, so negative values
            // mirror the tiling.
            const int row = std::abs((static_cast<int>((i * c + j * s) * z) + 16) % sw);
            const int col = std::abs((static_cast<int>((i * s - j * c) * z) + 16) % sh);
            *out++ = src[row * sw + col];
        }
    }
    // A full turn takes 72 frames. The zoom swings between about 1.5 and 0; a larger value spans
    // more of the source and so shows smaller tiles, and near 0 the frame shrinks to a single
    // source pixel.
    m_angle += 5;
    if (m_angle >= 360) m_angle = 0;
    m_zoom += m_zoomStep;
    if (m_zoom >= 1.5f)
        m_zoomStep = -0.025f;
    else if (m_zoom <= 0.0f)
        m_zoomStep = 0.025f;
}

// ---------------------------------------------------------------------------

namespace {
// The work space behind the picture. GTK themes give their window colour
// for it, which would leave the picture on plain white; a mid grey as
// desktops of the program's time showed is used then.
wxColour WorkSpaceColour() {
    const wxColour c = wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE);
    if (c.Red() > 0xE0 && c.Green() > 0xE0 && c.Blue() > 0xE0) return wxColour(0xAB, 0xAB, 0xAB);
    return c;
}
}  // namespace

CMdiClient::CMdiClient(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize,
               wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      m_timer(this) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_TIMER, &CMdiClient::OnTimer, this);
    Bind(wxEVT_PAINT, &CMdiClient::OnPaint, this);
    Bind(wxEVT_SIZE, &CMdiClient::OnSize, this);
}

CMdiClient::~CMdiClient() {
    m_timer.Stop();
}

BOOL CMdiClient::SetBackgroundBitmap(const wxImage& picture) {
    // A drawing function still waiting is dropped, or Picture would later overwrite this image
    // with its result.
    m_drawPicture = nullptr;
    m_picture = picture.IsOk() ? picture : wxImage();
    if (m_animating) {
        m_animationStarted = true;
        m_animation.Start(m_picture);
    }
    Refresh();
    return m_picture.IsOk() ? TRUE : FALSE;
}

void CMdiClient::SetBackgroundPicture(std::function<wxImage()> draw) {
    m_picture = wxImage();
    m_drawPicture = std::move(draw);
    // Lets a running animation set itself up again from the new picture at the next tick or paint.
    m_animationStarted = false;
    Refresh();
}

const wxImage& CMdiClient::Picture() const {
    if (m_drawPicture) {
        // The function is taken out before it is called, so it runs once, even if it fails or
        // itself leads back here. A failed drawing leaves an invalid picture.
        const wxImage picture = std::exchange(m_drawPicture, nullptr)();
        m_picture = picture.IsOk() ? picture : wxImage();
    }
    return m_picture;
}

void CMdiClient::StartAnimationIfDue() {
    if (!m_animating || m_animationStarted) return;
    m_animationStarted = true;
    m_animation.Start(Picture());
    m_animation.NextFrame();
}

void CMdiClient::EnableAnimation(BOOL on) {
    if (on) {
        m_animating = true;
        // Enabling again starts the animation over from its first frame.
        m_animationStarted = false;
        // A picture still to be drawn gives its first frame when that is
        // first painted or due.
        if (!m_drawPicture) StartAnimationIfDue();
        m_timer.Start(kFrameMs);
    } else {
        m_animating = false;
        m_timer.Stop();
    }
    Refresh();
}

wxRect CMdiClient::GetPictureRect() const {
    const wxSize client = GetClientSize();
    const wxImage& picture = Picture();
    const wxSize pic = picture.IsOk() ? picture.GetSize() : wxSize(0, 0);
    // A picture larger than the window gets a negative origin and is cropped on both sides: 300
    // wide in a window of 200 starts at -50.
    return wxRect((client.GetWidth() - pic.GetWidth()) / 2,
                  (client.GetHeight() - pic.GetHeight()) / 2, pic.GetWidth(), pic.GetHeight());
}

void CMdiClient::OnTimer(wxTimerEvent&) {
    if (!m_animationStarted) {
        StartAnimationIfDue();
        RefreshRect(GetPictureRect(), false);
        // The set-up has already rendered the first frame, so returning here keeps it from being
        // skipped.
        return;
    }
    m_animation.NextFrame();
    RefreshRect(GetPictureRect(), false);
}

void CMdiClient::OnSize(wxSizeEvent& event) {
    event.Skip();
    // The picture is centred, so a new size moves all of it.
    Refresh();
}

void CMdiClient::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(WorkSpaceColour()));
    dc.Clear();
    // Comes before the frame is tested below, so the first paint of a picture drawn on demand can
    // already show a frame.
    StartAnimationIfDue();
    if (!Picture().IsOk()) return;
    const wxRect r = GetPictureRect();
    if (m_animating && m_animation.Frame().Width() > 0) {
        wxImage frame = m_animation.Frame().ToImage();
        dc.DrawBitmap(wxBitmap(frame.Scale(r.width, r.height, wxIMAGE_QUALITY_BILINEAR)), r.x, r.y);
    } else {
        dc.DrawBitmap(wxBitmap(Picture()), r.x, r.y);
    }
}
