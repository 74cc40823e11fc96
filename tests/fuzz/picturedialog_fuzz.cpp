// Fuzz target: the personal picture dialog's file: the picture the user
// chose, read within the cap and checked before it is sent, as
// CUserPictureDialog does; the bytes sent are the file's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGifPlayer check;
    std::vector<BYTE> bytes;
    if (!check.LoadFile(WriteFuzzFile(data, size), &bytes)) return 0;
    CheckPlayer(check, CGifPlayer::kUserPictureLimits);
    if (bytes.size() != size || std::memcmp(bytes.data(), data, size) != 0) std::abort();
    return 0;
}
