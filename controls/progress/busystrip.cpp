/*
 * Builds an animated GIF in memory: one track image is drawn once, then copied for each frame with
 * the blocks 9 pixels further right. The first caller pays for the work and later callers get the
 * same string.
 */
#include "controls/progress/busystrip.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "controls/pictures/gifwriter.h"

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 9;
constexpr int kBlock = 7;
constexpr int kPitch = 9;
constexpr int kBlocks = 5;

// Indices into the palette in MakeStrip, so both must keep the same order.
enum : BYTE { kClear = 0, kEdge = 1, kTrack = 2, kLight = 3, kMid = 4, kDark = 5 };

std::string MakeStrip() {
    const std::vector<BYTE> palette = {
        0xFF, 0xFF, 0xFF,  // outside the rounded ends (transparent)
        0x64, 0x9B, 0xC8,  // track frame
        0xEE, 0xF4, 0xFB,  // track
        0x9C, 0xC4, 0xEC,  // block, outer rows
        0x4A, 0x8C, 0xD8,  // block, inner rows
        0x1E, 0x5E, 0xB4,  // block, middle row
    };
    // A 0 leaves the track as it is, so blocks cover rows 2 to 6 only.
    const BYTE blockRows[kHeight] = {0, 0, kLight, kMid, kDark, kMid, kLight, 0, 0};
    std::vector<BYTE> track(kWidth * kHeight, kTrack);
    for (int x = 0; x < kWidth; ++x) {
        track[x] = kEdge;
        track[(kHeight - 1) * kWidth + x] = kEdge;
    }
    for (int y = 0; y < kHeight; ++y) {
        track[y * kWidth] = kEdge;
        track[y * kWidth + kWidth - 1] = kEdge;
    }
    // Comes after the frame lines, which would otherwise paint over the corners.
    for (int corner : {0, kWidth - 1, (kHeight - 1) * kWidth, kHeight * kWidth - 1})
        track[corner] = kClear;

    std::vector<CGifWriterFrame> frames;
    const int run = kBlocks * kPitch;
    // Runs from -45, where the whole row is still left of the track, to 297, which makes 39
    // frames.
    for (int start = -run; start < kWidth; start += kPitch) {
        CGifWriterFrame f;
        f.width = kWidth;
        f.height = kHeight;
        f.delay = 5;
        f.disposal = 1;
        f.transparentIndex = kClear;
        f.indices = track;
        for (int b = 0; b < kBlocks; ++b) {
            const int x0 = start + b * kPitch;
            for (int x = std::max(2, x0); x < std::min(kWidth - 2, x0 + kBlock); ++x)
                for (int y = 0; y < kHeight; ++y)
                    if (blockRows[y]) f.indices[y * kWidth + x] = blockRows[y];
        }
        frames.push_back(std::move(f));
    }
    return WriteGif(kWidth, kHeight, palette, frames, true);
}

}  // namespace

const std::string& GetBusyStripGif() {
    static std::once_flag once;
    static std::string gif;
    // Guards the assignment, so threads that call at the same time wait for one finished strip.
    std::call_once(once, [] { gif = MakeStrip(); });
    return gif;
}
