// Fuzz target: a RealMedia description becomes a file header whose chunks
// follow each other exactly as their sizes say, with the data offset at the
// DATA chunk, or is refused; a codec list never yields more than it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/download/realstream.h"

namespace {

std::uint32_t Be32(const std::string& s, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text.shrink_to_fit();
    std::string codec;
    if (RealSelectMlti(text, 0, codec) != codec.size() || codec.size() > text.size()) std::abort();
    if (size > 0 && RealSelectMlti(text, data[0], codec) != codec.size()) std::abort();

    std::string subscribe;
    std::optional<CRmffHeader> header = RealSdpToRmffHeader(text, subscribe, REAL_BANDWIDTH);
    if (!header) return 0;
    if (!subscribe.empty() && subscribe.back() == ',') std::abort();
    const std::string bytes = RmffDumpHeader(*header);
    std::size_t at = 0;
    int chunks = 0;
    for (;;) {
        if (at + 18 > bytes.size()) std::abort();
        ++chunks;
        if (bytes.compare(at, 4, "DATA") == 0) {
            if (at != header->prop.dataOffset || at + 18 != bytes.size()) std::abort();
            break;
        }
        std::uint32_t chunk = Be32(bytes, at + 4);
        if (chunk < 10 || chunk > bytes.size() - at) std::abort();
        at += chunk;
    }
    if (chunks != static_cast<int>(header->streams.size()) + 4) std::abort();
    if (Be32(bytes, 14) != static_cast<std::uint32_t>(chunks)) std::abort();
    return 0;
}
