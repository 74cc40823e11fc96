// The short notification sounds kept in the program's Data folder.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The name of the thread that plays a sound without waiting.
constexpr char kSoundThreadName[] = "qv-sound";

// Plays program folder + "Data/" + name, a WAV file, on the default sound
// device without waiting. A new sound stops the one still playing (and
// starts once it has stopped); the program's end stops the last one. FALSE
// when the file is missing or not a playable WAV, or there is no sound
// device (as on machines without a sound card).
BOOL PlayDataSound(const std::string& name);

// Plays a WAV file on the named ALSA device; with wait set, returns when it
// has been played.
BOOL PlayWaveFile(const std::string& path, const std::string& device, BOOL wait);
