// Fuzz target: CImageHolder::PictureFromMemory, the picture of the picture
// frames and of the notes' pictures, with the holder's larger caps: the
// first image of a GIF, any other kind as a still.
#include <cstddef>
#include <cstdint>

#include "controls/pictures/imageholder.h"
#include "picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxImage image;
    if (CImageHolder::PictureFromMemory(data, size, image))
        CheckPicture(image, CImageHolder::kLimits);
    return 0;
}
