/*
 * Finds images by id through a chain of sources and wraps them as bitmaps for a display scale. A
 * lookup asks the installed source, then the cache, then the compiled resources and the code-drawn
 * artwork, whose order differs between icons and bitmaps. One mutex guards the source, the cache
 * and the table of drawing functions. The bitmap functions sit on the image functions and take no
 * lock themselves.
 */
#include "controls/pictures/resourcebitmaps.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

#include "controls/art/controlart.h"
#include "controls/pictures/imageholder.h"
#include "core/app/resourcetable.h"

namespace {

// Held while the source and the drawing functions run, so neither may call back into a function
// here that takes it: std::mutex is not recursive.
std::mutex g_lock;
CResourceImageSource g_source;
// By id and size: -1 a bitmap at its natural size, -100 times the scale a
// bitmap at a display scale, else an icon's size.
std::map<std::pair<UINT, int>, wxImage> g_cache;
std::map<UINT, std::function<wxImage(float)>> g_drawn;

// The type of the icons compiled into the program (PNG bytes of the icon
// theme, listed in res/icons.txt); bitmaps are RT_BITMAP.
constexpr UINT kTypeIcon = 3;

// Bytes that cannot be decoded give an invalid image, the same answer as a missing entry, so a
// bitmap lookup then goes on to the drawn artwork.
wxImage FromProgramResources(UINT id, bool icon) {
    std::string_view bytes;
    if (!FindResource(icon ? kTypeIcon : RT_BITMAP, id, bytes) || bytes.empty()) return wxImage();
    EnsureImageHandlers();
    wxLogNull quiet;
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxImage img;
    return img.LoadFile(in, wxBITMAP_TYPE_ANY) ? img : wxImage();
}

// Under the lock.
wxImage DrawBitmap(UINT id, float scale) {
    // A registered function decides alone for its id: if it returns an invalid image, the
    // controls' artwork is not tried.
    auto drawn = g_drawn.find(id);
    return drawn != g_drawn.end() ? drawn->second(scale) : DrawControlBitmap(id, scale);
}

wxImage Find(UINT id, int size, bool icon) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_source) {
        // The source's images are never cached, so replacing the source takes effect at the next
        // call.
        wxImage img = g_source(id, size);
        if (img.IsOk()) return img;
    }
    // An icon asked for at size 0 shares the entry of size 16. Bitmaps use -1, which keeps them
    // apart from an icon of the same id.
    auto key = std::make_pair(id, icon ? (size ? size : 16) : -1);
    auto it = g_cache.find(key);
    if (it != g_cache.end()) return it->second;
    // Icons the controls draw themselves take precedence over the theme's
    // picture of the same id (the frame uses the theme's for its own panes);
    // bitmaps come from the resources first.
    wxImage img = icon ? DrawControlIcon(id, key.second) : FromProgramResources(id, false);
    if (!img.IsOk()) img = icon ? FromProgramResources(id, true) : DrawBitmap(id, 1);
    // Failures are not kept, so an unknown id is searched for again on each call.
    if (img.IsOk()) g_cache[key] = img;
    return img;
}

}  // namespace

void SetResourceImageSource(CResourceImageSource source) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_source = std::move(source);
}

void RegisterDrawnBitmap(UINT id, std::function<wxImage(float scale)> draw) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_drawn[id] = std::move(draw);
    // Negative second keys are the bitmap entries, natural and scaled. Dropping them makes the
    // next load use the new function; icons of this id stay cached.
    for (auto it = g_cache.begin(); it != g_cache.end();)
        it = it->first.first == id && it->first.second < 0 ? g_cache.erase(it) : std::next(it);
}

wxImage LoadResourceImage(UINT id) {
    return Find(id, 0, false);
}

wxImage LoadResourceImage(UINT id, float scale) {
    // Find takes the lock itself, so this call must finish before the lock is taken below.
    const wxImage natural = Find(id, 0, false);
    if (!natural.IsOk() || scale == 1) return natural;
    std::lock_guard<std::mutex> lock(g_lock);
    // With a source installed the natural image is returned unscaled, and BitmapAtScale then makes
    // a bitmap of its own size from it.
    if (g_source) return natural;
    // A scale of 1.5 gives the key -150; scales that round to the same hundredth share an entry.
    const auto key = std::make_pair(id, -static_cast<int>(std::lround(scale * 100)));
    auto it = g_cache.find(key);
    if (it != g_cache.end()) return it->second;
    const wxSize size(static_cast<int>(std::lround(natural.GetWidth() * scale)),
                      static_cast<int>(std::lround(natural.GetHeight() * scale)));
    std::string_view bytes;
    wxImage img;
    if (FindResource(RT_BITMAP, id, bytes) && !bytes.empty()) {
        img = ScalePictureSmoothly(natural, scale);
    } else {
        img = DrawBitmap(id, scale);
        // Artwork that does not follow the scale is recognised by its size: 13 x 13 at 1.5 must
        // come back as 20 x 20, or the natural image is cached under this scale instead.
        if (!img.IsOk() || img.GetSize() != size) img = natural;
    }
    return g_cache[key] = img;
}

wxImage ScalePictureSmoothly(const wxImage& image, float scale) {
    // wxImage objects share their pixels when assigned, so Copy gives the caller pixels it can
    // change without touching the cached image.
    if (!image.IsOk() || scale == 1) return image.IsOk() ? image.Copy() : image;
    return image.Scale(static_cast<int>(std::lround(image.GetWidth() * scale)),
                       static_cast<int>(std::lround(image.GetHeight() * scale)),
                       wxIMAGE_QUALITY_BICUBIC);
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
    // Rescale gives this local object new pixels, so the cached image keeps its size.
    if (img.IsOk() && size > 0 && (img.GetWidth() != size || img.GetHeight() != size))
        img.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
    return img.IsOk() ? wxBitmap(img) : wxBitmap();
}

wxBitmap BitmapAtScale(const wxImage& image, const wxSize& natural, double scale) {
    if (!image.IsOk()) return wxBitmap();
    const wxSize scaled(static_cast<int>(std::lround(natural.x * scale)),
                        static_cast<int>(std::lround(natural.y * scale)));
    // Only an image of exactly the scaled size is marked with the scale; marking a natural-size
    // one would make it appear too small.
    if (scale == 1 || image.GetSize() != scaled) return wxBitmap(image);
    return wxBitmap(image, -1, scale);
}

wxBitmap LoadResourceBitmap(UINT id, double scale) {
    if (scale == 1) return LoadResourceBitmap(id);
    const wxImage natural = LoadResourceImage(id);
    if (!natural.IsOk()) return wxBitmap();
    return BitmapAtScale(LoadResourceImage(id, static_cast<float>(scale)), natural.GetSize(),
                         scale);
}

wxBitmap LoadResourceIcon(UINT id, int size, double scale) {
    if (scale == 1) return LoadResourceIcon(id, size);
    // The size must be known before it is multiplied, so 0 becomes the width of the first image:
    // 16 at a scale of 1.5 then asks for 24 pixels.
    if (size <= 0) {
        const wxImage first = LoadResourceIconImage(id, 0);
        if (!first.IsOk()) return wxBitmap();
        size = first.GetWidth();
    }
    const int pixels = static_cast<int>(std::lround(size * scale));
    wxImage img = LoadResourceIconImage(id, pixels);
    if (!img.IsOk()) return wxBitmap();
    if (img.GetWidth() != pixels || img.GetHeight() != pixels)
        img = img.Scale(pixels, pixels, wxIMAGE_QUALITY_HIGH);
    return BitmapAtScale(img, wxSize(size, size), scale);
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
