// The sound devices of the recording tests: ALSA reads a configuration of
// ours (ALSA_CONFIG_PATH) in which "default" is the file device over the
// null device. Capture reads the samples of capture.raw, playback writes to
// playback.raw, so no sound card is needed.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace qvtest {

// The folder holding the configuration and the two raw files.
const std::string& AlsaTestDir();
// Writes the configurations and points ALSA at the one with the file
// device. Called once by the test program's main.
void SetUpAlsaTestDevices();
// Points ALSA at a configuration with the file device, or at one without
// any device at all.
void UseAlsaFileDevice();
void UseNoAlsaDevice();

std::string CapturePath();
std::string PlaybackPath();
// Writes 16-bit samples as the capture file.
void WriteCaptureSamples(const std::vector<short>& samples);
std::vector<BYTE> ReadPlayback();

}  // namespace qvtest
