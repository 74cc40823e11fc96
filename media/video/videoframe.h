// Frames of a camera, and the conversions the video page needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) |
           (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}
constexpr DWORD FOURCC_YUYV = MakeFourCC('Y', 'U', 'Y', 'V');
constexpr DWORD FOURCC_MJPG = MakeFourCC('M', 'J', 'P', 'G');
constexpr DWORD FOURCC_RGB3 = MakeFourCC('R', 'G', 'B', '3');  // packed R, G, B, top row first

struct CVideoFrame {
    DWORD fourcc = 0;
    int width = 0;
    int height = 0;
    std::vector<BYTE> data;
    // When the camera took it, in microseconds of a steady clock.
    int64_t timestampUs = 0;
};

// YUYV (4:2:2, BT.601 studio range) to packed RGB, top row first. FALSE
// when the buffer is shorter than the frame or the width is odd.
BOOL YuyvToRgb(const BYTE* yuyv, size_t size, int width, int height, std::vector<BYTE>& rgb);
// Any frame to packed RGB.
BOOL FrameToRgb(const CVideoFrame& frame, std::vector<BYTE>& rgb);

// Baseline JPEG of packed RGB at quality 1..100.
BOOL EncodeJpeg(const BYTE* rgb, int width, int height, int quality, std::vector<BYTE>& out);
// Packed RGB of a JPEG; FALSE for data that does not decode. A picture cut
// short decodes to its whole size, the part that is missing filled in.
BOOL DecodeJpeg(const BYTE* data, size_t size, std::vector<BYTE>& rgb, int& width, int& height);
// The page's quality (0..10000) as a JPEG quality.
int JpegQualityOf(int quality);

// A 24-bit uncompressed BMP of packed RGB (top row first): bottom-up rows
// of blue, green, red, each padded to 4 bytes.
std::vector<BYTE> MakeBmp24(const BYTE* rgb, int width, int height);
BOOL WriteBmp24(const std::string& path, const BYTE* rgb, int width, int height);
// The default name of a still: "%Y-%m-%d.bmp" of the given local time.
std::string SnapshotFileName(const struct tm& when);
