// A progress bar whose done part is tiled with a bitmap and carries the
// per-cent value in bold; the media download window shows one.
#pragma once

#include <wx/control.h>
#include <wx/image.h>

#include "controls/art/pixelcanvas.h"
#include "platform/wintypes.h"

class wxDC;

// The tile of the download bar.
constexpr UINT IDB_PROGRESS_TEXTURE = 313;

class CTextureProgressCtrl : public wxControl {
public:
    static constexpr COLORREF kFillColor = 0xF7F3EF;
    static constexpr COLORREF kTextColor = 0xFF0000;

    CTextureProgressCtrl() = default;
    // wxBORDER_SIMPLE gives the bar a black frame of its own.
    CTextureProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize, long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    // 0 when the tile was taken, 1 when it has no usable size (the bar then
    // paints as a plain one).
    int SetBitmap(UINT id, BOOL redraw);
    int SetBitmapHandle(const wxImage& texture, BOOL redraw);
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const {
        lower = m_nLower;
        upper = m_nUpper;
    }
    int SetStep(int step);
    // Kept inside the range; returns the old position.
    int SetPos(int pos);
    int GetPos() const { return m_nPos; }
    int GetSpan() const { return m_nSpan; }

    // The share of the range reached, 0 to 100, whole per cents.
    static int Percent(int lower, int span, int pos);
    // The done part of the inner rectangle. The per cent is scaled by a
    // single-precision hundredth, so a full bar ends a pixel short of the
    // far edge, as the tiles always did.
    static CPixelRect DonePart(const CPixelRect& inner, int percent, bool vertical);
    // How many tiles cover the done part: across, down.
    static wxSize TileCount(const CPixelRect& done, const wxSize& tile);

    // The bar without its text.
    wxImage Render(const wxSize& client, CPixelRect* done = nullptr) const;

protected:
    // The bold per-cent text, centred and clipped to the done part; turned
    // upright on a vertical bar.
    virtual void DrawPercentText(wxDC& dc, int percent, const CPixelRect& client,
                                 const CPixelRect& done, bool vertical);
    wxSize DoGetBestSize() const override { return FromDIP(wxSize(200, 16)); }

private:
    void OnPaint(wxPaintEvent&);

    int m_nLower = 0, m_nUpper = 100, m_nSpan = 100, m_nStep = 10, m_nPos = 0;
    wxImage m_texture;
    bool m_bBorder = false;
};
