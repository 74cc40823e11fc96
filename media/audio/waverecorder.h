// Records from a capture device into a list of blocks. A thread of the
// recorder reads the device into buffers of the buffer size; each finished
// buffer (also the part-filled one at a pause or stop) becomes a block and
// is reported to the owner window with WM_WAVE_IN_DATA, whose handler takes
// the copies with TakeReportedBuffer.
#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "media/audio/audiodevice.h"
#include "media/audio/wave.h"
#include "media/audio/wavebuffers.h"

class CWaveRecorder {
public:
    CWaveRecorder();
    virtual ~CWaveRecorder();
    CWaveRecorder(const CWaveRecorder&) = delete;
    CWaveRecorder& operator=(const CWaveRecorder&) = delete;

    void SetOwner(HWND owner) { m_owner = owner; }
    void SetDevice(const CAudioDevice& device) { m_device = device; }
    void SetFormat(WORD channels, DWORD samplesPerSec, WORD bitsPerSample);
    void SetFormat(const CWave& wave);

    // Every operation returns TRUE on success; the ALSA result of the last
    // device call is kept (GetLastResult).
    BOOL Open();
    // Discards the blocks of an earlier recording and starts a new one.
    BOOL Record(DWORD bufferSize = 4096);
    BOOL Pause();
    BOOL Continue();
    // Ends the recording; the blocks stay.
    BOOL Reset();
    BOOL Close();

    BOOL IsOpen() const { return m_pcm != nullptr; }
    BOOL IsRecording() const;
    BOOL IsStopping() const { return m_stopping.load() ? TRUE : FALSE; }
    DWORD GetSampleCount() const;
    // The blocks joined in order, with the recording's format.
    void GetWave(CWave& wave);
    BOOL TakeReportedBuffer(std::vector<BYTE>& out) { return m_reported.Take(out); }
    int GetLastResult() const { return m_lastResult.load(); }

private:
    void Run();
    // Keeps a finished buffer as a block and reports it.
    void AddBuffer(const std::vector<BYTE>& buffer, size_t filled);
    void StopThread();

    HWND m_owner = 0;
    std::atomic<bool> m_stopping{true};
    snd_pcm_t* m_pcm = nullptr;
    snd_pcm_uframes_t m_period = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_paused = false;
    std::list<CWaveBlock> m_blocks;
    std::atomic<int> m_lastResult{0};
    DWORD m_bufferSize = 4096;
    CWave m_format;
    CAudioDevice m_device;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    CWaveBufferQueue m_reported;
};
