#include "core/sound/datasound.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/sound/waveheader.h"
#include "platform/debugchecks.h"
#include "platform/smallthread.h"

namespace {

// alsa-lib is loaded when the first sound plays, so the core library and
// the tool need not link it and a machine without it just stays silent.
struct CAlsa {
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_set_params) setParams = nullptr;
    decltype(&snd_pcm_writei) writei = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_drain) drain = nullptr;
    decltype(&snd_pcm_drop) drop = nullptr;
    decltype(&snd_pcm_close) close = nullptr;
    bool ok = false;
};

const CAlsa& Alsa() {
    static CAlsa alsa;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        auto load = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        alsa.ok = load(alsa.open, "snd_pcm_open") && load(alsa.setParams, "snd_pcm_set_params") &&
                  load(alsa.writei, "snd_pcm_writei") && load(alsa.recover, "snd_pcm_recover") &&
                  load(alsa.drain, "snd_pcm_drain") && load(alsa.drop, "snd_pcm_drop") &&
                  load(alsa.close, "snd_pcm_close");
    });
    return alsa;
}

struct CWave {
    snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned frameBytes = 0;
    std::vector<BYTE> file;
    size_t dataOffset = 0;
    size_t dataBytes = 0;
};

bool ParseWave(CWave& w) {
    CWaveHeader h;
    if (!ParseWaveHeader(w.file.data(), w.file.size(), w.file.size(), EWaveHeaderLayout::Lenient,
                         h))
        return false;
    if (h.formatTag == 1 && h.bitsPerSample == 8)
        w.format = SND_PCM_FORMAT_U8;
    else if (h.formatTag == 1 && h.bitsPerSample == 16)
        w.format = SND_PCM_FORMAT_S16_LE;
    else if (h.formatTag == 1 && h.bitsPerSample == 24)
        w.format = SND_PCM_FORMAT_S24_3LE;
    else if (h.formatTag == 1 && h.bitsPerSample == 32)
        w.format = SND_PCM_FORMAT_S32_LE;
    else
        w.format = SND_PCM_FORMAT_FLOAT_LE;
    w.channels = h.channels;
    w.rate = h.samplesPerSec;
    w.frameBytes = h.blockAlign;
    w.dataOffset = h.dataOffset;
    w.dataBytes = h.dataBytes;
    return true;
}

// Each new sound takes the next number; a playing sound whose number is no
// longer the latest stops.
std::atomic<unsigned> g_generation{0};

void Play(const CAlsa& alsa, snd_pcm_t* pcm, std::shared_ptr<CWave> w, unsigned generation) {
    const BYTE* p = w->file.data() + w->dataOffset;
    snd_pcm_uframes_t left = w->dataBytes / w->frameBytes;
    const snd_pcm_uframes_t chunk = std::max(1u, w->rate / 20);
    bool stopped = false;
    while (left > 0) {
        if (g_generation.load() != generation) {
            stopped = true;
            break;
        }
        snd_pcm_sframes_t n = alsa.writei(pcm, p, std::min(left, chunk));
        if (n < 0) n = alsa.recover(pcm, static_cast<int>(n), 1);
        if (n < 0) {
            stopped = true;
            break;
        }
        p += static_cast<size_t>(n) * w->frameBytes;
        left -= static_cast<snd_pcm_uframes_t>(n);
    }
    if (stopped)
        alsa.drop(pcm);
    else
        alsa.drain(pcm);
    alsa.close(pcm);
}

// The thread of the sound played without waiting. Each new one first joins
// the one before (which stops at its next block, as it is no longer the
// latest), so the caller never waits for a sound; the program's end stops
// the last one and joins it.
class CPlayer {
public:
    ~CPlayer() {
        ++g_generation;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread.joinable()) m_thread.join();
    }
    // Throws when no thread can be started; the one before is kept then.
    void Start(const CAlsa& alsa, snd_pcm_t* pcm, std::shared_ptr<CWave> w, unsigned generation) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto before = std::make_shared<std::thread>(std::move(m_thread));
        try {
            m_thread = std::thread([before, &alsa, pcm, w = std::move(w), generation] {
                if (before->joinable()) before->join();
                Play(alsa, pcm, w, generation);
            });
            NameThread(m_thread, kSoundThreadName);
        } catch (...) {
            m_thread = std::move(*before);
            throw;
        }
    }

private:
    std::mutex m_mutex;
    std::thread m_thread;
};

CPlayer& Player() {
    static CPlayer player;
    return player;
}

}  // namespace

BOOL PlayWaveFile(const std::string& path, const std::string& device, BOOL wait) {
    auto w = std::make_shared<CWave>();
    if (!ReadFileToBytes(path, w->file) || !ParseWave(*w)) return FALSE;
    const CAlsa& alsa = Alsa();
    if (!alsa.ok) return FALSE;
    unsigned generation = ++g_generation;
    snd_pcm_t* pcm = nullptr;
    if (alsa.open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return FALSE;
    if (alsa.setParams(pcm, w->format, SND_PCM_ACCESS_RW_INTERLEAVED, w->channels, w->rate, 1,
                       200000) < 0) {
        alsa.close(pcm);
        return FALSE;
    }
    if (wait) {
        Play(alsa, pcm, std::move(w), generation);
        return TRUE;
    }
    try {
        Player().Start(alsa, pcm, std::move(w), generation);
    } catch (...) {
        ReportDroppedException("the start of a sound");
        alsa.close(pcm);
        return FALSE;
    }
    return TRUE;
}

BOOL PlayDataSound(const std::string& name) {
    return PlayWaveFile(GetInstallDir() + "Data/" + name, "default", FALSE);
}
