/*
 * Record prepares and starts the capture stream, then a thread reads it period by period into one
 * buffer and hands each finished buffer to AddBuffer. That keeps the valid frames as a block for
 * GetWave and queues a copy of the whole buffer for the owner. m_mutex guards the block list and
 * the pause flag, and the thread looks at both flags before each read. Every method that stops or
 * closes the device joins the thread first, so the handle is not pulled away during a read. Blocks
 * outlive Reset and Close until the next successful entry into Record.
 */
#include "media/audio/waverecorder.h"

#include <algorithm>
#include <cstring>

#include "media/audio/alsapcm.h"
#include "media/audio/wavemessages.h"
#include "platform/debugchecks.h"
#include "platform/messages.h"

CWaveRecorder::CWaveRecorder() = default;

CWaveRecorder::~CWaveRecorder() {
    Close();
}

void CWaveRecorder::SetFormat(WORD channels, DWORD samplesPerSec, WORD bitsPerSample) {
    m_format.SetFormat(channels, samplesPerSec, bitsPerSample);
}

void CWaveRecorder::SetFormat(const CWave& wave) {
    const WAVEFORMATEX& f = wave.GetFormat();
    SetFormat(f.nChannels, f.nSamplesPerSec, f.wBitsPerSample);
}

BOOL CWaveRecorder::Open() {
    if (m_pcm) Close();
    const int err = OpenAlsaPcm(m_device.GetId(), true, m_format.GetFormat(), &m_pcm, &m_period);
    m_lastResult = err;
    return err == 0 ? TRUE : FALSE;
}

BOOL CWaveRecorder::Record(DWORD bufferSize) {
    if (!m_pcm) return FALSE;
    StopThread();
    const WORD align = m_format.GetFormat().nBlockAlign;
    if (align == 0 || bufferSize < align) return FALSE;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.clear();
        m_paused = false;
    }
    m_reported.Clear();
    // GetWave leaves the joined samples in m_format; setting the same format again drops them.
    SetFormat(m_format);
    // Rounded down to whole frames: 4096 bytes with 6-byte frames become 4092, so a full buffer
    // never ends inside a frame.
    m_bufferSize = bufferSize - bufferSize % align;
    int err = snd_pcm_drop(m_pcm);
    if (err >= 0) err = snd_pcm_prepare(m_pcm);
    // Starting here rather than in the thread lets a start error reach the caller.
    if (err >= 0) err = snd_pcm_start(m_pcm);
    m_lastResult = err < 0 ? err : 0;
    if (err < 0) return FALSE;
    m_stopping = false;
    try {
        m_running = true;
        m_thread = std::thread(&CWaveRecorder::Run, this);
    } catch (...) {
        ReportDroppedException("the start of the wave recorder");
        m_running = false;
        // Back to the idle state, in which IsStopping is TRUE.
        m_stopping = true;
        return FALSE;
    }
    return TRUE;
}

void CWaveRecorder::Run() {
    const WORD align = m_format.GetFormat().nBlockAlign;
    const unsigned rate = m_format.GetFormat().nSamplesPerSec;
    std::vector<BYTE> buffer(m_bufferSize, 0);
    size_t filled = 0;
    CRealTimePacer pacer;
    pacer.Start(rate);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Leaving the loop also releases the lock, which AddBuffer takes again for the
            // remainder below.
            if (m_stopping) break;
            if (m_paused) {
                // AddBuffer locks the same non-recursive mutex, so holding it here would deadlock.
                lock.unlock();
                // A pause hands over what the buffer holds, as a stop does.
                if (filled) AddBuffer(buffer, filled);
                filled = 0;
                std::fill(buffer.begin(), buffer.end(), 0);
                snd_pcm_drop(m_pcm);
                lock.lock();
                // The condition is tested before sleeping, so a Continue that came while the lock
                // was released is not missed.
                m_wake.wait(lock, [this] { return !m_paused || m_stopping; });
                if (m_stopping) break;
                lock.unlock();
                // The drop above stopped the stream, and it must be prepared before it can start
                // again.
                int err = snd_pcm_prepare(m_pcm);
                if (err >= 0) err = snd_pcm_start(m_pcm);
                if (err < 0) {
                    m_lastResult = err;
                    break;
                }
                pacer.Start(rate);
                continue;
            }
        }
        // Both sizes are multiples of the frame size, so at least one whole frame fits. With 4092
        // bytes, 4080 filled and 6-byte frames, at most 2 frames are asked for.
        const snd_pcm_uframes_t want =
            std::min<snd_pcm_uframes_t>(m_period, (m_bufferSize - filled) / align);
        snd_pcm_sframes_t n = snd_pcm_readi(m_pcm, buffer.data() + filled, want);
        if (n < 0) {
            n = snd_pcm_recover(m_pcm, static_cast<int>(n), 1);
            // Recovery from an overrun leaves the stream prepared but not running, so capture is
            // started again by hand.
            if (n >= 0) n = snd_pcm_start(m_pcm);
            if (n < 0) {
                m_lastResult = static_cast<int>(n);
                break;
            }
            continue;
        }
        filled += static_cast<size_t>(n) * align;
        pacer.Advance(n);
        if (filled >= m_bufferSize) {
            AddBuffer(buffer, filled);
            filled = 0;
            // AddBuffer reports the full buffer even when it is part filled, so old samples must
            // not remain behind the new ones.
            std::fill(buffer.begin(), buffer.end(), 0);
        }
    }
    // Reached after a stop or a device error alike, so the last frames read are kept in both
    // cases.
    if (filled) AddBuffer(buffer, filled);
    m_running = false;
}

void CWaveRecorder::AddBuffer(const std::vector<BYTE>& buffer, size_t filled) {
    const WORD align = m_format.GetFormat().nBlockAlign;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CWaveBlock block;
        // Only the filled part becomes a block: 1000 bytes of 4-byte frames in a 4096-byte buffer
        // give 250 frames, while the reported copy has all 4096 bytes.
        block.Attach(std::vector<BYTE>(buffer.begin(), buffer.begin() + filled),
                     static_cast<DWORD>(filled / align), align);
        m_blocks.push_back(std::move(block));
    }
    // The owner sees the whole buffer, as the device filled it.
    if (m_reported.Push(buffer.data(), buffer.size()) && m_owner)
        PostMessage(m_owner, WM_WAVE_IN_DATA, 0, static_cast<LPARAM>(buffer.size()));
}

BOOL CWaveRecorder::Pause() {
    if (!m_pcm) return TRUE;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = true;
    m_wake.notify_all();
    return TRUE;
}

BOOL CWaveRecorder::Continue() {
    if (!m_pcm) return TRUE;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = false;
    m_wake.notify_all();
    return TRUE;
}

void CWaveRecorder::StopThread() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
    m_running = false;
}

BOOL CWaveRecorder::Reset() {
    if (!m_pcm) return TRUE;
    StopThread();
    // Frames the device holds but the thread has not read are discarded.
    const int err = snd_pcm_drop(m_pcm);
    m_lastResult = err < 0 ? err : 0;
    return TRUE;
}

BOOL CWaveRecorder::Close() {
    if (!m_pcm) return TRUE;
    Reset();
    const int err = snd_pcm_close(m_pcm);
    m_pcm = nullptr;
    m_lastResult = err < 0 ? err : 0;
    return err < 0 ? FALSE : TRUE;
}

BOOL CWaveRecorder::IsRecording() const {
    // FALSE as soon as a stop is requested, even while the thread is still storing its last
    // buffer. A device error clears only m_running, so both flags are needed.
    return m_running.load() && !m_stopping.load() ? TRUE : FALSE;
}

DWORD CWaveRecorder::GetSampleCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    DWORD n = 0;
    // Counts finished blocks only; frames in the buffer being filled are not included.
    for (const CWaveBlock& b : m_blocks) n += b.GetCount();
    return n;
}

void CWaveRecorder::GetWave(CWave& wave) {
    std::vector<BYTE> joined;
    DWORD count = 0;
    {
        // The lock covers only the copying, so the blocks remain and a later call can build the
        // wave again.
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t bytes = 0;
        for (const CWaveBlock& b : m_blocks) bytes += b.GetByteSize();
        joined.reserve(bytes);
        for (const CWaveBlock& b : m_blocks) {
            // An empty block has a null data pointer and adds nothing.
            if (b.GetData())
                joined.insert(joined.end(), b.GetData(), b.GetData() + b.GetByteSize());
            count += b.GetCount();
        }
    }
    m_format.SetSamples(std::move(joined), count);
    wave = m_format;
}
