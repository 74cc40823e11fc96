/*
 * Writes an AVI front to back and fills in at the end what is not known at the start. Open lays
 * down the headers with zeros in the unknown fields and remembers their offsets; the write methods
 * append chunks, count them and collect index entries; Close appends the index, patches the fields
 * and renames the temporary file. m_written is the running file length from which chunk offsets
 * and sizes are derived, so each append has to advance it. A writer destroyed without Close drops
 * its file.
 */
#include "media/video/aviwriter.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "media/video/videoframe.h"

namespace {

constexpr DWORD kAvifHasIndex = 0x10;
constexpr DWORD kAviifKeyframe = 0x10;

// Builds the header in memory, low byte first as RIFF wants: U32(0x12345678) gives 78 56 34 12.
// Since the header starts the file, Here() is also the file offset of the next field, which is
// what Patch needs later.
class CHeaderBuilder {
public:
    std::vector<BYTE> bytes;
    void U16(unsigned v) {
        bytes.push_back(v & 0xFF);
        bytes.push_back((v >> 8) & 0xFF);
    }
    void U32(DWORD v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    long Here() const { return static_cast<long>(bytes.size()); }
};

}  // namespace

CAviWriter::~CAviWriter() {
    Abort();
}

// Drops a file still open, then checks the arguments before touching the disk; rate and scale must
// not be zero, as rate is a divisor below. The counters are reset, so one writer can make several
// files in turn.
BOOL CAviWriter::Open(const std::string& path, int width, int height, DWORD rate, DWORD scale,
                      const WAVEFORMATEX* audio) {
    Abort();
    if (width <= 0 || height <= 0 || rate == 0 || scale == 0) return FALSE;
    m_path = path;
    // Beside the target, hence on the same file system, so that the rename in Close can replace
    // the target in one step.
    m_tempPath = path + ".part";
    m_file = std::fopen(m_tempPath.c_str(), "wb");
    if (!m_file) return FALSE;
    m_width = width;
    m_height = height;
    m_rate = rate;
    m_scale = scale;
    // Both values must be non-zero for a sound stream: nBlockAlign divides in WriteAudio and
    // Close. Without them the file becomes video only.
    m_hasAudio = audio && audio->nBlockAlign && audio->nSamplesPerSec;
    if (m_hasAudio) m_audio = *audio;
    m_frames = 0;
    m_audioBytes = 0;
    m_maxVideo = m_maxAudio = 0;
    m_index.clear();

    CHeaderBuilder h;
    h.Tag("RIFF");
    m_riffSize = h.Here();
    h.U32(0);
    h.Tag("AVI ");
    h.Tag("LIST");
    const long hdrlSize = h.Here();
    h.U32(0);
    h.Tag("hdrl");
    h.Tag("avih");
    h.U32(56);
    // Microseconds per frame: 15 / 1 frames per second gives 66666. The 64-bit constant keeps the
    // product from overflowing for large scales.
    h.U32(static_cast<DWORD>(1000000ull * scale / rate));
    h.U32(0);  // max bytes per second
    h.U32(0);
    h.U32(kAvifHasIndex);
    m_avihFrames = h.Here();
    h.U32(0);
    h.U32(0);
    h.U32(m_hasAudio ? 2 : 1);
    m_avihBuffer = h.Here();
    h.U32(0);
    h.U32(static_cast<DWORD>(width));
    h.U32(static_cast<DWORD>(height));
    for (int i = 0; i < 4; ++i) h.U32(0);

    // The video stream.
    h.Tag("LIST");
    // The list type, then strh and strf with their 8-byte chunk heads: 116 bytes. A field added or
    // removed below must change this sum.
    h.U32(4 + 8 + 56 + 8 + 40);
    h.Tag("strl");
    h.Tag("strh");
    h.U32(56);
    h.Tag("vids");
    h.Tag("MJPG");
    h.U32(0);  // flags
    h.U16(0);
    h.U16(0);
    h.U32(0);
    h.U32(scale);
    h.U32(rate);
    h.U32(0);
    m_vidsLength = h.Here();
    h.U32(0);
    m_vidsBuffer = h.Here();
    h.U32(0);
    h.U32(0xFFFFFFFF);
    h.U32(0);
    h.U16(0);
    h.U16(0);
    h.U16(static_cast<unsigned>(width));
    h.U16(static_cast<unsigned>(height));
    h.Tag("strf");
    h.U32(40);
    h.U32(40);
    h.U32(static_cast<DWORD>(width));
    h.U32(static_cast<DWORD>(height));
    h.U16(1);
    h.U16(24);
    h.U32(FOURCC_MJPG);
    h.U32(static_cast<DWORD>(width * height * 3));
    for (int i = 0; i < 4; ++i) h.U32(0);

    if (m_hasAudio) {
        h.Tag("LIST");
        h.U32(4 + 8 + 56 + 8 + 18);
        h.Tag("strl");
        h.Tag("strh");
        h.U32(56);
        h.Tag("auds");
        h.U32(0);
        h.U32(0);
        h.U16(0);
        h.U16(0);
        h.U32(0);
        // Rate over scale gives sample frames per second: with a block of 2 bytes at 8000 Hz,
        // 16000 / 2 = 8000. The stream's length is therefore counted in blocks, as Close writes
        // it.
        h.U32(m_audio.nBlockAlign);
        h.U32(static_cast<DWORD>(m_audio.nBlockAlign) * m_audio.nSamplesPerSec);
        h.U32(0);
        m_audsLength = h.Here();
        h.U32(0);
        m_audsBuffer = h.Here();
        h.U32(0);
        h.U32(0xFFFFFFFF);
        h.U32(m_audio.nBlockAlign);
        for (int i = 0; i < 4; ++i) h.U16(0);
        h.Tag("strf");
        h.U32(18);
        h.U16(m_audio.wFormatTag);
        h.U16(m_audio.nChannels);
        h.U32(m_audio.nSamplesPerSec);
        h.U32(m_audio.nAvgBytesPerSec);
        h.U16(m_audio.nBlockAlign);
        h.U16(m_audio.wBitsPerSample);
        h.U16(0);
    }
    // Already known here, so it is set in memory before the write: 192 bytes without sound, 294
    // with it.
    const DWORD hdrl = static_cast<DWORD>(h.Here() - hdrlSize - 4);
    for (int i = 0; i < 4; ++i) h.bytes[hdrlSize + i] = (hdrl >> (8 * i)) & 0xFF;

    h.Tag("LIST");
    m_moviSize = h.Here();
    h.U32(0);
    m_moviStart = h.Here();
    h.Tag("movi");
    if (std::fwrite(h.bytes.data(), 1, h.bytes.size(), m_file) != h.bytes.size()) {
        Abort();
        return FALSE;
    }
    m_written = h.bytes.size();
    return TRUE;
}

// Counts the worst case, with a pad byte and the index as it will stand after this chunk, so Close
// still has room. With 224 bytes written, no entries and a chunk of 1000: 224 + 8 + 1000 + 1 + 24
// = 1257.
BOOL CAviWriter::Fits(size_t size) const {
    // The chunk, its index entry, and the index's own header.
    const size_t index = (m_index.size() + 1) * 16 + 8;
    return m_written + 8 + size + 1 + index <= kMaxFileSize ? TRUE : FALSE;
}

// Appends one chunk and its index entry. A chunk refused by Fits leaves file and index untouched,
// so the file can still be closed properly.
BOOL CAviWriter::WriteChunk(DWORD id, const BYTE* data, size_t size) {
    if (!m_file || !Fits(size)) return FALSE;
    // Index offsets count from the "movi" tag, so the first chunk has offset 4. Taken before
    // m_written moves on.
    const DWORD offset = static_cast<DWORD>(m_written - m_moviStart);
    BYTE head[8];
    std::memcpy(head, &id, 4);
    const DWORD sz = static_cast<DWORD>(size);
    for (int i = 0; i < 4; ++i) head[4 + i] = (sz >> (8 * i)) & 0xFF;
    const BYTE pad = 0;
    if (std::fwrite(head, 1, 8, m_file) != 8 ||
        (size && std::fwrite(data, 1, size, m_file) != size) ||
        ((size & 1) && std::fwrite(&pad, 1, 1, m_file) != 1))
        return FALSE;
    // Chunks start at even offsets, but the stored size leaves the pad out: 5 bytes take 8 + 5 + 1
    // = 14 in the file, with 5 in head and index.
    m_written += 8 + size + (size & 1);
    m_index.push_back({id, offset, sz});
    return TRUE;
}

BOOL CAviWriter::WriteVideoFrame(const std::vector<BYTE>& jpeg) {
    if (!WriteChunk(MakeFourCC('0', '0', 'd', 'c'), jpeg.data(), jpeg.size())) return FALSE;
    ++m_frames;
    m_maxVideo = std::max<DWORD>(m_maxVideo, static_cast<DWORD>(jpeg.size()));
    return TRUE;
}

BOOL CAviWriter::WriteAudio(const BYTE* data, size_t size) {
    // Partial blocks are refused because Close divides the byte count by the block size: with
    // blocks of 4 bytes, 6 bytes would leave a remainder.
    if (!m_hasAudio || size % m_audio.nBlockAlign) return FALSE;
    if (!WriteChunk(MakeFourCC('0', '1', 'w', 'b'), data, size)) return FALSE;
    m_audioBytes += size;
    m_maxAudio = std::max<DWORD>(m_maxAudio, static_cast<DWORD>(size));
    return TRUE;
}

// Moves the file position, so it may run only after the last append.
BOOL CAviWriter::Patch(long at, DWORD value) {
    BYTE b[4];
    for (int i = 0; i < 4; ++i) b[i] = (value >> (8 * i)) & 0xFF;
    return std::fseek(m_file, at, SEEK_SET) == 0 && std::fwrite(b, 1, 4, m_file) == 4;
}

// Appends the index before patching, since Patch leaves the position inside the headers. The first
// failure skips the remaining patches, but the file is still closed, and the temporary file is
// removed. The writer is no longer open afterwards, whatever the result.
BOOL CAviWriter::Close() {
    if (!m_file) return FALSE;
    const DWORD moviSize = static_cast<DWORD>(m_written - m_moviStart);
    std::vector<BYTE> idx;
    auto u32 = [&idx](DWORD v) {
        for (int i = 0; i < 4; ++i) idx.push_back((v >> (8 * i)) & 0xFF);
    };
    idx.insert(idx.end(), {'i', 'd', 'x', '1'});
    u32(static_cast<DWORD>(m_index.size() * 16));
    for (const Entry& e : m_index) {
        u32(e.id);
        u32(kAviifKeyframe);
        u32(e.offset);
        u32(e.size);
    }
    bool ok = std::fwrite(idx.data(), 1, idx.size(), m_file) == idx.size();
    const size_t total = m_written + idx.size();
    // The RIFF size leaves out its own tag and size field, hence the 8. The movi size includes the
    // 4 bytes of its tag.
    ok = ok && Patch(m_riffSize, static_cast<DWORD>(total - 8)) && Patch(m_moviSize, moviSize) &&
         Patch(m_avihFrames, m_frames) &&
         Patch(m_avihBuffer, std::max(m_maxVideo, m_maxAudio) + 8) &&
         Patch(m_vidsLength, m_frames) && Patch(m_vidsBuffer, m_maxVideo);
    if (m_hasAudio)
        ok = ok && Patch(m_audsLength, static_cast<DWORD>(m_audioBytes / m_audio.nBlockAlign)) &&
             Patch(m_audsBuffer, m_maxAudio);
    // The data reaches the disk before the rename gives it the final name. Here and at fclose, ok
    // stands last so that both calls run even after an earlier failure.
    ok = std::fflush(m_file) == 0 && fsync(fileno(m_file)) == 0 && ok;
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    // Replaces a file already at the path. If anything failed before, that older file stays as it
    // was.
    if (ok) ok = std::rename(m_tempPath.c_str(), m_path.c_str()) == 0;
    if (!ok) std::remove(m_tempPath.c_str());
    return ok ? TRUE : FALSE;
}

// Does nothing without an open file, so the destructor may call it after Close and Open may call
// it on a fresh writer.
void CAviWriter::Abort() {
    if (!m_file) return;
    std::fclose(m_file);
    m_file = nullptr;
    std::remove(m_tempPath.c_str());
}
