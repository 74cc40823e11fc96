// Fuzz target: the RDT reader turns any interleaved bytes into whole file
// packets (a 12-byte head whose length is the packet's) or stops; it never
// reads past the input or returns a packet cut short.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/download/realstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::size_t at = 0;
    auto read = [&](void* buffer, std::size_t n) {
        std::size_t k = std::min(n, size - at);
        if (k) std::memcpy(buffer, data + at, k);
        at += k;
        return static_cast<long>(k);
    };
    CRdtSource source{read, read};
    for (;;) {
        std::string packet;
        BOOL end = FALSE;
        DWORD packed = 0;
        long n = RealReadRdtChunk(source, packet, end, packed);
        if (at > size) std::abort();
        if (n <= 0) {
            if (n < 0 || !packet.empty()) std::abort();
            break;
        }
        if (static_cast<std::size_t>(n) != packet.size() || n < 12 || n > 0xFFFF) std::abort();
        const auto* p = reinterpret_cast<const unsigned char*>(packet.data());
        if (((p[2] << 8) | p[3]) != n || p[0] != 0 || p[1] != 0 || p[4] != 0 || p[5] > 1)
            std::abort();
        if ((packed & 1) != p[5] || ((packed >> 2) & 0x3F) != (static_cast<DWORD>(n) & 0x3F))
            std::abort();
    }
    return 0;
}
