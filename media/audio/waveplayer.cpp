/*
 * Play turns a range of samples into byte offsets and starts a thread that feeds the wave to ALSA
 * through QueueNext until the range is used up, a stop is asked for or the device fails. The wave
 * must be set before Open, which takes the device format from it. Pause, Continue and StopThread
 * only change flags under m_mutex and wake the thread, which acts on them between two writes. The
 * thread itself closes the device at the natural end, so the handle is tested after the thread has
 * been joined.
 */
#include "media/audio/waveplayer.h"

#include <algorithm>

#include "media/audio/alsapcm.h"
#include "media/audio/wavemessages.h"
#include "platform/debugchecks.h"
#include "platform/messages.h"

CWavePlayer::CWavePlayer() = default;

CWavePlayer::~CWavePlayer() {
    Close();
}

void CWavePlayer::SetWave(const CWave& wave) {
    // The thread reads straight from the samples of m_wave, so it must be gone before they are
    // replaced.
    StopThread();
    m_wave = wave;
    m_current = 0;
    m_end = 0;
}

BOOL CWavePlayer::Open() {
    Close();
    snd_pcm_t* pcm = nullptr;
    const int err = OpenAlsaPcm(m_device.GetId(), false, m_wave.GetFormat(), &pcm, &m_period);
    m_lastResult = err;
    if (err < 0) return FALSE;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    // A failed query counts as a device that cannot pause, and QueueNext then uses drop and
    // prepare instead.
    m_canPause = snd_pcm_hw_params_current(pcm, hw) >= 0 && snd_pcm_hw_params_can_pause(hw);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pcm = pcm;
    return TRUE;
}

BOOL CWavePlayer::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pcm ? TRUE : FALSE;
}

BOOL CWavePlayer::Play(long first, long end) {
    StopThread();
    if (!IsOpen()) return FALSE;
    const WORD align = m_wave.GetFormat().nBlockAlign;
    const size_t size = m_wave.GetDataSize();
    size_t from = first < 0 ? 0 : static_cast<size_t>(first) * align;
    // With 4 bytes per frame, Play(100, 300) covers bytes 400 to 1200. A start beyond the end is
    // pulled back to it, which leaves an empty range and a FALSE return.
    size_t to = end < 0 ? size : std::min(size, static_cast<size_t>(end) * align);
    if (from > to) from = to;
    m_current = from;
    m_end = to;
    m_reported.Clear();
    int err = snd_pcm_drop(m_pcm);
    // A dropped stream takes no data until it is prepared again.
    if (err >= 0) err = snd_pcm_prepare(m_pcm);
    m_lastResult = err < 0 ? err : 0;
    if (err < 0 || from >= to) return FALSE;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // StopThread left this flag set; a new thread would quit at its first check if it stayed
        // so.
        m_stop = false;
        m_paused = false;
    }
    try {
        // Set before the thread exists, so that a very short run cannot have its final false
        // overwritten.
        m_running = true;
        m_thread = std::thread(&CWavePlayer::Run, this);
    } catch (...) {
        ReportDroppedException("the start of the wave player");
        m_running = false;
        return FALSE;
    }
    return TRUE;
}

BOOL CWavePlayer::QueueNext() {
    const size_t cur = m_current.load();
    // The inner min keeps the unsigned subtraction from wrapping. A range of 10000 bytes goes out
    // as 4096, 4096 and 1808.
    const size_t len = std::min<size_t>(m_bufferSize, m_end.load() - std::min(cur, m_end.load()));
    if (len == 0) return FALSE;
    const WORD align = m_wave.GetFormat().nBlockAlign;
    const BYTE* data = m_wave.GetData() + cur;
    size_t done = 0;
    while (done < len) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_stop) return FALSE;
            if (m_paused) {
                if (m_canPause)
                    snd_pcm_pause(m_pcm, 1);
                else
                    snd_pcm_drop(m_pcm);
                // Waiting releases the mutex, so Continue and StopThread can get in to change the
                // flags.
                m_wake.wait(lock, [this] { return !m_paused || m_stop; });
                if (m_stop) return FALSE;
                const int err = m_canPause ? snd_pcm_pause(m_pcm, 0) : snd_pcm_prepare(m_pcm);
                // If resuming fails, a fresh prepare is tried; playback ends only when that fails
                // as well, and the first error is kept.
                if (err < 0 && snd_pcm_prepare(m_pcm) < 0) {
                    m_lastResult = err;
                    return FALSE;
                }
                m_pacer.Start(m_wave.GetFormat().nSamplesPerSec);
            }
        }
        const snd_pcm_uframes_t frames =
            std::min<snd_pcm_uframes_t>(m_period, (len - done) / align);
        snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, data + done, frames);
        if (n < 0) {
            // After a successful recovery, such as from an underrun, done has not moved, so the
            // same frames are written again.
            n = snd_pcm_recover(m_pcm, static_cast<int>(n), 1);
            if (n < 0) {
                m_lastResult = static_cast<int>(n);
                return FALSE;
            }
            continue;
        }
        done += static_cast<size_t>(n) * align;
        m_pacer.Advance(n);
    }
    // The position moves by whole buffers; one cut short by a stop is neither counted nor
    // reported.
    m_current = cur + len;
    if (m_reported.Push(data, len) && m_owner)
        PostMessage(m_owner, WM_WAVE_OUT_DONE, 0, static_cast<LPARAM>(len));
    return TRUE;
}

void CWavePlayer::Run() {
    m_pacer.Start(m_wave.GetFormat().nSamplesPerSec);
    while (QueueNext()) {
    }
    bool stopped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        stopped = m_stop;
    }
    if (!stopped && m_current.load() >= m_end.load()) {
        // The natural end: let the device play out, then give it back.
        snd_pcm_drain(m_pcm);
        // CloseDevice locks m_mutex itself, so the lock above has to be released by now.
        CloseDevice();
    }
    m_running = false;
}

void CWavePlayer::CloseDevice() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pcm) return;
    const int err = snd_pcm_close(m_pcm);
    m_pcm = nullptr;
    m_lastResult = err < 0 ? err : 0;
}

BOOL CWavePlayer::Pause() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pcm) return TRUE;
    m_paused = true;
    return TRUE;
}

BOOL CWavePlayer::Continue() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pcm) return TRUE;
    m_paused = false;
    m_wake.notify_all();
    return TRUE;
}

void CWavePlayer::StopThread() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_wake.notify_all();
    }
    // Joined outside the lock, because the thread needs the mutex to see the stop flag.
    if (m_thread.joinable()) m_thread.join();
    m_running = false;
}

BOOL CWavePlayer::Reset() {
    StopThread();
    // Moving the position to the end makes IsAtEnd answer TRUE after a reset.
    m_current = m_end.load();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pcm) snd_pcm_drop(m_pcm);
    return TRUE;
}

BOOL CWavePlayer::Close() {
    Reset();
    CloseDevice();
    return m_lastResult.load() < 0 ? FALSE : TRUE;
}

BOOL CWavePlayer::IsPlaying() const {
    return m_running.load() ? TRUE : FALSE;
}
