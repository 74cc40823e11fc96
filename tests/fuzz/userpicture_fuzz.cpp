// Fuzz target: the user picture control's load of a stored user's picture
// (the bytes the account server sent, kept with the user's row in a real
// database) through LoadUserPicture, as CUserPictureStatic::ShowUserPicture
// runs it. The stored bytes come back as they were stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/storage/datastore.h"
#include "feedfuzzdb.h"
#include "picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;  // no stored picture: nothing to load
    PrepareFuzzDatabase();
    static const int userId = [] {
        CUserInfo user;
        user.myuser = "fuzz";
        if (!FuzzStore().InsertUser(&user) || user.id <= 0) std::abort();
        return user.id;
    }();
    CBlobData blob;
    blob.id = userId;
    blob.data.assign(data, data + size);
    if (!FuzzStore().WriteUserPicture(&blob)) std::abort();
    CGifPlayer player;
    std::vector<BYTE> stored;
    if (LoadUserPicture(FuzzStore(), userId, player, stored))
        CheckPlayer(player, CGifPlayer::kUserPictureLimits);
    if (stored != blob.data) std::abort();
    return 0;
}
