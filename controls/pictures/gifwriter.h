// A small GIF89a writer: the program draws its own animated pictures (the
// busy strip) and keeps them as GIF bytes like any other picture resource.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

struct CGifWriterFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<BYTE> indices;  // width * height colour indices, row by row
    int delay = 0;              // hundredths of a second
    int disposal = 0;           // GIF disposal method 0..3
    int transparentIndex = -1;  // -1: none
    bool interlaced = false;
    std::vector<BYTE> localPalette;  // RGB triples; empty: the global table
};

// The LZW code stream of one image (without the minimum code size byte and
// without sub-blocks). minCodeSize is 2..8.
std::string EncodeGifLzw(const std::vector<BYTE>& indices, int minCodeSize);

// The whole file. Palettes hold RGB triples and are padded to a power of two
// of at least 2 entries; loop adds the looping application extension. An
// empty string when a frame's indices do not match its size.
std::string WriteGif(int screenWidth, int screenHeight, const std::vector<BYTE>& globalPalette,
                     const std::vector<CGifWriterFrame>& frames, bool loop = true);
