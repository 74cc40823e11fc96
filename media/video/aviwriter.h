// Writes an AVI 1.0 file: a motion-JPEG video stream ("vids", "00dc") and
// optionally a PCM sound stream ("auds", "01wb"), with the index. The
// headers are completed when the file is closed; until then the file is
// written under a temporary name, so no half-written AVI ever stands at the
// path.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "media/audio/wave.h"

class CAviWriter {
public:
    // A RIFF file stays under 1 GiB: writes that would pass it are refused.
    static constexpr size_t kMaxFileSize = (1u << 30) - (1u << 20);

    CAviWriter() = default;
    ~CAviWriter();
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    // rate / scale frames per second; audio may be null.
    BOOL Open(const std::string& path, int width, int height, DWORD rate, DWORD scale,
              const WAVEFORMATEX* audio);
    // One JPEG frame (a key frame).
    BOOL WriteVideoFrame(const std::vector<BYTE>& jpeg);
    // Sound bytes, whole sample frames.
    BOOL WriteAudio(const BYTE* data, size_t size);
    // Completes the headers and the index and puts the file at its path.
    BOOL Close();
    // Drops the file.
    void Abort();

    BOOL IsOpen() const { return m_file != nullptr; }
    DWORD GetFrameCount() const { return m_frames; }
    size_t GetAudioBytes() const { return m_audioBytes; }
    // Whether the next chunk of that size still fits under the limit.
    BOOL Fits(size_t size) const;

private:
    struct Entry {
        DWORD id;
        DWORD offset;
        DWORD size;
    };
    BOOL WriteChunk(DWORD id, const BYTE* data, size_t size);
    BOOL Patch(long at, DWORD value);

    FILE* m_file = nullptr;
    std::string m_path;
    std::string m_tempPath;
    int m_width = 0, m_height = 0;
    DWORD m_rate = 15, m_scale = 1;
    bool m_hasAudio = false;
    WAVEFORMATEX m_audio;
    long m_moviStart = 0;  // file offset of "movi"
    size_t m_written = 0;
    DWORD m_frames = 0;
    size_t m_audioBytes = 0;
    DWORD m_maxVideo = 0, m_maxAudio = 0;
    std::vector<Entry> m_index;
    // Offsets of the header fields completed at the close.
    long m_riffSize = 0, m_avihFrames = 0, m_avihBuffer = 0, m_vidsLength = 0, m_vidsBuffer = 0,
         m_audsLength = 0, m_audsBuffer = 0, m_moviSize = 0;
};
