// The level of each meter band from a buffer of 16-bit samples.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/wintypes.h"

// The full scale the levels are measured against: the mixer's volume range
// of the design, fixed, so that the meter neither depends on a mixer nor
// saturates on mixers with small ranges.
constexpr int kLevelFullScale = 65535;

// Each band takes bytes / (2 x bands) consecutive samples; its level is the
// mean of their absolute values x 600 / full scale. FALSE (and no levels)
// when a band would have no sample (a buffer under 2 x bands bytes).
BOOL ComputeBandLevels(const BYTE* data, size_t bytes, int bands, std::vector<int>& levels);
