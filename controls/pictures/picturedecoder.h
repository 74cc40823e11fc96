// Pictures that come from outside (a server's reply, a downloaded icon, a
// file the user chose) decoded without trusting them. The kind is taken from
// the first bytes and only that kind's decoder runs: GIF goes to the
// program's own bounds-checked decoder (gifanimator.h), never to wx's; BMP,
// JPEG, PNG and icon files go to wx's decoder of that one type. The size a
// still picture declares in its header is checked against the caps before a
// single pixel is decoded, so a small file that declares a huge picture
// costs nothing; the decoded size is checked again after.
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

#include <cstddef>

enum class CPictureKind { None, Gif, Bmp, Jpeg, Png, Icon };

// The caps of one loader.
struct CPictureLimits {
    std::size_t maxBytes = 0;
    int maxSide = 0;             // width and height, each
    long long maxPixels = 0;     // width x height of the picture
    std::size_t maxFrames = 1;   // GIF frames kept
    long long maxGifPixels = 0;  // GIF: the pixels of every image decoded, together
};

// The kind the first bytes name; None for anything else.
CPictureKind SniffPicture(const void* data, std::size_t size);

// The width and height a still picture's header declares, read without
// decoding (for an icon file, the largest of its images); false when the
// header is cut short or malformed, or for a GIF.
bool ReadDeclaredPictureSize(CPictureKind kind, const void* data, std::size_t size,
                             wxSize& declared);

// Whether a size is within the caps (both sides above 0).
bool PictureSizeAllowed(const wxSize& size, const CPictureLimits& limits);

// A BMP, JPEG, PNG or icon picture; false for any other kind, for bytes or a
// declared or decoded size beyond the caps, and for data the decoder refuses.
bool DecodeStillPicture(const void* data, std::size_t size, const CPictureLimits& limits,
                        wxImage& image);
