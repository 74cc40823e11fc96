// Plays a wave on a playback device. A thread of the player writes the
// wave in buffers of the buffer size and reports each one it has written
// with WM_WAVE_OUT_DONE (the owner takes the copies with
// TakeReportedBuffer). At the natural end the device is drained and closed,
// so the next Play opens it again like a first one.
#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "media/audio/alsapcm.h"
#include "media/audio/audiodevice.h"
#include "media/audio/wave.h"
#include "media/audio/wavebuffers.h"

class CWavePlayer {
public:
    CWavePlayer();
    virtual ~CWavePlayer();
    CWavePlayer(const CWavePlayer&) = delete;
    CWavePlayer& operator=(const CWavePlayer&) = delete;

    void SetOwner(HWND owner) { m_owner = owner; }
    void SetDevice(const CAudioDevice& device) { m_device = device; }
    void SetWave(const CWave& wave);

    BOOL Open();
    // From sample first to sample end (-1: the start, the end; an end past
    // the data is the end). TRUE when something is queued to play.
    BOOL Play(long first = -1, long end = -1);
    BOOL Pause();
    BOOL Continue();
    // Stops at once; nothing more is played or reported.
    BOOL Reset();
    BOOL Close();

    BOOL IsOpen() const;
    BOOL IsPlaying() const;
    BOOL IsAtEnd() const { return m_current.load() >= m_end.load() ? TRUE : FALSE; }
    BOOL TakeReportedBuffer(std::vector<BYTE>& out) { return m_reported.Take(out); }
    int GetLastResult() const { return m_lastResult.load(); }
    // Bytes written to the device so far.
    size_t GetPosition() const { return m_current.load(); }

private:
    void Run();
    // Writes the next buffer; FALSE when nothing was left or the device failed.
    BOOL QueueNext();
    void StopThread();
    void CloseDevice();

    HWND m_owner = 0;
    std::atomic<size_t> m_end{0};
    std::atomic<size_t> m_current{0};
    DWORD m_bufferSize = 4096;
    snd_pcm_t* m_pcm = nullptr;
    snd_pcm_uframes_t m_period = 0;
    std::atomic<int> m_lastResult{0};
    CWave m_wave;
    CAudioDevice m_device;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_paused = false;
    bool m_canPause = false;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    CRealTimePacer m_pacer;
    CWaveBufferQueue m_reported;
};
