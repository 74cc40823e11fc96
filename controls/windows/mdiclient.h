// The animated background of the main window's centre while no reading
// window is open: a 50 x 50 piece of a background picture turns and zooms
// in a 100 x 100 frame, drawn stretched to the picture's size in the middle
// of the window. Frames are computed on a wxTimer of the user-interface
// thread, so painting never reads a half-written frame.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/wintypes.h"

// A 32-bit picture with its rows bottom-up and blue in the lowest byte.
class CDib32 {
public:
    BOOL Create(int width, int height);
    void Delete();
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::uint32_t* Bits() { return m_bits.data(); }
    const std::uint32_t* Bits() const { return m_bits.data(); }
    // The picture's first Height() scan lines counted from its bottom
    // (its lower-left corner when it is larger); 0 when this one is empty.
    int GetBitmapBits(const wxImage& picture);
    // The picture top-down, for drawing.
    wxImage ToImage() const;

private:
    std::vector<std::uint32_t> m_bits;
    int m_width = 0, m_height = 0;
};

// One step of the animation without a window.
class CMdiAnimation {
public:
    static constexpr int kFrameSize = 100;
    static constexpr int kSourceSize = 50;

    CMdiAnimation();
    // Starts again from angle 0 and zoom 1.5 over the picture's lower-left
    // 50 x 50 pixels.
    void Start(const wxImage& picture);
    // Computes the next frame, then turns by 5 degrees and moves the zoom.
    void NextFrame();

    const CDib32& Frame() const { return m_frame; }
    int Angle() const { return m_angle; }
    float Zoom() const { return m_zoom; }

private:
    float m_cos[360], m_sin[360];
    int m_angle = 0;
    float m_zoom = 1.5f, m_zoomStep = 0.025f;
    CDib32 m_source, m_frame;
};

class CMdiClient : public wxWindow {
public:
    static constexpr int kFrameMs = 40;

    CMdiClient(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~CMdiClient() override;

    // The background picture; FALSE for an invalid one (then the window
    // erases as a plain work space).
    BOOL SetBackgroundBitmap(const wxImage& picture);
    // The background picture drawn by `draw` when it is first needed (the
    // window paints, animates or is asked for its rectangle): a main window
    // that opens a reading window at once never draws it.
    void SetBackgroundPicture(std::function<wxImage()> draw);
    void EnableAnimation(BOOL on);
    BOOL IsAnimating() const { return m_animating ? TRUE : FALSE; }
    const CMdiAnimation& GetAnimation() const { return m_animation; }
    // The rectangle the frame is drawn into: the picture's size, centred.
    wxRect GetPictureRect() const;

private:
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    const wxImage& Picture() const;
    // Starts the animation over the picture the first time a frame is due.
    void StartAnimationIfDue();

    mutable wxImage m_picture;
    mutable std::function<wxImage()> m_drawPicture;
    bool m_animationStarted = false;
    CMdiAnimation m_animation;
    bool m_animating = false;
    wxTimer m_timer;
};
