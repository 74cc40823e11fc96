#include "core/sound/datasound.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/files/filehelpers.h"
#include "core/files/installdir.h"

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

unsigned Le16(const BYTE* p) {
    return p[0] | (p[1] << 8);
}
unsigned Le32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned>(p[3]) << 24);
}

bool ParseWave(CWave& w) {
    const std::vector<BYTE>& f = w.file;
    if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 ||
        std::memcmp(f.data() + 8, "WAVE", 4) != 0)
        return false;
    bool haveFmt = false;
    unsigned tag = 0, bits = 0;
    for (size_t pos = 12; pos + 8 <= f.size();) {
        const BYTE* h = f.data() + pos;
        size_t size = Le32(h + 4);
        size_t body = pos + 8;
        size_t avail = f.size() - body;
        if (std::memcmp(h, "fmt ", 4) == 0 && size >= 16 && size <= avail) {
            tag = Le16(h + 8);
            w.channels = Le16(h + 10);
            w.rate = Le32(h + 12);
            bits = Le16(h + 22);
            if (tag == 0xFFFE && size >= 40) tag = Le16(h + 32);  // extensible: sub-format
            haveFmt = true;
        } else if (std::memcmp(h, "data", 4) == 0) {
            w.dataOffset = body;
            w.dataBytes = std::min(size, avail);  // a cut-off file plays what it has
            break;
        }
        if (size > avail) return false;
        pos = body + size + (size & 1);
    }
    if (!haveFmt || w.dataOffset == 0 || w.channels == 0 || w.channels > 8 || w.rate == 0 ||
        w.rate > 384000)
        return false;
    if (tag == 1 && bits == 8)
        w.format = SND_PCM_FORMAT_U8;
    else if (tag == 1 && bits == 16)
        w.format = SND_PCM_FORMAT_S16_LE;
    else if (tag == 1 && bits == 24)
        w.format = SND_PCM_FORMAT_S24_3LE;
    else if (tag == 1 && bits == 32)
        w.format = SND_PCM_FORMAT_S32_LE;
    else if (tag == 3 && bits == 32)
        w.format = SND_PCM_FORMAT_FLOAT_LE;
    else
        return false;
    w.frameBytes = w.channels * bits / 8;
    w.dataBytes -= w.dataBytes % w.frameBytes;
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
        std::thread(Play, std::cref(alsa), pcm, std::move(w), generation).detach();
    } catch (...) {
        alsa.close(pcm);
        return FALSE;
    }
    return TRUE;
}

BOOL PlayDataSound(const std::string& name) {
    return PlayWaveFile(GetInstallDir() + "Data/" + name, "default", FALSE);
}
