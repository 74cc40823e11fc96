// Fuzz target: the wave header reader takes files from outside (sounds,
// recordings). Whatever it accepts must lie inside the bytes it was given
// and describe a frame size that divides the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/sound/waveheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (EWaveHeaderLayout layout : {EWaveHeaderLayout::Plain, EWaveHeaderLayout::Lenient}) {
        CWaveHeader h;
        if (!ParseWaveHeader(data, size, size, layout, h)) continue;
        if (h.dataOffset > size || h.dataBytes > size - h.dataOffset) std::abort();
        if (h.blockAlign == 0 || h.dataBytes % h.blockAlign != 0) std::abort();
        if (h.channels == 0 || h.channels > kWaveMaxChannels) std::abort();
        // Reading every sample frame stays inside the buffer.
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < h.dataBytes; i += h.blockAlign) sink = sink + data[h.dataOffset + i];
    }
    return 0;
}
