/*
 * Lists ALSA's PCM devices for the user and asks whether one opens or takes a wave's format. Enum
 * builds the list anew at each call, and the name lookups and the numbered constructor index into
 * such a fresh list, so a number is good only while the devices stay the same. Present and Accepts
 * open the device briefly without blocking and close it again. A busy device counts as present but
 * not as accepting a format.
 */
#include "media/audio/audiodevice.h"

#include <alsa/asoundlib.h>

#include <cerrno>

#include "media/audio/alsapcm.h"

namespace {

std::string FirstLine(const char* text) {
    std::string s = text ? text : "";
    const size_t nl = s.find('\n');
    if (nl != std::string::npos) {
        // "card, device\nKind": both lines tell the user what it is.
        std::string rest = s.substr(nl + 1);
        s = s.substr(0, nl);
        // Only a two-line text is joined; with three or more lines the first one stands alone.
        if (!rest.empty() && rest.find('\n') == std::string::npos) s += " - " + rest;
    }
    return s;
}

bool Offered(const std::string& name) {
    if (name == "null" || name.empty()) return false;
    // One entry per card: the plain hw, plughw, front and the surround
    // variants name the same card as its sysdefault entry.
    if (name.rfind("sysdefault:", 0) == 0) return true;
    // A name without a colon carries no card arguments: "pulse" is offered, "hw:CARD=0" is not.
    return name.find(':') == std::string::npos;
}

std::vector<CAudioDeviceInfo> Enum(bool capture) {
    std::vector<CAudioDeviceInfo> out;
    // Put in before the hints are read, so entry 0 exists even when ALSA gives no list.
    out.push_back({kDefaultAudioDevice, "默认设备"});
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return out;
    for (void** h = hints; *h; ++h) {
        char* name = snd_device_name_get_hint(*h, "NAME");
        char* desc = snd_device_name_get_hint(*h, "DESC");
        char* ioid = snd_device_name_get_hint(*h, "IOID");
        const std::string id = name ? name : "";
        // ALSA leaves IOID out for a device that works in both directions.
        const bool wanted = !ioid || std::string(ioid) == (capture ? "Input" : "Output");
        // The default is already entry 0; its hint only replaces the shown name, so it is not
        // listed twice.
        if (id == kDefaultAudioDevice) {
            if (desc && *desc) out.front().name = FirstLine(desc);
        } else if (wanted && Offered(id)) {
            out.push_back({id, desc && *desc ? FirstLine(desc) : id});
        }
        // ALSA allocates these strings for the caller; those it left null are fine to free.
        free(name);
        free(desc);
        free(ioid);
    }
    snd_device_name_free_hint(hints);
    return out;
}

// Opens without a format; a device that is busy is there all the same.
bool Present(const std::string& id, bool capture) {
    snd_pcm_t* pcm = nullptr;
    const int rc =
        snd_pcm_open(&pcm, id.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                     SND_PCM_NONBLOCK);
    if (rc < 0) return rc == -EBUSY;
    snd_pcm_close(pcm);
    return true;
}

bool AnyPresent(bool capture) {
    // The list includes the default entry, so this is true as soon as the default itself opens.
    for (const CAudioDeviceInfo& d : Enum(capture))
        if (Present(d.id, capture)) return true;
    return false;
}

std::string NameOf(const std::vector<CAudioDeviceInfo>& list, int device) {
    // A number outside the list, -1 included, gives an empty name and not the default's.
    if (device < 0 || static_cast<size_t>(device) >= list.size()) return std::string();
    return list[device].name;
}

BOOL Accepts(const std::string& id, bool capture, const CWave& wave) {
    const WAVEFORMATEX& f = wave.GetFormat();
    const snd_pcm_format_t fmt = AlsaFormatOf(f);
    if (fmt == SND_PCM_FORMAT_UNKNOWN || f.nChannels == 0 || f.nSamplesPerSec == 0) return FALSE;
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so that a busy device answers at once.
    if (snd_pcm_open(&pcm, id.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                     SND_PCM_NONBLOCK) < 0)
        return FALSE;
    snd_pcm_hw_params_t* hw = nullptr;
    // The parameters live on this function's stack, so there is nothing to free on the way out.
    snd_pcm_hw_params_alloca(&hw);
    // Starts from the device's full range of settings; the tests only ask and do not narrow it, so
    // the device is left without a chosen format.
    bool ok = snd_pcm_hw_params_any(pcm, hw) >= 0 &&
              snd_pcm_hw_params_test_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
              snd_pcm_hw_params_test_format(pcm, hw, fmt) >= 0 &&
              snd_pcm_hw_params_test_channels(pcm, hw, f.nChannels) >= 0;
    if (ok && snd_pcm_hw_params_test_rate(pcm, hw, f.nSamplesPerSec, 0) < 0) {
        // Rates the card lacks are converted by ALSA's resampler.
        ok = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) >= 0 &&
             snd_pcm_hw_params_test_rate(pcm, hw, f.nSamplesPerSec, 0) >= 0;
    }
    snd_pcm_close(pcm);
    return ok ? TRUE : FALSE;
}

}  // namespace

std::vector<CAudioDeviceInfo> EnumWaveInDevices() {
    return Enum(true);
}
std::vector<CAudioDeviceInfo> EnumWaveOutDevices() {
    return Enum(false);
}
BOOL HasWaveInDevice() {
    return AnyPresent(true) ? TRUE : FALSE;
}
BOOL HasWaveOutDevice() {
    return AnyPresent(false) ? TRUE : FALSE;
}
std::string GetWaveInDeviceName(int device) {
    return NameOf(EnumWaveInDevices(), device);
}
std::string GetWaveOutDeviceName(int device) {
    return NameOf(EnumWaveOutDevices(), device);
}

CAudioDevice::CAudioDevice(int device, bool capture) {
    // Here and for a number past the end, m_id keeps its initial value, the default device.
    if (device < 0) return;
    const auto list = capture ? EnumWaveInDevices() : EnumWaveOutDevices();
    if (static_cast<size_t>(device) < list.size()) m_id = list[device].id;
}

// The direction is given anew here; the constructor's capture flag only chose the list to look in.
BOOL CAudioDevice::CanRecord(const CWave& wave) const {
    return Accepts(m_id, true, wave);
}
BOOL CAudioDevice::CanPlay(const CWave& wave) const {
    return Accepts(m_id, false, wave);
}
BOOL CAudioDevice::Opens(bool capture) const {
    return Present(m_id, capture) ? TRUE : FALSE;
}
