#include "controls/pictures/picturedecoder.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t Le16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}
std::uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t Be16(const unsigned char* p) {
    return (p[0] << 8) | p[1];
}
std::uint32_t Be32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Sides as the headers give them, kept wide so that nothing wraps before
// the caps are compared.
struct CSides {
    long long w = 0, h = 0;
};

// The header's sides; and every chunk up to the end must lie inside the
// data, for the decoder takes a chunk's length as given and makes room for
// it before it reads a byte (a few hundred bytes can name a chunk of 600 MB).
bool PngSides(const unsigned char* p, std::size_t n, CSides& s) {
    if (n < 24 || std::memcmp(p, kPngSignature, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return false;
    s.w = Be32(p + 16);
    s.h = Be32(p + 20);
    for (std::size_t at = 8; at < n;) {
        if (n - at < 12) return false;
        const std::size_t length = Be32(p + at);
        if (length > n - at - 12) return false;
        if (std::memcmp(p + at + 4, "IEND", 4) == 0) break;
        at += 12 + length;
    }
    return true;
}

// A device-independent bitmap's header: the core form of 12 bytes with
// 16-bit sides, or one of 40 bytes and more with 32-bit sides and the
// height negative for a top-down picture.
bool DibSides(const unsigned char* p, std::size_t n, CSides& s) {
    if (n < 12) return false;
    const std::uint32_t header = Le32(p);
    if (header == 12) {
        s.w = Le16(p + 4);
        s.h = Le16(p + 6);
        return true;
    }
    if (header < 40) return false;
    s.w = static_cast<std::int32_t>(Le32(p + 4));
    s.h = std::llabs(static_cast<long long>(static_cast<std::int32_t>(Le32(p + 8))));
    return true;
}

bool BmpSides(const unsigned char* p, std::size_t n, CSides& s) {
    return n >= 14 && p[0] == 'B' && p[1] == 'M' && DibSides(p + 14, n - 14, s);
}

// The frame a decoder of JPEG reads: the markers in order up to the first
// start of frame, each segment skipped by its length, stray bytes before a
// marker passed over as the decoder does.
bool JpegSides(const unsigned char* p, std::size_t n, CSides& s) {
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
    std::size_t at = 2;
    for (;;) {
        while (at < n && p[at] != 0xFF) ++at;
        while (at < n && p[at] == 0xFF) ++at;
        if (at >= n) return false;
        const unsigned char marker = p[at++];
        if (marker == 0x00) continue;  // a stuffed byte is no marker
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) return false;  // no frame before the scan
        if (at + 2 > n) return false;
        const std::size_t length = Be16(p + at);
        if (length < 2 || at + length > n) return false;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8) return false;
            s.h = Be16(p + at + 3);
            s.w = Be16(p + at + 5);
            return true;
        }
        at += length;
    }
}

// An icon file: every image its directory lists, PNG or bitmap (whose
// height counts the mask too); the largest one is the declared size.
bool IconSides(const unsigned char* p, std::size_t n, CSides& s) {
    if (n < 6 || Le16(p) != 0 || Le16(p + 2) != 1) return false;
    const std::size_t count = Le16(p + 4);
    if (count == 0 || 6 + 16 * count > n) return false;
    s = CSides();
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* entry = p + 6 + 16 * i;
        const std::size_t offset = Le32(entry + 12);
        if (offset >= n) return false;
        CSides one;
        if (n - offset >= 8 && std::memcmp(p + offset, kPngSignature, 8) == 0) {
            if (!PngSides(p + offset, n - offset, one)) return false;
        } else {
            if (!DibSides(p + offset, n - offset, one)) return false;
            one.h /= 2;
        }
        if (one.w <= 0 || one.h <= 0) return false;
        if (one.w * one.h > s.w * s.h) s = one;
    }
    return true;
}

wxBitmapType WxType(CPictureKind kind) {
    switch (kind) {
        case CPictureKind::Bmp:
            return wxBITMAP_TYPE_BMP;
        case CPictureKind::Jpeg:
            return wxBITMAP_TYPE_JPEG;
        case CPictureKind::Png:
            return wxBITMAP_TYPE_PNG;
        case CPictureKind::Icon:
            return wxBITMAP_TYPE_ICO;
        default:
            return wxBITMAP_TYPE_INVALID;
    }
}

// The decoders of the still kinds, and no other.
void RegisterStillDecoders() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::AddHandler(new wxBMPHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxImage::AddHandler(new wxICOHandler);
    });
}

}  // namespace

CPictureKind SniffPicture(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p) return CPictureKind::None;
    if (size >= 3 && std::memcmp(p, "GIF", 3) == 0) return CPictureKind::Gif;
    if (size >= 2 && p[0] == 'B' && p[1] == 'M') return CPictureKind::Bmp;
    if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return CPictureKind::Jpeg;
    if (size >= 8 && std::memcmp(p, kPngSignature, 8) == 0) return CPictureKind::Png;
    if (size >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0) return CPictureKind::Icon;
    return CPictureKind::None;
}

bool ReadDeclaredPictureSize(CPictureKind kind, const void* data, std::size_t size,
                             wxSize& declared) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p) return false;
    CSides s;
    bool ok = false;
    switch (kind) {
        case CPictureKind::Bmp:
            ok = BmpSides(p, size, s);
            break;
        case CPictureKind::Jpeg:
            ok = JpegSides(p, size, s);
            break;
        case CPictureKind::Png:
            ok = PngSides(p, size, s);
            break;
        case CPictureKind::Icon:
            ok = IconSides(p, size, s);
            break;
        default:
            return false;
    }
    // wxSize holds int: anything wider is no picture of ours anyway.
    if (!ok || s.w <= 0 || s.h <= 0 || s.w > INT32_MAX || s.h > INT32_MAX) return false;
    declared = wxSize(static_cast<int>(s.w), static_cast<int>(s.h));
    return true;
}

bool PictureSizeAllowed(const wxSize& size, const CPictureLimits& limits) {
    const long long w = size.x, h = size.y;
    return w > 0 && h > 0 && w <= limits.maxSide && h <= limits.maxSide &&
           w * h <= limits.maxPixels;
}

bool DecodeStillPicture(const void* data, std::size_t size, const CPictureLimits& limits,
                        wxImage& image) {
    if (!data || size == 0 || size > limits.maxBytes) return false;
    const CPictureKind kind = SniffPicture(data, size);
    const wxBitmapType type = WxType(kind);
    if (type == wxBITMAP_TYPE_INVALID) return false;
    wxSize declared;
    if (!ReadDeclaredPictureSize(kind, data, size, declared) ||
        !PictureSizeAllowed(declared, limits))
        return false;
    RegisterStillDecoders();
    wxLogNull quiet;  // a bad picture is an answer, not a message
    wxMemoryInputStream in(data, size);
    wxImage decoded;
    if (!decoded.LoadFile(in, type) || !decoded.IsOk() ||
        !PictureSizeAllowed(decoded.GetSize(), limits))
        return false;
    image = decoded;
    return true;
}
