// Fuzz target: CGifPlayer::Load on any bytes, with the caps of users'
// pictures: a GIF through the program's own decoder, anything else as a
// still of an explicit kind. A load gives a picture within the caps whose
// frames play through; a refusal leaves the player empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGifPlayer player;
    if (player.Load(data, size))
        CheckPlayer(player, CGifPlayer::kUserPictureLimits);
    else if (player.IsLoaded() || player.Current().IsOk())
        std::abort();
    return 0;
}
