/*
 * Fills the shared picture holders and the two icon lists from a resource module by walking fixed
 * id ranges. Each loader discards what an earlier call made before it fills anew, and the freeing
 * function empties everything. Image handlers are ensured before any picture is decoded.
 */
#include "controls/pictures/resourceimages.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/mstream.h>

std::vector<std::unique_ptr<CImageHolder>> g_GifArray;
wxImageList* g_ImageList32 = nullptr;
wxImageList* g_ImageList16 = nullptr;

namespace {

constexpr int kInitialImageCount = 297;

// Returns false for a missing or undecodable icon and leaves the list as it was. Each list skips
// on its own, so an index names the same icon in both only if no earlier id was skipped in just
// one.
bool AddIcon(wxImageList* list, HMODULE module, const char* type, UINT id, int size) {
    CResourceBlock block = FindModuleResource(module, type, id);
    if (!block) return false;
    wxMemoryInputStream in(block.data, block.size);
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG) || !image.IsOk()) return false;
    if (image.GetWidth() != size || image.GetHeight() != size)
        image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
    return list->Add(wxBitmap(image)) >= 0;
}

}  // namespace

void LoadEmoticonPictures(HMODULE module) {
    EnsureImageHandlers();
    g_GifArray.clear();
    for (UINT id = kFirstEmoticonId; id <= kLastEmoticonId; ++id) {
        CResourceBlock block = FindModuleResource(module, "STATICGIF", id);
        if (!block) continue;
        auto holder = std::make_unique<CImageHolder>();
        holder->LoadFromMemory(nullptr, block.data, block.size, 0, 0);
        g_GifArray.push_back(std::move(holder));
    }
}

void LoadSharedImageLists(HMODULE module) {
    EnsureImageHandlers();
    // Deleting null does nothing, so a first call works like a repeated one; pointers taken from
    // the old lists are invalid afterwards.
    delete g_ImageList32;
    delete g_ImageList16;
    g_ImageList32 = new wxImageList(32, 32, true, kInitialImageCount);
    g_ImageList16 = new wxImageList(16, 16, true, kInitialImageCount);
    for (UINT id = kFirstIconId; id <= kLastIconId; ++id) {
        AddIcon(g_ImageList32, module, "ICON32", id, 32);
        AddIcon(g_ImageList16, module, "ICON16", id, 16);
    }
}

void FreeResourceImages() {
    g_GifArray.clear();
    delete g_ImageList32;
    delete g_ImageList16;
    // Null pointers let this be called twice, or be followed by another load.
    g_ImageList32 = nullptr;
    g_ImageList16 = nullptr;
}
