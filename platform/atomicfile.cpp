#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/log.h"

namespace {

// The failed step's reason in the log, errno kept for the caller.
BOOL FailWrite(const std::string& path, const char* step) {
    const int saved = errno;
    LogError(ErrnoText(std::string("cannot write ") + path + " (" + step + ")", saved));
    errno = saved;
    return FALSE;
}

mode_t CurrentUmask() {
    // Read it from the process status: setting and restoring it with umask()
    // would race with other threads creating files.
    if (FILE* f = fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned m = 0;
        bool found = false;
        while (!found && fgets(line, sizeof(line), f)) found = sscanf(line, "Umask: %o", &m) == 1;
        fclose(f);
        if (found) return static_cast<mode_t>(m);
    }
    return 022;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

BOOL WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
    if (path.empty() || path.back() == '/') return FALSE;
    if (size > 0 && data == nullptr) return FALSE;

    mode_t mode = 0666 & ~CurrentUmask();
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            LogError("cannot write " + path + ": it is no regular file");
            return FALSE;
        }
        mode = st.st_mode & 07777;
    }

    // A short name in the same folder, so the rename stays on one file
    // system and a long file name does not overflow the name limit.
    size_t slash = path.rfind('/');
    std::string tmpl =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".qvtmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return FailWrite(path, "temporary file");

    const char* step = nullptr;
    if (fchmod(fd, mode) != 0)
        step = "mode";
    else if (!WriteAll(fd, static_cast<const char*>(data), size))
        step = "write";
    else if (fsync(fd) != 0)
        step = "flush";
    if (close(fd) != 0 && !step) step = "close";
    if (!step && rename(name.data(), path.c_str()) != 0) step = "rename";
    if (step) {
        FailWrite(path, step);
        const int saved = errno;
        unlink(name.data());
        errno = saved;
        return FALSE;
    }
    return TRUE;
}
