// PCM samples with their format, read and written as a RIFF WAVE file of
// the plain 44-byte layout, and the block of samples they are kept in.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/wintypes.h"

struct WAVEFORMATEX {
    WORD wFormatTag = 1;  // 1 = PCM
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    WORD nBlockAlign = 0;  // bytes per sample frame
    WORD wBitsPerSample = 0;
    WORD cbSize = 0;
};

// A file error of a wave: what went wrong and the file's path.
class CWaveFileException : public std::runtime_error {
public:
    enum Cause { generic = 1, fileNotFound = 2, accessDenied = 5, invalidFile = 8, diskFull = 14 };
    CWaveFileException(Cause cause, const std::string& path)
        : std::runtime_error(path), m_cause(cause), m_path(path) {}
    Cause GetCause() const { return m_cause; }
    const std::string& GetPath() const { return m_path; }

private:
    Cause m_cause;
    std::string m_path;
};

// Sample frames of one wave; the frame size is the wave's block align.
class CWaveBlock {
public:
    virtual ~CWaveBlock() = default;
    // A new buffer of count frames (zeroed).
    void Allocate(DWORD count, DWORD bytesPerSample);
    // Takes the buffer, which holds count frames.
    void Attach(std::vector<BYTE>&& buffer, DWORD count, DWORD bytesPerSample);
    // Allocates count frames when the block is empty; then copies
    // min(block count, count) frames of source after clearing the block.
    // Returns the bytes copied (0 when nothing was).
    size_t CopyFrom(const BYTE* source, DWORD count, DWORD bytesPerSample);
    BYTE* GetData() { return m_data.empty() ? nullptr : m_data.data(); }
    const BYTE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    DWORD GetCount() const { return m_count; }
    DWORD GetBytesPerSample() const { return m_bytesPerSample; }
    size_t GetByteSize() const { return m_data.size(); }
    void Clear(DWORD bytesPerSample);

private:
    DWORD m_bytesPerSample = 0;
    std::vector<BYTE> m_data;
    DWORD m_count = 0;
};

class CWave {
public:
    CWave() = default;
    CWave(const CWave&) = default;
    CWave& operator=(const CWave&) = default;
    virtual ~CWave() = default;

    // PCM with the given layout; the samples become an empty block.
    void SetFormat(WORD channels, DWORD samplesPerSec, WORD bitsPerSample);
    const WAVEFORMATEX& GetFormat() const { return m_format; }

    // Throw CWaveFileException: fileNotFound or accessDenied when the file
    // cannot be opened, invalidFile for anything but the plain layout with
    // sound header fields (the data must lie within the file), generic for
    // other read or write errors. A failed Save leaves no half-written file
    // at the path.
    void Load(const std::string& path);
    void Save(const std::string& path) const;
    // The file's bytes: 44 header bytes, then the samples.
    std::vector<BYTE> ToBytes() const;
    // Reads a whole file's bytes; path only names the file in the exception.
    void FromBytes(const std::vector<BYTE>& bytes, const std::string& path);

    // With copy the frames are copied, without it the wave takes the buffer.
    void SetSamples(const BYTE* samples, DWORD count);
    void SetSamples(std::vector<BYTE>&& buffer, DWORD count);
    const BYTE* GetData() const { return m_samples.GetData(); }
    DWORD GetSampleCount() const { return m_samples.GetCount(); }
    DWORD GetDataSize() const { return m_samples.GetCount() * m_format.nBlockAlign; }

private:
    CWaveBlock m_samples;
    WAVEFORMATEX m_format;
};
