// Fuzz target: an ASF header from an MMS server gives a packet length within
// the limit and at most 25 streams, or is refused; nothing is read past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/download/mmsdownloadengine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so the address sanitizer sees any read past it.
    std::string header(reinterpret_cast<const char*>(data), size);
    header.shrink_to_fit();
    CAsfHeaderInfo info;
    if (MmsParseAsfHeader(header, info)) {
        if (info.packetLength == 0 || info.packetLength > MMS_MAX_PACKET) std::abort();
        if (info.streams.size() > 25) std::abort();
        for (int s : info.streams)
            if (s < 0 || s > 127) std::abort();
    }
    return 0;
}
