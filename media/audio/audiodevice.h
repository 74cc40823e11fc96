// Sound devices: the lists the pages offer ("default", the system's own
// choice, first) and the format query. Devices are named by their ALSA ids.
#pragma once

#include <string>
#include <vector>

#include "media/audio/wave.h"

constexpr const char* kDefaultAudioDevice = "default";

struct CAudioDeviceInfo {
    std::string id;    // what snd_pcm_open takes
    std::string name;  // what the user sees
};

// Capture or playback devices in the order the pages show them: "default"
// always first, then the other devices of the system. Devices that cannot
// be told apart by the user (the null device, plug-in variants of one
// card) are left out.
std::vector<CAudioDeviceInfo> EnumWaveInDevices();
std::vector<CAudioDeviceInfo> EnumWaveOutDevices();
// Whether the machine has such a device at all: an entry of the list opens
// (one that another program holds counts). FALSE without a sound card.
BOOL HasWaveInDevice();
BOOL HasWaveOutDevice();
// The name of entry n of those lists; empty when there is none.
std::string GetWaveInDeviceName(int device);
std::string GetWaveOutDeviceName(int device);

class CAudioDevice {
public:
    // Device -1 is "default"; another number is that entry of the list.
    explicit CAudioDevice(int device = -1, bool capture = true);
    explicit CAudioDevice(std::string id) : m_id(std::move(id)) {}
    virtual ~CAudioDevice() = default;
    const std::string& GetId() const { return m_id; }

    // Whether the device takes the wave's format (asked without playing).
    BOOL CanRecord(const CWave& wave) const;
    BOOL CanPlay(const CWave& wave) const;
    // Whether the device opens at all for capture or playback (a busy one
    // counts): FALSE when the machine has no such device (no sound card).
    BOOL Opens(bool capture) const;

private:
    std::string m_id = kDefaultAudioDevice;
};
