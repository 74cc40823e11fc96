/*
 * Maps wave formats to ALSA, opens devices with blocking access and paces streams by the clock. A
 * pacer must be started before it is advanced, since with a rate of 0 it does nothing.
 */
#include "media/audio/alsapcm.h"

#include <thread>

snd_pcm_format_t AlsaFormatOf(const WAVEFORMATEX& f) {
    // Tag 1 is plain PCM; a float wave is refused even though its 32 bits would match a case
    // below.
    if (f.wFormatTag != 1) return SND_PCM_FORMAT_UNKNOWN;
    switch (f.wBitsPerSample) {
        case 8:
            return SND_PCM_FORMAT_U8;
        case 16:
            return SND_PCM_FORMAT_S16_LE;
        case 24:
            // Packed samples of three bytes, not 24 bits in a four-byte word.
            return SND_PCM_FORMAT_S24_3LE;
        case 32:
            return SND_PCM_FORMAT_S32_LE;
        default:
            return SND_PCM_FORMAT_UNKNOWN;
    }
}

int OpenAlsaPcm(const std::string& id, bool capture, const WAVEFORMATEX& format, snd_pcm_t** pcm,
                snd_pcm_uframes_t* period) {
    *pcm = nullptr;
    const snd_pcm_format_t fmt = AlsaFormatOf(format);
    if (fmt == SND_PCM_FORMAT_UNKNOWN || format.nChannels == 0 || format.nSamplesPerSec == 0)
        return -EINVAL;
    snd_pcm_t* p = nullptr;
    int err =
        snd_pcm_open(&p, id.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) return err;
    // The last two arguments allow resampling and ask for a latency of 100000 microseconds, a
    // tenth of a second.
    err = snd_pcm_set_params(p, fmt, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                             format.nSamplesPerSec, 1, 100000);
    snd_pcm_uframes_t buffer = 0, per = 0;
    if (err >= 0) err = snd_pcm_get_params(p, &buffer, &per);
    if (err < 0) {
        // The caller's handle is still null here, so nobody else would close this one.
        snd_pcm_close(p);
        return err;
    }
    *pcm = p;
    *period = per ? per : format.nSamplesPerSec / 20;
    return 0;
}

void CRealTimePacer::Start(unsigned rate) {
    m_start = std::chrono::steady_clock::now();
    m_rate = rate;
    m_frames = 0;
}

void CRealTimePacer::Advance(long frames) {
    if (m_rate == 0 || frames <= 0) return;
    m_frames += frames;
    // A card's own buffer runs ahead by its latency; allow as much.
    const auto due = m_start + std::chrono::microseconds(m_frames * 1000000 / m_rate);
    const auto lead = std::chrono::milliseconds(100);
    const auto now = std::chrono::steady_clock::now();
    // At 8000 frames a second, 4096 frames are due 512 ms after the start, so the call sleeps
    // until 412 ms.
    if (due - lead > now) std::this_thread::sleep_until(due - lead);
}
