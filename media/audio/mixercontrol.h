// One volume control of the system mixer: the speakers' playback volume or
// the microphone's capture volume, read, set and watched for changes made
// elsewhere (MM_MIXM_CONTROL_CHANGE to the owner, lParam = the control id).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// Line and control kinds the pages ask for.
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;

// A mixer as the control needs it; ALSA's simple mixer in the program.
class IMixerBackend {
public:
    virtual ~IMixerBackend() = default;
    // Looks for the first element with a playback (or capture) volume among
    // the names; TRUE with its name, channel count and range.
    virtual BOOL FindVolume(BOOL capture, const std::vector<std::string>& names, std::string& name,
                            int& channels, long& minimum, long& maximum) = 0;
    // Whether the mixer has a capture side at all (a line to record from).
    virtual BOOL HasCapture() = 0;
    virtual BOOL GetVolume(int channel, long& value) = 0;
    virtual BOOL SetVolume(int channel, long value) = 0;
    // Called on a thread of the backend whenever the mixer changes, until
    // the backend goes.
    virtual void Watch(std::function<void()> changed) = 0;
};
using CMixerFactory = std::function<std::unique_ptr<IMixerBackend>()>;
// The default card's mixer; null when the system has none.
std::unique_ptr<IMixerBackend> OpenAlsaMixer();

class CMixerControl {
public:
    CMixerControl();
    virtual ~CMixerControl();
    CMixerControl(const CMixerControl&) = delete;
    CMixerControl& operator=(const CMixerControl&) = delete;

    // Another mixer (tests); the default opens ALSA's.
    void SetFactory(CMixerFactory factory) { m_factory = std::move(factory); }
    // Where "GetLinInfo" problems are shown; none shows nothing.
    void SetMessageSink(std::function<void(const std::string&)> sink) { m_sink = std::move(sink); }

    // The speakers' volume (destination DST_SPEAKERS, source -1) or the
    // microphone's (DST_WAVEIN with SRC_MICROPHONE). Without a mixer, or
    // without such a control, the control stays empty (bounds 0).
    BOOL Open(HWND owner, DWORD destination, DWORD source, DWORD controlType);
    void Close();

    long GetMinimum() const { return m_minimum; }
    long GetMaximum() const { return m_maximum; }
    // 1 with the values (right -1 for a mono control), -1 without a mixer.
    int GetValue(long& left, long& right);
    // 0 on success, else non-zero.
    int SetValue(long left, long right);
    DWORD GetControlId() const { return m_controlId; }
    const std::string& GetName() const { return m_name; }
    int GetChannels() const { return m_channels; }
    BOOL HasControl() const { return m_mixer && m_channels > 0 ? TRUE : FALSE; }

private:
    std::string m_name;
    int m_channels = 0;
    DWORD m_controlId = 0;
    HWND m_owner = 0;
    long m_minimum = 0;
    long m_maximum = 0;
    std::unique_ptr<IMixerBackend> m_mixer;
    CMixerFactory m_factory;
    std::function<void(const std::string&)> m_sink;
};
