/*
 * Splits a sample buffer into equal consecutive runs and reduces each run to a scaled mean
 * magnitude.
 */
#include "media/audio/levelbands.h"

#include <cstdlib>
#include <cstring>

BOOL ComputeBandLevels(const BYTE* data, size_t bytes, int bands, std::vector<int>& levels) {
    levels.clear();
    if (!data || bands <= 0) return FALSE;
    const size_t perBand = bytes / (2 * static_cast<size_t>(bands));
    if (perBand == 0) return FALSE;
    levels.resize(bands);
    for (int b = 0; b < bands; ++b) {
        long long sum = 0;
        for (size_t i = 0; i < perBand; ++i) {
            short s;
            std::memcpy(&s, data + 2 * (b * perBand + i), 2);
            sum += std::abs(static_cast<int>(s));
        }
        // With all samples at -32768 this gives 32768 x 600 / 65535 = 300, so levels stay within 0
        // to 300.
        levels[b] = static_cast<int>(sum / static_cast<long long>(perBand) * 600 / kLevelFullScale);
    }
    return TRUE;
}
