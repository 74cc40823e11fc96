#include "controls/resourcebitmaps.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include <map>
#include <mutex>
#include <utility>

#include "controls/controlart.h"
#include "controls/imageholder.h"
#include "core/app/resourcetable.h"

namespace {

std::mutex g_lock;
CResourceImageSource g_source;
std::map<std::pair<UINT, int>, wxImage> g_cache;

// The type of the icons compiled into the program (PNG bytes of the icon
// theme, listed in res/icons.txt); bitmaps are RT_BITMAP.
constexpr UINT kTypeIcon = 3;

wxImage FromProgramResources(UINT id, bool icon) {
    std::string_view bytes;
    if (!FindResource(icon ? kTypeIcon : RT_BITMAP, id, bytes) || bytes.empty()) return wxImage();
    EnsureImageHandlers();
    wxLogNull quiet;
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxImage img;
    return img.LoadFile(in, wxBITMAP_TYPE_ANY) ? img : wxImage();
}

wxImage Find(UINT id, int size, bool icon) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_source) {
        wxImage img = g_source(id, size);
        if (img.IsOk()) return img;
    }
    auto key = std::make_pair(id, icon ? (size ? size : 16) : -1);
    auto it = g_cache.find(key);
    if (it != g_cache.end()) return it->second;
    // Icons the controls draw themselves take precedence over the theme's
    // picture of the same id (the frame uses the theme's for its own panes);
    // bitmaps come from the resources first.
    wxImage img = icon ? DrawControlIcon(id, key.second) : FromProgramResources(id, false);
    if (!img.IsOk()) img = icon ? FromProgramResources(id, true) : DrawControlBitmap(id);
    if (img.IsOk()) g_cache[key] = img;
    return img;
}

}  // namespace

void SetResourceImageSource(CResourceImageSource source) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_source = std::move(source);
}

wxImage LoadResourceImage(UINT id) {
    return Find(id, 0, false);
}

wxImage LoadResourceIconImage(UINT id, int size) {
    return Find(id, size, true);
}

wxBitmap LoadResourceBitmap(UINT id) {
    wxImage img = LoadResourceImage(id);
    return img.IsOk() ? wxBitmap(img) : wxBitmap();
}

wxBitmap LoadResourceIcon(UINT id, int size) {
    wxImage img = LoadResourceIconImage(id, size);
    if (img.IsOk() && size > 0 && (img.GetWidth() != size || img.GetHeight() != size))
        img.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
    return img.IsOk() ? wxBitmap(img) : wxBitmap();
}

wxCursor LoadResourceCursor(UINT id) {
    switch (id) {
        case IDC_HAND:
            return wxCursor(wxCURSOR_HAND);
        case IDC_NO:
            return wxCursor(wxCURSOR_NO_ENTRY);
        case IDC_WAIT:
            return wxCursor(wxCURSOR_WAIT);
        default:
            return wxCursor(wxCURSOR_ARROW);
    }
}
