// Messages of the audio layer to its owner window.
#pragma once

#include "platform/wintypes.h"

// A recorded buffer is ready; the owner takes it from the recorder.
constexpr UINT WM_WAVE_IN_DATA = 0x1789;
// A buffer has been played; the owner takes it from the player.
constexpr UINT WM_WAVE_OUT_DONE = 0x178A;
// A mixer control changed (lParam = the control id).
constexpr UINT MM_MIXM_CONTROL_CHANGE = 0x3D1;
