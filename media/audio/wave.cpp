/*
 * Holds sound samples with their format and converts them to and from a wave file with a 44-byte
 * header. CWave keeps the format and leaves the samples to a CWaveBlock, which counts them in
 * frames of nBlockAlign bytes. SetFormat has to come before SetSamples, because it supplies the
 * frame size and discards the samples held so far. Load and FromBytes check the header before they
 * take the data, and file or header problems are thrown as CWaveFileException.
 */
#include "media/audio/wave.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/sound/waveheader.h"
#include "platform/atomicfile.h"

void CWaveBlock::Allocate(DWORD count, DWORD bytesPerSample) {
    m_bytesPerSample = bytesPerSample;
    m_data.assign(static_cast<size_t>(count) * bytesPerSample, 0);
    m_count = count;
}

// For example, 5 bytes offered as 10 frames of 2 bytes hold 2 whole frames, so the count becomes 2
// and the odd byte is cut off. A frame size of 0 leaves the block empty.
void CWaveBlock::Attach(std::vector<BYTE>&& buffer, DWORD count, DWORD bytesPerSample) {
    m_bytesPerSample = bytesPerSample;
    m_data = std::move(buffer);
    // Never more frames than the buffer holds.
    const DWORD held = bytesPerSample ? static_cast<DWORD>(m_data.size() / bytesPerSample) : 0;
    m_count = std::min(count, held);
    m_data.resize(static_cast<size_t>(m_count) * bytesPerSample);
}

// An empty block takes the size of the source. One already filled keeps its own size and frame
// size: a longer source is cut, a shorter one is followed by zeros.
size_t CWaveBlock::CopyFrom(const BYTE* source, DWORD count, DWORD bytesPerSample) {
    if (m_data.empty()) Allocate(count, bytesPerSample);
    if (m_count == 0 || count == 0 || !source || m_bytesPerSample == 0) return 0;
    std::fill(m_data.begin(), m_data.end(), 0);
    const size_t bytes = static_cast<size_t>(std::min(m_count, count)) * m_bytesPerSample;
    std::memcpy(m_data.data(), source, bytes);
    return bytes;
}

void CWaveBlock::Clear(DWORD bytesPerSample) {
    m_bytesPerSample = bytesPerSample;
    m_data.clear();
    m_count = 0;
}

// One channel at 8000 Hz and 16 bits gives a block of 2 bytes and 16000 bytes per second.
void CWave::SetFormat(WORD channels, DWORD samplesPerSec, WORD bitsPerSample) {
    m_format = WAVEFORMATEX();
    m_format.wFormatTag = 1;
    m_format.nChannels = channels;
    m_format.nSamplesPerSec = samplesPerSec;
    m_format.wBitsPerSample = bitsPerSample;
    m_format.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    m_format.nAvgBytesPerSec = channels * bitsPerSample * samplesPerSec / 8;
    m_samples.Clear(m_format.nBlockAlign);
}

// The block is emptied first so that CopyFrom allocates the new count instead of fitting the
// samples into the old size.
void CWave::SetSamples(const BYTE* samples, DWORD count) {
    m_samples.Clear(m_format.nBlockAlign);
    m_samples.CopyFrom(samples, count, m_format.nBlockAlign);
}

void CWave::SetSamples(std::vector<BYTE>&& buffer, DWORD count) {
    m_samples.Attach(std::move(buffer), count, m_format.nBlockAlign);
}

namespace {

// The low byte goes first whatever the machine's byte order, as the wave format requires.
void Put16(std::vector<BYTE>& out, unsigned v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<BYTE>& out, DWORD v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutTag(std::vector<BYTE>& out, const char* tag) {
    out.insert(out.end(), tag, tag + std::strlen(tag));
}

// A missing folder on the way (ENOTDIR included) counts as a missing file.
CWaveFileException::Cause OpenCause(int err) {
    if (err == ENOENT || err == ENOTDIR) return CWaveFileException::fileNotFound;
    if (err == EACCES || err == EPERM) return CWaveFileException::accessDenied;
    return CWaveFileException::generic;
}

}  // namespace

std::vector<BYTE> CWave::ToBytes() const {
    const DWORD size = GetDataSize();
    std::vector<BYTE> out;
    out.reserve(44 + size);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes, hence 36 plus
    // the data.
    Put32(out, 36 + size);
    PutTag(out, "WAVEfmt ");
    Put32(out, 16);
    Put16(out, m_format.wFormatTag);
    Put16(out, m_format.nChannels);
    Put32(out, m_format.nSamplesPerSec);
    Put32(out, m_format.nAvgBytesPerSec);
    Put16(out, m_format.nBlockAlign);
    Put16(out, m_format.wBitsPerSample);
    PutTag(out, "data");
    Put32(out, size);
    if (size) out.insert(out.end(), GetData(), GetData() + size);
    return out;
}

void CWave::FromBytes(const std::vector<BYTE>& bytes, const std::string& path) {
    CWaveHeader h;
    if (!ParseWaveHeader(bytes.data(), bytes.size(), bytes.size(), EWaveHeaderLayout::Plain, h))
        throw CWaveFileException(CWaveFileException::invalidFile, path);
    SetFormat(h.channels, h.samplesPerSec, h.bitsPerSample);
    // The stored rate of bytes is kept as the file gives it.
    m_format.nAvgBytesPerSec = h.avgBytesPerSec;
    std::vector<BYTE> data(bytes.begin() + 44, bytes.begin() + 44 + h.dataBytes);
    SetSamples(std::move(data), static_cast<DWORD>(h.dataBytes / h.blockAlign));
}

// The format and samples are replaced after the last read has succeeded, so a file that is refused
// or cut short leaves the wave as it was.
void CWave::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CWaveFileException(OpenCause(errno), path);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // The data size is a 32-bit field: a larger file is no wave of ours.
    if (size < 0 || size > 0xFFFFFFFFll + 44)
        throw CWaveFileException(CWaveFileException::invalidFile, path);
    // The header first, so that a huge file that is no wave is never read.
    BYTE head[44];
    // A file under 44 bytes is read as far as it goes, and the parser is told the shorter length.
    const size_t headLen = static_cast<size_t>(std::min<std::streamoff>(size, 44));
    if (!in.read(reinterpret_cast<char*>(head), static_cast<std::streamsize>(headLen)))
        throw CWaveFileException(CWaveFileException::generic, path);
    CWaveHeader h;
    if (!ParseWaveHeader(head, headLen, static_cast<size_t>(size), EWaveHeaderLayout::Plain, h))
        throw CWaveFileException(CWaveFileException::invalidFile, path);
    std::vector<BYTE> data(h.dataBytes);
    if (h.dataBytes &&
        !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(h.dataBytes)))
        throw CWaveFileException(CWaveFileException::generic, path);
    SetFormat(h.channels, h.samplesPerSec, h.bitsPerSample);
    // SetFormat has just computed this rate; the file's own figure replaces it.
    m_format.nAvgBytesPerSec = h.avgBytesPerSec;
    SetSamples(std::move(data), static_cast<DWORD>(h.dataBytes / h.blockAlign));
}

void CWave::Save(const std::string& path) const {
    const std::vector<BYTE> bytes = ToBytes();
    if (!WriteFileAtomically(path, bytes.data(), bytes.size()))
        throw CWaveFileException(OpenCause(errno), path);
}
