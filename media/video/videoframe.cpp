/*
 * Converts camera frames to packed RGB, and RGB to JPEG or BMP bytes. FrameToRgb chooses the
 * conversion by fourcc, and results go into vectors of the caller; no state is kept between calls.
 * Errors inside libjpeg jump back into EncodeJpeg or DecodeJpeg, which clean up and return FALSE.
 */
#include "media/video/videoframe.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <ctime>

#include "platform/atomicfile.h"

namespace {

BYTE Clamp(int v) {
    return static_cast<BYTE>(std::clamp(v, 0, 255));
}

// Low byte first, whatever the machine's order: 0x1234 is stored as 34 12.
void Put16(std::vector<BYTE>& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<BYTE>& b, DWORD v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

struct CJpegError {
    // Must stay the first member: OnJpegError casts the pointer to mgr back to the whole struct.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg does not allow error_exit to return, and its default handler ends the process, so this
// jumps to the setjmp of the running call.
void OnJpegError(j_common_ptr info) {
    longjmp(reinterpret_cast<CJpegError*>(info->err)->jump, 1);
}

}  // namespace

BOOL YuyvToRgb(const BYTE* yuyv, size_t size, int width, int height, std::vector<BYTE>& rgb) {
    if (width <= 0 || height <= 0 || width % 2 ||
        size < static_cast<size_t>(width) * static_cast<size_t>(height) * 2)
        return FALSE;
    rgb.resize(static_cast<size_t>(width) * height * 3);
    BYTE* out = rgb.data();
    // Four bytes hold two pixels, Y0 U Y1 V, which share U and V. This is why an odd width is
    // refused.
    const size_t pairs = static_cast<size_t>(width) * height / 2;
    for (size_t i = 0; i < pairs; ++i) {
        const BYTE* p = yuyv + 4 * i;
        const int u = p[1] - 128, v = p[3] - 128;
        for (int k : {0, 2}) {
            // Fixed point with 256 as one; adding 128 rounds before the shift. Without colour, Y =
            // 16 gives 0, and Y = 235 gives 298 * 219 = 65262, which becomes 255.
            const int c = 298 * (p[k] - 16);
            *out++ = Clamp((c + 409 * v + 128) >> 8);
            *out++ = Clamp((c - 100 * u - 208 * v + 128) >> 8);
            *out++ = Clamp((c + 516 * u + 128) >> 8);
        }
    }
    return TRUE;
}

BOOL FrameToRgb(const CVideoFrame& f, std::vector<BYTE>& rgb) {
    if (f.fourcc == FOURCC_YUYV)
        return YuyvToRgb(f.data.data(), f.data.size(), f.width, f.height, rgb);
    if (f.fourcc == FOURCC_RGB3) {
        // Surplus bytes at the end are allowed and left out of the copy.
        if (f.data.size() < static_cast<size_t>(f.width) * f.height * 3) return FALSE;
        rgb.assign(f.data.begin(), f.data.begin() + static_cast<size_t>(f.width) * f.height * 3);
        return TRUE;
    }
    if (f.fourcc == FOURCC_MJPG) {
        int w = 0, h = 0;
        // A JPEG of another size is refused, since callers read the RGB by the frame's width and
        // height.
        return DecodeJpeg(f.data.data(), f.data.size(), rgb, w, h) && w == f.width && h == f.height;
    }
    return FALSE;
}

int JpegQualityOf(int quality) {
    // 6000 gives 60; 0 gives 1, the lowest that EncodeJpeg uses.
    return std::clamp(quality / 100, 1, 100);
}

BOOL EncodeJpeg(const BYTE* rgb, int width, int height, int quality, std::vector<BYTE>& out) {
    if (!rgb || width <= 0 || height <= 0) return FALSE;
    jpeg_compress_struct info;
    CJpegError err;
    // Set before the compressor is created, because creation can already report an error.
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        free(mem);
        return FALSE;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &mem, &memSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<BYTE*>(rgb + static_cast<size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // libjpeg allocates and may replace the buffer while compressing; mem and memSize are final
    // only after jpeg_finish_compress. The bytes are copied out and the buffer is freed here.
    out.assign(mem, mem + memSize);
    jpeg_destroy_compress(&info);
    free(mem);
    return TRUE;
}

BOOL DecodeJpeg(const BYTE* data, size_t size, std::vector<BYTE>& rgb, int& width, int& height) {
    if (!data || size < 4) return FALSE;
    jpeg_decompress_struct info;
    CJpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return FALSE;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // The header's size is checked before any picture memory is taken, which limits the RGB to
    // 8192 * 8192 * 3 = 201326592 bytes.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width > 8192 ||
        info.image_height > 8192) {
        jpeg_destroy_decompress(&info);
        return FALSE;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    rgb.resize(static_cast<size_t>(width) * height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.data() + static_cast<size_t>(info.output_scanline) * width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return TRUE;
}

std::vector<BYTE> MakeBmp24(const BYTE* rgb, int width, int height) {
    // Rounds the row up to a multiple of 4: a width of 5 needs 15 bytes and gets 16, one of them
    // padding.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    const size_t image = stride * height;
    std::vector<BYTE> b;
    b.reserve(54 + image);
    b.push_back('B');
    b.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte info header; the pixels start right after
    // them.
    Put32(b, static_cast<DWORD>(54 + image));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<DWORD>(width));
    Put32(b, static_cast<DWORD>(height));
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);  // BI_RGB
    Put32(b, static_cast<DWORD>(image));
    Put32(b, 2835);  // 72 dpi
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    // A positive height in the header means that the bottom row comes first.
    for (int y = height - 1; y >= 0; --y) {
        const BYTE* row = rgb + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            b.push_back(row[3 * x + 2]);
            b.push_back(row[3 * x + 1]);
            b.push_back(row[3 * x]);
        }
        for (size_t pad = static_cast<size_t>(width) * 3; pad < stride; ++pad) b.push_back(0);
    }
    return b;
}

BOOL WriteBmp24(const std::string& path, const BYTE* rgb, int width, int height) {
    if (!rgb || width <= 0 || height <= 0) return FALSE;
    const std::vector<BYTE> bytes = MakeBmp24(rgb, width, height);
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}

std::string SnapshotFileName(const struct tm& when) {
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d.bmp", &when);
    return buf;
}
