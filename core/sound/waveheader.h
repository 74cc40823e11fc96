// The header of a RIFF WAVE file: one reader for every place that opens
// wave files (the notification sounds, the recordings), so that a file from
// outside is checked the same way everywhere and never makes a reader go
// past the bytes it has.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

struct CWaveHeader {
    WORD formatTag = 0;  // 1 PCM, 3 IEEE float (the sub-format of an extensible file)
    WORD channels = 0;
    DWORD samplesPerSec = 0;
    DWORD avgBytesPerSec = 0;
    WORD blockAlign = 0;  // bytes per sample frame
    WORD bitsPerSample = 0;
    size_t dataOffset = 0;  // where the samples start
    size_t dataBytes = 0;   // the data chunk's size as the file gives it
};

enum class EWaveHeaderLayout {
    // Exactly the 44-byte layout the program writes: "RIFF", "WAVEfmt ", a
    // 16-byte format chunk, then "data". Anything else is refused.
    Plain,
    // Chunks are walked: other chunks are skipped, longer format chunks
    // (extensible files) are taken; a data chunk cut short by the end of
    // the file keeps what the file holds.
    Lenient,
};

// Limits a header must keep to: 1 to 8 channels, 1 to 384000 samples per
// second, 8, 16, 24 or 32 bits, a block align of channels x bits / 8.
constexpr WORD kWaveMaxChannels = 8;
constexpr DWORD kWaveMaxRate = 384000;

// Reads the header of a file of size bytes (the first bytes of the file are
// at data; size is the whole file's length, of which data may hold only the
// first 44 bytes for the plain layout). FALSE for anything that is not a
// PCM or float wave this program can take: a wrong tag, chunk sizes that do
// not fit, zero or too many channels, absurd rates, a block align that does
// not match, and (plain layout) a data size beyond the end of the file.
BOOL ParseWaveHeader(const BYTE* data, size_t available, size_t fileSize, EWaveHeaderLayout layout,
                     CWaveHeader& out);
