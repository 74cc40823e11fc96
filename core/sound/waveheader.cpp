/*
 * Reads the format of a RIFF WAVE file and the place of its samples from bytes in memory. The
 * plain layout checks fixed offsets, the lenient one walks the chunks up to "data"; both decode
 * the format through ReadFormat and test it with FormatOk. The result is built in a local header
 * and copied out only on success, so a refused file leaves the caller's header as it was.
 */
#include "core/sound/waveheader.h"

#include <cstring>

namespace {

unsigned Le16(const BYTE* p) {
    return p[0] | (p[1] << 8);
}
DWORD Le32(const BYTE* p) {
    // The top byte is widened first: shifted as an int, a value from 0x80 up would reach the sign
    // bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

void ReadFormat(const BYTE* p, size_t size, CWaveHeader& h) {
    h.formatTag = static_cast<WORD>(Le16(p));
    h.channels = static_cast<WORD>(Le16(p + 2));
    h.samplesPerSec = Le32(p + 4);
    h.avgBytesPerSec = Le32(p + 8);
    h.blockAlign = static_cast<WORD>(Le16(p + 12));
    h.bitsPerSample = static_cast<WORD>(Le16(p + 14));
    // An extensible format names its real tag in the first two bytes of the sub-format at offset
    // 24. A shorter chunk keeps 0xFFFE, which FormatOk refuses.
    if (h.formatTag == 0xFFFE && size >= 40) h.formatTag = static_cast<WORD>(Le16(p + 24));
}

bool FormatOk(const CWaveHeader& h) {
    if (h.formatTag != 1 && h.formatTag != 3) return false;
    if (h.channels == 0 || h.channels > kWaveMaxChannels) return false;
    if (h.samplesPerSec == 0 || h.samplesPerSec > kWaveMaxRate) return false;
    if (h.bitsPerSample != 8 && h.bitsPerSample != 16 && h.bitsPerSample != 24 &&
        h.bitsPerSample != 32)
        return false;
    if (h.formatTag == 3 && h.bitsPerSample != 32) return false;
    // Two channels of 16 bits need 4. Channels and bits are not zero here, so a header that passes
    // has a block align that can be divided by.
    return h.blockAlign == h.channels * h.bitsPerSample / 8;
}

}  // namespace

BOOL ParseWaveHeader(const BYTE* f, size_t available, size_t fileSize, EWaveHeaderLayout layout,
                     CWaveHeader& out) {
    CWaveHeader h;
    if (available > fileSize) available = fileSize;
    if (available < 12 || std::memcmp(f, "RIFF", 4) != 0 || std::memcmp(f + 8, "WAVE", 4) != 0)
        return FALSE;
    if (layout == EWaveHeaderLayout::Plain) {
        if (available < 44 || std::memcmp(f + 12, "fmt ", 4) != 0 || Le32(f + 16) != 16 ||
            std::memcmp(f + 36, "data", 4) != 0)
            return FALSE;
        ReadFormat(f + 20, 16, h);
        if (h.formatTag != 1 || !FormatOk(h)) return FALSE;
        h.dataOffset = 44;
        h.dataBytes = Le32(f + 40);
        // The subtraction cannot wrap, as at least 44 bytes were required above. A file of 1000
        // bytes may claim up to 956 bytes of samples.
        if (h.dataBytes > fileSize - 44 || h.dataBytes % h.blockAlign != 0) return FALSE;
        out = h;
        return TRUE;
    }
    bool haveFmt = false;
    for (size_t pos = 12; pos + 8 <= available;) {
        const BYTE* c = f + pos;
        const size_t size = Le32(c + 4);
        const size_t body = pos + 8;
        const size_t left = available - body;
        if (std::memcmp(c, "fmt ", 4) == 0) {
            if (size < 16 || size > left) return FALSE;
            ReadFormat(c + 8, size, h);
            // Players read the frame size from channels and bits; some
            // writers leave the stored one wrong.
            h.blockAlign = static_cast<WORD>(static_cast<uint32_t>(h.channels) * h.bitsPerSample / 8);
            haveFmt = true;
        } else if (std::memcmp(c, "data", 4) == 0) {
            h.dataOffset = body;
            // With 56 bytes left, a claimed size of 500 becomes 56. The walk ends here, so a
            // format chunk placed after the data is not found and the file is refused.
            h.dataBytes = size < left ? size : left;
            break;
        }
        if (size > left) return FALSE;
        // Chunks start at even offsets: a body of 5 bytes at 20 puts the next chunk at 26, not 25.
        pos = body + size + (size & 1);
    }
    if (!haveFmt || h.dataOffset == 0 || !FormatOk(h)) return FALSE;
    // A last partial frame is dropped: 10 bytes with a block align of 4 become 8.
    h.dataBytes -= h.dataBytes % h.blockAlign;
    out = h;
    return TRUE;
}
