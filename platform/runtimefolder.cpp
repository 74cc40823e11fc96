#include "platform/runtimefolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// A folder that only this user can reach: not a link, owned by us, no
// access for group or others.
bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string GetUserRuntimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg == '/') {
        std::string dir = xdg;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (IsPrivateFolder(dir)) return dir;
    }
    std::string dir = "/tmp/quorvel-" + std::to_string(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Someone else may have made it first: never use a folder we do not own.
    return IsPrivateFolder(dir) ? dir : std::string();
}
