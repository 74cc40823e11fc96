// What the display shows of a window, for tests that check painted pixels,
// and the screenshot kept as a test artifact.
#pragma once

#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "wxtestutil.h"

inline std::string ScreenshotFolder() {
    const char* program = std::getenv("QV_PROGRAM_DIR");
    const std::string dir =
        program && *program ? std::string(program) + "../artifacts" : "artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

// Grabs the window's client area from the screen into artifacts/name.png and
// returns it; an invalid image when the grab failed. Every window inside it
// is to lie whole inside its parent.
inline wxImage GrabWindow(wxWindow* w, const std::string& name) {
    // Laid out first (what stays cut is told below), then painted where it
    // came to rest.
    WaitLaidOut(w);
    w->Update();
    ExpectChildrenInside(w, name);
    const wxRect r(w->ClientToScreen(wxPoint(0, 0)), w->GetClientSize());
    const std::string path = ScreenshotFolder() + "/" + name + ".png";
    std::ostringstream cmd;
    cmd << "import -window root -crop " << r.width << "x" << r.height << "+" << r.x << "+" << r.y
        << " +repage '" << path << "' 2>/dev/null";
    if (std::system(cmd.str().c_str()) != 0) return wxImage();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage img;
    img.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
    return img;
}

inline unsigned PixelRgb(const wxImage& img, int x, int y) {
    return (img.GetRed(x, y) << 16) | (img.GetGreen(x, y) << 8) | img.GetBlue(x, y);
}
