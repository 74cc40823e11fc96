// A control that shows one picture, optionally on a filled, framed face.
#pragma once

#include <wx/window.h>

#include <string>

#include "controls/pictures/imageholder.h"
#include "platform/wintypes.h"

class CPictureStatic : public wxWindow {
public:
    CPictureStatic() { Init(); }
    CPictureStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize) {
        Init();
        Create(parent, id, pos, size);
    }
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // Each replaces the picture held. LoadFile centres the picture in the
    // client area (negative offsets for one larger than it).
    BOOL LoadFile(const std::string& path);
    BOOL SetBitmap(UINT id);

    // Offsets that centre a picture of that size in a client area.
    static wxPoint CentreOffset(const wxSize& client, const wxSize& picture);

    CImageHolder m_image;
    BOOL m_bTransparent = TRUE;
    COLORREF m_crBackground = 0xFFFFFF;
    COLORREF m_crFrame = 0x976044;
    int m_nPictureWidth = 100;
    int m_nPictureHeight = 148;

private:
    void Init() {}
    void OnPaint(wxPaintEvent&);
};
