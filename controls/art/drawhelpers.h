// Small drawing helpers the controls build on: an off-screen buffer over a
// rectangle, a memory DC with its own bitmap, a font kept as its settings,
// an icon holder and a plain self-painting window.
#pragma once

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/window.h>

#include <string>

#include "platform/wintypes.h"

// The erase handler of controls that paint every pixel themselves: it leaves
// the background alone, so nothing flickers between the erase and the paint.
inline void OnEraseBkgndNoErase(wxEraseEvent&) {}

// Draws into an off-screen bitmap over rect (logical coordinates of dc, at
// dc's scale) and copies it to dc when it goes out of scope. Starts filled
// with dc's background colour.
class CDoubleBufferDC : public wxMemoryDC {
public:
    CDoubleBufferDC(wxDC& dc, const wxRect& rect);
    ~CDoubleBufferDC() override;
    CDoubleBufferDC(const CDoubleBufferDC&) = delete;
    CDoubleBufferDC& operator=(const CDoubleBufferDC&) = delete;

private:
    wxDC& m_target;
    wxRect m_rect;
    wxBitmap m_bitmap;
};

// A memory DC with a bitmap of its own, filled with a colour.
class CBitmapDC : public wxMemoryDC {
public:
    // The source, when given, only lends its scale; the bitmap is 24-bit.
    CBitmapDC(int width, int height, wxDC* source, COLORREF fill);
    ~CBitmapDC() override;
    // Hands the bitmap over to the caller; the DC draws on nothing afterwards.
    wxBitmap DetachBitmap();
    bool OwnsBitmap() const { return m_owned; }

private:
    wxBitmap m_bitmap;
    bool m_owned = true;
};

// A font that keeps its settings, so that one at a time can change.
struct CLogFont {
    int height = -12;  // negative: character height in pixels
    int weight = 400;
    BYTE italic = 0;
    BYTE underline = 0;
    BYTE strikeOut = 0;
    std::string face;
};

class CSimpleFont {
public:
    explicit CSimpleFont(const char* face);
    virtual ~CSimpleFont() = default;

    int SetHeight(int height);    // returns the old height
    int SetWeight(int weight);    // returns the old weight
    BYTE SetItalic(BYTE italic);  // returns the old italic byte
    // Bold (700) or normal (400); returns whether the old weight was >= 500.
    BOOL SetBold(BOOL bold);

    const CLogFont& GetLogFont() const { return m_lf; }
    const wxFont& GetFont() const { return m_font; }

private:
    void Create();
    CLogFont m_lf;
    wxFont m_font;
};

// One 32 x 32 icon.
class CIconHolder {
public:
    virtual ~CIconHolder() = default;
    void SetIcon(const wxBitmap& icon) { m_icon = icon; }
    // The icon resource at 32 x 32; a null bitmap when there is none.
    wxBitmap LoadIconResource(UINT id);
    // An icon or picture file, scaled to 32 x 32.
    wxBitmap LoadIconFile(const std::string& path);
    const wxBitmap& GetIcon() const { return m_icon; }

private:
    wxBitmap m_icon;
};

// A plain window that paints everything itself through OnDraw.
class CCustomClassWnd : public wxWindow {
public:
    CCustomClassWnd();
    // Nothing needs registering under wx; kept so that callers port as they are.
    BOOL RegisterWindowClass() { return TRUE; }
    BOOL Create(long style, const wxRect& rect, wxWindow* parent, wxWindowID id);

protected:
    virtual void OnDraw(wxDC& dc) {}

private:
    void OnPaint(wxPaintEvent&);
};
