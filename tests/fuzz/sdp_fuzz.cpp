// Fuzz target: any description parses into a record whose streams all sit
// within its bounded count, with bounded numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/download/sdpdescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CSdpDescription d;
    SdpParse(text, d);
    if (d.streamCount < 0 || d.streamCount > SDP_MAX_STREAMS) std::abort();
    if (static_cast<int>(d.streams.size()) != d.streamCount) std::abort();
    for (int i = 0; i < d.streamCount; ++i)
        if (d.streams[i] && d.streams[i]->streamId != i) std::abort();
    std::string bytes;
    SdpBase64Decode(text, bytes);
    if (bytes.size() > (size / 4 + 1) * 3) std::abort();
    return 0;
}
