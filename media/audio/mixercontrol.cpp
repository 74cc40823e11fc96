/*
 * Connects a volume control to the playback or capture level of the sound card through ALSA.
 * CMixerControl::Open gets a backend from its factory, has it pick an element by name, records the
 * range and channel count, and starts a watcher when there is an owner window. GetValue and
 * SetValue then pass through to the backend, while the watcher thread polls the mixer and posts a
 * message to the owner after a change. Both threads use the same mixer handle, so a mutex guards
 * it. Values can be read or set after a successful Open, until Close.
 */
#include "media/audio/mixercontrol.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "media/audio/wavemessages.h"
#include "platform/debugchecks.h"
#include "platform/messages.h"

namespace {

class CAlsaMixer : public IMixerBackend {
public:
    explicit CAlsaMixer(snd_mixer_t* mixer) : m_mixer(mixer) {}
    // The watcher uses the handle, so it is stopped and joined before the handle is closed. Its
    // poll waits at most 200 ms, so the loop soon sees m_stop.
    ~CAlsaMixer() override {
        m_stop = true;
        if (m_watcher.joinable()) m_watcher.join();
        snd_mixer_close(m_mixer);
    }

    // The order of the names is the order of preference: the first that exists at index 0 with a
    // volume in the wanted direction wins. It becomes the element that GetVolume and SetVolume act
    // on. When none fits, the earlier choice and the outputs stay as they were.
    BOOL FindVolume(BOOL capture, const std::vector<std::string>& names, std::string& name,
                    int& channels, long& minimum, long& maximum) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& n : names) {
            snd_mixer_selem_id_t* sid = nullptr;
            snd_mixer_selem_id_alloca(&sid);
            snd_mixer_selem_id_set_index(sid, 0);
            snd_mixer_selem_id_set_name(sid, n.c_str());
            snd_mixer_elem_t* e = snd_mixer_find_selem(m_mixer, sid);
            if (!e) continue;
            if (capture ? !snd_mixer_selem_has_capture_volume(e)
                        : !snd_mixer_selem_has_playback_volume(e))
                continue;
            m_elem = e;
            m_capture = capture;
            name = n;
            const bool mono =
                capture ? snd_mixer_selem_is_capture_mono(e) : snd_mixer_selem_is_playback_mono(e);
            // An element with more than two channels is handled as a pair, front left and front
            // right.
            channels = mono ? 1 : 2;
            if (capture)
                snd_mixer_selem_get_capture_volume_range(e, &minimum, &maximum);
            else
                snd_mixer_selem_get_playback_volume_range(e, &minimum, &maximum);
            return TRUE;
        }
        return FALSE;
    }

    // A capture switch without a volume counts too, so TRUE here does not promise that FindVolume
    // will find a capture volume.
    BOOL HasCapture() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(m_mixer); e; e = snd_mixer_elem_next(e))
            if (snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e))
                return TRUE;
        return FALSE;
    }

    BOOL GetVolume(int channel, long& value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_elem) return FALSE;
        const auto ch = channel ? SND_MIXER_SCHN_FRONT_RIGHT : SND_MIXER_SCHN_FRONT_LEFT;
        const int err = m_capture ? snd_mixer_selem_get_capture_volume(m_elem, ch, &value)
                                  : snd_mixer_selem_get_playback_volume(m_elem, ch, &value);
        return err < 0 ? FALSE : TRUE;
    }

    BOOL SetVolume(int channel, long value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_elem) return FALSE;
        const auto ch = channel ? SND_MIXER_SCHN_FRONT_RIGHT : SND_MIXER_SCHN_FRONT_LEFT;
        const int err = m_capture ? snd_mixer_selem_set_capture_volume(m_elem, ch, value)
                                  : snd_mixer_selem_set_playback_volume(m_elem, ch, value);
        return err < 0 ? FALSE : TRUE;
    }

    // The callback is stored before the thread starts, so the loop can read it without the lock.
    // Once a watcher exists, further calls are ignored and the first callback stays.
    void Watch(std::function<void()> changed) override {
        if (m_watcher.joinable()) return;
        m_changed = std::move(changed);
        try {
            m_watcher = std::thread([this] { WatchLoop(); });
        } catch (...) {
            // No watcher: the volume is read when the page asks for it.
            ReportDroppedException("the start of the mixer's watcher");
        }
    }

private:
    void WatchLoop() {
        while (!m_stop) {
            std::vector<pollfd> fds;
            {
                // The lock covers the collecting of descriptors but not the poll, which would
                // otherwise hold up volume calls for as long as it waits.
                std::lock_guard<std::mutex> lock(m_mutex);
                const int n = snd_mixer_poll_descriptors_count(m_mixer);
                if (n <= 0) return;
                fds.resize(n);
                snd_mixer_poll_descriptors(m_mixer, fds.data(), n);
            }
            // A short wait, so that the backend's end is never held up long.
            if (poll(fds.data(), fds.size(), 200) <= 0) continue;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                unsigned short revents = 0;
                snd_mixer_poll_descriptors_revents(m_mixer, fds.data(), fds.size(), &revents);
                if (!(revents & (POLLIN | POLLERR))) continue;
                snd_mixer_handle_events(m_mixer);
            }
            // Runs with the lock released: the mutex is not recursive, so a callback that read the
            // volume under it would deadlock.
            if (m_changed) m_changed();
        }
    }

    snd_mixer_t* m_mixer;
    std::mutex m_mutex;
    snd_mixer_elem_t* m_elem = nullptr;
    bool m_capture = false;
    std::function<void()> m_changed;
    std::atomic<bool> m_stop{false};
    std::thread m_watcher;
};

}  // namespace

// After a successful open, a failing step has to close the handle here; on success CAlsaMixer
// takes it over and closes it.
std::unique_ptr<IMixerBackend> OpenAlsaMixer() {
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0) return nullptr;
    if (snd_mixer_attach(mixer, "default") < 0 ||
        snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 || snd_mixer_load(mixer) < 0) {
        snd_mixer_close(mixer);
        return nullptr;
    }
    return std::make_unique<CAlsaMixer>(mixer);
}

CMixerControl::CMixerControl() : m_factory([] { return OpenAlsaMixer(); }) {}

CMixerControl::~CMixerControl() {
    Close();
}

BOOL CMixerControl::Open(HWND owner, DWORD destination, DWORD source, DWORD controlType) {
    Close();
    m_owner = owner;
    if (controlType != MIXERCONTROL_CONTROLTYPE_VOLUME) return FALSE;
    std::unique_ptr<IMixerBackend> mixer = m_factory ? m_factory() : nullptr;
    if (!mixer) return FALSE;
    // The speakers are the playback master (or the PCM control of cards
    // without one); the microphone is its capture control.
    bool capture = false;
    std::vector<std::string> names;
    if (destination == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS && source == static_cast<DWORD>(-1)) {
        names = {"Master", "PCM", "Speaker", "Headphone"};
    } else if (destination == MIXERLINE_COMPONENTTYPE_DST_WAVEIN &&
               source == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) {
        capture = true;
        names = {"Mic", "Capture", "Internal Mic", "Front Mic"};
        if (!mixer->HasCapture()) {
            // The backend is kept although the open fails. HasControl still answers FALSE, because
            // the channel count is 0.
            m_mixer = std::move(mixer);
            return FALSE;
        }
    } else {
        return FALSE;
    }
    std::string name;
    int channels = 0;
    long lo = 0, hi = 0;
    m_mixer = std::move(mixer);
    if (!m_mixer->FindVolume(capture ? TRUE : FALSE, names, name, channels, lo, hi)) {
        // The destination is there but has no line of the wanted kind.
        if (capture && m_sink) m_sink("GetLinInfo 4 出错!");
        return FALSE;
    }
    m_name = name;
    m_channels = channels;
    m_minimum = lo;
    m_maximum = hi;
    // The destination fills the high word and the low half of the source the low word: the
    // speakers give 0x0004FFFF, the microphone 0x00071003.
    m_controlId = (destination << 16) | (source & 0xFFFF);
    // The callback runs on the watcher thread, so it gets copies of the window and id and never
    // touches this object.
    const HWND target = m_owner;
    const DWORD id = m_controlId;
    if (target)
        m_mixer->Watch([target, id] {
            PostMessage(target, MM_MIXM_CONTROL_CHANGE, 0, static_cast<LPARAM>(id));
        });
    return TRUE;
}

// With the ALSA backend the reset also waits for the watcher to end, so no further change message
// is posted once this returns.
void CMixerControl::Close() {
    m_mixer.reset();
    m_name.clear();
    m_channels = 0;
    m_minimum = m_maximum = 0;
}

// Without a backend the arguments are left untouched; otherwise both are set to -1 first, which is
// what a mono control leaves in right.
int CMixerControl::GetValue(long& left, long& right) {
    if (!m_mixer) return -1;
    left = right = -1;
    if (m_channels <= 0 || !m_mixer->GetVolume(0, left)) return -1;
    if (m_channels == 2 && !m_mixer->GetVolume(1, right)) return -1;
    return 1;
}

// The channels are set one after the other, so a failure on the right leaves the left already
// changed. For a mono control right is ignored.
int CMixerControl::SetValue(long left, long right) {
    if (!m_mixer || m_channels <= 0) return -1;
    if (!m_mixer->SetVolume(0, left)) return 1;
    if (m_channels == 2 && !m_mixer->SetVolume(1, right)) return 1;
    return 0;
}
