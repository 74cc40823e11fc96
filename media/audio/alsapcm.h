// The ALSA steps the recorder and the player share.
#pragma once

#include <alsa/asoundlib.h>

#include <chrono>
#include <string>

#include "media/audio/wave.h"

// The sample format of a PCM wave; SND_PCM_FORMAT_UNKNOWN for others.
snd_pcm_format_t AlsaFormatOf(const WAVEFORMATEX& format);

// Opens the device for the format (interleaved, with rate conversion by
// ALSA where the device needs it) and gives its period in frames. Returns
// the ALSA error (negative) or 0.
int OpenAlsaPcm(const std::string& id, bool capture, const WAVEFORMATEX& format, snd_pcm_t** pcm,
                snd_pcm_uframes_t* period);

// Keeps a stream from running ahead of real time. A sound card paces itself
// by blocking; the null and file devices do not, and a recording from them
// would otherwise grow as fast as the disk allows.
class CRealTimePacer {
public:
    void Start(unsigned rate);
    // Counts frames moved and sleeps while more than the lead is ahead.
    void Advance(long frames);

private:
    std::chrono::steady_clock::time_point m_start;
    unsigned m_rate = 0;
    long long m_frames = 0;
};
